#pragma once

#include "core/Host.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The automation library's window system: there is none. A message box is
// answered by the client's message callback when one is installed (a script
// switches its standards when asked to "Connect ..."), otherwise by the
// box's default button; an input box by the input callback, otherwise
// Cancel (empty text). Every box shown is kept so the client can read it.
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
    OpenFileHandler onOpenFile;
    SaveFileHandler onSaveFile;
    // Hides a named window the library shows; none by default.
    std::function<void(const std::string& name)> onHideWindow;

    // Boxes shown since the last ClearMessages, oldest first.
    const std::vector<Message>& Messages() const { return messages_; }
    void ClearMessages() { messages_.clear(); }

    // The default answer of a box: its first button.
    static MsgResult DefaultAnswer(MsgButtons buttons);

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
    std::vector<Message> messages_;
};

} // namespace vesk
