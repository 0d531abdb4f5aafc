/*
 * Checks the settings the host sends to the instrument: trigger mode, IF bandwidth with its
 * segment and settling commands, fixed-dwell (CW) mode and its calibration dwell, direction,
 * source parking and receiver snapshots. Each test queues the exact bytes expected and the
 * instrument's reply on the fixture's driver. It then compares everything written, the plan
 * fields, the host's panels and messages, and the instrumentEcho callbacks. Trigger mode and
 * bandwidth first send Q and need R back, then send a Y command and need '*'; a missing reply
 * leaves the old value in force and shows "No Response". The Server flavour and demo mode take
 * other paths, checked within each group.
 */
#include "instrument/Settings.h"

#include "LinkTestSupport.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/FtDriver.h"
#include "instrument/UsbLink.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

// Opens the link, records each instrumentEcho callback and starts with Timer1 on, so a test can
// see whether a setting turns the timer off while writing and back on afterwards.
class SettingsTest : public LinkFixture {
protected:
    void SetUp() override {
        OpenLink();
        session.instrumentEcho.UpdateTrigButtons = [this] { ++buttonUpdates; };
        session.instrumentEcho.CalDwellText = [this](const std::string& t) { calDwell = t; };
        session.instrumentEcho.EnhanceDwellText = [this](const std::string& t) { enhDwell = t; };
        session.instrumentEcho.EnhanceSettlingText = [this](const std::string& t) { settling = t; };
        host.SetTimerEnabled(TimerId::Timer1, true);
        // Whether Timer1 was off while the instrument was being written to.
        driver.onWrite = [this](FakeFtDriver&, const std::string&) {
            if (host.TimerEnabled(TimerId::Timer1)) timerOnWhileWriting = true;
        };
    }

    // Makes the next eight open attempts fail with DeviceNotFound, so a setting that must reach
    // the instrument gets no answer.
    void SilentInstrument() { driver.openResults.assign(8, FtStatus::DeviceNotFound); }
    // Joins each host message as text|caption followed by a semicolon.
    std::string Messages() const {
        std::string all;
        for (auto& m : host.messages)
            all += m.text + "|" + m.caption + ";";
        return all;
    }

    int buttonUpdates = 0;
    std::string calDwell, enhDwell, settling;
    bool timerOnWhileWriting = false;
};

// --- Trigger mode --------------------------------------------------------------

TEST_F(SettingsTest, TriggerModeIsPurgedCheckedSentAndAcknowledged) {
    // Mode 4 goes out as 'Y', 'T', 4 after the Q check; the port is purged first, at least 20 ms
    // pass, the instrument's mode is recorded and the trigger buttons are refreshed once.
    session.sweepPlan.TriggerMode = 4;
    driver.Expect("Q", "R");
    driver.Expect(ByteString({'Y', 'T', 4}), "*");
    const auto mark = clock.NowMs();
    EXPECT_TRUE(SetTriggerMode(session));
    EXPECT_EQ(driver.written, "QYT\x04");
    EXPECT_EQ(driver.calls.front(), "Purge:1");
    EXPECT_GE(Since(mark), 20);
    EXPECT_EQ(session.sweepPlan.InstrumentTriggerMode, 4);
    EXPECT_EQ(buttonUpdates, 1);
    EXPECT_FALSE(timerOnWhileWriting);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
}

// With no instrument the error is critical, no YT is written, and Timer1 is still restored.
TEST_F(SettingsTest, TriggerModeWithoutAnswerOrAcknowledgementKeepsTheModeInForce) {
    session.sweepPlan.TriggerMode = 1;
    SilentInstrument();
    EXPECT_FALSE(SetTriggerMode(session));
    EXPECT_EQ(host.messages.back().text, "No Response");
    EXPECT_EQ(host.messages.back().caption, "Trigger mode");
    EXPECT_EQ(host.messages.back().icon, MsgIcon::Critical);
    EXPECT_EQ(driver.written.find("YT"), std::string::npos);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));

    // A fresh session with its own clock, driver and host isolates an instrument that answers Q
    // but never acknowledges YT: the command is written, InstrumentTriggerMode stays 0 and exactly
    // one message is shown.
    ManualClock clk;
    FakeFtDriver drv(clk);
    FakeHost h;
    Session s(h, clk);
    s.usbLink.driver = &drv;
    ASSERT_EQ(OpenUSB(s, kUsbSeriesDescription), "OK");
    s.usbLink.InstrumentFound = true;
    s.sweepPlan.TriggerMode = 2;
    drv.Expect("Q", "R"); // then no "*"
    EXPECT_FALSE(SetTriggerMode(s));
    EXPECT_EQ(drv.written, "QYT\x02");
    EXPECT_EQ(s.sweepPlan.InstrumentTriggerMode, 0);
    ASSERT_EQ(h.messages.size(), 1u);
    EXPECT_EQ(h.messages[0].text, "No Response");
    EXPECT_EQ(h.messages[0].caption, "Trigger mode");
}

// The Server flavour skips the purge and the button refresh and leaves Timer1 off as it was, yet
// still records the mode.
TEST_F(SettingsTest, LibraryTriggerModeNeitherPurgesNorTouchesTimerOrButtons) {
    session.usbLink.flavour = LinkFlavour::Server;
    host.SetTimerEnabled(TimerId::Timer1, false);
    session.sweepPlan.TriggerMode = 1;
    driver.Expect("Q", "R");
    driver.Expect(ByteString({'Y', 'T', 1}), "*");
    EXPECT_TRUE(SetTriggerMode(session));
    EXPECT_EQ(driver.Count("Purge"), 0);
    EXPECT_EQ(buttonUpdates, 0);
    EXPECT_FALSE(host.TimerEnabled(TimerId::Timer1));
    EXPECT_EQ(session.sweepPlan.InstrumentTriggerMode, 1);
}

// --- IF bandwidth and settling -------------------------------------------------

std::string SegmentCommand(int points, int index) {
    // The point count goes as high byte then low byte, and the bandwidth index is the last byte;
    // for 101 points the pair is 0, 101.
    return ByteString({'W', 8, 0, 0, 0, 1, 0, 1, 0, points >> 8, points & 0xFF, 0, index});
}

// With a plan loaded, a bandwidth change also resends the sweep segment with the new index;
// firmware 1.7 then gets the extra settling of 40 as "Yd" and byte 40, the '(' in the expected
// string, and panel 8 shows the new text.
TEST_F(SettingsTest, BandwidthWithLoadedPlanAndNewFirmware) {
    SweepPlan& plan = session.sweepPlan;
    plan.BandwidthRequest = 5;
    plan.SweepLoaded = true;
    plan.NumPoints = 101;
    plan.ExtraSynthSettling = 40;
    driver.Expect("Q", "R");
    driver.Expect("YW\x05", "*");
    driver.Expect(SegmentCommand(101, 5), "*");
    driver.Expect("V", "1.7");
    driver.Expect("Yd(", "*");
    EXPECT_TRUE(SetBandwidth(session));
    EXPECT_EQ(driver.written, "QYW\x05" + SegmentCommand(101, 5) + "VYd(");
    EXPECT_EQ(plan.BandwidthIndex, 5);
    EXPECT_EQ(host.panels[8], "BW: 5kHz");
    EXPECT_EQ(settling, "40");
    EXPECT_FALSE(timerOnWhileWriting);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
    EXPECT_TRUE(host.messages.empty());
}

// Firmware 1.6 gets no settling command and, with no plan loaded, no segment either; index 10 is
// the 10 Hz entry.
TEST_F(SettingsTest, BandwidthOnOldFirmwareSendsNoSettlingAndNoPlanNoSegments) {
    session.sweepPlan.BandwidthRequest = 10;
    driver.Expect("Q", "R");
    driver.Expect("YW\x0A", "*");
    driver.Expect("V", "1.6");
    EXPECT_TRUE(SetBandwidth(session));
    EXPECT_EQ(driver.written, "QYW\x0AV");
    EXPECT_EQ(host.panels[8], "BW: 10Hz");
    EXPECT_EQ(settling, "");
}

// Request 11 lies past the table's last index, so YW is skipped, the index stays 3 and only the
// version query goes out.
TEST_F(SettingsTest, BandwidthIndexOutsideTheTableSendsNoBandwidth) {
    session.sweepPlan.BandwidthRequest = 11;
    session.sweepPlan.BandwidthIndex = 3;
    driver.Expect("Q", "R");
    driver.Expect("V", "1.6");
    EXPECT_TRUE(SetBandwidth(session));
    EXPECT_EQ(driver.written, "QV");
    EXPECT_EQ(session.sweepPlan.BandwidthIndex, 3);
}

// When YW is not acknowledged, the old index 7 and its panel text stay, the version is never
// queried and the timer comes back on; with no instrument at all, YW is not even written.
TEST_F(SettingsTest, BandwidthFailuresReportAndKeepTheIndexInForce) {
    session.sweepPlan.BandwidthRequest = 2;
    session.sweepPlan.BandwidthIndex = 7;
    host.panels[8] = "BW: 500Hz";
    driver.Expect("Q", "R"); // then no "*" for "YW"
    EXPECT_FALSE(SetBandwidth(session));
    EXPECT_EQ(session.sweepPlan.BandwidthIndex, 7);
    EXPECT_EQ(host.panels[8], "BW: 500Hz");
    EXPECT_EQ(host.messages.back().text, "No Response");
    EXPECT_EQ(host.messages.back().caption, "Set bandwidth");
    EXPECT_EQ(driver.written.find('V'), std::string::npos);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));

    host.messages.clear();
    driver.written.clear();
    SilentInstrument();
    EXPECT_FALSE(SetBandwidth(session));
    EXPECT_EQ(host.messages.back().caption, "Set bandwidth");
    EXPECT_EQ(driver.written.find("YW"), std::string::npos);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
}

// The Server flavour takes the bandwidth as an argument, leaves panel 8 empty and sends neither a
// version query nor settling with it.
TEST_F(SettingsTest, LibraryBandwidthAndSettlingAreSeparate) {
    session.usbLink.flavour = LinkFlavour::Server;
    driver.Expect("Q", "R");
    driver.Expect("YW\x01", "*");
    EXPECT_TRUE(SetBandwidth(session, 1));
    EXPECT_EQ(driver.written, "QYW\x01");
    EXPECT_EQ(host.panels[8], "");
    EXPECT_EQ(session.sweepPlan.BandwidthIndex, 1);

    struct Case {
        int asked, sent;
    };
    // SetExtraSettling clamps to 0..255 before sending one byte: -5 sends 0, 300 sends 255, 17
    // passes through, and the plan stores the clamped value.
    for (Case c : {Case{-5, 0}, Case{300, 255}, Case{17, 17}}) {
        driver.written.clear();
        driver.Expect("V", "1.8");
        driver.Expect("Yd" + ByteString({c.sent}), "*");
        EXPECT_TRUE(SetExtraSettling(session, c.asked));
        EXPECT_EQ(driver.written, "VYd" + ByteString({c.sent})) << c.asked;
        EXPECT_EQ(session.sweepPlan.ExtraSynthSettling, c.sent);
    }

    driver.written.clear();
    driver.Expect("Q", "");
    SilentInstrument();
    EXPECT_FALSE(SetBandwidth(session, 2));
    // The Server failure uses the caption "Bandwidth set", not "Set bandwidth".
    EXPECT_EQ(host.messages.back().caption, "Bandwidth set");
}

// --- Fixed-dwell mode ------------------------------------------------------------

TEST_F(SettingsTest, CWModeDwellIsHeldToItsLimitsAndSentInMicroseconds) {
    struct Case {
        bool on;
        float ms;
        std::string bytes;
        float stored;
        const char* text;
    };
    // The dwell is clamped to 0.5..65 ms, turned into microseconds and sent high byte first after
    // 'Y', '6' and the on flag: 0.2 becomes 500 = 1 × 256 + 244, 100 becomes 65000 = 253 × 256 +
    // 232, and 2000.5 us rounds to the even 2000 = 7 × 256 + 208; with the mode off the dwell is
    // 10000 = 39 × 256 + 16 whatever was asked.
    const Case cases[] = {
        {true, 0.2f, ByteString({'Y', '6', 1, 1, 244}), 0.5f, "0.5"},
        {true, 100.0f, ByteString({'Y', '6', 1, 253, 232}), 65.0f, "65"},
        {true, 0.7f, ByteString({'Y', '6', 1, 2, 188}), 0.7f, "0.7"},
        {true, 2.0005f, ByteString({'Y', '6', 1, 7, 208}), 2.0005f, "2.0005"}, // 2000.5 us: to even
        {false, 3.0f, ByteString({'Y', '6', 0, 39, 16}), 10.0f, "10"},
    };
    for (const auto& c : cases) {
        driver.written.clear();
        driver.Expect(c.bytes, "*");
        EXPECT_TRUE(SetCWMode(session, c.on, c.ms));
        EXPECT_EQ(driver.written, c.bytes) << c.ms;
        EXPECT_EQ(session.sweepPlan.CWMode, c.on);
        EXPECT_FLOAT_EQ(static_cast<float>(session.sweepPlan.CWTime), c.stored);
        EXPECT_EQ(session.sweepPlan.CWTimeRequest, session.sweepPlan.CWTime);
        // Both dwell texts show the stored, clamped value.
        EXPECT_EQ(calDwell, c.text);
        EXPECT_EQ(enhDwell, c.text);
    }
    EXPECT_FALSE(timerOnWhileWriting);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
}

// When '*' never comes, Timer1 returns to its earlier off state, CWTime stays 5 and the
// calibration dwell text is set back to 5.
TEST_F(SettingsTest, CWModeRestoresTheTimerAsItWasAndKeepsTheDwellWhenNotAcknowledged) {
    host.SetTimerEnabled(TimerId::Timer1, false);
    session.sweepPlan.CWMode = true;
    session.sweepPlan.CWTime = 5;
    EXPECT_FALSE(SetCWMode(session, true, 1.0f)); // no "*"
    EXPECT_FALSE(host.TimerEnabled(TimerId::Timer1));
    EXPECT_EQ(session.sweepPlan.CWTime, 5);
    EXPECT_EQ(host.messages.back().text, "No Response");
    EXPECT_EQ(host.messages.back().caption, "CW mode");
    EXPECT_EQ(calDwell, "5");
}

// Outside CW mode both calls write nothing; in CW mode CWTimeForCal saves the dwell of 20 and
// sends 700 us, and CWTimeRestore sends 20000 = 78 × 256 + 32 and puts 20 back.
TEST_F(SettingsTest, CalibrationDwellOnlyInCWMode) {
    CWTimeForCal(session);
    CWTimeRestore(session);
    EXPECT_EQ(driver.written, "");

    session.sweepPlan.CWMode = true;
    session.sweepPlan.CWTime = 20;
    driver.Expect(ByteString({'Y', '6', 1, 2, 188}), "*");
    CWTimeForCal(session);
    EXPECT_FLOAT_EQ(static_cast<float>(session.sweepPlan.CWTime), 0.7f);
    EXPECT_EQ(session.sweepPlan.SavedCWTime, 20);
    driver.Expect(ByteString({'Y', '6', 1, 78, 32}), "*");
    CWTimeRestore(session);
    EXPECT_EQ(session.sweepPlan.CWTime, 20);
    EXPECT_EQ(driver.written, ByteString({'Y', '6', 1, 2, 188, 'Y', '6', 1, 78, 32}));
}

TEST_F(SettingsTest, LibraryCWModeLeavesTheTimerAlone) {
    session.usbLink.flavour = LinkFlavour::Server;
    host.SetTimerEnabled(TimerId::Timer1, true);
    bool touched = false;
    driver.Expect(ByteString({'Y', '6', 0, 39, 16}), "*");
    // Flags any write made while Timer1 is off; the Server flavour must not switch it.
    driver.onWrite = [&](FakeFtDriver&, const std::string&) {
        touched = !host.TimerEnabled(TimerId::Timer1);
    };
    EXPECT_TRUE(SetCWMode(session, false, 0));
    EXPECT_FALSE(touched);
}

// --- Direction, parking, snapshots ----------------------------------------------------

TEST_F(SettingsTest, DirectionByExactText) {
    // Only the exact text "Reverse" sends YM; "reverse" and "Forward" send YL, and nothing goes
    // out while InstrumentFound is false.
    SetDirection(session, "Reverse");
    SetDirection(session, "reverse");
    SetDirection(session, "Forward");
    EXPECT_EQ(driver.written, "YMYLYL");
    session.usbLink.InstrumentFound = false;
    SetDirection(session, "Reverse");
    EXPECT_EQ(driver.written, "YMYLYL");
    session.usbLink.flavour = LinkFlavour::Server; // guarded by UsbOpen there
    SetDirection(session, "Reverse");
    EXPECT_EQ(driver.written, "YMYLYLYM");
}

TEST_F(SettingsTest, ParkSourceTwoThirdsIntoThePlan) {
    SweepPlan& plan = session.sweepPlan;
    ParkSource(session);
    EXPECT_EQ(driver.written, ""); // no plan loaded
    plan.SweepLoaded = true;
    struct Case {
        int points;
        bool cw;
        std::string bytes;
    };
    // The park index goes high byte first after 'Y', 'N': 101 points give 67 and 10001 give 26 ×
    // 256 + 11 = 6667, while one or two points and any CW plan give 1.
    const Case cases[] = {
        {101, false, ByteString({'Y', 'N', 0, 67})}, {2, false, ByteString({'Y', 'N', 0, 1})},
        {1, false, ByteString({'Y', 'N', 0, 1})},    {10001, false, ByteString({'Y', 'N', 26, 11})},
        {10001, true, ByteString({'Y', 'N', 0, 1})},
    };
    for (const auto& c : cases) {
        driver.written.clear();
        plan.NumPoints = c.points;
        plan.CWMode = c.cw;
        ParkSource(session);
        EXPECT_EQ(driver.written, c.bytes) << c.points;
    }
    driver.written.clear();
    session.usbLink.InstrumentFound = false;
    ParkSource(session);
    EXPECT_EQ(driver.written, "");
}

std::string Snapshot() {
    // a0 = 8.192 + j0, a3, b0 unused, b3 = 0 + j4.096 at one sample a reading.
    return ByteString({0, 0, 4, 0, 0, 0, 0, 0}) + std::string(16, '\x01') +
           ByteString({0, 0, 0, 0, 0, 0, 2, 0});
}

TEST_F(SettingsTest, ReceiverSnapshots) {
    double re = 0, im = 0, mag = 0;
    driver.Expect("YU", Snapshot());
    EXPECT_TRUE(ReadReceiverRef(session, re, im));
    EXPECT_DOUBLE_EQ(re, 8.192);
    EXPECT_EQ(im, 0);

    driver.Expect("YU", Snapshot());
    EXPECT_TRUE(ReadReceiverMeas(session, re, im));
    EXPECT_EQ(re, 0);
    EXPECT_DOUBLE_EQ(im, 4.096);

    driver.Expect("YU", Snapshot());
    EXPECT_TRUE(ReadReceiverRatio(session, re, im, mag));
    EXPECT_NEAR(re, 0, 1e-15);
    EXPECT_DOUBLE_EQ(im, 0.5);
    EXPECT_DOUBLE_EQ(mag, 4.096);
    EXPECT_EQ(driver.written, "YUYUYU");

    // At 1 kHz bandwidth the words are sums of 120 samples.
    session.sweepPlan.BandwidthIndex = 6;
    driver.Expect("YU", Snapshot());
    ReadReceiverRef(session, re, im);
    EXPECT_DOUBLE_EQ(re, 8.192 / 120);
}

// Twenty bytes cannot reach the last pair, so the call fails and zeroes both outputs rather than
// decoding the bytes that did arrive.
TEST_F(SettingsTest, AShortSnapshotIsReportedNotMisread) {
    double re = 1, im = 1;
    driver.Expect("YU", Snapshot().substr(0, 20));
    EXPECT_FALSE(ReadReceiverMeas(session, re, im));
    EXPECT_EQ(re, 0);
    EXPECT_EQ(im, 0);
}

// The Server flavour asks for each word pair with its own command, and a 'Y', 'Z', 0 write falls
// between the two reads.
TEST_F(SettingsTest, LibrarySnapshotsReadOneWordPair) {
    session.usbLink.flavour = LinkFlavour::Server;
    double re = 0, im = 0;
    driver.Expect("Y0Y1", ByteString({0, 0, 4, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(ReadReceiverRef(session, re, im));
    EXPECT_DOUBLE_EQ(re, 8.192);
    driver.Expect("Y2Y3", ByteString({0, 0, 0, 0, 0, 0, 2, 0}));
    EXPECT_TRUE(ReadReceiverMeas(session, re, im));
    EXPECT_DOUBLE_EQ(im, 4.096);
    EXPECT_EQ(driver.writes, (std::vector<std::string>{"Y0Y1", ByteString({'Y', 'Z', 0}), "Y2Y3"}));
}

// In demo mode the trigger command goes to the demo channel, the driver sees nothing, and the mode
// is still recorded.
TEST_F(SettingsTest, DemoModeSettingsNeedNoInstrument) {
    session.usbLink.DemoModeOn = true;
    session.sweepPlan.TriggerMode = 1;
    EXPECT_TRUE(SetTriggerMode(session));
    EXPECT_EQ(session.sweepPlan.InstrumentTriggerMode, 1);
    EXPECT_EQ(demo.sent, (std::vector<std::string>{ByteString({'Y', 'T', 1})}));
    EXPECT_TRUE(driver.written.empty());
}

} // namespace
} // namespace vesk::test
