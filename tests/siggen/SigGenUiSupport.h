#pragma once

// The desktop program in its windows (offscreen) with the virtual instrument
// behind its link: started as a user starts it, then driven through the
// menus and the windows' controls by object name.

#include "SigGenBench.h"

#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopProgram.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/Form1.h"
#include "siggen/ui/ServiceWindows.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>

namespace vesk::test {

// One application for the whole run, never destroyed (Qt's own static
// clean-up races a late teardown).
inline QApplication& UiApp() {
    static int argc = 1;
    static char name[] = "test_siggen_ui";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The real desktop host with the user's answers scripted: message boxes and
// file dialogs answer from queues, everything else is the real window system.
class UiHost : public DesktopHost {
public:
    std::deque<MsgResult> answers;
    std::deque<std::string> files;
    std::vector<FakeHost::Shown> shown;
    std::function<void(const std::string&)> onMessage;
    std::function<void()> onDoEvents;

    MsgResult MsgBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                     MsgIcon icon) override {
        shown.push_back({text, caption, buttons, icon});
        if (onMessage) onMessage(text);
        if (answers.empty()) return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::OK;
        const MsgResult a = answers.front();
        answers.pop_front();
        return a;
    }
    std::string OpenFileDialog(const std::string&, const std::string&,
                               const std::string&) override {
        return NextFile();
    }
    std::string SaveFileDialog(const std::string&, const std::string&, const std::string&,
                               const std::string&) override {
        return NextFile();
    }
    void DoEvents() override {
        DesktopHost::DoEvents();
        if (onDoEvents) onDoEvents();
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

class SigGenUiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        UiApp();
        host.SetQuitHandler([] {});
        ::setenv("HOME", home.str().c_str(), 1);
        desktop = std::make_unique<DesktopProgram>(host, clock, &vi);
        desktop->services().SetProgramFolder(home.str());
        desktop->services().RegisterModal("Calibration", [] {});
        ASSERT_EQ(desktop->Start(), StartUpResult::Started);
        host.shown.clear();
    }
    void TearDown() override { desktop.reset(); }

    Session& S() { return desktop->session(); }
    Form1& form() { return desktop->form(); }
    void Menu(const char* item) {
        auto* action = form().findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        action->trigger();
    }
    // Runs `act` on the modal window `name` as soon as it is open (from
    // inside its own event loop); the window must be closed by `act`.
    void WhenModal(const char* name, std::function<void(QWidget*)> act) {
        auto* timer = new QTimer(&form());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [timer, name, act] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w->objectName() != name) return;
            timer->stop();
            timer->deleteLater();
            act(w);
        });
        timer->start();
    }
    template <class T> static T* Child(QWidget* w, const char* name) {
        T* child = w->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    static void Type(QWidget* w, const char* box, const char* text) {
        auto* edit = Child<QLineEdit>(w, box);
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    static void Click(QWidget* w, const char* button) { Child<QPushButton>(w, button)->click(); }
    QWidget* Window(const char* name) { return host.Window(name); }

    ManualClock clock;
    sim::VirtualInstrument vi{clock};
    UiHost host;
    TempDir home;
    std::unique_ptr<DesktopProgram> desktop;
};

} // namespace vesk::test
