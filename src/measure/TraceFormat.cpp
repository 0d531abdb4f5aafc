#include "measure/TraceFormat.h"

#include "core/Complex.h"
#include "core/DisplayChoices.h"
#include "core/NumericFlavour.h"
#include "core/PointArrays.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "measure/MeasureState.h"
#include "measure/PointCorrection.h"
#include "measure/TimeDomain.h"
#include "measure/TraceChecks.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vesk {

namespace {

constexpr int kStatusSweep = 5;

bool ValidChannel(int channel) {
    return channel >= 1 && channel <= 4;
}
bool ValidPoint(int point) {
    return point >= 1 && point <= kMaxPlanPoints;
}

using Param = RoutedParam;
using Fmt = TraceFormatKind;

void PlotPoint(Session& session, int point, int channel, int trace, double value, double value2) {
    if (session.measure.Graph != nullptr)
        session.measure.Graph->SetTracePoint(point, channel - 1, trace, value, value2);
}

// A single-valued point goes to the graph through the smoothing when it is on.
void HandOver(Session& session, int channel, int point, int trace) {
    if (session.sweepPlan.SmoothingOn && session.sweepPlan.SmoothingPercent > 0)
        SmoothTrace(session, channel, point, trace);
    else
        PlotPoint(session, point, channel, trace, session.traces.DisplayData(channel, point, 1), 0);
}

void FormatGroupDelay(Session& session, double re, double im, int point, int channel, int trace,
                      std::optional<UnitsKind> units) {
    ChannelArray<double>& dd = session.traces.DisplayData;
    // Each channel and trace keeps its own previous phase, so two channels
    // (or a data and a memory trace) never read each other's.
    float& previous = session.measure.GroupDelayPhase[channel][trace == 0 ? 0 : 1];
    const float phase = PhaseDeg(re, im, session.measure.Flavour);
    if (point == 1) {
        // The first point has no neighbour to difference with: it keeps the
        // copy of the second point's value made on the previous sweep.
        previous = phase;
    } else {
        double d = previous - phase; // degrees
        previous = phase;
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        const double step = session.sweepPlan.StepFreq; // Hz
        // A plan without a frequency step (a single point, or CW) has no
        // group delay: show 0 rather than divide by zero.
        double tau = step != 0 ? d / 57.295775 / (step * 6.2831853) : 0; // s
        if (units == UnitsKind::Ps)
            tau /= 1e-12;
        else if (units == UnitsKind::Ns)
            tau /= 1e-9;
        else if (units == UnitsKind::Us)
            tau /= 1e-6;
        dd(channel, point, 1) = tau;
        dd(channel, 1, 1) = dd(channel, 2, 1);
    }
    HandOver(session, channel, point, trace);
}

void FormatTimeDomain(Session& session, double re, double im, int point, int channel, int trace,
                      std::optional<UnitsKind> units) {
    TimeDomainWork& td = session.measure.Td;
    // The time axis starts 5 ns before the reference plane.
    ApplyDelay(session, re, im, 5e-9, td.TdResultRe[point], td.TdResultIm[point], point);
    const SweepPlan& plan = session.sweepPlan;
    if (point != plan.NumPoints) return;
    TimeDomainSettings& tds = session.timeDomain;
    if (tds.TdReady) {
        session.host.SetStatusPanel(kStatusSweep, "Computing TD");
        TimeDomainTransform(session, tds.TdWindow, tds.TdTermination, tds.KaiserBeta,
                            tds.TdTermResistance);
        // Timer6 allows the next transform about a second from now.
        session.host.SetTimerEnabled(TimerId::Timer6, true);
        tds.TdReady = false;
    }
    const double scale = units == UnitsKind::U ? 1 : units == UnitsKind::MilliU ? 1000 : 0;
    // A plan size the transform has no time axis for shows no trace.
    if (TDSplineSetup(session)) {
        ChannelArray<double>& dd = session.traces.DisplayData;
        for (int i = 1; i <= plan.NumPoints; ++i) {
            const float t = static_cast<float>((tds.TdStart + tds.TdStep * (i - 1)) * 1e-9);
            dd(channel, i, 1) = scale * TDSplineValue(session, t);
            PlotPoint(session, i, channel, trace, dd(channel, i, 1), 0);
        }
    }
    session.host.SetStatusPanel(kStatusSweep, plan.SweepStatusText);
}

void Format(Session& session, double re, double im, int point, int channel,
            const ChannelRoute& route, int trace, bool reflection) {
    if (!ValidChannel(channel) || !ValidPoint(point)) return;
    if (route.reflectionOnly && !reflection) return; // no Smith chart or SWR of a transmission
    TraceData& traces = session.traces;
    ChannelArray<double>& dd = traces.DisplayData;

    // Memory maths on a copy of the value; the caller's value stays as it is.
    if (route.memoryMath) {
        const double mRe = traces.MemoryData(channel, point, 1);
        const double mIm = traces.MemoryData(channel, point, 2);
        if (route.memoryMath == MemoryMathKind::Plus) {
            re += mRe;
            im += mIm;
        } else if (route.memoryMath == MemoryMathKind::Subtract) {
            re -= mRe;
            im -= mIm;
        } else {
            CDiv(re, im, mRe, mIm, re, im, session.measure.Flavour);
        }
    }

    const NumericFlavour flavour = session.measure.Flavour;
    const std::optional<UnitsKind> units = route.units;
    const Fmt fmt = route.format;
    switch (fmt) {
    case Fmt::Value:
        // A row that gives no value shows nothing (TraceFormatTable names it).
        if (route.value == nullptr) break;
        dd(channel, point, 1) = route.milli && units == UnitsKind::MilliU
                                    ? route.value(re, im, flavour) / 0.001
                                    : route.value(re, im, flavour);
        // The marker's impedance read-out converts the reflection itself.
        if (reflection && route.keepsPoint) {
            traces.DisplayComplex(channel, point, 1) = re;
            traces.DisplayComplex(channel, point, 2) = im;
        }
        HandOver(session, channel, point, trace);
        break;
    case Fmt::Smith:
    case Fmt::PolarLinear: {
        const double factor = !reflection && units == UnitsKind::MilliU ? 1000 : 1;
        dd(channel, point, 1) = re * factor;
        dd(channel, point, 2) = im * factor;
        PlotPoint(session, point, channel, trace, dd(channel, point, 1), dd(channel, point, 2));
        break;
    }
    case Fmt::GroupDelay:
        FormatGroupDelay(session, re, im, point, channel, trace, units);
        break;
    case Fmt::Td:
        FormatTimeDomain(session, re, im, point, channel, trace, units);
        break;
    case Fmt::Other:
        break; // an unknown format shows nothing
    }
}

// The channel's route for a format given by name, with its own units and memory.
ChannelRoute RouteOf(const Session& session, int channel, std::string_view format) {
    ChannelRoute r;
    if (const TraceFormatRow* row = FindTraceFormat(format)) {
        r.format = row->kind;
        r.value = row->value;
        r.milli = AcceptsUnit(*row, "mU");
        r.keepsPoint = row->readout != ImpedanceReadout::None;
        r.reflectionOnly = row->reflectionOnly;
    }
    if (!ValidChannel(channel)) return r;
    const DisplayRecord& ch = session.display.Channel[channel];
    r.param = RoutedParamOf(ch.Parameter);
    r.units = UnitsOf(ch.Units);
    if (ch.MemValid && DisplayModeOf(session.display.DisplayMode) == DisplayModeKind::MemoryPlus)
        r.memoryMath = MemoryMathOf(session.display.MemoryMath);
    return r;
}

void RouteTo(Session& session, const ChannelRoute& route, double re, double im, int point, Param p,
             int trace, int channel) {
    if (p == Param::None || route.param != p) return;
    Format(session, re, im, point, channel, route, trace, p == Param::S11 || p == Param::S22);
}

} // namespace

double LogMagValue(double re, double im, NumericFlavour flavour) {
    return LogMagDb(re, im, flavour);
}
double PhaseValue(double re, double im, NumericFlavour flavour) {
    return PhaseDeg(re, im, flavour);
}
double SwrValue(double re, double im, NumericFlavour flavour) {
    if (flavour == NumericFlavour::Server) {
        const double g = std::min(Magnitude(re, im), 0.999);
        return (1 + g) / (1 - g);
    }
    const float g = std::min(static_cast<float>(std::sqrt(re * re + im * im)), 0.99f);
    return (1 + g) / (1 - g);
}
double LinMagValue(double re, double im, NumericFlavour) {
    return Magnitude(re, im);
}
double RealValue(double re, double, NumericFlavour) {
    return re;
}
double ImagValue(double, double im, NumericFlavour) {
    return im;
}

RoutedParam RoutedParamOf(std::string_view s) {
    // RoutedParam is SParam's order after None.
    static_assert(
        int(Param::S11) == int(SParam::S11) + 1 && int(Param::S21) == int(SParam::S21) + 1 &&
        int(Param::S12) == int(SParam::S12) + 1 && int(Param::S22) == int(SParam::S22) + 1);
    const std::optional<SParam> p = SParamOf(s);
    return p ? static_cast<Param>(static_cast<int>(*p) + 1) : Param::None;
}

RoutePlan PlanRoutes(const Session& session) {
    RoutePlan plan;
    const std::optional<LayoutKind> layout = LayoutOf(session.display.DisplayLayout);
    if (!layout) return plan; // empty or damaged: no channel to route to
    const LayoutSpan span = LayoutChannels(*layout);
    plan.first = span.first;
    plan.last = span.last;
    for (int c = plan.first; c <= plan.last; ++c) {
        plan.channel[c] = RouteOf(session, c, session.display.Channel[c].Format);
        const auto p = static_cast<std::size_t>(plan.channel[c].param);
        if (p != 0)
            plan.channelsOf[p][static_cast<std::size_t>(plan.channelCount[p]++)] =
                static_cast<std::int8_t>(c);
    }
    return plan;
}

namespace {

template <class Word> bool SameWord(const char* a, const char* b) {
    Word x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x == y;
}

// Equality of two texts, inline and by whole words for the short texts of
// the display (a first and a last word that may overlap; for one to three
// characters the first, middle and last): a library call per text would cost
// as much as the comparison saves, and a point compares thirteen.
[[gnu::always_inline]] inline bool SameText(const std::string& a, const std::string& b) {
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8) {
        if (n > 16) return std::memcmp(p, q, n) == 0;
        return SameWord<std::uint64_t>(p, q) && SameWord<std::uint64_t>(p + n - 8, q + n - 8);
    }
    if (n >= 4)
        return SameWord<std::uint32_t>(p, q) && SameWord<std::uint32_t>(p + n - 4, q + n - 4);
    return n == 0 || (p[0] == q[0] && p[n / 2] == q[n / 2] && p[n - 1] == q[n - 1]);
}

// Whether every text the cached plan was made from is unchanged: the layout,
// and for the layout's channels their parameter, format, units and memory
// flag, then the display mode and maths when a memory trace could apply.
bool CacheHolds(const Session& session, const RoutePlanCache& cache) {
    const DisplaySettings& d = session.display;
    if (!cache.made || !SameText(d.DisplayLayout, cache.layout)) return false;
    bool memory = false;
    for (int c = cache.plan.first; c <= cache.plan.last; ++c) {
        const DisplayRecord& ch = d.Channel[c];
        if (!SameText(ch.Parameter, cache.parameter[c]) || !SameText(ch.Format, cache.format[c]) ||
            !SameText(ch.Units, cache.units[c]) || ch.MemValid != cache.memValid[c])
            return false;
        memory = memory || ch.MemValid;
    }
    if (!memory) return true;
    if (!SameText(d.DisplayMode, cache.mode)) return false;
    return cache.modeKind != DisplayModeKind::MemoryPlus || SameText(d.MemoryMath, cache.math);
}

} // namespace

const RoutePlan& CurrentRoutePlan(const Session& session, RoutePlanCache& cache) {
    if (CacheHolds(session, cache)) return cache.plan;
    const DisplaySettings& d = session.display;
    cache.plan = PlanRoutes(session);
    cache.layout = d.DisplayLayout;
    cache.mode = d.DisplayMode;
    cache.modeKind = DisplayModeOf(d.DisplayMode);
    cache.math = d.MemoryMath;
    for (int c = 1; c <= 4; ++c) {
        cache.parameter[c] = d.Channel[c].Parameter;
        cache.format[c] = d.Channel[c].Format;
        cache.units[c] = d.Channel[c].Units;
        cache.memValid[c] = d.Channel[c].MemValid;
    }
    cache.made = true;
    return cache.plan;
}

void RouteByPlan(Session& session, const RoutePlan& plan, double re, double im, int point,
                 RoutedParam parameter, int trace) {
    // The channels RouteTo would format, in the same order.
    const auto p = static_cast<std::size_t>(parameter);
    const bool reflection = parameter == Param::S11 || parameter == Param::S22;
    for (int j = 0; j < plan.channelCount[p]; ++j) {
        const int c = plan.channelsOf[p][static_cast<std::size_t>(j)];
        Format(session, re, im, point, c, plan.channel[c], trace, reflection);
    }
}

void FormatReflection(Session& session, double re, double im, int point, int channel,
                      const std::string& format, int trace) {
    Format(session, re, im, point, channel, RouteOf(session, channel, format), trace, true);
}

void FormatTransmission(Session& session, double re, double im, int point, int channel,
                        const std::string& format, int trace) {
    Format(session, re, im, point, channel, RouteOf(session, channel, format), trace, false);
}

void RouteToChannel(Session& session, double re, double im, int point, const std::string& parameter,
                    int trace, int channel) {
    if (!ValidChannel(channel)) return;
    RouteTo(session, RouteOf(session, channel, session.display.Channel[channel].Format), re, im,
            point, RoutedParamOf(parameter), trace, channel);
}

void RouteToChannels(Session& session, double re, double im, int point,
                     const std::string& parameter, int trace) {
    // A copy: formatting may call out to the host, and a plan held by
    // reference could be remade under the loop.
    const RoutePlan plan = CurrentRoutePlan(session, session.measure.Routes);
    RouteByPlan(session, plan, re, im, point, RoutedParamOf(parameter), trace);
}

} // namespace vesk
