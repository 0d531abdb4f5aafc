/*
 * Answers the program's host calls with nobody at the screen: each message box is logged as
 * "caption: text" and takes its first button, input boxes keep their default text and both file
 * dialogs return an empty path. Status panels and timers only store what was last set so it can be
 * read back.
 */
#include "RecorderHost.h"

namespace vesk {

MsgResult RecorderHost::MsgBox(const std::string& text, const std::string& caption,
                               MsgButtons buttons, MsgIcon) {
    // Kept until ClearMessages, so any box shown while recording stays visible to the caller's
    // checks.
    messages_.push_back(caption + ": " + text);
    return FirstButton(buttons);
}

std::string RecorderHost::InputBox(const std::string&, const std::string&,
                                   const std::string& defaultText) {
    return defaultText;
}

std::string RecorderHost::OpenFileDialog(const std::string&, const std::string&, int,
                                         const std::string&) {
    return {};
}

std::string RecorderHost::SaveFileDialog(const std::string&, const std::string&, int,
                                         const std::string&, const std::string&) {
    return {};
}

void RecorderHost::SetStatusPanel(int panel, const std::string& text) {
    // Panels run from 1 to kStatusPanelCount, with slot 0 of panels_ unused; any other number is
    // dropped and reads back as empty.
    if (panel >= 1 && panel <= kStatusPanelCount) panels_[static_cast<std::size_t>(panel)] = text;
}

std::string RecorderHost::StatusPanel(int panel) const {
    return panel >= 1 && panel <= kStatusPanelCount ? panels_[static_cast<std::size_t>(panel)]
                                                    : std::string{};
}

void RecorderHost::SetTimerEnabled(TimerId timer, bool enabled) {
    timers_[timer] = enabled;
}

bool RecorderHost::TimerEnabled(TimerId timer) const {
    auto it = timers_.find(timer);
    // A timer that was never set reads as disabled.
    return it != timers_.end() && it->second;
}

} // namespace vesk
