#pragma once

// The program's message boxes: the buttons of a box, its default button and
// what Esc and the window's close button do.

#include "core/Host.h"

#include <QString>

#include <optional>

class QWidget;

namespace vesk {

// What Esc and the close button answer: the box's Cancel, or OK on a box
// with OK alone. A box without either (Abort/Retry/Ignore, Yes/No) cannot be
// escaped: the user has to choose.
std::optional<MsgResult> EscapeAnswer(MsgButtons buttons);

// The width a window needs for a title bar that shows `caption` whole.
int CaptionWidth(const QString& caption, const QWidget* window = nullptr);

// Shows the box modally over `parent`, at least as wide as its caption
// needs (within the screen), and answers the button pressed. `onTop` keeps
// it above the windows that stay on top of all others (Qt's
// WindowStaysOnTopHint), as a box shown while one of them is up must be.
MsgResult RunMessageBox(QWidget* parent, const QString& caption, const QString& text,
                        MsgButtons buttons, MsgIcon icon, bool onTop = false);

} // namespace vesk
