// Touchstone files of the largest plan (10,001 points, all four parameters):
// writing one to disk through the "Save Measurements" path, reading one back
// into the reader's table, and the whole load onto the plan. Then files that
// are mostly lines without data (comments, blank lines), read by the
// reader and by a plain one-thread scan of the same lines for comparison.
#include "files/FileIo.h"
#include "files/MeasFileWriter.h"
#include "files/TouchstoneReader.h"

#include "core/Clock.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "session/Session.h"

#include "NullHost.h"
#include "core/PointArrays.h"
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/resource.h>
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
        for (int c = 1; c <= 4; ++c)
            s->display.Channel[c].Parameter = vesk::kSParamNames[std::size_t(c - 1)];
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
        const std::string text = vesk::ReadTextFile(f.path, std::size_t(256) << 20);
        vesk::TextLines lines(text);
        const vesk::TouchstoneRead read =
            vesk::ReadTouchstoneLines(lines, f.s->files.LoadMeas, f.path);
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

// A file written once per run of the program (benchmark calls a bench
// function several times) and removed at its end.
struct SparseFile {
    std::string path;
    explicit SparseFile(const std::string& name, void (*write)(std::FILE*)) {
        path = (std::filesystem::temp_directory_path() /
                ("vesk_bench_" + std::to_string(::getpid()) + "_" + name))
                   .string();
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr) return;
        write(f);
        std::fclose(f);
    }
    ~SparseFile() { std::remove(path.c_str()); }
};

// 1,001 two-port rows, each followed by 999 comment lines: 999,999 comments.
const SparseFile& CommentHeavyFile() {
    static const SparseFile file("comments.s2p", [](std::FILE* f) {
        std::fputs("! comments\n# MHZ S RI R 50\n", f);
        for (int i = 0; i < 1001; ++i) {
            std::fprintf(f, "%d 0.5 -0.25 0.125 0.75 0.125 0.75 0.5 -0.25\n", i + 1);
            if (i < 1000)
                for (int k = 0; k < 999; ++k)
                    std::fprintf(f, "! comment %d of row %d\n", k, i + 1);
        }
    });
    return file;
}

// 64 MiB of blank lines between the option line and two one-port rows.
const SparseFile& BlankLinesFile() {
    static const SparseFile file("blanks.s1p", [](std::FILE* f) {
        std::fputs("# MHZ S RI R 50\n", f);
        const std::string blanks(1 << 20, '\n');
        for (int k = 0; k < 64; ++k)
            std::fwrite(blanks.data(), 1, blanks.size(), f);
        std::fputs("1  0.5  -0.25\n2  0.5  -0.25\n", f);
    });
    return file;
}

// The reader's scan of a file into its table; `rows` rows expected.
void ReadSparse(benchmark::State& state, const SparseFile& file, int rows) {
    vesk::bench::NullHost host;
    vesk::ManualClock clock;
    const auto s = std::make_unique<vesk::Session>(host, clock);
    for (auto _ : state) {
        const std::string text = vesk::ReadTextFile(file.path, std::size_t(256) << 20);
        vesk::TextLines lines(text);
        const vesk::TouchstoneRead read =
            vesk::ReadTouchstoneLines(lines, s->files.LoadMeas, file.path);
        if (read.last != rows - 1) state.SkipWithError("rows missing");
    }
}

// The same file's lines split and read one after the other on one thread:
// every line's comment cut off and its numbers read, with nothing kept but
// a count of rows. What the reader's scan is compared with.
void OneThreadScan(benchmark::State& state, const SparseFile& file, int rows) {
    for (auto _ : state) {
        const std::string text = vesk::ReadTextFile(file.path, std::size_t(256) << 20);
        vesk::TextLines lines(text);
        std::string_view line;
        int found = 0;
        double sum = 0;
        while (lines.Next(line)) {
            line = line.substr(0, line.find('!'));
            const std::size_t first = line.find_first_not_of(" \t");
            if (first == std::string_view::npos || line[first] == '#') continue;
            line.remove_prefix(first);
            while (!line.empty()) {
                const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
                if (const auto v = vesk::ParseTouchstoneNumber(line.substr(0, end))) sum += *v;
                const std::size_t next = line.find_first_not_of(" \t", end);
                line.remove_prefix(next == std::string_view::npos ? line.size() : next);
            }
            ++found;
        }
        benchmark::DoNotOptimize(sum);
        if (found != rows) state.SkipWithError("rows missing");
    }
}

void BM_ReadTouchstoneMillionCommentsAnd1001Rows(benchmark::State& state) {
    ReadSparse(state, CommentHeavyFile(), 1001);
}
BENCHMARK(BM_ReadTouchstoneMillionCommentsAnd1001Rows)->Unit(benchmark::kMillisecond);

void BM_OneThreadScanMillionCommentsAnd1001Rows(benchmark::State& state) {
    OneThreadScan(state, CommentHeavyFile(), 1001);
}
BENCHMARK(BM_OneThreadScanMillionCommentsAnd1001Rows)->Unit(benchmark::kMillisecond);

void BM_ReadTouchstone64MiBOfBlankLines(benchmark::State& state) {
    ReadSparse(state, BlankLinesFile(), 2);
}
BENCHMARK(BM_ReadTouchstone64MiBOfBlankLines)->Unit(benchmark::kMillisecond);

void BM_OneThreadScan64MiBOfBlankLines(benchmark::State& state) {
    OneThreadScan(state, BlankLinesFile(), 2);
}
BENCHMARK(BM_OneThreadScan64MiBOfBlankLines)->Unit(benchmark::kMillisecond);

// The whole load of the 10,001-row file again and again, after a larger
// read (64 MiB, taken into memory and let go): the page faults each load
// costs (the system's count of them for the process) beside its time, and
// the pages of the file itself.
void BM_LoadTouchstoneS2p10001RowsAfterALargerRead(benchmark::State& state) {
    Fixture f;
    vesk::WriteMeasFile(*f.s, {"13/12/2026", "18:00:00"});
    {
        const std::string& larger = BlankLinesFile().path;
        std::string text(std::filesystem::file_size(larger), '\0');
        std::FILE* in = std::fopen(larger.c_str(), "rb");
        if (in == nullptr || std::fread(text.data(), 1, text.size(), in) != text.size())
            state.SkipWithError("larger file unread");
        if (in != nullptr) std::fclose(in);
        benchmark::DoNotOptimize(text.data());
    }
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    for (auto _ : state)
        if (!vesk::LoadTouchstoneFile(*f.s, f.path)) state.SkipWithError("load failed");
    ::getrusage(RUSAGE_SELF, &after);
    const double loads = double(state.iterations());
    state.counters["faults_per_load"] = double(after.ru_minflt - before.ru_minflt) / loads;
    state.counters["file_pages"] =
        double(std::filesystem::file_size(f.path)) / double(::sysconf(_SC_PAGESIZE));
}
BENCHMARK(BM_LoadTouchstoneS2p10001RowsAfterALargerRead)->Unit(benchmark::kMillisecond);

// The whole load of the 10,001-row file to the memory traces again and
// again, in a process of its own that has done nothing else
// (bench_fresh_touchstone_load): what a load costs when no earlier work has
// left the allocator holding memory. Its time per load, the page faults each
// load costs, and the pages of the file itself.
void BM_LoadTouchstoneS2p10001RowsToMemoryInAFreshProcess(benchmark::State& state) {
    Fixture f;
    vesk::WriteMeasFile(*f.s, {"13/12/2026", "18:00:00"});
    constexpr long kLoads = 20;
    const std::string command = std::string("'") + VESK_FRESH_TOUCHSTONE_LOAD + "' '" + f.path +
                                "' " + std::to_string(kLoads);
    double faults = 0;
    for (auto _ : state) {
        long long ns = 0;
        long childFaults = 0;
        std::FILE* child = ::popen(command.c_str(), "r");
        const bool read = child && std::fscanf(child, "%lld %ld", &ns, &childFaults) == 2;
        if (!child || ::pclose(child) != 0 || !read) {
            state.SkipWithError("the loading process failed");
            break;
        }
        state.SetIterationTime(double(ns) / 1e9 / kLoads);
        faults += double(childFaults) / kLoads;
    }
    using benchmark::Counter;
    state.counters["faults_per_load"] = Counter(faults, Counter::kAvgIterations);
    state.counters["file_pages"] =
        double(std::filesystem::file_size(f.path)) / double(::sysconf(_SC_PAGESIZE));
}
BENCHMARK(BM_LoadTouchstoneS2p10001RowsToMemoryInAFreshProcess)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
