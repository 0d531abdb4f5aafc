#pragma once

#include "core/Host.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesk {

// The window system as the recorder offers it to the program: nobody looks
// at it, every box is answered with its first button and every dialog is
// cancelled. The texts of the message boxes are kept, so the recorder can
// tell whether the program met a problem while it recorded.
class RecorderHost final : public Host {
public:
    MsgResult MsgBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                     MsgIcon icon) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    std::string OpenFileDialog(const std::string& title, const std::string& filter, int filterIndex,
                               const std::string& initialDir) override;
    std::string SaveFileDialog(const std::string& title, const std::string& filter, int filterIndex,
                               const std::string& initialDir,
                               const std::string& defaultName) override;
    void SetStatusPanel(int panel, const std::string& text) override;
    std::string StatusPanel(int panel) const override;
    void DoEvents() override {}
    void SetTimerEnabled(TimerId timer, bool enabled) override;
    bool TimerEnabled(TimerId timer) const override;
    void SetTimerInterval(TimerId, int) override {}
    void ShowWindow(const std::string& name) override { visible_.insert(name); }
    void HideWindow(const std::string& name) override { visible_.erase(name); }
    bool WindowVisible(const std::string& name) const override { return visible_.count(name) > 0; }
    void SetProgress(const std::string&, int, int) override {}
    void RedrawGraphs(bool = true) override {}
    void Beep() override {}
    void EndProgram() override { endRequested_ = true; }

    // Message boxes shown since the last ClearMessages, as "caption: text".
    const std::vector<std::string>& Messages() const { return messages_; }
    void ClearMessages() { messages_.clear(); }
    bool EndRequested() const { return endRequested_; }

private:
    std::vector<std::string> messages_;
    std::array<std::string, kStatusPanelCount + 1> panels_{};
    std::map<TimerId, bool> timers_;
    std::set<std::string> visible_;
    bool endRequested_ = false;
};

} // namespace vesk
