/*
 * Rebuilds the limit-entry boxes from the stored per-point limit table, then decides whether
 * limits and the alarm are on and closes the limits window. For each channel it scans the points
 * in order for up to six segments, each a run of points with the same upper and lower limit. Each
 * segment is written as four boxes: start and stop frequency in MHz, upper limit and lower limit.
 * Channels with segments are marked applied before the on test reads that mark.
 */
#include "setup/LimitsReload.h"

#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/SetupWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/NewLimitsSet.h"

#include <array>
#include <string>

namespace vesk {

namespace {

constexpr int kSegmentsPerChannel = 6;
constexpr const auto& kShowBox = kLimitShowBox;
constexpr const auto& kTextBase = kLimitTextBase;

struct FoundSegment {
    int first = 0, last = 0;
    float upper = 0, lower = 0;
};

bool HasLimit(float upper, float lower) {
    // ±1000 or beyond on both sides marks a point without a limit.
    return upper < 1000 || lower > -1000;
}

std::string PointMHz(const SweepPlan& plan, int point) {
    // Point 1 is the start frequency; each later point adds one step.
    return Format(((point - 1) * plan.StepFreq + plan.StartFreq) / 1e6, "###0.0000");
}

} // namespace

void LimitsReLoad(Session& session) {
    auto& win = session.windows.NewLimitsSet;
    const auto& table = session.limits.LimitData;
    const auto& plan = session.sweepPlan;
    int points = session.sweepPlan.NumPoints;
    if (points > kMaxPlanPoints) points = kMaxPlanPoints;

    for (int c = 1; c <= 4; ++c) {
        std::array<FoundSegment, kSegmentsPerChannel> found{};
        int count = 0;
        // Scanning stops once six segments are found.
        for (int i = 1; i <= points && count < kSegmentsPerChannel; ++i) {
            const float upper = table(c, i, 1), lower = table(c, i, 2);
            if (!HasLimit(upper, lower)) continue;
            // Points carrying the last segment's limits belong to it, even
            // after a gap, so a repeated limit never starts a new segment.
            if (count > 0 && upper == found[count - 1].upper && lower == found[count - 1].lower)
                continue;
            FoundSegment seg{i, i, upper, lower};
            // The segment ends at the last point anywhere with the same pair, so it may span gaps
            // and points with other limits.
            for (int j = i; j <= points; ++j)
                if (table(c, j, 1) == upper && table(c, j, 2) == lower) seg.last = j;
            found[count++] = seg;
        }
        for (int k = 1; k <= count; ++k) {
            // Segment k uses the four boxes ending at kTextBase[c] + 4k.
            const int b = kTextBase[c] + 4 * k;
            const auto& seg = found[k - 1];
            win.Text[b - 3] = PointMHz(plan, seg.first);
            win.Text[b - 2] = PointMHz(plan, seg.last);
            win.Text[b - 1] = GeneralNumber(seg.upper);
            win.Text[b] = GeneralNumber(seg.lower);
        }
        if (count > 0) MarkSegmentsApplied(session, c);
    }

    auto& limits = session.limits;
    // Limits are on only if enabled and at least one shown channel has segments applied.
    limits.LimitsOn = false;
    if (win.Check[NewLimitsSetState::EnableLimitsCheck] != 0)
        for (int c = 1; c <= 4; ++c)
            if (win.Check.at(kShowBox[c]) == 1 && SegmentsAppliedNow(session, c))
                limits.LimitsOn = true;
    // The alarm is only ever switched on here.
    if (win.Check[NewLimitsSetState::AlarmCheck] != 0 &&
        win.Check[NewLimitsSetState::EnableLimitsCheck] != 0)
        limits.LimitsAlarm = true;

    session.form1.ButtonHighlighted["LimiLines"] = false;
    session.host.HideWindow(kNewLimitsSet);
    session.host.RedrawGraphs(true);
}

} // namespace vesk
