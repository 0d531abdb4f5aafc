// The virtual instrument: its device under test, its hardware, the USB
// bridge the driver calls reach, and the plugging and power of the device.

#include "sim/VirtualInstrument.h"

#include "sim/FirmwareTiming.h"

#include <algorithm>
#include <utility>

namespace vesk::sim {

// The plan memory starts as 2 x kPlanWords zero bytes, and the generator is seeded from the
// options, so two instruments built with the same seed and driven alike produce the same noise and
// source phases.
VirtualInstrument::VirtualInstrument(Clock& clock, HardwareModel hardware, SimOptions options)
    : clock_(clock), hw_(std::move(hardware)), opt_(std::move(options)),
      dut_(Connect(nullptr, nullptr)), plan_(2 * std::size_t{kPlanWords}, 0), rng_(opt_.seed) {
    eeprom_ = BuildFactoryEeprom(hw_, opt_.identity);
}

// ---------------------------------------------------------------------------
// Device, hardware, truth.

void VirtualInstrument::SetDut(DutPtr dut) {
    // Pumping first means every reading already due is computed with the old device, and only
    // later ones see the new one. A null device falls back to the same default the constructor
    // uses.
    Pump();
    dut_ = dut ? std::move(dut) : Connect(nullptr, nullptr);
}

void VirtualInstrument::SetDut(std::function<SMatrix(double)> s) {
    SetDut(FromFunction(std::move(s)));
}

void VirtualInstrument::SetHardware(HardwareModel hardware, bool rebuildEeprom) {
    // Pumped first for the same reason as SetDut. Passing rebuildEeprom = false keeps whatever the
    // EEPROM holds now, including anything the program wrote to it.
    Pump();
    hw_ = std::move(hardware);
    if (rebuildEeprom) eeprom_ = BuildFactoryEeprom(hw_, opt_.identity);
}

// The truth terms are derived from the current hardware model alone, so they follow SetHardware at
// once.
TwelveTerm VirtualInstrument::TwelveTermTruthAt(double hz) const {
    return TwelveTermTruth(hw_.TermsAt(hz));
}
EnhancedIsolationTruth VirtualInstrument::EnhancedIsolationTruthAt(double hz) const {
    return EnhancedIsolationTerms(hw_.TermsAt(hz));
}
UnknownThruTruth VirtualInstrument::UnknownThruTruthAt(double hz) const {
    return UnknownThruTerms(hw_.TermsAt(hz));
}

// ---------------------------------------------------------------------------
// The bridge.

FtStatus VirtualInstrument::CheckHandle(FtHandle handle) const {
    // Being unplugged is checked before the handle, so every call made while the device is away
    // reports DeviceNotFound rather than InvalidHandle.
    if (!plugged_) return FtStatus::DeviceNotFound;
    if (!open_ || stale_ || handle != handle_) return FtStatus::InvalidHandle;
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::OpenEx(const std::string& nameOrSerial, FtOpenBy how,
                                   FtHandle& handle) {
    Pump();
    // While a CyclePort or Replug re-enumeration is in progress (until absentUntilUs_), the device
    // cannot be found even though it is plugged in.
    if (!plugged_ || NowUs() < absentUntilUs_) return FtStatus::DeviceNotFound;
    bool match = false;
    if (how == FtOpenBy::Description) {
        for (const auto& d : opt_.descriptions)
            match = match || d == nameOrSerial;
    } else {
        // A bridge without a serial number is found by none, "" included.
        match = !opt_.usbSerial.empty() && nameOrSerial == opt_.usbSerial;
    }
    if (!match) return FtStatus::DeviceNotFound;
    // A stale open (after CyclePort or Replug) does not block a new open; the new handle simply
    // replaces the old one.
    if (open_ && !stale_) return FtStatus::DeviceNotOpened; // already open: refused
    open_ = true;
    stale_ = false;
    ++counts_.opens;
    handle_ = nextHandle_++;
    handle = handle_;
    // Each successful open restores both time-outs to 4000 ms, whatever the previous session set.
    readTimeoutMs_ = 4000;
    writeTimeoutMs_ = 4000;
    return FtStatus::Ok;
}

std::string VirtualInstrument::DeviceKey(FtHandle handle) {
    // This does not go through CheckHandle, so the key is still returned for a stale handle or
    // while the device is unplugged, as long as that handle is the open one.
    if (!open_ || handle != handle_) return {};
    return opt_.usbSerial.empty() ? BusPlaceKey(opt_.usbPlace) : opt_.usbSerial;
}

FtStatus VirtualInstrument::Close(FtHandle handle) {
    // Close skips CheckHandle too, which is why it still works while the device is unplugged.
    if (!open_ || handle != handle_) return FtStatus::InvalidHandle;
    open_ = false;
    stale_ = false;
    ++counts_.closes;
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::Read(FtHandle handle, void* buffer, std::uint32_t count,
                                 std::uint32_t& returned) {
    returned = 0;
    if (auto st = CheckHandle(handle); st != FtStatus::Ok) return st;
    if (buffer == nullptr && count > 0) return FtStatus::InvalidParameter;
    // A read ends a run of polls, so the next GetQueueStatus that finds bytes does not wait.
    polledLast_ = false;
    Pump();
    const long long deadlineUs =
        readTimeoutMs_ == 0 ? kNever : (clock_.NowMs() + readTimeoutMs_) * 1000;
    while (rx_.size() < count) {
        const long long t = NextEventUs();
        // When the next event comes after the deadline, the clock runs only as far as the
        // deadline. The bytes that have arrived by then are returned with Ok, even if there are
        // fewer than were asked for.
        if (t == kNever || t > deadlineUs) {
            if (deadlineUs != kNever) clock_.WaitUntilMs(deadlineUs / 1000);
            Pump();
            break;
        }
        // The clock moves in milliseconds, so the wait is rounded up: an event due at 1500 us is
        // reached by waiting until 2 ms.
        clock_.WaitUntilMs((t + 999) / 1000);
        Pump();
    }
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(count, rx_.size()));
    auto* out = static_cast<std::uint8_t*>(buffer);
    for (std::uint32_t i = 0; i < n; ++i) {
        out[i] = rx_.front();
        rx_.pop_front();
    }
    returned = n;
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::Write(FtHandle handle, const void* buffer, std::uint32_t count,
                                  std::uint32_t& written) {
    written = 0;
    if (auto st = CheckHandle(handle); st != FtStatus::Ok) return st;
    if (buffer == nullptr && count > 0) return FtStatus::InvalidParameter;
    polledLast_ = false;
    // Pumping before the bytes are stamped lets earlier work finish first. The second Pump lets
    // the firmware start on the new bytes at the same instant.
    Pump();
    const long long now = NowUs();
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    for (std::uint32_t i = 0; i < count; ++i)
        in_.push_back({in[i], now});
    written = count;
    ++counts_.writes;
    Pump();
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::SetTimeouts(FtHandle handle, std::uint32_t readMs,
                                        std::uint32_t writeMs) {
    if (auto st = CheckHandle(handle); st != FtStatus::Ok) return st;
    readTimeoutMs_ = readMs;
    writeTimeoutMs_ = writeMs;
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::SetUSBParameters(FtHandle handle, std::uint32_t inSize,
                                             std::uint32_t outSize) {
    if (auto st = CheckHandle(handle); st != FtStatus::Ok) return st;
    usbIn_ = inSize;
    usbOut_ = outSize;
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::SetLatencyTimer(FtHandle handle, std::uint8_t ms) {
    if (auto st = CheckHandle(handle); st != FtStatus::Ok) return st;
    latencyMs_ = ms;
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::SetFlowControl(FtHandle handle, std::uint16_t mode, std::uint8_t,
                                           std::uint8_t) {
    if (auto st = CheckHandle(handle); st != FtStatus::Ok) return st;
    flow_ = mode;
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::GetQueueStatus(FtHandle handle, std::uint32_t& count) {
    count = 0;
    if (auto st = CheckHandle(handle); st != FtStatus::Ok) return st;
    Pump();
    count = static_cast<std::uint32_t>(rx_.size());
    // A host that only asks (nothing waiting, or asking again without
    // reading in between) lets the bridge's next latency tick come.
    if ((count == 0 || polledLast_) && opt_.pollWaitMs > 0)
        clock_.WaitUntilMs(clock_.NowMs() + opt_.pollWaitMs);
    // Only Read, Write and Purge clear this flag, so a second poll in a row waits pollWaitMs even
    // when bytes are waiting.
    polledLast_ = true;
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::Purge(FtHandle handle, std::uint32_t mask) {
    if (auto st = CheckHandle(handle); st != FtStatus::Ok) return st;
    polledLast_ = false;
    Pump();
    // Only the receive bit of the mask has an effect. Bytes written but not yet parsed stay in in_
    // and are still executed.
    if (mask & kFtPurgeRx) rx_.clear();
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::CyclePort(FtHandle handle) {
    if (auto st = CheckHandle(handle); st != FtStatus::Ok) return st;
    Pump();
    rx_.clear();
    // open_ stays set, so Close and a later OpenEx still accept this session; every other call
    // returns InvalidHandle until the device is reopened.
    stale_ = true;
    absentUntilUs_ = NowUs() + 1000LL * opt_.reenumerateMs;
    return FtStatus::Ok;
}

void VirtualInstrument::Unplug() {
    Pump();
    plugged_ = false;
    // Only what has already arrived is cleared here. Chunks due later are discarded as they fall
    // due, for as long as the device stays unplugged.
    rx_.clear();
}

void VirtualInstrument::Replug() {
    Pump();
    // A Replug while the device is still plugged in changes nothing, so it does not start a new
    // absence.
    if (plugged_) return;
    plugged_ = true;
    if (open_) stale_ = true; // the old handle belongs to the device that went away
    absentUntilUs_ = NowUs() + 1000LL * opt_.reenumerateMs;
}

void VirtualInstrument::PowerCycle() {
    Pump();
    ResetFirmware();
    // For kBootUs after the restart the firmware stays busy, and commands written in that time
    // wait until it is free.
    busyUntilUs_ = NowUs() + kBootUs;
}

void VirtualInstrument::ResetFirmware() {
    std::fill(plan_.begin(), plan_.end(), std::uint8_t{0});
    in_.clear();
    // Replies still to come die with the firmware.
    const long long now = NowUs();
    // pending_ is kept in time order, so only its tail holds replies that are not yet due. Chunks
    // already due were handed over by the Pump before this call.
    while (!pending_.empty() && pending_.back().atUs > now)
        pending_.pop_back();
    afterYA_ = false;
    trigger_ = bandwidth_ = extraSettling_ = listMode_ = 0;
    dwellUs_ = 10000;
    cwMode_ = reverse_ = returnToStart_ = synthConfigured_ = false;
    setup_ = 0;
    regs_ = RegisterState{};
    current_.reset();
    // EEPROM, bridge state, injected faults and logs all survive the reset.
    sweep_ = Sweep{};
}

void VirtualInstrument::ExternalTrigger(bool rising) {
    Pump();
    // Mode 1 takes only a rising edge and mode 2 only a falling one. An edge that arrives while no
    // sweep is armed and waiting has no effect and is not logged.
    if (sweep_.active && sweep_.waiting &&
        ((trigger_ == 1 && rising) || (trigger_ == 2 && !rising)))
        StartSweep(NowUs());
}

void VirtualInstrument::Sync() {
    Pump();
}

void VirtualInstrument::ClearLogs() {
    // The bridge counts are kept, because they cover the whole life of the instrument.
    commandLog_.clear();
    droppedCommands_ = 0;
    anomalies_.clear();
}

} // namespace vesk::sim
