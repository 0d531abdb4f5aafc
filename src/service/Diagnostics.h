#pragma once

#include "core/DateTimeStamp.h"
#include "siggen/SigGenState.h"

#include <cstdint>
#include <functional>
#include <string>

namespace vesk {

struct Session;

inline constexpr const char* kSynthTestCaption = "Synth Test";
// The test point's LO sits one IF above it, as in a measurement. The desktop
// puts the point at kDiagnosticPointAddress, clear of the measurement plan
// (which ends at word 300285), so a loaded plan stays loaded.
inline constexpr double kTestPointLoOffsetHz = 1337500.0;

// The text of lock status code 1 to 15 (": RF Lock Failure (" ...); "" for
// any other code.
std::string LockFailureText(std::int32_t code);
// The row text of a synthesiser scan: "OK" for 0, else the code, its text,
// the failing frequency in MHz and "MHz)" ("1: RF Lock Failure (2450MHz)").
std::string SynthRangeText(std::int32_t code, double failingHz);
// The desktop's code of an "I" status byte: 7 -> 0, 5 -> 1, 2 -> 2,
// 0 or 128 -> 3, anything else (a missing byte too) -> 4.
std::int32_t LockCodeOfStatus(std::int32_t statusByte);
// 20 log10 |re + j im|, the magnitude floored at 1e-11.
double ReceiverLevelDb(double re, double im);

// Loads the one-point plan at the diagnostics' address for f (Hz) at the
// level (dBm), keeping the measurement plan's low-frequency flag of point 0,
// and starts CW output there.
void SetTestPoint(Session& session, double hz, float levelDbm);
// One synthesiser step at 0 dBm: the lock code, 0 also when the instrument
// did not answer (after "No Response").
std::int32_t SynthTestStep(Session& session, double hz);
// Ready check, "T" (voltages, not evaluated) and "I": the lock code.
std::int32_t LockStatus(Session& session);

void DiagnosticsTests_Load(Session& session, DiagnosticsTestsState& window);
// "Start Tests": synthesiser range, test levels, receiver levels and
// crosstalk, then the results appended to the diagnostic log. `stamp`
// gives the log line's date and time (the system clock when empty). True
// when the run wrote its log lines (the automation library's InsDiag
// answers "Tests completed" then); a log that cannot be written (no plain
// file, a full disk) is said in a box captioned "Diagnostics". A level,
// receiver or crosstalk step whose ready check or receiver reading the
// instrument leaves unanswered fails its row. The run gives the window system a turn after every
// step.
//
// The automation library's copy (link flavour Server): no demo mode and no
// Timer1; the test point is the CW point; the scan runs from 300 kHz to
// 7950.3 MHz and reads the code itself with "Y9"; the receiver and
// crosstalk tests go to 8 GHz with their own limits; a fifth row (Text6,
// receiver DC offset) reads " OK" after the crosstalk; the results go to
// "<serial>-log.txt" in the user data folder.
bool DiagnosticsTests_Start(Session& session, DiagnosticsTestsState& window,
                            const std::function<DateTimeStamp()>& stamp = {});
void DiagnosticsTests_Close(Session& session, DiagnosticsTestsState& window);

// "Miscellaneous corrections" ON (true) or OFF.
void DiagnosticsTests_Corrections(Session& session, DiagnosticsTestsState& window, bool on);
// "Return to start after sweep" Yes (true) or No.
void DiagnosticsTests_ReturnToStart(Session& session, DiagnosticsTestsState& window, bool yes);

} // namespace vesk
