/*
 * Tests uploading a sweep plan to the instrument: the "W" segment table, one 60-byte "B" record
 * per point, the closing "YA" and "Y9", single-point writes, the synthesiser configuration and
 * reading the VCO calibration tables. PlanInstrument sits behind the fake bridge and reassembles
 * the written bytes into commands by their lengths. It acknowledges them or stays silent on
 * request, and answers "P" reads from a sparse EEPROM map, so assertions compare whole commands.
 * The fixture opens the link and installs VCO and level tables and a three-point plan at 1 GHz.
 * Each test then drives LoadFreqSweep or LoadFreqPlan and checks the commands, session flags and
 * host messages.
 */
#include "instrument/PlanUpload.h"

#include "core/Bytes.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/Demo.h"
#include "instrument/Levels.h"
#include "instrument/PlanState.h"
#include "instrument/PlanTestSupport.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "support/FakeFtDriver.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

namespace vesk {
namespace {

using test::Bytes;

// The instrument side of a plan upload, on top of the scripted bridge: it
// splits the written byte stream into commands, acknowledges "W", "B" and
// "Y9" (unless told to stay silent), answers EEPROM reads from an image and
// keeps every command it saw.
class PlanInstrument {
public:
    explicit PlanInstrument(test::FakeFtDriver& driver) {
        // The ready reply comes from here: the bridge's own would also answer
        // a 0x51 data byte inside a record.
        driver.readyReply = "";
        // Feeding bytes one at a time lets commands that are split across writes, or packed into
        // one write, come out whole.
        driver.onWrite = [this](test::FakeFtDriver& d, const std::string& bytes) {
            for (char c : bytes)
                Take(d, c);
        };
    }
    std::vector<std::string> commands;
    bool ready = true; // answers "Q" with "R"
    // Commands (by number, from 0) whose acknowledgement never comes.
    std::function<bool(std::size_t, const std::string&)> silent =
        [](std::size_t, const std::string&) { return false; };
    // Any address missing from the map reads as three zero bytes.
    std::map<int, std::string> eeprom; // address -> 3-byte entry
    // Each entry here truncates that address's reply, whether it came from eeprom or from the zero
    // default.
    std::map<int, int> shortEeprom;    // address -> bytes actually sent

    // This matches by prefix, so "Y" collects "YA", "Y9" and "YR" alike.
    std::vector<std::string> Starting(const std::string& letters) const {
        std::vector<std::string> out;
        for (auto& c : commands)
            if (c.rfind(letters, 0) == 0) out.push_back(c);
        return out;
    }

private:
    // A length of 0 means more bytes are needed to decide it. "W" is a 5-byte header plus its
    // count byte (8 gives 13), "B" is a header plus 60 data bytes, and "YR" carries 8 data bytes.
    static std::size_t Length(const std::string& p) {
        switch (p[0]) {
        case 'W':
            return p.size() > 1 ? 5 + static_cast<unsigned char>(p[1]) : 0;
        case 'B':
            return 65;
        case 'P':
            return 4;
        case 'Y':
            if (p.size() < 2) return 0;
            if (p[1] == 'R') return 10;
            if (p[1] == 'A' || p[1] == '9') return 3;
            return 2;
        default:
            return 1;
        }
    }
    void Take(test::FakeFtDriver& d, char c) {
        pending_ += c;
        const std::size_t n = Length(pending_);
        // An incomplete command stays pending until its remaining bytes arrive.
        if (n == 0 || pending_.size() < n) return;
        const std::string cmd = pending_;
        pending_.clear();
        // The index counts every command from 0, including "Q" and commands that get no reply, so
        // silent rules can target one occurrence.
        const std::size_t index = commands.size();
        commands.push_back(cmd);
        // "YA" and "P" get no "*". Only "W", "B" and "Y9" are acknowledged.
        if (cmd == "Q") {
            if (ready) d.Queue("R");
        } else if (cmd[0] == 'W' || cmd[0] == 'B' || cmd.rfind("Y9", 0) == 0) {
            if (!silent(index, cmd)) d.Queue("*");
        } else if (cmd[0] == 'P') {
            // The address is big-endian in bytes 2 and 3. The count byte is ignored, so every read
            // gets at most 3 bytes.
            const int address =
                static_cast<unsigned char>(cmd[2]) * 256 + static_cast<unsigned char>(cmd[3]);
            std::string reply = eeprom.count(address) ? eeprom[address] : std::string(3, '\0');
            if (shortEeprom.count(address)) reply.resize(shortEeprom[address]);
            d.Queue(reply);
        }
    }
    std::string pending_;
};

class PlanUploadTest : public ::testing::Test {
protected:
    // The members are declared in the order the initialisers need: the clock before the driver,
    // the driver before the session and the instrument. The instrument is hooked in before OpenUSB
    // runs.
    PlanUploadTest() : driver(clock), session(host, clock), instrument(driver) {
        session.usbLink.driver = &driver;
        EXPECT_EQ(OpenUSB(session, kUsbSeriesDescription), "OK");
        session.usbLink.InstrumentFound = true;
        session.synthesiserTables.vco = test::MakeVCOTables();
        session.factoryTables.LevelCalData = test::MakeLevelCalData();
        session.factoryTables.FactoryDataLoaded = true;
        SweepPlan& p = session.sweepPlan;
        p.StartFreq = 1e9;
        p.StepFreq = 1e6;
        p.NumPoints = 3;
        p.Port1Level = 0;
        p.BandwidthIndex = 3;
    }
    std::vector<std::string> Records() const { return instrument.Starting("B"); }
    // Strips the 5-byte header ("B", 60, 3-byte word address) to leave the 60 data bytes.
    static std::string Record(const std::string& command) { return command.substr(5); }
    static int Byte(const std::string& command, int offset) {
        return static_cast<unsigned char>(command[5 + offset]);
    }

    test::FakeHost host;
    ManualClock clock;
    test::FakeFtDriver driver;
    Session session;
    PlanInstrument instrument;
};

TEST_F(PlanUploadTest, SegmentTableBytes) {
    // One segment gives 'W', count 8, three zero bytes, then the segment count 1 and a 7-byte
    // entry: a 3-byte word address (256), 2-byte points (101), 0 and 3.
    SetSegment(session, 1, 1, 101, 0, 3);
    ASSERT_TRUE(SendSweepSegments(session));
    EXPECT_EQ(driver.written, Bytes({'W', 8, 0, 0, 0, 1, 0, 1, 0, 0, 101, 0, 3}));

    // Nothing to send without segments.
    driver.written.clear();
    // A segment count of 0 sends nothing, yet still counts as success.
    SetSegment(session, 0, 1, 101, 0, 3);
    EXPECT_TRUE(SendSweepSegments(session));
    EXPECT_EQ(driver.written, "");

    // Twenty segments: sixteen go, each after the points of the one before.
    for (int i = 1; i <= 20; ++i)
        SetSegment(session, 20, static_cast<std::int16_t>(i), 100 * i, 0,
                   static_cast<std::int16_t>(i % 11));
    // Twenty segments are requested, but the table keeps sixteen, so it is 1 + 16 x 7 = 113 bytes.
    const std::string data = SegmentTableUpload(session.synthesiserTables);
    EXPECT_EQ(session.synthesiserTables.SegmentCount, 16);
    ASSERT_EQ(data.size(), 7u * 16 + 1);
    EXPECT_EQ(data[0], 16);
    int address = 256;
    for (int i = 1; i <= 16; ++i) {
        const std::string entry = data.substr(1 + 7 * (i - 1), 7);
        EXPECT_EQ(entry, Bytes({address >> 16, (address >> 8) & 0xFF, address & 0xFF,
                                (100 * i) >> 8, (100 * i) & 0xFF, 0, i % 11}))
            << "segment " << i;
        // Each point takes 30 words, so segment i with 100 i points moves the next start on by
        // 3000 i words.
        address += 30 * 100 * i;
    }
    driver.written.clear();
    ASSERT_TRUE(SendSweepSegments(session));
    EXPECT_EQ(driver.written.substr(0, 5), Bytes({'W', 113, 0, 0, 0}));
}

TEST_F(PlanUploadTest, FirstPointAtOneGigahertzByteForByte) {
    ASSERT_TRUE(LoadFreqSweep(session));
    const auto records = Records();
    ASSERT_EQ(records.size(), 3u);
    const VCOCalTables& vco = session.synthesiserTables.vco;
    // The band-select word is the sub-band chosen for a 2 GHz RF VCO, times 256, plus 40. The LO
    // word uses 2002675000 Hz in the LO tables.
    const double w6 = SelectVCOBand(vco, 2e9, true, "RF") * 256 + 40;
    const double w13 = SelectVCOBand(vco, 2002675000.0, true, "LO") * 256 + 40;
    auto word4 = [](double w) {
        const auto v = static_cast<std::uint32_t>(w);
        return Bytes({int(v >> 24), int((v >> 16) & 0xFF), int((v >> 8) & 0xFF), int(v & 0xFF)});
    };
    const std::string level = LevelBytes(session, 1e9, 0.0f);
    const std::string synth = Bytes({0x00, 0x00, 0x05, 0x10}) + Bytes({0x00, 0x00, 0x1D, 0x18}) +
                              Bytes({0x49, 0x65, 0x4A, 0x48}) + Bytes({0x00, 0x08, 0x98, 0x28}) +
                              Bytes({0x00, 0x41, 0x10, 0x28});
    // The record holds 14 four-byte words (RF then LO synthesiser, each ending with its band
    // word), then 0x3F, the two level bytes, and the third level byte with flag 0x08 set on this
    // first point.
    const std::string expected =
        Bytes({'B', 60, 0x00, 0x01, 0x00}) + synth + word4(w6) + Bytes({0xCD, 0x65, 0x00, 0x20}) +
        synth + word4(w13) + Bytes({0xD7, 0x99, 0x4E, 0x20}) + Bytes({0x3F}) + level.substr(0, 2) +
        std::string(1, static_cast<char>(level[2] | 0x08));
    EXPECT_EQ(records[0], expected);
    // The next points follow 30 words apart and carry only what changed;
    // the attenuator byte is the same, so its flag is clear.
    EXPECT_EQ(records[1].substr(0, 5), Bytes({'B', 60, 0x00, 0x01, 0x1E}));
    EXPECT_EQ(records[2].substr(0, 5), Bytes({'B', 60, 0x00, 0x01, 0x3C}));
    // Later points keep the high nibble 0x3 of byte 56.
    EXPECT_EQ(Byte(records[1], 56) & 0xF0, 0x30);
    EXPECT_EQ(Byte(records[1], 59) & 0x08, 0);
}

TEST_F(PlanUploadTest, WholeUploadSequenceAndStatus) {
    session.calibration.CalS11 = true;
    session.calibration.CalLevel = 0;
    ASSERT_TRUE(LoadFreqSweep(session));
    // Ready check, segment table, three points, then "YA" and "Y9".
    ASSERT_EQ(instrument.commands.size(), 7u);
    // Ready check, then the 'W' segment table: one segment at word 256 with 3 points. Commands 2
    // to 4 are the point records.
    EXPECT_EQ(instrument.commands[0], "Q");
    EXPECT_EQ(instrument.commands[1], Bytes({'W', 8, 0, 0, 0, 1, 0, 1, 0, 0, 3, 0, 3}));
    EXPECT_EQ(instrument.commands[5], Bytes({'Y', 'A', 0}));
    EXPECT_EQ(instrument.commands[6], Bytes({'Y', '9', 0}));
    EXPECT_TRUE(session.sweepPlan.SweepLoaded);
    EXPECT_EQ(host.panels[3], "S11 Cal");
    // Both the calibration window's bar and the plan progress window read 66.
    EXPECT_EQ(session.windows.Calibration.ProgressBar1, 66);
    EXPECT_EQ(host.progress[kPlanProgressWindow], std::make_pair(66, 100));

    // A level other than the calibration's marks the status doubtful.
    session.sweepPlan.Port1Level = -5;
    // -5 dBm against CalLevel 0 makes the 12-term text doubtful.
    session.calibration.Cal12Term = true;
    session.calibration.CalUnknownThru = true;
    ASSERT_TRUE(LoadFreqSweep(session));
    EXPECT_EQ(host.panels[3], "12 Term Cal (U/T)?");

    // The options reach the instrument with the next upload.
    session.sweepPlan.SweepOptions = {5, 1};
    instrument.commands.clear();
    ASSERT_TRUE(LoadFreqSweep(session));
    // The byte after "YA" and "Y9" changes from 0 to 1 once the options are set.
    EXPECT_EQ(instrument.Starting("YA")[0], Bytes({'Y', 'A', 1}));
    EXPECT_EQ(instrument.Starting("Y9")[0], Bytes({'Y', '9', 1}));
}

TEST_F(PlanUploadTest, LevelsAndOutputOff) {
    // +6 dBm is held to +3 dBm above 4 GHz.
    ASSERT_EQ(LoadFreqPlan(session, 1024, 2, 3.9e9, 0.2e9, kPlanIfOffsetHz, 6.0f), "OK");
    // Two points at word 1024: 3.9 GHz at +6 dBm, and 4.1 GHz held to +3 dBm.
    auto records = Records();
    ASSERT_EQ(records.size(), 2u);
    const std::string at6 = LevelBytes(session, 3.9e9, 6.0f);
    const std::string at3 = LevelBytes(session, 4.1e9, 3.0f);
    // The held level must change the attenuator byte, otherwise the 0x08 check below would prove
    // nothing.
    ASSERT_NE(at6[0], at3[0]); // a different attenuator byte
    EXPECT_EQ(Record(records[0]).substr(57, 2), at6.substr(0, 2));
    EXPECT_EQ(Record(records[1]).substr(57, 2), at3.substr(0, 2));
    // Bit 0x08 of byte 59 marks an attenuator byte that differs from the previous point's; its
    // high nibble carries the DAC bits.
    EXPECT_EQ(Byte(records[1], 59) & 0x08, 0x08); // the attenuator changed
    EXPECT_EQ(Byte(records[1], 59) & 0xF0, static_cast<unsigned char>(at3[2]) & 0xF0);

    // -100 dBm switches the output off at every point: DAC 1001, no attenuator.
    instrument.commands.clear();
    ASSERT_EQ(LoadFreqPlan(session, 1024, 3, 3.9e9, 0.2e9, kPlanIfOffsetHz, -100.0f), "OK");
    records = Records();
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t k = 0; k < records.size(); ++k) {
        EXPECT_EQ(Byte(records[k], 57), 0) << k;
        const int word16 = Byte(records[k], 58) * 256 + Byte(records[k], 59);
        // 0x3E90 is 1001 x 16, the DAC shifted left 4 as in LevelBytes.
        EXPECT_EQ(word16 & ~0x0F, 0x3E90) << k;
        // The first point always flags its attenuator byte, and later points repeat it.
        EXPECT_EQ(word16 & 0x08, k == 0 ? 0x08 : 0) << k;
    }
    // 3.9 GHz enters RF band 2 at the first point; 4.1 GHz stays in it.
    EXPECT_EQ(Byte(records[0], 59) & 0x04, 0x04);
    // Bit 0x04 marks only the point that enters the band.
    EXPECT_EQ(Byte(records[1], 59) & 0x04, 0);

    // -99.9 dBm is an ordinary level.
    instrument.commands.clear();
    ASSERT_EQ(LoadFreqPlan(session, 1024, 1, 1e9, 1000, kPlanIfOffsetHz, -99.9f), "OK");
    // The output-off case applies only at -100 dBm itself.
    EXPECT_NE(Byte(Records()[0], 57), 0);
}

TEST(SweepPlanRecord, PacksLikeTheBytePackers) {
    // Whole words, fraction words (rounded into the low bytes) and the edges.
    const double values[] = {
        0,          32,    3445948448.0, 4294967295.0, 3445948448.4, 3445948448.5, 3445948449.5,
        16777215.6, 255.49};
    for (double v : values) {
        PlanWords w{};
        // Every word gets the same value, so each of the 14 packed words is compared against one
        // SplitDouble4 result. The values cover rounding at .4, .5 and 1.5 and the 32-bit edges.
        w.fill(v);
        w[15] = 0x3F3A;
        w[16] = 16031;
        const std::string record = SweepPlanRecord(w);
        ASSERT_EQ(record.size(), 60u);
        std::uint8_t b[4];
        SplitDouble4(v, b[0], b[1], b[2], b[3]);
        // Words 0 to 13 take 4 bytes each (56 bytes).
        for (int i = 0; i < 14; ++i)
            EXPECT_EQ(record.substr(4 * i, 4), Bytes({b[0], b[1], b[2], b[3]})) << v;
        // Words 15 and 16 follow as two bytes each; word 14 is not in the record.
        EXPECT_EQ(record.substr(56), Bytes({0x3F, 0x3A, 16031 >> 8, 16031 & 0xFF}));
    }
}

TEST_F(PlanUploadTest, LowFrequencyPointsAreFlagged) {
    // 1 Hz steps give 899.999, 900.000 and 900.001 kHz, so the 900 kHz limit is inclusive.
    ASSERT_EQ(LoadFreqPlan(session, 256, 3, 899.999e3, 0.001e3, kPlanIfOffsetHz, 0), "OK");
    EXPECT_EQ(session.sweepPlan.LowFreqFlags[0], 1);
    EXPECT_EQ(session.sweepPlan.LowFreqFlags[1], 1); // exactly 900 kHz
    EXPECT_EQ(session.sweepPlan.LowFreqFlags[2], 0); // 900.001 kHz
    const auto records = Records();
    // The low two bits of byte 59 are pinned at 0x03 on the second point and 0x01 on the third.
    EXPECT_EQ(Byte(records[1], 59) & 0x03, 0x03);
    EXPECT_EQ(Byte(records[2], 59) & 0x03, 0x01);
}

TEST_F(PlanUploadTest, LargestPlanEndsAtWord300285) {
    // 10001 points spanning 300 kHz to 6 GHz is the largest plan that passes.
    EXPECT_EQ(CheckFreqPlan(256, 10001, 300e3, (6e9 - 300e3) / 10000, kPlanIfOffsetHz), "");
    BeginFreqPlan(session);
    PlanWords w{};
    std::string last;
    // Only k = 0 and k = 10000 run. The first call starts the words that the last command is built
    // from.
    for (int k = 0; k <= 10000; k += 10000)
        last =
            PlanPointCommand(session, 256, k, 300e3, (6e9 - 300e3) / 10000, kPlanIfOffsetHz, 0, w)
                .Bytes();
    // 256 + 300000 = 300256, and its 30 words run to 300285.
    const int address = 256 + 30 * 10000; // its 30 words end at 300285
    EXPECT_EQ(last.substr(0, 5),
              Bytes({'B', 60, address >> 16, (address >> 8) & 0xFF, address & 0xFF}));
    EXPECT_EQ(address + 29, 300285);
    EXPECT_NE(CheckFreqPlan(256, 10002, 300e3, 1e5, kPlanIfOffsetHz), "");
    EXPECT_NE(CheckFreqPlan(256, 0, 300e3, 1e5, kPlanIfOffsetHz), "");
    // Starting 29 words below 2^24, the second point begins at 2^24 + 1, past the 3-byte address
    // range.
    EXPECT_NE(CheckFreqPlan((1 << 24) - 29, 2, 1e9, 1e5, kPlanIfOffsetHz), "");
}

TEST_F(PlanUploadTest, PlanBelow300kHzIsRefusedBeforeAnythingIsSent) {
    session.sweepPlan.SweepLoaded = true;
    session.sweepPlan.StartFreq = 100e3;
    // The start frequency is checked after the ready check, so "Q" is the only command sent.
    EXPECT_FALSE(LoadFreqSweep(session));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].caption, kLoadFreqSweepCaption);
    EXPECT_NE(host.messages[0].text.find("100000 Hz"), std::string::npos);
    EXPECT_EQ(instrument.commands, std::vector<std::string>{"Q"});
    EXPECT_FALSE(session.sweepPlan.SweepLoaded);

    // Through the single-point path as well (the LO below 300 kHz here).
    const std::string answer = LoadFreqPlan(session, kCWPointAddress, 1, 6e9, 1000, -5.9999e9, 0);
    EXPECT_NE(answer, "OK");
    // The LO works out to 6e9 - 5.9999e9 = 100 kHz, and the refusal sends nothing, not even a
    // ready check.
    EXPECT_EQ(instrument.commands.size(), 1u);
}

// One row of the silence table: which command letter stays unacknowledged, its 0-based occurrence,
// and the point records expected before the upload stops.
struct SilenceCase {
    const char* what;
    char letters; // the command whose "*" never comes
    int nth;      // which of them
    int recordsSent;
};

// The case as ctest lists it beside its name, rather than the row's bytes.
void PrintTo(const SilenceCase& c, std::ostream* out) {
    *out << c.what << " (\"" << c.letters << "\" number " << c.nth << ")";
}

class PlanSilenceTest : public PlanUploadTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(PlanSilenceTest, MissingAcknowledgementIsReportedAndLeavesThePlanUnloaded) {
    const SilenceCase& c = GetParam();
    session.sweepPlan.SweepLoaded = true;
    int seen = 0;
    // seen counts only commands of the chosen letter, because && short-circuits. Only acknowledged
    // commands reach this test, so 'Y' means "Y9".
    instrument.silent = [&](std::size_t, const std::string& cmd) {
        return cmd[0] == c.letters && seen++ == c.nth;
    };
    EXPECT_FALSE(LoadFreqSweep(session));
    EXPECT_FALSE(session.sweepPlan.SweepLoaded);
    EXPECT_TRUE(session.usbLink.NoResponse);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "No Response");
    EXPECT_EQ(host.messages.back().caption, kLoadFreqSweepCaption);
    EXPECT_EQ(host.messages.back().icon, MsgIcon::Critical);
    // The upload stops at the first missing "*": a silent second record leaves 2 sent, and a
    // silent "W" leaves none.
    EXPECT_EQ(static_cast<int>(Records().size()), c.recordsSent);
    if (c.letters != 'Y') {
        EXPECT_TRUE(instrument.Starting("Y9").empty());
    }
}

// Cases are named by their what field, so each one's name is its row label.
INSTANTIATE_TEST_SUITE_P(Upload, PlanSilenceTest,
                         ::testing::Values(SilenceCase{"SegmentTable", 'W', 0, 0},
                                           SilenceCase{"SecondRecord", 'B', 1, 2},
                                           SilenceCase{"ReturnToStart", 'Y', 0, 3}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(PlanUploadTest, SilentReadyCheckSendsNothingAndKeepsTheFlag) {
    // With no "R" the upload never starts and the loaded flag stays as it was.
    instrument.ready = false;
    session.sweepPlan.SweepLoaded = true;
    EXPECT_FALSE(LoadFreqSweep(session));
    EXPECT_TRUE(session.sweepPlan.SweepLoaded);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "No Response");
    EXPECT_EQ(host.messages[0].caption, "Load Freq Sweep.");
    EXPECT_TRUE(Records().empty());
    EXPECT_TRUE(instrument.Starting("W").empty());
}

TEST_F(PlanUploadTest, SinglePointWrittenIntoALongPlanUnloadsIt) {
    // 4326 points end just below the CW point at word 130064; 4327 reach it.
    session.sweepPlan.StartFreq = 300e3;
    session.sweepPlan.StepFreq = 1e6;
    // 4326 points occupy words 256 to 256 + 30 x 4326 - 1 = 130035. With 4327 the plan reaches
    // 130065, covering word 130064.
    session.sweepPlan.NumPoints = 4326;
    ASSERT_TRUE(LoadFreqSweep(session));
    ASSERT_EQ(LoadFreqPlan(session, kCWPointAddress, 1, 1e9, 1000, 6.02e9 - 1e9, 0), "OK");
    EXPECT_TRUE(session.sweepPlan.SweepLoaded);
    EXPECT_FALSE(session.sweepPlan.SweepOverwritten);

    session.sweepPlan.NumPoints = 4327;
    ASSERT_TRUE(LoadFreqSweep(session));
    ASSERT_EQ(LoadFreqPlan(session, kDiagnosticPointAddress, 1, 1e9, 1000, kPlanIfOffsetHz, 0),
              "OK");
    // The diagnostic point's address lies outside the plan, so the sweep stays loaded.
    EXPECT_TRUE(session.sweepPlan.SweepLoaded); // far beyond any plan
    ASSERT_EQ(LoadFreqPlan(session, kCWPointAddress, 1, 1e9, 1000, 6.02e9 - 1e9, 0), "OK");
    // Writing the CW point over the plan's words unloads it and marks it overwritten.
    EXPECT_FALSE(session.sweepPlan.SweepLoaded);
    EXPECT_TRUE(session.sweepPlan.SweepOverwritten);

    // The next sweep loads it again.
    instrument.commands.clear();
    // Only an overwritten plan is resent, with all 4327 records. The second call finds nothing to
    // do and sends nothing.
    EXPECT_TRUE(ReloadOverwrittenSweep(session));
    EXPECT_EQ(Records().size(), 4327u);
    EXPECT_TRUE(session.sweepPlan.SweepLoaded);
    EXPECT_FALSE(session.sweepPlan.SweepOverwritten);
    instrument.commands.clear();
    EXPECT_TRUE(ReloadOverwrittenSweep(session));
    EXPECT_TRUE(instrument.commands.empty());
}

TEST_F(PlanUploadTest, AutomationLibraryWritesNoStatus) {
    // The library flavour uploads the same records but leaves status panel 3 empty.
    session.usbLink.flavour = LinkFlavour::Server;
    session.usbLink.UsbOpen = true;
    session.calibration.CalS21 = true;
    ASSERT_TRUE(LoadFreqSweep(session));
    EXPECT_EQ(host.panels[3], "");
    EXPECT_EQ(Records().size(), 3u);
}

TEST_F(PlanUploadTest, DemoModeLoadsWithoutTraffic) {
    // The demo emulator takes the plan, so the bridge sees no bytes.
    DemoEmulator demo(session);
    session.usbLink.demo = &demo;
    session.usbLink.DemoModeOn = true;
    driver.written.clear();
    EXPECT_TRUE(LoadFreqSweep(session));
    EXPECT_TRUE(session.sweepPlan.SweepLoaded);
    EXPECT_EQ(driver.written, "");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(PlanUploadTest, SynthConfigAndVCOTables) {
    SendSynthConfig(session);
    // "YR" followed by two identical 4-byte groups.
    EXPECT_EQ(instrument.commands.back(),
              Bytes({'Y', 'R', 0x00, 0x48, 0x47, 0x50, 0x00, 0x48, 0x47, 0x50}));

    // Each table entry k holds magnitude k, negative in the LO5 table.
    struct Table {
        int first;
        double pfd;
        bool negative;
    };
    // The four table base addresses in read order, each table 128 entries of 3 bytes. The pfd is
    // the multiplier the expected values use, and the last table stores negative entries.
    const Table tables[] = {{63999, 41943040, false},
                            {64767, 41943040, false},
                            {64383, 67108864, false},
                            {65151, 66708864, true}};
    for (const Table& t : tables)
        for (int k = 0; k < 128; ++k)
            instrument.eeprom[t.first + 3 * k] = Bytes({t.negative ? 0x08 : 0x00, 0, k});
    // Entry 5 of the RF5 table comes back with only 2 of its 3 bytes.
    instrument.shortEeprom[64383 + 3 * 5] = 2; // RF5 entry 5 comes short
    instrument.commands.clear();

    // One short entry turns the result from 0 into 1.
    EXPECT_EQ(ReadVCOCalTables(session), 1);
    const auto reads = instrument.Starting("P");
    // 4 x 128 single-entry reads: RF8 at 63999, LO8 at 64767, RF5 at 64383, then LO5 up to 65151 +
    // 3 x 127.
    ASSERT_EQ(reads.size(), 512u);
    EXPECT_EQ(reads[0], Bytes({'P', 3, 63999 >> 8, 63999 & 0xFF}));
    EXPECT_EQ(reads[128], Bytes({'P', 3, 64767 >> 8, 64767 & 0xFF}));
    EXPECT_EQ(reads[256], Bytes({'P', 3, 64383 >> 8, 64383 & 0xFF}));
    EXPECT_EQ(reads[511], Bytes({'P', 3, (65151 + 381) >> 8, (65151 + 381) & 0xFF}));
    // The whole table read yields to the host only once.
    EXPECT_EQ(host.doEventsCount, 1);
    const VCOCalTables& vco = session.synthesiserTables.vco;
    // Each value is (12800 + signed entry) x pfd / 256; entry 7 of RF8 gives 12807 x 41943040 /
    // 256.
    EXPECT_DOUBLE_EQ(vco.VCOCalRF8[7], (12800 + 7) * 41943040.0 / 256);
    EXPECT_DOUBLE_EQ(vco.VCOCalLO8[127], (12800 + 127) * 41943040.0 / 256);
    EXPECT_DOUBLE_EQ(vco.VCOCalRF5[4], (12800 + 4) * 67108864.0 / 256);
    // The short entry is stored as 0 rather than as a value decoded from 2 bytes.
    EXPECT_EQ(vco.VCOCalRF5[5], 0);
    // The 0x08 flag in the LO5 first byte makes the entry negative: 12800 - 9.
    EXPECT_DOUBLE_EQ(vco.VCOCalLO5[9], (12800 - 9) * 66708864.0 / 256);
}

} // namespace
} // namespace vesk
