// The virtual instrument on the wire: command framing and replies, the
// bridge's driver calls, and the faults it can be told to make.

#include "instrument/FtDriver.h"
#include "setup/SetupState.h"
#include "sim/SimTestKit.h"

#include <gmock/gmock.h>

#include <algorithm>

namespace vesk::sim::test {
namespace {

using ::testing::IsEmpty;

TEST(SimWire, CommandsAnswerWithTheirReplies) {
    struct Case {
        std::string command;
        std::string reply; // expected exactly
    };
    const Case cases[] = {
        {"Q", "R"},
        {"H", "*"},
        {"V", "1.7"},
        {"YT" + Bytes({4}), "*"},
        {"YW" + Bytes({3}), "*"},
        {"Yd" + Bytes({25}), "*"},
        {"Y6" + Bytes({1}) + Be(700, 2), "*"},
        {"W" + Bytes({8}) + Be(0, 3) + Bytes({1}) + Be(256, 3) + Be(2, 2) + Bytes({0, 3}), "*"},
        {"B" + Bytes({60}) + Be(256, 3) + std::string(60, '\0'), "*"},
        {"EE" + Bytes({64}) + Be(200, 2) + std::string(64, 'x'), "*"},
        {"YA" + Bytes({0}) + "Y9" + Bytes({1}), "*"},
        {"P" + Bytes({11}) + Be(0, 2), "VK24-10-07 "},
        {"*IDN?", "VK24-10-07 \n"},
    };
    Bench b;
    for (const auto& c : cases) {
        b.Send(c.command);
        // Reading exactly the expected length and then requiring an empty queue means a reply that
        // is too long fails as well as one that differs.
        EXPECT_EQ(b.Read(c.reply.size()), c.reply) << c.command;
        EXPECT_EQ(b.Queue(), 0u) << c.command;
    }
    // All cases ran on one Bench, so these fields show what the commands left behind: trigger mode
    // 4, bandwidth index 3, settling 25 and dwell 700 come from the arguments sent above.
    const auto st = b.vi.Status();
    EXPECT_EQ(st.triggerMode, 4);
    EXPECT_EQ(st.bandwidthIndex, 3);
    EXPECT_EQ(st.extraSettling, 25);
    EXPECT_TRUE(st.cwMode);
    EXPECT_EQ(st.dwellUs, 700);
    EXPECT_TRUE(st.returnToStart);
    EXPECT_EQ(b.vi.Eeprom()[200], 'x');
    // An empty anomaly list shows that every byte of every case was taken as part of a known
    // command.
    EXPECT_THAT(b.vi.Anomalies(), IsEmpty());

    // Commands without a reply answer nothing.
    for (const std::string& c : {std::string("YL"), std::string("YM"), std::string("YE"),
                                 std::string("Ye"), "YN" + Be(1, 2), "YZ" + Bytes({0}),
                                 "YR" + Be(4736848, 4) + Be(4736848, 4), "YA" + Bytes({0})}) {
        b.Send(c);
        // The clock is run 1000 ms so that a reply would have time to arrive; polling at once
        // could show an empty queue even if a reply were on its way.
        b.clock.Advance(1000);
        EXPECT_EQ(b.Queue(), 0u) << c;
    }
    // These states come only from the commands that answer nothing: "YR" with two 4-byte values is
    // what sets synthConfigured.
    EXPECT_TRUE(b.vi.Status().reverse);
    EXPECT_EQ(b.vi.Status().setup, 'e');
    EXPECT_TRUE(b.vi.Status().synthConfigured);
}

TEST(SimWire, CommandsMayArriveInPiecesAndTogether) {
    Bench b;
    const std::string cmds = "Q" + ("P" + Bytes({3}) + Be(11, 2)) + "V" + "H";
    // Sending one byte per write checks that a command split across writes is framed the same as a
    // whole one.
    for (char c : cmds)
        b.Send(std::string(1, c));
    // The lengths are 1 for "Q", 3 for the three EEPROM bytes that "P" asks for, 3 for "V" and 1
    // for "H", so 8 bytes in all.
    EXPECT_EQ(b.Read(1 + 3 + 3 + 1), "RQ6A1.7*");
    b.Send("QQ");
    // Two commands in one write are answered back to back.
    EXPECT_EQ(b.Read(2), "RR");
}

TEST(SimWire, ReadyLetterAndVersionAreSettable) {
    Bench b;
    b.vi.SetReadyReply('T');
    b.vi.SetVersion("1.6");
    b.Send("QV");
    EXPECT_EQ(b.Read(4), "T1.6");
    // Before 1.7 there is no "Yd": the instrument skips it and its argument
    // byte is taken as a command of its own (here an unknown one).
    b.Send("Yd" + Bytes({0}) + "Q");
    EXPECT_EQ(b.Read(1), "T");
    // The two anomalies are the unsupported "Yd" and its argument byte 0, which is read as a
    // command.
    EXPECT_EQ(b.vi.Anomalies().size(), 2u);
}

TEST(SimWire, Y9IsTheSweepOptionAfterYAAndTheStatusQueryElsewhere) {
    Bench b;
    b.ConfigureSynths();
    b.UploadPlan({1e9});
    b.Send("YN" + Be(1, 2));
    b.Send("Y9");
    // "YN" with 1 follows a one-point plan upload, so a point is in place when "Y9" is sent
    // without a preceding "YA".
    EXPECT_EQ(b.Read(1), std::string(1, '\0')); // both synthesisers locked
    b.Send("I");
    EXPECT_EQ(b.Read(1), std::string(1, '\x07'));
    // After "YA", "Y9" takes an argument byte and answers only the acknowledgement, not a status
    // byte.
    b.Send("YA" + Bytes({0}) + "Y9" + Bytes({0}));
    EXPECT_EQ(b.Read(1), "*");
    // Unconfigured synthesisers lock nothing.
    Bench cold;
    cold.UploadPlan({1e9});
    cold.Send("YN" + Be(1, 2) + "I" + "Y9");
    // "I" answers before "Y9" here, so the first byte is the status byte and the second is Y9's
    // answer without configured synthesisers.
    EXPECT_EQ(cold.Read(2), Bytes({0, 3}));
}

TEST(SimWire, UnknownBytesAreSkippedAndLogged) {
    Bench b;
    b.Send(Bytes({0x00, 0xFF}) + "Yq" + "E" + "Q");
    EXPECT_EQ(b.Read(1), "R");
    // There are four anomalies: 0x00, 0xFF, "Yq" and "E". Only "Q" answered, as the single "R"
    // read shows.
    EXPECT_EQ(b.vi.Anomalies().size(), 4u);
    // A broken identification query: the "*" is skipped, "I" answers its
    // status byte, "D" finds no sweep to trigger, "Q" is answered.
    b.Send("*IDQ");
    EXPECT_EQ(b.Read(2), Bytes({0}) + "R");
}

TEST(SimWire, TheCommandLogKeepsTheLatestCommandsWithinItsBound) {
    Bench b;
    const std::size_t kept = VirtualInstrument::kKeptCommands;
    // Past the first batch dropped, and one command into the next.
    const std::size_t sent = 2 * kept + 1;
    for (std::size_t left = sent; left > 0;) {
        // The stream is sent in chunks of at most 4000 bytes, and each chunk's replies are read
        // before the next chunk goes out.
        const std::size_t n = std::min<std::size_t>(left, 4000);
        b.Send(std::string(n, 'Q'));
        ASSERT_EQ(b.Read(n), std::string(n, 'R'));
        left -= n;
    }
    b.Send("V");
    EXPECT_EQ(b.Read(3), "1.7");
    const auto& log = b.vi.CommandLog();
    EXPECT_GE(log.size(), kept);
    EXPECT_LE(log.size(), 2 * kept);
    // Every command is either still in the log or counted as dropped. With kept K, that is 2K+1 of
    // "Q" plus the "V", or 2K+2 in all.
    EXPECT_EQ(log.size() + b.vi.DroppedCommands(), sent + 1);
    EXPECT_EQ(log.back(), "V");
    // The front is still "Q" because more than one command survived the drops.
    EXPECT_EQ(log.front(), "Q");
    b.vi.ClearLogs();
    EXPECT_THAT(b.vi.CommandLog(), IsEmpty());
    EXPECT_EQ(b.vi.DroppedCommands(), 0u);
}

TEST(SimWire, PhaseHopAndConfigurationShareTheirLetters) {
    Bench b;
    // Three 2-byte values framed as a phase hop leave the synthesisers unconfigured. The "Q" being
    // answered shows that all six argument bytes were consumed.
    b.Send("YR" + Be(0x0123, 2) + Be(0x4567, 2) + Be(10, 2) + "Q");
    EXPECT_EQ(b.Read(1), "R");
    EXPECT_FALSE(b.vi.Status().synthConfigured);
    b.Send("YR" + Be(4736848, 4) + Be(4736848, 4) + "Q");
    EXPECT_EQ(b.Read(1), "R");
    EXPECT_TRUE(b.vi.Status().synthConfigured);
}

TEST(SimWire, EepromReadsWrapAndWritesPersist) {
    Bench b;
    const EepromImage before = b.vi.Eeprom();
    b.Send("P" + Bytes({108}) + Be(8152, 2));
    const std::string r = b.Read(108);
    ASSERT_EQ(r.size(), 108u);
    // A read inside the image returns the matching slice of the EEPROM unchanged.
    EXPECT_EQ(std::string(before.begin() + 8152, before.begin() + 8152 + 108), r);
    b.Send("P" + Bytes({4}) + Be(65534, 2));
    // Four bytes from 65534 take bytes 65534 and 65535, then wrap to 0 and 1.
    EXPECT_EQ(b.Read(4), Bytes({before[65534], before[65535], before[0], before[1]}));

    // A restore: 1024 blocks of 64 bytes, each acknowledged, then read back.
    EepromImage image = before;
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const long long start = b.clock.NowMs();
    for (int blk = 0; blk < 1024; ++blk) {
        b.Send("EE" + Bytes({64}) + Be(64 * blk, 2) +
               std::string(image.begin() + 64 * blk, image.begin() + 64 * blk + 64));
        ASSERT_TRUE(b.Ack());
    }
    // Each of the 1024 page writes costs at least 5 ms of clock time, so the restore takes at
    // least 5120 ms.
    EXPECT_GE(b.clock.NowMs() - start, 1024 * 5); // 5 ms per page write
    EXPECT_EQ(b.vi.Eeprom(), image);
    b.Send("P" + Bytes({64}) + Be(64 * 1023, 2));
    EXPECT_EQ(b.Read(64), std::string(image.end() - 64, image.end()));
}

TEST(SimDriver, OpensByDescriptionOrSerialAndRefusesASecondOpen) {
    ManualClock clock;
    VirtualInstrument vi(clock);
    FtHandle h = 0, h2 = 0;
    EXPECT_EQ(vi.OpenEx("Someone Else", FtOpenBy::Description, h), FtStatus::DeviceNotFound);
    EXPECT_EQ(vi.OpenEx("VeskVNA Q6", FtOpenBy::Description, h), FtStatus::Ok);
    // A second open while a handle is open fails with DeviceNotOpened, even when the name matches.
    EXPECT_EQ(vi.OpenEx("VeskVNA Series Analyzer", FtOpenBy::Description, h2),
              FtStatus::DeviceNotOpened);
    EXPECT_EQ(vi.Close(h), FtStatus::Ok);
    EXPECT_EQ(vi.Close(h), FtStatus::InvalidHandle);
    EXPECT_EQ(vi.OpenEx("VK6Q01234", FtOpenBy::SerialNumber, h2), FtStatus::Ok);
    // The reopened handle differs from the closed one, so the stale handle h stays invalid, as the
    // next check confirms.
    EXPECT_NE(h, h2);
    std::uint32_t n = 0;
    EXPECT_EQ(vi.GetQueueStatus(h, n), FtStatus::InvalidHandle);
    EXPECT_EQ(vi.SetTimeouts(h2, 1234, 4000), FtStatus::Ok);
    EXPECT_EQ(vi.SetUSBParameters(h2, 512, 512), FtStatus::Ok);
    EXPECT_EQ(vi.SetLatencyTimer(h2, 1), FtStatus::Ok);
    EXPECT_EQ(vi.SetFlowControl(h2, kFtFlowRtsCts, 17, 19), FtStatus::Ok);
    // The values passed to the setters are read back through the instrument's own accessors.
    EXPECT_EQ(vi.ReadTimeoutMs(), 1234u);
    EXPECT_EQ(vi.UsbInSize(), 512u);
    EXPECT_EQ(vi.LatencyMs(), 1);
    EXPECT_EQ(vi.FlowControl(), kFtFlowRtsCts);
}

TEST(SimDriver, ReadWaitsItsTimeOutOnTheClockAndQueueReportsNow) {
    Bench b;
    const long long t0 = b.clock.NowMs();
    EXPECT_EQ(b.Read(1), "");
    // With nothing waiting, a read costs exactly the Bench's read time-out of 4000 ms on the
    // clock.
    EXPECT_EQ(b.clock.NowMs() - t0, 4000);
    // A reply ready in 50 us comes with the next millisecond.
    b.Send("H");
    EXPECT_EQ(b.Queue(), 0u); // not yet: the acknowledgement takes 50 us
    EXPECT_EQ(b.Queue(), 1u); // the empty poll let the clock run 1 ms
    const long long t1 = b.clock.NowMs();
    EXPECT_EQ(b.Read(1), "*");
    // Bytes already waiting are read without moving the clock.
    EXPECT_EQ(b.clock.NowMs(), t1);
    // Short replies come back short after one time-out.
    b.vi.CutNextReply(20);
    b.Send("P" + Bytes({32}) + Be(0, 2));
    const long long t2 = b.clock.NowMs();
    EXPECT_EQ(b.Read(32).size(), 20u);
    // A cut reply returns only its 20 bytes, after one full read time-out spent waiting for the
    // other 12.
    EXPECT_NEAR(static_cast<double>(b.clock.NowMs() - t2), 4000.0, 2.0);
    // Purge drops what has arrived.
    b.Send("QQQ");
    // Five milliseconds is enough for all three "R" replies to arrive before Purge empties them.
    b.clock.Advance(5);
    EXPECT_EQ(b.Queue(), 3u);
    EXPECT_EQ(b.vi.Purge(b.h, kFtPurgeRx | kFtPurgeTx), FtStatus::Ok);
    EXPECT_EQ(b.Queue(), 0u);
}

TEST(SimFaults, SilenceGarbleCutAndDroppedAck) {
    Bench b;
    b.vi.InjectSilence();
    b.Send("YT" + Bytes({1}) + "Q");
    // Silence mutes both the acknowledgement of "YT" and the "R".
    EXPECT_EQ(b.Read(2), "");
    EXPECT_EQ(b.vi.Status().triggerMode, 1); // obeyed, only mute
    b.vi.InjectSilence(false);
    b.Send("Q");
    EXPECT_EQ(b.Read(1), "R");

    b.vi.GarbleNext();
    b.Send("QQ");
    const std::string g = b.Read(2);
    EXPECT_NE(g[0], 'R');
    // Garbling affects only the first reply byte; the next reply is intact.
    EXPECT_EQ(g[1], 'R');

    b.vi.CutNextReply(0);
    b.Send("V");
    // A cut of 0 drops the whole three-byte version reply.
    EXPECT_EQ(b.Read(3), "");

    b.vi.DropNextAck();
    b.Send("QHH");
    // Of the replies to "H" and "H", only one acknowledgement arrives, so three bytes asked for
    // yield two.
    EXPECT_EQ(b.Read(3), "R*"); // one acknowledgement lost
}

TEST(SimFaults, UnplugFailsEverythingUntilReplugAndReopen) {
    Bench b;
    b.Send("Q");
    b.vi.Unplug();
    b.clock.Advance(1); // the reply is sent into a cable that is not there
    std::uint32_t n = 0, w = 0;
    char c = 0;
    EXPECT_EQ(b.vi.GetQueueStatus(b.h, n), FtStatus::DeviceNotFound);
    EXPECT_EQ(b.vi.Read(b.h, &c, 1, n), FtStatus::DeviceNotFound);
    EXPECT_EQ(b.vi.Write(b.h, "Q", 1, w), FtStatus::DeviceNotFound);
    FtHandle h2 = 0;
    // While unplugged, every queue, read, write and open call fails with DeviceNotFound.
    EXPECT_EQ(b.vi.OpenEx("VeskVNA Q6", FtOpenBy::Description, h2), FtStatus::DeviceNotFound);
    b.vi.Replug();
    EXPECT_EQ(b.vi.Write(b.h, "Q", 1, w), FtStatus::InvalidHandle); // the old handle is gone
    // Straight after replugging, the device is not yet found; it becomes openable only after the
    // clock runs 500 ms.
    EXPECT_EQ(b.vi.OpenEx("VeskVNA Q6", FtOpenBy::Description, h2), FtStatus::DeviceNotFound);
    b.clock.Advance(500); // re-enumeration
    ASSERT_EQ(b.vi.OpenEx("VeskVNA Q6", FtOpenBy::Description, h2), FtStatus::Ok);
    b.h = h2;
    EXPECT_EQ(b.Queue(), 0u); // the reply of before was lost
    b.Send("Q");
    EXPECT_EQ(b.Read(1), "R");
}

TEST(SimFaults, CyclePortMakesTheHandleStaleForAWhile) {
    Bench b;
    EXPECT_EQ(b.vi.CyclePort(b.h), FtStatus::Ok);
    std::uint32_t n = 0;
    EXPECT_EQ(b.vi.GetQueueStatus(b.h, n), FtStatus::InvalidHandle);
    // The stale handle is refused for queries but can still be closed, and a new open fails until
    // the clock has run 600 ms.
    EXPECT_EQ(b.vi.Close(b.h), FtStatus::Ok);
    FtHandle h2 = 0;
    EXPECT_EQ(b.vi.OpenEx("VeskVNA Series Analyzer", FtOpenBy::Description, h2),
              FtStatus::DeviceNotFound);
    b.clock.Advance(600);
    EXPECT_EQ(b.vi.OpenEx("VeskVNA Series Analyzer", FtOpenBy::Description, h2), FtStatus::Ok);
}

TEST(SimFaults, PowerCycleForgetsPlanAndSettingsButKeepsTheEeprom) {
    Bench b;
    b.ConfigureSynths();
    b.UploadPlan({1e9, 2e9});
    b.Send("YT" + Bytes({2}) + "EE" + Bytes({64}) + Be(640, 2) + std::string(64, 'e'));
    // Both the "YT" and the EEPROM page write are acknowledged, so there are two "*".
    EXPECT_EQ(b.Read(2), "**");
    b.vi.PowerCycle();
    EXPECT_TRUE(b.vi.PlanPoints().empty());
    EXPECT_EQ(b.vi.Status().triggerMode, 0);
    EXPECT_FALSE(b.vi.Status().synthConfigured);
    // The EEPROM page written before the power cycle survives it, while the plan, trigger mode and
    // synthesiser configuration are reset.
    EXPECT_EQ(b.vi.Eeprom()[640], 'e');
    // Booting takes a while; a command sent meanwhile is answered after it.
    const long long t0 = b.clock.NowMs();
    b.Send("Q");
    EXPECT_EQ(b.Read(1), "R");
    // The "Q" sent during boot is answered only after about 200 ms of clock time.
    EXPECT_GE(b.clock.NowMs() - t0, 199);
}

} // namespace
} // namespace vesk::sim::test
