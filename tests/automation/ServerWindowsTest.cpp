// The library's windows: the desktop's Qt windows shown modally by the
// window methods, with the application object made by the library itself;
// and without a display the methods answer at once.
#include "AutomationFixture.h"

#include "automation/VeskControl2.h"
#include "automation/ui/QtServerWindows.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace vesk::test {
namespace {

// What the test does with the next modal window, found by its name.
struct WindowAction {
    std::string name;
    std::function<void(QWidget*)> act;
};

// Test-only: the pending actions and the windows met, shared with the
// timer that works them.
struct WindowScript {
    std::vector<WindowAction> pending;
    std::vector<std::string> met;
};
WindowScript& Script() {
    static WindowScript script;
    return script;
}

void Poll() {
    WindowScript& s = Script();
    QWidget* w = QApplication::activeModalWidget();
    if (w && !s.pending.empty() && w->isVisible()) {
        const WindowAction a = s.pending.front();
        s.pending.erase(s.pending.begin());
        s.met.push_back(w->objectName().toStdString());
        if (w->objectName().toStdString() == a.name) a.act(w);
        else if (auto* d = qobject_cast<QDialog*>(w)) d->reject(); // not the window expected
    }
    if (!s.pending.empty()) QTimer::singleShot(0, Poll);
}

void StartPolling() {
    QTimer::singleShot(0, Poll);
}

// Works `act` on the window `name` once it is shown modally. Before the
// library has made the application object, the timer starts from its
// constructor.
void WhenShown(const std::string& name, std::function<void(QWidget*)> act) {
    const bool idle = Script().pending.empty();
    Script().pending.push_back({name, std::move(act)});
    if (!idle) return;
    if (QCoreApplication::instance())
        StartPolling();
    else
        qAddPreRoutine(StartPolling);
}

std::function<void(QWidget*)> Click(std::vector<const char*> buttons) {
    return [buttons](QWidget* w) {
        for (const char* b : buttons) {
            auto* button = w->findChild<QPushButton*>(QString::fromLatin1(b));
            ASSERT_NE(button, nullptr) << b;
            button->click();
        }
    };
}

class ServerWindowsTest : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        Script() = {};
    }
    // The windows met by one call; nothing may be left pending.
    std::vector<std::string> Met() {
        std::vector<std::string> met = Script().met;
        Script() = {};
        return met;
    }
};

TEST_F(ServerWindowsTest, WindowMethodsShowTheDesktopWindowsModally) {
    // Before an instrument: only the measurement-file window is shown.
    WhenShown("SaveMeas", Click({"Command2"}));
    vna.SelectSaveMeas();
    EXPECT_EQ(Met(), std::vector<std::string>{"SaveMeas"});
    EXPECT_FALSE(vna.WindowUnavailable());
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    vna.SelectSigGen();
    vna.SelectP1dB();
    vna.SelectAMPM();
    EXPECT_EQ(vna.InsDiag(), "Tests not performed");
    EXPECT_TRUE(Met().empty());
    EXPECT_FALSE(vna.WindowUnavailable());

    OpenWithPlan();
    struct Case {
        const char* window;
        std::vector<const char*> buttons; // clicked in turn; the last closes it
        std::function<std::string()> call;
        std::string answer;
    };
    const Case cases[] = {
        {"FreqGen", {"Command2"}, [&] { vna.SelectSigGen(); return std::string(); }, ""},
        {"P1dBForm", {"Command2"}, [&] { vna.SelectP1dB(); return std::string(); }, ""},
        {"AMtoPM", {"Command4"}, [&] { vna.SelectAMPM(); return std::string(); }, ""},
        {"SaveMeas", {"Command2"}, [&] { vna.SelectSaveMeas(); return std::string(); }, ""},
        {"DiagnosticsTests", {"Command2"}, [&] { return vna.InsDiag(); }, "Tests not performed"},
        {"DiagnosticsTests", {"Command1", "Command2"}, [&] { return vna.InsDiag(); },
         "Tests completed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        WhenShown(c.window, Click(c.buttons));
        EXPECT_EQ(c.call(), c.answer);
        EXPECT_EQ(Met(), std::vector<std::string>{c.window});
        EXPECT_FALSE(vna.WindowUnavailable());
    }
}

TEST_F(ServerWindowsTest, TheSignalGeneratorWindowPutsItsOutputOnTheInstrument) {
    OpenWithPlan();
    WhenShown("FreqGen", [](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Signal Generator");
        for (auto [name, text] : {std::pair{"Text1", "1234.5"}, std::pair{"Text2", "-7"}}) {
            auto* box = w->findChild<QLineEdit*>(QString::fromLatin1(name));
            ASSERT_NE(box, nullptr) << name;
            box->setText(QString::fromLatin1(text));
            emit box->textEdited(box->text());
        }
        Click({"Command1", "Command2"})(w); // Apply, Close
    });
    vna.SelectSigGen();
    EXPECT_EQ(Met(), std::vector<std::string>{"FreqGen"});
    EXPECT_EQ(State().session.sweepPlan.Port1Level, -7);
    Sim().manualClock().Advance(1);
    Vi().Sync();
    const auto current = Vi().Status().current;
    ASSERT_TRUE(current.has_value());
    EXPECT_NEAR(current->point.rfHz, 1234.5e6, 1.0);
    EXPECT_TRUE(current->point.outputOn);
    EXPECT_NEAR(current->point.levelDbm, -7, 0.25);
}

TEST(ServerWindowsDisplay, WhichEnvironmentsCanShowWindows) {
    struct Case {
        const char *display, *wayland, *platform;
        bool usable;
    };
    const Case cases[] = {
        {"", "", "", false},
        {":0", "", "", true},
        {"", "wayland-0", "", true},
        {"", "", "xcb", false},
        {":1", "", "xcb", true},
        {":1", "", "wayland", false},
        {"", "", "offscreen", true},
        {"", "", "minimal:enable_fonts", true},
        {"", "", "wayland;xcb", false},
        {":0", "", "wayland;xcb", true},
        {"", "", ";", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayUsable(c.display, c.wayland, c.platform), c.usable)
            << "DISPLAY=" << c.display << " WAYLAND_DISPLAY=" << c.wayland
            << " QT_QPA_PLATFORM=" << c.platform;
}

// In a fresh process with no display and no application object: the window
// methods answer at once, the C interface says "no UI", and no application
// object is made.
int RunWithoutDisplay() {
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    TempDir home;
    ::setenv("HOME", home.str().c_str(), 1);
    VeskControl2_Object* o = VeskControl2_Create();
    char out[256];
    int failures = 0;
    auto call = [&](const char* method, int status, const std::string& answer) {
        const int got = VeskControl2_Invoke(o, method, nullptr, 0, out, sizeof out, nullptr);
        if (got != status || out != answer) {
            std::fprintf(stderr, "%s: status %d answer '%s'\n", method, got, out);
            ++failures;
        }
    };
    call("SelectSigGen", VC2_OK, ""); // nothing to show before an instrument
    call("InsDiag", VC2_OK, "Tests not performed");
    call("SelectSaveMeas", VC2_NO_UI, "");
    call("FND", VC2_OK, "1234");
    for (const char* m : {"SelectSigGen", "SelectP1dB", "SelectAMPM"}) call(m, VC2_NO_UI, "");
    call("InsDiag", VC2_NO_UI, "Tests not performed");
    call("DLLVer", VC2_OK, "V1.5 Feb 2019");
    VeskControl2_Destroy(o);
    if (QCoreApplication::instance() != nullptr) {
        std::fprintf(stderr, "an application object was made\n");
        ++failures;
    }
    return failures;
}

TEST(ServerWindowsDeathTest, WithoutADisplayWindowMethodsAnswerAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(RunWithoutDisplay()), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vesk::test
