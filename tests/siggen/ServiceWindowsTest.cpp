// The signal generator and service windows in the desktop program, opened
// from their menus and driven by their controls against the virtual
// instrument.

#include "SigGenUiSupport.h"

#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/PlanUpload.h"
#include "instrument/UsbLink.h"
#include "service/EepromBackup.h"
#include "siggen/SigGenState.h"
#include "sim/Dut.h"
#include "support/WindowFit.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>

#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

namespace vesk::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Reads the whole file as bytes. If the file cannot be opened, nothing is read and the result is
// empty.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class ServiceWindowsTest : public SigGenUiFixture {};

TEST_F(ServiceWindowsTest, SignalGeneratorPutsTheEnteredCWOnTheInstrument) {
    WhenModal(kFreqGen, [](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Signal Generator");
        // No output yet, and the button does not claim one.
        EXPECT_EQ(Child<QPushButton>(w, "Command3")->text(), "OFF");
        Type(w, "Text1", "2400");
        Type(w, "Text2", "-7.5");
        Click(w, "Command1"); // Apply
        EXPECT_EQ(Child<QPushButton>(w, "Command3")->text(), "ON");
        // This window shows four decimals, where the utility window shows five.
        EXPECT_EQ(Child<QLineEdit>(w, "Text1")->text(), "2400.0000");
        Click(w, "Command2"); // Close
    });
    Menu("SigGen");
    EXPECT_FALSE(Window(kFreqGen)->isVisible());
    // Close clears the active flag, and the session keeps the level that Apply set.
    EXPECT_FALSE(S().sweepControl.SigGenActive);
    EXPECT_EQ(S().sweepPlan.Port1Level, -7.5);

    // The clock must move and the link must sync before the instrument's status shows the CW
    // point.
    clock.Advance(1);
    vi.Sync();
    const auto current = vi.Status().current;
    ASSERT_TRUE(current.has_value());
    EXPECT_EQ(current->address, static_cast<std::uint32_t>(kCWPointAddress));
    EXPECT_NEAR(current->point.rfHz, 2.4e9, 1.0);
    // The output is on and both synthesisers report lock.
    EXPECT_TRUE(current->point.outputOn && current->point.rfLocked && current->point.loLocked);
    EXPECT_NEAR(current->point.levelDbm, -7.5, 0.25);

    // While a sweep runs the menu refuses.
    S().sweepControl.SweepIdle = false;
    S().sweepControl.SweepRunning = true;
    Menu("SigGen");
    EXPECT_EQ(host.shown.back().text, "Stop Sweep First");
    EXPECT_EQ(host.shown.back().caption, "Signal Generator");
}

TEST_F(ServiceWindowsTest, HardwareIdentityShowsTheRecordsAndRefreshSurvivesSilence) {
    // This window opens without a modal handler: it stays shown and the test reads it afterwards.
    Menu("HardwareID");
    QWidget* w = Window(kHardwareInfo);
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Hardware Information");
    // The demo note stays hidden while a real instrument answers.
    EXPECT_FALSE(Child<QLabel>(w, "DemoNote")->isVisible());
    const QString text = Child<QPlainTextEdit>(w, "Text1")->toPlainText();
    EXPECT_THAT(text.toStdString(), HasSubstr(" Model: \t\tVeskVNA Q6\n"));
    EXPECT_THAT(text.toStdString(), HasSubstr(" S/N: \t\tQ6A19/01234\n"));
    EXPECT_THAT(text.toStdString(), HasSubstr(" Embedded S/W:\tV1.7\n"));

    // The instrument stops answering, so Refresh brings up "No Response", leaves the shown records
    // as they were and turns Timer1 back on.
    vi.InjectSilence();
    Click(w, "Command2"); // Refresh
    EXPECT_EQ(host.shown.back().text, "No Response");
    EXPECT_EQ(Child<QPlainTextEdit>(w, "Text1")->toPlainText(), text);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
    Click(w, "Command1"); // Close
    EXPECT_FALSE(w->isVisible());
}

TEST_F(ServiceWindowsTest, DiagnosticsRunFromTheWindowWritesItsLog) {
    // Without a plan in the instrument the menu refuses.
    Menu("Diagnostics");
    EXPECT_EQ(host.shown.back().text, "Set Sweep First");
    ASSERT_TRUE(LoadFreqSweep(S()));
    // Each prompt the run shows swaps the simulated device: a thru while the cable is connected,
    // and two open connectors once it is removed.
    host.onMessage = [this](const std::string& text) {
        if (text == "Connect Port1 to Port2 with Low Loss Cable") vi.SetDut(sim::Thru());
        if (text == "Remove Connection from Port1 to Port2")
            vi.SetDut(sim::Connect(sim::OpenConnector(), sim::OpenConnector()));
    };
    std::vector<int> barValues;
    int startPressedWhileRunning = 0;
    WhenModal(kDiagnosticsTests, [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Hardware Diagnostics");
        auto* start = Child<QPushButton>(w, "Command1");
        auto* bar = Child<QProgressBar>(w, "ProgressBar1");
        // Runs each time the run pumps events. It records each new bar value once, and at 40
        // percent it presses Start and Close a single time. The post-increment lets the block run
        // only on the first visit.
        host.onDoEvents = [&, start, bar, w] {
            // The window stays live: its bar moves, Start cannot run twice.
            EXPECT_FALSE(start->isEnabled());
            if (barValues.empty() || barValues.back() != bar->value())
                barValues.push_back(bar->value());
            // Start is disabled, so its click does nothing, and Close leaves the window shown.
            if (bar->value() == 40 && !startPressedWhileRunning++) {
                start->click();
                Click(w, "Command2"); // Close is refused while the run goes on
                EXPECT_TRUE(w->isVisible());
            }
        };
        Click(w, "Command1");
        // Clears the hook so that later event pumping does not run checks against this window.
        host.onDoEvents = {};
        EXPECT_TRUE(start->isEnabled());
        EXPECT_EQ(Child<QLineEdit>(w, "Text1")->text(), "OK");
        // These rows show a leading space that the first row lacks.
        EXPECT_EQ(Child<QLineEdit>(w, "Text3")->text(), " OK");
        EXPECT_EQ(Child<QLineEdit>(w, "Text4")->text(), " OK");
        EXPECT_EQ(Child<QLineEdit>(w, "Text5")->text(), " OK");
        EXPECT_EQ(bar->value(), 100);
        Click(w, "Command2");
    });
    Menu("Diagnostics");
    // Each bar value the run passed through, in order and without repeats.
    EXPECT_THAT(barValues, ::testing::ElementsAre(0, 5, 10, 25, 40, 55, 70, 85, 100));
    EXPECT_EQ(startPressedWhileRunning, 1);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
    // The log sits in the diagnostics folder under this fixed name. The lines end in CRLF, as the
    // next check shows.
    const std::string log = ReadAll(S().paths.DiagnosticPath + "1234-logfile.txt");
    EXPECT_THAT(log, HasSubstr("Diagnostics Tests Started. "));
    EXPECT_THAT(log, HasSubstr("Synth Range: OK\r\nTest Levels:  OK\r\nRX Levels:  OK\r\n"
                               "RX xTalk:  OK\r\n"));

    // The options reach the session through their buttons.
    WhenModal(kDiagnosticsTests, [this](QWidget* w) {
        // Option2 turns the hardware corrections off, and Option3 sets sweep option 1 to 1. Both
        // are checked once the window closes.
        Child<QRadioButton>(w, "Option2")->click();
        Child<QRadioButton>(w, "Option3")->click();
        Click(w, "Command2");
    });
    Menu("Diagnostics");
    EXPECT_TRUE(S().hardwareCorrections.HardwareCorrectionsOff);
    EXPECT_EQ(S().sweepPlan.SweepOptions[1], 1);
}

TEST_F(ServiceWindowsTest, DiagnosticsInDemoModeFillTheBarAsTheRowsPass) {
    ASSERT_TRUE(LoadFreqSweep(S()));
    S().usbLink.DemoModeOn = true;
    // Runs twice, so the second run starts from the state the first one left and still fills the
    // bar from the start.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        std::vector<std::pair<int, std::string>> seen; // bar value, last row's text
        WhenModal(kDiagnosticsTests, [&](QWidget* w) {
            auto* bar = Child<QProgressBar>(w, "ProgressBar1");
            // Records the bar value together with the last row's text at each event pump. The last
            // row shows " -" until the bar reaches 100.
            host.onDoEvents = [&, bar] {
                seen.emplace_back(bar->value(), S().sigGen.DiagnosticsTests.Text5);
            };
            // Clears the boxes so that the single demo box can be counted.
            host.shown.clear();
            Click(w, "Command1");
            host.onDoEvents = {};
            for (const char* row : {"Text1", "Text3", "Text4", "Text5"})
                EXPECT_EQ(Child<QLineEdit>(w, row)->text(), "OK") << row;
            // The rows pass without a test: the run says so.
            ASSERT_EQ(host.shown.size(), 1u);
            EXPECT_EQ(host.shown[0].text, "Demo mode: these results are simulated. No instrument "
                                          "is connected, so nothing was tested.");
            EXPECT_EQ(host.shown[0].caption, "Diagnostics");
            EXPECT_EQ(bar->value(), 100);
            EXPECT_EQ(bar->text(), "100%");
            Click(w, "Command2");
        });
        Menu("Diagnostics");
        using Seen = std::pair<int, std::string>;
        EXPECT_THAT(seen, ::testing::ElementsAre(Seen{25, " -"}, Seen{50, " -"}, Seen{75, " -"},
                                                 Seen{100, "OK"}));
    }
}

TEST_F(ServiceWindowsTest, EepromBackUpAndRestoreRoundTripByteForByte) {
    // A copy of the EEPROM before anything touches it, used both for the backup text and for the
    // final comparison.
    const EepromImage factory = vi.Eeprom();
    const std::string file = home.File("instrument.bak");
    host.files = {file};
    WhenModal(kEepromBk, [](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "EEPROM Back Up");
        // The file dialog answers with host.files, so the backup is written there.
        Click(w, "Command1"); // Back Up; hides the window when done
    });
    Menu("SaveEEPROM");
    EXPECT_FALSE(Window(kEepromBk)->isVisible());
    // The backup file holds exactly the text EepromBackupText makes from the image.
    EXPECT_EQ(ReadAll(file), EepromBackupText(factory));

    // Damage the instrument's EEPROM, then restore it from the file.
    for (int a : {0, 1150, 40000, 65535})
        vi.Eeprom()[std::size_t(a)] ^= 0x5A;
    host.files = {file};
    int refusals = 0;
    WhenModal(kEepromRest, [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Restore EEPROM");
        auto* start = Child<QPushButton>(w, "Command1");
        auto* bar = Child<QProgressBar>(w, "ProgressBar1");
        int last = -1;
        // While writing, Start stays disabled and the bar never goes back. At 50 percent, one
        // "Close / Abort" is tried and refused with a box.
        host.onDoEvents = [&, start, bar, w] {
            EXPECT_FALSE(start->isEnabled());
            EXPECT_GE(bar->value(), last);
            last = bar->value();
            if (bar->value() == 50 && refusals == 0) {
                ++refusals;
                Click(w, "Command2"); // "Close / Abort" while writing
                EXPECT_EQ(host.shown.back().text, "Writing to EEPROM. Cannot Interrupt");
            }
        };
        Click(w, "Command1");
        host.onDoEvents = {};
        // The bar stops at 99 when the restore ends.
        EXPECT_EQ(bar->value(), 99);
    });
    Menu("RestoreEEPROM");
    EXPECT_EQ(refusals, 1);
    EXPECT_FALSE(Window(kEepromRest)->isVisible());
    // Syncs before comparing, so the last writes have reached the simulated EEPROM.
    vi.Sync();
    EXPECT_TRUE(vi.Eeprom() == factory);
}

// In demo mode every instrument window answers a command with the same
// refusal, before it asks anything, and the identity says whose it is.
TEST_F(ServiceWindowsTest, DemoModeSpeaksAlikeInEveryWindow) {
    ASSERT_TRUE(LoadFreqSweep(S()));
    S().usbLink.DemoModeOn = true;
    const std::string refusal = "This function is not available in demo mode.";

    WhenModal(kFreqGen2, [&](QWidget* w) {
        // Set frequency, frequency sweep Start, level sweep Start, FM 400 Hz,
        // the external trigger.
        for (const char* control : {"Command1", "Command11", "Command19", "Option2", "Option5"}) {
            SCOPED_TRACE(control);
            host.shown.clear();
            Click(w, control);
            ASSERT_EQ(host.shown.size(), 1u);
            EXPECT_EQ(host.shown[0].text, refusal);
            EXPECT_EQ(host.shown[0].caption, "");
            EXPECT_EQ(Child<QLabel>(w, "Panel1")->text(), "Status: CW");
            EXPECT_TRUE(Child<QRadioButton>(w, "Option1")->isChecked());
            EXPECT_TRUE(Child<QRadioButton>(w, "Option4")->isChecked());
        }
        host.shown.clear();
        // Close sends nothing to the instrument, so demo mode has nothing to refuse.
        Click(w, "Command10"); // Close is no command to the generator
        EXPECT_TRUE(host.shown.empty());
    });
    Menu("SigGenUtility");
    // No list was left running in the window's state.
    EXPECT_FALSE(S().sigGen.FreqGen2.state.ListRunning);

    WhenModal(kDiagnosticsTests, [&](QWidget* w) {
        host.shown.clear();
        // Command4 reads receiver data, which demo mode refuses.
        Click(w, "Command4"); // Receiver data
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, refusal);
        Click(w, "Command2");
    });
    Menu("Diagnostics");

    Menu("HardwareID");
    QWidget* info = Window(kHardwareInfo);
    auto* note = Child<QLabel>(info, "DemoNote");
    // In demo mode the identity window shows a note that the numbers are not from an instrument.
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Demo mode: the serial and hardware numbers are the recorded "
                            "demonstration's, not an instrument's; Refresh reads nothing.");
    Click(info, "Command1");
}

// "Cal Terms" asks before it saves; in demo mode the question says first
// that the terms are the demonstration's, as the other windows say of what
// they show. On a small screen and on a large one with a larger font.
TEST_F(ServiceWindowsTest, CalTermsInDemoModeSaysTheTermsAreTheDemonstrations) {
    ASSERT_TRUE(LoadFreqSweep(S()));
    const std::string question = "This will save a copy of the current calibration terms "
                                 "(12-term cal) to your hard disk. Continue?";
    // Runs for each screen set-up and for demo mode and instrument in turn. The question must read
    // the same way in every layout.
    for (const ScreenSetUp& setUp : TwoScreenSetUps()) {
        SCOPED_TRACE(setUp.what);
        const SetUpInForce inForce(setUp);
        for (bool demo : {true, false}) {
            SCOPED_TRACE(demo ? "demo mode" : "instrument");
            S().usbLink.DemoModeOn = demo;
            WhenModal(kDiagnosticsTests, [&](QWidget* w) {
                host.shown.clear();
                // Answering No means nothing is saved. Only the question is checked.
                host.answers = {MsgResult::No};
                Click(w, "Command3"); // "Cal Terms"
                ASSERT_EQ(host.shown.size(), 1u);
                // In demo mode the demonstration notice comes before the usual question, separated
                // by a blank line.
                EXPECT_EQ(host.shown[0].text,
                          demo ? "Demo mode: the calibration terms are the demonstration's, not "
                                 "an instrument's.\n\n" +
                                     question
                               : question);
                EXPECT_EQ(host.shown[0].buttons, MsgButtons::YesNo);
                Click(w, "Command2");
            });
            Menu("Diagnostics");
        }
    }
}

TEST_F(ServiceWindowsTest, EepromMenusRefuseInDemoModeAndWhileSweeping) {
    // Demo mode makes both EEPROM menus refuse with the same text.
    S().usbLink.DemoModeOn = true;
    Menu("SaveEEPROM");
    Menu("RestoreEEPROM");
    S().usbLink.DemoModeOn = false;
    // With demo mode off, a sweep that is not idle makes the backup refuse with its own caption,
    // so the window stays hidden.
    S().sweepControl.SweepIdle = false;
    Menu("SaveEEPROM");
    EXPECT_THAT(host.Texts(), ::testing::ElementsAre("This function is not available in demo mode.",
                                                     "This function is not available in demo mode.",
                                                     "Stop Sweep First"));
    EXPECT_EQ(host.shown.back().caption, "BackUp EEPROM");
    EXPECT_FALSE(Window(kEepromBk)->isVisible());
}

} // namespace
} // namespace vesk::test
