/*
 * Checks that each command builder gives the exact bytes sent over the link, that builders refuse
 * values too wide for their fields, how the firmware version gates the settling command, and that
 * acked and read exchanges go through the scripted link fixture in order.
 */
#include "instrument/Commands.h"

#include "LinkTestSupport.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

// One row: `name` labels a failing row, `built` is what the builder returned, and `bytes` is the
// wire form it must equal.
struct CommandCase {
    const char* name;
    Command built;
    std::string bytes;
};

// Multi-byte fields are big-endian: 8152 = 0x1FD8 goes out as 0x1F, 0xD8; the plan point 256 + 30
// = 286 takes three bytes 0, 1, 30; 500 = 1 x 256 + 244; in the frequency list, 1024 takes three
// bytes 0, 4, 0 and 974 takes two bytes 3, 206. Length-prefixed commands put the payload size
// first: 64 comes before the EEPROM address, and 8 comes before the segment table's three-byte
// address.
TEST(Commands, BuildExactlyTheBytesOnTheWire) {
    const std::string point60(60, '\x5A');
    const std::string block64(64, '\x01');
    const CommandCase cases[] = {
        {"ready", CmdReady(), "Q"},
        {"hello", CmdHello(), "H"},
        {"version", CmdVersion(), "V"},
        {"eeprom read", CmdEepromRead(108, 8152), ByteString({0x50, 108, 0x1F, 0xD8})},
        {"eeprom read serial", CmdEepromRead(8, 154), ByteString({'P', 8, 0, 154})},
        {"eeprom write", CmdEepromWrite(0x1234, block64),
         ByteString({'E', 'E', 64, 0x12, 0x34}) + block64},
        {"plan point", CmdPlanPoint(256 + 30, point60), ByteString({'B', 60, 0, 1, 30}) + point60},
        {"segment table", CmdPlanWrite(0, ByteString({1, 0, 1, 0, 0, 101, 0, 3})),
         ByteString({'W', 8, 0, 0, 0, 1, 0, 1, 0, 0, 101, 0, 3})},
        {"sweep option", CmdSweepOption(0), ByteString({'Y', 'A', 0})},
        {"return to start", CmdReturnToStart(1), ByteString({'Y', '9', 1})},
        {"cw on 500 us", CmdCWMode(true, 500), ByteString({'Y', '6', 1, 1, 244})},
        {"cw off", CmdCWMode(false, 10000), ByteString({'Y', '6', 0, 39, 16})},
        {"cw output point", CmdOutputPoint(kCWPointAddress), ByteString({'Y', 'I', 1, 252, 16})},
        {"diagnostic point", CmdOutputPoint(kDiagnosticPointAddress),
         ByteString({'Y', 'I', 7, 254, 192})},
        {"synth config", CmdSynthConfig(0x12345678u),
         ByteString({'Y', 'R', 0x12, 0x34, 0x56, 0x78, 0x12, 0x34, 0x56, 0x78})},
        {"snapshot", CmdReceiverSnapshot(), "YU"},
        {"voltages", CmdVoltages(), "T"},
        {"status", CmdStatus(), "I"},
        {"two-port setup", CmdSetupTwoPort(), "YE"},
        {"one-direction setup", CmdSetupOneDirection(), "Ye"},
        {"sweep", CmdSweepOneDirection(), "F"},
        {"two-port sweep", CmdSweepTwoPort(), "A"},
        {"abort", CmdAbort(), "O"},
        {"manual trigger", CmdManualTrigger(), "D"},
        {"trigger mode", CmdTriggerMode(kTriggerManual), ByteString({'Y', 'T', 4})},
        {"bandwidth", CmdBandwidth(10), ByteString({'Y', 'W', 10})},
        {"settling", CmdSettling(255), ByteString({'Y', 'd', 255})},
        {"park point 1", CmdSourcePoint(1), ByteString({'Y', 'N', 0, 1})},
        {"park point 6667", CmdSourcePoint(6667), ByteString({'Y', 'N', 26, 11})},
        {"plan level", CmdPortLevel(1), ByteString({'N', 1})},
        {"point level", CmdPointLevel(1), ByteString({'Y', 'K', 1, 0, 1})},
        {"forward", CmdForward(), "YL"},
        {"reverse", CmdReverse(), "YM"},
        {"identify", CmdIdentify(), "*IDN?"},
        {"reference pair", CmdRefReceivers(), "Y0Y1"},
        {"measured select", CmdMeasSelect(), ByteString({'Y', 'Z', 0})},
        {"measured pair", CmdMeasReceivers(), "Y2Y3"},
        {"lock status", CmdLockStatus(), "Y9"},
        {"phase", CmdOutputPhase(16384), ByteString({'Y', 'Q', 64, 0})},
        {"frequency list", CmdFrequencyList(1024, 3, 974),
         ByteString({'Y', 'B', 0, 4, 0, 0, 3, 3, 206})},
        {"level list", CmdLevelList(1024, 2, 9), ByteString({'X', 0, 4, 0, 0, 2, 0, 9})},
        {"phase hop", CmdPhaseHop(0, 8192, 93), ByteString({'Y', 'R', 0, 0, 32, 0, 0, 93})},
        {"complex list", CmdComplexList(1024, 16, 85),
         ByteString({'Y', 'D', 0, 4, 0, 0, 16, 0, 85})},
    };
    // Every row is checked even after one fails, and its name is carried into the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.bytes) << c.name;
}

// Each value is one past what its field holds: 256 for a one-byte count, 65536 for a two-byte
// address, and 16777216 = 2^24 for a three-byte point. Negatives are refused too, as are a 59-byte
// point payload, a 65-byte EEPROM block, and plan tables of 256 bytes or of none.
TEST(Commands, RefuseFieldsOutsideTheirWidth) {
    EXPECT_THROW(CmdEepromRead(256, 0), RuntimeError);
    EXPECT_THROW(CmdEepromRead(8, 65536), RuntimeError);
    EXPECT_THROW(CmdOutputPoint(16777216), RuntimeError);
    EXPECT_THROW(CmdSourcePoint(-1), RuntimeError);
    EXPECT_THROW(CmdBandwidth(-1), RuntimeError);
    EXPECT_THROW(CmdPlanPoint(256, std::string(59, '\0')), RuntimeError);
    EXPECT_THROW(CmdEepromWrite(0, std::string(65, '\0')), RuntimeError);
    EXPECT_THROW(CmdPlanWrite(0, std::string(256, '\0')), RuntimeError);
    EXPECT_THROW(CmdPlanWrite(0, ""), RuntimeError);
}

// Malformed version strings, such as an empty one or "1.", count as too old.
TEST(Commands, SettlingNeedsFirmwareOneSevenOrLater) {
    EXPECT_FALSE(FirmwareHasSettling("1.6"));
    EXPECT_FALSE(FirmwareHasSettling(""));
    EXPECT_FALSE(FirmwareHasSettling("1."));
    EXPECT_TRUE(FirmwareHasSettling("1.7"));
    EXPECT_TRUE(FirmwareHasSettling("1.8"));
    EXPECT_TRUE(FirmwareHasSettling("2.0"));
}

using CommandExchangeTest = LinkFixture;

// The scripted driver answers "*" to the bandwidth command, which SendAcked reports as true, then
// "1.7" to V, read to the version reply length. `written` holds both commands back to back, in the
// order sent.
TEST_F(CommandExchangeTest, AckedAndReadExchanges) {
    OpenLink();
    driver.Expect("YW\x03", "*");
    EXPECT_TRUE(SendAcked(session, CmdBandwidth(3)));
    driver.Expect("V", "1.7");
    EXPECT_EQ(SendRead(session, CmdVersion(), kVersionReplyBytes), "1.7");
    EXPECT_EQ(driver.written, "YW\x03V");
}

} // namespace
} // namespace vesk::test
