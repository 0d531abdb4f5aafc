#pragma once

// The desktop program in its windows (offscreen), for the tests that start
// it: one application for the run, a host whose message boxes and file
// dialogs answer from a script, a demo folder of our own and a fixture that
// opens the program and drives its windows.

#include "AppTestSupport.h"

#include "app/Defaults.h"
#include "app/StateFiles.h"
#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopProgram.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/Form1.h"
#include "core/CalibrationWindowNames.h"
#include "core/WindowNames.h"
#include "core/records/DisplayState.h"
#include "core/ui/FileDialogs.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/WindowPattern.h"

#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/FtDriver.h"
#include "instrument/Levels.h"
#include "support/QtApp.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>

namespace vesk::test {

// The desktop host with the user's answers scripted: message boxes answer
// from `answers` (empty: OK, or Yes to a question) and file dialogs from
// `files` (empty: "", a cancelled dialog), unless a test drives the real file
// dialogs. Every other service (status bar, timers, windows) is the real one.
class ScriptedDesktopHost : public DesktopHost {
public:
    std::deque<MsgResult> answers;
    std::deque<std::string> files;
    bool realFileDialogs = false;
    // The host's own message boxes, for tests that press their keys.
    bool realBoxes = false;
    std::vector<FakeHost::Shown> shown;
    // Runs as each message box is shown, e.g. to change the instrument's
    // connections as the user is told to.
    std::function<void(const std::string&)> onMessage;
    // Runs after every yield of the program, e.g. to press STOP after a
    // number of sweeps.
    std::function<void()> onDoEvents;

    MsgResult MsgBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                     MsgIcon icon) override {
        shown.push_back({text, caption, buttons, icon});
        if (onMessage) onMessage(text);
        if (realBoxes) return DesktopHost::MsgBox(text, caption, buttons, icon);
        if (answers.empty())
            return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoEscNo
                       ? MsgResult::Yes
                       : MsgResult::OK;
        MsgResult a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string OpenFileDialog(const std::string& title, const std::string& filter, int index,
                               const std::string& dir) override {
        if (realFileDialogs) return DesktopHost::OpenFileDialog(title, filter, index, dir);
        return NextFile();
    }
    std::string SaveFileDialog(const std::string& title, const std::string& filter, int index,
                               const std::string& dir, const std::string& name) override {
        if (realFileDialogs) return DesktopHost::SaveFileDialog(title, filter, index, dir, name);
        return NextFile();
    }
    void DoEvents() override {
        DesktopHost::DoEvents();
        if (onDoEvents) onDoEvents();
    }
    bool Showed(const std::string& text) const {
        for (const auto& m : shown)
            if (m.text == text) return true;
        return false;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& m : shown)
            out.push_back(m.text);
        return out;
    }

private:
    std::string NextFile() {
        if (files.empty()) return {};
        std::string f = files.front();
        files.pop_front();
        return f;
    }
};

// The demo folder's data: the default plan's points, an ideal two-port
// calibration (so the corrected values are the measured ratios), four LogMag
// channels in layout "all" with channel 1 active and marker 1 at
// kDemoMarkerPoint.
inline constexpr int kDemoPoints = kDefaultPoints;
inline constexpr int kDemoMarkerPoint = 30;

// S11 and S22 of point k (1 to kDemoPoints): a ramp through 0.1 (-20 dB) at the
// marker's point, the same in every sweep.
inline double DemoReflection(int k) {
    return 0.1 * k / kDemoMarkerPoint;
}

// S21 and S12 of point k: a rising ramp in the first recorded sweep, a
// falling one in the second, so that the traces change from sweep to sweep.
inline double DemoTransmission(int sweep, int k) {
    const double x = (k - 1) / double(kDemoPoints - 1);
    return sweep == 1 ? 0.2 + 0.6 * x : 0.8 - 0.6 * x;
}

inline std::string Numbers(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes)
        out += std::to_string(int(c)) + "\r\n";
    return out;
}

// A receiver word: 32 bits, least significant byte first.
inline std::string Word(std::int32_t v) {
    const auto u = static_cast<std::uint32_t>(v);
    return {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char((u >> 24) & 0xFF)};
}

// The state file of an ideal two-port calibration over the default plan (so
// the corrected values are the measured ratios): four LogMag channels in
// layout "all" with channel 1 active and marker 1 at kDemoMarkerPoint. An
// instrument needs the plan marked loaded, as a calibration leaves it, for
// the start-up to send it. `edit` changes the session before it is written.
inline std::string IdealCalStateText(bool sweepLoaded = false,
                                     const std::function<void(Session&)>& edit = {}) {
    FakeHost host;
    ManualClock clock;
    auto s = std::make_unique<Session>(host, clock);
    AppServices services(host);
    InitialiseDefaults(*s, services);
    s->calibration.CalDone = s->calibration.Cal12Term = true;
    s->sweepPlan.SweepLoaded = sweepLoaded;
    ErrorTermSet& e = s->errorTerms;
    for (int i = 0; i < s->sweepPlan.NumPoints; ++i)
        e.ErfRe[i] = e.ErrRe[i] = e.EtfRe[i] = e.EtrRe[i] = 1;
    static const char* const kParams[] = {"", "S11", "S21", "S12", "S22"};
    for (int ch = 1; ch <= 4; ++ch) {
        DisplayRecord& r = s->display.Channel[ch];
        r.Parameter = kParams[ch];
        r.RefPos = 1;
        r.Active = ch == 1;
    }
    s->display.DisplayLayout = "all";
    s->markers.ShowMarkerTable = true;
    s->markers.MarkerSettings[0] = {true, false, false, kDemoMarkerPoint};
    if (edit) edit(*s);
    return CalFileText(*s);
}

// A demo folder of our own: an EEPROM image that the start-up reads through
// (VCO tables, level, compression and correction tables, then the identity
// blocks), the version reply, two sweeps of demonstration 2 and its state
// file.
inline void WriteDemoFolder(const std::string& demoDir) {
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

    // Per point a forward record (a0, a3, b0, b3 as real and imaginary
    // words) and a reverse one. No leakage into the port not driven, so the
    // ratios are the S-parameters.
    const std::int32_t a = 100000;
    std::string sweeps;
    for (int sweep = 1; sweep <= 2; ++sweep)
        for (int k = 1; k <= kDemoPoints; ++k) {
            const auto g = std::int32_t(std::lround(a * DemoReflection(k)));
            const auto t = std::int32_t(std::lround(a * DemoTransmission(sweep, k)));
            for (std::int32_t re : {a, 0, g, t, 0, a, t, g})
                sweeps += Word(re) + Word(0);
        }
    WriteText(demoDir + "/Demo_dat2_140k.dat", Numbers(sweeps));

    WriteText(demoDir + "/DefCal2.cal", IdealCalStateText());
}

// The program in its windows with HOME and the program folder our own, and
// the helpers that drive its windows by their object names.
struct DesktopFixture : ::testing::Test {
    ScriptedDesktopHost host;
    ManualClock clock;
    TempDir home, program;
    std::unique_ptr<DesktopProgram> desktop;

    // Not started: the tests start it in demo mode (StartDemo) or check the
    // start-up itself.
    void SetUp() override {
        OpenDesktop(nullptr);
        desktop->services().RegisterModal(kCalibration, [] {});
    }
    void TearDown() override { desktop.reset(); }

    // The program's windows with `instrument` behind the link (none: the
    // start-up finds no instrument).
    void OpenDesktop(FtDriver* instrument) {
        App();
        // The test's event loops must go on after the program has ended.
        host.SetQuitHandler([] {});
        ::setenv("HOME", home.str().c_str(), 1);
        // Qt keeps the folder of its own settings (a file dialog's, in
        // QtProject.conf) from their first use in the process on: moved to
        // this test's home, so that a later test's dialog writes none into
        // an earlier test's home after it was removed.
        const QString config = QString::fromStdString(home.str() + "/.config");
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        desktop = std::make_unique<DesktopProgram>(host, clock, instrument);
        desktop->services().SetProgramFolder(program.str());
    }

    Session& S() { return desktop->session(); }
    Form1& form() { return desktop->form(); }
    QString Panel(int i) { return form().findChild<QLabel*>(QString("Panel%1").arg(i))->text(); }
    QPushButton* Button(const char* name) { return form().findChild<QPushButton*>(name); }

    // Chooses a menu item of the main window.
    void Menu(const char* item) {
        auto* action = form().findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }
    // A window of the program by its name, shown or not.
    static QWidget* TopLevel(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name)) return w;
        return nullptr;
    }
    template <class W = QWidget> static W* Child(QWidget* w, const char* name) {
        W* c = w->findChild<W*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static void Click(QWidget* w, const char* button) {
        if (auto* b = Child<QAbstractButton>(w, button)) b->click();
    }
    // Types into a text box as the user does: selects what it holds and
    // types over it key by key.
    static void Type(QWidget* w, const char* box, const QString& text) {
        auto* edit = Child<QLineEdit>(w, box);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    // Runs `act` on the modal window `name` as soon as it is open (from
    // inside its own event loop); `act` must close it.
    void WhenModal(const char* name, std::function<void(QDialog*)> act) {
        WhenModalOf<QDialog>(std::move(act), QString::fromLatin1(name));
    }
    // The same for the modal window of the kind T, named `name` or, where
    // none is given, whatever its name (one Qt opens itself has none of ours).
    template <class T>
    void WhenModalOf(std::function<void(T*)> act, std::optional<QString> name = std::nullopt) {
        auto* timer = new QTimer(&form());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act, name] {
            auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
            if (!dialog || (name && dialog->objectName() != *name)) return;
            timer->stop();
            timer->deleteLater();
            act(dialog);
        });
        timer->start();
    }

    // Picks a demonstration in the chooser as soon as it is open.
    void PickDemoWhenAsked(int option) {
        WhenModal(kDemoSelect, [option](QDialog* chooser) {
            Child<QRadioButton>(chooser, QString("Option%1").arg(option).toLatin1())->click();
            Click(chooser, "Command1");
        });
    }

    // Our demo folder, Ignore at "No instrument found ...", demonstration 2.
    StartUpResult StartDemo() {
        WriteDemoFolder(desktop->services().ProgramFolder() + "/Demo");
        host.answers = {MsgResult::Ignore};
        PickDemoWhenAsked(2);
        return desktop->Start();
    }
};

} // namespace vesk::test
