// The libftdi backend's own cost per two-port point, as the desktop link
// spends it: one queue-status poll and 64 one-byte reads through the driver
// interface (two records of four receivers, eight bytes each). libftdi is the
// scripted double of the tests, so what is measured is the backend's
// read-ahead buffer and bookkeeping, not USB; the double's own share (about
// a fifth, in the polls) is counted in.
//
// Goal: under 0.2 us a point. The instrument sends a two-port point in at
// least 128 us at 4 Mb/s, so the backend then stays below 1 % of a core
// however fast the instrument sweeps.

#include "FtdiBusSupport.h"
#include "core/Clock.h"
#include "instrument/FtDriver.h"
#include "instrument/UsbLink.h"
#include "instrument/ftdi/FtdiDriver.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using namespace vesk;

constexpr int kBytesPerTwoPortPoint = 64;
constexpr int kPointsPerBurst = 31;

void BM_FtdiTwoPortPoint(benchmark::State& state) {
    ManualClock clock;
    test::TimedDevice device(clock);
    test::FakeFtdiBus bus(clock);
    bus.Add(
        {.description = kUsbSeriesDescription, .serial = test::kAnalyserSerial, .device = &device});
    FtdiDriver backend(clock);
    FtDriver& driver = backend; // called as the link calls it
    FtHandle h = 0;
    if (driver.OpenEx(kUsbSeriesDescription, FtOpenBy::Description, h) != FtStatus::Ok ||
        driver.SetTimeouts(h, kUsbReadTimeoutMs, kUsbWriteTimeoutMs) != FtStatus::Ok ||
        driver.SetUSBParameters(h, kUsbTransferBytes, kUsbTransferBytes) != FtStatus::Ok ||
        driver.SetLatencyTimer(h, kUsbLatencyMs) != FtStatus::Ok) {
        state.SkipWithError("the bridge did not open");
        return;
    }
    unsigned sum = 0;
    const std::string burst(kPointsPerBurst * kBytesPerTwoPortPoint, '\x5A');
    int point = 0;
    for (auto _ : state) {
        // A fast sweep streams: the bridge hands the points over in full
        // 496-byte chunks, here four chunks for every 31 points.
        if (point++ % kPointsPerBurst == 0) device.SendNow(burst);
        std::uint32_t queued = 0;
        driver.GetQueueStatus(h, queued);
        for (int i = 0; i < kBytesPerTwoPortPoint; ++i) {
            unsigned char byte = 0;
            std::uint32_t got = 0;
            driver.Read(h, &byte, 1, got);
            sum += byte;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("per two-port point");
}
BENCHMARK(BM_FtdiTwoPortPoint);

} // namespace
