#pragma once

// The libftdi backend on the scripted USB bus: a bus with the bridges a
// user's machine may show, and a serial device whose bytes arrive on the
// program's clock.

#include "ftdi_double/FakeFtdiBus.h"
#include "instrument/FtDriver.h"
#include "instrument/UsbLink.h"
#include "support/AcceptingFtDriver.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

namespace vesk::test {

inline constexpr const char* kAnalyserSerial = "VK6Q01234";

// A serial device that sends what it is told, when it is told: each entry
// arrives at its time (ms of the program's clock). Writes are recorded.
class TimedDevice : public AcceptingFtDriver {
public:
    explicit TimedDevice(Clock& clock) : clock_(clock) {}

    void SendAt(std::int64_t atMs, std::string bytes) { due_.push_back({atMs, std::move(bytes)}); }
    void SendNow(std::string bytes) { SendAt(clock_.NowMs(), std::move(bytes)); }
    std::string received;

    FtStatus Read(FtHandle, void* buffer, std::uint32_t count, std::uint32_t& returned) override {
        Arrive();
        returned = static_cast<std::uint32_t>(std::min<std::size_t>(count, arrived_.size()));
        arrived_.copy(static_cast<char*>(buffer), returned);
        arrived_.erase(0, returned);
        return FtStatus::Ok;
    }
    FtStatus Write(FtHandle, const void* buffer, std::uint32_t count,
                   std::uint32_t& written) override {
        received.append(static_cast<const char*>(buffer), count);
        written = count;
        return FtStatus::Ok;
    }
    FtStatus GetQueueStatus(FtHandle, std::uint32_t& count) override {
        Arrive();
        count = static_cast<std::uint32_t>(arrived_.size());
        return FtStatus::Ok;
    }

private:
    void Arrive() {
        while (!due_.empty() && due_.front().first <= clock_.NowMs()) {
            arrived_ += due_.front().second;
            due_.pop_front();
        }
    }

    Clock& clock_;
    std::deque<std::pair<std::int64_t, std::string>> due_;
    std::string arrived_;
};

// The bridges of a crowded bus, in listing order: one the user may not open,
// one another program holds, another product, a second analyser that another
// program holds, and the analyser with `device` behind it.
struct CrowdedBus {
    FakeFtdiBus bus;
    FakeBridge& locked;
    FakeBridge& busy;
    FakeBridge& other;
    FakeBridge& busyAnalyser;
    FakeBridge& analyser;

    CrowdedBus(Clock& clock, FtDriver* device)
        : bus(clock),
          locked(
              bus.Add({.description = "Locked bridge", .serial = "LK0001", .accessible = false})),
          busy(bus.Add(
              {.description = "FT232R USB UART", .serial = "A50285BI", .claimedElsewhere = true})),
          other(bus.Add({.description = "Dual RS232", .serial = "FT0001"})),
          busyAnalyser(bus.Add({.description = kUsbSeriesDescription,
                                .serial = "VK6Q09999",
                                .claimedElsewhere = true})),
          analyser(bus.Add({.description = kUsbSeriesDescription,
                            .serial = kAnalyserSerial,
                            .device = device})) {}

    // The analyser's cable.
    void Unplug() { bus.Unplug(analyser); }
    void Replug() { bus.Replug(analyser); }
};

} // namespace vesk::test
