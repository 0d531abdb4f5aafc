// Cal kit files and standard data files: the written text, reading it back,
// damaged files, and loading a kit file into the kit in use.

#include "calibration/KitFile.h"

#include "calibration/CalibrationStore.h"
#include "core/Clock.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/TextCheck.h"
#include "session/Session.h"
#include "support/FakeHost.h"
#include "support/FullDisk.h"
#include "support/HandEdited.h"
#include "support/SaveMark.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <numbers>
#include <utility>

namespace vesk {
namespace {

// The 30 MHz grid of the kit editor: 300 kHz to 6000.3 MHz.
double GridHz(int i) {
    return 300e3 + 30e6 * i;
}

void FillTable(StandardTable& t, double degPerRow, float magnitude) {
    for (int i = 0; i < kStandardTableRows; ++i) {
        const double rad = degPerRow * i * std::numbers::pi / 180;
        t[i] = {GridHz(i), magnitude * float(std::cos(rad)), magnitude * float(std::sin(rad))};
    }
}

KitFile FullKit() {
    KitFile k;
    k.Name = "SMA, 3.5 mm";
    k.Male = false;
    k.ShortOffset = 0.0125f;
    k.ShortDelay = 4.1695e-11;
    k.OpenOffset = 0.005f;
    k.OpenDelay = 1.67e-11;
    k.C0 = 2.5e-15;
    k.C1 = 2.9e-25;
    k.C2 = -1e-35;
    k.C3 = 2.4e-46;
    k.L = 1.5e-12;
    k.ShortLoss = 1.2;
    k.OpenLoss = 0.8;
    k.LoadData = true;
    FillTable(k.LoadTable, 1.5, 0.01f);
    k.ThruData = true;
    for (int i = 0; i < kStandardTableRows; ++i) {
        k.Thru[i].Freq = GridHz(i);
        for (int c = 0; c < 8; ++c)
            k.Thru[i].Values[c] = 0.001f * float(i) - 0.1f * float(c);
    }
    k.ShortOpenFlagRead = true;
    k.ShortOpenData = true;
    FillTable(k.ShortTable, -3, 1.0f);
    FillTable(k.OpenTable, -1, 0.999f);
    return k;
}

// A single as it comes back from a file: its value rounded to the 7
// significant digits it is written with.
float Seven(float v) {
    return float(*ParseNumber(GeneralNumber(v)));
}

// The first n lines of a text (CR LF kept).
std::string FirstLines(const std::string& text, int n) {
    std::size_t pos = 0;
    for (int i = 0; i < n; ++i)
        pos = text.find("\r\n", pos) + 2;
    return text.substr(0, pos);
}

const char* const kSmallKit = "\"Test kit\"\r\n"
                              "\"True\"\r\n"
                              "0.0125,4.1695E-11,0.005,1.67E-11,2.5E-15,2.9E-25,-1E-35,2.4E-46\r\n"
                              "1.5E-12\r\n"
                              "1.2,0.8\r\n"
                              "\"False\"\r\n"
                              "\"False\"\r\n"
                              "\"False\"\r\n"
                              "EOF\r\n";

TEST(KitFile, SmallKitIsWrittenByteForByte) {
    KitFile k = FullKit();
    k.Name = "Test kit";
    k.Male = true;
    k.LoadData = k.ThruData = k.ShortOpenData = false;
    // The check goes before "EOF": the length and CRC-32 of every other
    // byte up to the end of "EOF", carriage returns left out.
    const std::string small = kSmallKit;
    const std::size_t eof = small.size() - 5;
    std::string covered = small.substr(0, eof + 3);
    std::erase(covered, '\r');
    EXPECT_EQ(KitFileText(k), small.substr(0, eof) + "\"[textcheck]\"\r\n" +
                                  std::to_string(covered.size()) + "," +
                                  std::to_string(Crc32(covered)) + "\r\nEOF\r\n");
    EXPECT_EQ(test::WithoutTextCheck(KitFileText(k)), small);
}

TEST(KitFile, FullKitRoundTrips) {
    const KitFile k = FullKit();
    const std::string text = KitFileText(k);
    // name, sex, 3 value records, 3 flags, 4 x 201 rows, the check, EOF
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9 + 2 + 4 * kStandardTableRows);
    EXPECT_NE(text.find("\r\n6000.3,"), std::string::npos); // frequencies in MHz

    const KitFile r = ParseKitFile(text);
    EXPECT_EQ(r.Name, k.Name); // the comma inside the quotes stays in the name
    EXPECT_EQ(r.Male, k.Male);
    EXPECT_EQ(r.ShortOffset, k.ShortOffset);
    EXPECT_EQ(r.ShortDelay, k.ShortDelay);
    EXPECT_EQ(r.OpenOffset, k.OpenOffset);
    EXPECT_EQ(r.OpenDelay, k.OpenDelay);
    EXPECT_EQ(r.C0, k.C0);
    EXPECT_EQ(r.C1, k.C1);
    EXPECT_EQ(r.C2, k.C2);
    EXPECT_EQ(r.C3, k.C3);
    EXPECT_EQ(r.L, k.L);
    EXPECT_EQ(r.ShortLoss, k.ShortLoss);
    EXPECT_EQ(r.OpenLoss, k.OpenLoss);
    ASSERT_TRUE(r.LoadData && r.ThruData && r.ShortOpenFlagRead && r.ShortOpenData);
    for (int i = 0; i < kStandardTableRows; ++i) {
        SCOPED_TRACE(i);
        const std::pair<const StandardTable*, const StandardTable*> tables[] = {
            {&k.LoadTable, &r.LoadTable},
            {&k.ShortTable, &r.ShortTable},
            {&k.OpenTable, &r.OpenTable}};
        for (auto [a, b] : tables) {
            EXPECT_DOUBLE_EQ((*b)[i].Freq, (*a)[i].Freq);
            EXPECT_EQ((*b)[i].Re, Seven((*a)[i].Re));
            EXPECT_EQ((*b)[i].Im, Seven((*a)[i].Im));
        }
        EXPECT_DOUBLE_EQ(r.Thru[i].Freq, k.Thru[i].Freq);
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(r.Thru[i].Values[c], Seven(k.Thru[i].Values[c]));
    }
    // Written again, the text is the same.
    EXPECT_EQ(KitFileText(r), text);
}

TEST(KitFile, ReaderAcceptsTheItemSyntaxVariants) {
    // Flags in any case or as numbers, .5 without its zero, LF line ends,
    // blanks around items, a blank line, no short/open flag before EOF.
    const KitFile k = ParseKitFile("Bare name\n"
                                   "-1\n"
                                   " .5 , 1E-9,0.25,2e-9,1,2,3,4\n"
                                   "\n"
                                   "5\n"
                                   "6,7\n"
                                   "\"false\"\n"
                                   "0\n"
                                   "EOF\n");
    EXPECT_EQ(k.Name, "Bare name");
    EXPECT_TRUE(k.Male);
    EXPECT_EQ(k.ShortOffset, 0.5f);
    EXPECT_EQ(k.ShortDelay, 1e-9);
    EXPECT_EQ(k.C3, 4);
    EXPECT_EQ(k.OpenLoss, 7);
    EXPECT_FALSE(k.LoadData || k.ThruData || k.ShortOpenFlagRead || k.ShortOpenData);

    // An explicit "False" short/open flag is read as such, and nothing after
    // it is looked at.
    const std::string withFlag = FirstLines(kSmallKit, 8) + "garbage,\"\r\n";
    const KitFile f = ParseKitFile(withFlag);
    EXPECT_TRUE(f.ShortOpenFlagRead);
    EXPECT_FALSE(f.ShortOpenData);
}

TEST(KitFile, QuoteInTheNameIsWrittenAsAnApostrophe) {
    KitFile k;
    k.Name = "Bob\"s kit";
    const KitFile r = ParseKitFile(KitFileText(k));
    EXPECT_EQ(r.Name, "Bob's kit");
    EXPECT_FALSE(r.Male != k.Male);
}

TEST(KitFile, Port2ReaderPassesOverTheThruBlock) {
    KitFile k = FullKit();
    // Thru rows that would not even convert: the port-2 reader never looks.
    std::string text = test::WithoutTextCheck(KitFileText(k));
    const std::size_t thruStart = FirstLines(text, 8 + kStandardTableRows).size();
    text.replace(thruStart, 3, "xyz");
    EXPECT_THROW(ParseKitFile(text, ThruBlock::Read), RuntimeError);
    const KitFile r = ParseKitFile(text, ThruBlock::Skip);
    EXPECT_FALSE(r.ThruData);
    EXPECT_TRUE(r.ShortOpenData);
    EXPECT_EQ(r.OpenTable[200].Re, Seven(k.OpenTable[200].Re));
}

TEST(KitFile, DamagedFilesFailWithTheirError) {
    const std::string full = KitFileText(FullKit());
    const struct {
        const char* what;
        std::string text;
        ErrorNumber error;
    } cases[] = {
        {"empty", "", ErrorNumber::InputPastEnd},
        {"ends inside record 3", FirstLines(kSmallKit, 2) + "0.1,0.2\r\n",
         ErrorNumber::InputPastEnd},
        {"ends after the thru flag", FirstLines(kSmallKit, 7), ErrorNumber::InputPastEnd},
        {"load table short by a row", FirstLines(full, 6 + 200), ErrorNumber::InputPastEnd},
        {"open table short by a row", FirstLines(full, 8 + 3 * 201 + 200),
         ErrorNumber::InputPastEnd},
        {"sex not a flag", "\"k\"\r\n\"Maybe\"\r\n", ErrorNumber::TypeMismatch},
        {"number not a number", FirstLines(kSmallKit, 3) + "1.5E-12x\r\n",
         ErrorNumber::TypeMismatch},
        {"eof in lower case", FirstLines(kSmallKit, 7) + "eof\r\n", ErrorNumber::TypeMismatch},
        {"single out of range", "\"k\"\r\n\"True\"\r\n1E39", ErrorNumber::Overflow},
        // The last item cut through, no line end after it, reads as another type.
        {"cut through the sex flag", "\"k\"\r\n\"Tr", ErrorNumber::InputPastEnd},
        {"cut through an exponent", FirstLines(kSmallKit, 3) + "1.5E-", ErrorNumber::InputPastEnd},
        {"cut through the last open row", FirstLines(full, 8 + 3 * 201 + 200) + "6000.3,0.5,-",
         ErrorNumber::InputPastEnd},
        {"cut through the eof", FirstLines(kSmallKit, 7) + "EO", ErrorNumber::InputPastEnd},
        // Every writer ends a kit with EOF: one whose short/open tables are
        // followed by nothing, or by no more than the start of the check's
        // lines and EOF, is cut short, however whole its last item reads.
        {"the last open number cut to a shorter one",
         FirstLines(full, 8 + 3 * 201 + 200) + "6000.3,0.5,-0.3", ErrorNumber::InputPastEnd},
        {"the same with a line end after it",
         FirstLines(full, 8 + 3 * 201 + 200) + "6000.3,0.5,-0.3\r\n", ErrorNumber::InputPastEnd},
        {"the check's header cut", FirstLines(full, 8 + 4 * 201) + "\"[textch",
         ErrorNumber::InputPastEnd},
        {"the check's values cut", FirstLines(full, 9 + 4 * 201) + "00000348,12",
         ErrorNumber::InputPastEnd},
        {"cut through the eof after the check", full.substr(0, full.size() - 3) + "\n",
         ErrorNumber::InputPastEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ParseKitFile(c.text);
            ADD_FAILURE() << "read without error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, c.error) << e.description;
            // A file that ends early says so, as a calibration file does.
            EXPECT_EQ(e.description == kCutShortFile, c.error == ErrorNumber::InputPastEnd)
                << e.description;
        }
    }
}

// A kit as the desktop saves it, with its short and open tables (and one
// with every table), cut at any byte and followed by nothing, CR LF or LF,
// is refused; cut anywhere from its last number on, as cut short. A kit as
// the library saves it (no check, EOF after the thru block) likewise. Whole,
// each loads; a line of the user's own in place of EOF still loads.
TEST(KitFile, AKitCutAnywhereIsRefusedAndFromItsLastNumberOnAsCutShort) {
    KitFile shortOpen = FullKit();
    shortOpen.LoadData = shortOpen.ThruData = false;
    KitFile library = FullKit();
    library.ShortOpenData = false;
    const std::string libraryText =
        FirstLines(test::WithoutTextCheck(KitFileText(library)), 8 + 2 * 201 - 1) + "EOF\r\n";
    for (const std::string& text : {KitFileText(shortOpen), KitFileText(FullKit()), libraryText}) {
        SCOPED_TRACE(text.substr(0, 40));
        ASSERT_NO_THROW(ParseKitFile(text));
        const std::size_t lastNumber = text.rfind(',', text.rfind("\r\n", text.size() - 20)) + 1;
        for (std::size_t cut = 0; cut + 2 < text.size(); cut += cut + 300 < lastNumber ? 41 : 1)
            for (const char* end : {"", "\r\n", "\n"}) {
                const std::string cutText = text.substr(0, cut) + end;
                try {
                    ParseKitFile(cutText);
                    ADD_FAILURE() << "loaded, cut at " << cut << " of " << text.size();
                } catch (const RuntimeError& e) {
                    if (cut >= lastNumber) {
                        EXPECT_EQ(e.description, kCutShortFile) << cut;
                    }
                }
            }
    }
    EXPECT_NO_THROW(ParseKitFile(FirstLines(kSmallKit, 8) + "my own line\r\n"));
}

// A byte order mark before the first line is no part of the kit's name, and
// line ends a second conversion doubled ("\r\r\n") or turned round ("\n\r")
// read as the kit written, also where the port-2 reader passes its thru
// table over: the check holds and every value is the same.
TEST(KitFile, AByteOrderMarkAndDoubledLineEndsReadAsTheKitWithout) {
    const std::string text = KitFileText(FullKit());
    for (ThruBlock thru : {ThruBlock::Read, ThruBlock::Skip}) {
        const std::string written = KitFileText(ParseKitFile(text, thru));
        for (const std::string& variant :
             {"\xEF\xBB\xBF" + text, test::WithLineEnds(text, "\r\r\n"),
              test::WithLineEnds(text, "\n\r"),
              "\xEF\xBB\xBF" + test::WithLineEnds(text, "\r\r\n")}) {
            SCOPED_TRACE(variant.substr(0, 20));
            const KitFile k = ParseKitFile(variant, thru);
            EXPECT_EQ(k.Name, FullKit().Name);
            EXPECT_EQ(KitFileText(k), written);
        }
    }
    // Edited as well, the kit is refused; so is one whose check's header is
    // damaged.
    std::string edited = test::WithLineEnds(text, "\r\r\n");
    edited.replace(edited.find("SMA"), 3, "SMB");
    std::string capitals = text;
    capitals.replace(capitals.find("\"[textcheck]\""), 13, "\"[TEXTCHECK]\"");
    for (const std::string& refused : {edited, capitals})
        EXPECT_THROW(ParseKitFile(refused), RuntimeError);
}

TEST(StandardData, ItemsMayBeSpreadOverLinesInAnyWay) {
    std::string perLine, oneLine, thruText;
    for (int i = 0; i < kStandardTableRows; ++i) {
        const std::string row = std::to_string(0.3 + 30 * i) + ",0.5,-.25";
        perLine += row + "\r\n";
        oneLine += (i ? "," : "") + row;
        thruText += std::to_string(0.3 + 30 * i) + ",1,2,3,4\r\n5,6,7,8\r\n";
    }
    const StandardTable a = ParseStandardData(perLine);
    const StandardTable b = ParseStandardData(oneLine + "\r\n");
    for (int i = 0; i < kStandardTableRows; ++i) {
        EXPECT_EQ(a[i].Freq, b[i].Freq);
        EXPECT_EQ(a[i].Re, 0.5f);
        EXPECT_EQ(b[i].Im, -0.25f);
    }
    // 6000.3 MHz is held in single precision: 6.0003E9 to the nearest 512 Hz.
    EXPECT_EQ(a[200].Freq, double(6.0003e9f));
    EXPECT_NE(a[200].Freq, 6.0003e9);

    const ThruTable t = ParseThruData(thruText);
    EXPECT_EQ(t[0].Freq, double(300000.0f));
    EXPECT_EQ(t[200].Values[7], 8.0f);

    // Records after the 201st are ignored; one short of 201 fails.
    EXPECT_NO_THROW(ParseStandardData(perLine + "1,2,3\r\nnot read\r\n"));
    const std::string shortFile = FirstLines(perLine, 200);
    EXPECT_THROW(ParseStandardData(shortFile), RuntimeError);
    EXPECT_THROW(ParseThruData(perLine), RuntimeError); // 603 items are 67 thru records
}

// Values a file may not hold although they are numbers: each would become an
// infinity (or a division by next to nothing) further on.
TEST(KitFile, ValuesBeyondWhatTheyMeanAreRefused) {
    const std::string full = test::WithoutTextCheck(KitFileText(FullKit()));
    const std::size_t row1 = full.find("\r\n30.3,") + 2; // the load table's second row
    const std::size_t values = full.find("0.0125,");     // offsets, delays, C0 to C3
    const struct {
        const char* what;
        std::size_t at;
        std::size_t length;
        const char* with;
    } cases[] = {
        {"a frequency of 1e303 MHz", row1, 4, "1E+303"},
        {"a frequency beyond 1 THz", row1, 4, "2000000"},
        {"two rows a ten-billionth of a hertz apart", row1, 4, "0.3000000000000001"},
        {"a row below the one before", row1, 4, "0.2"},
        {"C0 at the largest double", full.find(",2.5E-15,") + 1, 7, "1.79769313486231E+308"},
        {"an offset beyond the single limit", values, 6, "1E+20"},
        {"the inductance at 1e31", full.find("\r\n1.5E-12\r\n") + 2, 7, "1E+31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = full;
        ASSERT_LT(c.at, text.size());
        text.replace(c.at, c.length, c.with);
        try {
            ParseKitFile(text);
            ADD_FAILURE() << "read without error";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, ErrorNumber::InvalidPropertyValue);
            EXPECT_EQ(e.description, "Invalid property value");
        }
    }
    // The same rules for the standard data files.
    std::string load, thru;
    for (int i = 0; i < kStandardTableRows; ++i) {
        const std::string mhz = i == 100 ? "1E+303" : std::to_string(0.3 + 30 * i);
        load += mhz + ",0.5,-.25\r\n";
        thru += (i == 7 ? std::to_string(0.3 + 30 * 6) : mhz) + ",1,2,3,4,5,6,7,8\r\n";
    }
    EXPECT_THROW(ParseStandardData(load), RuntimeError);
    EXPECT_THROW(ParseThruData(thru), RuntimeError);
}

// The writer's text reads back to the value it stands for, whatever the
// value: the largest double, the smallest normal and subnormal, negative
// zero, values that round up to the next decade.
TEST(KitFile, ExtremeValuesReadBack) {
    const double extremes[] = {std::numeric_limits<double>::max(),
                               -std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::denorm_min(),
                               -0.0,
                               9.999999999999999e29,
                               9.999999999999996e-5,
                               -0.99999999999999995,
                               1e30,
                               std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()};
    for (double v : extremes) {
        SCOPED_TRACE(v);
        KitFile k = FullKit();
        k.C0 = k.C1 = k.L = k.ShortLoss = v;
        k.OpenOffset = float(v);
        const std::string text = KitFileText(k);
        const KitFile r = ParseKitFile(text);
        EXPECT_TRUE(std::isfinite(r.C0));
        if (std::isfinite(v) && std::fabs(v) <= 1e30) {
            EXPECT_EQ(r.C0, *ParseNumber(GeneralNumber(v))); // the value of its 15 digits
            EXPECT_NEAR(r.C0, v, std::fabs(v) * 1e-14);
        }
        EXPECT_EQ(KitFileText(r), text); // and it stays what it is
    }
}

// A kit folder of the test's own, removed afterwards.
class KitFiles : public ::testing::Test {
protected:
    void SetUp() override {
        session.calKit.Port[1].KitName = "Old 1";
        session.calKit.Port[1].C0 = 2.5e-15;
        session.calKit.Port[2].KitName = "Old 2";
        session.calKit.ThruDataOn = true;
        session.calKit.ThruTable[5].Freq = 42;
    }
    std::string Path(const std::string& name) const { return dir.File(name); }
    void WriteRaw(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string Serialised(const CalKitPort& k) const {
        std::string s;
        for (int p = 1; p <= 2; ++p) {
            KitFile f;
            const CalKitPortData& d = k.Port[p];
            f.Name = d.KitName;
            f.Male = d.KitMale;
            f.ShortOffset = d.ShortOffset;
            f.OpenOffset = d.OpenOffset;
            f.C0 = d.C0;
            f.L = d.ShortL;
            f.LoadData = d.LoadDataOn;
            f.LoadTable = d.LoadTable;
            s += KitFileText(f) + (d.LoadDataAvail ? "A" : "a") + (d.ShortOpenDataOn ? "S" : "s");
        }
        return s + (k.ThruDataOn ? "T" : "t") + std::to_string(k.ThruTable[5].Freq);
    }

    test::TempDir dir;
    test::FakeHost host;
    ManualClock clock;
    Session session{host, clock};
};

TEST_F(KitFiles, WrittenKitReadsBackFromDisk) {
    const KitFile k = FullKit();
    WriteKitFile(Path("full.kit"), k);
    const KitFile r = ReadKitFile(Path("full.kit"));
    EXPECT_EQ(KitFileText(r), KitFileText(k));
    // Field by field against the kit itself, not the writer's text of both
    // (a field the writer left out would be left out of both): each single
    // as its 7 digits give it back, each double within a part in 1e9, each
    // table frequency (written in MHz) within a millihertz.
    EXPECT_EQ(r.Name, k.Name);
    EXPECT_EQ(r.Male, k.Male);
    EXPECT_EQ(r.ShortOffset, Seven(k.ShortOffset));
    EXPECT_EQ(r.OpenOffset, Seven(k.OpenOffset));
    const std::pair<double, double> doubles[] = {{r.ShortDelay, k.ShortDelay},
                                                 {r.OpenDelay, k.OpenDelay},
                                                 {r.C0, k.C0},
                                                 {r.C1, k.C1},
                                                 {r.C2, k.C2},
                                                 {r.C3, k.C3},
                                                 {r.L, k.L},
                                                 {r.ShortLoss, k.ShortLoss},
                                                 {r.OpenLoss, k.OpenLoss}};
    for (std::size_t i = 0; i < std::size(doubles); ++i) {
        EXPECT_NE(doubles[i].second, 0) << "field " << i << ": the kit sets every one";
        EXPECT_NEAR(doubles[i].first, doubles[i].second, 1e-9 * std::fabs(doubles[i].second))
            << "field " << i;
    }
    EXPECT_TRUE(r.LoadData);
    EXPECT_TRUE(r.ThruData);
    EXPECT_TRUE(r.ShortOpenFlagRead);
    EXPECT_TRUE(r.ShortOpenData);
    auto sameTable = [](const StandardTable& read, const StandardTable& kit, const char* name) {
        for (int i = 0; i < kStandardTableRows; ++i) {
            EXPECT_NEAR(read[i].Freq, kit[i].Freq, 1e-3) << name << " row " << i;
            EXPECT_EQ(read[i].Re, Seven(kit[i].Re)) << name << " row " << i;
            EXPECT_EQ(read[i].Im, Seven(kit[i].Im)) << name << " row " << i;
        }
    };
    sameTable(r.LoadTable, k.LoadTable, "load");
    sameTable(r.ShortTable, k.ShortTable, "short");
    sameTable(r.OpenTable, k.OpenTable, "open");
    for (int i = 0; i < kStandardTableRows; ++i) {
        EXPECT_NEAR(r.Thru[i].Freq, k.Thru[i].Freq, 1e-3) << "thru row " << i;
        for (int c = 0; c < 8; ++c)
            EXPECT_EQ(r.Thru[i].Values[c], Seven(k.Thru[i].Values[c]))
                << "thru row " << i << " column " << c;
    }
}

// A disk that fills up during a kit save: the kit saved before stays whole
// and the error says the disk is full, as every other save does.
TEST_F(KitFiles, AFullDiskKeepsTheOldKitAndSaysDiskFull) {
    WriteKitFile(Path("kit.kit"), FullKit());
    const std::string before = KitFileText(ReadKitFile(Path("kit.kit")));
    try {
        test::FullDisk disk;
        WriteKitFile(Path("kit.kit"), KitFile{});
        ADD_FAILURE() << "saved on a full disk";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, ErrorNumber::DiskFull);
        EXPECT_EQ(e.description, "Cannot write " + ShownFileName(Path("kit.kit")) + ": Disk full");
    }
    EXPECT_EQ(KitFileText(ReadKitFile(Path("kit.kit"))), before);
}

TEST_F(KitFiles, Port1TakesTheKitWithDerivedOffsets) {
    KitFile k = FullKit();
    WriteKitFile(Path("p1.kit"), k);
    ASSERT_TRUE(LoadKitIntoPort(session, 1, Path("p1.kit")));
    EXPECT_TRUE(host.messages.empty());
    const CalKitPortData& p = session.calKit.Port[1];
    EXPECT_EQ(p.KitName, k.Name);
    EXPECT_FALSE(p.KitMale);
    // The short falls by 3 degrees per 30 MHz row, the open by 1.
    EXPECT_NEAR(p.ShortOffset, 0.04164, 1e-4);
    EXPECT_NEAR(p.OpenOffset, 0.01388, 1e-4);
    EXPECT_EQ(p.ShortDelay, k.ShortDelay); // delays stay as read
    EXPECT_EQ(p.C0 + p.C1 + p.C2 + p.C3 + p.ShortL + p.ShortLoss + p.OpenLoss, 0.0);
    EXPECT_TRUE(p.LoadDataOn && p.LoadDataAvail && p.ShortOpenDataOn && p.ShortOpenDataAvail);
    EXPECT_EQ(p.LoadTable[7].Re, Seven(k.LoadTable[7].Re));
    EXPECT_TRUE(session.calKit.ThruDataOn);
    EXPECT_DOUBLE_EQ(session.calKit.ThruTable[5].Freq, k.Thru[5].Freq);
    EXPECT_EQ(session.calKit.Port[2].KitName, "Old 2");

    // A kit without thru data clears ThruDataOn; without short/open tables
    // the file's own numbers are used.
    k.ThruData = k.ShortOpenData = false;
    WriteKitFile(Path("p1b.kit"), k);
    ASSERT_TRUE(LoadKitIntoPort(session, 1, Path("p1b.kit")));
    EXPECT_FALSE(session.calKit.ThruDataOn);
    EXPECT_EQ(p.ShortOffset, 0.0125f);
    EXPECT_EQ(p.C0, 2.5e-15);
    EXPECT_FALSE(p.ShortOpenDataOn || p.ShortOpenDataAvail);
}

TEST_F(KitFiles, KitEndingAtEofKeepsTheShortOpenAvailability) {
    // Thru flag followed directly by EOF: no short/open flag in the file.
    WriteRaw("old.kit", FirstLines(kSmallKit, 7) + "EOF\r\n");
    CalKitPortData& p = session.calKit.Port[1];
    p.ShortOpenDataAvail = p.ShortOpenDataOn = true;
    ASSERT_TRUE(LoadKitIntoPort(session, 1, Path("old.kit")));
    EXPECT_EQ(p.KitName, "Test kit");
    EXPECT_TRUE(p.ShortOpenDataAvail);
    EXPECT_FALSE(p.ShortOpenDataOn);
    EXPECT_EQ(p.ShortL, 1.5e-12);
}

TEST_F(KitFiles, Port2LeavesTheThruAlone) {
    WriteKitFile(Path("p2.kit"), FullKit());
    ASSERT_TRUE(LoadKitIntoPort(session, 2, Path("p2.kit")));
    EXPECT_EQ(session.calKit.Port[2].KitName, FullKit().Name);
    EXPECT_TRUE(session.calKit.Port[2].ShortOpenDataOn);
    EXPECT_TRUE(session.calKit.ThruDataOn);
    EXPECT_EQ(session.calKit.ThruTable[5].Freq, 42);
    EXPECT_EQ(session.calKit.Port[1].KitName, "Old 1");
}

TEST_F(KitFiles, DamagedKitIsRefusedAndChangesNothing) {
    KitFile equalFreqs = FullKit();
    equalFreqs.ShortTable[200].Freq = equalFreqs.ShortTable[199].Freq;
    const std::string full = test::WithoutTextCheck(KitFileText(FullKit()));
    WriteRaw("truncated.kit", FirstLines(full, 8 + 201 + 201 + 100));
    WriteRaw("badflag.kit", FirstLines(kSmallKit, 5) + "\"Yes\"\r\n");
    WriteKitFile(Path("equal.kit"), equalFreqs);
    // A load row at 1e303 MHz.
    std::string hostile = full;
    hostile.replace(hostile.find("\r\n6000.3,") + 2, 6, "1E+303");
    WriteRaw("hostile.kit", hostile);
    // A word for a load row's frequency, and a value beyond a single in the
    // last open row: each named by its line.
    std::string word = full;
    const std::size_t wordAt = word.find("\r\n6000.3,") + 2;
    word.replace(wordAt, 6, "6000.x");
    WriteRaw("word.kit", word);
    const auto lineOf = [](const std::string& text, std::size_t at) {
        return std::to_string(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n') +
                              1);
    };
    std::string large = full;
    const std::size_t largeAt = large.rfind("\r\n6000.3,") + 9;
    large.replace(largeAt, large.find(',', largeAt) - largeAt, "1E+39");
    WriteRaw("large.kit", large);
    // Zeros over the kit past its first line, as a copy taken while a save
    // in place cleared it leaves it, with the copy of the kit it replaced
    // beside it, both carrying that save's mark; and one zero in a table,
    // with no copy.
    const std::size_t firstLine = full.find('\n') + 1;
    const std::string zeroed =
        full.substr(0, firstLine) + std::string(4096 - firstLine, '\0') + full.substr(4096);
    WriteRaw("zeroed.kit", zeroed);
    WriteRaw("zeroed.kit.before-save", full);
    ASSERT_TRUE(test::MarkAsSavesCopy(Path("zeroed.kit"), Path("zeroed.kit.before-save")));
    const std::size_t inTable = full.find("\r\n6000.3,") + 4;
    const std::string oneZero = full.substr(0, inTable) + '\0' + full.substr(inTable + 1);
    WriteRaw("onezero.kit", oneZero);
    // The start of one save of a kit and the rest of another (a copy taken
    // while a save in place replaced it), whose every line reads.
    KitFile other = FullKit();
    other.Name[0] = '_'; // a name of the same length
    other.ShortTable[7].Re = 0.5f;
    const std::string otherText = KitFileText(other), fullText = KitFileText(FullKit());
    const std::string mixed = fullText.substr(0, 100) + otherText.substr(100);
    ASSERT_NE(TextCheckFailure(mixed), "");
    WriteRaw("mixed.kit", mixed);
    WriteRaw("mixed.kit.before-save", fullText);
    // The copy a save in place that was under way made: it and the kit
    // carry its mark. The same by a copy the user made by that name: no
    // save's, so not named.
    ASSERT_TRUE(test::MarkAsSavesCopy(Path("mixed.kit"), Path("mixed.kit.before-save")));
    WriteRaw("own.kit", mixed);
    WriteRaw("own.kit.before-save", fullText);
    const struct {
        const char* file;
        int port;
        std::string message;
        const char* title;
    } cases[] = {
        {"truncated.kit", 1, kCutShortFile, "Check kit data. P1 Load kit"},
        {"badflag.kit", 2, "Type mismatch (line 6)", "Check kit data. P2 Load kit"},
        {"word.kit", 1, "Type mismatch (line " + lineOf(word, wordAt) + ")",
         "Check kit data. P1 Load kit"},
        {"large.kit", 1, "Overflow (line " + lineOf(large, largeAt) + ")",
         "Check kit data. P1 Load kit"},
        {"equal.kit", 1, "Invalid property value", "Check kit data. P1 Load kit"},
        {"hostile.kit", 2, "Invalid property value", "Check kit data. P2 Load kit"},
        {"zeroed.kit", 1,
         ZeroBytesReason(zeroed) + "; the text before the save is in " +
             FoundFileName(Path("zeroed.kit.before-save")),
         "Check kit data. P1 Load kit"},
        {"onezero.kit", 2, ZeroBytesReason(oneZero), "Check kit data. P2 Load kit"},
        {"mixed.kit", 1,
         TextCheckFailure(mixed) + "; the text before the save is in " +
             FoundFileName(Path("mixed.kit.before-save")),
         "Check kit data. P1 Load kit"},
        {"own.kit", 1, TextCheckFailure(mixed), "Check kit data. P1 Load kit"},
        {"missing.kit", 2, "Cannot read " + ShownFileName(Path("missing.kit")) + ": File not found",
         "Check kit data. P2 Load kit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        host.messages.clear();
        const std::string before = Serialised(session.calKit);
        EXPECT_FALSE(LoadKitIntoPort(session, c.port, Path(c.file)));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, c.message);
        EXPECT_EQ(host.messages[0].caption, c.title);
        EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(Serialised(session.calKit), before);
    }
}

// Into the kit in use: a kit behind a byte order mark loads with its name
// whole; the same kit cut inside its last number, with or without a line
// end after it, is refused as cut short and changes nothing.
TEST_F(KitFiles, AKitBehindAMarkLoadsAndOneCutInItsLastNumberIsRefused) {
    const std::string text = KitFileText(FullKit());
    WriteRaw("marked.kit", "\xEF\xBB\xBF" + text);
    ASSERT_TRUE(LoadKitIntoPort(session, 2, Path("marked.kit")));
    EXPECT_EQ(session.calKit.Port[2].KitName, FullKit().Name);
    const std::size_t last = text.rfind(',', text.rfind("\r\n\"[textcheck]\"")) + 1;
    for (const char* end : {"", "\r\n"}) {
        WriteRaw("cut.kit", text.substr(0, last + 3) + end);
        host.messages.clear();
        const std::string before = Serialised(session.calKit);
        EXPECT_FALSE(LoadKitIntoPort(session, 1, Path("cut.kit")));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, kCutShortFile);
        EXPECT_EQ(Serialised(session.calKit), before);
    }
}

// A kit whose last item is its short/open flag "False" loses nothing: no
// reader reads past that flag. Ending there (with or without a line end,
// with a start of the "EOF" an earlier build wrote after it) it loads into
// either port, after a thru table too, with its flag read. Where the text
// goes on into the start of the check's lines, that check can no longer
// tell it from a mix of two saves; where it ends in the short/open tables,
// their last number may be cut; and a flag "True" with no tables after it
// lacks them: each is refused as cut short and changes nothing.
TEST_F(KitFiles, AKitEndingAfterItsShortOpenFlagFalseLoadsAndOneCutInItsTablesDoesNot) {
    KitFile none = FullKit();
    none.LoadData = none.ThruData = none.ShortOpenData = false;
    KitFile thru = FullKit();
    thru.ShortOpenData = false;
    const std::string small = KitFileText(none), withThru = KitFileText(thru);
    // Up to and with the line of the short/open flag, as this build writes it.
    const std::string flagLine = small.substr(0, small.find("\"[textcheck]\""));
    const std::string thruFlagLine = withThru.substr(0, withThru.find("\"[textcheck]\""));
    ASSERT_TRUE(flagLine.ends_with("\"False\"\r\n\"False\"\r\n\"False\"\r\n"));
    const std::string full = KitFileText(FullKit());
    const std::size_t fullCheck = full.find("\"[textcheck]\"");
    const struct {
        const char* what;
        std::string text;
        bool loads;
    } cases[] = {
        {"ends after the flag's line", flagLine, true},
        {"ends after the flag itself", flagLine.substr(0, flagLine.size() - 2), true},
        {"the flag's closing quote gone", flagLine.substr(0, flagLine.size() - 3), true},
        {"LF line ends", test::WithLineEnds(flagLine, "\n"), true},
        {"CR line ends, a blank line and the end-of-file byte after it",
         test::WithLineEnds(flagLine, "\r") + "\r\x1A", true},
        {"after a thru table", thruFlagLine, true},
        {"the library's flag token", FirstLines(kSmallKit, 7) + "#FALSE#\r\n", true},
        {"an earlier build's EOF cut", FirstLines(kSmallKit, 8) + "E", true},
        {"an earlier build's EOF cut, a line end after it", FirstLines(kSmallKit, 8) + "EO\r\n",
         true},
        {"the flag cut", flagLine.substr(0, flagLine.size() - 5), false},
        {"the check's header cut", flagLine + "\"[textch", false},
        {"the check's header whole", flagLine + "\"[textcheck]\"\r\n", false},
        {"the check's values cut", small.substr(0, small.size() - 8), false},
        {"the check whole, EOF gone", small.substr(0, small.size() - 5), false},
        {"EOF cut after the check", small.substr(0, small.size() - 3), false},
        {"a flag True with no tables after it", FirstLines(kSmallKit, 7) + "\"True\"\r\n", false},
        {"the short/open tables whole, nothing after them", full.substr(0, fullCheck), false},
    };
    for (const auto& c : cases) {
        for (int port : {1, 2}) {
            SCOPED_TRACE(std::string(c.what) + ", port " + std::to_string(port));
            WriteRaw("ending.kit", c.text);
            host.messages.clear();
            session.calKit.Port[port].ShortOpenDataAvail = true;
            const std::string before = Serialised(session.calKit);
            EXPECT_EQ(LoadKitIntoPort(session, port, Path("ending.kit")), c.loads);
            if (c.loads) {
                EXPECT_TRUE(host.messages.empty());
                EXPECT_EQ(session.calKit.Port[port].KitName,
                          c.text.starts_with("\"Test") ? "Test kit" : FullKit().Name);
                // The flag was read: the port has no short/open data now.
                EXPECT_FALSE(session.calKit.Port[port].ShortOpenDataAvail);
            } else {
                ASSERT_EQ(host.messages.size(), 1u);
                EXPECT_EQ(host.messages[0].text, kCutShortFile);
                EXPECT_EQ(Serialised(session.calKit), before);
            }
        }
    }
}

TEST_F(KitFiles, StandardDataFilesFromDisk) {
    std::string text;
    for (int i = 0; i < kStandardTableRows; ++i)
        text += std::to_string(0.3 + 30 * i) + ",1,0\r\n";
    WriteRaw("load.dat", text);
    EXPECT_EQ(ReadStandardDataFile(Path("load.dat"))[1].Freq, double(30.3e6f));
    EXPECT_THROW(ReadThruDataFile(Path("none.dat")), RuntimeError);
}

} // namespace
} // namespace vesk
