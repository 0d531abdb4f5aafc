#pragma once

#include "core/Host.h"

namespace vesk::bench {

// A host that shows nothing and answers every question with its default:
// the benchmarked code asks nothing of the window system.
class NullHost final : public Host {
public:
    MsgResult MsgBox(const std::string&, const std::string&, MsgButtons, MsgIcon) override {
        return MsgResult::OK;
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    std::string OpenFileDialog(const std::string&, const std::string&, int,
                               const std::string&) override {
        return fileAnswer;
    }
    std::string SaveFileDialog(const std::string&, const std::string&, int, const std::string&,
                               const std::string&) override {
        return fileAnswer;
    }
    void SetStatusPanel(int, const std::string&) override {}
    std::string StatusPanel(int) const override { return {}; }
    void DoEvents() override {}
    void SetTimerEnabled(TimerId, bool) override {}
    bool TimerEnabled(TimerId) const override { return false; }
    void SetTimerInterval(TimerId, int) override {}
    void ShowWindow(const std::string&) override {}
    void HideWindow(const std::string&) override {}
    bool WindowVisible(const std::string&) const override { return false; }
    void SetProgress(const std::string&, int, int) override {}
    void RedrawGraphs(bool = true) override {}
    void Beep() override {}
    void EndProgram() override {}

    // The file every file dialog chooses; empty is a cancel.
    std::string fileAnswer;
};

} // namespace vesk::bench
