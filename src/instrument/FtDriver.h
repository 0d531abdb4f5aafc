#pragma once

#include <cstdint>
#include <string>

namespace vesk {

// Status of a USB-bridge driver call. The values are the bridge driver's own
// status numbers, which the link's retry rules test (0 and 4 both let a read
// go on).
enum class FtStatus : int {
    Ok = 0,
    InvalidHandle = 1,
    DeviceNotFound = 2,
    DeviceNotOpened = 3,
    IoError = 4,
    InsufficientResources = 5,
    InvalidParameter = 6,
    OtherError = 18,
};

// How OpenEx names the device.
enum class FtOpenBy : std::uint32_t { SerialNumber = 1, Description = 2 };

// Purge masks.
inline constexpr std::uint32_t kFtPurgeRx = 1;
inline constexpr std::uint32_t kFtPurgeTx = 2;

// Flow control modes.
inline constexpr std::uint16_t kFtFlowNone = 0x0000;
inline constexpr std::uint16_t kFtFlowRtsCts = 0x0100;

using FtHandle = std::uint32_t;

// The USB-bridge driver operations the instrument link uses, and nothing
// more. Backends: libftdi1 (the real device), the scripted fake of the tests
// and the virtual instrument.
class FtDriver {
public:
    virtual ~FtDriver() = default;

    virtual FtStatus OpenEx(const std::string& nameOrSerial, FtOpenBy how, FtHandle& handle) = 0;
    virtual FtStatus Close(FtHandle handle) = 0;
    // Waits up to the read time-out for `count` bytes; `returned` says how
    // many arrived (fewer on a time-out, with status Ok).
    virtual FtStatus Read(FtHandle handle, void* buffer, std::uint32_t count,
                          std::uint32_t& returned) = 0;
    virtual FtStatus Write(FtHandle handle, const void* buffer, std::uint32_t count,
                           std::uint32_t& written) = 0;
    virtual FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) = 0;
    virtual FtStatus SetUSBParameters(FtHandle handle, std::uint32_t inSize,
                                      std::uint32_t outSize) = 0;
    virtual FtStatus SetLatencyTimer(FtHandle handle, std::uint8_t ms) = 0;
    virtual FtStatus SetFlowControl(FtHandle handle, std::uint16_t mode, std::uint8_t xon,
                                    std::uint8_t xoff) = 0;
    // Bytes waiting in the receive queue.
    virtual FtStatus GetQueueStatus(FtHandle handle, std::uint32_t& count) = 0;
    virtual FtStatus Purge(FtHandle handle, std::uint32_t mask) = 0;
    virtual FtStatus CyclePort(FtHandle handle) = 0;
    // What tells the open device from every other one plugged in, known
    // without a byte sent to it: its USB serial number as its bridge reports
    // it. A driver that cannot tell answers "".
    virtual std::string DeviceKey(FtHandle /*handle*/) { return {}; }
};

// What answers the link in demo mode instead of the driver: the demo
// emulator. Bytes travel as std::string, one char per byte.
class DemoLink {
public:
    virtual ~DemoLink() = default;
    virtual std::string DemoSend(const std::string& command) = 0; // "OK" or "Error"
    virtual std::string DemoRead(std::int32_t count) = 0;
    virtual std::int32_t DemoQueueCount() = 0;
    virtual std::string DemoPurge() = 0; // "OK"
};

} // namespace vesk
