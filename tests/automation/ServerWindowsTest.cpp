// The library's windows: the desktop's Qt windows shown modally by the
// window methods, with the application object made by the library itself;
// and without a display the methods answer at once.
#include "AutomationFixture.h"

#include "automation/VeskControl2.h"
#include "automation/ui/QtServerWindows.h"
#include "core/CalibrationWindowNames.h"
#include "core/FilesWindowNames.h"
#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "support/CaptionContrast.h"
#include "support/HandEdited.h"
#include "support/QtApp.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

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
        if (w->objectName().toStdString() == a.name)
            a.act(w);
        else if (auto* d = qobject_cast<QDialog*>(w))
            d->reject(); // not the window expected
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
    WhenShown(kSaveMeas, Click({"Command2"}));
    vna.SelectSaveMeas();
    EXPECT_EQ(Met(), std::vector<std::string>{"SaveMeas"});
    EXPECT_FALSE(vna.WindowUnavailable());
    ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr);
    vna.SelectSigGen();
    vna.SelectP1dB();
    vna.SelectAMPM();
    EXPECT_EQ(vna.InsDiag(), "Tests not performed");
    EXPECT_EQ(vna.SelectCal("?"), "Error");
    EXPECT_EQ(vna.LoadCal(Variant("?")), "Error");
    EXPECT_EQ(vna.SaveCal(Variant("?")), "Error");
    EXPECT_EQ(vna.SelectKit("?", 1), "Error");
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
        {"FreqGen",
         {"Command2"},
         [&] {
             vna.SelectSigGen();
             return std::string();
         },
         ""},
        {"P1dBForm",
         {"Command2"},
         [&] {
             vna.SelectP1dB();
             return std::string();
         },
         ""},
        {"AMtoPM",
         {"Command4"},
         [&] {
             vna.SelectAMPM();
             return std::string();
         },
         ""},
        {"SaveMeas",
         {"Command2"},
         [&] {
             vna.SelectSaveMeas();
             return std::string();
         },
         ""},
        {"DiagnosticsTests", {"Command2"}, [&] { return vna.InsDiag(); }, "Tests not performed"},
        {"DiagnosticsTests",
         {"Command1", "Command2"},
         [&] { return vna.InsDiag(); },
         "Tests completed"},
        {"Calibration", {"Cls_Cal"}, [&] { return vna.SelectCal("?"); }, "OK"},
        {"CalKitForm", {"Command3"}, [&] { return vna.SelectKit("?", 2); }, "OK"},
        {"SaveLoad", {"Command3"}, [&] { return vna.LoadCal(Variant("?")); }, "OK"},
        {"SaveLoad", {"Command3"}, [&] { return vna.SaveCal(Variant("?")); }, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        WhenShown(c.window, Click(c.buttons));
        EXPECT_EQ(c.call(), c.answer);
        EXPECT_EQ(Met(), std::vector<std::string>{c.window});
        EXPECT_FALSE(vna.WindowUnavailable());
    }
}

// After CloseVNA the windows that drive the instrument are not shown: their
// controls would reach it through the ready check's reopen, on a link this
// thread no longer holds. Each says why, as before FND.
TEST_F(ServerWindowsTest, AfterCloseTheInstrumentWindowsAreNotShown) {
    OpenWithPlan();
    ASSERT_EQ(vna.CloseVNA(), "OK");
    const std::size_t sent = Vi().CommandLog().size();
    struct Case {
        const char* window;
        const char* closer; // what closes it, should it be shown
        std::function<void()> call;
    };
    const Case cases[] = {
        {"FreqGen", "Command2", [&] { vna.SelectSigGen(); }},
        {"P1dBForm", "Command2", [&] { vna.SelectP1dB(); }},
        {"AMtoPM", "Command4", [&] { vna.SelectAMPM(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        WhenShown(c.window, Click({c.closer}));
        State().refusal.clear();
        c.call();
        EXPECT_TRUE(Met().empty());
        EXPECT_EQ(State().refusal, "no instrument is open (FND first)");
    }
    EXPECT_EQ(Vi().CommandLog().size(), sent);
}

// A Qt client with a style of its own keeps it, in its application and its
// windows, while and after the library shows a window: one of Qt's by name,
// or a proxy style of its own (which has no name to make another by). The
// library's window draws the captions of its buttons that cannot be pressed
// readably through a style of its own.
TEST_F(ServerWindowsTest, AClientsOwnStyleIsKept) {
    App(); // the client's application, before the library's first window
    class ClientStyle final : public QProxyStyle {
    public:
        ClientStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    };
    const struct {
        const char* what;
        std::function<QStyle*()> make;
    } clients[] = {
        {"Qt's Windows style", [] { return QStyleFactory::create(QStringLiteral("Windows")); }},
        {"a proxy style", [] { return new ClientStyle; }},
    };
    for (const auto& c : clients) {
        SCOPED_TRACE(c.what);
        QStyle* client = c.make();
        QApplication::setStyle(client);
        QPushButton before(QStringLiteral("Client"));
        before.show();
        QStyle *during = nullptr, *window = nullptr, *ownButton = nullptr;
        double caption = 0;
        WhenShown("SaveMeas", [&](QWidget* w) {
            during = QApplication::style();
            window = w->style();
            ownButton = w->findChild<QPushButton*>(QStringLiteral("Command2"))->style();
            // A button painted light, on which the style's grey caption
            // would not read, added once the window is up.
            auto* button = new QPushButton(QStringLiteral("Auto"), w);
            QPalette light = button->palette();
            light.setColor(QPalette::Button, QColor(250, 240, 160));
            button->setPalette(light);
            button->resize(80, 30);
            button->setEnabled(false);
            button->show();
            caption = CaptionContrast(button);
            delete button;
            Click({"Command2"})(w);
        });
        vna.SelectSaveMeas();
        ASSERT_EQ(Met(), std::vector<std::string>{"SaveMeas"});
        EXPECT_EQ(during, client);
        EXPECT_NE(window, client);
        EXPECT_EQ(ownButton, window);
        EXPECT_GE(caption, 3.0);
        EXPECT_EQ(QApplication::style(), client);
        EXPECT_EQ(before.style(), client);
        QDialog after;
        after.show();
        EXPECT_EQ(after.style(), client);
    }
}

TEST_F(ServerWindowsTest, TheSignalGeneratorWindowPutsItsOutputOnTheInstrument) {
    OpenWithPlan();
    WhenShown(kFreqGen, [](QWidget* w) {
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

TEST_F(ServerWindowsTest, SaveLoadSavesTheCalibrationAndLoadsItBack) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    HeadlessHost& host = State().host;
    // The host's file dialogs answer what the test chooses; "" is Cancel.
    std::string chosen = home.File("remote.cal");
    std::vector<std::string> asked; // title, filter, folder of each dialog
    host.onSaveFile = [&](const std::string& title, const std::string& filter, int,
                          const std::string& dir, const std::string&) {
        asked.insert(asked.end(), {title, filter, dir});
        return chosen;
    };
    host.onOpenFile = [&](const std::string& title, const std::string& filter, int,
                          const std::string& dir) {
        asked.insert(asked.end(), {title, filter, dir});
        return chosen;
    };
    const std::string saved = chosen;
    WhenShown("SaveLoad", [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Save / Load calibration");
        auto* frame = w->findChild<QGroupBox*>(QStringLiteral("Frame1"));
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->title(), "Select");
        std::vector<std::string> captions;
        for (const char* b : {"Command1", "Command2", "Command3"})
            captions.push_back(
                w->findChild<QPushButton*>(QString::fromLatin1(b))->text().toStdString());
        EXPECT_EQ(captions,
                  (std::vector<std::string>{"Load Calibration", "Save Calibration", "Exit"}));
        Click({"Command2"})(w); // Save Calibration
        chosen = home.File("no-such-folder/remote.cal");
        Click({"Command2", "Command3"})(w); // a file that cannot be written; Exit
    });
    host.ClearMessages(); // the steps' prompts
    EXPECT_EQ(vna.SaveCal(Variant("?")), "OK");
    EXPECT_EQ(Met(), std::vector<std::string>{"SaveLoad"});
    const std::string filter = "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|";
    const std::string data = State().session.paths.UserDataDir;
    ASSERT_EQ(asked.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 3),
              (std::vector<std::string>{"Save Calibration", filter, data}));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Error reading data");
    EXPECT_EQ(host.Messages()[0].caption, "Save Cal");
    chosen = saved;

    ASSERT_EQ(vna.InitVar(), "OK");
    ASSERT_EQ(vna.FND(), 1234);
    ASSERT_EQ(vna.GetInfo("CALTYPE"), "UnCal");
    host.ClearMessages();
    // Load Calibration twice: the saved file, then a missing one (its box),
    // then a cancelled dialog (nothing).
    asked.clear();
    WhenShown("SaveLoad", [&](QWidget* w) {
        Click({"Command1"})(w);
        chosen = home.File("missing.cal");
        Click({"Command1"})(w);
        chosen.clear();
        Click({"Command1", "Command3"})(w);
    });
    EXPECT_EQ(vna.LoadCal(Variant("?")), "OK");
    EXPECT_EQ(Met(), std::vector<std::string>{"SaveLoad"});
    EXPECT_EQ(asked.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(asked.begin(), asked.begin() + 3),
              (std::vector<std::string>{"Load Calibration", filter, data}));
    EXPECT_EQ(vna.GetInfo("CALTYPE"), "S11");
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), "50000000,3050000000,60000000,51,-5");
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].text, "Error (Cannot read " +
                                           ShownFileName(home.File("missing.cal")) +
                                           ": File not found)");
    EXPECT_EQ(host.Messages()[0].caption, "Load Cal1");
    EXPECT_EQ(host.Messages()[0].icon, MsgIcon::Exclamation);
}

// The load button's box for a file the reader refuses says why under its
// "Error": a file cut short before its last line, one that breaks off
// inside; the calibration in force stays.
TEST_F(ServerWindowsTest, TheLoadButtonSaysWhyAFileIsRefused) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    ASSERT_EQ(vna.SaveCal(home.File("good.cal")), "OK");
    std::ifstream in(home.File("good.cal"), std::ios::binary);
    // As edited by hand, without its check: the reader then names what it finds.
    const std::string cal = WithoutTextCheck({std::istreambuf_iterator<char>(in), {}});
    const std::string cut = home.File("cut.cal"), damaged = home.File("damaged.cal");
    // Half the file, to the end of a whole line: the line "EOF" then stands
    // where a value does, whatever the line the half would cut.
    const std::size_t half = cal.find('\n', cal.size() / 2) + 1;
    std::ofstream(cut, std::ios::binary) << cal.substr(0, half);
    std::ofstream(damaged, std::ios::binary) << cal.substr(0, half) + "EOF\r\n";
    HeadlessHost& host = State().host;
    std::string chosen;
    host.onOpenFile = [&](const std::string&, const std::string&, int, const std::string&) {
        return chosen;
    };
    WhenShown("SaveLoad", [&](QWidget* w) {
        chosen = cut;
        Click({"Command1"})(w); // Load Calibration
        chosen = damaged;
        Click({"Command1", "Command3"})(w); // Load Calibration, Exit
    });
    host.ClearMessages(); // the steps' prompts
    EXPECT_EQ(vna.LoadCal(Variant("?")), "OK");
    EXPECT_EQ(Met(), std::vector<std::string>{"SaveLoad"});
    // Each file: the reader's own box, then the button's.
    ASSERT_EQ(host.Messages().size(), 4u);
    EXPECT_EQ(host.Messages()[1].text,
              "Error\nCannot load " + ShownFileName(cut) +
                  ": the file ends before its last line \"EOF\" and may have been cut short");
    // It breaks off where its last line stands for a value.
    const std::string eofLine =
        std::to_string(std::count(cal.begin(), cal.begin() + std::ptrdiff_t(half), '\n') + 1);
    EXPECT_EQ(host.Messages()[3].text,
              "Error\nCannot read " + ShownFileName(damaged) + ": a value on line " + eofLine +
                  " cannot be read (Type mismatch); nothing was loaded, and the error flag is set");
    for (const std::size_t k : {1u, 3u}) {
        EXPECT_EQ(host.Messages()[k].caption, "Load Cal1");
        EXPECT_EQ(host.Messages()[k].icon, MsgIcon::Exclamation);
    }
    EXPECT_EQ(vna.GetInfo("CALTYPE"), "S11");
}

TEST_F(ServerWindowsTest, TheKitWindowLoadsAKitIntoUse) {
    OpenWithPlan();
    const std::string file = home.File("port1.kit");
    auto setKit = [&](const char* name, const char* sex) {
        return vna.SetKit(name, sex, 1.5, 2.0, 0.0, 0.0, 0.0, 0.0, 10.0, 0.0, 0.0, 1, "False", "",
                          "False", "");
    };
    ASSERT_EQ(setKit("Bench kit", "MALE"), "OK");
    ASSERT_EQ(vna.SaveKit(Variant(file), 1), "OK");
    ASSERT_EQ(setKit("Other", "FEMALE"), "OK");
    State().host.onOpenFile = [&](const std::string&, const std::string&, int, const std::string&) {
        return file;
    };
    WhenShown(kCalKitForm, Click({"Command1", "Command4", "Command3"})); // Load P1, Apply, Close
    EXPECT_EQ(vna.SelectKit("?", 1), "OK");
    EXPECT_EQ(Met(), std::vector<std::string>{"CalKitForm"});
    EXPECT_EQ(State().session.calKit.Port[1].KitName, "Bench kit");
    EXPECT_TRUE(State().session.calKit.Port[1].KitMale);
}

// A stop while a window is open cannot end the call through Qt's event
// loop: it answers the window's boxes as Cancel, without the callback, and
// ends the call with error 18 once the window is closed. The window shows
// again on the next call.
TEST_F(ServerWindowsTest, AStopWithAWindowOpenCancelsItsBoxesAndEndsTheCallAtItsClose) {
    OpenWithPlan();
    struct Case {
        const char* how;
        bool endAtPrompt;   // the callback answers kEndCall to the first prompt
        bool requestBefore; // a stop asked for before the first step, as by another thread
    };
    const Case cases[] = {{"kEndCall", true, false}, {"RequestStop", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        int asked = 0;
        vna.SetMessageCallback([&](const std::string& text, const std::string&, int, int) {
            ++asked;
            if (c.endAtPrompt) return VeskVNA_2::kEndCall;
            Sim().Connect(StandardsFor(text));
            return -1;
        });
        State().host.ClearMessages();
        bool stayedOpen = false;
        WhenShown(kCalibration, [&](QWidget* w) {
            w->findChild<QRadioButton*>(QStringLiteral("Option3"))->click(); // S11
            if (c.requestBefore) vna.RequestStop();
            Click({"M_Cal", "S_Cal"})(w);
            stayedOpen = w->isVisible();
            EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("M_Cal"))->text(), "Load");
            EXPECT_EQ(w->findChild<QPushButton*>(QStringLiteral("S_Cal"))->text(), "Short");
            Click({"Cls_Cal"})(w);
        });
        EXPECT_EQ(ErrorNumberOf([&] { vna.SelectCal("?"); }), 18);
        EXPECT_EQ(Met(), std::vector<std::string>{"Calibration"});
        EXPECT_TRUE(stayedOpen);
        // Both prompts were shown; the callback answered at most the first.
        std::vector<std::string> shown;
        for (const HeadlessHost::Message& m : State().host.Messages())
            shown.push_back(m.text);
        EXPECT_EQ(shown, (std::vector<std::string>{"Matched Load on Port 1",
                                                   "Short Circuit on Port 1 (0.00mm)"}));
        EXPECT_EQ(asked, c.endAtPrompt ? 1 : 0);
        EXPECT_FALSE(State().steps.LoadStepDone || State().steps.ShortStepDone);

        vna.SetMessageCallback(nullptr);
        WhenShown(kCalibration, Click({"Cls_Cal"}));
        EXPECT_EQ(vna.SelectCal("?"), "OK");
        EXPECT_EQ(Met(), std::vector<std::string>{"Calibration"});
    }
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
    for (const char* m : {"SelectSigGen", "SelectP1dB", "SelectAMPM"})
        call(m, VC2_NO_UI, "");
    call("InsDiag", VC2_NO_UI, "Tests not performed");
    // "?" file names answer as a window closed unused.
    const VeskControl2_Value args[] = {{VC2_TEXT, 0, 0, "?"}, {VC2_INT, 1, 0, nullptr}};
    for (const char* m : {"SelectCal", "LoadCal", "SaveCal", "SelectKit"}) {
        const int got = VeskControl2_Invoke(o, m, args, std::string(m) == "SelectKit" ? 2 : 1, out,
                                            sizeof out, nullptr);
        if (got != VC2_NO_UI || std::string(out) != "OK") {
            std::fprintf(stderr, "%s: status %d answer '%s'\n", m, got, out);
            ++failures;
        }
    }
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
