#pragma once

#include "core/Host.h"

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vesk::test {

// A scripted Host: tests queue the answers the "user" gives and read back
// everything the code showed.
class FakeHost : public Host {
public:
    struct Shown {
        std::string text, caption;
        MsgButtons buttons;
        MsgIcon icon;
    };

    // Answers, taken in order; when a queue is empty a message box answers
    // its first button, an input box its default text and a file dialog "".
    std::deque<MsgResult> msgAnswers;
    std::deque<std::string> inputAnswers;
    std::deque<std::string> fileAnswers;

    std::vector<Shown> messages;
    std::vector<std::string> inputPrompts;
    std::array<std::string, kStatusPanelCount + 1> panels{}; // index 1 to 9
    std::map<TimerId, bool> timers;
    std::map<TimerId, int> intervals;
    std::set<std::string> visible;
    std::vector<std::string> windowEvents; // "show:Name" / "hide:Name"
    std::map<std::string, std::pair<int, int>> progress;
    int doEventsCount = 0;
    int redrawCount = 0;
    int markerRedrawCount = 0; // redraws that placed the markers afresh
    int beepCount = 0;
    bool endRequested = false;
    // Runs on every DoEvents, e.g. to press STOP in the middle of a loop.
    std::function<void()> onDoEvents;
    // Runs on every RedrawGraphs, e.g. the real graph's redraw.
    std::function<void(bool)> onRedraw;

    MsgResult MsgBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                     MsgIcon icon) override {
        messages.push_back({text, caption, buttons, icon});
        if (!msgAnswers.empty()) {
            auto a = msgAnswers.front();
            msgAnswers.pop_front();
            return a;
        }
        return FirstButton(buttons);
    }
    std::string InputBox(const std::string& prompt, const std::string&,
                         const std::string& defaultText) override {
        inputPrompts.push_back(prompt);
        if (inputAnswers.empty()) return defaultText;
        auto a = inputAnswers.front();
        inputAnswers.pop_front();
        return a;
    }
    std::string OpenFileDialog(const std::string&, const std::string&, int,
                               const std::string&) override {
        return NextFile();
    }
    std::string SaveFileDialog(const std::string&, const std::string&, int, const std::string&,
                               const std::string&) override {
        return NextFile();
    }
    void SetStatusPanel(int panel, const std::string& text) override {
        if (panel >= 1 && panel <= kStatusPanelCount) panels[panel] = text;
    }
    std::string StatusPanel(int panel) const override {
        return panel >= 1 && panel <= kStatusPanelCount ? panels[panel] : std::string{};
    }
    void DoEvents() override {
        ++doEventsCount;
        if (onDoEvents) onDoEvents();
    }
    void SetTimerEnabled(TimerId t, bool on) override { timers[t] = on; }
    bool TimerEnabled(TimerId t) const override {
        auto it = timers.find(t);
        return it != timers.end() && it->second;
    }
    void SetTimerInterval(TimerId t, int ms) override { intervals[t] = ms; }
    void ShowWindow(const std::string& name) override {
        visible.insert(name);
        windowEvents.push_back("show:" + name);
    }
    void HideWindow(const std::string& name) override {
        visible.erase(name);
        windowEvents.push_back("hide:" + name);
    }
    bool WindowVisible(const std::string& name) const override { return visible.count(name) > 0; }
    void SetProgress(const std::string& window, int value, int max) override {
        progress[window] = {value, max};
    }
    void RedrawGraphs(bool keepMarkers = true) override {
        ++redrawCount;
        if (!keepMarkers) ++markerRedrawCount;
        if (onRedraw) onRedraw(keepMarkers);
    }
    void Beep() override { ++beepCount; }
    void EndProgram() override { endRequested = true; }

    // The texts of every message box shown so far.
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> out;
        for (auto& m : messages)
            out.push_back(m.text);
        return out;
    }

private:
    std::string NextFile() {
        if (fileAnswers.empty()) return {};
        auto a = fileAnswers.front();
        fileAnswers.pop_front();
        return a;
    }
};

} // namespace vesk::test
