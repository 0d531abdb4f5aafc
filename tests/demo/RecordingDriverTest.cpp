// The recording driver keeps what the program really read, attributed to the
// command that asked for it.

#include "RecordingDriver.h"

#include "instrument/Commands.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "support/FakeFtDriver.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk::test {
namespace {

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b)
        s.push_back(static_cast<char>(x));
    return s;
}

TEST(RecordingDriver, AttributesEachReplyToTheCommandThatAskedForIt) {
    FakeHost host;
    ManualClock clock;
    FakeFtDriver fake(clock);
    RecordingDriver recorder(fake);
    auto s = std::make_unique<Session>(host, clock);
    s->usbLink.driver = &recorder;
    ASSERT_EQ(OpenUSB(*s, kUsbSeriesDescription), "OK");

    // An EEPROM read whose address ends in the letter "V" (86), a version
    // read, a sweep after an unanswered set-up command, and a reply purged
    // unread.
    const std::string eepromAt86 = Bytes({'P', 3, 0, 86});
    fake.Expect(eepromAt86, Bytes({1, 2, 3}));
    fake.Expect("V", "1.7");
    fake.Expect("A", std::string(64, '\x07'));
    fake.Expect(Bytes({'P', 2, 1, 0}), Bytes({9, 8}));
    fake.Expect("Q", "R");

    SendUSB(*s, CmdEepromRead(3, 86));
    EXPECT_EQ(ReadUSB(*s, 3), Bytes({1, 2, 3}));
    SendUSB(*s, CmdVersion());
    EXPECT_EQ(ReadUSB(*s, 3), "1.7");
    SendUSB(*s, CmdSetupTwoPort());
    SendUSB(*s, CmdSweepTwoPort());
    EXPECT_EQ(ReadUSB(*s, 32) + ReadUSB(*s, 32), std::string(64, '\x07'));
    SendUSB(*s, CmdEepromRead(2, 256));
    EXPECT_EQ(ReadUSB(*s, 2), Bytes({9, 8}));
    SendUSB(*s, CmdReady());
    PurgeUSB(*s);

    const auto& ex = recorder.Exchanges();
    ASSERT_EQ(ex.size(), 5u);
    EXPECT_EQ(ex[2].sent, "YEA"); // the set-up has no reply of its own
    EXPECT_EQ(ex[4].sent, "Q");
    EXPECT_EQ(ex[4].received, ""); // purged: the program never saw it

    const auto reads = recorder.EepromReads();
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].address, 86u);
    EXPECT_EQ(reads[0].bytes, Bytes({1, 2, 3}));
    EXPECT_EQ(reads[1].address, 256u);
    // Only the exchange that sent "V" alone is a version reply.
    EXPECT_EQ(recorder.RepliesTo("V", 3), std::vector<std::string>{"1.7"});
    EXPECT_EQ(recorder.RepliesEndingWith('A', 64).size(), 1u);
    EXPECT_TRUE(recorder.RepliesEndingWith('A', 128).empty());

    recorder.ClearTranscript();
    EXPECT_TRUE(recorder.Exchanges().empty());
}

} // namespace
} // namespace vesk::test
