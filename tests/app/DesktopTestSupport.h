#pragma once

// The desktop program in its windows (offscreen), for the tests that start
// it: one application for the run, a host whose message boxes answer from a
// script, a demo folder of our own and a fixture that starts the program in
// demo mode.

#include "AppTestSupport.h"

#include "app/Defaults.h"
#include "app/StateFiles.h"
#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopProgram.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/Form1.h"

#include "instrument/Levels.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <filesystem>
#include <functional>

namespace vesk::test {

// One application for the whole run. It is never destroyed: tearing it down
// after main has returned races Qt's own static clean-up.
inline QApplication& App() {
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
    // Runs after every yield of the program, e.g. to press STOP after a
    // number of sweeps.
    std::function<void()> onDoEvents;

    MsgResult MsgBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                     MsgIcon icon) override {
        shown.push_back({text, caption, buttons, icon});
        if (answers.empty()) return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::OK;
        MsgResult a = answers.front();
        answers.pop_front();
        return a;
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
};

// The demo folder's data: 101 points, an ideal two-port calibration (so the
// corrected values are the measured ratios), four LogMag channels in layout
// "all" with channel 1 active and marker 1 at kDemoMarkerPoint.
inline constexpr int kDemoPoints = 101;
inline constexpr int kDemoMarkerPoint = 30;

// S11 and S22 of point k (1 to 101): a ramp through 0.1 (-20 dB) at the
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

    FakeHost host;
    ManualClock clock;
    auto s = std::make_unique<Session>(host, clock);
    AppServices services(host);
    InitialiseDefaults(*s, services);
    s->calibration.CalDone = s->calibration.Cal12Term = true;
    ErrorTermSet& e = s->errorTerms;
    for (int i = 0; i < kDemoPoints; ++i)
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
    Session& S() { return desktop->session(); }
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

    // Our demo folder, Ignore at "No instrument found ...", demonstration 2.
    StartUpResult StartDemo() {
        WriteDemoFolder(desktop->services().ProgramFolder() + "/Demo");
        host.answers = {MsgResult::Ignore};
        PickDemoWhenAsked(2);
        return desktop->Start();
    }
};

} // namespace vesk::test
