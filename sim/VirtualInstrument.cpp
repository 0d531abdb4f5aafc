#include "sim/VirtualInstrument.h"

#include "sim/ReceiverWords.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

namespace vesk::sim {

namespace {

// Firmware timing, microseconds.
constexpr long long kCmdUs = 20;
constexpr long long kAckUs = 50;
constexpr long long kEepromReadUs = 50;
constexpr long long kEepromReadPerByteUs = 20;
constexpr long long kEepromWriteUs = 5000;
constexpr long long kPlanWriteUs = 60;
constexpr long long kSetupUs = 300000;
constexpr long long kSelectUs = 300;
constexpr long long kSettleUs = 60;
constexpr long long kBandSettleUs = 150;
constexpr long long kExtraSettleUnitUs = 10;
constexpr long long kSwitchUs = 200;
constexpr long long kTransferPerByteUs = 2;
constexpr long long kAbortUs = 50;
constexpr long long kBootUs = 200000;

constexpr std::uint32_t kPlanWords = 1u << 20;
constexpr std::uint32_t kSynthConfigWord = 4736848; // 0x00484750
constexpr int kMaxSegments = 16;

long long MeasureUs(int bandwidthIndex) {
    return static_cast<long long>(std::ceil(SamplesPerReading(bandwidthIndex) * 1e6 / 140000.0));
}

std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127) {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

// Tuning voltage of a locked loop (the VCO's position in its sub-band), or
// the rail when unlocked, in counts of 3.6 V / 1024.
std::uint16_t VoltsToCounts(double v) {
    return static_cast<std::uint16_t>(std::clamp(std::lround(v / 3.6 * 1024.0), 0L, 1023L));
}

} // namespace

VirtualInstrument::VirtualInstrument(Clock& clock, HardwareModel hardware, SimOptions options)
    : clock_(clock), hw_(std::move(hardware)), opt_(std::move(options)),
      dut_(Connect(nullptr, nullptr)), plan_(2 * std::size_t{kPlanWords}, 0), rng_(opt_.seed) {
    eeprom_ = BuildFactoryEeprom(hw_, opt_.identity);
}

// ---------------------------------------------------------------------------
// Device, hardware, truth.

void VirtualInstrument::SetDut(DutPtr dut) {
    Pump();
    dut_ = dut ? std::move(dut) : Connect(nullptr, nullptr);
}

void VirtualInstrument::SetDut(std::function<SMatrix(double)> s) {
    SetDut(FromFunction(std::move(s)));
}

void VirtualInstrument::SetHardware(HardwareModel hardware, bool rebuildEeprom) {
    Pump();
    hw_ = std::move(hardware);
    if (rebuildEeprom) eeprom_ = BuildFactoryEeprom(hw_, opt_.identity);
}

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
    if (!plugged_) return FtStatus::DeviceNotFound;
    if (!open_ || stale_ || handle != handle_) return FtStatus::InvalidHandle;
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::OpenEx(const std::string& nameOrSerial, FtOpenBy how,
                                   FtHandle& handle) {
    Pump();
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
    if (open_ && !stale_) return FtStatus::DeviceNotOpened; // already open: refused
    open_ = true;
    stale_ = false;
    ++counts_.opens;
    handle_ = nextHandle_++;
    handle = handle_;
    readTimeoutMs_ = 4000;
    writeTimeoutMs_ = 4000;
    return FtStatus::Ok;
}

std::string VirtualInstrument::DeviceKey(FtHandle handle) {
    if (!open_ || handle != handle_) return {};
    return opt_.usbSerial.empty() ? BusPlaceKey(opt_.usbPlace) : opt_.usbSerial;
}

FtStatus VirtualInstrument::Close(FtHandle handle) {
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
    polledLast_ = false;
    Pump();
    const long long deadlineUs =
        readTimeoutMs_ == 0 ? kNever : (clock_.NowMs() + readTimeoutMs_) * 1000;
    while (rx_.size() < count) {
        const long long t = NextEventUs();
        if (t == kNever || t > deadlineUs) {
            if (deadlineUs != kNever) clock_.WaitUntilMs(deadlineUs / 1000);
            Pump();
            break;
        }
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
    polledLast_ = true;
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::Purge(FtHandle handle, std::uint32_t mask) {
    if (auto st = CheckHandle(handle); st != FtStatus::Ok) return st;
    polledLast_ = false;
    Pump();
    if (mask & kFtPurgeRx) rx_.clear();
    return FtStatus::Ok;
}

FtStatus VirtualInstrument::CyclePort(FtHandle handle) {
    if (auto st = CheckHandle(handle); st != FtStatus::Ok) return st;
    Pump();
    rx_.clear();
    stale_ = true;
    absentUntilUs_ = NowUs() + 1000LL * opt_.reenumerateMs;
    return FtStatus::Ok;
}

void VirtualInstrument::Unplug() {
    Pump();
    plugged_ = false;
    rx_.clear();
}

void VirtualInstrument::Replug() {
    Pump();
    if (plugged_) return;
    plugged_ = true;
    if (open_) stale_ = true; // the old handle belongs to the device that went away
    absentUntilUs_ = NowUs() + 1000LL * opt_.reenumerateMs;
}

void VirtualInstrument::PowerCycle() {
    Pump();
    ResetFirmware();
    busyUntilUs_ = NowUs() + kBootUs;
}

void VirtualInstrument::ResetFirmware() {
    std::fill(plan_.begin(), plan_.end(), std::uint8_t{0});
    in_.clear();
    // Replies still to come die with the firmware.
    const long long now = NowUs();
    while (!pending_.empty() && pending_.back().atUs > now)
        pending_.pop_back();
    afterYA_ = false;
    trigger_ = bandwidth_ = extraSettling_ = listMode_ = 0;
    dwellUs_ = 10000;
    cwMode_ = reverse_ = returnToStart_ = synthConfigured_ = false;
    setup_ = 0;
    regs_ = RegisterState{};
    current_.reset();
    sweep_ = Sweep{};
}

void VirtualInstrument::ExternalTrigger(bool rising) {
    Pump();
    if (sweep_.active && sweep_.waiting &&
        ((trigger_ == 1 && rising) || (trigger_ == 2 && !rising)))
        StartSweep(NowUs());
}

void VirtualInstrument::Sync() {
    Pump();
}

void VirtualInstrument::ClearLogs() {
    commandLog_.clear();
    droppedCommands_ = 0;
    anomalies_.clear();
}

// ---------------------------------------------------------------------------
// Time and queues.

void VirtualInstrument::Pump() {
    const long long now = NowUs();
    for (;;) {
        const long long ts = (sweep_.active && !sweep_.waiting) ? sweep_.nextUs : kNever;
        const long long tc = NextCommandStart();
        const long long t = std::min(ts, tc);
        if (t > now) break;
        if (ts <= tc)
            SweepEvent();
        else
            ProcessCommand(tc);
    }
    Deliver(now);
}

void VirtualInstrument::Deliver(long long nowUs) {
    while (!pending_.empty() && pending_.front().atUs <= nowUs) {
        // What the instrument sends while the bridge is gone or re-enumerating is lost.
        const Chunk& c = pending_.front();
        if (plugged_ && c.atUs >= absentUntilUs_)
            rx_.insert(rx_.end(), c.bytes.begin(), c.bytes.end());
        pending_.pop_front();
    }
}

long long VirtualInstrument::NextEventUs() {
    long long t = pending_.empty() ? kNever : pending_.front().atUs;
    if (sweep_.active && !sweep_.waiting) t = std::min(t, sweep_.nextUs);
    return std::min(t, NextCommandStart());
}

long long VirtualInstrument::NextCommandStart() {
    if (in_.empty()) return kNever;
    const Parsed p = ParseFront();
    if (p.kind == Parsed::Kind::Incomplete) return kNever;
    const long long arrival = in_[p.length - 1].atUs;
    if (sweep_.active) {
        // Between points the firmware only looks for an abort, and for the
        // manual trigger it waits for.
        if (p.kind == Parsed::Kind::Complete) {
            const char c = static_cast<char>(in_[0].b);
            if (c == 'O') return arrival;
            if (c == 'D' && sweep_.waiting && trigger_ == 4) return arrival;
        }
        return kNever;
    }
    return std::max(arrival, busyUntilUs_);
}

VirtualInstrument::Parsed VirtualInstrument::ParseFront() const {
    const std::size_t n = in_.size();
    auto at = [&](std::size_t i) { return in_[i].b; };
    auto need = [&](std::size_t len) {
        Parsed p;
        p.kind = n >= len ? Parsed::Kind::Complete : Parsed::Kind::Incomplete;
        p.length = len;
        return p;
    };
    auto unknown = [](std::size_t len) {
        Parsed p;
        p.kind = Parsed::Kind::Unknown;
        p.length = len;
        return p;
    };
    auto more = [] { return Parsed{}; };
    switch (static_cast<char>(at(0))) {
    case 'Q':
    case 'H':
    case 'V':
    case 'T':
    case 'I':
    case 'F':
    case 'A':
    case 'O':
    case 'D':
        return need(1);
    case 'P':
        return need(4);
    case 'B':
    case 'W':
        return n < 2 ? more() : need(5 + std::size_t{at(1)});
    case 'E':
        if (n < 2) return more();
        if (at(1) != 'E') return unknown(1);
        return n < 3 ? more() : need(5 + std::size_t{at(2)});
    case 'N': {
        std::size_t points = 0;
        for (const auto& s : Segments())
            points += static_cast<std::size_t>(s.points);
        return need(2 + 3 * points);
    }
    case 'X':
        return need(8);
    case '*': {
        static constexpr char kRest[] = "IDN?";
        for (std::size_t i = 1; i < 5; ++i) {
            if (n <= i) return more();
            if (at(i) != static_cast<std::uint8_t>(kRest[i - 1])) return unknown(1);
        }
        return need(5);
    }
    case 'Y': {
        if (n < 2) return more();
        switch (static_cast<char>(at(1))) {
        case 'A':
        case 'T':
        case 'W':
        case 'Z':
            return need(3);
        case 'd':
            return opt_.version.substr(0, 3) >= "1.7" ? need(3) : unknown(2);
        case '9':
            return afterYA_ ? need(3) : need(2);
        case '6':
        case 'I':
            return need(5);
        case 'U':
        case 'E':
        case 'e':
        case 'L':
        case 'M':
            return need(2);
        case 'N':
        case 'Q':
            return need(4);
        case 'K':
            return need(8);
        case 'B':
        case 'D':
            return need(9);
        case 'R': {
            static constexpr std::uint8_t kConfig[4] = {0x00, 0x48, 0x47, 0x50};
            for (std::size_t i = 0; i < 4; ++i) {
                if (n <= 2 + i) return more();
                if (at(2 + i) != kConfig[i]) return need(8); // the phase hop
            }
            return need(10);
        }
        case '0':
        case '2': {
            const char second = at(1) == '0' ? '1' : '3';
            if (n < 3) return more();
            if (at(2) != 'Y') return unknown(2);
            if (n < 4) return more();
            return at(3) == static_cast<std::uint8_t>(second) ? need(4) : unknown(2);
        }
        default:
            return unknown(2);
        }
    }
    default:
        return unknown(1);
    }
}

void VirtualInstrument::Emit(long long atUs, std::string bytes, bool ack) {
    if (ack && dropAck_) {
        dropAck_ = false;
        return;
    }
    if (cutNext_ >= 0) {
        if (static_cast<long long>(bytes.size()) > cutNext_)
            bytes.resize(static_cast<std::size_t>(cutNext_));
        cutNext_ = -1;
    }
    if (garbleNext_ > 0) {
        for (std::size_t i = 0; i < bytes.size() && i < garbleNext_; ++i)
            bytes[i] ^= '\xA5';
        garbleNext_ = 0;
    }
    Queue(atUs, bytes);
}

void VirtualInstrument::EmitSweep(long long atUs, std::string bytes) {
    if (sweep_.budget >= 0) {
        if (static_cast<long long>(bytes.size()) > sweep_.budget)
            bytes.resize(static_cast<std::size_t>(sweep_.budget));
        sweep_.budget -= static_cast<long long>(bytes.size());
    }
    for (std::size_t i = 0; i < bytes.size() && sweep_.garble > 0; ++i, --sweep_.garble)
        bytes[i] ^= '\xA5';
    Queue(atUs, bytes);
}

void VirtualInstrument::Queue(long long atUs, const std::string& bytes) {
    if (silent_ || bytes.empty()) return;
    atUs = std::max(atUs, lastChunkUs_);
    lastChunkUs_ = atUs;
    pending_.push_back({atUs, bytes});
}

// ---------------------------------------------------------------------------
// Plan memory.

std::uint8_t VirtualInstrument::PlanByte(std::uint64_t byteAddress) const {
    return byteAddress < plan_.size() ? plan_[byteAddress] : 0;
}

void VirtualInstrument::WritePlan(std::uint32_t wordAddress, const std::string& data) {
    const std::uint64_t at = 2ull * wordAddress;
    if (at + data.size() > plan_.size())
        anomalies_.push_back("plan write beyond plan memory at word " +
                             std::to_string(wordAddress));
    for (std::size_t i = 0; i < data.size(); ++i)
        if (at + i < plan_.size()) plan_[at + i] = static_cast<std::uint8_t>(data[i]);
}

PlanRecord VirtualInstrument::RecordAt(std::uint32_t wordAddress) const {
    std::uint8_t b[kPlanRecordBytes];
    for (std::uint32_t i = 0; i < kPlanRecordBytes; ++i)
        b[i] = PlanByte(2ull * wordAddress + i);
    return ParseRecord(b);
}

std::vector<SegmentInfo> VirtualInstrument::Segments() const {
    std::vector<SegmentInfo> out;
    const int n = std::min<int>(plan_[0], kMaxSegments);
    for (int i = 0; i < n; ++i) {
        const std::size_t b = 1 + 7 * static_cast<std::size_t>(i);
        SegmentInfo s;
        s.address =
            (std::uint32_t{plan_[b]} << 16) | (std::uint32_t{plan_[b + 1]} << 8) | plan_[b + 2];
        s.points = (plan_[b + 3] << 8) | plan_[b + 4];
        s.mode = plan_[b + 5];
        s.bandwidthIndex = std::min<int>(plan_[b + 6], 10);
        out.push_back(s);
    }
    return out;
}

std::vector<VirtualInstrument::PointRef> VirtualInstrument::PlanRefs() const {
    std::vector<PointRef> refs;
    for (const auto& s : Segments())
        for (int k = 0; k < s.points; ++k)
            refs.push_back(
                {s.address + kPlanRecordWords * static_cast<std::uint32_t>(k), s.bandwidthIndex});
    return refs;
}

std::optional<std::uint32_t> VirtualInstrument::PointAddress(int pointNumber) const {
    int before = 0;
    for (const auto& s : Segments()) {
        if (pointNumber >= before + 1 && pointNumber <= before + s.points)
            return s.address +
                   kPlanRecordWords * static_cast<std::uint32_t>(pointNumber - before - 1);
        before += s.points;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> VirtualInstrument::PlanBytes(std::uint32_t wordAddress,
                                                       std::size_t count) const {
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = PlanByte(2ull * wordAddress + i);
    return out;
}

void VirtualInstrument::SelectPoint(std::uint32_t wordAddress) {
    const PlanRecord rec = RecordAt(wordAddress);
    std::vector<std::string> faults;
    ApplyRecord(regs_, rec, LoadMode::Full, faults);
    RealisedPoint p = Realise(regs_, rec, hw_, synthConfigured_);
    p.faults.insert(p.faults.begin(), faults.begin(), faults.end());
    current_ = Current{wordAddress, std::move(p)};
}

std::vector<PlanPointInfo> VirtualInstrument::PlanPoints() const {
    std::vector<PlanPointInfo> out;
    RegisterState s;
    const auto refs = PlanRefs();
    for (std::size_t k = 0; k < refs.size(); ++k) {
        const PlanRecord rec = RecordAt(refs[k].address);
        std::vector<std::string> faults;
        ApplyRecord(s, rec, k == 0 ? LoadMode::SweepFirst : LoadMode::SweepNext, faults);
        PlanPointInfo info;
        info.index = static_cast<int>(k);
        info.address = refs[k].address;
        info.bandwidthIndex = refs[k].bandwidthIndex;
        info.point = Realise(s, rec, hw_, synthConfigured_);
        info.point.faults.insert(info.point.faults.begin(), faults.begin(), faults.end());
        out.push_back(std::move(info));
    }
    return out;
}

std::vector<double> VirtualInstrument::PlanFrequencies() const {
    std::vector<double> f;
    for (const auto& p : PlanPoints())
        f.push_back(p.point.rfHz);
    return f;
}

PlanPointInfo VirtualInstrument::DecodePoint(std::uint32_t wordAddress) const {
    RegisterState s;
    std::vector<std::string> faults;
    const PlanRecord rec = RecordAt(wordAddress);
    ApplyRecord(s, rec, LoadMode::Full, faults);
    PlanPointInfo info;
    info.address = wordAddress;
    info.bandwidthIndex = bandwidth_;
    info.point = Realise(s, rec, hw_, synthConfigured_);
    info.point.faults.insert(info.point.faults.begin(), faults.begin(), faults.end());
    return info;
}

InstrumentStatus VirtualInstrument::Status() const {
    InstrumentStatus s;
    s.triggerMode = trigger_;
    s.bandwidthIndex = bandwidth_;
    s.cwMode = cwMode_;
    s.dwellUs = dwellUs_;
    s.extraSettling = extraSettling_;
    s.reverse = reverse_;
    s.listMode = listMode_;
    s.returnToStart = returnToStart_;
    s.setup = setup_;
    s.synthConfigured = synthConfigured_;
    s.sweepArmed = sweep_.active && sweep_.waiting;
    s.sweepRunning = sweep_.active && !sweep_.waiting;
    if (current_) {
        PlanPointInfo info;
        info.address = current_->address;
        info.bandwidthIndex = bandwidth_;
        info.point = current_->point;
        s.current = info;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Commands.

void VirtualInstrument::ProcessCommand(long long t) {
    const Parsed p = ParseFront();
    std::string cmd;
    for (std::size_t i = 0; i < p.length; ++i) {
        cmd.push_back(static_cast<char>(in_.front().b));
        in_.pop_front();
    }
    busyUntilUs_ = std::max(busyUntilUs_, t);
    if (p.kind == Parsed::Kind::Unknown) {
        anomalies_.push_back("skipped unknown bytes " + Printable(cmd));
        return;
    }
    if (commandLog_.size() == 2 * kKeptCommands) {
        // A batch at a time: one move of the kept half per kKeptCommands
        // commands, not one per command.
        commandLog_.erase(commandLog_.begin(), commandLog_.begin() + kKeptCommands);
        droppedCommands_ += kKeptCommands;
    }
    commandLog_.push_back(cmd);
    afterYA_ = false;

    auto u8 = [&](std::size_t i) { return static_cast<std::uint8_t>(cmd[i]); };
    auto be = [&](std::size_t i, int len) {
        std::uint32_t v = 0;
        for (int k = 0; k < len; ++k)
            v = (v << 8) | u8(i + k);
        return v;
    };
    const RealisedPoint none;
    const RealisedPoint& here = current_ ? current_->point : none;
    long long done = t + kCmdUs;

    switch (cmd[0]) {
    case 'Q':
        Emit(done, std::string(1, opt_.readyReply));
        break;
    case 'H':
        done = t + kAckUs;
        Emit(done, "*", true);
        break;
    case 'V': {
        std::string v = opt_.version;
        v.resize(3, ' ');
        Emit(done, v);
        break;
    }
    case 'P': {
        const int count = u8(1);
        const std::uint32_t a = be(2, 2);
        std::string r;
        for (int k = 0; k < count; ++k)
            r.push_back(static_cast<char>(eeprom_[(a + k) & 0xFFFF]));
        done = t + kEepromReadUs + count * kEepromReadPerByteUs;
        Emit(done, r);
        break;
    }
    case 'E': {
        const int count = u8(2);
        const std::uint32_t a = be(3, 2);
        for (int k = 0; k < count; ++k)
            eeprom_[(a + k) & 0xFFFF] = u8(5 + k);
        done = t + kEepromWriteUs;
        Emit(done, "*", true);
        break;
    }
    case 'B':
    case 'W': {
        const int count = u8(1);
        WritePlan(be(2, 3), cmd.substr(5, count));
        done = t + kPlanWriteUs + count;
        Emit(done, "*", true);
        break;
    }
    case 'T': {
        // Four readings: RF and LO tuning voltages (mid-rail when the VCO
        // sits on its sub-band's centre, a rail when unlocked), RF and LO
        // levelling voltages.
        auto tune = [&](bool locked, double vco, const std::array<double, 128>& c, int sub) {
            if (!locked || sub < 0) return 3.55;
            const int lo = sub > 0 ? sub - 1 : sub, hi = sub < 127 ? sub + 1 : sub;
            const double spacing = std::abs(c[lo] - c[hi]) / (hi - lo);
            return std::clamp(1.8 + 1.5 * (c[sub] - vco) / (hw_.vco.lockSpacings * spacing), 0.2,
                              3.4);
        };
        const std::uint16_t v[4] = {
            VoltsToCounts(tune(here.rfLocked, here.rfVcoHz, hw_.vco.rf, here.rfSubband)),
            VoltsToCounts(tune(here.loLocked, here.loVcoHz, hw_.vco.lo, here.loSubband)),
            VoltsToCounts(here.outputOn ? (here.alcOk ? 2.0 : 3.5) : 0.3), VoltsToCounts(2.2)};
        std::string r;
        for (auto x : v) {
            r.push_back(static_cast<char>(x >> 8));
            r.push_back(static_cast<char>(x & 0xFF));
        }
        done = t + 200;
        Emit(done, r);
        break;
    }
    case 'I': {
        const int s = (here.rfLocked ? 2 : 0) | (here.loLocked ? 5 : 0);
        Emit(done, std::string(1, static_cast<char>(s)));
        break;
    }
    case 'F':
    case 'A':
        Arm(t, cmd[0] == 'A');
        break;
    case 'O': {
        if (sweep_.active) {
            if (!sweep_.waiting && (sweep_.next > 0 || sweep_.phase == 1)) {
                const std::size_t idx = sweep_.phase == 1 ? sweep_.next : sweep_.next - 1;
                current_ = Current{sweep_.points[idx].address, sweep_.cur};
            }
            sweep_.active = false;
        }
        done = t + kAbortUs;
        Emit(done, "XX");
        break;
    }
    case 'D':
        if (sweep_.active && sweep_.waiting && trigger_ == 4)
            StartSweep(t);
        else
            anomalies_.push_back("manual trigger with no sweep waiting for it");
        break;
    case 'N': {
        if (u8(1) != 1) anomalies_.push_back("level command for port " + std::to_string(u8(1)));
        const auto refs = PlanRefs();
        for (std::size_t k = 0; k < refs.size(); ++k) {
            const std::uint64_t at = 2ull * refs[k].address;
            if (at + 60 > plan_.size()) continue;
            plan_[at + 57] = u8(2 + 3 * k);
            plan_[at + 58] = u8(3 + 3 * k);
            plan_[at + 59] =
                static_cast<std::uint8_t>((u8(4 + 3 * k) & 0xF0) | (plan_[at + 59] & 0x0F));
        }
        done = t + kCmdUs + 5 * static_cast<long long>(refs.size());
        if (current_) SelectPoint(current_->address);
        break;
    }
    case 'X':
        break; // a list of the signal-generator utility: framing only
    case '*': {
        std::string r(eeprom_.begin(), eeprom_.begin() + 11);
        r.push_back('\n');
        Emit(done, r);
        break;
    }
    case 'Y':
        switch (cmd[1]) {
        case 'A':
            listMode_ = u8(2);
            afterYA_ = true;
            break;
        case '9':
            if (cmd.size() == 3) {
                returnToStart_ = u8(2) == 1;
                done = t + kAckUs;
                Emit(done, "*", true);
            } else {
                const int code = (here.rfLocked ? 0 : 1) | (here.loLocked ? 0 : 2) |
                                 (here.outputOn && !here.alcOk ? 4 : 0);
                Emit(done, std::string(1, static_cast<char>(code)));
            }
            break;
        case '6':
            cwMode_ = u8(2) == 1;
            dwellUs_ = static_cast<int>(be(3, 2));
            done = t + kAckUs;
            Emit(done, "*", true);
            break;
        case 'I':
            SelectPoint(be(2, 3));
            done = t + kSelectUs;
            break;
        case 'R':
            if (cmd.size() == 10) {
                synthConfigured_ = be(2, 4) == kSynthConfigWord && be(6, 4) == kSynthConfigWord;
                if (!synthConfigured_) anomalies_.push_back("unexpected synthesiser configuration");
                done = t + 200;
            }
            break;
        case 'U':
        case '0':
        case '2': {
            const Readings r = Measure(here, reverse_ ? Direction::Reverse : Direction::Forward,
                                       bandwidth_, false, nullptr);
            std::string out;
            if (cmd[1] == 'U') {
                for (const Cd& v : r.v)
                    out += EncodeWordPair(v, bandwidth_);
            } else {
                out = EncodeWordPair(cmd[1] == '0' ? r.v[0] : r.v[3], bandwidth_);
            }
            done = t + MeasureUs(bandwidth_) + 100;
            Emit(done, out);
            break;
        }
        case 'E':
        case 'e':
            setup_ = cmd[1];
            done = t + kSetupUs;
            break;
        case 'T': {
            const int m = u8(2);
            if (m != 0 && m != 1 && m != 2 && m != 4)
                anomalies_.push_back("trigger mode " + std::to_string(m));
            trigger_ = m;
            done = t + kAckUs;
            Emit(done, "*", true);
            break;
        }
        case 'W':
            if (u8(2) <= 10)
                bandwidth_ = u8(2);
            else
                anomalies_.push_back("IF bandwidth index " + std::to_string(u8(2)));
            done = t + kAckUs;
            Emit(done, "*", true);
            break;
        case 'd':
            extraSettling_ = u8(2);
            done = t + kAckUs;
            Emit(done, "*", true);
            break;
        case 'N': {
            const int n = static_cast<int>(be(2, 2));
            if (auto a = PointAddress(n))
                SelectPoint(*a);
            else
                anomalies_.push_back("source moved to plan point " + std::to_string(n) +
                                     " outside the plan");
            done = t + kSelectUs;
            break;
        }
        case 'K': {
            if (u8(2) != 1) anomalies_.push_back("level command for port " + std::to_string(u8(2)));
            const int n = static_cast<int>(be(3, 2));
            if (auto a = PointAddress(n)) {
                const std::uint64_t at = 2ull * *a;
                plan_[at + 57] = u8(5);
                plan_[at + 58] = u8(6);
                plan_[at + 59] =
                    static_cast<std::uint8_t>((u8(7) & 0xF0) | (plan_[at + 59] & 0x0F));
                if (current_ && current_->address == *a) SelectPoint(*a);
            } else {
                anomalies_.push_back("level of plan point " + std::to_string(n) +
                                     " outside the plan");
            }
            break;
        }
        case 'L':
            reverse_ = false;
            break;
        case 'M':
            reverse_ = true;
            break;
        default:
            break; // "YZ", "YQ", "YB", "YD", the phase-hop "YR": framing only
        }
        break;
    default:
        break;
    }
    busyUntilUs_ = std::max(busyUntilUs_, done);
}

// ---------------------------------------------------------------------------
// Sweeps.

void VirtualInstrument::Arm(long long t, bool twoPort) {
    const int segCount = plan_[0];
    if (segCount > kMaxSegments)
        anomalies_.push_back("segment table of " + std::to_string(segCount) + " segments");
    auto refs = PlanRefs();
    // The stream's faults belong to the sweep even when nothing is sent.
    const long long budget = cutNext_;
    const std::size_t garble = garbleNext_;
    cutNext_ = -1;
    garbleNext_ = 0;
    if (refs.empty()) {
        anomalies_.push_back("sweep requested without a segment table");
        return;
    }
    sweep_ = Sweep{};
    sweep_.active = true;
    sweep_.twoPort = twoPort;
    sweep_.points = std::move(refs);
    sweep_.budget = budget;
    sweep_.garble = garble;
    if (trigger_ == 0)
        StartSweep(t);
    else
        sweep_.waiting = true;
}

void VirtualInstrument::StartSweep(long long t) {
    sweep_.waiting = false;
    sweep_.next = 0;
    sweep_.phase = 0;
    sweep_.nextUs = t + PointDurationUs(0, 0);
}

long long VirtualInstrument::PointDurationUs(std::size_t k, int phase) const {
    const PointRef& ref = sweep_.points[k];
    const PlanRecord rec = RecordAt(ref.address);
    const long long bytes = (rec.b59 & 0x02) ? 512 : 32;
    const long long reading = MeasureUs(ref.bandwidthIndex) + bytes * kTransferPerByteUs;
    if (phase == 1) return kSwitchUs + reading;
    const long long settle = cwMode_ ? dwellUs_
                                     : kSettleUs + extraSettling_ * kExtraSettleUnitUs +
                                           ((rec.b56 & 0x01) ? kBandSettleUs : 0);
    return settle + reading;
}

void VirtualInstrument::SweepEvent() {
    const long long t = sweep_.nextUs;
    const PointRef ref = sweep_.points[sweep_.next];
    if (sweep_.phase == 0) {
        sweep_.rec = RecordAt(ref.address);
        std::vector<std::string> faults;
        ApplyRecord(regs_, sweep_.rec,
                    sweep_.next == 0 ? LoadMode::SweepFirst : LoadMode::SweepNext, faults);
        sweep_.cur = Realise(regs_, sweep_.rec, hw_, synthConfigured_);
        sweep_.cur.faults.insert(sweep_.cur.faults.begin(), faults.begin(), faults.end());
        EmitSweep(t, MeasureRecord(sweep_.cur, Direction::Forward, ref.bandwidthIndex));
        if (sweep_.twoPort) {
            sweep_.phase = 1;
            sweep_.nextUs = t + PointDurationUs(sweep_.next, 1);
            return;
        }
    } else {
        EmitSweep(t, MeasureRecord(sweep_.cur, Direction::Reverse, ref.bandwidthIndex));
        sweep_.phase = 0;
    }
    ++sweep_.next;
    if (sweep_.next == sweep_.points.size())
        FinishSweep(t);
    else
        sweep_.nextUs = t + PointDurationUs(sweep_.next, 0);
}

void VirtualInstrument::FinishSweep(long long t) {
    sweep_.active = false;
    busyUntilUs_ = std::max(busyUntilUs_, t);
    if (returnToStart_)
        SelectPoint(sweep_.points.front().address);
    else
        current_ = Current{sweep_.points.back().address, sweep_.cur};
}

// ---------------------------------------------------------------------------
// Receivers.

Cd VirtualInstrument::Gaussian(double rms) {
    if (rms <= 0) return {};
    std::normal_distribution<double> g(0.0, rms / std::sqrt(2.0));
    const double re = g(rng_);
    return {re, g(rng_)};
}

VirtualInstrument::Readings
VirtualInstrument::Measure(const RealisedPoint& p, Direction dir, int bandwidthIndex, bool raw,
                           std::array<std::array<double, 32>, 4>* samples) {
    Readings r{};
    const bool signal = p.outputOn && p.rfLocked && p.loLocked && p.ifValid;
    if (signal) {
        const HardwareTerms terms = hw_.TermsAt(p.rfHz);
        const double amplitude = std::sqrt(std::pow(10.0, p.levelDbm / 10.0));
        const double coupling = std::abs(dir == Direction::Forward ? terms.e10 : terms.e23);
        std::uniform_real_distribution<double> phase(0.0, kTwoPi);
        const Cd source = std::polar(amplitude / coupling, phase(rng_));
        const Waves w = SolveWaves(terms, *dut_, p.rfHz, dir, source);
        r.v[0] = w.a0;
        r.v[1] = w.a3;
        r.v[2] = w.b0;
        r.v[3] = w.b3;
        if (p.ifInverted)
            for (auto& v : r.v)
                v = std::conj(v);
    }
    const double n = SamplesPerReading(bandwidthIndex);
    const double noise = hw_.noiseRms / std::sqrt(n);
    const double trace = hw_.traceNoise / std::sqrt(n);
    for (int k = 0; k < 4; ++k) {
        Cd v = r.v[k] * (1.0 + Gaussian(trace));
        if (!raw) v += Gaussian(noise);
        const double m = std::abs(v);
        if (m > hw_.receiverClip) v *= hw_.receiverClip / m;
        r.v[k] = v;
        if (raw && samples) {
            auto s = RawSamplesFor(v);
            const double perSample = noise / std::sqrt(2.0) / RawNoiseGain();
            std::normal_distribution<double> g(0.0, 1.0);
            for (auto& x : s)
                x += hw_.adcOffset + (perSample > 0 ? perSample * g(rng_) : 0.0);
            (*samples)[k] = s;
        }
    }
    return r;
}

std::string VirtualInstrument::MeasureRecord(const RealisedPoint& p, Direction dir,
                                             int bandwidthIndex) {
    std::string out;
    if (p.rawSamples) {
        std::array<std::array<double, 32>, 4> s{};
        Measure(p, dir, bandwidthIndex, true, &s);
        for (const auto& block : s)
            out += EncodeRawBlock(block, bandwidthIndex);
    } else {
        const Readings r = Measure(p, dir, bandwidthIndex, false, nullptr);
        for (const Cd& v : r.v)
            out += EncodeWordPair(v, bandwidthIndex);
    }
    return out;
}

} // namespace vesk::sim
