#pragma once

#include "core/Clock.h"
#include "instrument/FtDriver.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace vesk {

// The real USB bridge, through libftdi1. libftdi reads return at once with
// whatever has arrived, so this backend keeps a read-ahead buffer: per-byte
// reads are served from it, the queue status reports it, and the read
// time-out is kept here, on the program's clock, by polling the device with
// 1 ms waits.
//
// Devices are found by enumerating the FTDI bridges and comparing their USB
// product description (or serial number) exactly. A missing device, no USB
// access (permissions, no USB subsystem) or a device already claimed answers
// an error status; nothing here aborts or throws.
class FtdiDriver final : public FtDriver {
public:
    explicit FtdiDriver(Clock& clock);
    ~FtdiDriver() override;
    FtdiDriver(const FtdiDriver&) = delete;
    FtdiDriver& operator=(const FtdiDriver&) = delete;

    FtStatus OpenEx(const std::string& nameOrSerial, FtOpenBy how, FtHandle& handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus Read(FtHandle handle, void* buffer, std::uint32_t count,
                  std::uint32_t& returned) override;
    FtStatus Write(FtHandle handle, const void* buffer, std::uint32_t count,
                   std::uint32_t& written) override;
    FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus SetUSBParameters(FtHandle handle, std::uint32_t inSize,
                              std::uint32_t outSize) override;
    FtStatus SetLatencyTimer(FtHandle handle, std::uint8_t ms) override;
    FtStatus SetFlowControl(FtHandle handle, std::uint16_t mode, std::uint8_t xon,
                            std::uint8_t xoff) override;
    FtStatus GetQueueStatus(FtHandle handle, std::uint32_t& count) override;
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override;
    // Resets the bridge and reopens the same device under the same handle.
    FtStatus CyclePort(FtHandle handle) override;
    // The bridge's USB serial number, or for a bridge that has none, the
    // port it is plugged into (BusPlaceKey).
    std::string DeviceKey(FtHandle handle) override;

    struct Device; // libftdi state, kept out of this header

private:
    Device* Find(FtHandle handle);
    // Read's path that waits for bytes or polls the device; kept out of line
    // so that the common path stays a few instructions.
    [[gnu::noinline]] FtStatus ReadWaiting(FtHandle handle, void* buffer, std::uint32_t count,
                                           std::uint32_t& returned);

    Clock& clock_;
    std::map<FtHandle, std::unique_ptr<Device>> devices_;
    FtHandle nextHandle_ = 1;
    FtHandle lastHandle_ = 0;
    Device* lastDevice_ = nullptr; // the device of lastHandle_, while open
};

} // namespace vesk
