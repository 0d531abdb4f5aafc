#include "automation/HeadlessHost.h"

namespace vesk {

namespace {
// A box without a caption of its own shows the library's name.
constexpr const char* kServerCaption = "VeskControl2";
} // namespace

MsgResult HeadlessHost::DefaultAnswer(MsgButtons buttons) {
    switch (buttons) {
    case MsgButtons::AbortRetryIgnore: return MsgResult::Abort;
    case MsgButtons::YesNo:
    case MsgButtons::YesNoCancel: return MsgResult::Yes;
    case MsgButtons::RetryCancel: return MsgResult::Retry;
    default: return MsgResult::OK;
    }
}

MsgResult HeadlessHost::MsgBox(const std::string& text, const std::string& caption,
                               MsgButtons buttons, MsgIcon icon) {
    Message m{text, caption.empty() ? kServerCaption : caption, buttons, icon};
    messages_.push_back(m);
    if (onMessage)
        if (const auto answer = onMessage(m)) return *answer;
    return DefaultAnswer(buttons);
}

std::string HeadlessHost::InputBox(const std::string& prompt, const std::string& title,
                                   const std::string& defaultText) {
    messages_.push_back({prompt, title.empty() ? kServerCaption : title, MsgButtons::OKCancel,
                         MsgIcon::Question});
    if (onInput)
        if (const auto answer = onInput(prompt, title, defaultText)) return *answer;
    return {};
}

} // namespace vesk
