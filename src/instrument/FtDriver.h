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
    // it, or for a bridge that reports none, its place on the bus
    // (BusPlaceKey), which holds while it stays plugged in. A driver that
    // cannot tell answers "".
    virtual std::string DeviceKey(FtHandle /*handle*/) { return {}; }
};

// The DeviceKey of a bridge without a USB serial number: a NUL byte, which no
// serial number read as a C string holds, then where it is plugged in, as a
// person reads it after "at USB " ("port 1-4.2": bus 1, root port 4, port 2
// of the hub there).
inline std::string BusPlaceKey(const std::string& place) {
    return std::string(1, '\0') + place;
}
// The place a DeviceKey names; "" for a key that is a USB serial number.
inline std::string BusPlaceOf(const std::string& key) {
    return !key.empty() && key.front() == '\0' ? key.substr(1) : std::string{};
}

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
