/*
 * Works out a harmonic sweep plan for time-domain use and shows its time range, distance and
 * resolution in the calculator's boxes. In that plan the stop is the point count times the start,
 * and the step equals the start. TdrApplyToCalibration copies the last calculated plan into the
 * calibration window's boxes, but only after TdrCalculateRange has set RangeCalculated.
 */
#include "calibration/TdrFreqSettings.h"

#include "calibration/CalWindow.h"
#include "calibration/CalibrationStore.h"
#include "core/CalibrationWindowNames.h"
#include "core/NumberText.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <cmath>

namespace vesk {

using enum TdrFreqSettingsState::TextBox;
using enum TdrFreqSettingsState::PointsButton;

void TdrCalculateRange(Session& s) {
    TdrFreqSettingsState& t = s.calStore.TdrFreqSettings;
    double start = std::clamp(Val(t.Text[StartBox]), 0.3, 6000.0); // MHz
    static constexpr int kPoints[] = {0, 512, 1024, 2048, 4096};
    // Any option outside 512 to 2048, including none chosen, counts as 4096.
    t.CalcPoints = t.PointsOption >= Points512Option && t.PointsOption <= Points2048Option
                       ? kPoints[t.PointsOption]
                       : 4096;
    if (t.CalcPoints == 4096)
        s.host.MsgBox("Warning: 4096 points will significantly slow TD computation time. "
                      "Consider using fewer points.");
    // The stop is points × start, so a start that would carry it past kPlanTopMHz is lowered until
    // the stop lands on kPlanTopMHz.
    if (t.CalcPoints * start > kPlanTopMHz) {
        s.host.MsgBox("Start frequency is too high for the number of points chosen. Value "
                      "adjusted.");
        start = kPlanTopMHz / t.CalcPoints;
    }
    // Rounded to whole hertz, halves to even. For example, 512 points from 5 MHz give a stop of
    // 2560 MHz.
    t.CalcStartFreq = RoundHalfEven(start * 1e6);
    t.CalcStopFreq = t.CalcPoints * t.CalcStartFreq;
    t.Text[StartBox] = Format(t.CalcStartFreq / 1e6, "0.000000");
    t.Text[StopBox] = Format(t.CalcStopFreq / 1e6, "0.000000");
    // (N − 1)/(stop − start) reduces to 1/start. From 5 MHz that is 511/2555 MHz = 200 ns.
    const float span = float((t.CalcPoints - 1) / (t.CalcStopFreq - t.CalcStartFreq) / 1e-9); // ns
    s.timeDomain.TdSpan = span;
    t.Text[RangeBox] = Format(span, "0.000");
    // A dielectric constant below 1 is raised to 1 and written back. At 1, a 200 ns range gives
    // 200e-9 × 2.998e8 / 2 = 29.98 m.
    const double eps = std::max(Val(t.Text[DielectricBox]), 1.0);
    t.Text[DielectricBox] = Format(eps, "0.00");
    const double v = 2.998e8 / std::sqrt(eps); // m/s
    // How far off a reflection (S11, S22) can lie and show within the range:
    // its echo goes there and back. A transmission path (S21, S12) may be
    // twice as long.
    t.Text[DistanceBox] = Format(double(span) * 1e-9 * v / 2, "0.000");
    // 1/(2 × stop) in ps: 1/(2 × 2560 MHz) = 195.31 ps.
    t.Text[ResolutionBox] = Format(1 / (2.0 * t.CalcPoints * t.CalcStartFreq) / 1e-12, "0.00");
    t.RangeCalculated = true;
}

void TdrApplyToCalibration(Session& s) {
    const TdrFreqSettingsState& t = s.calStore.TdrFreqSettings;
    if (!t.RangeCalculated) {
        s.host.MsgBox("Please click on calculate range first. No changes made.");
        return;
    }
    CalibrationWindowState& w = s.windows.Calibration;
    w.Text[CalibrationWindowState::StartBox] = Format(t.CalcStartFreq / 1e6, "0.00000");
    w.Text[CalibrationWindowState::StopBox] = Format(t.CalcStopFreq / 1e6, "0.00000");
    // The step box gets the start again, since a harmonic plan steps by its start.
    w.Text[CalibrationWindowState::StepBox] = Format(t.CalcStartFreq / 1e6, "0.00000");
    w.PntsCombo = SweepPointsIndex(t.CalcPoints);
}

void TdrExit(Session& s) {
    s.windows.Calibration.Command2Highlighted = false;
    s.host.HideWindow(kTdrFreqSettings);
}

} // namespace vesk
