#include "instrument/Commands.h"

#include "core/Bytes.h"
#include "core/Errors.h"
#include "instrument/UsbLink.h"

namespace vesk {

std::string Byte1(std::int32_t value) {
    if (value < 0 || value > 255) throw RuntimeError::Overflow("Commands");
    return std::string(1, static_cast<char>(value));
}

std::string Bytes2(std::int32_t value) {
    std::uint8_t hi = 0, lo = 0;
    SplitInt2(value, hi, lo);
    return {static_cast<char>(hi), static_cast<char>(lo)};
}

std::string Bytes3(std::int32_t value) {
    std::uint8_t b1 = 0, b2 = 0, b3 = 0;
    SplitLong3(value, b1, b2, b3);
    return {static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3)};
}

namespace {

std::string Bytes4(std::uint32_t value) {
    std::uint8_t b1 = 0, b2 = 0, b3 = 0, b4 = 0;
    SplitDouble4(static_cast<double>(value), b1, b2, b3, b4);
    return {static_cast<char>(b1), static_cast<char>(b2), static_cast<char>(b3),
            static_cast<char>(b4)};
}

// Fixed-length data fields: a wrong length would make the instrument take
// the next command's letters as data, so it is refused here.
void RequireLength(const std::string& data, std::size_t length) {
    if (data.size() != length) throw RuntimeError::Overflow("Commands");
}

} // namespace

std::string CmdReady() {
    return "Q";
}
std::string CmdHello() {
    return "H";
}
std::string CmdVersion() {
    return "V";
}

std::string CmdEepromRead(std::int32_t count, std::int32_t address) {
    return "P" + Byte1(count) + Bytes2(address);
}

std::string CmdEepromWrite(std::int32_t address, const std::string& data) {
    RequireLength(data, kEepromBlockBytes);
    return "EE" + Byte1(kEepromBlockBytes) + Bytes2(address) + data;
}

std::string CmdPlanPoint(std::int32_t address, const std::string& record) {
    RequireLength(record, kPlanPointBytes);
    return "B" + Byte1(kPlanPointBytes) + Bytes3(address) + record;
}

std::string CmdPlanWrite(std::int32_t address, const std::string& data) {
    if (data.empty()) throw RuntimeError::Overflow("Commands");
    return "W" + Byte1(static_cast<std::int32_t>(data.size())) + Bytes3(address) + data;
}

std::string CmdSweepOption(std::int32_t option) {
    return "YA" + Byte1(option);
}
std::string CmdReturnToStart(std::int32_t option) {
    return "Y9" + Byte1(option);
}

std::string CmdCWMode(bool on, std::int32_t dwellUs) {
    return "Y6" + Byte1(on ? 1 : 0) + Bytes2(dwellUs);
}

std::string CmdOutputPoint(std::int32_t address) {
    return "YI" + Bytes3(address);
}

std::string CmdSynthConfig(std::uint32_t word) {
    const std::string w = Bytes4(word);
    return "YR" + w + w;
}

std::string CmdReceiverSnapshot() {
    return "YU";
}
std::string CmdVoltages() {
    return "T";
}
std::string CmdStatus() {
    return "I";
}
std::string CmdSetupTwoPort() {
    return "YE";
}
std::string CmdSetupOneDirection() {
    return "Ye";
}
std::string CmdSweepOneDirection() {
    return "F";
}
std::string CmdSweepTwoPort() {
    return "A";
}
std::string CmdAbort() {
    return "O";
}
std::string CmdManualTrigger() {
    return "D";
}
std::string CmdTriggerMode(std::int32_t mode) {
    return "YT" + Byte1(mode);
}
std::string CmdBandwidth(std::int32_t index) {
    return "YW" + Byte1(index);
}
std::string CmdSettling(std::int32_t settling) {
    return "Yd" + Byte1(settling);
}
std::string CmdSourcePoint(std::int32_t point) {
    return "YN" + Bytes2(point);
}
std::string CmdPortLevel(std::int32_t port) {
    return "N" + Byte1(port);
}
std::string CmdPointLevel(std::int32_t point) {
    return "YK" + Byte1(1) + Bytes2(point);
}
std::string CmdForward() {
    return "YL";
}
std::string CmdReverse() {
    return "YM";
}

std::string CmdIdentify() {
    return "*IDN?";
}
std::string CmdRefReceivers() {
    return "Y0Y1";
}
std::string CmdMeasSelect() {
    return "YZ" + Byte1(0);
}
std::string CmdMeasReceivers() {
    return "Y2Y3";
}
std::string CmdLockStatus() {
    return "Y9";
}

std::string CmdOutputPhase(std::int32_t phaseWord) {
    return "YQ" + Bytes2(phaseWord);
}

std::string CmdFrequencyList(std::int32_t address, std::int32_t entries, std::int32_t dwellCode) {
    return "YB" + Bytes3(address) + Bytes2(entries) + Bytes2(dwellCode);
}

std::string CmdLevelList(std::int32_t address, std::int32_t entries, std::int32_t dwellCode) {
    return "X" + Bytes3(address) + Bytes2(entries) + Bytes2(dwellCode);
}

std::string CmdPhaseHop(std::int32_t phase1, std::int32_t phase2, std::int32_t dwellCode) {
    return "YR" + Bytes2(phase1) + Bytes2(phase2) + Bytes2(dwellCode);
}

std::string CmdComplexList(std::int32_t address, std::int32_t entries, std::int32_t dwellCode) {
    return "YD" + Bytes3(address) + Bytes2(entries) + Bytes2(dwellCode);
}

bool SendAcked(Session& session, const std::string& command) {
    SendUSB(session, command);
    return WaitAck(session);
}

std::string SendRead(Session& session, const std::string& command, std::int32_t replyBytes) {
    SendUSB(session, command);
    return ReadUSB(session, replyBytes);
}

bool FirmwareHasSettling(const std::string& versionReply) {
    // std::string compares bytes as unsigned, like a binary text compare.
    return versionReply.compare(kSettlingFirmware) >= 0;
}

} // namespace vesk
