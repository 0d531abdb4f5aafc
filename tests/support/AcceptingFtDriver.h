#pragma once

#include "instrument/FtDriver.h"

#include <cstdint>
#include <string>

namespace vesk::test {

// A USB bridge whose opening and set-up calls all succeed and change nothing:
// the base of the stand-in devices that script only what is read, written
// and waiting.
class AcceptingFtDriver : public FtDriver {
public:
    FtStatus OpenEx(const std::string&, FtOpenBy, FtHandle& handle) override {
        handle = 1;
        return FtStatus::Ok;
    }
    FtStatus Close(FtHandle) override { return FtStatus::Ok; }
    FtStatus SetTimeouts(FtHandle, std::uint32_t, std::uint32_t) override { return FtStatus::Ok; }
    FtStatus SetUSBParameters(FtHandle, std::uint32_t, std::uint32_t) override {
        return FtStatus::Ok;
    }
    FtStatus SetLatencyTimer(FtHandle, std::uint8_t) override { return FtStatus::Ok; }
    FtStatus SetFlowControl(FtHandle, std::uint16_t, std::uint8_t, std::uint8_t) override {
        return FtStatus::Ok;
    }
    FtStatus Purge(FtHandle, std::uint32_t) override { return FtStatus::Ok; }
    FtStatus CyclePort(FtHandle) override { return FtStatus::Ok; }
};

} // namespace vesk::test
