#pragma once

// The gain-compression (P1dB) test of "P1dBForm" ("P1dB Utility"): the port-1
// source steps through +3 dBm to -20 dBm at one plan point, the port-2
// receiver is read once per level, each reading is divided by a thru reading
// taken earlier at the same point and level, and the 1-dB compression point
// is fitted and turned into absolute output power with the factory
// compression table. Calibrate and Start run it at one point or over the
// whole sweep plan; the window adds attenuation files, a result file, the
// level and frequency plots, and printing.

#include "core/records/AmpTestState.h"

#include "core/DateTimeStamp.h"

#include <span>
#include <string>

namespace vesk {

struct Session;

// ---- Arithmetic of one point ------------------------------------------------

// Levels of the sweep and the level of index 0 (dBm): 24 from +3 dBm on the
// desktop, 21 from 0 dBm in the automation library.
int P1dBLevelCount(const Session& s);
int P1dBTopLevel(const Session& s);

// The 1-dB point of one level sweep. gainDb and outputPower (receiver
// magnitude x 10000) are per level index, highest level first; the last
// entry is the small-signal level.
struct P1dBFit {
    float Gss = 0;          // small-signal gain relative to the thru (dB)
    int Best = 0;           // level index closest to 1 dB of compression
    bool Uncertain = false; // compression there below 0.5 dB
    double V = 0;           // receiver magnitude x 1000 at 1 dB of compression
};
P1dBFit FitP1dB(std::span<const double> gainDb, std::span<const double> outputPower);

// Per-level quantities of the level plot and the result file (dBm, dB), from
// the absolute output power at the port-2 receiver.
double P1dBInputPower(double outputDbm, double gainDb, double inputAttenuation);
double P1dBDeviceGain(double gainDb, double inputAttenuation, double outputAttenuation);
double P1dBOutputPower(double outputDbm, double outputAttenuation);

// ---- Per-point procedures ---------------------------------------------------

// Thru calibration of plan point `point` (1-based) at every level. Answers
// false when the instrument stopped answering (the point keeps whatever it
// had not replaced yet). The three dB values are not used.
bool CalP1dBPoint(Session& s, int point, double inputAttenuation, double outputAttenuation,
                  float cableLoss);
// Device sweep of `point` (1-based): gain (relative to the thru, without
// attenuation) and P1dB (output power of the device at 1 dB compression,
// dBm). Answers false when the point ended early; the caller's presets then
// stand (gain from the sweep when only the compression table failed). In
// single-point mode it draws the level plot.
bool MeasP1dBPoint(Session& s, int point, double inputAttenuation, double outputAttenuation,
                   float cableLoss, float& gain, double& p1dB);

// ---- The window --------------------------------------------------------------

// The window's load: defaults from the plan, the thru entries of point 0 to
// 1 + j0, no calibration, every check box clear, an empty plot.
void P1dBForm_Load(Session& s);
// The close box unloads the window; the test state stays.
void P1dBForm_Unload(Session& s);
// "Use existing cal sweep plan".
void P1dBCheck1_Click(Session& s, bool ticked);
// "Read from file" of the input (box 2) or output (box 3) attenuation.
void P1dBReadFromFile_Click(Session& s, int box, bool ticked);
// Reads an attenuation file's text into a table: one record of frequency,
// dB and phase per plan point. Answers the entries above 60 dB that were
// left as they were; throws RuntimeError on a short or malformed file
// (entries read so far stay).
int ReadAttenuationText(const std::string& text, int points, std::vector<float>& table);

// "Calibrate" (Command5) and "Start" (Command1).
void P1dBCalibrate_Click(Session& s);
void P1dBStart_Click(Session& s);
// The result file's text from the present state.
std::string P1dBResultText(const Session& s, const DateTimeStamp& stamp);
// "Save" (Command4).
void P1dBSave_Click(Session& s, const DateTimeStamp& stamp);
inline void P1dBSave_Click(Session& s) {
    P1dBSave_Click(s, NowDateTimeStamp());
}
// "Close" (Command2): hides the window.
void P1dBClose_Click(Session& s);

// ---- The automation library's entries ------------------------------------------

// Thru calibration of one plan point (ftestMhz above 0) or of the whole plan
// (0 or below), with the input and output attenuation (dB). Loads the
// window's record first when it is not loaded. "OK", "Error", "Error
// (invalid freq)" or "Error (freq outside current cal span)".
std::string RemP1dBCal(Session& s, float loss1, float loss2, double ftestMhz);
// Measures what the last calibration covered: one point gives its P1dB
// ("#0.00", " ?" when doubtful), the whole plan "frequency, P1dB, " for every
// point. "No cal", "No valid cal" or "No Response (P1dB Test)" when refused.
std::string RemP1dBMeas(Session& s);

} // namespace vesk
