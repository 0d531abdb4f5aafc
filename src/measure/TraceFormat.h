#pragma once

#include "measure/MeasureState.h"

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

// (A format's kind is TraceFormatOf, TraceFormats.h.)
RoutedParam RoutedParamOf(std::string_view parameter);

RoutePlan PlanRoutes(const Session& session);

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
