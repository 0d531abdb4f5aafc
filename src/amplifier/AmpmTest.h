#pragma once

// The AM-to-PM test of "AMtoPM" ("AM to PM Utility"): at one plan point the
// port-1 source steps from 0 dBm down to -20 dBm, the corrected forward
// transmission is read once per level, and the change of the device's phase
// over every 2-dB step of its output power gives the AM-to-PM coefficient
// (deg/dB), read out at an input power the user chooses.

#include "core/records/AmpTestState.h"

#include "core/DateTimeStamp.h"

#include <optional>
#include <string>
#include <vector>

namespace vesk {

struct Session;

// ---- Arithmetic ------------------------------------------------------------

// A phase difference (degrees) brought into -180 to +180.
double WrapDegrees(double deg);

// The coefficient of every level k (deg/dB): the device's own phase change
// over the step from level k + 2 to level k, thru phases taken out, divided
// by the change of output power (dBm) over the same step. Levels 19 and 20
// copy level 18.
std::array<double, kAmpmLevels> AmpmSlopes(const std::array<double, kAmpmLevels>& outputDbm,
                                           const std::array<double, kAmpmLevels>& dutPhase,
                                           const std::array<double, kAmpmLevels>& thruPhase);

// The input power of level k at the device (dBm).
double AmpmInputPower(double outputDbm, double gainDb, double inputAttenuation);

// The coefficient at input power x (dBm): a quadratic through the slopes of
// the three to five levels around the level whose input power is nearest x.
double AmpmReadoutAt(double x, const std::array<double, kAmpmLevels>& inputPower,
                     const std::array<double, kAmpmLevels>& slope);

// ---- Procedures --------------------------------------------------------------

// The power sweep at `point` (1-based): phases into ThruPhase when
// calibrating, into DutPhase when measuring. False when the instrument fell
// silent (its box is shown, Port1Level restored).
bool AMPMPowerSweep(Session& s, int point, bool calMode);
// Turns OutputPower into dBm, fills AmpmSlope and sets AmpmReadout for the
// readout input power x. Answers the failure's message when the factory
// table cannot be used ("I/O File Error", or the range message for a
// frequency past its last record).
std::optional<std::string> EvaluateAmpm(Session& s, double x);

// The window's load, Calibrate (Command5), Start (Command1), Close
// (Command4), and the close box (unload).
void AMtoPM_Load(Session& s);
void AMtoPM_Unload(Session& s);
void AmpmCalibrate_Click(Session& s);
void AmpmStart_Click(Session& s);
void AmpmClose_Click(Session& s);
// The result file's text from the present state, and Save (Command2).
std::string AmpmResultText(const Session& s, const DateTimeStamp& stamp);
void AmpmSave_Click(Session& s, const DateTimeStamp& stamp);
inline void AmpmSave_Click(Session& s) {
    AmpmSave_Click(s, NowDateTimeStamp());
}

// ---- The automation library's entries ------------------------------------------

// Thru calibration at ftestMhz with the input and output attenuation (dB):
// "OK" or "Error".
std::string RemAMPMCal(Session& s, float loss1, float loss2, double ftestMhz);
// Measurement at the calibrated point, read out at ptest (dBm): the
// coefficient as text, "Invalid level (AM to PM)", "No calibration (AM to
// PM)", "No valid cal (AM to PM)", or "" when the instrument or the factory
// table failed.
std::string RemAMPMMeas(Session& s, float ptest);

} // namespace vesk
