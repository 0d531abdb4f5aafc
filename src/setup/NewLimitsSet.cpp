/*
 * Turns each channel's six limit segments into per-point limits. ApplyLimitChannel resets the
 * channel's table, snaps each segment's ends to plan points, rewrites the boxes with those points'
 * frequencies and fills LimitData row 1 (upper) and row 2 (lower). Each filled segment stamps the
 * channel with the plan's start, step and point count. ApplyAndCloseLimits lights a channel's
 * lines only when Enable Limits, its Show box and a stamp matching the current plan all hold.
 */
#include "setup/NewLimitsSet.h"

#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/SetupWindowNames.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "measure/TraceChecks.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/SetupCommon.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vesk {

using enum NewLimitsSetState::CheckBox;

namespace {

// Every point of a reset channel gets kNoUpper in row 1 and kNoLower in row 2.
constexpr float kNoUpper = 1000, kNoLower = -1000;

void ResetChannel(Session& s, int c) {
    s.display.Channel[c].LimitsOn = false;
    for (int p = 1; p <= PlanPoints(s); ++p) {
        s.limits.LimitData(c, p, 1) = kNoUpper;
        s.limits.LimitData(c, p, 2) = kNoLower;
    }
    s.windows.NewLimitsSet.SegmentsApplied[std::size_t(c)] = false;
}

std::string PointMHz(const SweepPlan& plan, int point) {
    // Points are 1-based: with start 1 MHz and step 0.5 MHz, point 3 gives (2 * 0.5 + 1) = 2.0
    // MHz.
    const float f = static_cast<float>(((point - 1) * plan.StepFreq + plan.StartFreq) / 1e6);
    return Format(f, "###0.0000");
}

// Point numbers are 16-bit in the tables' indexing; a far-off entry is held
// to the table so it can never index beyond it.
int PointOf(double x) {
    if (std::isnan(x)) return 0;
    // A 0-based offset, floored and plus one, is a 1-based point: 2.4 gives 3, and every result
    // lies from 0 to kMaxPlanPoints + 1.
    return static_cast<int>(std::clamp(std::floor(x), -1.0, double(kMaxPlanPoints))) + 1;
}

} // namespace

void NewLimitsSetLoad(Session& s) {
    NewLimitsSetState& w = s.windows.NewLimitsSet;
    if (w.Loaded) return;
    w.Loaded = true;
    w.SegmentsApplied = {};
}

bool ApplyLimitChannel(Session& s, int c) {
    if (c < 1 || c > 4) return false;
    NewLimitsSetState& w = s.windows.NewLimitsSet;
    const SweepPlan& plan = s.sweepPlan;
    // The reset comes before the Show test, so Apply with Show unchecked leaves the channel with
    // no limits and still answers true.
    ResetChannel(s, c);
    if (w.Check.at(std::size_t(kLimitShowBox[std::size_t(c)])) != 1) return true;

    const float planStart = static_cast<float>(plan.StartFreq);
    const float planStop = static_cast<float>(plan.StopFreq);
    for (int n = 1; n <= 6; ++n) {
        // Channel 2's first segment (base 32, so b is 36) reads its start from box 33, its stop
        // from 34, its upper limit from 35 and its lower limit from 36.
        const int b = kLimitTextBase[std::size_t(c)] + 4 * n;
        std::string& startText = w.Text[std::size_t(b - 3)];
        std::string& stopText = w.Text[std::size_t(b - 2)];
        const std::string& upperText = w.Text[std::size_t(b - 1)];
        const std::string& lowerText = w.Text[std::size_t(b)];
        const float stop = static_cast<float>(Val(stopText) * 1e6);
        const float start = static_cast<float>(Val(startText) * 1e6);
        if (!(start > 0)) continue;
        const std::string seg = "Seg " + std::to_string(n) + ": ";
        auto refuse = [&](const char* text) {
            s.host.MsgBox(seg + text, "Limit Lines Set", MsgButtons::OK, MsgIcon::Exclamation);
            return false;
        };
        // A refusal returns at once: earlier segments stay written and marked, and later ones keep
        // the reset values.
        if (start > stop) return refuse("Stop Freq must be > Start Freq");
        if (start < planStart || start > planStop) return refuse("Invalid Start Freq");
        if (stop < planStart || stop > planStop) return refuse("Invalid StopFreq");
        // The points of the ends are worked out by the step: a plan of
        // several points at one frequency (loaded before any plan was set)
        // has none.
        if (plan.NumPoints > 1 && !plan.HasStep()) return refuse(kNoStepText);
        // The stop snaps down to a plan point: with start 1 MHz, step 0.5 MHz and stop 2.2 MHz the
        // offset is 2.4, giving point 3, and the stop box becomes 2.0 MHz.
        int last = PointOf((stop - plan.StartFreq) / plan.StepFreq);
        stopText = PointMHz(plan, last);
        // Only segment 1 rounds its start to the nearest point: 1.3 MHz gives 0.6 + 0.5, which is
        // point 2 (1.5 MHz), while a later segment floors the same start to point 1.
        int first = n == 1 ? PointOf((start - plan.StartFreq) / plan.StepFreq + 0.5)
                           : PointOf((start - plan.StartFreq) / plan.StepFreq);
        if (n == 1 && first < 1) first = 1;
        startText = PointMHz(plan, first);
        if (upperText.empty() || lowerText.empty()) return refuse("Invalid Limit Value(s)");
        const float upper = static_cast<float>(Val(upperText));
        const float lower = static_cast<float>(Val(lowerText));
        if (lower >= upper) return refuse("Invalid Seg1 Limit Values(s)");
        // The ends are shown at the plan's points, but a CW sweep measures
        // each of its points at the start frequency.
        if (plan.CWMode) {
            // Gives every plan point when the segment holds the start frequency; otherwise it
            // gives first 1 and last 0, which the test below skips.
            const SegmentPoints held = CWSegmentPoints(s, start, stop, planStart);
            first = held.first;
            last = held.last;
        }
        // A segment whose first point lies after its last writes nothing and
        // so does not count as applied.
        if (first > last) continue;
        for (int k = std::max(first, 0); k <= last; ++k) {
            s.limits.LimitData(c, k, 1) = upper;
            s.limits.LimitData(c, k, 2) = lower;
        }
        MarkSegmentsApplied(s, c);
    }
    return true;
}

void LimitShow_Click(Session& s, int c, int value) {
    if (c < 1 || c > 4) return;
    NewLimitsSetState& w = s.windows.NewLimitsSet;
    int& box = w.Check.at(std::size_t(kLimitShowBox[std::size_t(c)]));
    // Only a change from checked to cleared resets the table; any other change just stores the
    // value.
    const bool cleared = box != 0 && value == 0;
    box = value;
    if (cleared) ResetChannel(s, c);
}

void ApplyAndCloseLimits(Session& s) {
    NewLimitsSetState& w = s.windows.NewLimitsSet;
    LimitSettings& l = s.limits;
    l.LimitsOn = false;
    if (w.Check[AlarmCheck] == 1 && w.Check[EnableLimitsCheck] == 1) {
        l.LimitsAlarm = true;
    } else {
        l.LimitsAlarm = false;
        ShowCalStatus(s);
    }
    // SegmentsAppliedNow also clears the flag of any channel whose plan has changed since its
    // Apply.
    for (int c = 1; c <= 4; ++c)
        if (w.Check[EnableLimitsCheck] == 1 && SegmentsAppliedNow(s, c) &&
            w.Check.at(std::size_t(kLimitShowBox[std::size_t(c)])) == 1) {
            s.display.Channel[c].LimitsOn = true;
            l.LimitsOn = true;
        }
    ShowCalStatus(s);
    HideSetUpWindow(s, kNewLimitsSet, "LimiLines");
    s.host.RedrawGraphs(true);
}

void CloseNewLimitsSet(Session& s) {
    HideSetUpWindow(s, kNewLimitsSet, "LimiLines");
}

namespace {
std::array<double, 3> PlanStamp(const SweepPlan& p) {
    return {p.StartFreq, p.StepFreq, double(p.NumPoints)};
}
} // namespace

void MarkSegmentsApplied(Session& s, int c) {
    NewLimitsSetState& w = s.windows.NewLimitsSet;
    w.SegmentsApplied[std::size_t(c)] = true;
    w.SegmentsPlan[std::size_t(c)] = PlanStamp(s.sweepPlan);
}

bool SegmentsAppliedNow(Session& s, int c) {
    NewLimitsSetState& w = s.windows.NewLimitsSet;
    // A cleared flag stays cleared even if the plan returns to the stamped one; only
    // MarkSegmentsApplied sets it again.
    if (w.SegmentsPlan[std::size_t(c)] != PlanStamp(s.sweepPlan))
        w.SegmentsApplied[std::size_t(c)] = false;
    return w.SegmentsApplied[std::size_t(c)];
}

} // namespace vesk
