// The desktop program in its windows (offscreen): the start-up into demo
// mode, START and STOP by their object names, the status panels, the close
// box.
#include "AppTestSupport.h"

#include "app/Defaults.h"
#include "app/Form1Layout.h"
#include "app/RunControl.h"
#include "app/StateFiles.h"
#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopProgram.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/Form1.h"
#include "app/ui/MessageWindows.h"

#include "instrument/Levels.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

namespace vesk::test {
namespace {

// One application for the whole run. It is never destroyed: tearing it down
// after main has returned races Qt's own static clean-up.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test_app_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The desktop host with the user's answers to message boxes scripted; every
// other service (status bar, timers, windows) is the real one.
class ScriptedDesktopHost : public DesktopHost {
public:
    std::deque<MsgResult> answers;
    std::vector<FakeHost::Shown> shown;
    MsgResult MsgBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                     MsgIcon icon) override {
        shown.push_back({text, caption, buttons, icon});
        if (answers.empty()) return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::OK;
        MsgResult a = answers.front();
        answers.pop_front();
        return a;
    }
    bool Showed(const std::string& text) const {
        for (const auto& m : shown)
            if (m.text == text) return true;
        return false;
    }
};

std::string Numbers(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes)
        out += std::to_string(int(c)) + "\r\n";
    return out;
}

// A demo folder of our own: an EEPROM image that the start-up reads through
// (VCO tables, level, compression and correction tables, then the identity
// blocks), the version reply, one demonstration's sweeps and its state file.
void WriteDemoFolder(const std::string& demoDir) {
    std::filesystem::create_directories(demoDir);
    const int tables = 512 * 3 + kLevelCalRecords * kLevelCalChunkBytes +
                       kCompressionBlocks * kCompressionBlockBytes +
                       kCorrectionRecords * kCorrectionRecordBytes;
    std::string eeprom(std::size_t(tables), '\0');
    eeprom += "VK24-10-07 ";
    eeprom += "AB12301234 ";
    for (int k = 3; k <= 15; ++k)
        eeprom += "           ";
    WriteText(demoDir + "/eeprom_read1.dat", Numbers(eeprom));
    WriteText(demoDir + "/ver_read1.dat", "49,46,55\r\n");
    // Two sweeps of 101 points, 64 bytes each: receiver words of 1.
    std::string sweep;
    for (int p = 0; p < 2 * 101; ++p)
        for (int w = 0; w < 16; ++w)
            sweep += std::string("\x01\x00\x00\x00", 4);
    WriteText(demoDir + "/Demo_dat2_140k.dat", Numbers(sweep));
    // The demonstration's state: a two-port calibration.
    FakeHost host;
    ManualClock clock;
    auto s = std::make_unique<Session>(host, clock);
    AppServices services(host);
    InitialiseDefaults(*s, services);
    s->calibration.CalDone = s->calibration.Cal12Term = true;
    s->display.Channel[1].Active = true;
    WriteText(demoDir + "/DefCal2.cal", CalFileText(*s));
}

struct DesktopFixture : ::testing::Test {
    ScriptedDesktopHost host;
    ManualClock clock;
    TempDir home, program;
    std::unique_ptr<DesktopProgram> desktop;

    void SetUp() override {
        App();
        // The test's event loops must go on after the program has ended.
        host.SetQuitHandler([] {});
        ::setenv("HOME", home.str().c_str(), 1);
        desktop = std::make_unique<DesktopProgram>(host, clock, nullptr);
        desktop->services().SetProgramFolder(program.str());
        desktop->services().RegisterModal("Calibration", [] {});
    }
    void TearDown() override { desktop.reset(); }
    Form1& form() { return desktop->form(); }
    QString Panel(int i) { return form().findChild<QLabel*>(QString("Panel%1").arg(i))->text(); }
    QPushButton* Button(const char* name) { return form().findChild<QPushButton*>(name); }

    // Picks a demonstration in the chooser as soon as it is open.
    void PickDemoWhenAsked(int option) {
        auto* timer = new QTimer(&form());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [this, timer, option] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != "DemoSelect") return;
            dialog->findChild<QRadioButton*>(QString("Option%1").arg(option))->click();
            dialog->findChild<QPushButton*>("Command1")->click();
            timer->stop();
        });
        timer->start();
    }
};

TEST_F(DesktopFixture, TheWindowIsBuiltAsDesigned) {
    EXPECT_EQ(form().windowTitle(), "VeskVNA2 Control");
    for (const ControlDesign& c : kForm1Controls)
        EXPECT_NE(form().findChild<QWidget*>(c.name), nullptr) << c.name;
    EXPECT_EQ(Button("StartMeasurement")->text(), "START");
    EXPECT_EQ(Button("SetEnhancement")->toolTip(),
              "Click to set measurement enhancement paramaters");
    for (int i = 1; i <= 9; ++i) {
        auto* panel = form().findChild<QLabel*>(QString("Panel%1").arg(i));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->text(), kStatusPanels[std::size_t(i - 1)].text);
        EXPECT_EQ(panel->toolTip(), kStatusPanels[std::size_t(i - 1)].toolTip);
    }
    for (const MenuItemDesign& item : kMenuItems)
        EXPECT_NE(form().findChild<QAction*>(item.name), nullptr) << item.name;
    EXPECT_EQ(form().findChild<QAction*>("UserLabel")->text(), "Add  Graphics Label");
    for (int t = 1; t <= 6; ++t)
        EXPECT_NE(form().findChild<QTimer*>(QString("Timer%1").arg(t)), nullptr);
    // At the design size (factors of 1) START sits at 240, 480 twips in its frame.
    EXPECT_EQ(Button("StartMeasurement")->geometry(), QRect(16, 32, 65, 41));
}

TEST_F(DesktopFixture, StartsInDemoModeAndRunsStartAndStop) {
    WriteDemoFolder(desktop->services().ProgramFolder() + "/Demo");
    host.answers = {MsgResult::Ignore}; // "No instrument found ..."
    PickDemoWhenAsked(2);
    ASSERT_EQ(desktop->Start(), StartUpResult::Started);
    ASSERT_TRUE(
        host.Showed("No instrument found. Check USB and power leads. Click ignore for demo mode."));
    EXPECT_TRUE(host.Showed("Going into demo mode."));
    Session& s = desktop->session();
    EXPECT_TRUE(s.usbLink.DemoModeOn);
    EXPECT_EQ(s.demoState.DemoSet, 2);
    EXPECT_TRUE(form().isVisible());
    EXPECT_EQ(Panel(1), "AB123/01234");
    EXPECT_EQ(Panel(2), "USB, 4 Mb/s");
    EXPECT_EQ(Panel(3), "12 Term Cal");
    EXPECT_EQ(Panel(5), "Sweep Off");
    EXPECT_EQ(Panel(7), "Pts: 101");
    EXPECT_TRUE(s.calibration.Cal12Term);
    EXPECT_FALSE(host.WindowVisible(kEepromDataWindow));

    // START runs the two-port loop until STOP, pressed between two points.
    QString statusWhileRunning;
    bool startHighlighted = false, triggerButtonsEnabled = true;
    QTimer::singleShot(0, &form(), [&] {
        statusWhileRunning = Panel(5);
        startHighlighted = ButtonColour(s, "StartMeasurement") == s.colourScheme.ColHighlight;
        triggerButtonsEnabled = Button("AutoTrigButon")->isEnabled();
        Button("StopMeasurement")->click();
    });
    Button("StartMeasurement")->click();
    EXPECT_EQ(statusWhileRunning, "SWEEP ON");
    EXPECT_TRUE(startHighlighted);
    EXPECT_FALSE(triggerButtonsEnabled);
    EXPECT_EQ(Panel(5), "Sweep Off");
    EXPECT_TRUE(s.sweepControl.SweepIdle);
    EXPECT_FALSE(s.sweepControl.SweepRunning);
    EXPECT_EQ(s.sweepControl.PointIndex, 101);
    EXPECT_TRUE(Button("AutoTrigButon")->isEnabled());
    EXPECT_EQ(ButtonColour(s, "StopMeasurement"), s.colourScheme.ColHighlight);
    EXPECT_FALSE(host.Ending());

    // The close box in demo mode ends without a question.
    const std::size_t boxes = host.shown.size();
    form().close();
    EXPECT_EQ(host.shown.size(), boxes);
    EXPECT_TRUE(host.Ending());
}

TEST_F(DesktopFixture, MissingDemoDataEndsTheStartUp) {
    host.answers = {MsgResult::Ignore};
    PickDemoWhenAsked(1);
    EXPECT_EQ(desktop->Start(), StartUpResult::Ended);
    EXPECT_TRUE(host.Ending());
    // The demo emulator said why; nothing else is asked afterwards.
    EXPECT_EQ(host.shown.back().text.rfind("Unexpected erorr encountered. Check folder ", 0), 0u);
}

TEST_F(DesktopFixture, AbortInTheSearchEndsBeforeAnyWindow) {
    host.answers = {MsgResult::Abort};
    EXPECT_EQ(desktop->Start(), StartUpResult::Ended);
    EXPECT_TRUE(host.Ending());
    EXPECT_FALSE(form().isVisible());
}

TEST_F(DesktopFixture, TheCloseBoxAsksOutsideDemoMode) {
    host.answers = {MsgResult::No};
    form().show();
    EXPECT_FALSE(form().close());
    EXPECT_TRUE(host.Showed(
        "This will exit the program without saving the current calibration. Continue? "));
    EXPECT_TRUE(form().isVisible());
    EXPECT_FALSE(host.Ending());
}

// What a user sees on a machine without an instrument: the question in a
// real message box, then, after Ignore, the demonstration chooser.
TEST(DesktopBoxes, NoInstrumentQuestionThenTheDemoChooser) {
    App();
    DesktopHost host;
    ManualClock clock;
    host.SetQuitHandler([] {});
    TempDir home, program;
    ::setenv("HOME", home.str().c_str(), 1);
    DesktopProgram desktop(host, clock, nullptr);
    desktop.services().SetProgramFolder(program.str());
    std::vector<std::string> seen;
    QTimer answer;
    answer.setInterval(0);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            seen.push_back(box->windowTitle().toStdString() + "|" + box->text().toStdString());
            QAbstractButton* ignore = box->button(QMessageBox::Ignore);
            (ignore ? ignore : box->button(QMessageBox::Ok))->click();
        } else if (modal && modal->objectName() == "DemoSelect") {
            seen.push_back("DemoSelect|" + modal->windowTitle().toStdString());
            modal->findChild<QPushButton*>("Command1")->click();
        }
    });
    answer.start();
    desktop.Start();
    answer.stop();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0], "VNA Control|No instrument found. Check USB and power leads. Click ignore "
                       "for demo mode.");
    EXPECT_EQ(seen[1], "VeskVNA2|Going into demo mode.");
    EXPECT_EQ(seen[2], "DemoSelect|Select Demo");
    EXPECT_EQ(desktop.session().demoState.DemoSet, 2);
}

TEST_F(DesktopFixture, FiltersInQtsForm) {
    QString selected;
    const QString filters = DesktopHost::QtFilter(
        "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|sta_files(*.sta)|*.sta|", 2, &selected);
    EXPECT_EQ(filters, "All Files (*.*) [*.*] (*.*);;cal_files(*.cal) [*.cal] (*.cal);;"
                       "sta_files(*.sta) [*.sta] (*.sta)");
    EXPECT_EQ(selected, "cal_files(*.cal) [*.cal] (*.cal)");
}

} // namespace
} // namespace vesk::test
