// Speed of the measurement engine: a two-port point from its receiver bytes
// to four formatted display channels, a whole 10,001-point sweep, and the
// time-domain step response of a 4096-point sweep.

#include "core/Clock.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/FtDriver.h"
#include "instrument/Receivers.h"
#include "instrument/UsbLink.h"
#include "measure/MeasureState.h"
#include "measure/PointProcessors.h"
#include "measure/TimeDomain.h"
#include "session/Session.h"

#include "NullHost.h"
#include "support/AcceptingFtDriver.h"
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>

namespace vesk {
namespace {

// A bridge that hands over a prepared reply from memory.
class MemoryDriver final : public test::AcceptingFtDriver {
public:
    const std::string* data = nullptr;
    std::size_t pos = 0;

    FtStatus Read(FtHandle, void* buffer, std::uint32_t count, std::uint32_t& returned) override {
        returned = static_cast<std::uint32_t>(std::min<std::size_t>(count, data->size() - pos));
        if (returned == 1) // the link reads one byte at a time
            *static_cast<char*>(buffer) = (*data)[pos];
        else
            std::memcpy(buffer, data->data() + pos, returned);
        pos += returned;
        return FtStatus::Ok;
    }
    FtStatus Write(FtHandle, const void*, std::uint32_t count, std::uint32_t& written) override {
        written = count;
        return FtStatus::Ok;
    }
    FtStatus GetQueueStatus(FtHandle, std::uint32_t& count) override {
        count = data ? static_cast<std::uint32_t>(data->size() - pos) : 0;
        return FtStatus::Ok;
    }
};

void AppendWord(std::string& s, double value) {
    const auto w = static_cast<std::int32_t>(std::lround(value * 262144 / 8.192));
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((static_cast<std::uint32_t>(w) >> (8 * i)) & 0xFF));
}

// A measuring session: 10,001 points, realistic terms, averaging, reference
// planes, and four channels that all format: S11 in log magnitude, S21 in
// phase, S22 on the Smith chart and S12 in group delay (a transmission has no
// Smith chart, so the Smith channel shows a reflection).
struct Bench {
    vesk::bench::NullHost host;
    SteadyClock clock;
    MemoryDriver driver;
    std::unique_ptr<Session> s = std::make_unique<Session>(host, clock);
    std::string sweepBytes;

    explicit Bench(int points) {
        s->usbLink.driver = &driver;
        OpenUSB(*s, kUsbSeriesDescription);
        s->usbLink.InstrumentFound = true;
        SweepPlan& plan = s->sweepPlan;
        plan.NumPoints = points;
        plan.StartFreq = 1e6;
        plan.StepFreq = 6e9 / points;
        plan.AverageCount = 4;
        MeasureState& ms = s->measure;
        for (auto* a : {&ms.Aver1, &ms.Aver2, &ms.Aver3, &ms.Aver4}) {
            a->emplace();
            (*a)->init(points, 4);
        }
        ErrorTermSet& e = s->errorTerms;
        for (int k = 0; k < points; ++k) {
            e.EdfRe[k] = 0.02, e.ErfRe[k] = 0.9, e.EsfRe[k] = 0.05, e.EtfRe[k] = 0.8;
            e.ElfIm[k] = 0.04, e.EdrIm[k] = 0.01, e.ErrRe[k] = 0.85, e.EsrRe[k] = -0.03;
            e.EtrRe[k] = 0.8, e.ElrRe[k] = 0.03, e.Exf0Re[k] = 1e-5, e.Exr0Im[k] = 1e-5;
        }
        ReferencePlanes& rp = s->refPlanes;
        rp.RefPlaneS11 = rp.RefPlaneS21 = rp.RefPlaneS12 = rp.RefPlaneS22 = 0.01;
        rp.RefDelayS11 = rp.RefDelayS21 = rp.RefDelayS12 = rp.RefDelayS22 = 3.3e-11;
        const char* params[] = {"S11", "S21", "S22", "S12"};
        const char* formats[] = {"LogMag", "Phase", "Smith", "Group Delay"};
        for (int c = 1; c <= 4; ++c) {
            s->display.Channel[c].Parameter = params[c - 1];
            s->display.Channel[c].Format = formats[c - 1];
            s->display.Channel[c].Units = c == 4 ? "ns" : "dB";
        }
        s->display.DisplayLayout = "all";
        // Each point: forward then reverse record (a0, a3, b0, b3).
        for (int k = 0; k < points; ++k) {
            const double ph = 0.001 * k;
            const std::complex<double> rx[8] = {
                {1, 0},       {0.05, 0.01}, std::polar(0.3, ph),      std::polar(0.5, -2 * ph),
                {0.04, 0.02}, {1, 0},       std::polar(0.5, -2 * ph), std::polar(0.2, 3 * ph)};
            for (auto v : rx) {
                AppendWord(sweepBytes, v.real());
                AppendWord(sweepBytes, v.imag());
            }
        }
    }

    // One whole sweep through the two-port processor.
    void Sweep() {
        driver.data = &sweepBytes;
        driver.pos = 0;
        s->sweepControl.PointIndex = 0;
        while (s->sweepControl.PointIndex < s->sweepPlan.NumPoints)
            ProcessAllPoint(*s);
    }
};

void BM_TwoPortPoint(benchmark::State& state) {
    Bench b(10001);
    for (auto _ : state)
        b.Sweep();
    // Per point: reported as the time of a sweep over its points.
    state.counters["ns_per_point"] = benchmark::Counter(
        10001, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TwoPortPoint)->Unit(benchmark::kMillisecond);

// Correction and formatting of a whole sweep whose raw ratios are stored.
void BM_SweepCorrectionAndFormatting(benchmark::State& state) {
    Bench b(10001);
    b.Sweep();
    for (auto _ : state)
        for (int k = 0; k < 10001; ++k)
            CorrectAllPoint(*b.s, k);
    for (int c = 1; c <= 4; ++c)
        if (b.s->traces.DisplayData(c, 5000, 1) == 0)
            state.SkipWithError("a channel shows nothing");
}
BENCHMARK(BM_SweepCorrectionAndFormatting)->Unit(benchmark::kMillisecond);

void BM_TimeDomainStepResponse(benchmark::State& state) {
    vesk::bench::NullHost host;
    SteadyClock clock;
    auto s = std::make_unique<Session>(host, clock);
    const int points = static_cast<int>(state.range(0));
    s->sweepPlan.NumPoints = points;
    s->timeDomain.TdSpan = points / 6.0; // ns: 1 / (6 GHz / points)
    TimeDomainWork& td = s->measure.Td;
    for (int k = 1; k <= points; ++k) {
        const auto g = std::polar(0.3, -2 * 3.14159265358979 * k * (6e9 / points) * 4e-9);
        td.TdResultRe[k] = g.real();
        td.TdResultIm[k] = g.imag();
    }
    for (auto _ : state) {
        TimeDomainTransform(*s, "KaiserB", "Auto", 6, 50);
        TDSplineSetup(*s);
        double sum = 0;
        for (int i = 1; i <= points; ++i)
            sum += TDSplineValue(*s, (-5 + 0.01 * i) * 1e-9);
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TimeDomainStepResponse)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);

// The impulse response summed term by term, for comparison.
void BM_TimeDomainDirectSum(benchmark::State& state) {
    const int n = 8192, m = 4096;
    std::vector<double> re(m + 1, 1.0 / m), im(m + 1, 0.5 / m), h(n);
    for (auto _ : state) {
        std::fill(h.begin(), h.end(), 0.0);
        for (int i = 0; i <= m; ++i)
            for (int j = 0; j < n; ++j) {
                const double a = 6.2831853 * i * j / n;
                h[j] += re[i] * std::cos(a) + im[i] * std::sin(a);
            }
        benchmark::DoNotOptimize(h.data());
    }
}
BENCHMARK(BM_TimeDomainDirectSum)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace vesk
