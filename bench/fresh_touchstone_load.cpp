// Loads of a Touchstone file to the memory traces in a process of their
// own, run by bench_files' BM_LoadTouchstoneS2p10001RowsToMemoryInAFreshProcess:
// a benchmark loop shares its process with the benchmarks before it, whose
// memory the allocator may keep and hand to the loads.
//
// Usage: bench_fresh_touchstone_load <file> <loads>
// Builds a session with the 10,001-point plan and the four parameters on the
// four channels, loads the file once (its threads started, its room made),
// then <loads> times more, and prints the later loads' time in nanoseconds
// and their page faults (pages touched for the first time, the process's
// threads' included), each a total over those loads. Exits 1 when a load
// failed.
#include "files/TouchstoneReader.h"

#include "core/Clock.h"
#include "core/records/DisplayState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "session/Session.h"

#include "NullHost.h"
#include "PageFaults.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string path = argv[1];
    const long loads = std::atol(argv[2]);
    if (loads < 1) return 2;
    vesk::bench::NullHost host;
    vesk::ManualClock clock;
    auto s = std::make_unique<vesk::Session>(host, clock);
    vesk::SweepPlan& plan = s->sweepPlan;
    plan.NumPoints = vesk::kMaxPlanPoints;
    plan.StartFreq = 1e6;
    plan.StopFreq = 6e9;
    plan.StepFreq = (6e9 - 1e6) / 10000;
    s->display.DisplayLayout = "all";
    for (int c = 1; c <= 4; ++c)
        s->display.Channel[c].Parameter = vesk::kSParamNames[std::size_t(c - 1)];
    s->files.LoadMeas.DestinationOption = 1; // the memory traces
    bool loaded = vesk::LoadTouchstoneFile(*s, path);
    const long faults = vesk::bench::PageFaults();
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < loads; ++i)
        loaded = vesk::LoadTouchstoneFile(*s, path) && loaded;
    const auto end = std::chrono::steady_clock::now();
    std::printf("%lld %ld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()),
                vesk::bench::PageFaults() - faults);
    return loaded ? 0 : 1;
}
