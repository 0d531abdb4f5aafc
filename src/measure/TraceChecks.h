#pragma once

#include <string>

namespace vesk {

struct Session;

// Weighted moving average of a channel's formatted trace over a window of
// SmoothingPercent of the points, ending at the point just formatted; the
// smoothed value lands at the window's centre and is handed to the graph.
void SmoothTrace(Session& session, int channel, int point, int trace);

// After a sweep: tests every limit-enabled channel of the measurement mode
// ("S11", "S121", "S21" or "ALL") against its upper and lower lines, and
// names the last failure in status panel 3 with the alarm timer running.
void LimitTest(Session& session, const std::string& mode);
// Whether the trace value at `point` (1 to NumPoints) of `channel` lies above
// its upper or below its lower limit line; `smoothed`, as
// LimitTestReadsSmoothed answers, picks the smoothed trace as the test does.
bool LimitPointFails(const Session& session, bool smoothed, int channel, int point);
bool LimitTestReadsSmoothed(const Session& session);

// Status panel 3's text for a failure of `channel` showing `parameter`.
std::string LimitFailPanelText(const std::string& parameter, int channel);
// A channel that no longer shows what failed (another parameter or format)
// drops its failure: its rings go, and panel 3 names the last channel still
// failing or, with none left, shows the calibration status again.
void ForgetLimitFailure(Session& session, int channel);

// Clears the limit failure and shows the calibration status in panel 3.
void ShowCalStatus(Session& session);

// The calibration status text: "UNCAL", "S21 Cal", "S11 Cal", "12 Term Cal",
// "12 Term Cal (U/T)" or "S11+S21 Cal", with "?" when interpolated.
std::string CalStatusText(const Session& session);

} // namespace vesk
