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

#include "core/Clock.h"
#include "ftdi_double/FakeFtdiBus.h"
#include "instrument/ftdi/FtdiDriver.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>

namespace {

using namespace vesk;

// An instrument that has sent `waiting` bytes not yet taken.
class StreamingDevice : public FtDriver {
public:
    std::uint32_t waiting = 0;

    FtStatus OpenEx(const std::string&, FtOpenBy, FtHandle& handle) override {
        handle = 1;
        return FtStatus::Ok;
    }
    FtStatus Close(FtHandle) override { return FtStatus::Ok; }
    FtStatus Read(FtHandle, void* buffer, std::uint32_t count, std::uint32_t& returned) override {
        returned = std::min(count, waiting);
        std::memset(buffer, 0x5A, returned);
        waiting -= returned;
        return FtStatus::Ok;
    }
    FtStatus Write(FtHandle, const void*, std::uint32_t count, std::uint32_t& written) override {
        written = count;
        return FtStatus::Ok;
    }
    FtStatus SetTimeouts(FtHandle, std::uint32_t, std::uint32_t) override { return FtStatus::Ok; }
    FtStatus SetUSBParameters(FtHandle, std::uint32_t, std::uint32_t) override {
        return FtStatus::Ok;
    }
    FtStatus SetLatencyTimer(FtHandle, std::uint8_t) override { return FtStatus::Ok; }
    FtStatus SetFlowControl(FtHandle, std::uint16_t, std::uint8_t, std::uint8_t) override {
        return FtStatus::Ok;
    }
    FtStatus GetQueueStatus(FtHandle, std::uint32_t& count) override {
        count = waiting;
        return FtStatus::Ok;
    }
    FtStatus Purge(FtHandle, std::uint32_t) override { return FtStatus::Ok; }
    FtStatus CyclePort(FtHandle) override { return FtStatus::Ok; }
};

constexpr int kBytesPerTwoPortPoint = 64;
constexpr int kPointsPerBurst = 31;

void BM_FtdiTwoPortPoint(benchmark::State& state) {
    ManualClock clock;
    StreamingDevice device;
    test::FakeFtdiBus bus(clock);
    bus.Add({.description = "VeskVNA Series Analyzer", .serial = "VK6Q01234", .device = &device});
    FtdiDriver backend(clock);
    FtDriver& driver = backend; // called as the link calls it
    FtHandle h = 0;
    if (driver.OpenEx("VeskVNA Series Analyzer", FtOpenBy::Description, h) != FtStatus::Ok ||
        driver.SetTimeouts(h, 4000, 4000) != FtStatus::Ok ||
        driver.SetUSBParameters(h, 512, 512) != FtStatus::Ok ||
        driver.SetLatencyTimer(h, 1) != FtStatus::Ok) {
        state.SkipWithError("the bridge did not open");
        return;
    }
    unsigned sum = 0;
    int point = 0;
    for (auto _ : state) {
        // A fast sweep streams: the bridge hands the points over in full
        // 496-byte chunks, here four chunks for every 31 points.
        if (point++ % kPointsPerBurst == 0) device.waiting += kPointsPerBurst * kBytesPerTwoPortPoint;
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
