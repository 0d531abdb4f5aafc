// The measurement-file and amplifier-test windows offscreen, found and driven
// by their controls' names: saving every kind of file and loading it back,
// to memory and to the live trace; comparing against a reference and paging
// through the results; P1dB and AM-to-PM runs against the virtual
// instrument with their boxes, plots, result files and printing; and each
// window opened from its menu item in the running program.

#include "FilesTestSupport.h"
#include "amplifier/AmpBenchSupport.h"
#include "app/DesktopTestSupport.h"

#include "amplifier/AmpmTest.h"
#include "amplifier/P1dBTest.h"
#include "files/CompareData.h"
#include "files/Uncertainty.h"
#include "files/ui/FilesDesktop.h"
#include "files/ui/MeasFileWindows.h"

#include "core/FilesWindowNames.h"
#include "core/NumberText.h"
#include "core/SParams.h"
#include "core/records/AmpTestState.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/FilesState.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileErrors.h"
#include "support/MultiPortFiles.h"
#include "support/PipeWatchdog.h"
#include "support/WindowFit.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <array>
#include <cmath>
#include <complex>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>

namespace vesk::test {
namespace {

using cd = std::complex<double>;

template <class T> T* Child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void Type(QLineEdit* box, const QString& text) {
    box->clear();
    QTest::keyClicks(box, text);
}

// Parameter q (1 S11 .. 4 S22) at plan point p: distinct magnitudes and
// phases all round the circle.
cd Truth(int q, int p) {
    const double mag = q == 1 || q == 4 ? 0.05 + 0.08 * p : 0.9 - 0.07 * p;
    return std::polar(mag, (-170.0 + 33.0 * p + 10 * q) * 3.14159265358979 / 180);
}

class MeasWindowsTest : public FilesFixture {
protected:
    void SetUp() override {
        App();
        FilesFixture::SetUp();
        SetPlan(300e3, 100e6, 11);
        FillLive();
        const char* params[] = {"", "S11", "S21", "S12", "S22"};
        for (int c = 1; c <= 4; ++c)
            s->display.Channel[c].Parameter = params[c];
        s->display.DisplayLayout = "all";
        save = std::make_unique<SaveMeasWindow>(*s);
        load = std::make_unique<LoadMeasWindow>(*s);
    }
    // The live corrected values: the truth at every point.
    void FillLive() {
        MeasuredSParams& m = s->measured;
        PlanArray<double>* arrays[5][2] = {{},
                                           {&m.CorrS11Re, &m.CorrS11Im},
                                           {&m.CorrS21Re, &m.CorrS21Im},
                                           {&m.CorrS12Re, &m.CorrS12Im},
                                           {&m.CorrS22Re, &m.CorrS22Im}};
        for (int q = 1; q <= 4; ++q)
            for (int p = 0; p < 11; ++p) {
                (*arrays[q][0])[std::size_t(p)] = Truth(q, p).real();
                (*arrays[q][1])[std::size_t(p)] = Truth(q, p).imag();
            }
    }
    void TearDown() override {
        save.reset();
        load.reset();
        FilesFixture::TearDown();
    }
    // Loads `text`, written as `file`, by "Select Data File" into memory
    // (option 1) or the live trace (option 2), the live trace the truth and
    // every memory trace 0.25 + j0.25 before it, no channel's memory valid.
    void LoadByButton(int option, const std::string& file, const std::string& text) {
        FillLive();
        s->traces.MemoryStored = false;
        for (int ch = 1; ch <= 4; ++ch) {
            s->display.Channel[ch].MemValid = false;
            for (int p = 1; p <= 11; ++p)
                s->traces.MemoryData(ch, p, 1) = s->traces.MemoryData(ch, p, 2) = 0.25;
        }
        Child<QRadioButton>(load.get(), ("Option" + std::to_string(option)).c_str())->click();
        host.messages.clear();
        host.fileAnswers = {WriteFile(file, text)};
        Child<QPushButton>(load.get(), "Command1")->click();
    }
    cd Memory(int c, int p) {
        return {s->traces.MemoryData(c, p + 1, 1), s->traces.MemoryData(c, p + 1, 2)};
    }
    cd Live(int q, int p) {
        const MeasuredSParams& m = s->measured;
        switch (q) {
        case 1:
            return {m.CorrS11Re[std::size_t(p)], m.CorrS11Im[std::size_t(p)]};
        case 2:
            return {m.CorrS21Re[std::size_t(p)], m.CorrS21Im[std::size_t(p)]};
        case 3:
            return {m.CorrS12Re[std::size_t(p)], m.CorrS12Im[std::size_t(p)]};
        default:
            return {m.CorrS22Re[std::size_t(p)], m.CorrS22Im[std::size_t(p)]};
        }
    }
    std::string Save(int option, const std::string& file) {
        Child<QRadioButton>(save.get(), ("Option" + std::to_string(option)).c_str())->click();
        host.fileAnswers = {PathOf(file)};
        Child<QPushButton>(save.get(), "Command1")->click();
        return ReadFile(PathOf(file));
    }
    std::unique_ptr<SaveMeasWindow> save;
    std::unique_ptr<LoadMeasWindow> load;
};

TEST_F(MeasWindowsTest, SaveWindowControlsFollowTheirRecord) {
    EXPECT_EQ(save->objectName(), "SaveMeas");
    EXPECT_EQ(save->windowTitle(), "Save Measurements");
    EXPECT_TRUE(Child<QRadioButton>(save.get(), "Option3")->isChecked());
    for (const char* c : {"Check1", "Check2", "Check3", "Check4"})
        EXPECT_TRUE(Child<QCheckBox>(save.get(), c)->isChecked()) << c;
    // Memory maths only in the "Mem Math" display mode.
    EXPECT_FALSE(Child<QCheckBox>(save.get(), "Check5")->isEnabled());
    s->files.SaveMeas.Check5Enabled = true;
    save->Refresh();
    Child<QCheckBox>(save.get(), "Check6")->click();
    Child<QCheckBox>(save.get(), "Check5")->click();
    EXPECT_FALSE(Child<QCheckBox>(save.get(), "Check6")->isChecked());
    Child<QRadioButton>(save.get(), "Option5")->click();
    EXPECT_TRUE(Child<QCheckBox>(save.get(), "Check2")->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(save.get(), "Check3")->isChecked());
    Child<QRadioButton>(save.get(), "Option6")->click();
    EXPECT_FALSE(Child<QCheckBox>(save.get(), "Check6")->isEnabled());
    // Close hides the window through the host.
    Child<QPushButton>(save.get(), "Command2")->click();
    EXPECT_EQ(host.windowEvents.back(), "hide:SaveMeas");
}

TEST_F(MeasWindowsTest, EveryKindSavedAndTouchstoneLoadedBack) {
    auto* comment = Child<QComboBox>(save.get(), "Tcomment");
    comment->setEditText("bench amp 7");
    // Two-port Touchstone, loaded back into the four memories.
    const std::string s2p = Save(3, "dut.s2p");
    EXPECT_EQ(s2p.rfind("! bench amp 7  ", 0), 0u) << s2p.substr(0, 40);
    EXPECT_EQ(comment->itemText(0), "bench amp 7");
    EXPECT_NE(s2p.find("# MHZ S MA R  50\r\n"), std::string::npos);
    EXPECT_TRUE(load->findChild<QRadioButton*>("Option1")->isChecked());
    host.fileAnswers = {PathOf("dut.s2p")};
    Child<QPushButton>(load.get(), "Command1")->click();
    EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
    for (int c = 1; c <= 4; ++c)
        for (int p = 0; p < 11; ++p)
            EXPECT_LT(std::abs(Memory(c, p) - Truth(c, p)), 2e-3) << c << " " << p;
    EXPECT_TRUE(s->traces.MemoryStored);

    // One-port Touchstone (S11 and S21 ticked by its button), loaded into
    // the live trace.
    Save(5, "dut.s1p");
    s->measured = MeasuredSParams{};
    Child<QRadioButton>(load.get(), "Option2")->click();
    EXPECT_EQ(s->files.LoadMeas.DestinationOption, 2);
    host.fileAnswers = {PathOf("dut.s1p")};
    Child<QPushButton>(load.get(), "Command1")->click();
    for (int q : {1, 2})
        for (int p = 0; p < 11; ++p)
            EXPECT_LT(std::abs(Live(q, p) - Truth(q, p)), 2e-3) << q << " " << p;
    EXPECT_EQ(std::abs(Live(3, 5)), 0.0);

    // The tables: one row per point, the fields of each kind.
    FillLive();
    for (int q = 1; q <= 4; ++q)
        Child<QCheckBox>(save.get(), ("Check" + std::to_string(q)).c_str())->setChecked(true),
            s->files.SaveMeas.Check.at(std::size_t(q)) = true;
    struct Kind {
        int option;
        std::function<std::array<double, 2>(cd)> fields;
    };
    const std::vector<Kind> kinds = {
        {4,
         [](cd v) {
             return std::array<double, 2>{20 * std::log10(std::abs(v)),
                                          std::arg(v) * 180 / 3.14159265358979};
         }},
        {1,
         [](cd v) {
             return std::array<double, 2>{std::abs(v), std::arg(v) * 180 / 3.14159265358979};
         }},
        {2, [](cd v) { return std::array<double, 2>{v.real(), v.imag()}; }},
    };
    for (const Kind& k : kinds) {
        const std::string text = Save(k.option, "table" + std::to_string(k.option) + ".dat");
        const auto rows = Lines(text);
        ASSERT_EQ(rows.size(), 11u) << k.option;
        std::istringstream row(rows[7]);
        double f = 0;
        row >> f;
        EXPECT_NEAR(f, 700.3, 1e-9);
        for (int q = 1; q <= 4; ++q) {
            double a = 0, b = 0;
            row >> a >> b;
            const auto want = k.fields(Truth(q, 7));
            EXPECT_NEAR(a, want[0], 1e-2 * std::max(1.0, std::fabs(want[0]))) << k.option;
            EXPECT_NEAR(b, want[1], 1e-2) << k.option;
        }
    }
    // Time domain with nothing displayed in "TD": the box, and the file
    // chosen left as it was, an existing one with its text, a new one not
    // made.
    const std::string kept = "earlier results\r\n";
    WriteFile("td.dat", kept);
    for (const char* file : {"td.dat", "new.dat"}) {
        SCOPED_TRACE(file);
        host.messages.clear();
        Save(6, file);
        EXPECT_EQ(host.MessageTexts(),
                  std::vector<std::string>{"No data to save. No TD displayed."});
    }
    EXPECT_EQ(ReadFile(PathOf("td.dat")), kept);
    EXPECT_FALSE(std::filesystem::exists(PathOf("new.dat")));
    s->display.Channel[2].Format = "TD";
    for (int k = 1; k <= 11; ++k)
        s->traces.DisplayData(2, k, 1) = 0.25 * k;
    const auto td = Lines(Save(6, "td.dat"));
    ASSERT_EQ(td.size(), 11u);
    EXPECT_NE(td[3].find("1.00"), std::string::npos) << td[3];
}

// The numbers of a line of a saved file, in order.
std::vector<double> Numbers(const std::string& line) {
    std::istringstream in(line);
    std::vector<double> out;
    for (double v = 0; in >> v;)
        out.push_back(v);
    return out;
}

// Every kind button the window shows, walked as the window lists them, saves
// its file: a row per plan point of the frequency (MHz) and the fields of
// each parameter it writes, under its header for a Touchstone file, or the
// time-domain block of the channel shown in "TD". A button without its row
// here fails, naming the button, so a new kind cannot ship untested.
TEST_F(MeasWindowsTest, EveryKindButtonOfTheWindowSavesItsFile) {
    s->display.Channel[2].Format = "TD";
    for (int k = 1; k <= 11; ++k)
        s->traces.DisplayData(2, k, 1) = 0.25 * k;
    const auto dbPhase = [](cd v) {
        return std::vector<double>{20 * std::log10(std::abs(v)),
                                   std::arg(v) * 180 / 3.14159265358979};
    };
    const auto magPhase = [](cd v) {
        return std::vector<double>{std::abs(v), std::arg(v) * 180 / 3.14159265358979};
    };
    const auto reIm = [](cd v) { return std::vector<double>{v.real(), v.imag()}; };
    struct Expected {
        // Touchstone: the header's option line before the rows.
        bool touchstone = false;
        // The parameters (1 S11 .. 4 S22) whose fields each row holds, as
        // many for each as `fields` gives; none: the time-domain block, time
        // (ns) and the value shown.
        std::vector<int> params;
        std::function<std::vector<double>(cd)> fields;
    };
    const std::map<int, Expected> expected = {
        {SaveMeasState::MagPhaseOption, {false, {1, 2, 3, 4}, magPhase}},
        {SaveMeasState::RealImagOption, {false, {1, 2, 3, 4}, reIm}},
        {SaveMeasState::S2pOption, {true, {1, 2, 3, 4}, magPhase}},
        {SaveMeasState::LogMagPhaseOption, {false, {1, 2, 3, 4}, dbPhase}},
        // The one-port button ticks S11 and S21 alone.
        {SaveMeasState::S1pOption, {true, {1, 2}, magPhase}},
        {SaveMeasState::TdMagOption, {false, {}, nullptr}},
    };
    for (const SaveKindButton& kind : kSaveKindButtons) {
        SCOPED_TRACE(kind.caption);
        const auto row = expected.find(kind.option);
        if (row == expected.end()) {
            ADD_FAILURE() << "Option" << kind.option << " \"" << kind.caption
                          << "\" has no row here saying what its file holds";
            continue;
        }
        for (int q = 1; q <= 4; ++q)
            Child<QCheckBox>(save.get(), ("Check" + std::to_string(q)).c_str())->setChecked(true),
                s->files.SaveMeas.Check.at(std::size_t(q)) = true;
        host.messages.clear();
        std::vector<std::string> lines =
            Lines(Save(kind.option, "kind" + std::to_string(kind.option) + ".txt"));
        EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
        const Expected& e = row->second;
        if (e.touchstone) {
            ASSERT_EQ(lines.size(), 15u);
            EXPECT_EQ(lines[2], "# MHZ S MA R  50");
            lines.erase(lines.begin(), lines.begin() + 4);
        }
        ASSERT_EQ(lines.size(), 11u);
        const std::vector<double> values = Numbers(lines[7]);
        if (e.params.empty()) {
            ASSERT_EQ(values.size(), 2u) << lines[7];
            EXPECT_NEAR(values[0], s->timeDomain.TdStart + 7 * s->timeDomain.TdStep, 1e-9);
            EXPECT_NEAR(values[1], 2.0, 1e-9);
            continue;
        }
        std::vector<std::vector<double>> want;
        std::size_t fieldCount = 1;
        for (const int p : e.params)
            fieldCount += want.emplace_back(e.fields(Truth(p, 7))).size();
        ASSERT_EQ(values.size(), fieldCount) << lines[7];
        EXPECT_NEAR(values[0], 700.3, 1e-9);
        std::size_t at = 1;
        for (std::size_t i = 0; i < e.params.size(); ++i)
            for (std::size_t f = 0; f < want[i].size(); ++f, ++at) {
                // A parameter's first field may be a magnitude of any size;
                // the others (phases in degrees, parts) are written to two
                // places at least.
                const double w = want[i][f];
                EXPECT_NEAR(values[at], w, 1e-2 * (f == 0 ? std::max(1.0, std::fabs(w)) : 1.0))
                    << e.params[i] << ", field " << f;
            }
    }
}

// Where the columns of a shown line start: its first character and every
// one after two or more blanks (a heading such as "S11 Mg" holds one).
std::vector<int> ColumnStarts(const QString& line) {
    std::vector<int> starts;
    for (int i = 0; i < line.size(); ++i)
        if (line[i] != ' ' && (i == 0 || (i >= 2 && line[i - 1] == ' ' && line[i - 2] == ' ')))
            starts.push_back(i);
    return starts;
}

// One-port rows of three items apart by single blanks, as scikit-rf and
// many instruments write them, load into memory and into the live trace,
// with CR LF or LF and lower-case option lines; the channels showing what a
// one-port file does not hold keep their traces, and the window says so. A
// file named as a two-port one refuses such a row, and loads the program's
// own one-port rows (zone columns) or tabs.
TEST_F(MeasWindowsTest, OnePortRowsApartBySingleBlanksLoadToMemoryAndLive) {
    struct Case {
        const char* file;
        std::string text;
        bool loads;
    } cases[] = {
        {"skrf.s1p",
         "!Created with skrf (http://scikit-rf.org).\n# Hz S RI R 50.0 \n!freq ReS11 ImS11\n"
         "0.0 0.5 0.0\n1000000000.0 0.5 0.0\n2000000000.0 0.5 0.0\n",
         true},
        {"instrument.s1p", "! S11\r\n# mhz s ri r 50\r\n0 0.5 0\r\n1000 0.5 0\r\n2000 0.5 0\r\n",
         true},
        {"magnitude.S1P", "# MHz S MA R 50\r\n0 0.5 0\r\n2000 0.5 0 ! last\r\n", true},
        {"no-extension", "# khz s db r 50\n0 -6.0206 0\n2000000 -6.0206 0\n", true},
        {"blank-led.s2p", "# MHZ S RI R 50\r\n  0 0.5 0\r\n  2000 0.5 0\r\n", true},
        {"zoned.s2p", "# MHZ S RI R 50\r\n0  0.5  0\r\n2000  0.5  0\r\n", true},
        {"tabs.s2p", "# MHZ S RI R 50\r\n0\t0.5\t0\r\n2000\t0.5\t0\r\n", true},
        {"one.s2p", "# MHZ S RI R 50\r\n0 0.5 0\r\n2000 0.5 0\r\n", false},
        {"ONE.S2P", "# MHZ S RI R 50\r\n0  0.5  0\r\n2000 0.5 0\r\n", false},
    };
    for (int option : {1, 2})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(option) + ": " + c.file);
            LoadByButton(option, c.file, c.text);
            ASSERT_EQ(host.messages.size(), 1u);
            const auto& box = host.messages[0];
            EXPECT_EQ(box.caption, "Load Data");
            if (c.loads) {
                EXPECT_EQ(box.icon, MsgIcon::Information);
                const std::string where = option == 1 ? "memory" : "live";
                EXPECT_EQ(box.text, "The file was loaded into the " + where +
                                        " trace of channel 1 (S11).\nThe file holds S11 only: "
                                        "channels 2 (S21), 3 (S12) and 4 (S22) kept their " +
                                        where + " traces.");
                const cd loaded = option == 1 ? Memory(1, 3) : Live(1, 3);
                EXPECT_LT(std::abs(loaded - cd(0.5, 0)), 1e-6);
                EXPECT_EQ(s->display.Channel[1].MemValid, option == 1);
            } else {
                EXPECT_EQ(box.icon, MsgIcon::Exclamation);
                EXPECT_EQ(box.text.rfind("Invalid data. Check data is in Touchstone format. ", 0),
                          0u)
                    << box.text;
                EXPECT_NE(box.text.find("which a two-port (.s2p) file does not hold"),
                          std::string::npos)
                    << box.text;
                EXPECT_FALSE(s->traces.MemoryStored);
                EXPECT_FALSE(s->display.Channel[1].MemValid);
                EXPECT_EQ(Memory(1, 3), cd(0.25, 0.25));
                EXPECT_EQ(Live(1, 3), Truth(1, 3));
            }
            // What the file does not hold is left as it was.
            for (int ch = 2; ch <= 4; ++ch) {
                EXPECT_FALSE(s->display.Channel[ch].MemValid);
                EXPECT_EQ(Memory(ch, 3), cd(0.25, 0.25));
            }
            for (int q = 2; q <= 4; ++q)
                EXPECT_EQ(Live(q, 3), Truth(q, 3));
        }
}

// Files of more than two ports, by their ".sNp" name and, named otherwise,
// by their rows, and Touchstone 2 files, are refused through "Select Data
// File" into memory and into the live trace, naming their ports or
// version, and change nothing; one- and two-port files load. Every file
// scikit-rf ships (Debian's python3-scikit-rf) where it is installed, and
// files written here of 3 to 9 ports everywhere.
TEST_F(MeasWindowsTest, FilesOfMorePortsAndTouchstone2AreRefusedNamingThem) {
    struct Case {
        std::string file, text, reason; // reason "" for a file that loads
    };
    std::vector<Case> cases;
    const std::string loadable = "; only files of one or two ports (.s1p, .s2p) can be loaded";
    for (int n = 3; n <= 9; ++n) {
        const std::string text = MultiPortTouchstone(n, 4), ports = std::to_string(n);
        cases.push_back(
            {"dut.s" + ports + "p", text,
             "The file is named as one of " + ports + " ports (\".s" + ports + "p\")" + loadable});
        cases.push_back({"dut" + ports + ".txt", text,
                         "The file holds " + ports + " ports (" + std::to_string(2 * n * n) +
                             " values for each frequency, from line 3)" + loadable});
    }
    cases.push_back({"pair.S4P", "# GHz S RI\n1 0 0 1 0 1 0 0 0\n2 0 0 1 0 1 0 0 0\n",
                     "The file is named as one of 4 ports (\".S4P\")" + loadable});
    cases.push_back({"two.s2p", "[Version] 2.0\n# GHz S RI R 50\n[Number of Ports] 2\n",
                     "The file is Touchstone 2.0 (\"[Version] 2.0\", line 1); only Touchstone 1 "
                     "files of one or two ports (.s1p, .s2p) can be loaded"});
    // Two of the one- and two-port files scikit-rf ships are refused for
    // what they hold, as before: a complex reference impedance, and a
    // frequency given twice.
    const std::map<std::string, std::string> ownFaults = {
        {"simple_touchstone.s2p", "Reference impedance \"(50+50j)\" in the option line"},
        {"ntwk_noise.s2p", "Frequency \"1.5\" does not rise above the row before"},
    };
    for (const std::filesystem::path& shipped : ShippedTouchstoneFiles()) {
        const std::string text = ReadFile(shipped.string());
        const std::string name = shipped.filename().string();
        const int n = NamedPorts(shipped);
        if (n > 2) {
            cases.push_back({name, text, "The file is named as one of " + std::to_string(n)});
            cases.push_back({name + ".txt", text,
                             text.find("[Version] 2.0") != std::string::npos
                                 ? "The file is Touchstone 2.0"
                                 : "The file holds " + std::to_string(n) + " ports"});
        } else {
            const auto fault = ownFaults.find(name);
            cases.push_back({name, text, fault == ownFaults.end() ? "" : fault->second});
        }
    }
    if (ShippedTouchstoneFolder().empty())
        std::cout << "python3-scikit-rf is not installed: its files were not tried\n";
    for (int option : {1, 2})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(option) + ": " + c.file);
            LoadByButton(option, c.file, c.text);
            if (c.reason.empty()) {
                // Loaded: at most a note of what it left out or extended.
                for (const auto& box : host.messages)
                    EXPECT_EQ(box.icon, MsgIcon::Information) << box.text;
                continue;
            }
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
            EXPECT_EQ(host.messages[0].caption, "Load Data");
            const std::string said = host.messages[0].text;
            const std::string opening = "Invalid data. Check data is in Touchstone format. ";
            EXPECT_EQ(said.rfind(opening + c.reason, 0), 0u) << said;
            EXPECT_FALSE(s->traces.MemoryStored);
            for (int ch = 1; ch <= 4; ++ch) {
                EXPECT_FALSE(s->display.Channel[ch].MemValid);
                EXPECT_EQ(Memory(ch, 3), cd(0.25, 0.25));
                EXPECT_EQ(Live(ch, 3), Truth(ch, 3));
            }
        }
}

// A load that leaves a channel's parameter out, or whose plan runs beyond
// the file's frequencies, says so in one box, and loads what it can as
// before; a load that fills every shown channel within the file says
// nothing.
TEST_F(MeasWindowsTest, ALoadSaysWhatItLeftOutAndWhereThePlanLiesBeyondTheFile) {
    // The plan: 0.3 MHz to 1000.3 MHz in 100 MHz steps.
    const std::string s11s21 = "# MHz S RI R 50\n0 0.5 0 0.1 0\n2000 0.5 0 0.1 0\n";
    struct Case {
        const char* name;
        const char* layout;
        std::array<const char*, 4> params;
        std::string text;
        std::string said; // "" for no box
        bool loadedChannel1;
    } cases[] = {
        {"S11 and S21 into channels showing them",
         "one-two",
         {"S11", "S21", "S12", "S22"},
         s11s21,
         "",
         true},
        {"S11 and S21 into all four",
         "all",
         {"S21", "S11", "S22", "S12"},
         s11s21,
         "The file was loaded into the memory traces of channels 1 (S21) and 2 (S11).\nThe file "
         "holds S11 and S21 only: channels 3 (S22) and 4 (S12) kept their memory traces.",
         true},
        {"a one-port file into one channel showing S21",
         "one",
         {"S21", "S11", "S12", "S22"},
         "# MHz S RI R 50\n0 0.5 0\n2000 0.5 0\n",
         "The file holds S11 only: channel 1 (S21) kept its memory trace.\nThe file's S11 was "
         "not loaded: no channel shows it.",
         false},
        {"a 75-110 GHz file",
         "one-two",
         {"S11", "S21", "S12", "S22"},
         "# GHz S RI R 50\n75 0.5 0 0.1 0\n92.5 0.5 0 0.1 0\n110 0.5 0 0.1 0\n",
         "The file was loaded into the memory traces of channels 1 (S11) and 2 (S21).\nThe "
         "plan's points from 0.3 MHz to 1000.3 MHz lie outside the file's frequencies (75000 MHz "
         "to 110000 MHz): their values are extended from the file's end rows.",
         true},
        {"a file within the plan, one-port",
         "all",
         {"S11", "S12", "S11", "S11"},
         "# MHz S RI R 50\n200.3 0.5 0\n800.3 0.5 0\n",
         "The file was loaded into the memory traces of channels 1 (S11), 3 (S11) and 4 "
         "(S11).\nThe file holds S11 only: channel 2 (S12) kept its memory trace.\nThe plan's "
         "points "
         "from 0.3 MHz to 100.3 MHz and from 900.3 MHz to 1000.3 MHz lie outside the file's "
         "frequencies (200.3 MHz to 800.3 MHz): their values are extended from the file's end "
         "rows.",
         true},
        {"a file ending at the plan's last point but one",
         "one",
         {"S11", "S21", "S12", "S22"},
         "# MHz S RI R 50\n0.3 0.5 0\n900.3 0.5 0\n",
         "The file was loaded into the memory trace of channel 1 (S11).\nThe plan's point at "
         "1000.3 MHz lies outside the file's frequencies (0.3 MHz to 900.3 MHz): its value is "
         "extended from the file's end rows.",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->display.DisplayLayout = c.layout;
        for (int ch = 1; ch <= 4; ++ch) {
            s->display.Channel[ch].Parameter = c.params[std::size_t(ch - 1)];
            s->display.Channel[ch].MemValid = false;
        }
        s->traces.MemoryStored = false;
        Child<QRadioButton>(load.get(), "Option1")->click();
        host.messages.clear();
        host.fileAnswers = {WriteFile("file.s1p", c.text)};
        Child<QPushButton>(load.get(), "Command1")->click();
        if (c.said.empty()) {
            EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
        } else {
            ASSERT_EQ(host.messages.size(), 1u);
            EXPECT_EQ(host.messages[0].text, c.said);
            EXPECT_EQ(host.messages[0].caption, "Load Data");
            EXPECT_EQ(host.messages[0].icon, MsgIcon::Information);
        }
        // The values are loaded as ever: within the file they are its own.
        EXPECT_EQ(s->display.Channel[1].MemValid, c.loadedChannel1);
        EXPECT_EQ(s->traces.MemoryStored, c.loadedChannel1);
    }
    // Within the file's frequencies the one-port values are the file's.
    EXPECT_LT(std::abs(Memory(1, 5) - cd(0.5, 0)), 1e-6);
}

TEST_F(MeasWindowsTest, CompareWindowComparesAndPages) {
    auto compare = std::make_unique<CompareDataWindow>(*s);
    EXPECT_EQ(compare->objectName(), "CompareDataForm");
    EXPECT_EQ(compare->windowTitle(), "Compare data");
    compare->Open();
    auto* text1 = Child<QPlainTextEdit>(compare.get(), "Text1");
    EXPECT_EQ(text1->toPlainText(), "- no data -\n");
    EXPECT_FALSE(Child<QPushButton>(compare.get(), "Command5")->isEnabled());

    // The reference in the memories: the live values themselves.
    for (int c = 1; c <= 4; ++c) {
        s->display.Channel[c].MemValid = true;
        s->display.Channel[c].MemParam = s->display.Channel[c].Parameter;
        for (int p = 0; p < 11; ++p) {
            s->traces.MemoryData(c, p + 1, 1) = Truth(c, p).real();
            s->traces.MemoryData(c, p + 1, 2) = Truth(c, p).imag();
        }
    }
    s->calibration.Cal12Term = true;
    const std::string table = WriteFile(
        "unc.dat", "[REFLECTION]\n[RANGEDB]\n-100,0\n[FREQ]\n0,6000\n[MAGDB]\n0.5\n[PHASE]\n3\n"
                   "[TRANSMISSION]\n[RANGEDB]\n-100,0\n[FREQ]\n0,6000\n[MAGDB]\n0.1\n[PHASE]\n1\n");
    host.fileAnswers = {table};
    Child<QPushButton>(compare.get(), "Command1")->click();
    QTest::keyClicks(Child<QPlainTextEdit>(compare.get(), "Text2"), "Lot 42");
    Child<QPushButton>(compare.get(), "Command3")->click();
    const QString page1 = text1->toPlainText();
    EXPECT_TRUE(page1.startsWith("Lot 42 [Test passed]")) << page1.left(40).toStdString();
    EXPECT_TRUE(page1.contains("S11 Measurement"));
    Child<QPushButton>(compare.get(), "Command5")->click();
    const QString page2 = text1->toPlainText();
    EXPECT_NE(page2, page1);
    EXPECT_TRUE(page2.contains("S21 Measurement"));
    Child<QPushButton>(compare.get(), "Command7")->click();
    EXPECT_TRUE(text1->toPlainText().contains("S11 Measurement"));
    // On every page, in the window's fixed-pitch font, each value stands
    // under its heading (the page-up view has headings of its own spacing).
    // The window's font gives every character of the pages one width (a
    // monospace font may still carry wider glyphs the pages never use).
    const QFontMetricsF metrics(text1->font());
    const qreal cell = metrics.horizontalAdvance(QLatin1Char('0'));
    QString seen;
    for (const QString& page : {page1, page2})
        for (QChar c : page)
            if (c != QLatin1Char('\n') && !seen.contains(c)) seen += c;
    for (QChar c : seen)
        EXPECT_EQ(metrics.horizontalAdvance(c), cell) << "'" << QString(c).toStdString() << "'";
    for (const QString& page : {page1, page2, text1->toPlainText()}) {
        std::vector<int> headings;
        int rows = 0;
        for (const QString& line : page.split('\n')) {
            if (line.startsWith("Freq (MHz)")) {
                headings = ColumnStarts(line);
                EXPECT_EQ(headings.size(), CompareColumnCount()) << line.toStdString();
            } else if (!line.isEmpty() && line[0].isDigit() && line.contains("Pass")) {
                EXPECT_EQ(ColumnStarts(line), headings) << line.toStdString();
                ++rows;
            }
        }
        EXPECT_GT(rows, 0);
    }

    host.fileAnswers = {PathOf("report.txt")};
    s->paths.DiagnosticDir = dir.str();
    Child<QPushButton>(compare.get(), "Command6")->click();
    EXPECT_EQ(ReadFile(PathOf("report.txt")).rfind("Lot 42\r\nTest passed. ", 0), 0u);

    // The close box unloads: the next opening shows an empty page again.
    compare->close();
    compare->Open();
    EXPECT_EQ(text1->toPlainText(), "- no data -\n");
}

// ---- The amplifier windows against the virtual instrument --------------------------

class AmpWindowsTest : public FilesFixture {
protected:
    sim::VirtualInstrument vi{clock};
    void SetUp() override {
        App();
        FilesFixture::SetUp();
        ConnectBench(*s, vi);
        BenchPlan(*s, vi, 500e6, 250e6, 5);
        amp.s11 = amp.s22 = 0;
        amp.amPmDegAtP1dB = 8;
        host.messages.clear();
    }
    sim::AmplifierParams amp;
};

// The sample uncertainty file beside the demonstrations and the example of
// the user's guide load by Compare data's buttons without a word, and give
// the uncertainties the guide says: a fixed pair, a quadratic in the
// magnitude, and the first block that holds a point.
TEST_F(MeasWindowsTest, TheGuidesUncertaintyFilesLoadAndGiveWhatItSays) {
    auto compare = std::make_unique<CompareDataWindow>(*s);
    compare->Open();
    const std::string source = VESK_SOURCE_DIR;
    auto* instFile = Child<QLabel>(compare.get(), "InstFileLabel");
    auto* refFile = Child<QLabel>(compare.get(), "RefFileLabel");
    EXPECT_EQ(instFile->text(), "No file loaded");
    EXPECT_EQ(refFile->text(), "No file loaded");
    host.messages.clear();
    host.fileAnswers = {source + "/docs/Uncertainty-sample.dat"};
    Child<QPushButton>(compare.get(), "Command1")->click();
    EXPECT_TRUE(host.messages.empty()) << host.MessageTexts().front();
    EXPECT_EQ(instFile->text(), "Loaded: Uncertainty-sample.dat");
    EXPECT_EQ(refFile->text(), "No file loaded");
    const UncertaintyTables& t = s->files.Uncertainty;
    EXPECT_TRUE(t.InstTableLoaded);
    EXPECT_EQ(t.InstReflCount, 3);
    EXPECT_EQ(t.InstTransCount, 2);
    const struct {
        bool reflection;
        double mhz, db;
        float mag, ph;
    } points[] = {
        {true, 1000, -20, 0.3f, 2},                                      // fixed
        {true, 3000, -20, 0.3f, 2},                                      // on a bound: the first
        {true, 4000, -20, 0.2f + 0.01f * 20 + 0.0005f * 400, 1 + 2 + 2}, // quadratic
        {true, 100, -50, 3, 20},
        {false, 2000, -10, 0.05f + 0.002f * 10 + 0.0001f * 100, 0.5f + 0.2f + 0.1f},
        {false, 2000, -80, 2, 15},
        {false, 7000, -10, 200, 360}, // beyond every block
    };
    for (const auto& p : points) {
        SCOPED_TRACE(std::to_string(p.mhz) + " MHz, " + std::to_string(p.db) + " dB");
        const double re = std::pow(10, p.db / 20);
        float mag = 0, ph = 0;
        (p.reflection ? InstReflUncert : InstTransUncert)(t, p.mhz * 1e6, re, 0, mag, ph);
        EXPECT_NEAR(mag, p.mag, 1e-5);
        EXPECT_NEAR(ph, p.ph, 1e-5);
    }

    // The guide's example, the indented lines after "For example:".
    const std::string guide = ReadFile(source + "/docs/UsersManual.md");
    const std::size_t at = guide.find("For example:\n\n");
    ASSERT_NE(at, std::string::npos);
    std::string example;
    std::istringstream lines(guide.substr(at + 14));
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("    ", 0) == 0)
            example += line.substr(4) + "\n";
        else if (!line.empty())
            break;
    }
    host.fileAnswers = {WriteFile("example.dat", example)};
    Child<QPushButton>(compare.get(), "Command2")->click();
    EXPECT_TRUE(host.messages.empty()) << host.MessageTexts().front();
    EXPECT_EQ(t.RefReflCount, 1);
    EXPECT_EQ(t.RefTransCount, 1);
    EXPECT_EQ(refFile->text(), "Loaded: example.dat");

    // A file that fails part-way is no file loaded.
    host.fileAnswers = {WriteFile("broken.dat", "[REFLECTION]\n[FREQ]\n0,6000\n")};
    Child<QPushButton>(compare.get(), "Command1")->click();
    EXPECT_EQ(instFile->text(), "No file loaded");
    EXPECT_EQ(refFile->text(), "Loaded: example.dat");
}

TEST_F(AmpWindowsTest, P1dBWindowMeasuresSavesAndPrints) {
    P1dBWindow w(*s);
    w.Open();
    EXPECT_EQ(w.objectName(), "P1dBForm");
    EXPECT_EQ(w.windowTitle(), "P1dB Utility");
    EXPECT_EQ(Child<QLineEdit>(&w, "Text1")->text(), "1250.0000");
    // Before a test the preset -99.00 is said to be no result, and the plot
    // says it waits for a test instead of showing axes of nothing.
    EXPECT_EQ(Child<QLineEdit>(&w, "Text4")->text(), "-99.00");
    auto* note = Child<QLabel>(&w, "ResultNote");
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(note->text(), kNoResultNote);
    EXPECT_EQ(w.Plot()->chart()->title(), "No test yet: the plot appears when a test has run");
    for (QAbstractAxis* axis : w.Plot()->chart()->axes())
        EXPECT_FALSE(axis->isVisible());
    Type(Child<QLineEdit>(&w, "Text1"), "1000");
    vi.SetDut(sim::Thru());
    Child<QPushButton>(&w, "Command5")->click();
    EXPECT_EQ(Child<QPushButton>(&w, "Command5")->text(), "Calibrate*");
    vi.SetDut(sim::MakeAmplifier(amp));
    Type(Child<QLineEdit>(&w, "Text3"), "1.5");
    Child<QPushButton>(&w, "Command1")->click();
    EXPECT_EQ(Child<QLineEdit>(&w, "Text3")->text(), "1.50");
    EXPECT_NEAR(Child<QLineEdit>(&w, "Text4")->text().toDouble(), amp.p1dBOutDbm + 1.5, 0.1);
    EXPECT_NEAR(Child<QLineEdit>(&w, "Text6")->text().toDouble(), amp.gainDb + 1.5, 0.15);
    EXPECT_EQ(Child<QProgressBar>(&w, "ProgressBar1")->value(), 100);
    QChart* chart = w.Plot()->chart();
    ASSERT_EQ(chart->series().size(), 2);
    EXPECT_EQ(chart->series()[1]->name(), "Pout");
    EXPECT_EQ(static_cast<QLineSeries*>(chart->series()[0])->count(), kP1dBLevels);
    EXPECT_TRUE(note->isHidden());
    EXPECT_TRUE(chart->title().isEmpty());

    host.fileAnswers = {PathOf("p1db.dat")};
    Child<QPushButton>(&w, "Command4")->click();
    const auto lines = Lines(ReadFile(PathOf("p1db.dat")));
    ASSERT_EQ(lines.size(), 31u);
    EXPECT_EQ(lines[3], "Test Frequency (MHz)=1000.0000");
    EXPECT_EQ(lines[4],
              "Measured P1dB (dBm)=" + Child<QLineEdit>(&w, "Text4")->text().toStdString());

    // Print: a capture of the window on one page, through the window-print path.
    QPrinter printer(QPrinter::ScreenResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(PathOf("p1db.pdf")));
    w.SetPrinter(&printer);
    w.show();
    Child<QPushButton>(&w, "Command3")->click();
    EXPECT_GT(std::filesystem::file_size(PathOf("p1db.pdf")), 1000u);
    EXPECT_TRUE(host.messages.empty() || host.messages.back().text == "Connect DUT");

    // A named pipe as the print's file is refused as a save refuses it: the
    // window does not wait for a reader.
    const std::string fifo = PathOf("p1db-pipe.pdf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    printer.setOutputFileName(QString::fromStdString(fifo));
    host.messages.clear();
    EXPECT_FALSE(WaitedOnPipeAsWriter(fifo, [&] { Child<QPushButton>(&w, "Command3")->click(); }));
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text,
              "Cannot save " + ShownFileName(fifo) + ": it is a named pipe, not a plain file");
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));

    // Close hides and keeps; the close box unloads, and the next opening loads again.
    Child<QPushButton>(&w, "Command2")->click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(s->files.P1dB.CalMade);
    w.show();
    w.close();
    w.Open();
    EXPECT_FALSE(s->files.P1dB.CalMade);
    EXPECT_EQ(Child<QPushButton>(&w, "Command5")->text(), "Calibrate");
}

TEST_F(AmpWindowsTest, AmToPmWindowMeasuresAndSaves) {
    AmToPmWindow w(*s);
    w.Open();
    EXPECT_EQ(w.objectName(), "AMtoPM");
    EXPECT_EQ(w.windowTitle(), "AM to PM Utility");
    EXPECT_EQ(Child<QLineEdit>(&w, "Text6")->text(), "-6.00");
    Type(Child<QLineEdit>(&w, "Text1"), "1000");
    vi.SetDut(sim::Thru());
    Child<QPushButton>(&w, "Command5")->click();
    EXPECT_EQ(Child<QPushButton>(&w, "Command5")->text(), "Calibrate*");
    const auto device = sim::MakeAmplifier(amp);
    vi.SetDut(device);
    Type(Child<QLineEdit>(&w, "Text6"), "-10");
    Child<QPushButton>(&w, "Command1")->click();
    const double x = -10;
    auto out = [&](double pin) { return pin + 20 * std::log10(device->GainFactor(pin)); };
    const double truth = (device->PhaseShift(x) - device->PhaseShift(x - 2)) * 180 /
                         3.14159265358979 / (out(x) - out(x - 2));
    EXPECT_NEAR(Child<QLineEdit>(&w, "Text4")->text().toDouble(), truth,
                0.02 + 0.03 * std::fabs(truth));
    QChart* chart = w.Plot()->chart();
    ASSERT_EQ(chart->series().size(), 1);
    EXPECT_EQ(static_cast<QLineSeries*>(chart->series()[0])->count(), kAmpmLevels);

    host.fileAnswers = {PathOf("ampm.dat")};
    Child<QPushButton>(&w, "Command2")->click();
    const auto lines = Lines(ReadFile(PathOf("ampm.dat")));
    ASSERT_EQ(lines.size(), 28u);
    EXPECT_EQ(lines[4],
              "Measured AM to PM (deg/dB)=" + Child<QLineEdit>(&w, "Text4")->text().toStdString() +
                  " at Pin= -10.00 dBm");
    Child<QPushButton>(&w, "Command4")->click();
    EXPECT_EQ(host.windowEvents.back(), "hide:AMtoPM");
}

// ---- Reached from the menus of the running program ------------------------------------

TEST_F(DesktopFixture, FileAndAmplifierWindowsOpenFromTheirMenus) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);

    bool seen = false;
    WhenModal(kSaveMeas, [&seen](QDialog* d) {
        seen = true;
        d->findChild<QPushButton*>("Command2")->click();
    });
    Menu("SaveMeasurements");
    EXPECT_TRUE(seen);

    Menu("LoadMeasFile");
    QWidget* load = host.Window(kLoadMeas);
    ASSERT_NE(load, nullptr);
    EXPECT_TRUE(load->isVisible());
    load->findChild<QPushButton*>("Command2")->click();
    EXPECT_FALSE(load->isVisible());

    // Demo mode: the amplifier tests open, and their buttons refuse.
    for (const auto& [item, window, close] :
         {std::tuple{"P1dB", "P1dBForm", "Command2"},
          std::tuple{"AMtoPMConversion", "AMtoPM", "Command4"}}) {
        seen = false;
        host.shown.clear();
        WhenModal(window, [close, &seen](QDialog* d) {
            seen = true;
            d->findChild<QPushButton*>("Command5")->click();
            d->findChild<QPushButton*>(close)->click();
        });
        Menu(item);
        EXPECT_TRUE(seen) << item;
        EXPECT_TRUE(host.Showed("This function is not available in demo mode.")) << item;
    }

    for (int c = 1; c <= 4; ++c) {
        DisplayRecord& d = S().display.Channel[c];
        d.MemValid = true;
        d.MemParam = d.Parameter;
    }
    Menu("CompareData");
    QWidget* compare = host.Window(kCompareDataForm);
    ASSERT_NE(compare, nullptr);
    EXPECT_TRUE(compare->isVisible());
    compare->findChild<QPushButton*>("Command4")->click();
    EXPECT_FALSE(compare->isVisible());
}

// A save that fails leaves the Save Measurements window open after its box,
// with the options the user chose, to save again elsewhere.
TEST_F(DesktopFixture, AFailedSaveKeepsTheSaveWindowAndItsOptions) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    const std::string nowhere = home.str() + "/missing/x.dat";
    const std::string saved = home.str() + "/x.dat";
    bool openAfterFailure = false, optionKept = false, tickKept = false;
    WhenModal(kSaveMeas, [&](QDialog* d) {
        Child<QRadioButton>(d, "Option1")->click();
        Child<QCheckBox>(d, "Check3")->click();
        host.files = {nowhere};
        Click(d, "Command1");
        openAfterFailure = d->isVisible();
        optionKept = Child<QRadioButton>(d, "Option1")->isChecked();
        tickKept = !Child<QCheckBox>(d, "Check3")->isChecked();
        host.files = {saved};
        Click(d, "Command1");
        Click(d, "Command2");
    });
    Menu("SaveMeasurements");
    EXPECT_TRUE(host.Showed("Cannot write " + ShownFileName(nowhere) + ": Path not found"));
    EXPECT_TRUE(openAfterFailure);
    EXPECT_TRUE(optionKept);
    EXPECT_TRUE(tickKept);
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(TopLevel(kSaveMeas)->isVisible(), false);
}

// A load says which of the file's parameters no channel of the layout shows,
// which it therefore loads nowhere, into memory and into the live trace; it
// still loads by the channels as ever, the parameters left out keeping
// their traces. After the note of channels the file could not fill.
TEST_F(MeasWindowsTest, ALoadSaysWhichOfTheFilesParametersNoChannelShows) {
    const std::string full = "# MHz S RI R 50\n0 0.1 0 0.2 0 0.3 0 0.4 0\n"
                             "2000 0.1 0 0.2 0 0.3 0 0.4 0\n";
    const std::string s11s21 = "# MHz S RI R 50\n0 0.1 0 0.2 0\n2000 0.1 0 0.2 0\n";
    const std::string s11 = "# MHz S RI R 50\n0 0.1 0\n2000 0.1 0\n";
    struct Case {
        const char* name;
        const char* layout;
        std::array<const char*, 4> params;
        const std::string& text;
        std::string said; // "" for no box; "%" stands for "memory" or "live"
    } cases[] = {
        {"the default display",
         "all",
         {"S21", "S11", "S21", "S11"},
         full,
         "The file was loaded into the % traces of channels 1 (S21), 2 (S11), 3 (S21) and 4 "
         "(S11).\nThe file's S12 and S22 were not loaded: no channel shows them."},
        {"every parameter shown", "all", {"S22", "S12", "S21", "S11"}, full, ""},
        {"one channel of four",
         "one",
         {"S12", "S11", "S21", "S22"},
         full,
         "The file was loaded into the % trace of channel 1 (S12).\nThe file's S11, S21 and S22 "
         "were not loaded: no channel shows them."},
        {"the lower two channels",
         "three-four",
         {"S11", "S21", "S22", "S22"},
         full,
         "The file was loaded into the % traces of channels 3 (S22) and 4 (S22).\nThe file's "
         "S11, S21 and S12 were not loaded: no channel shows them."},
        {"S11 and S21, S21 not shown",
         "one-two",
         {"S11", "S11", "S21", "S21"},
         s11s21,
         "The file was loaded into the % traces of channels 1 (S11) and 2 (S11).\nThe file's "
         "S21 was not loaded: no channel shows it."},
        {"S11 and S21, channels the file cannot fill",
         "three-four",
         {"S11", "S21", "S12", "S22"},
         s11s21,
         "The file holds S11 and S21 only: channels 3 (S12) and 4 (S22) kept their % "
         "traces.\nThe file's S11 and S21 were not loaded: no channel shows them."},
        {"S11 into a channel showing S21",
         "one",
         {"S21", "S11", "S11", "S11"},
         s11,
         "The file holds S11 only: channel 1 (S21) kept its % trace.\nThe file's S11 was "
         "not loaded: no channel shows it."},
        {"a layout of no channels",
         "none",
         {"S11", "S21", "S12", "S22"},
         s11s21,
         "The file's S11 and S21 were not loaded: no channel shows them."},
    };
    for (int option : {1, 2})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(option) + ": " + c.name);
            s->display.DisplayLayout = c.layout;
            for (int ch = 1; ch <= 4; ++ch)
                s->display.Channel[ch].Parameter = c.params[std::size_t(ch - 1)];
            LoadByButton(option, &c.text == &s11 ? "file.s1p" : "file.s2p", c.text);
            std::string said = c.said;
            for (std::size_t at = said.find('%'); at != std::string::npos; at = said.find('%'))
                said.replace(at, 1, option == 1 ? "memory" : "live");
            if (said.empty()) {
                EXPECT_TRUE(host.messages.empty()) << host.messages[0].text;
            } else {
                ASSERT_EQ(host.messages.size(), 1u);
                EXPECT_EQ(host.messages[0].text, said);
                EXPECT_EQ(host.messages[0].caption, "Load Data");
                EXPECT_EQ(host.messages[0].icon, MsgIcon::Information);
            }
            // The channels' rule: what a shown channel's parameter is, is
            // loaded; the rest keep what they held.
            const auto layoutHas = [&](int ch) {
                const std::string l = c.layout;
                return l == "all" || (l == "one" && ch == 1) || (l == "one-two" && ch <= 2) ||
                       (l == "three-four" && ch >= 3);
            };
            const int params = c.text == full ? 4 : c.text == s11s21 ? 2 : 1;
            for (int q = 1; q <= 4; ++q) {
                const std::string name = kSParamNames[std::size_t(q - 1)];
                bool taken = false;
                for (int ch = 1; ch <= 4; ++ch)
                    taken = taken || (layoutHas(ch) && q <= params &&
                                      std::string(c.params[std::size_t(ch - 1)]) == name);
                const cd want = option == 2 && taken ? cd(0.1 * q, 0) : Truth(q, 3);
                EXPECT_LT(std::abs(Live(q, 3) - want), 1e-6) << name;
            }
        }
}

// Load Measurements of a full two-port file to the live trace, as a user
// does it with the program's default display (S21, S11, S21 group delay,
// S11): S11 and S21 are loaded and the box says that S12 and S22 were not.
// The program's default display (S21, S11, S21 group delay, S11) and a full
// two-port file, "amplifier.s2p" (S11 0.1, S21 0.2, S12 0.3, S22 0.4),
// loaded to the live trace from Load Measurements' buttons, with the boxes
// shown from its "Select Data File" on. Answers the file's path.
std::string LoadAFullFileToTheLiveTrace(DesktopFixture& t, const char* option = "Option2") {
    const char* params[] = {"", "S21", "S11", "S21", "S11"};
    for (int c = 1; c <= 4; ++c)
        t.S().display.Channel[c].Parameter = params[c];
    t.S().display.Channel[3].Format = "Group Delay";
    t.S().display.DisplayLayout = "all";
    const std::string file = t.home.File("amplifier.s2p");
    WriteText(file, "# MHz S RI R 50\n0 0.1 0 0.2 0 0.3 0 0.4 0\n"
                    "7000 0.1 0 0.2 0 0.3 0 0.4 0\n");
    t.Menu("LoadMeasFile");
    QWidget* load = t.host.Window(kLoadMeas);
    EXPECT_NE(load, nullptr);
    if (!load) return file;
    DesktopFixture::Click(load, option);
    t.host.shown.clear();
    t.host.files = {file};
    DesktopFixture::Click(load, "Command1");
    return file;
}

// The box after the load says where the file went, live trace or memory,
// before what it left; on a small screen and on a large one with a larger
// font.
TEST_F(DesktopFixture, ALoadSaysWhereTheFileWentAndWhichParametersItLeft) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    for (const ScreenSetUp& setUp : TwoScreenSetUps()) {
        SCOPED_TRACE(setUp.what);
        const SetUpInForce inForce(setUp);
        const double s12Before = S().measured.CorrS12Re[5], s22Before = S().measured.CorrS22Re[5];
        LoadAFullFileToTheLiveTrace(*this);
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text,
                  "The file was loaded into the live traces of channels 1 (S21), 2 (S11), 3 "
                  "(S21) and 4 (S11).\nThe file's S12 and S22 were not loaded: no channel shows "
                  "them.");
        EXPECT_EQ(host.shown[0].caption, "Load Data");
        EXPECT_NEAR(S().measured.CorrS11Re[5], 0.1, 1e-6);
        EXPECT_NEAR(S().measured.CorrS21Re[5], 0.2, 1e-6);
        EXPECT_EQ(S().measured.CorrS12Re[5], s12Before);
        EXPECT_EQ(S().measured.CorrS22Re[5], s22Before);

        LoadAFullFileToTheLiveTrace(*this, "Option1"); // "Load to memory"
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text,
                  "The file was loaded into the memory traces of channels 1 (S21), 2 (S11), 3 "
                  "(S21) and 4 (S11).\nThe file's S12 and S22 were not loaded: no channel shows "
                  "them.");
        EXPECT_NEAR(S().traces.MemoryData(2, 5, 1), 0.1, 1e-6);
        EXPECT_TRUE(S().display.Channel[2].MemValid);
        Click(host.Window(kLoadMeas), "Command2");
    }
}

// After Load Measurements of a full two-port file to the live trace of the
// default display (S11 and S21 loaded), Save Measurements with its four
// parameters ticked names which came from the file and which from the sweep
// before it writes: No writes nothing and keeps the window open; Yes writes.
// A save of the file's parameters alone, of uncorrected data, or after a
// sweep has written the live trace again, is of one measurement and asks
// nothing.
TEST_F(DesktopFixture, ASaveThatWouldMixALoadedFileAndTheSweepSaysSoFirst) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    const std::string file = LoadAFullFileToTheLiveTrace(*this);
    Click(host.Window(kLoadMeas), "Command2");

    const std::string mixed = "This file would mix measurements: S11 and S21 are from \"" +
                              ShownFileName(file) +
                              "\", loaded to the live trace; S12 and S22 are from the last "
                              "sweep.\nSave them in one file all the same? (No saves nothing: "
                              "untick the parameters you do not want in it.)";
    const std::string out = home.File("saved.s2p");
    // Each save from the window as the user makes it: what it asked, and the
    // rows of the file it wrote (none where it wrote nothing).
    struct Outcome {
        std::vector<std::string> asked;
        std::vector<std::string> rows;
        bool openAfter = false;
    };
    auto saveWith = [&](const std::function<void(QDialog*)>& set, MsgResult answer) {
        Outcome o;
        std::filesystem::remove(out);
        WhenModal(kSaveMeas, [&](QDialog* d) {
            set(d);
            host.shown.clear();
            host.answers = {answer};
            host.files = {out};
            Click(d, "Command1");
            o.openAfter = d->isVisible();
            o.asked = host.Texts();
            host.answers.clear();
            host.files.clear();
            Click(d, "Command2");
        });
        Menu("SaveMeasurements");
        if (std::filesystem::exists(out)) o.rows = Lines(ReadText(out));
        return o;
    };
    auto tick = [](std::array<bool, 4> s, bool uncorrected = false) {
        return [s, uncorrected](QDialog* d) {
            Child<QRadioButton>(d, "Option3")->click();
            // Clicked as the user does, where a box is not as wanted.
            const auto tickBox = [d](const std::string& name, bool on) {
                auto* box = Child<QCheckBox>(d, name.c_str());
                if (box->isChecked() != on) box->click();
            };
            for (int i = 0; i < 4; ++i)
                tickBox("Check" + std::to_string(i + 1), s[std::size_t(i)]);
            tickBox("Check6", uncorrected);
        };
    };
    const std::array<bool, 4> all{true, true, true, true};

    const Outcome no = saveWith(tick(all), MsgResult::No);
    EXPECT_EQ(no.asked, std::vector<std::string>{mixed});
    EXPECT_TRUE(no.rows.empty()) << "No wrote a file";
    EXPECT_TRUE(no.openAfter);

    const Outcome yes = saveWith(tick(all), MsgResult::Yes);
    EXPECT_EQ(yes.asked, std::vector<std::string>{mixed});
    ASSERT_EQ(yes.rows.size(), std::size_t(4 + S().sweepPlan.NumPoints));

    // The file's two parameters alone: one measurement, the file's values.
    const Outcome fileOnly = saveWith(tick({true, true, false, false}), MsgResult::No);
    EXPECT_TRUE(fileOnly.asked.empty());
    ASSERT_EQ(fileOnly.rows.size(), std::size_t(4 + S().sweepPlan.NumPoints));
    EXPECT_EQ(fileOnly.rows[4].substr(14, 28), "0.10          0.00          ");

    // The sweep's two parameters alone; uncorrected data are the sweep's.
    EXPECT_TRUE(saveWith(tick({false, false, true, true}), MsgResult::No).asked.empty());
    const Outcome raw = saveWith(tick(all, true), MsgResult::No);
    EXPECT_TRUE(raw.asked.empty());
    EXPECT_FALSE(raw.rows.empty());

    // A sweep writes the live trace again: all four are its own.
    int passes = 0;
    host.onDoEvents = [&] {
        if (S().sweepControl.PointIndex == kDemoPoints || ++passes > 50 * kDemoPoints)
            Button("StopMeasurement")->click();
    };
    Button("StartMeasurement")->click();
    host.onDoEvents = nullptr;
    const Outcome afterSweep = saveWith(tick(all), MsgResult::No);
    EXPECT_TRUE(afterSweep.asked.empty());
    EXPECT_FALSE(afterSweep.rows.empty());
}

} // namespace
} // namespace vesk::test
