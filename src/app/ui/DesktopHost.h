#pragma once

#include "core/Host.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;

namespace vesk {

class Form1;

// The window system as the procedures see it on the desktop: Qt message and
// input boxes, file dialogs, the main window's status bar and timers, and
// the named windows.
class DesktopHost : public Host {
public:
    DesktopHost() = default;

    // The main window, once it exists; status panels and timers are its own.
    void AttachMainWindow(Form1* form);
    // A window that ShowWindow and HideWindow find by name; `refresh` shows
    // its record, whenever it is shown and, while it is on the screen, after
    // every procedure (RefreshWindows).
    void RegisterWindow(const std::string& name, QWidget* window,
                        std::function<void()> refresh = {});
    QWidget* Window(const std::string& name) const;
    // The names registered, for the check that every window table row is.
    std::vector<std::string> WindowNames() const;
    // What RedrawGraphs runs (the graph, once it is attached), given whether
    // the markers keep their points.
    void SetRedrawHandler(std::function<void(bool)> handler) { redraw_ = std::move(handler); }
    // What ending the program does; by default the application leaves its
    // event loop once control is back there.
    void SetQuitHandler(std::function<void()> quit) { quit_ = std::move(quit); }
    // True once the program has been asked to end.
    bool Ending() const { return ending_; }

    MsgResult MsgBox(const std::string& text, const std::string& caption = {},
                     MsgButtons buttons = MsgButtons::OK, MsgIcon icon = MsgIcon::None) override;
    std::string InputBox(const std::string& prompt, const std::string& title = {},
                         const std::string& defaultText = {}) override;
    std::string OpenFileDialog(const std::string& title, const std::string& filter, int filterIndex,
                               const std::string& initialDir) override;
    std::string SaveFileDialog(const std::string& title, const std::string& filter, int filterIndex,
                               const std::string& initialDir,
                               const std::string& defaultName) override;
    void SetStatusPanel(int panel, const std::string& text) override;
    std::string StatusPanel(int panel) const override;
    void DoEvents() override;
    void SetTimerEnabled(TimerId timer, bool enabled) override;
    bool TimerEnabled(TimerId timer) const override;
    void SetTimerInterval(TimerId timer, int ms) override;
    void ShowWindow(const std::string& name) override;
    void HideWindow(const std::string& name) override;
    bool WindowVisible(const std::string& name) const override;
    void RefreshWindows() override;
    void SetProgress(const std::string& window, int value, int max) override;
    void RedrawGraphs(bool keepMarkers = true) override;
    void Beep() override;
    void EndProgram() override;

    // The application's title, shown where a box has no caption of its own.
    static QString AppTitle();

private:
    QPointer<Form1> form_;
    std::map<std::string, QPointer<QWidget>> windows_;
    std::map<std::string, std::function<void()>> refreshes_;
    bool refreshing_ = false;
    std::function<void(bool)> redraw_;
    std::function<void()> quit_;
    bool ending_ = false;
};

} // namespace vesk
