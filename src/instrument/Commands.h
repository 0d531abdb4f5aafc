#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace vesk {

struct Session;

// The instrument's command set. A command is one or two ASCII letters
// followed by argument bytes, with no terminator or checksum: the instrument
// knows each command's length from its letters. Multi-byte fields go most
// significant byte first (16-bit fields as 2 bytes, plan addresses and other
// 24-bit fields as 3). The builders throw RuntimeError 6 (overflow) for a
// field outside its width, before anything is sent.

// --- Replies -------------------------------------------------------------
inline constexpr char kAckByte = '*';
inline constexpr std::int32_t kReadyReplyBytes = 1;         // "Q": "R", "S" or "T"
inline constexpr std::int32_t kVersionReplyBytes = 3;       // "V": such as "1.7"
inline constexpr std::int32_t kVoltagesReplyBytes = 8;      // "T": four 16-bit readings, MSB first
inline constexpr std::int32_t kStatusReplyBytes = 1;        // "I"
inline constexpr std::int32_t kIdentityReplyBytes = 12;     // "*IDN?"
inline constexpr std::int32_t kReceiverWordBytes = 4;       // one receiver word, LSB first
inline constexpr std::int32_t kReceiverWords = 8;           // a0, a3, b0, b3, each re then im
inline constexpr std::int32_t kPointReplyBytes = 32;        // "F" and "YU": one point
inline constexpr std::int32_t kTwoPortPointReplyBytes = 64; // "A": forward, then reverse
inline constexpr std::int32_t kRawBlockBytes = 128;         // 32 raw samples of one receiver
inline constexpr std::int32_t kReceiverPairBytes = 8;       // "Y0Y1", "Y2Y3": one word pair
inline constexpr std::int32_t kEepromBlockBytes = 64;       // "EE" block, back-up read
inline constexpr std::int32_t kPlanPointBytes = 60;         // "B" record
inline constexpr std::int32_t kLevelBytes = 3;              // after "N" or "YK", per point
inline constexpr const char* kAbortReplyTail = "XX";        // the "O" reply ends with it
// The firmware version from which "Yd" exists; versions compare as text.
inline constexpr const char* kSettlingFirmware = "1.7";
// "*IDN?" replies starting with this drawing number come from the Q6 model.
inline constexpr const char* kQ6DrawingNumber = "VK24-10-07";

// Plan memory word addresses.
inline constexpr std::int32_t kSegmentTableAddress = 0;
inline constexpr std::int32_t kPlanStartAddress = 256;
inline constexpr std::int32_t kPlanWordsPerPoint = 30;
inline constexpr std::int32_t kCWPointAddress = 130064;
inline constexpr std::int32_t kDiagnosticPointAddress = 523968;

// Trigger modes sent with "YT".
inline constexpr std::uint8_t kTriggerFree = 0;
inline constexpr std::uint8_t kTriggerPositive = 1;
inline constexpr std::uint8_t kTriggerNegative = 2;
inline constexpr std::uint8_t kTriggerManual = 4;

// --- Commands ------------------------------------------------------------
// A command as it goes to the instrument: its letters and argument bytes.
// Only the builders below make one (through CommandMaker, defined in
// Commands.cpp alone), so a command spelt as text anywhere else, a literal or
// a string held in a variable, does not build. The tests make theirs of any
// bytes through tests/support/TestCommand.h.
class Command {
public:
    const std::string& Bytes() const noexcept { return bytes_; }
    bool operator==(const Command&) const = default;
    // A command compared with the bytes a link or a log saw.
    bool operator==(std::string_view bytes) const { return bytes_ == bytes; }

private:
    friend class CommandMaker;
    friend struct TestCommand;
    explicit Command(std::string bytes) : bytes_(std::move(bytes)) {}
    std::string bytes_;
};

// --- Builders ------------------------------------------------------------
Command CmdReady();                                              // "Q"
Command CmdHello();                                              // "H", ack
Command CmdVersion();                                            // "V"
Command CmdEepromRead(std::int32_t count, std::int32_t address); // "P" n a2
// "EE" 64 a2 data; data must be the 64 bytes of the block.
Command CmdEepromWrite(std::int32_t address, const std::string& data);
// "B" 60 a3 record; record must be the 60 bytes of one plan point.
Command CmdPlanPoint(std::int32_t address, const std::string& record);
// "W" n a3 data: n data bytes into plan memory (1 to 255).
Command CmdPlanWrite(std::int32_t address, const std::string& data);
Command CmdSweepOption(std::int32_t option);      // "YA" b, no reply
Command CmdReturnToStart(std::int32_t option);    // "Y9" b, ack
Command CmdCWMode(bool on, std::int32_t dwellUs); // "Y6" b a2, ack
Command CmdOutputPoint(std::int32_t address);     // "YI" a3
Command CmdSynthConfig(std::uint32_t word);       // "YR" word word (4+4 bytes)
Command CmdReceiverSnapshot();                    // "YU", 32 bytes
Command CmdVoltages();                            // "T", 8 bytes
Command CmdStatus();                              // "I", 1 byte
Command CmdSetupTwoPort();                        // "YE"
Command CmdSetupOneDirection();                   // "Ye"
Command CmdSweepOneDirection();                   // "F"
Command CmdSweepTwoPort();                        // "A"
Command CmdAbort();                               // "O", reply ends "XX"
Command CmdManualTrigger();                       // "D"
Command CmdTriggerMode(std::int32_t mode);        // "YT" b, ack
Command CmdBandwidth(std::int32_t index);         // "YW" b, ack
Command CmdSettling(std::int32_t settling);       // "Yd" b, ack
// "YN" a2: moves the source to a plan point counted from 1.
Command CmdSourcePoint(std::int32_t point);
// "N" p: followed by three level bytes per plan point, in plan order.
Command CmdPortLevel(std::int32_t port);
// "YK" 1 a2: followed by the point's three level bytes; point counted from 1.
Command CmdPointLevel(std::int32_t point);
// The three level bytes of a point (LevelBytes, instrument/Levels.h) sent
// after "N" or "YK"; any other length is refused.
Command CmdLevelBytes(const std::string& levelBytes);
Command CmdForward(); // "YL"
Command CmdReverse(); // "YM"

// Commands of the automation library.
Command CmdIdentify();      // "*IDN?", 12 bytes
Command CmdRefReceivers();  // "Y0Y1", 8 bytes
Command CmdMeasSelect();    // "YZ" 0
Command CmdMeasReceivers(); // "Y2Y3", 8 bytes
Command CmdLockStatus();    // "Y9" alone, 1 byte

// Signal-generator list commands.
Command CmdOutputPhase(std::int32_t phaseWord); // "YQ" a2 (16384 = 360 deg)
// "YB" a3 a2 a2: run a frequency list (dwell code = dwell - 26 us).
Command CmdFrequencyList(std::int32_t address, std::int32_t entries, std::int32_t dwellCode);
// "X" a3 a2 a2: run a level or modulation list.
Command CmdLevelList(std::int32_t address, std::int32_t entries, std::int32_t dwellCode);
// "YR" a2 a2 a2: phase hop on the current CW output (dwell code = dwell - 7 us).
Command CmdPhaseHop(std::int32_t phase1, std::int32_t phase2, std::int32_t dwellCode);
// "YD" a3 a2 a2: run a complex list (dwell code = dwell - 15 us).
Command CmdComplexList(std::int32_t address, std::int32_t entries, std::int32_t dwellCode);

// --- Exchanges -----------------------------------------------------------
// Sends the command and waits for its "*". True when it came.
bool SendAcked(Session& session, const Command& command);
// Sends the command and reads its reply of a known length (shorter when the
// instrument falls silent).
std::string SendRead(Session& session, const Command& command, std::int32_t replyBytes);
// Whether a "V" reply names firmware that knows "Yd" (compared as text, so
// "1.7", "1.8" and "2.0" do and "1.6" or a missing reply do not).
bool FirmwareHasSettling(const std::string& versionReply);

// Field helpers: one byte, a2 and a3, most significant first.
std::string Byte1(std::int32_t value);
std::string Bytes2(std::int32_t value);
std::string Bytes3(std::int32_t value);

} // namespace vesk
