#pragma once

#include <cstdint>

namespace vesk {

struct Session;

// The sweep loops of the four measurement modes: one-port S11, S11 with
// forward transmission, response S21 and the full two-port (with the
// unknown-thru processor when that calibration is in force). START calls one
// with SweepIdle cleared; it returns when the measurement has ended, with
// SweepIdle set and SweepRunning clear.
//
// A loop repeats whole sweeps: it sends the sweep command, hands arriving
// points to its processor, yields to the window system on every pass of its
// wait, and between sweeps applies what was changed while it ran (averaging,
// trigger mode, dwell, bandwidth, level) and runs the limit test. STOP
// (SweepRunning cleared) in the middle of a sweep aborts it with "O" and waits
// up to a second for "XX". In auto trigger mode, no data within the response
// allowance ends the loop with "No Response"; under a trigger the loop waits
// as long as it takes, showing "Trig?".
void MeasureS11(Session& session);
void MeasureS11S21(Session& session);
void MeasureS21(Session& session);
void MeasureAll(Session& session);

// Restarts averaging with the averages in force: shows them in status panel 9
// and, at 1, switches the Average button off. Creates and empties no moving
// average (the loops do that after calling it).
void ResetAveraging(Session& session);

// The inactivity allowance of one sweep, ms: 250 per step of the IF
// bandwidth index plus 10 per point.
std::int64_t ResponseAllowanceMs(const Session& session);

// The main window's STOP handler when one is attached; otherwise the part
// the loops rely on: SweepRunning cleared, "Updating at end of sweep" hidden
// while a loop is active.
void StopMeasurementClick(Session& session);

} // namespace vesk
