// The kit window's preview and Apply, the kit editor's save chain and its
// ideal thru, the time-domain sweep calculator, and the kit file's atomic
// write.

#include "calibration/CalWindow.h"
#include "calibration/KitEditor.h"
#include "calibration/KitFile.h"
#include "calibration/KitForm.h"
#include "calibration/TdrFreqSettings.h"

#include "CalFixture.h"
#include "calibration/CalibrationStore.h"
#include "core/Errors.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/EnhanceState.h"
#include "core/saveload/FileErrors.h"
#include "session/WindowStates.h"
#include "support/TempDir.h"

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

class KitWindowsTest : public CalTest {
protected:
    TempDir dir;

    KitWindowsTest() {
        // Both folders point at the test's own temporary directory, which the fixture's `dir`
        // member has already created because members are built before the constructor body runs.
        S().paths.CalKitDir = dir.str();
        S().paths.UserDataDir = dir.str();
        // Both ports start on the default kit named "Default". Port 1 is male and port 2 is not,
        // which the first test reads back as sex options 2 and 3.
        for (int port : {1, 2}) {
            DefaultKitOn(S().calKit.Port[port]);
            S().calKit.Port[port].KitName = "Default";
            S().calKit.Port[port].KitMale = port == 1;
        }
    }
    // Gives the full path of a file inside the temporary directory. Nothing is created until
    // something writes to it.
    std::string Path(const char* name) { return dir.File(name); }
    // Returns the file's bytes unchanged, opened in binary so line endings are not translated. A
    // file that cannot be opened reads as an empty string.
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // A kit with every table filled from its row number.
    static KitFile FullKit(const std::string& name) {
        // Row r sits at 300 kHz + r × 30 MHz, so row 200 is 6000.3 MHz. With a = 0.001 r, row 200
        // has load (0.2, -0.2), short (-0.8, 0.2), open (0.8, -0.2), and S21 and S12 of (0.8,
        // 0.2). Values[0..1] and [6..7] stay zero.
        KitFile k;
        k.Name = name;
        k.Male = false;
        k.ShortOffset = 0.0012f;
        k.OpenOffset = 0.0009f;
        k.C0 = 3e-15;
        k.L = 2e-12;
        k.ShortLoss = 1.5;
        k.OpenLoss = 0.5;
        // All four data flags start set. Tests clear the ones they need missing, as the first test
        // does with thru and short/open.
        k.LoadData = k.ThruData = k.ShortOpenFlagRead = k.ShortOpenData = true;
        for (int r = 0; r < kStandardTableRows; ++r) {
            const double f = 300000 + r * 30e6;
            const float a = 0.001f * float(r);
            k.LoadTable[std::size_t(r)] = {f, a, -a};
            k.ShortTable[std::size_t(r)] = {f, -1 + a, a};
            k.OpenTable[std::size_t(r)] = {f, 1 - a, -a};
            k.Thru[std::size_t(r)].Freq = f;
            k.Thru[std::size_t(r)].Values = {0, 0, 1 - a, a, 1 - a, a, 0, 0};
        }
        return k;
    }
};

TEST_F(KitWindowsTest, TheKitWindowPreviewsAndAppliesOnlyOnApply) {
    // Fills the form from both ports' kits in use, before any file is loaded.
    CalKitFormLoad(S());
    const CalKitFormState& f = S().windows.CalKitForm;
    EXPECT_EQ(f.Text.at(1), "Default");
    EXPECT_EQ(f.Port1SexOption, 2);
    EXPECT_EQ(f.Port2SexOption, 3);
    // Boxes 4 to 7 show port 1's model values and 9 to 12 show port 2's. Both ports hold the same
    // default kit, so one expected list serves both.
    for (int first : {4, 9})
        EXPECT_EQ((std::vector<std::string>{f.Text.at(first), f.Text.at(first + 1),
                                            f.Text.at(first + 2), f.Text.at(first + 3)}),
                  (std::vector<std::string>{"2.50", "290.00", "-10.00", "0.24"}));

    // This file keeps only its load table. The thru and short/open flags are cleared, so the form
    // has something to show as missing.
    KitFile k = FullKit("Mine");
    k.ThruData = false;
    k.ShortOpenData = false;
    WriteKitFile(Path("mine.kit"), k);
    // `fileAnswers` is the queue the host hands to each file chooser in turn, so the next chooser
    // picks mine.kit.
    host.fileAnswers = {Path("mine.kit")};
    CalKitLoadClick(S(), 1);
    EXPECT_EQ(f.Text.at(1), "Mine");
    // The short offset 0.0012 appears as "1.200", which is the value times 1000 with three
    // decimals.
    EXPECT_EQ(f.Text.at(16), "1.200");
    EXPECT_EQ(f.Text.at(15), "No data");
    EXPECT_EQ(f.Check.at(1), 1);
    EXPECT_EQ(S().calKit.Port[1].KitName, "Default"); // a preview only
    EXPECT_FALSE(S().calKit.Port[1].LoadDataOn);

    // Apply reads the remembered file; a kit without thru turns the one-kit
    // type into the two-kit type.
    S().calKit.ThruDataOn = true;
    // The state is set so that Apply has something to change: a thru table is in use, and the
    // calibration type is the one-kit type.
    S().windows.Calibration.CalTypeOption = 7;
    S().windows.CalKitForm.Check.at(3) = 1;
    // Apply reads the file remembered by the earlier load for port 1. It then takes port 2 from
    // that port's form boxes.
    CalKitApplyClick(S());
    const CalKitPortData& p1 = S().calKit.Port[1];
    EXPECT_EQ(p1.KitName, "Mine");
    EXPECT_FALSE(p1.KitMale);
    EXPECT_TRUE(p1.LoadDataOn && p1.LoadDataAvail);
    EXPECT_FLOAT_EQ(p1.ShortOffset, 0.0012f);
    // The file's L arrives as the port's ShortL. The 1e-18 margin covers its text round trip.
    EXPECT_NEAR(p1.ShortL, 2e-12, 1e-18);
    EXPECT_FLOAT_EQ(p1.LoadTable[10].Re, k.LoadTable[10].Re);
    // The applied kit has no thru data, so the thru table is switched off along with the change of
    // type.
    EXPECT_FALSE(S().calKit.ThruDataOn);
    EXPECT_EQ(S().windows.Calibration.CalTypeOption, 5);
    // The calibration window's boxes 4 and 5 show each port's kit name after Apply.
    EXPECT_EQ(S().windows.Calibration.Text.at(4), "Mine");
    EXPECT_EQ(S().windows.Calibration.Text.at(5), "Default");
    EXPECT_NEAR(S().calKit.Port[2].C1, 2.9e-25, 1e-30); // port 2 as its boxes showed
}

TEST_F(KitWindowsTest, ADamagedKitFileChangesNothing) {
    CalKitFormLoad(S());
    // This is written in text mode: a name line, a sex line, then a table row cut off after three
    // numbers.
    std::ofstream(Path("bad.kit")) << "\"Bad\"\r\n\"True\"\r\n1,2,3\r\n";
    // A full copy of the form, so a failed load can be shown to leave it alone.
    const CalKitFormState before = S().windows.CalKitForm;
    host.fileAnswers = {Path("bad.kit")};
    CalKitLoadClick(S(), 2);
    // ASSERT rather than EXPECT, so that `messages[0]` below is only read when a message exists.
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages[0].text, kCutShortFile); // it ends inside its third line
    EXPECT_EQ(host.messages[0].caption, "Check kit data. P2 Load kit");
    EXPECT_EQ(S().windows.CalKitForm.Text.at(3), before.Text.at(3));
    // A failed load remembers no path for port 2, so a later Apply has nothing to re-read for it.
    EXPECT_TRUE(S().calStore.KitPathP2.empty());

    // A remembered file damaged before Apply: the kit in use stays.
    WriteKitFile(Path("good.kit"), FullKit("Good"));
    host.fileAnswers = {Path("good.kit")};
    CalKitLoadClick(S(), 1);
    // Truncating good.kit after a successful load leaves only its name line. Apply's re-read then
    // fails the same way the damaged file did.
    std::ofstream(Path("good.kit"), std::ios::trunc) << "\"Good\"\r\n";
    // Cleared so that `messages[0]` below is Apply's own error.
    host.messages.clear();
    CalKitApplyClick(S());
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages[0].text, kCutShortFile);
    EXPECT_EQ(host.messages[0].caption, "Check kit data. P1 Load kit");
    // Port 1 keeps the default kit's data flags, both off, rather than half of the damaged file.
    EXPECT_FALSE(S().calKit.Port[1].LoadDataOn);
    EXPECT_FALSE(S().calKit.Port[1].ShortOpenDataOn);

    // The kit editor likewise keeps what it had.
    NewCalKitLoad(S());
    // A marker in the name box; any load that went ahead would overwrite it.
    S().calStore.KitEditor.Text.at(1) = "Editing";
    host.fileAnswers = {Path("bad.kit")};
    LoadExistingKitClick(S());
    EXPECT_EQ(S().calStore.KitEditor.Text.at(1), "Editing");
}

TEST_F(KitWindowsTest, TheKitEditorRoundTripsAKitWithAllFourTables) {
    WriteKitFile(Path("full.kit"), FullKit("Full"));
    NewCalKitLoad(S());
    host.fileAnswers = {Path("full.kit")};
    LoadExistingKitClick(S());
    KitEditorState& e = S().calStore.KitEditor;
    // All three data flags are set in the file, so the message names all three kinds of data.
    EXPECT_EQ(host.messages.back().text,
              "This kit has Short/Open, Load and Thru data. If the new kit is to have different "
              "data, uncheck and then re-check the data boxes, else leave boxes unchecked.");
    EXPECT_EQ(e.Text.at(1), "Full");
    // The file's Male is false, and the editor shows that as sex option 1.
    EXPECT_EQ(e.SexOption, 1);
    // Box 11 shows the short offset 0.0012 times 1000, as "1.200".
    EXPECT_EQ(e.Text.at(11), "1.200");
    EXPECT_EQ(e.Text.at(4), "0.00"); // the short/open data replace the open model
    // The short loss of 1.5 is shown as written.
    EXPECT_EQ(e.Text.at(13), "1.5");
    // Saved again without touching the boxes: no data file is asked for.
    host.messages.clear();
    // The only file chooser in this save is the save dialog, so copy.kit answers it.
    host.fileAnswers = {Path("copy.kit")};
    SaveKitClick(S());
    EXPECT_TRUE(host.messages.empty());
    const KitFile back = ReadKitFile(Path("copy.kit"));
    const KitFile full = FullKit("Full");
    EXPECT_EQ(back.Name, "Full");
    EXPECT_TRUE(back.LoadData && back.ThruData && back.ShortOpenData);
    // Rows 0, 100 and 200 are the first, middle and last, so a table shifted or cut short would
    // fail here.
    for (int r : {0, 100, 200}) {
        EXPECT_EQ(back.LoadTable[std::size_t(r)].Im, full.LoadTable[std::size_t(r)].Im);
        EXPECT_EQ(back.ShortTable[std::size_t(r)].Re, full.ShortTable[std::size_t(r)].Re);
        EXPECT_EQ(back.OpenTable[std::size_t(r)].Re, full.OpenTable[std::size_t(r)].Re);
        EXPECT_EQ(back.Thru[std::size_t(r)].Values, full.Thru[std::size_t(r)].Values);
    }
    EXPECT_FLOAT_EQ(back.ShortOffset, 0.0012f);

    // Unticked and ticked again, the load data are asked for; a cancelled
    // choice, continued, saves the kit without them.
    KitEditorCheckClick(S(), 1, 0);
    KitEditorCheckClick(S(), 1, 1);
    // OK answers the prompt to select a load data file, and Yes continues after the read error.
    host.msgAnswers = {MsgResult::OK, MsgResult::Yes};
    // The empty answer is the cancelled load-data chooser; copy.kit then answers the save dialog.
    host.fileAnswers = {"", Path("copy.kit")};
    SaveKitClick(S());
    EXPECT_EQ(host.MessageTexts(),
              (std::vector<std::string>{"Select file holding Match Load data",
                                        "Error reading Load data. Continue?"}));
    EXPECT_FALSE(ReadKitFile(Path("copy.kit")).LoadData);
}

TEST_F(KitWindowsTest, TheIdealThruModelAndItsPlot) {
    NewCalKitLoad(S());
    // On success the model fills `EditorKit.Thru` and returns true. It fails, returning false, in
    // the last step below.
    ASSERT_TRUE(IdealThruModel(S())); // 5 mm, 2.0 Gohm/s at 1 GHz
    const ThruTableRow& last = S().calStore.KitEditor.EditorKit.Thru[200];
    // 300 kHz + 200 × 30 MHz = 6000.3 MHz.
    EXPECT_EQ(last.Freq, 6000.3e6);
    const std::complex<double> s21(last.Values[2], last.Values[3]);
    // The delay is 0.005 m / c ≈ 16.678 ps. The loss is 2e9 × 16.678e-12 / 100 × √6.0003 ≈ 8.17e-4
    // Np, and e^-8.17e-4 ≈ 0.999183. The phase is -2π × 6.0003e9 × 16.678e-12 ≈ -0.628785 rad.
    EXPECT_NEAR(std::abs(s21), 0.999183, 1e-6);
    EXPECT_NEAR(std::arg(s21), -0.628785, 1e-6);
    EXPECT_EQ(last.Values[4], last.Values[2]); // S12 = S21
    // Every row: the line of 5 mm in air with 2.0 Gohm/s of loss at 1 GHz,
    // worked out here from the line itself: one way through it, the offset
    // model's loss of (loss x delay) / (2 x 50 ohm) nepers at 1 GHz, growing
    // as the root of the frequency, and a turn of the delay. A line is
    // reciprocal, so S12 is S21, both parts.
    const double delay = 0.005 / 299792458; // s
    // 201 rows, indices 0 to 200: the whole table.
    for (int i = 0; i < 201; ++i) {
        SCOPED_TRACE(i);
        const ThruTableRow& row = S().calStore.KitEditor.EditorKit.Thru[std::size_t(i)];
        const double f = 300e3 + 30e6 * i;
        EXPECT_NEAR(row.Freq, f, 1e-3);
        const double nepers = 2e9 * delay / (2 * 50) * std::sqrt(f / 1e9);
        const std::complex<double> line = std::polar(std::exp(-nepers), -2 * M_PI * f * delay);
        const std::complex<double> s21(row.Values[2], row.Values[3]),
            s12(row.Values[4], row.Values[5]);
        // The 2e-6 margin leaves room for the table holding its values as float rather than
        // double.
        EXPECT_LT(std::abs(s21 - line), 2e-6) << s21 << " " << line;
        EXPECT_LT(std::abs(s12 - line), 2e-6) << s12 << " " << line;
        EXPECT_EQ(row.Values[0], 0); // S11 and S22: a matched line
        EXPECT_EQ(row.Values[1], 0);
        EXPECT_EQ(row.Values[6], 0);
        EXPECT_EQ(row.Values[7], 0);
    }
    const ThruTableRow& first = S().calStore.KitEditor.EditorKit.Thru[0];
    // At 300 kHz the phase is -2π × 3e5 × 16.678 ps ≈ -3.1438e-5 rad. This checks the low end of
    // the table as well as the high end.
    EXPECT_NEAR(std::atan2(first.Values[3], first.Values[2]), -3.1438e-5, 1e-8);
    CalculateThruLossClick(S());
    const auto& plot = S().calStore.KitEditor.ThruLossPlot;
    ASSERT_EQ(plot.size(), 201u);
    // The plot's first field is the frequency in GHz: 6000.3 MHz becomes 6.0003.
    EXPECT_NEAR(plot.back().first, 6.0003, 1e-9);
    EXPECT_NEAR(plot.back().second, -0.0070971, 1e-7);

    // With box 10 at zero the loss has no reference frequency, so the model is refused with a
    // message.
    S().calStore.KitEditor.Text.at(10) = "0"; // no loss frequency
    EXPECT_FALSE(IdealThruModel(S()));
    EXPECT_EQ(host.messages.back().caption, "Thru model error");
}

TEST_F(KitWindowsTest, KitFilesAreReplacedWholeOrNotAtAll) {
    // The second write replaces the first file completely, as the name read back shows.
    WriteKitFile(Path("k.kit"), FullKit("First"));
    WriteKitFile(Path("k.kit"), FullKit("Second"));
    EXPECT_EQ(ReadKitFile(Path("k.kit")).Name, "Second");
    // The bytes are kept so the failed write below can be shown to leave this file untouched.
    const std::string before = Read(Path("k.kit"));
    // The folder "missing" does not exist, so the write throws RuntimeError.
    EXPECT_THROW(WriteKitFile(Path("missing/k.kit"), FullKit("X")), RuntimeError);
    EXPECT_EQ(Read(Path("k.kit")), before);
    // Counting every entry in the directory catches any file left by either write, whatever its
    // name.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1); // no temporary file left behind
}

TEST_F(KitWindowsTest, TheTimeDomainCalculatorProposesAHarmonicPlan) {
    TdrFreqSettingsState& t = S().calStore.TdrFreqSettings;
    // Apply before any calculation refuses with a message. The calibration window's start box
    // stays empty.
    TdrApplyToCalibration(S());
    EXPECT_EQ(host.MessageTexts(),
              std::vector<std::string>{"Please click on calculate range first. No changes made."});
    EXPECT_TRUE(S().windows.Calibration.Text.at(1).empty());

    // Each case gives a start, a points option, the messages expected, and the resulting start and
    // stop texts. In every case the stop is the start times the point count. For example, 5.859375
    // × 1024 = 6000, and 11.738281 × 512 = 6009.999872.
    const struct {
        const char* start;
        int option;
        std::vector<std::string> messages;
        const char *startText, *stopText;
    } cases[] = {
        {"5.859375", 2, {}, "5.859375", "6000.000000"},
        {"12",
         2,
         {"Start frequency is too high for the number of points chosen. Value adjusted."},
         "5.869141",
         "6010.000384"},
        {"0.1", 2, {}, "0.300000", "307.200000"},
        {"7000",
         1,
         {"Start frequency is too high for the number of points chosen. Value adjusted."},
         "11.738281",
         "6009.999872"},
        {"1",
         4,
         {"Warning: 4096 points will significantly slow TD computation time. Consider using "
          "fewer points."},
         "1.000000",
         "4096.000000"},
    };
    for (const auto& c : cases) {
        host.messages.clear();
        t.Text.at(1) = c.start;
        t.PointsOption = c.option;
        TdrCalculateRange(S());
        EXPECT_EQ(host.MessageTexts(), c.messages) << c.start;
        EXPECT_EQ(t.Text.at(1), c.startText);
        EXPECT_EQ(t.Text.at(2), c.stopText);
    }
    // The plan is back at 1024 points to 6000, with box 3 below 1; the calculation raises it to
    // "1.00".
    t.Text.at(1) = "5.859375";
    t.Text.at(3) = "0.5";
    t.PointsOption = 2;
    TdrCalculateRange(S());
    EXPECT_EQ(t.Text.at(3), "1.00");
    // The span is one over the start: 1 / 5.859375 MHz ≈ 170.667 ns.
    EXPECT_NEAR(S().timeDomain.TdSpan, 170.667, 1e-3);
    // How far off a reflection can lie: c T / 2 = 2.998e8 x 170.667 ns / 2.
    EXPECT_EQ(t.Text.at(5), "25.583");
    // 83.33 equals 1 / (2 × 6000 MHz), in picoseconds.
    EXPECT_EQ(t.Text.at(6), "83.33");
    t.Text.at(3) = "4";
    TdrCalculateRange(S());
    // The distance falls as one over the root of box 3: 25.583 / √4 ≈ 12.791.
    EXPECT_EQ(t.Text.at(5), "12.791"); // at half the speed in the line
    // Box 3 goes back to 1 and the range is recalculated, so the Apply below uses a fresh
    // calculation.
    t.Text.at(3) = "1";
    TdrCalculateRange(S());

    TdrApplyToCalibration(S());
    const CalibrationWindowState& w = S().windows.Calibration;
    // The calibration window shows the start and stop in its own format, with fewer digits for the
    // start than the settings window has.
    EXPECT_EQ(w.Text.at(1), "5.85938");
    EXPECT_EQ(w.Text.at(2), "6000.00000");
    EXPECT_EQ(w.Text.at(3), "5.85938");
    EXPECT_EQ(w.PntsCombo, 7); // "1024 (TD)"
}

} // namespace
} // namespace vesk::test
