#pragma once

// What the trace reads (Traces.cpp) share with the memory maths
// (TraceMemory.cpp) and the limit test (Limits.cpp).

#include "automation/ServerState.h"
#include "core/NumberText.h"
#include "core/NumericFlavour.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"

#include <string>

namespace vesk::ops {

inline constexpr NumericFlavour kServer = NumericFlavour::Server;

using Arrays = ReImArrays<PlanArray<double>>;

// The point of a frequency (Hz): nearest, halves up; not limited to the plan.
inline double PointOf(const SweepPlan& p, double hz) {
    return Int((hz - p.StartFreq) / p.StepFreq + 1.5);
}

// The parameters with a memory trace and a limit table.
inline constexpr const char* kFourParams = "not S11, S21, S12 or S22";

// Why the items of a corrected trace's query answer "Error": the parameter
// or the format it names (upper case); empty when the query serves them.
std::string ItemRefusal(const ServerState& st, const std::string& para, const std::string& type);

} // namespace vesk::ops
