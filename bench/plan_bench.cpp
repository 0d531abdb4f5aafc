// Computing and encoding a whole measurement plan: the synthesiser words,
// level bits and the 65-byte "B" command of every point, without the link
// (the upload itself is bound by one USB write per byte).

#include "instrument/Commands.h"
#include "instrument/Levels.h"
#include "instrument/PlanState.h"
#include "instrument/PlanUpload.h"
#include "instrument/SynthPlan.h"
#include "session/Session.h"

#include "NullHost.h"
#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace vesk;

using bench::NullHost;

// Factory-like tables: VCO sub-bands falling from 3.1 GHz, and a level table
// of 36 entries per frequency from +15 dBm down.
void FillTables(Session& s) {
    for (int i = 0; i < 128; ++i) {
        const double f = 3.1e9 - i * (1.65e9 / 127);
        s.synthesiserTables.vco.VCOCalRF8[i] = f;
        s.synthesiserTables.vco.VCOCalRF5[i] = f;
        s.synthesiserTables.vco.VCOCalLO8[i] = f;
        s.synthesiserTables.vco.VCOCalLO5[i] = f;
    }
    std::string data;
    for (int k = 1; k <= 129; ++k) {
        for (int j = 1; j <= 36; ++j) {
            const int hundredths = 1500 - 100 * (j - 1);
            const int magnitude = hundredths < 0 ? -hundredths : hundredths;
            const int dac = 900 - 15 * (j - 1);
            data += static_cast<char>(((magnitude >> 8) & 0x7F) | (hundredths < 0 ? 0x80 : 0));
            data += static_cast<char>(magnitude & 0xFF);
            data += static_cast<char>((dac >> 8) & 0xFF);
            data += static_cast<char>(dac & 0xFF);
            data += static_cast<char>((j - 1) / 4);
        }
    }
    s.factoryTables.LevelCalData = data;
    s.factoryTables.FactoryDataLoaded = true;
}

void BM_PlanOf10001Points(benchmark::State& state) {
    NullHost host;
    SteadyClock clock;
    Session session(host, clock);
    FillTables(session);
    constexpr int kPoints = 10001;
    const double start = 300e3, step = (6e9 - 300e3) / (kPoints - 1);
    PlanWords words{};
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (!CheckFreqPlan(kPlanStartAddress, kPoints, start, step, kPlanIfOffsetHz).empty())
            state.SkipWithError("plan refused");
        BeginFreqPlan(session);
        bytes = 0;
        for (int k = 0; k < kPoints; ++k) {
            const Command command =
                PlanPointCommand(session, kPlanStartAddress, k, start, step, kPlanIfOffsetHz,
                                 static_cast<float>(state.range(0)), words);
            bytes += command.Bytes().size();
            benchmark::DoNotOptimize(command.Bytes().data());
        }
    }
    state.counters["bytes"] = static_cast<double>(bytes);
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlanOf10001Points)->Arg(0)->Arg(-100)->Unit(benchmark::kMillisecond);

} // namespace
