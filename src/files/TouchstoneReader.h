#pragma once

// The "Load Touchstone Data" window: reads a Touchstone file, converts its
// pairs to real and imaginary parts referred to 50 ohm, and interpolates them
// onto the current sweep plan into the memory traces of the shown display
// channels or into the live corrected S-parameters.

#include "core/records/FilesState.h"
#include "files/TouchstoneText.h"

#include <string>
#include <string_view>

namespace vesk {

struct Session;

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

// Reads the option line and the data rows of a Touchstone text into `data`
// (rows 0 to last, growing the table as far as the rows go). Throws
// RuntimeError with a description of the fault when the text is not a
// Touchstone file of one or two ports (see TouchstoneText.h) or has more than
// LoadMeasState::kRows rows; the data end at a noise-parameter block.
TouchstoneRead ReadTouchstoneText(std::string_view text, LoadMeasState& data);
// The same from the lines of the file `path`, which a failure to read it names.
TouchstoneRead ReadTouchstoneLines(TextLines& lines, LoadMeasState& data, const std::string& path);

// The parameters a row of n values holds: 1 (S11), 2 (S11, S21), 4 (all) or 0.
int ParameterCountFor(int n);

// Turns the pairs of rows 0 to `read.last` into real and imaginary parts
// (formats "MA" and "DB"), Z, Y, H and G parameters into S-parameters, and
// renormalises them to 50 ohm when the file's reference impedance is another.
// Throws RuntimeError for a row that has no S-parameters.
void ConvertLoadedData(const TouchstoneRead& read, LoadMeasState& data);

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
