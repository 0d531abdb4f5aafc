/*
 * Proposes a vertical scale, a reference value and a unit for one display channel from the values
 * it currently shows. It scans the channel's displayed data for its extremes, takes 1.2 times the
 * range spread over the graticule's divisions as the scale and the middle of the range as the
 * centre, then rounds both. It may step the unit up or down so the scale reads between 0.1 and
 * 999. Only the reference line goes straight into the channel's record; the scale and centre are
 * written as text into the display dialog's boxes, where Apply later stores them.
 */
#include "setup/Autoscale.h"

#include "core/DisplayChoices.h"
#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "graph/GraphState.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <cmath>
#include <string>

namespace vesk {

void SelectAutoscale(Session& session, int channel) {
    if (channel < 1 || channel > 4) return;
    auto& record = session.display.Channel[channel];
    auto& dlg = session.windows.DisplayPara;
    const int divisions = session.graph.VertDivisions;
    int points = session.sweepPlan.NumPoints;
    // Never reads past the trace arrays, however large the plan is.
    if (points > kMaxPlanPoints) points = kMaxPlanPoints;

    // Start values far outside any real reading, so the first point replaces both.
    double maximum = -1e9, minimum = 1e12;
    for (int p = 1; p <= points; ++p) {
        double v = session.traces.DisplayData(channel, p, 1);
        if (v > maximum) maximum = v;
        if (v < minimum) minimum = v;
    }
    // A flat trace has no range to spread over the divisions.
    if (maximum == minimum) return;
    // No points at all leaves the start values, which would propose nonsense.
    if (points < 1) return;

    const double range = maximum - minimum;
    // Small ranges keep more decimals so the rounding below cannot zero them: a range under 0.1
    // keeps 3 decimals and one under 1 keeps 2.
    int decimals = 1;
    bool fine = false;
    if (std::fabs(range) < 0.1) {
        decimals = 3;
        fine = true;
    } else if (std::fabs(range) < 1) {
        decimals = 2;
        fine = true;
    }
    // Example: readings from 0 to 0.5 on 10 divisions give 0.5 × 1.2 / 10 = 0.06 at 2 decimals,
    // and a centre of 0.25.
    double scale = RoundHalfEven(range * 1.2 / divisions, decimals);
    double centre = RoundHalfEven(minimum + std::fabs(range) / 2, decimals);
    // A large centre drops the fine decimals: 123.456 becomes 123 (or 123.5 for a small range).
    if (std::fabs(centre) > 10) centre = RoundHalfEven(centre, fine ? 1 : 0);
    if (std::fabs(scale) > 2) scale = RoundHalfEven(scale, 0);

    // The middle line of the graticule.
    record.RefPos = divisions == 10 ? 5 : 6;
    dlg.ListRefPos = record.RefPos;

    // The display dialog's unit list is in UnitsKind's order.
    auto step = [&](UnitsKind entry, double factor) {
        dlg.ListUnits = int(entry);
        scale *= factor;
        centre *= factor;
    };
    const std::optional<UnitsKind> units = UnitsOf(record.Units);
    // Continuing the example, 0.06 U becomes 60 mU with a centre of 250 mU. Only the units listed
    // here are stepped, and us may step twice to ps.
    if (scale < 0.1) {
        if (units == UnitsKind::U) {
            step(UnitsKind::MilliU, 1000);
        } else if (units == UnitsKind::Ns) {
            step(UnitsKind::Ps, 1000);
        } else if (units == UnitsKind::Us) {
            step(UnitsKind::Ns, 1000);
            if (scale < 0.1) step(UnitsKind::Ps, 1000);
        }
    } else if (scale > 999) {
        if (units == UnitsKind::MilliU) {
            step(UnitsKind::U, 1e-3);
        } else if (units == UnitsKind::Ns) {
            step(UnitsKind::Us, 1e-3);
        } else if (units == UnitsKind::Ps) {
            step(UnitsKind::Ns, 1e-3);
            if (scale > 999) step(UnitsKind::Us, 1e-3);
        }
    }
    // A floor for the scale after any unit change, so the box never shows 0.00.
    if (scale < 0.01) scale = 0.01;

    dlg.SensInput = Format(RoundHalfEven(scale, 2), "####0.00");
    dlg.REFinput = Format(RoundHalfEven(centre, 2), "###0.00");
}

} // namespace vesk
