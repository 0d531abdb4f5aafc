// Speed of the error-term solvers over the largest plan (10,001 points): the
// port-1 one-port solve and the twelve-term solve with a kit on each port.
// The kits have offset, lossy open and short models, so every point goes
// through the full standard model. The solves spread a large plan's points
// over a few threads, so the times are wall-clock times.
#include "calibration/CalibrationStore.h"
#include "calibration/Solvers.h"
#include "core/Clock.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "session/Session.h"

#include "NullHost.h"
#include "core/PointArrays.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <memory>

namespace vesk {
namespace {

using cd = std::complex<double>;

void Put(RatioArray& a, int k, cd v) {
    a.Re[k] = v.real();
    a.Im[k] = v.imag();
}

void KitOn(CalKitPortData& k, double scale) {
    k.C0 = 2.5e-15 * scale;
    k.C1 = 2.9e-25;
    k.C2 = -1e-35;
    k.C3 = 2.4e-46;
    k.ShortL = 2e-12 * scale;
    k.OpenDelay = 30e-12 * scale;
    k.ShortDelay = 28e-12 * scale;
    k.OpenLoss = 1.2;
    k.ShortLoss = 1.1;
}

// Measured-looking standards of a reflectometer on each port, a thru and
// leakage: 10,001 points from 1 MHz to 6 GHz.
struct Bench {
    vesk::bench::NullHost host;
    ManualClock clock;
    std::unique_ptr<Session> s = std::make_unique<Session>(host, clock);
    ErrorTermSet rawTerms;

    Bench() {
        SweepPlan& p = s->sweepPlan;
        p.NumPoints = kMaxPlanPoints;
        p.StartFreq = 1e6;
        p.StepFreq = (6e9 - 1e6) / (kMaxPlanPoints - 1);
        p.StopFreq = 6e9;
        KitOn(s->calKit.Port[1], 1);
        KitOn(s->calKit.Port[2], 1.3);
        StandardData& d = s->calStore.Std;
        ErrorTermSet& e = s->errorTerms;
        for (int k = 0; k < kMaxPlanPoints; ++k) {
            const double ph = -0.0007 * k;
            const cd ed(0.02, -0.015), es = std::polar(0.08, 0.3 + ph), er = std::polar(0.9, ph);
            auto refl = [&](cd g) { return ed + er * g / (1.0 - es * g); };
            Put(d.StdLoadP1, k, refl({0.01, 0.002}));
            Put(d.StdShortP1, k, refl(std::polar(0.99, 3.1 + 2 * ph)));
            Put(d.StdOpenP1, k, refl(std::polar(0.995, 2 * ph)));
            Put(d.StdLoadP2, k, refl({-0.008, 0.004}));
            Put(d.StdShortP2, k, refl(std::polar(0.985, 3.12 + 2 * ph)));
            Put(d.StdOpenP2, k, refl(std::polar(0.99, 0.01 + 2 * ph)));
            Put(d.StdThruS11, k, {0.05, -0.02});
            Put(d.StdThruS22, k, {-0.03, 0.04});
            e.EtfRe[k] = 0.8 * std::cos(3 * ph), e.EtfIm[k] = 0.8 * std::sin(3 * ph);
            e.EtrRe[k] = 0.78 * std::cos(3 * ph), e.EtrIm[k] = 0.78 * std::sin(3 * ph);
            e.Exf0Re[k] = 1e-5, e.Exr0Im[k] = -1e-5;
        }
        rawTerms = e;
    }
    // The solvers work in place: each run starts from the measured terms.
    void Reset() { s->errorTerms = rawTerms; }
};

void BM_SolveOnePort(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        SolveOnePort(*b.s);
        benchmark::DoNotOptimize(b.s->errorTerms.EdfRe.data());
    }
}
BENCHMARK(BM_SolveOnePort)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on 1 to 4 threads: how the time falls with each thread.
void BM_SolveOnePortThreads(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        SolveOnePort(*b.s, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(b.s->errorTerms.EdfRe.data());
    }
}
BENCHMARK(BM_SolveOnePortThreads)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->DenseRange(1, kSolveThreads);

void BM_SolveTwelveTermTwoKits(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        state.PauseTiming();
        b.Reset();
        state.ResumeTiming();
        Solve12TermTwoKits(*b.s);
        benchmark::DoNotOptimize(b.s->errorTerms.EtfRe.data());
    }
}
BENCHMARK(BM_SolveTwelveTermTwoKits)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace vesk
