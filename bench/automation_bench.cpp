// Speed of the automation library's trace reads: a 10,001-point trace as
// numbers and as the GetData text, from the corrected arrays a measurement
// leaves (the virtual instrument's library build; nothing is measured here).

#include "automation/ServerState.h"
#include "automation/VeskVNA_2.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace vesk {
namespace {

// A library state with a 10,001-point plan and a trace in every array.
VeskVNA_2& Prepared() {
    static VeskVNA_2 vna;
    static bool ready = false;
    if (!ready) {
        Session& s = ThreadServerState().session;
        s.sweepPlan.NumPoints = 10001;
        s.sweepPlan.StartFreq = 1e6;
        s.sweepPlan.StepFreq = 599.9e3;
        for (int k = 0; k < 10001; ++k) {
            s.measured.CorrS21Re[k] = 0.5 * std::cos(0.01 * k);
            s.measured.CorrS21Im[k] = 0.5 * std::sin(0.01 * k);
        }
        ready = true;
    }
    return vna;
}

void TraceAsNumbers(benchmark::State& state) {
    VeskVNA_2& vna = Prepared();
    std::vector<double> x, y, y2;
    for (auto _ : state) {
        vna.TraceNumbers("S21", "LOGMAG", false, x, y, y2);
        benchmark::DoNotOptimize(y.data());
    }
}
BENCHMARK(TraceAsNumbers)->Unit(benchmark::kMillisecond);

void TraceAsText(benchmark::State& state) {
    VeskVNA_2& vna = Prepared();
    for (auto _ : state) {
        std::string text = vna.GetData("S21", "LOGMAG", 0);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(TraceAsText)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vesk
