#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

struct Session;

// Routing of corrected points into the display channels. A value is formatted
// for each channel that shows its parameter ("S11", "S21", "S12", "S22"):
// memory maths first (display mode "Memory+"), then the channel's format and
// units; the result goes to DisplayData and is handed to the graph, directly
// or through the smoothing. Points are 1-based; trace 0 is the data trace,
// 1 a memory trace being re-routed by the graph.

// The parameters and formats a channel can show, and the units that change
// its numbers.
enum class RoutedParam : std::uint8_t { None, S11, S21, S12, S22 };
enum class TraceFormatKind : std::uint8_t {
    Other, // an unknown format: shows nothing
    LogMag,
    Phase,
    Smith,
    PolarLinear,
    Swr,
    GroupDelay,
    LinMag,
    Real,
    Imag,
    Td
};
enum class UnitsKind : std::uint8_t { Other, MilliUnits, Ps, Ns, Us };
enum class MemoryMathKind : std::uint8_t { None, Plus, Subtract, Divide };

RoutedParam RoutedParamOf(std::string_view parameter);
TraceFormatKind TraceFormatOf(std::string_view format);
UnitsKind UnitsOf(std::string_view units);

// The display's texts (layout, each channel's parameter, format and units,
// memory mode and maths) read once into numbers, so that routing a sweep's
// points compares no text. A plan shows the display as it was when made.
struct ChannelRoute {
    RoutedParam param = RoutedParam::None;
    TraceFormatKind format = TraceFormatKind::Other;
    UnitsKind units = UnitsKind::Other;
    MemoryMathKind memoryMath = MemoryMathKind::None; // None unless the channel's memory applies
};
struct RoutePlan {
    int first = 1, last = 0;               // the layout's channels; none for an unknown layout
    std::array<ChannelRoute, 5> channel{}; // 1 to 4
    // By parameter: the layout's channels that show it, in channel order, so
    // that routing a value visits only those.
    std::array<std::array<std::int8_t, 4>, 5> channelsOf{};
    std::array<std::int8_t, 5> channelCount{};
};
RoutePlan PlanRoutes(const Session& session);

// A plan kept from point to point with the display texts it was read from.
// Comparing the texts that the plan read costs less than reading them into a
// plan again, and a display changed in any way (from a window, a file or the
// server, during a sweep's yields) gives a fresh plan at the next point.
struct RoutePlanCache {
    RoutePlan plan;
    bool made = false;
    std::string layout, mode, math;
    std::array<std::string, 5> parameter, format, units; // channels 1 to 4
    std::array<bool, 5> memValid{};
};
// The plan of the display as it is now, from the cache when its texts match.
const RoutePlan& CurrentRoutePlan(const Session& session, RoutePlanCache& cache);

// RouteToChannels by a plan: every channel of it that shows `parameter`.
void RouteByPlan(Session& session, const RoutePlan& plan, double re, double im, int point,
                 RoutedParam parameter, int trace);

// Every channel of the current layout ("one", "all", "one-two",
// "three-four"); any other layout routes nothing.
void RouteToChannels(Session& session, double re, double im, int point,
                     const std::string& parameter, int trace);
// One given channel (1 to 4), whatever the layout.
void RouteToChannel(Session& session, double re, double im, int point, const std::string& parameter,
                    int trace, int channel);

// The formatters of reflection (S11, S22: every format) and transmission
// (S21, S12: not "Smith" or "SWR") values.
void FormatReflection(Session& session, double re, double im, int point, int channel,
                      const std::string& format, int trace);
void FormatTransmission(Session& session, double re, double im, int point, int channel,
                        const std::string& format, int trace);

} // namespace vesk
