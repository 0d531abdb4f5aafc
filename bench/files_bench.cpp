// Touchstone files of the largest plan (10,001 points, all four parameters):
// writing one to disk through the "Save Measurements" path, reading one back
// into the reader's table, and the whole load onto the plan.
#include "files/FileIo.h"
#include "files/MeasFileWriter.h"
#include "files/TouchstoneReader.h"

#include "core/Clock.h"
#include "session/Session.h"

#include "NullHost.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

struct Fixture {
    vesk::bench::NullHost host;
    vesk::ManualClock clock;
    std::unique_ptr<vesk::Session> s = std::make_unique<vesk::Session>(host, clock);
    std::string path;

    Fixture() {
        const auto dir = std::filesystem::temp_directory_path();
        path = (dir / ("vesk_bench_" + std::to_string(::getpid()) + ".s2p")).string();
        s->paths.UserDataDir = dir.string();
        vesk::SweepPlan& plan = s->sweepPlan;
        plan.NumPoints = vesk::kMaxPlanPoints;
        plan.StartFreq = 1e6;
        plan.StopFreq = 6e9;
        plan.StepFreq = (6e9 - 1e6) / 10000;
        vesk::MeasuredSParams& m = s->measured;
        vesk::PlanArray<double>* arrays[] = {&m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re,
                                             &m.CorrS21Im, &m.CorrS12Re, &m.CorrS12Im,
                                             &m.CorrS22Re, &m.CorrS22Im};
        int seed = 1;
        for (auto* a : arrays) {
            for (int k = 0; k < plan.NumPoints; ++k)
                (*a)[k] = std::sin(seed * 0.77 + k * 0.013) * std::pow(10.0, -((k + seed) % 4));
            ++seed;
        }
        s->display.DisplayLayout = "all";
        const char* params[] = {"S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c)
            s->display.Channel[c].Parameter = params[c - 1];
        s->files.LoadMeas.DestinationOption = 2;
        host.fileAnswer = path;
    }
    ~Fixture() { std::remove(path.c_str()); }
};

void BM_WriteTouchstoneS2p10001Rows(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        vesk::WriteMeasFile(*f.s, {"13/12/2026", "18:00:00"});
    state.counters["file_MB"] = double(std::filesystem::file_size(f.path)) / 1e6;
}
BENCHMARK(BM_WriteTouchstoneS2p10001Rows)->Unit(benchmark::kMillisecond);

void BM_ReadTouchstoneS2p10001Rows(benchmark::State& state) {
    Fixture f;
    vesk::WriteMeasFile(*f.s, {"13/12/2026", "18:00:00"});
    for (auto _ : state) {
        vesk::InputFile file(f.path);
        vesk::TextLines lines(file.Get());
        const vesk::TouchstoneRead read = vesk::ReadTouchstoneLines(lines, f.s->files.LoadMeas);
        vesk::ConvertLoadedData(read, f.s->files.LoadMeas);
        if (read.last != vesk::kMaxPlanPoints - 1) state.SkipWithError("rows missing");
    }
}
BENCHMARK(BM_ReadTouchstoneS2p10001Rows)->Unit(benchmark::kMillisecond);

// The read, the splines and the interpolation of all four parameters onto
// the plan.
void BM_LoadTouchstoneS2p10001RowsOntoThePlan(benchmark::State& state) {
    Fixture f;
    vesk::WriteMeasFile(*f.s, {"13/12/2026", "18:00:00"});
    for (auto _ : state)
        if (!vesk::LoadTouchstoneFile(*f.s, f.path)) state.SkipWithError("load failed");
}
BENCHMARK(BM_LoadTouchstoneS2p10001RowsOntoThePlan)->Unit(benchmark::kMillisecond);

} // namespace
