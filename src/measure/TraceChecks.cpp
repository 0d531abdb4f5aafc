#include "measure/TraceChecks.h"

#include "core/PointArrays.h"
#include "core/SParams.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "measure/MeasureState.h"
#include "measure/TraceFormats.h"
#include "session/Session.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>

namespace vesk {

namespace {

constexpr int kStatusCal = 3;

void PlotSmoothed(Session& session, int channel, int point, int trace) {
    if (session.measure.Graph == nullptr) return;
    const ChannelArray<float>& sd = session.traces.SmoothedData;
    session.measure.Graph->SetTracePoint(point, channel - 1, trace, sd(channel, point, 1),
                                         sd(channel, point, 2));
}

// The test reads the smoothed trace only when the formatters have written it,
// that is when smoothing is on with a percentage above 0.
bool SmoothedTraceInUse(const SweepPlan& plan) {
    return plan.SmoothingOn && plan.SmoothingPercent > 0;
}

} // namespace

bool LimitPointFails(const Session& session, bool smoothed, int channel, int point) {
    const float v = smoothed ? session.traces.SmoothedData(channel, point, 1)
                             : static_cast<float>(session.traces.DisplayData(channel, point, 1));
    const LimitSettings& lim = session.limits;
    return v > lim.LimitData(channel, point, 1) || v < lim.LimitData(channel, point, 2);
}

bool LimitTestReadsSmoothed(const Session& session) {
    return SmoothedTraceInUse(session.sweepPlan);
}

namespace {

// The sweep loops' measurement modes as the limit test names them.
enum class LimitMode { S11, S11S21, S21, All };

// "S11", "S121", "S21" or "ALL" exactly as written; nothing for another text
// (which tests no channel).
std::optional<LimitMode> LimitModeOf(std::string_view name) {
    static constexpr std::pair<std::string_view, LimitMode> kNames[] = {
        {"S11", LimitMode::S11},
        {"S121", LimitMode::S11S21},
        {"S21", LimitMode::S21},
        {"ALL", LimitMode::All},
    };
    for (const auto& [text, mode] : kNames)
        if (name == text) return mode;
    return std::nullopt;
}

} // namespace

void SmoothTrace(Session& session, int channel, int point, int trace) {
    if (channel < 1 || channel > 4 || point < 1 || point > kMaxPlanPoints) return;
    const SweepPlan& plan = session.sweepPlan;
    const int numPoints = plan.NumPoints;
    // Window of g points, made odd from 4 up; half width h.
    long long g = static_cast<long long>(plan.SmoothingPercent) * numPoints / 100;
    if (g < 1) g = 1;
    if (g > 3 && g % 2 == 0) --g;
    const int window = static_cast<int>(std::min<long long>(g, kMaxPlanPoints));
    const int h = window / 2;
    if (point < window) return;

    const int centre = point - h;
    const ChannelArray<double>& dd = session.traces.DisplayData;
    double s1 = 0, s2 = 0;
    float weights = 0;
    for (int i = point - window + 1; i <= point; ++i) {
        float w = 1;
        if (window >= 4) {
            // The middle points weigh 1, falling linearly to 0.2 at both ends.
            const int k = std::abs(i - centre);
            w = std::min(1.0f, 0.2f + 0.8f * static_cast<float>(h - k) / (h - 1));
        }
        s1 += w * dd(channel, i, 1);
        s2 += w * dd(channel, i, 2);
        weights += w;
    }
    ChannelArray<float>& sd = session.traces.SmoothedData;
    sd(channel, centre, 1) = static_cast<float>(s1 / weights);
    sd(channel, centre, 2) = static_cast<float>(s2 / weights);
    PlotSmoothed(session, channel, centre, trace);

    // The first full window also fills the points before its centre, the last
    // point of the sweep the points after the last centre.
    if (point == window) {
        for (int j = 1; j <= h; ++j) {
            sd(channel, j, 1) = sd(channel, centre, 1);
            sd(channel, j, 2) = sd(channel, centre, 2);
            PlotSmoothed(session, channel, j, trace);
        }
    }
    if (point == numPoints && h >= 1) {
        for (int j = point - h + 1; j <= numPoints; ++j) {
            sd(channel, j, 1) = sd(channel, numPoints - h, 1);
            sd(channel, j, 2) = sd(channel, numPoints - h, 2);
            PlotSmoothed(session, channel, j, trace);
        }
    }
}

void LimitTest(Session& session, const std::string& mode) {
    LimitSettings& lim = session.limits;
    lim.LimitFailed = false;
    for (int c = 1; c <= 4; ++c)
        lim.LimitFailGraph[c] = false;

    const SweepPlan& plan = session.sweepPlan;
    const bool smoothed = SmoothedTraceInUse(plan);
    const int numPoints = std::clamp(plan.NumPoints, 0, kMaxPlanPoints);
    int lastChannel = 0;
    std::string lastParameter;

    auto test = [&](int c) {
        const DisplayRecord& ch = session.display.Channel[c];
        for (int j = 1; j <= numPoints; ++j) {
            if (LimitPointFails(session, smoothed, c, j)) {
                lim.LimitFailed = true;
                lim.LimitFailGraph[c] = true;
                lim.LimitFailText[c] = ch.Parameter;
                lim.LimitFailPoint[c] = j;
                lastChannel = c;
                lastParameter = ch.Parameter;
            }
        }
    };

    const std::optional<LimitMode> m = LimitModeOf(mode);
    for (int c = 1; c <= 4; ++c) {
        const DisplayRecord& ch = session.display.Channel[c];
        if (!ch.LimitsOn || !m) continue;
        // The S21 modes test an S21 channel whatever its format: the one
        // format without limit lines, the Smith chart, shows no transmission.
        const bool limitLines = HasLimitLines(ch.Format);
        const std::optional<SParam> p = SParamOf(ch.Parameter);
        switch (*m) {
        case LimitMode::All:
            if (limitLines) test(c);
            break;
        case LimitMode::S11:
            if (limitLines && p == SParam::S11) test(c);
            break;
        case LimitMode::S21:
            if (p == SParam::S21) test(c);
            break;
        case LimitMode::S11S21:
            if (limitLines && p == SParam::S11) test(c);
            if (p == SParam::S21) test(c);
            break;
        }
    }

    if (!lim.LimitFailed) {
        ShowCalStatus(session);
        return;
    }
    Host& host = session.host;
    if (!host.TimerEnabled(TimerId::Timer3)) host.Beep();
    host.SetTimerEnabled(TimerId::Timer3, true);
    host.SetStatusPanel(kStatusCal, LimitFailPanelText(lastParameter, lastChannel));
}

std::string LimitFailPanelText(const std::string& parameter, int channel) {
    // The channel number follows with a blank in its sign position.
    return parameter + " fail, Ch " + " " + std::to_string(channel);
}

void ForgetLimitFailure(Session& session, int channel) {
    LimitSettings& lim = session.limits;
    if (channel < 1 || channel > 4 || !lim.LimitFailGraph[channel]) return;
    lim.LimitFailGraph[channel] = false;
    // The last channel still failing is named, as the test names its last.
    for (int c = 4; c >= 1; --c)
        if (lim.LimitFailGraph[c]) {
            session.host.SetStatusPanel(kStatusCal, LimitFailPanelText(lim.LimitFailText[c], c));
            return;
        }
    ShowCalStatus(session);
}

std::string CalStatusText(const Session& session) {
    const CalibrationState& cal = session.calibration;
    std::string text = "UNCAL";
    if (cal.CalS21) text = "S21 Cal";
    if (cal.CalS11) text = "S11 Cal";
    if (cal.Cal12Term) text = cal.CalUnknownThru ? "12 Term Cal (U/T)" : "12 Term Cal";
    if (cal.CalS11S21) text = "S11+S21 Cal";
    if (cal.CalInterpolated) text += "?";
    return text;
}

void ShowCalStatus(Session& session) {
    LimitSettings& lim = session.limits;
    lim.LimitFailed = false;
    for (int c = 1; c <= 4; ++c)
        lim.LimitFailGraph[c] = false;
    session.host.SetStatusPanel(kStatusCal, CalStatusText(session));
    session.host.SetTimerEnabled(TimerId::Timer3, false);
}

} // namespace vesk
