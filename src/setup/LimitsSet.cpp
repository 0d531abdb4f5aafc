/*
 * Rebuilds every channel's upper and lower limit tables from the limit window's four segments. The
 * tables and the channel flags are first cleared to the no-limit fill. Each segment with at least
 * one channel ticked then has its texts checked, its ends snapped to plan points and written back,
 * and its limits copied into the ticked channels' points. A refusal shows a message and returns
 * false at once. Otherwise the global limits flag follows the segments in use and the window
 * closes.
 */
#include "setup/LimitsSet.h"

#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/SetupCommon.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vesk {

namespace {

// Fill for points no segment covers: +kNoLimit as the upper value, -kNoLimit as the lower.
constexpr float kNoLimit = 100000;

// Segment n uses text boxes text..text+3 and channel check boxes check..check+3.
struct SegmentBoxes {
    int text;    // start box; stop, upper, lower follow
    int check;   // channel 1 box; channels 2 to 4 follow
    bool prefix; // the frequency messages name the segment
    bool single; // held in single precision
};
// The check indices skip 5, 10 and 15 between segments. Only segments 1 and 2 name themselves in
// the frequency messages, and only segment 4 rounds through float.
constexpr SegmentBoxes kSegments[] = {
    {1, 1, true, false}, {5, 6, true, false}, {9, 11, false, false}, {13, 16, false, true}};

// Held inside the table whatever the entry.
int TablePoint(double x) {
    // A NaN ratio, such as 0/0 from a zero step with start at the plan start, lands on point 1.
    if (std::isnan(x)) return 1;
    // Floors, clamps to 0..kMaxPlanPoints-1, then makes it 1-based: 12.7 gives point 13, -3 gives
    // point 1, and infinities clamp to the ends.
    return static_cast<int>(std::clamp(std::floor(x), 0.0, double(kMaxPlanPoints - 1))) + 1;
}

} // namespace

bool UpLimits(Session& s) {
    LimitsSetState& w = s.windows.LimitsSet;
    const SweepPlan& plan = s.sweepPlan;
    const int points = PlanPoints(s);
    for (int c = 1; c <= 4; ++c) {
        s.display.Channel[c].LimitsOn = false;
        for (int p = 1; p <= points; ++p) {
            s.limits.LimitData(c, p, 1) = kNoLimit;
            s.limits.LimitData(c, p, 2) = -kNoLimit;
        }
    }
    auto close = [&s](bool redraw) {
        HideSetUpWindow(s, "LimitsSet", "LimiLines");
        if (redraw) s.host.RedrawGraphs(true);
    };
    // With the show box unticked, the tables stay at the fill just written.
    if (w.Check[LimitsSetState::ShowLimitsCheck] != 1) {
        s.limits.LimitsOn = false;
        close(true);
        return true;
    }

    for (int n = 0; n < 4; ++n) {
        const SegmentBoxes& b = kSegments[n];
        bool any = false;
        for (int c = 0; c < 4; ++c)
            any = any || w.Check.at(std::size_t(b.check + c)) == 1;
        // A segment with no channel ticked is skipped without checking its texts.
        if (!any) {
            w.SegmentInUse[std::size_t(n + 1)] = false;
            continue;
        }
        const std::string prefix = b.prefix ? "Seg " + std::to_string(n + 1) + ": " : "";
        auto refuse = [&s](const std::string& text) {
            s.host.MsgBox(text, "Limit Lines Set", MsgButtons::OK, MsgIcon::Exclamation);
            return false;
        };
        // In a single-precision segment every derived value passes through float, so the
        // comparisons and point indices use the rounded numbers.
        auto hold = [&b](double v) { return b.single ? double(float(v)) : v; };
        const double start = hold(Val(w.Text[std::size_t(b.text)]) * 1e6);
        const double stop = hold(Val(w.Text[std::size_t(b.text + 1)]) * 1e6);
        // Order and range are checked before any text is rewritten.
        if (start > stop) return refuse(prefix + "Stop Freq must be > Start Freq");
        if (start < plan.StartFreq || start > plan.StopFreq)
            return refuse(prefix + "Invalid Start Freq");
        if (stop < plan.StartFreq || stop > plan.StopFreq)
            return refuse(prefix + "Invalid StopFreq");
        // The points of the ends are worked out by the step: a plan of
        // several points at one frequency (loaded before any plan was set)
        // has none.
        if (plan.NumPoints > 1 && !plan.HasStep()) return refuse(prefix + kNoStepText);
        // Example: plan start 1 MHz, step 0.5 MHz, stop entry 3.2 → (2.2e6/0.5e6)=4.4 → point 5,
        // and the text then shows 3.0000.
        int last = TablePoint(hold((stop - plan.StartFreq) / plan.StepFreq));
        int first = TablePoint(hold((start - plan.StartFreq) / plan.StepFreq));
        auto mhz = [&](int p) {
            return Format(hold(((p - 1) * plan.StepFreq + plan.StartFreq) / 1e6), "###0.0000");
        };
        // The snapped ends are written back even if the limit values below are then refused.
        w.Text[std::size_t(b.text + 1)] = mhz(last);
        w.Text[std::size_t(b.text)] = mhz(first);
        const std::string& upperText = w.Text[std::size_t(b.text + 2)];
        const std::string& lowerText = w.Text[std::size_t(b.text + 3)];
        if (upperText.empty() || lowerText.empty()) return refuse("Invalid Limit Value(s)");
        const float upper = static_cast<float>(Val(upperText));
        const float lower = static_cast<float>(Val(lowerText));
        // Equal limits are refused as well as reversed ones.
        if (lower >= upper) return refuse("Invalid Limit Values(s)");
        // The ends are shown at the plan's points, but a CW sweep measures
        // each of its points at the start frequency.
        if (plan.CWMode) {
            const SegmentPoints held = CWSegmentPoints(s, start, stop, hold(plan.StartFreq));
            first = held.first;
            last = held.last;
        }
        // When segments overlap on one channel, the later segment's values win at the shared
        // points.
        for (int c = 1; c <= 4; ++c) {
            if (w.Check.at(std::size_t(b.check + c - 1)) != 1) continue;
            s.display.Channel[c].LimitsOn = true;
            for (int p = first; p <= last; ++p) {
                s.limits.LimitData(c, p, 1) = upper;
                s.limits.LimitData(c, p, 2) = lower;
            }
        }
        w.SegmentInUse[std::size_t(n + 1)] = true;
    }

    const int active = s.display.ActiveChannel;
    // An active channel outside 1..4 closes without a redraw and leaves the global limits flag as
    // it was.
    if (active < 1 || active > 4) {
        close(false);
        return true;
    }
    // The global limits flag is true when any segment 1..4 was written on this pass.
    s.limits.LimitsOn = false;
    for (int n = 1; n <= 4; ++n)
        s.limits.LimitsOn = s.limits.LimitsOn || w.SegmentInUse[std::size_t(n)];
    close(true);
    return true;
}

} // namespace vesk
