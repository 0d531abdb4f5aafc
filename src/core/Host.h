#pragma once

#include <string>

namespace vesk {

// Buttons and icons of a message box, and the button the user pressed.
// `YesNoEscNo` is Yes and No for a question whose No leaves all as it was
// (Esc and the close box answer No); a plain `YesNo` box keeps Esc to itself.
enum class MsgButtons {
    OK,
    OKCancel,
    AbortRetryIgnore,
    YesNoCancel,
    YesNo,
    RetryCancel,
    YesNoEscNo
};
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgResult { OK, Cancel, Abort, Retry, Ignore, Yes, No };

// The default answer of a box: its first button, what a host without a user
// (the automation library, the tests' fake, the demo recorder) answers.
constexpr MsgResult FirstButton(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::AbortRetryIgnore:
        return MsgResult::Abort;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoEscNo:
    case MsgButtons::YesNoCancel:
        return MsgResult::Yes;
    case MsgButtons::RetryCancel:
        return MsgResult::Retry;
    case MsgButtons::OK:
    case MsgButtons::OKCancel:
        return MsgResult::OK;
    }
    return MsgResult::OK;
}

// The main window's timers, by their control names.
enum class TimerId { Timer1, Timer2, Timer3, Timer4, Timer5, Timer6 };
inline constexpr int kTimerCount = int(TimerId::Timer6) + 1;

// The main window's status-bar panels, Panel1 to Panel9.
inline constexpr int kStatusPanelCount = 9;

// What logic code needs of the window system. The desktop's main window, the
// automation server and the tests' scripted fake implement it, so procedures
// never touch a widget directly.
class Host {
public:
    virtual ~Host() = default;

    // A modal message box. An empty caption means the application's title.
    virtual MsgResult MsgBox(const std::string& text, const std::string& caption = {},
                             MsgButtons buttons = MsgButtons::OK, MsgIcon icon = MsgIcon::None) = 0;
    // An input box; answers the default text when shown and "" on Cancel.
    virtual std::string InputBox(const std::string& prompt, const std::string& title = {},
                                 const std::string& defaultText = {}) = 0;
    // File dialogs; answer "" when the user cancels. `filter` uses the
    // "Description|*.ext|..." form; its entry `filterIndex` (1-based) is
    // preselected.
    virtual std::string OpenFileDialog(const std::string& title, const std::string& filter,
                                       int filterIndex, const std::string& initialDir) = 0;
    virtual std::string SaveFileDialog(const std::string& title, const std::string& filter,
                                       int filterIndex, const std::string& initialDir,
                                       const std::string& defaultName) = 0;

    // Status-bar panels are numbered 1 to kStatusPanelCount.
    virtual void SetStatusPanel(int panel, const std::string& text) = 0;
    virtual std::string StatusPanel(int panel) const = 0;

    // Lets pending window events run once (the single-threaded loops' yield).
    virtual void DoEvents() = 0;

    virtual void SetTimerEnabled(TimerId timer, bool enabled) = 0;
    virtual bool TimerEnabled(TimerId timer) const = 0;
    virtual void SetTimerInterval(TimerId timer, int ms) = 0;

    // Named windows ("EEPROMdata", "DemoSelect", "Updating at end of sweep", ...).
    virtual void ShowWindow(const std::string& name) = 0;
    virtual void HideWindow(const std::string& name) = 0;
    virtual bool WindowVisible(const std::string& name) const = 0;
    // The windows on the screen show their records again. A window's handler
    // asks this after each procedure it runs: the procedure may have changed
    // what another open window shows.
    virtual void RefreshWindows() {}

    // A progress bar in a named window: value 0 to max.
    virtual void SetProgress(const std::string& window, int value, int max) = 0;

    // Full redraw of the graph. keepMarkers false places every marker afresh
    // from the marker settings (after a search or the marker window's Apply);
    // true leaves them on their points.
    virtual void RedrawGraphs(bool keepMarkers = true) = 0;
    virtual void Beep() = 0;

    // Asks the program to end in an orderly way once control returns to the
    // event loop (files closed, link closed); used after a fatal data error.
    virtual void EndProgram() = 0;
};

} // namespace vesk
