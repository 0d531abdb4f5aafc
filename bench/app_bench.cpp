// Writing and reading back the largest calibration file: 10,001 points with
// the unknown-thru terms and a back-up of the same size (about 1.6 million
// numbers, about 23 MB).
#include "app/AppServices.h"
#include "app/StateFiles.h"

#include "core/Clock.h"
#include "core/WorkCrew.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/saveload/TextCheck.h"
#include "core/saveload/TextCheckCounting.h"
#include "session/Session.h"

#include "NullHost.h"
#include "core/PointArrays.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

// Measured-looking numbers: full 15-digit mantissas over many decades.
void Fill(vesk::PlanArray<double>& a, int seed) {
    for (int k = 0; k < vesk::kMaxPlanPoints; ++k)
        a[k] = std::sin(seed * 0.77 + k * 0.013) * std::pow(10.0, (k + seed) % 9 - 6);
}

void FillLargeCalibration(vesk::Session& s) {
    s.sweepPlan.NumPoints = vesk::kMaxPlanPoints;
    s.sweepPlan.StartFreq = 1e6;
    s.sweepPlan.StopFreq = 6e9;
    s.sweepPlan.StepFreq = (6e9 - 1e6) / 10000;
    s.calibration.CalDone = s.calibration.Cal12Term = s.calibration.CalUnknownThru = true;
    s.calibration.BackupPoints = vesk::kMaxPlanPoints;
    // The back-up plan is the plan the terms were taken on, as Apply Cal keeps it.
    s.calibration.BackupStart = s.sweepPlan.StartFreq;
    s.calibration.BackupStop = s.sweepPlan.StopFreq;
    s.calibration.BackupStep = s.sweepPlan.StepFreq;
    int seed = 1;
    for (vesk::ErrorTermSet* e : {&s.errorTerms, &s.backupTerms}) {
        for (auto* a :
             {&e->EdfRe, &e->EdfIm, &e->ErfRe, &e->ErfIm,     &e->EsfRe,    &e->EsfIm, &e->ExfRe,
              &e->ExfIm, &e->EtfRe, &e->EtfIm, &e->EdrRe,     &e->EdrIm,    &e->ErrRe, &e->ErrIm,
              &e->EsrRe, &e->EsrIm, &e->ExrRe, &e->ExrIm,     &e->EtrRe,    &e->EtrIm, &e->ElfRe,
              &e->ElfIm, &e->ElrRe, &e->ElrIm, &e->UtTransRe, &e->UtTransIm})
            Fill(*a, seed++);
        for (int b = 1; b <= 8; ++b) {
            Fill(e->UtBox1[b], seed++);
            Fill(e->UtBox2[b], seed++);
        }
    }
    for (auto& m : s.traces.MemorySParams)
        Fill(m, seed++);
    for (auto* a : {&s.measured.CorrS11Re, &s.measured.CorrS11Im, &s.measured.CorrS21Re,
                    &s.measured.CorrS21Im})
        Fill(*a, seed++);
    for (int c = 1; c <= 4; ++c)
        for (int k = 1; k <= vesk::kMaxPlanPoints; ++k) {
            s.traces.DisplayData(c, k, 1) = -20 * std::log10(1.0 + k * 0.001 * c);
            s.traces.DisplayData(c, k, 2) = std::fmod(k * 3.7, 360.0) - 180;
            s.traces.SmoothedData(c, k, 1) = float(s.traces.DisplayData(c, k, 1));
        }
}

// The largest calibration file's text, as the program writes it.
std::string LargestCalFileText() {
    vesk::bench::NullHost host;
    vesk::ManualClock clock;
    auto source = std::make_unique<vesk::Session>(host, clock);
    FillLargeCalibration(*source);
    return vesk::CalFileText(*source);
}

void BM_WriteAndReadLargestCalFile(benchmark::State& state) {
    vesk::bench::NullHost host;
    vesk::ManualClock clock;
    auto source = std::make_unique<vesk::Session>(host, clock);
    auto target = std::make_unique<vesk::Session>(host, clock);
    vesk::AppServices services(host);
    FillLargeCalibration(*source);
    std::size_t bytes = 0;
    // The program keeps one text for its saves and loads (its room reused).
    std::string text;
    for (auto _ : state) {
        vesk::CalFileText(*source, text);
        auto outcome = vesk::ReadCalStatusFile(*target, services, text);
        if (outcome != vesk::LoadOutcome::Loaded) state.SkipWithError("load failed");
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["file_MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_WriteAndReadLargestCalFile)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

void BM_WriteLargestCalFile(benchmark::State& state) {
    vesk::bench::NullHost host;
    vesk::ManualClock clock;
    auto source = std::make_unique<vesk::Session>(host, clock);
    FillLargeCalibration(*source);
    std::string text;
    for (auto _ : state) {
        vesk::CalFileText(*source, text);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_WriteLargestCalFile)->Unit(benchmark::kMillisecond);

void BM_ReadLargestCalFile(benchmark::State& state) {
    vesk::bench::NullHost host;
    vesk::ManualClock clock;
    auto target = std::make_unique<vesk::Session>(host, clock);
    vesk::AppServices services(host);
    const std::string text = LargestCalFileText();
    for (auto _ : state)
        vesk::ReadCalStatusFile(*target, services, text);
}
BENCHMARK(BM_ReadLargestCalFile)->Unit(benchmark::kMillisecond);

// The same read of the file with its check's two lines taken out, as a file
// of an earlier build without them: the read without the check.
void BM_ReadLargestCalFileWithoutCheck(benchmark::State& state) {
    vesk::bench::NullHost host;
    vesk::ManualClock clock;
    auto target = std::make_unique<vesk::Session>(host, clock);
    vesk::AppServices services(host);
    std::string text = LargestCalFileText();
    const std::size_t at = text.find("\"[textcheck]\"");
    text.erase(at, text.find("\n", text.find("\n", at) + 1) + 1 - at);
    for (auto _ : state)
        if (vesk::ReadCalStatusFile(*target, services, text) != vesk::LoadOutcome::Loaded)
            state.SkipWithError("load failed");
}
BENCHMARK(BM_ReadLargestCalFileWithoutCheck)->Unit(benchmark::kMillisecond);

// What the check adds to a write and a read of the file: the writer's
// values (FillTextCheck) and the reader's check of them (TextCheckFailure),
// on a crew's threads as both count them. Its share of the whole is this
// time over BM_WriteAndReadLargestCalFile's.
void BM_CheckOfLargestCalFile(benchmark::State& state) {
    std::string text = LargestCalFileText();
    const std::size_t at = text.find("\"[textcheck]\"");
    vesk::WorkCrew crew;
    for (auto _ : state) {
        vesk::FillTextCheck(text, at, &crew);
        if (!vesk::TextCheckFailure(text, &crew).empty()) state.SkipWithError("check failed");
    }
}
BENCHMARK(BM_CheckOfLargestCalFile)->Unit(benchmark::kMillisecond);

// The check of the file whose line ends a second conversion doubled
// ("\r\r\n"): a blank line between every two lines, which the check passes
// over as the readers do, judging the text without them.
void BM_CheckOfLargestCalFileWithDoubledLineEnds(benchmark::State& state) {
    const std::string text = LargestCalFileText();
    std::string doubled;
    doubled.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') doubled += '\r';
        doubled += c;
    }
    vesk::WorkCrew crew;
    for (auto _ : state)
        if (!vesk::TextCheckFailure(doubled, &crew).empty()) state.SkipWithError("check failed");
}
BENCHMARK(BM_CheckOfLargestCalFileWithDoubledLineEnds)->Unit(benchmark::kMillisecond);

// The count the check makes of the file on one thread, each way this
// processor offers: the fastest is the program's; the others are what a
// processor without its vector instructions gets, down to byte by byte.
void BM_CountLargestCalFileEachWay(benchmark::State& state, const vesk::textcheck::Way* way) {
    const std::string text = LargestCalFileText();
    for (auto _ : state)
        benchmark::DoNotOptimize(vesk::textcheck::CountText(text, 0, 0, 0, nullptr, *way));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
const bool kEachWayRegistered = [] {
    for (const vesk::textcheck::Way& way : vesk::textcheck::Ways())
        benchmark::RegisterBenchmark(
            (std::string("BM_CountLargestCalFileEachWay/") + way.name).c_str(),
            BM_CountLargestCalFileEachWay, &way)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

} // namespace

namespace {

// The same through the file system: written as DefCal.cal is (a temporary
// file flushed to disk, then renamed over the old one) and read back whole,
// into the one text the program keeps for its saves and loads.
void BM_SaveAndLoadLargestCalFile(benchmark::State& state) {
    vesk::bench::NullHost host;
    vesk::ManualClock clock;
    auto source = std::make_unique<vesk::Session>(host, clock);
    auto target = std::make_unique<vesk::Session>(host, clock);
    vesk::AppServices services(host);
    FillLargeCalibration(*source);
    const std::string path = "/tmp/bench_app_DefCal.cal";
    std::string text;
    for (auto _ : state) {
        vesk::CalFileText(*source, text);
        if (!vesk::WriteFileReplacing(path, text).empty()) state.SkipWithError("write failed");
        if (!vesk::ReadWholeFile(path, text).empty()) state.SkipWithError("read failed");
        vesk::ReadCalStatusFile(*target, services, text);
    }
    std::remove(path.c_str());
}
BENCHMARK(BM_SaveAndLoadLargestCalFile)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The first load of the largest calibration file in a process, as start-up
// loads DefCal.cal: each iteration starts bench_first_cal_load, a fresh
// process that builds its session and then loads the file twice, timing
// each load alone (not the process's start nor the session's build). The
// first load is the row's time; the second, for comparison, is the counter
// later_ms. first_faults and later_faults count the pages each load touched
// for the first time, the cost that sets the first load apart (and a count
// that a busy machine does not blur). The file is in the page cache, as one
// saved by the last run.
void BM_FirstLoadOfLargestCalFile(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vesk_bench_first_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    if (!vesk::WriteFileReplacing((dir / "DefCal.cal").string(), LargestCalFileText()).empty())
        state.SkipWithError("write failed");
    const std::string command =
        std::string("'") + VESK_FIRST_CAL_LOAD + "' '" + dir.string() + "/'";
    double later = 0, firstFaults = 0, laterFaults = 0;
    for (auto _ : state) {
        long long first = 0, second = 0;
        long faults1 = 0, faults2 = 0;
        std::FILE* child = ::popen(command.c_str(), "r");
        const bool read = child && std::fscanf(child, "%lld %lld %ld %ld", &first, &second,
                                               &faults1, &faults2) == 4;
        if (!child || ::pclose(child) != 0 || !read) {
            state.SkipWithError("the loading process failed");
            break;
        }
        state.SetIterationTime(double(first) / 1e9);
        later += double(second) / 1e6;
        firstFaults += double(faults1);
        laterFaults += double(faults2);
    }
    using benchmark::Counter;
    state.counters["later_ms"] = Counter(later, Counter::kAvgIterations);
    state.counters["first_faults"] = Counter(firstFaults, Counter::kAvgIterations);
    state.counters["later_faults"] = Counter(laterFaults, Counter::kAvgIterations);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FirstLoadOfLargestCalFile)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
