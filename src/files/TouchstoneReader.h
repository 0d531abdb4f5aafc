#pragma once

// The "Load Touchstone Data" window: reads a Touchstone file, converts its
// pairs to real and imaginary parts referred to 50 ohm, and interpolates them
// onto the current sweep plan into the memory traces of the shown display
// channels or into the live corrected S-parameters.

#include "files/FilesState.h"

#include <string>
#include <string_view>

namespace vesk {

struct Session;

// What the option line ("# MHZ S MA R 50") says.
struct TouchstoneOptions {
    double scale = 1;     // Hz per file unit: 1, 1e3, 1e6 or 1e9
    std::string format;   // "MA", "DB", "RI" or whatever the file gives, upper case
    double impedance = 0; // ohm; 0 when the line has none
};

// The outcome of reading a file into LoadedData.
struct TouchstoneRead {
    TouchstoneOptions options;
    int last = -1; // the last row read
    int n = 0;     // values in that row
};

// Magnitude (or dB) and angle in degrees to real and imaginary parts, exact
// at 0 and 180 degrees.
void MAtoRI(float m, float a, float& re, float& im);
void DBtoRI(float d, float a, float& re, float& im);

// Scans an option line that begins with "#": unit, "S", format, "R" and
// impedance, in that order. Throws RuntimeError 5 when no blank follows the
// unit.
TouchstoneOptions ParseOptionLine(std::string_view line);

// Reads the header and the data rows of a file's text into `data`. Throws
// RuntimeError when the text ends before the option line, the option line is
// malformed or there are more than 1001 rows; stops at the first row whose
// frequency falls (a noise-parameter block).
TouchstoneRead ReadTouchstoneText(std::string_view text, LoadMeasWindow& data);

// The parameters a row of n values holds: 1 (S11), 2 (S11, S21), 4 (all) or 0.
int ParameterCountFor(int n);

// Turns the pairs of rows 0 to `read.last` into real and imaginary parts
// (formats "MA" and "DB") and renormalises them to 50 ohm when the file's
// impedance lies from 10 to 200 ohm and is not 50.
void ConvertLoadedData(const TouchstoneRead& read, LoadMeasWindow& data);

// Interpolates parameter p ("S11" ...) of the loaded rows 0 to last onto the
// plan, into channel c's memory trace or into the live corrected arrays.
void LoadParamToChannel(Session& s, int c, const std::string& p, int last, bool toMemory);

// Reads the file at `path` and loads it as the window's options say. Shows
// the failure box and answers false when it fails.
bool LoadTouchstoneFile(Session& s, const std::string& path);

// "Select Data File" (Command1): asks for a file and loads it.
void ReadTouchstoneFile(Session& s);
// "Close" (Command2).
void LoadMeasClose_Click(Session& s);

} // namespace vesk
