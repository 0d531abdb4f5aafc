/*
 * Tests the USB link's open, close, send, read, queue, ready-check, demo routing and
 * acknowledgement calls against a scripted FakeFtDriver and a ManualClock, so every wait can be
 * measured exactly with Since. Each test works on a LinkFixture session whose usbLink uses the
 * fake driver, and most first call OpenLink, either with no argument or with LinkFlavour::Server,
 * whose sends, reads and guards behave differently. Scripts such as openResults, writeFailures,
 * shortWrites, readResults and Expect choose which driver calls fail and what the device answers.
 * The recorded calls, writes and written fields then check both the order of driver operations and
 * the bytes that reached it.
 */
#include "instrument/UsbLink.h"

#include "LinkTestSupport.h"
#include "instrument/FtDriver.h"
#include "support/TestCommand.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using UsbOpenTest = LinkFixture;

// The recovery's own waits: 100 ms after the cycle, 2000 ms before the
// reopen (each wait runs 1 ms past its deadline).
constexpr std::int64_t kRecoveryMs = 101 + 2001;
// Matches the 4000 ms read and write timeouts the open configures, so one silent read pass
// advances the clock by exactly this much.
constexpr std::int64_t kTimeoutMs = 4000;

// A good open by description issues OpenEx and then four configuration calls in a fixed order:
// 512-byte transfer sizes, latency 1, and RTS/CTS flow with xon 17 and xoff 19.
TEST_F(UsbOpenTest, ConfiguresTheBridgeAndRemembersTheDescription) {
    EXPECT_EQ(OpenUSB(session, kUsbSeriesDescription), "OK");
    EXPECT_EQ(driver.calls,
              (std::vector<std::string>{"OpenEx:VeskVNA Series Analyzer:desc", "SetTimeouts",
                                        "SetUSBParameters", "SetLatencyTimer", "SetFlowControl"}));
    EXPECT_EQ(driver.readTimeoutMs, 4000u);
    EXPECT_EQ(driver.writeTimeoutMs, 4000u);
    EXPECT_EQ(driver.inSize, 512u);
    EXPECT_EQ(driver.outSize, 512u);
    EXPECT_EQ(driver.latency, 1);
    EXPECT_EQ(driver.flow, kFtFlowRtsCts);
    EXPECT_EQ(driver.xon, 17);
    EXPECT_EQ(driver.xoff, 19);
    EXPECT_EQ(session.usbLink.USBDeviceName, "VeskVNA Series Analyzer");
    EXPECT_EQ(session.usbLink.USBHandle, driver.lastHandle);
}

// The first OpenEx fails and the second succeeds, with a Close and CyclePort in between, and the
// description passed in is stored rather than the series default.
TEST_F(UsbOpenTest, RetriedOpenClosesAndCyclesFirstThenRecordsTheDescription) {
    driver.openResults = {FtStatus::DeviceNotFound, FtStatus::Ok};
    EXPECT_EQ(OpenUSB(session, "VeskVNA Q6"), "OK");
    ASSERT_GE(driver.calls.size(), 4u);
    EXPECT_EQ(driver.calls[0], "OpenEx:VeskVNA Q6:desc");
    EXPECT_EQ(driver.calls[1], "Close");
    EXPECT_EQ(driver.calls[2], "CyclePort");
    EXPECT_EQ(driver.calls[3], "OpenEx:VeskVNA Q6:desc");
    EXPECT_EQ(session.usbLink.USBDeviceName, "VeskVNA Q6");
}

// With both opens failing, no Set call is made and the old name "before" stays, so the name is
// stored only after a successful open.
TEST_F(UsbOpenTest, TwoFailedOpensAnswerOpenFailedAndConfigureNothing) {
    session.usbLink.USBDeviceName = "before";
    driver.openResults = {FtStatus::DeviceNotFound, FtStatus::DeviceNotFound};
    EXPECT_EQ(OpenUSB(session, kUsbSeriesDescription), "Open Failed");
    EXPECT_EQ(driver.Count("Set"), 0);
    EXPECT_EQ(session.usbLink.USBDeviceName, "before");
}

// Each case pairs a pointer to a FakeFtDriver result field with the expected answer; every round
// builds a new clock, driver and session, so no case sees another's state.
TEST_F(UsbOpenTest, ConfigurationFailuresNameTheirStepAndCloseTheDevice) {
    struct Case {
        FtStatus FakeFtDriver::* step;
        const char* answer;
    };
    const Case cases[] = {
        {&FakeFtDriver::setTimeoutsResult, "SetTimeouts Failed"},
        {&FakeFtDriver::setUsbParametersResult, "Set USB Failed"},
        {&FakeFtDriver::setLatencyResult, "Latency Timer Set Failed"},
        {&FakeFtDriver::setFlowResult, "Flow Control Set Failed"},
    };
    for (const Case& c : cases) {
        ManualClock clk;
        FakeFtDriver drv(clk);
        Session s(host, clk);
        s.usbLink.driver = &drv;
        // Writing through the member pointer makes only that one configuration step fail.
        drv.*(c.step) = FtStatus::OtherError;
        EXPECT_EQ(OpenUSB(s, kUsbSeriesDescription), c.answer);
        // An empty open set shows the failed step's clean-up close released the handle.
        EXPECT_TRUE(drv.open.empty()) << c.answer;
        EXPECT_EQ(drv.calls.back(), "Close") << c.answer;

        // The same failure with a clean-up close that fails too.
        ManualClock clk2;
        FakeFtDriver drv2(clk2);
        Session s2(host, clk2);
        s2.usbLink.driver = &drv2;
        drv2.*(c.step) = FtStatus::OtherError;
        // When the clean-up close also fails, its answer replaces the step's own answer.
        drv2.closeResults = {FtStatus::OtherError};
        EXPECT_EQ(OpenUSB(s2, kUsbSeriesDescription), "Close Failed") << c.answer;
    }
}

// Opening by serial passes the serial to OpenEx and leaves USBDeviceName unchanged, here empty.
TEST_F(UsbOpenTest, OpenBySerialUsesTheSerialAndRecordsNoDescription) {
    session.usbLink.USBDeviceName = "";
    EXPECT_EQ(OpenBySerialUSB(session, "VK1234"), "OK");
    EXPECT_EQ(driver.calls.front(), "OpenEx:VK1234:serial");
    EXPECT_EQ(session.usbLink.USBDeviceName, "");
}

TEST_F(UsbOpenTest, CloseAndCyclePortReportFailures) {
    ASSERT_EQ(OpenUSB(session, kUsbSeriesDescription), "OK");
    driver.cyclePortResult = FtStatus::OtherError;
    EXPECT_EQ(CyclePortUSB(session), "Error");
    EXPECT_EQ(CloseUSB(session), "OK");
    // After one successful close the handle is invalid, so closing again reports failure.
    EXPECT_EQ(CloseUSB(session), "Close Failed"); // the handle is gone
}

// With a null driver every call gives its failure value: error strings, an empty read and a zero
// queue count.
TEST_F(UsbOpenTest, WithoutADriverEverythingFailsSoftly) {
    session.usbLink.driver = nullptr;
    EXPECT_EQ(OpenUSB(session, kUsbSeriesDescription), "Open Failed");
    EXPECT_EQ(CloseUSB(session), "Close Failed");
    EXPECT_EQ(CyclePortUSB(session), "Error");
    EXPECT_EQ(SendUSB(session, CmdReady()), "Error");
    EXPECT_EQ(ReadUSB(session, 3), "");
    EXPECT_EQ(USBQueueCount(session), 0);
    EXPECT_EQ(PurgeUSB(session), "Error");
}

using UsbSendTest = LinkFixture;

TEST_F(UsbSendTest, DesktopWritesOneBytePerCall) {
    OpenLink();
    // 8152 is 0x1FD8, so after "P" and 108 the address goes high byte first: 0x1F × 256 + 0xD8 =
    // 7936 + 216 = 8152, each byte in its own write.
    EXPECT_EQ(SendUSB(session, CmdEepromRead(108, 8152)), "OK");
    EXPECT_EQ(driver.writes, (std::vector<std::string>{"P", ByteString({108}), ByteString({0x1F}),
                                                       ByteString({0xD8})}));
}

TEST_F(UsbSendTest, AByteFailingOnceIsResentAfterTheRecovery) {
    OpenLink();
    // writeFailures is keyed by the byte's offset in everything written so far, so offset 2 fails
    // the write of 'C' once.
    driver.writeFailures[2] = 1;
    const auto mark = clock.NowMs();
    EXPECT_EQ(SendUSB(session, RawCommand("ABCDE")), "OK");
    EXPECT_EQ(driver.written, "ABCDE");
    EXPECT_EQ(driver.Count("CyclePort"), 1);
    // One recovery takes at least 101 + 2001 = 2102 ms, and the host gets one event-processing
    // call during it.
    EXPECT_GE(Since(mark), kRecoveryMs);
    EXPECT_EQ(host.doEventsCount, 1);
}

TEST_F(UsbSendTest, AByteFailingTwiceEndsTheCommand) {
    OpenLink();
    // The retried 'C' fails again after the single recovery, so the command stops with only "AB"
    // written.
    driver.writeFailures[2] = 2;
    EXPECT_EQ(SendUSB(session, RawCommand("ABCDE")), "Error");
    EXPECT_EQ(driver.written, "AB");
    EXPECT_EQ(driver.Count("CyclePort"), 1);
}

TEST_F(UsbSendTest, AWriteThatMovedNoByteCountsAsFailed) {
    OpenLink();
    // A write that moves zero bytes is treated as a failure: the 'T' at offset 1 gets a recovery
    // and is resent.
    driver.shortWrites[1] = 1;
    EXPECT_EQ(SendUSB(session, RawCommand("YT")), "OK");
    EXPECT_EQ(driver.written, "YT");
    EXPECT_EQ(driver.Count("CyclePort"), 1);

    // "YT" used offsets 0 and 1, so "YW" puts 'Y' at 2 and 'W' at 3, and the 'W' fails twice.
    driver.shortWrites[3] = 2;
    EXPECT_EQ(SendUSB(session, RawCommand("YW")), "Error");
    EXPECT_EQ(driver.written, "YTY");
}

// The server flavour sends the whole command in one write, and after a recovery it retries the
// whole command; two failures leave none of it written.
TEST_F(UsbSendTest, LibraryWritesTheWholeCommandAtOnceAndRetriesItWhole) {
    OpenLink(LinkFlavour::Server);
    EXPECT_EQ(SendUSB(session, CmdRefReceivers()), "OK");
    EXPECT_EQ(driver.writes, (std::vector<std::string>{"Y0Y1"}));

    driver.writeFailures[4] = 1;
    EXPECT_EQ(SendUSB(session, CmdReceiverSnapshot()), "OK");
    EXPECT_EQ(driver.writes.back(), "YU");
    EXPECT_EQ(driver.Count("CyclePort"), 1);

    driver.writeFailures[6] = 2;
    EXPECT_EQ(SendUSB(session, CmdReady()), "Error");
    EXPECT_EQ(driver.written, "Y0Y1YU");
}

using UsbReadTest = LinkFixture;

// 20 of 32 bytes arrive; reading one byte per call takes 20 good calls and one that times out
// after 4000 ms, and a partial reply causes no recovery.
TEST_F(UsbReadTest, AShortReplyComesBackAfterOneTimeoutWithoutRecovery) {
    OpenLink();
    driver.Queue(std::string(20, 'x'));
    const auto mark = clock.NowMs();
    EXPECT_EQ(ReadUSB(session, 32), std::string(20, 'x'));
    EXPECT_EQ(Since(mark), kTimeoutMs);
    EXPECT_EQ(driver.Count("CyclePort"), 0);
    EXPECT_EQ(driver.readCalls, 21); // one call per byte, the last one timed out
}

// Silence costs one timed-out pass, a recovery that cycles, reopens and purges, and a second
// timed-out pass: 4000 + 2102 + 4000 = 10102 ms.
TEST_F(UsbReadTest, SilenceCostsATimeoutTheRecoveryAndASecondTimeout) {
    OpenLink();
    const auto mark = clock.NowMs();
    EXPECT_EQ(ReadUSB(session, 1), "");
    EXPECT_EQ(Since(mark), kTimeoutMs + kRecoveryMs + kTimeoutMs);
    EXPECT_EQ(driver.Count("CyclePort"), 1);
    EXPECT_EQ(driver.Count("OpenEx"), 1);
    EXPECT_TRUE(host.messages.empty()); // the reopen worked
    EXPECT_EQ(driver.Count("Purge"), 2);

    // The link is usable afterwards.
    driver.Queue("abcd");
    EXPECT_EQ(ReadUSB(session, 4), "abcd");
}

// A zero-byte request returns at once, with no driver read and no recovery.
TEST_F(UsbReadTest, ReadingNothingNeitherReadsNorRecovers) {
    OpenLink();
    EXPECT_EQ(ReadUSB(session, 0), "");
    EXPECT_EQ(driver.readCalls, 0);
    EXPECT_EQ(driver.Count("CyclePort"), 0);
}

// IoError counts as a good read, so 'a' and 'b' arrive; OtherError on the third call ends the pass
// without recovery and leaves "cde" queued for the next read.
TEST_F(UsbReadTest, IoErrorStatusCountsAsSuccessOtherErrorsEndThePass) {
    OpenLink();
    driver.Queue("abcde");
    driver.readResults = {FtStatus::IoError, FtStatus::Ok, FtStatus::OtherError};
    EXPECT_EQ(ReadUSB(session, 5), "ab");
    EXPECT_EQ(driver.Count("CyclePort"), 0);
    EXPECT_EQ(ReadUSB(session, 3), "cde");
}

// All four opens fail: the replug message appears once, with an empty caption and an OK button,
// and then one more open is tried by the stored description.
TEST_F(UsbReadTest, FailedReopenInTheRecoveryAsksTheUserThenTriesOnce) {
    OpenLink();
    driver.openResults = {FtStatus::DeviceNotFound, FtStatus::DeviceNotFound,
                          FtStatus::DeviceNotFound, FtStatus::DeviceNotFound};
    const auto mark = clock.NowMs();
    EXPECT_EQ(ReadUSB(session, 1), "");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, kUsbReplugMessage);
    EXPECT_EQ(host.messages[0].caption, "");
    EXPECT_EQ(host.messages[0].buttons, MsgButtons::OK);
    // Two open attempts, each retried once, by the recorded description.
    EXPECT_EQ(driver.Count("OpenEx:VeskVNA Series Analyzer"), 4);
    // Device closed: the second pass fails at once instead of timing out.
    EXPECT_EQ(Since(mark), kTimeoutMs + kRecoveryMs + 201);
}

// In the server flavour the same failing reopens show no message, and the recovery takes
// kRecoveryMs + 401 ms.
TEST_F(UsbReadTest, LibraryRecoveryShowsNothingAndWaitsLonger) {
    OpenLink(LinkFlavour::Server);
    driver.openResults = {FtStatus::DeviceNotFound, FtStatus::DeviceNotFound,
                          FtStatus::DeviceNotFound, FtStatus::DeviceNotFound};
    const auto mark = clock.NowMs();
    RecoverUSB(session);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(Since(mark), kRecoveryMs + 401);
}

// After an open by serial no description is stored, so the reopen asks for an empty description,
// seen as "OpenEx::desc", four times.
TEST_F(UsbReadTest, LibraryRecoveryAfterAnOpenBySerialHasNoDescriptionToReopen) {
    session.usbLink.flavour = LinkFlavour::Server;
    ASSERT_EQ(OpenBySerialUSB(session, "VK1234"), "OK");
    // The server recovery only acts on a link marked open, so the flag is set by hand here.
    session.usbLink.UsbOpen = true;
    driver.calls.clear();
    RecoverUSB(session);
    // Two attempts by an empty description, each retried once, all failing.
    EXPECT_EQ(driver.Count("OpenEx::desc"), 4);
    EXPECT_TRUE(host.messages.empty());
}

// The server flavour reads in bulk: 64 queued bytes come back in a single call.
TEST_F(UsbReadTest, LibraryReadsInBulkUntilAllArrivedOrSilence) {
    OpenLink(LinkFlavour::Server);
    driver.Queue(std::string(64, 'a'));
    EXPECT_EQ(ReadUSB(session, 64), std::string(64, 'a'));
    EXPECT_EQ(driver.readCalls, 1);

    driver.readCalls = 0;
    driver.Queue(std::string(20, 'b'));
    const auto mark = clock.NowMs();
    EXPECT_EQ(ReadUSB(session, 32), std::string(20, 'b'));
    // 20 of 32 bytes come in one call and the next call returns empty; each call costs one
    // timeout, and the silence after a partial reply causes no recovery.
    EXPECT_EQ(driver.readCalls, 2); // the second call came back empty
    EXPECT_EQ(Since(mark), 2 * kTimeoutMs);
    EXPECT_EQ(driver.Count("CyclePort"), 0);
}

using UsbQueueTest = LinkFixture;

// The queue count comes from the driver's queue status, and a failing status reads as 0.
TEST_F(UsbQueueTest, QueueCountAndPurge) {
    OpenLink();
    driver.Queue("12345");
    EXPECT_EQ(USBQueueCount(session), 5);
    driver.queueStatusResult = FtStatus::OtherError;
    EXPECT_EQ(USBQueueCount(session), 0);

    EXPECT_EQ(PurgeUSB(session), "OK");
    // A purge issues Purge:1 and then Purge:2, and stops after the first one that fails.
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"Purge:1", "Purge:2"}));
    EXPECT_TRUE(driver.incoming.empty());

    driver.calls.clear();
    driver.purgeResults = {FtStatus::OtherError};
    EXPECT_EQ(PurgeUSB(session), "Error");
    EXPECT_EQ(driver.calls, (std::vector<std::string>{"Purge:1"}));
}

using ReadyCheckTest = LinkFixture;

// R, S and T are each accepted: the check writes a single "Q", returns the reply and clears
// NoResponse; the final CloseUSB lets the next round's OpenLink start fresh.
TEST_F(ReadyCheckTest, AnyOfTheThreeReadyLettersPasses) {
    for (const char* letter : {"R", "S", "T"}) {
        OpenLink();
        driver.readyReply = letter;
        driver.written.clear();
        session.usbLink.NoResponse = true;
        EXPECT_EQ(CheckInstrument(session), letter);
        EXPECT_FALSE(session.usbLink.NoResponse);
        EXPECT_EQ(driver.written, "Q");
        CloseUSB(session);
    }
}

// A wrong reply "?" leads to a reopen by the model name "VeskVNA Q6", with a full reconfigure and
// purge, and then a second "Q" that is answered "R".
TEST_F(ReadyCheckTest, WrongReplyReopensByModelNameThenAsksAgain) {
    OpenLink();
    driver.Expect("Q", "?");
    driver.Expect("Q", "R");
    const auto mark = clock.NowMs();
    EXPECT_EQ(CheckInstrument(session), "R");
    EXPECT_FALSE(session.usbLink.NoResponse);
    EXPECT_EQ(driver.written, "QQ");
    // The model-name open is refused while the link is open, so the old
    // handle is closed and cycled, then the open succeeds.
    const std::vector<std::string> expected{"OpenEx:VeskVNA Q6:desc",
                                            "Close",
                                            "CyclePort",
                                            "OpenEx:VeskVNA Q6:desc",
                                            "SetTimeouts",
                                            "SetUSBParameters",
                                            "SetLatencyTimer",
                                            "SetFlowControl",
                                            "Purge:1",
                                            "Purge:2"};
    EXPECT_EQ(driver.calls, expected);
    EXPECT_EQ(Since(mark), 501);
    EXPECT_EQ(session.usbLink.USBDeviceName, "VeskVNA Q6");
}

// Two paths end in "E" with NoResponse set: a failed reopen after "X", so no second "Q" is sent,
// or a good reopen followed by a second wrong reply.
TEST_F(ReadyCheckTest, FailedReopenOrSecondWrongReplySetsNoResponse) {
    OpenLink();
    driver.Expect("Q", "X");
    driver.openResults = {FtStatus::DeviceNotFound, FtStatus::DeviceNotFound};
    EXPECT_EQ(CheckInstrument(session), "E");
    EXPECT_TRUE(session.usbLink.NoResponse);
    EXPECT_EQ(driver.written, "Q");

    driver.Expect("Q", "X");
    driver.Expect("Q", "Y");
    EXPECT_EQ(CheckInstrument(session), "E");
    EXPECT_TRUE(session.usbLink.NoResponse);
}

using DemoRoutingTest = LinkFixture;

// With demo mode on and the instrument found, sends, reads, counts and purges all go to the
// emulator and never to the driver.
TEST_F(DemoRoutingTest, EveryExchangeGoesToTheEmulator) {
    session.usbLink.DemoModeOn = true;
    session.usbLink.InstrumentFound = true;
    demo.pending = "XYZ";

    EXPECT_EQ(SendUSB(session, CmdVersion()), "OK");
    // An empty command answers Error but still reaches the emulator as "".
    EXPECT_EQ(SendUSB(session, RawCommand("")), "Error");
    EXPECT_EQ(USBQueueCount(session), 3);
    EXPECT_EQ(ReadUSB(session, 2), "XY");
    EXPECT_EQ(PurgeUSB(session), "OK");
    EXPECT_EQ(demo.purges, 1);
    EXPECT_EQ(USBQueueCount(session), 0);

    session.usbLink.NoResponse = true;
    CheckInstrument(session);
    EXPECT_FALSE(session.usbLink.NoResponse);
    // The ready check sends no "Q" to the emulator, and WaitAck answers true without any read.
    EXPECT_TRUE(WaitAck(session));

    EXPECT_EQ(demo.sent, (std::vector<std::string>{"V", ""}));  // no "Q" from the ready check
    EXPECT_EQ(demo.readCounts, (std::vector<std::int32_t>{2})); // no read for the ack
    EXPECT_TRUE(driver.calls.empty());
    EXPECT_EQ(driver.readCalls, 0);
}

// The server flavour ignores DemoModeOn: both "V" and the ready check's "Q" reach the driver.
TEST_F(DemoRoutingTest, TheLibraryHasNoDemoMode) {
    OpenLink(LinkFlavour::Server);
    session.usbLink.DemoModeOn = true;
    driver.readyReply = "R";
    SendUSB(session, CmdVersion());
    EXPECT_EQ(CheckInstrument(session), "R");
    EXPECT_TRUE(demo.sent.empty());
    EXPECT_EQ(driver.written, "VQ");
}

using WaitAckTest = LinkFixture;

// In the default flavour WaitAck reads nothing while InstrumentFound is false; once it is true,
// "*" passes and "#" fails.
TEST_F(WaitAckTest, NeedsTheLinkAndAStar) {
    OpenLink();
    session.usbLink.InstrumentFound = false;
    driver.Queue("*");
    EXPECT_FALSE(WaitAck(session));
    EXPECT_EQ(driver.readCalls, 0);

    session.usbLink.InstrumentFound = true;
    EXPECT_TRUE(WaitAck(session));
    driver.Queue("#");
    EXPECT_FALSE(WaitAck(session));
}

// A missing ack costs the same as a silent read: 10102 ms.
TEST_F(WaitAckTest, AMissingStarCostsTwoTimeoutsAndARecovery) {
    OpenLink();
    const auto mark = clock.NowMs();
    EXPECT_FALSE(WaitAck(session));
    EXPECT_EQ(Since(mark), kTimeoutMs + kRecoveryMs + kTimeoutMs);
}

// The server flavour guards on UsbOpen, not on InstrumentFound.
TEST_F(WaitAckTest, LibraryGuardsOnUsbOpen) {
    OpenLink(LinkFlavour::Server);
    session.usbLink.InstrumentFound = false;
    driver.Queue("*");
    EXPECT_TRUE(WaitAck(session));
    session.usbLink.UsbOpen = false;
    driver.Queue("*");
    EXPECT_FALSE(WaitAck(session));
}

// The library's link once its client closed it (or before it opened one):
// every exchange fails at once, with no driver call, so neither the ready
// check nor the recovery opens the device behind the client's back, and no
// box is shown.
TEST_F(WaitAckTest, ALibraryLinkNotHeldOpenReachesNoDevice) {
    OpenLink(LinkFlavour::Server);
    session.usbLink.UsbOpen = false;
    driver.Queue("R*");
    const auto mark = clock.NowMs();
    // A receive buffer for the two raw-read variants, which must both return 0 without a driver
    // call.
    char word[4] = {};
    EXPECT_EQ(CheckInstrument(session), "E");
    EXPECT_TRUE(session.usbLink.NoResponse);
    EXPECT_EQ(SendUSB(session, CmdReady()), "Error");
    EXPECT_EQ(ReadUSB(session, 1), "");
    EXPECT_EQ(ReadUSBInto(session, word, 1), 0);
    EXPECT_EQ(ReadUSBWords(session, word, 1, 4), 0);
    EXPECT_EQ(USBQueueCount(session), 0);
    EXPECT_EQ(PurgeUSB(session), "Error");
    RecoverUSB(session);
    EXPECT_EQ(driver.calls, std::vector<std::string>{});
    // No time passes: not even the recovery's waits run.
    EXPECT_EQ(Since(mark), 0);
    EXPECT_TRUE(host.messages.empty());
}

} // namespace
} // namespace vesk::test
