/*
 * Answers message and input boxes for a host that has no windows. Each box is first added to a
 * bounded queue. If a stop is already pending, onStop runs (it may throw) and the box is answered
 * as Cancel. Otherwise the client's callback answers it, though a stop requested during that
 * callback overrides its answer. With no callback or no answer, a message box takes its first
 * button and an input box gives empty text.
 */
#include "automation/HeadlessHost.h"

namespace vesk {

namespace {
// A box without a caption of its own shows the library's name.
constexpr const char* kServerCaption = "VeskControl2";
} // namespace

MsgResult HeadlessHost::CancelAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::OK:
        return MsgResult::OK;
    case MsgButtons::AbortRetryIgnore:
        return MsgResult::Abort;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoEscNo:
        return MsgResult::No;
    case MsgButtons::OKCancel:
    case MsgButtons::YesNoCancel:
    case MsgButtons::RetryCancel:
        return MsgResult::Cancel;
    }
    // Reached only for a value outside the buttons listed above.
    return MsgResult::Cancel;
}

void HeadlessHost::Keep(Message m) {
    // Once the queue is full, the oldest box is dropped and counted, so the queue never holds more
    // than kKeptMessages.
    if (messages_.size() == kKeptMessages) {
        messages_.pop_front();
        ++dropped_;
    }
    messages_.push_back(std::move(m));
}

MsgResult HeadlessHost::MsgBox(const std::string& text, const std::string& caption,
                               MsgButtons buttons, MsgIcon icon) {
    const bool stopped = StopRequested();
    // onStop runs before Keep, so if it throws, the box is never recorded.
    if (stopped && onStop) onStop();
    Message m{text, caption.empty() ? kServerCaption : caption, buttons, icon};
    Keep(m);
    // A stop that could not end the call here: the box is answered as Cancel
    // without asking the client.
    if (stopped) return CancelAnswer(buttons);
    if (onMessage) {
        const auto answer = onMessage(m);
        // A stop raised inside the callback overrides whatever the callback answered.
        if (StopRequested()) return CancelAnswer(buttons);
        if (answer) return *answer;
    }
    return FirstButton(buttons);
}

std::string HeadlessHost::InputBox(const std::string& prompt, const std::string& title,
                                   const std::string& defaultText) {
    const bool stopped = StopRequested();
    if (stopped && onStop) onStop();
    // An input box is kept as an OKCancel question, with the title defaulting as a caption does.
    Keep({prompt, title.empty() ? kServerCaption : title, MsgButtons::OKCancel, MsgIcon::Question});
    if (stopped) return {};
    if (onInput) {
        const auto answer = onInput(prompt, title, defaultText);
        if (StopRequested()) return {};
        if (answer) return *answer;
    }
    return {};
}

} // namespace vesk
