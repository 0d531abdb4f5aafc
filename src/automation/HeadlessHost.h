#pragma once

#include "core/Host.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The automation library's window system: there is none. A message box is
// answered by the client's message callback when one is installed (a script
// switches its standards when asked to "Connect ..."), otherwise by the
// box's default button; an input box by the input callback, otherwise
// Cancel (empty text). The latest boxes shown are kept so the client can
// read them.
class HeadlessHost final : public Host {
public:
    struct Message {
        std::string text, caption;
        MsgButtons buttons;
        MsgIcon icon;
    };
    // Answers a box; nullopt takes the default button.
    using MessageHandler = std::function<std::optional<MsgResult>(const Message&)>;
    // Answers an input box; nullopt is Cancel.
    using InputHandler = std::function<std::optional<std::string>(
        const std::string& prompt, const std::string& title, const std::string& defaultText)>;
    // Runs at every yield of a long call (once per point); may throw to end
    // the call (the client's stop request).
    using YieldHandler = std::function<void()>;
    // Whether the client asked the running call to end (its stop request, or
    // a callback that failed).
    using StopQuery = std::function<bool()>;

    // File dialogs; none by default (a cancelled dialog). The library's
    // windows install real ones while they are shown.
    using OpenFileHandler =
        std::function<std::string(const std::string& title, const std::string& filter,
                                  int filterIndex, const std::string& initialDir)>;
    using SaveFileHandler = std::function<std::string(
        const std::string& title, const std::string& filter, int filterIndex,
        const std::string& initialDir, const std::string& defaultName)>;

    MessageHandler onMessage;
    InputHandler onInput;
    YieldHandler onYield;
    // Asked before a box is shown and after a callback answered it. A stop
    // requested before the box ends the call there (onStop throws); where
    // onStop cannot end it (a window is open, or work that must not be cut
    // runs) the box is answered as Cancel without the callback. One
    // requested by the callback answers the box as Cancel would, so the
    // step takes its Cancel path, and the call ends at its next yield, box
    // or return. Without this a box that repeats on a wrong answer (a
    // length of 0) could never be left.
    StopQuery stopRequested;
    YieldHandler onStop;
    OpenFileHandler onOpenFile;
    SaveFileHandler onSaveFile;
    // Hides a named window the library shows; none by default.
    std::function<void(const std::string& name)> onHideWindow;

    // At most this many boxes are kept: a box that repeats for as long as
    // the client answers it wrongly must not grow memory without limit.
    static constexpr std::size_t kKeptMessages = 10000;
    // Boxes shown since the last ClearMessages, oldest first (the latest
    // kKeptMessages of them).
    const std::deque<Message>& Messages() const { return messages_; }
    // Boxes shown since the last ClearMessages that are no longer kept.
    std::size_t DroppedMessages() const { return dropped_; }
    void ClearMessages() {
        messages_.clear();
        dropped_ = 0;
    }

    // The answer of a box closed without a choice: Cancel where it has one,
    // otherwise the answer that goes no further (Abort, No, OK).
    static MsgResult CancelAnswer(MsgButtons buttons);

    MsgResult MsgBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                     MsgIcon icon) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    std::string OpenFileDialog(const std::string& title, const std::string& filter, int filterIndex,
                               const std::string& initialDir) override {
        return onOpenFile ? onOpenFile(title, filter, filterIndex, initialDir) : std::string{};
    }
    std::string SaveFileDialog(const std::string& title, const std::string& filter, int filterIndex,
                               const std::string& initialDir,
                               const std::string& defaultName) override {
        return onSaveFile ? onSaveFile(title, filter, filterIndex, initialDir, defaultName)
                          : std::string{};
    }
    void SetStatusPanel(int, const std::string&) override {}
    std::string StatusPanel(int) const override { return {}; }
    void DoEvents() override {
        if (onYield) onYield();
    }
    void SetTimerEnabled(TimerId, bool) override {}
    bool TimerEnabled(TimerId) const override { return false; }
    void SetTimerInterval(TimerId, int) override {}
    void ShowWindow(const std::string&) override {}
    void HideWindow(const std::string& name) override {
        if (onHideWindow) onHideWindow(name);
    }
    bool WindowVisible(const std::string&) const override { return false; }
    void SetProgress(const std::string&, int, int) override {}
    void RedrawGraphs(bool) override {}
    void Beep() override {}
    void EndProgram() override {}

private:
    void Keep(Message m);
    bool StopRequested() const { return stopRequested && stopRequested(); }

    std::deque<Message> messages_;
    std::size_t dropped_ = 0;
};

} // namespace vesk
