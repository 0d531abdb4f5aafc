/*
 * Tests the level-calibration helpers: finding the calibration record for a frequency,
 * interpolating a DAC value and attenuator code within a record and between neighbouring records,
 * packing them into command bytes and plan words, holding the level above 4 GHz, and building the
 * calibration status text. Entry and Record build synthetic records in which every expected value
 * has a closed form: DAC 100 + 15 per entry plus a per-record offset. FactoryReadTest serves a
 * patterned EEPROM image to check how the factory tables are read over the link. LevelCommandTest
 * checks the bytes, messages and timer handling of the port-1 and single-point level commands.
 */
#include "instrument/Levels.h"

#include "LinkTestSupport.h"
#include "core/Bytes.h"
#include "core/WindowNames.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/FtDriver.h"
#include "instrument/PlanState.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace vesk::test {
namespace {

// A level-table entry: level in dBm, DAC value and attenuator code.
std::string Entry(double level, int dac, int attenuator) {
    // Sign and magnitude are kept apart: -9 dBm gives 900 hundredths (0x384), so the bytes are
    // 0x83 (0x03 with the sign bit) and 0x84. The magnitude therefore has 15 bits.
    const int hundredths = static_cast<int>(std::lround(std::fabs(level) * 100));
    const int b1 = ((hundredths >> 8) & 0x7F) | (level < 0 ? 0x80 : 0);
    return ByteString({b1, hundredths & 0xFF, dac >> 8, dac & 0xFF, attenuator});
}

// A record whose entry e lies at 10 - (e - 1) dBm (+10 down to -25 dBm), with
// DAC 100 + 15 (e - 1) + dacOffset and attenuator code (e + attOffset) mod 32.
std::string Record(int dacOffset = 0, int attOffset = 0, int entries = kLevelEntries) {
    // For example, entry 20 sits at 10 - 19 = -9 dBm with DAC 100 + 15 x 19 = 385 and attenuator
    // code 20, before any offsets are added.
    std::string r;
    for (int e = 1; e <= entries; ++e)
        r += Entry(10.0 - (e - 1), 100 + 15 * (e - 1) + dacOffset, (e + attOffset) % 32);
    return r;
}

// The lookup result packs the DAC into the low 16 bits and the attenuator code above them.
int Dac(std::int32_t packed) {
    return packed & 0xFFFF;
}
// This relies on the attenuator code being non-negative, so the shift only moves it down.
int Attenuator(std::int32_t packed) {
    return packed >> 16;
}

TEST(LevelCal, RecordFrequencies) {
    // Records 1 to 4 step by 100 kHz, 5 to 9 double from 1 MHz to 16 MHz, and from record 10 (50
    // MHz) they step by 50 MHz, so record 129 is 100 MHz + 118 x 50 MHz = 6 GHz.
    const std::pair<int, double> cases[] = {{1, 300e3}, {4, 600e3}, {5, 1e6},    {6, 2e6},
                                            {9, 16e6},  {10, 50e6}, {11, 100e6}, {129, 6000e6}};
    for (auto [k, f] : cases)
        EXPECT_DOUBLE_EQ(LevelCalFreq(k), f) << k;
}

TEST(LevelCal, RecordOfAFrequency) {
    // A frequency between two record frequencies maps to the record below it: 999 kHz stays on
    // record 4 (600 kHz) and 40 MHz on record 9 (16 MHz).
    const std::pair<double, int> cases[] = {{300e3, 1}, {350e3, 1},   {999e3, 4},  {1e6, 5},
                                            {3e6, 6},   {8e6, 8},     {16e6, 9},   {40e6, 9},
                                            {50e6, 10}, {99.9e6, 10}, {100e6, 11}, {6e9, 129}};
    for (auto [f, k] : cases)
        EXPECT_EQ(LevelCalIndex(f), k) << f;
}

TEST(LevelRecordLookup, ALevelOnAnEntryUsesThatEntry) {
    // -9 dBm is entry 20: its DAC, and the attenuator of the entry after it.
    const auto v = LevelRecordLookup(Record(), -9.0f);
    // That is 385, with no interpolation, because -9 dBm falls exactly on an entry.
    EXPECT_EQ(Dac(v), 100 + 15 * 19);
    EXPECT_EQ(Attenuator(v), 21);
}

TEST(LevelRecordLookup, BetweenEntriesInterpolatesFifteenStepsAnEntry) {
    // -9.4 dBm is 0.4 of the way from entry 20 to entry 21, and the DAC rises 15 per entry, so it
    // adds 0.4 x 15 = 6.
    const auto v = LevelRecordLookup(Record(), -9.4f);
    EXPECT_EQ(Dac(v), 100 + 15 * 19 + 6);
    const auto top = LevelRecordLookup(Record(), 9.0f); // entry 2, the search's first
    EXPECT_EQ(Dac(top), 115);
}

TEST(LevelRecordLookup, BeyondTheTableEndsAtTheDacLimits) {
    // +20 dBm and -100 dBm lie far outside the +10 to -25 dBm table, so the DAC clamps to 0 and to
    // 1000.
    EXPECT_EQ(Dac(LevelRecordLookup(Record(), 20.0f)), 0);
    EXPECT_EQ(Dac(LevelRecordLookup(Record(), -100.0f)), 1000);
    // 0.6 dB above entry 1, with 15 steps per dB, gives 100 - 9 = 91. This is still inside the
    // limits, so there is no clamp.
    EXPECT_EQ(Dac(LevelRecordLookup(Record(), 10.6f)), 91); // a little above: extrapolated
}

TEST(LevelRecordLookup, ShortAndLibraryRecordsStayInside) {
    // A record that never arrived: all zeros, no crash, a DAC in range.
    const auto v = LevelRecordLookup("", 0.0f);
    EXPECT_GE(Dac(v), 0);
    EXPECT_LE(Dac(v), 1000);
    // 35 entries: the nearest entry may be the last; the fit then uses 33 to 35.
    const std::string r35 = Record(0, 0, 35);
    // -24 dBm is entry 35 here, at 10 - 34 dBm, so the DAC is 100 + 510 = 610 and the attenuator
    // code is 35 mod 32 = 3.
    const auto low = LevelRecordLookup(r35, -24.0f, 35);
    EXPECT_EQ(Dac(low), 100 + 15 * 34);
    EXPECT_EQ(Attenuator(low), 35 % 32);
}

class LevelTableTest : public LinkFixture {
protected:
    // Every record differs by its offset, so an expected value shows which record, or which pair
    // of records, the lookup used.
    LevelTableTest() {
        // Record k: DAC offset 4 k, attenuator codes shifted by k.
        for (int k = 1; k <= kLevelCalRecords; ++k)
            session.factoryTables.LevelCalData += Record(4 * k, k);
        session.factoryTables.FactoryDataLoaded = true;
    }
};

TEST_F(LevelTableTest, OnACalibrationFrequencyOnlyThatRecordCounts) {
    // On 100 MHz, record 11 adds a DAC offset of 44 and shifts entry 21's attenuator code to 32
    // mod 32 = 0.
    const auto v = LevelToDAC(session, 100e6, -9.0f); // record 11
    EXPECT_EQ(Dac(v), 100 + 15 * 19 + 44);
    EXPECT_EQ(Attenuator(v), (21 + 11) % 32);
    // Record 129 adds 4 x 129 = 516.
    const auto top = LevelToDAC(session, 6e9, -9.0f); // record 129
    EXPECT_EQ(Dac(top), 100 + 15 * 19 + 516);
}

TEST_F(LevelTableTest, BetweenFrequenciesInterpolatesTheDacAndTakesTheUpperAttenuator) {
    // 125 MHz is halfway from 100 MHz (offset 44) to 150 MHz (offset 48), so it adds 46, and the
    // attenuator code comes from record 12.
    const auto v = LevelToDAC(session, 125e6, -9.0f); // halfway from record 11 to 12
    EXPECT_EQ(Dac(v), 100 + 15 * 19 + 44 + 2);
    EXPECT_EQ(Attenuator(v), (21 + 12) % 32);
    // 18.75 MHz of the 50 MHz gap is 3/8, and 3/8 of the 4-step difference is 1.5, which is
    // truncated to 1.
    const auto q = LevelToDAC(session, 118.75e6, -9.0f); // 3/8 of 4 steps: Int(1.5) = 1
    EXPECT_EQ(Dac(q), 100 + 15 * 19 + 44 + 1);
}

TEST_F(LevelTableTest, LevelBytesCarryTheAttenuatorAndTheDac) {
    // 1.95 GHz is record 48: attenuator of entry 21 is (21 + 48) mod 32 = 5.
    const std::string bytes = LevelBytes(session, 1.95e9, -9.0f);
    // (1950 - 100) / 50 = 37 records past record 11 gives record 48, so the DAC is 385 + 192 =
    // 577.
    const int dac = 100 + 15 * 19 + 4 * 48;
    // The first byte is the attenuator code inverted in 5 bits and doubled: (5 xor 31) x 2 = 52.
    // The DAC is shifted left 4 bits (577 x 16 = 9232) and sent high byte first.
    EXPECT_EQ(bytes, ByteString({(5 ^ 31) * 2, (dac * 16) >> 8, (dac * 16) & 0xFF}));
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 52);

    PlanWords words{};
    words[15] = 0x1200;
    words[16] = 0x0003;
    // The words are pre-loaded so that the test shows the level is added into word 15 and ORed
    // into word 16 rather than overwriting them; word 16 keeps its low bits 3.
    SetLevelWords(session, 1.95e9, -9.0f, words);
    EXPECT_EQ(words[15], 0x1200 + 52);
    EXPECT_EQ(words[16], (dac * 16) | 3);
}

TEST(PointLevel, HeldToThreeDbmAboveFourGigahertz) {
    // The hold applies only strictly above 4 GHz, and only to levels above +3 dBm.
    EXPECT_EQ(PointLevel(6.0, 4e9), 6.0f);
    EXPECT_EQ(PointLevel(6.0, 4.001e9), 3.0f);
    EXPECT_EQ(PointLevel(2.0, 5e9), 2.0f);
}

TEST(PlanCalStatusText, LastFlagWinsWithAQuestionMarkWhenInDoubt) {
    SweepPlan plan;
    CalibrationState cal;
    // With no calibration flag set, there is no status text at all.
    EXPECT_FALSE(PlanCalStatusText(plan, cal).has_value());
    struct Case {
        bool s11, s21, term12, unknownThru, s11s21, interpolated;
        double level;
        const char* text;
    };
    // Each row sets flags on a fresh state. Interpolation or a level other than CalLevel (0 here)
    // appends "?": after "(U/T)" with no space, otherwise after a space.
    const Case cases[] = {
        {true, false, false, false, false, false, 0, "S11 Cal"},
        {true, true, false, false, false, false, 0, "S21 Cal"},
        {false, false, true, false, false, false, 0, "12 Term Cal"},
        {false, false, true, true, false, false, 0, "12 Term Cal (U/T)"},
        {false, false, true, true, false, true, 0, "12 Term Cal (U/T)?"},
        {false, false, true, false, false, false, -5, "12 Term Cal ?"},
        {false, false, false, false, true, false, 1.5, "S11+S21 Cal ?"},
        // The level compares as the calibration stored it: a whole dBm.
        {false, false, false, false, true, false, 0.5, "S11+S21 Cal"},
        {true, false, false, false, false, true, 0, "S11 Cal ?"},
    };
    for (const auto& c : cases) {
        // Reset so that flags from the previous row cannot leak into this one.
        cal = {};
        cal.CalS11 = c.s11;
        cal.CalS21 = c.s21;
        cal.Cal12Term = c.term12;
        cal.CalUnknownThru = c.unknownThru;
        cal.CalS11S21 = c.s11s21;
        cal.CalInterpolated = c.interpolated;
        plan.Port1Level = c.level;
        EXPECT_EQ(PlanCalStatusText(plan, cal).value_or("-"), c.text);
    }
}

TEST(Compression, IndexOfAFrequency) {
    // These are pinned indices, including the drop from 219 at 17 MHz to 199 at 17.1 MHz.
    const std::pair<double, int> cases[] = {{300e3, 1},    {2.05e6, 68}, {2.1e6, 70}, {17e6, 219},
                                            {17.1e6, 199}, {20e6, 200},  {6e9, 1749}};
    for (auto [f, i] : cases)
        EXPECT_EQ(CompressionCalIndex(f), i) << f;
}

// --- Reading the tables ----------------------------------------------------

// An EEPROM image that answers "P" reads, byte by byte as the desktop writes
// them, or whole as the library does.
class FactoryReadTest : public LinkFixture {
protected:
    // Each byte depends on both the address and its 256-byte page, so a read from the wrong
    // address or the wrong page length returns visibly different data.
    FactoryReadTest() : image(65536, '\0') {
        for (std::size_t a = 0; a < image.size(); ++a)
            image[a] = static_cast<char>((a * 7 + a / 256) & 0xFF);
        // Written bytes collect in pending until a whole 4-byte "P" command (count, then a
        // big-endian address) is present. One write may carry several commands or part of one.
        driver.onWrite = [this](FakeFtDriver& d, const std::string& bytes) {
            pending += bytes;
            while (pending.size() >= 4 && pending[0] == 'P') {
                const int n = static_cast<unsigned char>(pending[1]);
                const int address = static_cast<unsigned char>(pending[2]) * 256 +
                                    static_cast<unsigned char>(pending[3]);
                ++reads;
                std::string reply = image.substr(static_cast<std::size_t>(address), n);
                // The reply for the chosen address comes back 8 bytes short, to test how the
                // reader pads it.
                if (address == shortAt) reply.resize(reply.size() - 8);
                d.incoming += reply;
                pending.erase(0, 4);
            }
        };
    }

    std::string image;
    std::string pending;
    int reads = 0;
    int shortAt = -1;
};

TEST_F(FactoryReadTest, ReadsTheThreeTablesAndAdvancesTheProgressWindow) {
    OpenLink();
    EXPECT_EQ(ReadFactoryData(session), 0);
    const FactoryTables& t = session.factoryTables;
    EXPECT_TRUE(t.FactoryDataLoaded);
    // The test expects two reads per level record (129 records), 70 compression-table reads and
    // 101 correction reads.
    EXPECT_EQ(reads, 129 * 2 + 70 + 101);
    // The 129 level records of 180 bytes each lie back to back from address 8152.
    EXPECT_EQ(t.LevelCalData, image.substr(8152, 129 * 180));
    EXPECT_EQ(t.CompressionCalData, image.substr(1150, 7000));
    float expected = 0;
    // The corrections sit in 16-byte rows from 31372: FactoryCorr4 at offset 12 and FactoryCorr2
    // at offset 4. memcmp compares bit patterns, so image bytes that decode to NaN still match.
    BytesToSingle(image.substr(31372 + 16 * 100 + 12, 4), expected);
    EXPECT_EQ(std::memcmp(&session.hardwareCorrections.FactoryCorr4[100], &expected, 4), 0);
    BytesToSingle(image.substr(31372 + 4, 4), expected);
    EXPECT_EQ(std::memcmp(&session.hardwareCorrections.FactoryCorr2[0], &expected, 4), 0);
    // The EEPROM progress window must end full, at 100 of 100.
    EXPECT_EQ(host.progress.at(kEepromData), std::make_pair(100, 100));
    EXPECT_GE(host.doEventsCount, 300);
    // The level records were asked for as 108 then 72 bytes.
    EXPECT_EQ(driver.written.substr(0, 8), ByteString({'P', 108, 0x1F, 0xD8, 'P', 72, 0x20, 0x44}));
}

TEST_F(FactoryReadTest, AShortReplyIsPaddedSoLaterRecordsKeepTheirPlaces) {
    OpenLink();
    // 8152 + 180 = 8332, the 108-byte read that starts record 2.
    shortAt = 8152 + 180; // first read of record 2
    EXPECT_EQ(ReadFactoryData(session), 1);
    const std::string& data = session.factoryTables.LevelCalData;
    ASSERT_EQ(data.size(), 129u * 180u);
    EXPECT_EQ(data.substr(180, 100), image.substr(8152 + 180, 100));
    // Only 100 of the 108 bytes arrive, and the missing 8 are filled with zeros rather than taken
    // from the next reply.
    EXPECT_EQ(data.substr(280, 8), std::string(8, '\0'));
    // From record 3 on, at offset 360, everything matches the image, so the gap did not shift the
    // data that followed.
    EXPECT_EQ(data.substr(360), image.substr(8152 + 360, 127 * 180));
    EXPECT_EQ(session.factoryTables.ShortReplies, 1);
}

TEST_F(FactoryReadTest, LibraryReadsTheSameTablesWithoutAProgressWindow) {
    OpenLink(LinkFlavour::Server);
    EXPECT_EQ(ReadFactoryData(session), 0);
    EXPECT_EQ(reads, 129 * 2 + 70 + 101);
    EXPECT_EQ(session.factoryTables.LevelCalData.size(), 129u * 180u);
    // The library flavour makes the same reads but never touches the progress window.
    EXPECT_TRUE(host.progress.empty());
}

TEST_F(FactoryReadTest, LevelToDacReadsTheTablesWhenNotYetRead) {
    OpenLink();
    // This fixture leaves FactoryDataLoaded false, so the first lookup must fetch all three tables
    // first.
    LevelToDAC(session, 1e9, 0.0f);
    EXPECT_TRUE(session.factoryTables.FactoryDataLoaded);
    EXPECT_EQ(reads, 129 * 2 + 70 + 101);
}

TEST(CompressionCalParam, DesktopFixedLibraryFromTheTable) {
    ManualClock clock;
    FakeHost host;
    Session s(host, clock);
    // 7000 bytes whose last two are 0x00FA (250). The desktop result is 25, and the library reads
    // the same 25.0 from the table.
    s.factoryTables.CompressionCalData = std::string(6998, '\0') + ByteString({0x00, 0xFA});
    EXPECT_EQ(CompressionCalParam(s), 25);
    s.usbLink.flavour = LinkFlavour::Server;
    EXPECT_DOUBLE_EQ(CompressionCalParam(s), 25.0);
    // The trailing bytes 0xFF9C are the signed value -100, which gives -10.0: tenths of a unit.
    s.factoryTables.CompressionCalData = ByteString({0xFF, 0x9C});
    EXPECT_DOUBLE_EQ(CompressionCalParam(s), -10.0);
    // The getter returns the stored string itself, not a copy, so the addresses match.
    EXPECT_EQ(&GetCompressionCalData(s), &s.factoryTables.CompressionCalData);
}

// --- The level commands ------------------------------------------------------

class LevelCommandTest : public LevelTableTest {
protected:
    // A three-point plan at 3.9, 4.0 and 4.1 GHz and 6 dBm, matching an S21 calibration at 6 dBm,
    // with Timer1 running.
    void SetUp() override {
        OpenLink();
        driver.readyReply = "R";
        SweepPlan& plan = session.sweepPlan;
        plan.SweepLoaded = true;
        plan.StartFreq = 3.9e9;
        plan.StepFreq = 0.1e9;
        plan.NumPoints = 3;
        plan.StopFreq = 4.1e9;
        plan.Port1Level = 6;
        session.calibration.CalS21 = true;
        session.calibration.CalLevel = 6;
        host.SetTimerEnabled(TimerId::Timer1, true);
    }
};

TEST_F(LevelCommandTest, WholePlanAtTheLevelHeldAboveFourGigahertz) {
    bool timerOffDuring = false;
    driver.onWrite = [&](FakeFtDriver&, const std::string& b) {
        // At the moment "N" is written, the test records whether Timer1 was off.
        if (b == "N") timerOffDuring = !host.TimerEnabled(TimerId::Timer1);
    };
    SetPort1Level(session, 1);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Note: Max test power above 4GHz is +3 dBm");
    EXPECT_EQ(host.messages[0].caption, "Port 1 Test Level Set");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Information);
    // The stream is the ready check "Q", then "N" and 1, then one level per point, with the 4.1
    // GHz point held to +3 dBm.
    const std::string expected = "Q" + ByteString({'N', 1}) + LevelBytes(session, 3.9e9, 6.0f) +
                                 LevelBytes(session, 4.0e9, 6.0f) +
                                 LevelBytes(session, 4.1e9, 3.0f);
    EXPECT_EQ(driver.written, expected);
    // This proves the hold changes the bytes: 3 dBm and 6 dBm encode differently at 4.1 GHz.
    EXPECT_NE(LevelBytes(session, 4.1e9, 3.0f), LevelBytes(session, 4.1e9, 6.0f));
    EXPECT_TRUE(timerOffDuring);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
    EXPECT_EQ(host.panels[3], "S21 Cal");
}

TEST_F(LevelCommandTest, OnePointByItsNumberFromOne) {
    session.sweepPlan.Port1Level = 0;
    // Point 0 is sent at level 0, so no +3 dBm note appears.
    SetPointLevel(session, 0);
    EXPECT_EQ(driver.written,
              "Q" + ByteString({'Y', 'K', 1, 0, 1}) + LevelBytes(session, 3.9e9, 0.0f));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.panels[3], "S21 Cal ?"); // level differs from the calibration's
}

TEST_F(LevelCommandTest, RefusedWithoutAPlanOrAnInstrument) {
    session.sweepPlan.SweepLoaded = false;
    // Both commands refuse the same way, with the same caption, before any byte reaches the link.
    SetPort1Level(session, 1);
    SetPointLevel(session, 0);
    ASSERT_EQ(host.messages.size(), 2u);
    for (auto& m : host.messages) {
        EXPECT_EQ(m.text, "Sweep Not Set");
        EXPECT_EQ(m.caption, "Port1 Level Set");
        EXPECT_EQ(m.icon, MsgIcon::Exclamation);
    }
    EXPECT_EQ(driver.written, "");

    host.messages.clear();
    session.sweepPlan.SweepLoaded = true;
    driver.readyReply = "";
    // With no ready reply and every open attempt failing, the command reports "No Response" under
    // a caption spelled differently from the refusal's.
    driver.openResults = {FtStatus::DeviceNotFound, FtStatus::DeviceNotFound,
                          FtStatus::DeviceNotFound, FtStatus::DeviceNotFound};
    SetPort1Level(session, 1);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "No Response");
    EXPECT_EQ(host.messages.back().caption, "Port 1 Level Set");
    EXPECT_EQ(host.messages.back().icon, MsgIcon::Critical);
    // No level bytes follow the failed ready check.
    EXPECT_EQ(driver.written.find('N'), std::string::npos);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1)); // not left off for good
}

TEST_F(LevelCommandTest, LibraryShowsTheLevelInTheCalibrationWindowInstead) {
    session.usbLink.flavour = LinkFlavour::Server;
    std::string levelBox;
    session.instrumentEcho.CalLevelText = [&](const std::string& t) { levelBox = t; };
    // The timer starts off here, to show that the library path neither turns it on nor relies on
    // it.
    host.SetTimerEnabled(TimerId::Timer1, false);
    SetPort1Level(session, 1);
    // The level is formatted with one decimal place into the echo callback instead of the status
    // panel.
    EXPECT_EQ(levelBox, "6.0");
    EXPECT_EQ(host.panels[3], "");
    EXPECT_FALSE(host.TimerEnabled(TimerId::Timer1));
    EXPECT_EQ(host.messages.size(), 1u); // the +3 dBm note
}

} // namespace
} // namespace vesk::test
