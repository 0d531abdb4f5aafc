/*
 * Builds each instrument command as a byte string of its letters followed by argument fields,
 * which Byte1, Bytes2, Bytes3 and Bytes4 check and split most significant byte first before any
 * Command exists. Every builder goes through Make, and Make reaches the private Command
 * constructor through CommandMaker, so only these functions decide a Command's bytes. SendAcked
 * and SendRead pair a send with the wait for an acknowledgement or for a reply of known length.
 */
#include "instrument/Commands.h"

#include "core/Bytes.h"
#include "core/Errors.h"
#include "instrument/UsbLink.h"

namespace vesk {

// One unsigned byte: 200 gives the single byte 0xC8, while 256 or -1 throws before any command is
// built.
std::string Byte1(std::int32_t value) {
    if (value < 0 || value > 255) throw RuntimeError::Overflow("Commands");
    return std::string(1, static_cast<char>(value));
}

std::string Bytes2(std::int32_t value) {
    std::uint8_t hi = 0, lo = 0;
    // SplitInt2 splits the value into a high and a low byte; the high byte goes first on the wire.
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
    // Every uint32_t value converts to a double exactly, so the word reaches SplitDouble4
    // unchanged.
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

// The builders' one way to a Command: a class the header names as its friend,
// defined here alone.
class CommandMaker {
public:
    static Command Make(std::string bytes) { return Command(std::move(bytes)); }
};

namespace {

// The short name every builder below calls, so each one reads as its letters plus its fields.
Command Make(std::string bytes) {
    return CommandMaker::Make(std::move(bytes));
}

} // namespace

Command CmdReady() {
    return Make("Q");
}
Command CmdHello() {
    return Make("H");
}
Command CmdVersion() {
    return Make("V");
}

Command CmdEepromRead(std::int32_t count, std::int32_t address) {
    return Make("P" + Byte1(count) + Bytes2(address));
}

Command CmdEepromWrite(std::int32_t address, const std::string& data) {
    RequireLength(data, kEepromBlockBytes);
    // After RequireLength, the count byte always equals the data's length, which is 64.
    return Make("EE" + Byte1(kEepromBlockBytes) + Bytes2(address) + data);
}

Command CmdPlanPoint(std::int32_t address, const std::string& record) {
    RequireLength(record, kPlanPointBytes);
    return Make("B" + Byte1(kPlanPointBytes) + Bytes3(address) + record);
}

Command CmdPlanWrite(std::int32_t address, const std::string& data) {
    // Byte1 refuses a length over 255, and this line refuses 0, so n stays between 1 and 255. For
    // example, a 256-byte block throws instead of being sent.
    if (data.empty()) throw RuntimeError::Overflow("Commands");
    return Make("W" + Byte1(static_cast<std::int32_t>(data.size())) + Bytes3(address) + data);
}

Command CmdSweepOption(std::int32_t option) {
    return Make("YA" + Byte1(option));
}
Command CmdReturnToStart(std::int32_t option) {
    return Make("Y9" + Byte1(option));
}

Command CmdCWMode(bool on, std::int32_t dwellUs) {
    // The flag goes out as the byte 1 or 0, followed by the dwell as two bytes.
    return Make("Y6" + Byte1(on ? 1 : 0) + Bytes2(dwellUs));
}

Command CmdOutputPoint(std::int32_t address) {
    return Make("YI" + Bytes3(address));
}

Command CmdSynthConfig(std::uint32_t word) {
    const std::string w = Bytes4(word);
    // The same 4-byte word goes out twice, so this command is "YR" plus 8 bytes. CmdPhaseHop also
    // starts with "YR" but carries 6 bytes.
    return Make("YR" + w + w);
}

Command CmdReceiverSnapshot() {
    return Make("YU");
}
Command CmdVoltages() {
    return Make("T");
}
Command CmdStatus() {
    return Make("I");
}
Command CmdSetupTwoPort() {
    return Make("YE");
}
Command CmdSetupOneDirection() {
    return Make("Ye");
}
Command CmdSweepOneDirection() {
    return Make("F");
}
Command CmdSweepTwoPort() {
    return Make("A");
}
Command CmdAbort() {
    return Make("O");
}
Command CmdManualTrigger() {
    return Make("D");
}
Command CmdTriggerMode(std::int32_t mode) {
    return Make("YT" + Byte1(mode));
}
Command CmdBandwidth(std::int32_t index) {
    return Make("YW" + Byte1(index));
}
Command CmdSettling(std::int32_t settling) {
    return Make("Yd" + Byte1(settling));
}
Command CmdSourcePoint(std::int32_t point) {
    return Make("YN" + Bytes2(point));
}
Command CmdPortLevel(std::int32_t port) {
    return Make("N" + Byte1(port));
}
Command CmdPointLevel(std::int32_t point) {
    // The byte 1 is fixed ahead of the point number, so the command is "YK", then 0x01, then the
    // point as two bytes.
    return Make("YK" + Byte1(1) + Bytes2(point));
}
Command CmdLevelBytes(const std::string& levelBytes) {
    RequireLength(levelBytes, kLevelBytes);
    // No letters at all: the three bytes alone follow an earlier "N" or "YK".
    return Make(levelBytes);
}
Command CmdForward() {
    return Make("YL");
}
Command CmdReverse() {
    return Make("YM");
}

Command CmdIdentify() {
    return Make("*IDN?");
}
Command CmdRefReceivers() {
    return Make("Y0Y1");
}
Command CmdMeasSelect() {
    return Make("YZ" + Byte1(0));
}
Command CmdMeasReceivers() {
    return Make("Y2Y3");
}
Command CmdLockStatus() {
    return Make("Y9");
}

Command CmdOutputPhase(std::int32_t phaseWord) {
    return Make("YQ" + Bytes2(phaseWord));
}

Command CmdFrequencyList(std::int32_t address, std::int32_t entries, std::int32_t dwellCode) {
    return Make("YB" + Bytes3(address) + Bytes2(entries) + Bytes2(dwellCode));
}

Command CmdLevelList(std::int32_t address, std::int32_t entries, std::int32_t dwellCode) {
    return Make("X" + Bytes3(address) + Bytes2(entries) + Bytes2(dwellCode));
}

Command CmdPhaseHop(std::int32_t phase1, std::int32_t phase2, std::int32_t dwellCode) {
    return Make("YR" + Bytes2(phase1) + Bytes2(phase2) + Bytes2(dwellCode));
}

Command CmdComplexList(std::int32_t address, std::int32_t entries, std::int32_t dwellCode) {
    return Make("YD" + Bytes3(address) + Bytes2(entries) + Bytes2(dwellCode));
}

// The answer is WaitAck's, so false means the "*" did not arrive; nothing is resent.
bool SendAcked(Session& session, const Command& command) {
    SendUSB(session, command);
    return WaitAck(session);
}

std::string SendRead(Session& session, const Command& command, std::int32_t replyBytes) {
    SendUSB(session, command);
    return ReadUSB(session, replyBytes);
}

// Against "1.7", the reply "1.6" compares lower and gives false, and "1.70" is longer but equal up
// to that point, so it gives true.
bool FirmwareHasSettling(const std::string& versionReply) {
    // std::string compares bytes as unsigned, like a binary text compare.
    return versionReply.compare(kSettlingFirmware) >= 0;
}

} // namespace vesk
