// The firmware's commands: a table from a command's letters to the routine
// that runs it, and one routine per command.

#include "sim/VirtualInstrument.h"

#include "sim/FirmwareTiming.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vesk::sim {

namespace {

std::string Printable(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127) {
            // Printable ASCII is copied as it is. Any other byte becomes a hex escape, so for
            // example 0x1B is written as \x1B and the anomaly log stays on one line.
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
    // For example, 1.8 V becomes lround(512.0) = 512 counts, and the unlocked rail of 3.55 V
    // becomes 1010. The result is clamped to the 10-bit range 0 to 1023.
    return static_cast<std::uint16_t>(std::clamp(std::lround(v / 3.6 * 1024.0), 0L, 1023L));
}

} // namespace

// One command being run: its bytes (the letters and their arguments), its
// start, the point the source sits on, and when the firmware is free again
// (microseconds).
struct VirtualInstrument::Command {
    // cmd and here refer to objects owned by ProcessCommand, so a Command must not outlive the
    // call that builds it.
    const std::string& cmd;
    long long t;
    const RealisedPoint& here;
    // This starts at t + kCmdUs. A routine that takes longer raises it, and both the reply time
    // and busyUntilUs_ follow it.
    long long done;

    std::uint8_t u8(std::size_t i) const { return static_cast<std::uint8_t>(cmd[i]); }
    // A big-endian argument of len bytes from byte i.
    std::uint32_t be(std::size_t i, int len) const {
        // For example, the bytes 0x01 0x02 0x03 with len 3 give 0x010203.
        std::uint32_t v = 0;
        for (int k = 0; k < len; ++k)
            v = (v << 8) | u8(i + k);
        return v;
    }
};

VirtualInstrument::CommandRun VirtualInstrument::CommandFor(const std::string& cmd) {
    // A command by its letter, or by its two letters after "Y". The
    // commands without a routine are framing only.
    struct Entry {
        char first, second;
        CommandRun run;
    };
    static constexpr Entry kCommands[] = {
        {'Q', 0, &VirtualInstrument::ReplyReady},
        {'H', 0, &VirtualInstrument::Handshake},
        {'V', 0, &VirtualInstrument::ReplyVersion},
        {'P', 0, &VirtualInstrument::ReadEeprom},
        {'E', 'E', &VirtualInstrument::WriteEeprom},
        {'B', 0, &VirtualInstrument::WritePlanBytes},
        {'W', 0, &VirtualInstrument::WritePlanBytes},
        {'T', 0, &VirtualInstrument::ReplyVoltages},
        {'I', 0, &VirtualInstrument::ReplyLockStatus},
        {'F', 0, &VirtualInstrument::ArmSweep},
        {'A', 0, &VirtualInstrument::ArmSweep},
        {'O', 0, &VirtualInstrument::AbortSweep},
        {'D', 0, &VirtualInstrument::TriggerSweep},
        {'N', 0, &VirtualInstrument::SetPlanLevels},
        {'X', 0, nullptr}, // a list of the signal-generator utility
        {'*', 0, &VirtualInstrument::ReplyIdentity},
        {'Y', 'A', &VirtualInstrument::SetListMode},
        {'Y', '9', &VirtualInstrument::SweepOptionOrStatus},
        {'Y', '6', &VirtualInstrument::SetCwMode},
        {'Y', 'I', &VirtualInstrument::SelectAddress},
        {'Y', 'R', &VirtualInstrument::ConfigureSynth},
        {'Y', 'U', &VirtualInstrument::ReplyReadings},
        {'Y', '0', &VirtualInstrument::ReplyReadings},
        {'Y', '2', &VirtualInstrument::ReplyReadings},
        {'Y', 'E', &VirtualInstrument::RunSetup},
        {'Y', 'e', &VirtualInstrument::RunSetup},
        {'Y', 'T', &VirtualInstrument::SetTriggerMode},
        {'Y', 'W', &VirtualInstrument::SetBandwidth},
        {'Y', 'd', &VirtualInstrument::SetExtraSettling},
        {'Y', 'N', &VirtualInstrument::SelectPlanPoint},
        {'Y', 'K', &VirtualInstrument::SetPointLevel},
        {'Y', 'L', &VirtualInstrument::SetDirection},
        {'Y', 'M', &VirtualInstrument::SetDirection},
        {'Y', 'Z', nullptr},
        {'Y', 'Q', nullptr},
        {'Y', 'B', nullptr},
        {'Y', 'D', nullptr},
    };
    // The first matching entry wins. An entry whose second byte is 0 matches on the first letter
    // alone, so "B" and "W" ignore what follows. A lone "Y" matches no entry. Framing-only entries
    // and unknown letters both yield nullptr, and the command is then only logged.
    for (const Entry& e : kCommands)
        if (e.first == cmd[0] && (e.second == 0 || (cmd.size() > 1 && e.second == cmd[1])))
            return e.run;
    return nullptr;
}

void VirtualInstrument::ProcessCommand(long long t) {
    const Parsed p = ParseFront();
    std::string cmd;
    // The parsed length is consumed from in_ even for unknown bytes, so the parser moves past them
    // on the next call.
    for (std::size_t i = 0; i < p.length; ++i) {
        cmd.push_back(static_cast<char>(in_.front().b));
        in_.pop_front();
    }
    busyUntilUs_ = std::max(busyUntilUs_, t);
    // Skipped bytes go to the anomaly log only, never to the command log, and they take no
    // firmware time.
    if (p.kind == Parsed::Kind::Unknown) {
        anomalies_.push_back("skipped unknown bytes " + Printable(cmd));
        return;
    }
    // The log is trimmed only when it reaches 2 x kKeptCommands (200000) entries. The oldest
    // 100000 are then dropped, so the log always holds between 100000 and 199999 commands after
    // the first trim.
    if (commandLog_.size() == 2 * kKeptCommands) {
        // A batch at a time: one move of the kept half per kKeptCommands
        // commands, not one per command.
        commandLog_.erase(commandLog_.begin(), commandLog_.begin() + kKeptCommands);
        droppedCommands_ += kKeptCommands;
    }
    commandLog_.push_back(cmd);
    // This is cleared before the routine runs, so only the command immediately after "YA" sees it
    // set; SetListMode sets it again for the next one.
    afterYA_ = false;

    const RealisedPoint none;
    // With no selected point, the routine sees a default-constructed RealisedPoint.
    Command c{cmd, t, current_ ? current_->point : none, t + kCmdUs};
    if (const CommandRun run = CommandFor(cmd)) (this->*run)(c);
    busyUntilUs_ = std::max(busyUntilUs_, c.done);
}

void VirtualInstrument::ReplyReady(Command& c) {
    Emit(c.done, std::string(1, opt_.readyReply));
}

void VirtualInstrument::Handshake(Command& c) {
    c.done = c.t + kAckUs;
    Emit(c.done, "*", true);
}

void VirtualInstrument::ReplyVersion(Command& c) {
    std::string v = opt_.version;
    // The reply is always exactly three bytes: "1.7" is sent as it is, "1.10" becomes "1.1", and
    // "2" is padded with two spaces.
    v.resize(3, ' ');
    Emit(c.done, v);
}

void VirtualInstrument::ReadEeprom(Command& c) {
    // The layout is "P", a count byte, then a 2-byte big-endian address. The address wraps within
    // 64 KiB, so 0xFFFE with count 4 reads 0xFFFE, 0xFFFF, 0x0000 and 0x0001. A count of 0 sends
    // an empty reply after 50 us.
    const int count = c.u8(1);
    const std::uint32_t a = c.be(2, 2);
    std::string r;
    for (int k = 0; k < count; ++k)
        r.push_back(static_cast<char>(eeprom_[(a + k) & 0xFFFF]));
    c.done = c.t + kEepromReadUs + count * kEepromReadPerByteUs;
    Emit(c.done, r);
}

void VirtualInstrument::WriteEeprom(Command& c) {
    // The layout is "EE", a count byte, a 2-byte address, then count data bytes. The address wraps
    // as in ReadEeprom, and the time taken does not depend on the count.
    const int count = c.u8(2);
    const std::uint32_t a = c.be(3, 2);
    for (int k = 0; k < count; ++k)
        eeprom_[(a + k) & 0xFFFF] = c.u8(5 + k);
    c.done = c.t + kEepromWriteUs;
    Emit(c.done, "*", true);
}

void VirtualInstrument::WritePlanBytes(Command& c) {
    const int count = c.u8(1);
    // The layout is the letter, a count byte, a 3-byte big-endian word address, then the data. "B"
    // and "W" share this routine, and the time taken grows by 1 us per byte.
    WritePlan(c.be(2, 3), c.cmd.substr(5, count));
    c.done = c.t + kPlanWriteUs + count;
    Emit(c.done, "*", true);
}

void VirtualInstrument::ReplyVoltages(Command& c) {
    // Four readings: RF and LO tuning voltages (mid-rail when the VCO
    // sits on its sub-band's centre, a rail when unlocked), RF and LO
    // levelling voltages.
    auto tune = [&](bool locked, double vco, const std::array<double, 128>& bands, int sub) {
        // An unlocked loop, or one with no sub-band chosen (negative index), reads the 3.55 V
        // rail.
        if (!locked || sub < 0) return 3.55;
        const int lo = sub > 0 ? sub - 1 : sub, hi = sub < 127 ? sub + 1 : sub;
        // The spacing is the mean frequency gap around the sub-band, taken one-sided at the first
        // and last of the 128 bands.
        const double spacing = std::abs(bands[lo] - bands[hi]) / (hi - lo);
        // A VCO exactly on its sub-band frequency gives 1.8 V (512 counts). Each lockSpacings x
        // spacing of offset moves the voltage by 1.5 V, and the result is held between 0.2 and 3.4
        // V.
        return std::clamp(1.8 + 1.5 * (bands[sub] - vco) / (hw_.vco.lockSpacings * spacing), 0.2,
                          3.4);
    };
    const RealisedPoint& here = c.here;
    const std::uint16_t v[4] = {
        VoltsToCounts(tune(here.rfLocked, here.rfVcoHz, hw_.vco.rf, here.rfSubband)),
        VoltsToCounts(tune(here.loLocked, here.loVcoHz, hw_.vco.lo, here.loSubband)),
        VoltsToCounts(here.outputOn ? (here.alcOk ? 2.0 : 3.5) : 0.3), VoltsToCounts(2.2)};
    std::string r;
    // Each of the four counts is sent high byte first, making an 8-byte reply.
    for (auto x : v) {
        r.push_back(static_cast<char>(x >> 8));
        r.push_back(static_cast<char>(x & 0xFF));
    }
    c.done = c.t + 200;
    Emit(c.done, r);
}

void VirtualInstrument::ReplyLockStatus(Command& c) {
    // The byte is 2 with only RF locked, 5 with only LO locked, 7 with both, and 0 with neither.
    const int s = (c.here.rfLocked ? 2 : 0) | (c.here.loLocked ? 5 : 0);
    Emit(c.done, std::string(1, static_cast<char>(s)));
}

void VirtualInstrument::ArmSweep(Command& c) {
    // "A" arms a two-port sweep and "F" a one-port one.
    Arm(c.t, c.cmd[0] == 'A');
}

void VirtualInstrument::AbortSweep(Command& c) {
    if (sweep_.active) {
        // An armed sweep that has not started leaves the selected point as it was. A running one
        // leaves the source on the point it reached: the one at next while phase is 1, otherwise
        // the one before next.
        if (!sweep_.waiting && (sweep_.next > 0 || sweep_.phase == 1)) {
            const std::size_t idx = sweep_.phase == 1 ? sweep_.next : sweep_.next - 1;
            current_ = Current{sweep_.points[idx].address, sweep_.cur};
        }
        sweep_.active = false;
    }
    c.done = c.t + kAbortUs;
    // "XX" is sent whether or not a sweep was active.
    Emit(c.done, "XX");
}

void VirtualInstrument::TriggerSweep(Command& c) {
    // A "D" outside trigger mode 4, or with no armed sweep waiting, is logged as an anomaly and
    // gets no reply.
    if (sweep_.active && sweep_.waiting && trigger_ == 4)
        StartSweep(c.t);
    else
        anomalies_.push_back("manual trigger with no sweep waiting for it");
}

void VirtualInstrument::SetPlanLevels(Command& c) {
    if (c.u8(1) != 1) anomalies_.push_back("level command for port " + std::to_string(c.u8(1)));
    const auto refs = PlanRefs();
    // Each plan point takes three argument bytes, in PlanRefs order. Records that would run past
    // the end of plan memory are skipped, but their argument bytes still count toward the position
    // of the next ones.
    for (std::size_t k = 0; k < refs.size(); ++k) {
        const std::uint64_t at = 2ull * refs[k].address;
        if (at + 60 > plan_.size()) continue;
        plan_[at + 57] = c.u8(2 + 3 * k);
        plan_[at + 58] = c.u8(3 + 3 * k);
        // Only the high nibble of byte 59 is the level. The low nibble is kept from the record.
        plan_[at + 59] =
            static_cast<std::uint8_t>((c.u8(4 + 3 * k) & 0xF0) | (plan_[at + 59] & 0x0F));
    }
    c.done = c.t + kCmdUs + 5 * static_cast<long long>(refs.size());
    // Selecting the current point again makes the source take up its new level straight away.
    if (current_) SelectPoint(current_->address);
}

void VirtualInstrument::ReplyIdentity(Command& c) {
    // The reply is the first 11 EEPROM bytes followed by a newline.
    std::string r(eeprom_.begin(), eeprom_.begin() + 11);
    r.push_back('\n');
    Emit(c.done, r);
}

void VirtualInstrument::SetListMode(Command& c) {
    listMode_ = c.u8(2);
    afterYA_ = true;
}

void VirtualInstrument::SweepOptionOrStatus(Command& c) {
    // A 3-byte "Y9" is the option form, because the parser gives it an argument byte only right
    // after "YA". The bare form is the status query.
    if (c.cmd.size() == 3) {
        returnToStart_ = c.u8(2) == 1;
        c.done = c.t + kAckUs;
        Emit(c.done, "*", true);
    } else {
        const RealisedPoint& here = c.here;
        const int code = (here.rfLocked ? 0 : 1) | (here.loLocked ? 0 : 2) |
                         (here.outputOn && !here.alcOk ? 4 : 0);
        Emit(c.done, std::string(1, static_cast<char>(code)));
    }
}

void VirtualInstrument::SetCwMode(Command& c) {
    cwMode_ = c.u8(2) == 1;
    // The dwell is a 2-byte big-endian count of microseconds, so it is at most 65535.
    dwellUs_ = static_cast<int>(c.be(3, 2));
    c.done = c.t + kAckUs;
    Emit(c.done, "*", true);
}

void VirtualInstrument::SelectAddress(Command& c) {
    // The address is a 3-byte word address. The command sends no reply and takes kSelectUs.
    SelectPoint(c.be(2, 3));
    c.done = c.t + kSelectUs;
}

void VirtualInstrument::ConfigureSynth(Command& c) {
    // Ten bytes is "YR" plus the two 32-bit configuration words. Any other length is the phase hop
    // and changes nothing.
    if (c.cmd.size() != 10) return; // the phase hop: framing only
    // Both words must match, otherwise the synthesisers stay unconfigured and nothing will lock.
    synthConfigured_ = c.be(2, 4) == kSynthConfigWord && c.be(6, 4) == kSynthConfigWord;
    if (!synthConfigured_) anomalies_.push_back("unexpected synthesiser configuration");
    c.done = c.t + 200;
}

void VirtualInstrument::ReplyReadings(Command& c) {
    const Readings r = Measure(c.here, reverse_ ? Direction::Reverse : Direction::Forward,
                               bandwidth_, false, nullptr);
    std::string out;
    // "YU" sends all four receivers as 32 bytes in the order a0, a3, b0, b3. "Y0" sends a0 alone
    // and "Y2" sends b3 alone.
    if (c.cmd[1] == 'U') {
        for (const Cd& v : r.v)
            out += EncodeWordPair(v, bandwidth_);
    } else {
        out = EncodeWordPair(c.cmd[1] == '0' ? r.v[0] : r.v[3], bandwidth_);
    }
    // The measurement uses the bandwidth set by "YW" at the time of the command, plus 100 us.
    c.done = c.t + MeasureUs(bandwidth_) + 100;
    Emit(c.done, out);
}

void VirtualInstrument::RunSetup(Command& c) {
    setup_ = c.cmd[1];
    // Only the letter is recorded ('E' or 'e'). The firmware stays busy for the relay time and
    // sends no reply.
    c.done = c.t + kSetupUs;
}

void VirtualInstrument::SetTriggerMode(Command& c) {
    const int m = c.u8(2);
    // A mode other than 0, 1, 2 or 4 is logged but still stored and acknowledged.
    if (m != 0 && m != 1 && m != 2 && m != 4)
        anomalies_.push_back("trigger mode " + std::to_string(m));
    trigger_ = m;
    c.done = c.t + kAckUs;
    Emit(c.done, "*", true);
}

void VirtualInstrument::SetBandwidth(Command& c) {
    // An index above 10 is logged and the previous bandwidth is kept, but the command is
    // acknowledged all the same.
    if (c.u8(2) <= 10)
        bandwidth_ = c.u8(2);
    else
        anomalies_.push_back("IF bandwidth index " + std::to_string(c.u8(2)));
    c.done = c.t + kAckUs;
    Emit(c.done, "*", true);
}

void VirtualInstrument::SetExtraSettling(Command& c) {
    // Each unit of the byte adds to the settling time of every sweep point.
    extraSettling_ = c.u8(2);
    c.done = c.t + kAckUs;
    Emit(c.done, "*", true);
}

void VirtualInstrument::SelectPlanPoint(Command& c) {
    // The point number is a 2-byte big-endian value and is looked up through PointAddress.
    const int n = static_cast<int>(c.be(2, 2));
    if (auto a = PointAddress(n))
        SelectPoint(*a);
    else
        anomalies_.push_back("source moved to plan point " + std::to_string(n) +
                             " outside the plan");
    c.done = c.t + kSelectUs;
}

void VirtualInstrument::SetPointLevel(Command& c) {
    // The layout is "YK", a port byte, a 2-byte point number, then three level bytes that are
    // stored as in SetPlanLevels.
    if (c.u8(2) != 1) anomalies_.push_back("level command for port " + std::to_string(c.u8(2)));
    const int n = static_cast<int>(c.be(3, 2));
    if (auto a = PointAddress(n)) {
        const std::uint64_t at = 2ull * *a;
        plan_[at + 57] = c.u8(5);
        plan_[at + 58] = c.u8(6);
        plan_[at + 59] = static_cast<std::uint8_t>((c.u8(7) & 0xF0) | (plan_[at + 59] & 0x0F));
        // The source is reprogrammed only when the changed point is the one currently selected.
        if (current_ && current_->address == *a) SelectPoint(*a);
    } else {
        anomalies_.push_back("level of plan point " + std::to_string(n) + " outside the plan");
    }
}

void VirtualInstrument::SetDirection(Command& c) {
    // "YL" selects forward and "YM" reverse. This only affects the snapshots of ReplyReadings.
    reverse_ = c.cmd[1] == 'M';
}

} // namespace vesk::sim
