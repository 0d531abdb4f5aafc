#include "core/ui/MessageBoxes.h"

#include "core/ui/WindowPattern.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>

#include <algorithm>

namespace vesk {

namespace {

struct BoxSet {
    MsgButtons buttons;
    std::vector<MsgResult> answers;
    std::optional<MsgResult> escape;
};

// Every button set once: its buttons and what Esc or the close box answers.
const std::vector<BoxSet>& BoxSets() {
    static const std::vector<BoxSet> sets = {
        {MsgButtons::OK, {MsgResult::OK}, MsgResult::OK},
        {MsgButtons::OKCancel, {MsgResult::OK, MsgResult::Cancel}, MsgResult::Cancel},
        {MsgButtons::AbortRetryIgnore,
         {MsgResult::Abort, MsgResult::Retry, MsgResult::Ignore},
         std::nullopt},
        {MsgButtons::YesNoCancel,
         {MsgResult::Yes, MsgResult::No, MsgResult::Cancel},
         MsgResult::Cancel},
        {MsgButtons::YesNo, {MsgResult::Yes, MsgResult::No}, std::nullopt},
        {MsgButtons::RetryCancel, {MsgResult::Retry, MsgResult::Cancel}, MsgResult::Cancel},
        {MsgButtons::YesNoEscNo, {MsgResult::Yes, MsgResult::No}, MsgResult::No},
    };
    return sets;
}

const BoxSet& SetOf(MsgButtons buttons) {
    for (const BoxSet& s : BoxSets())
        if (s.buttons == buttons) return s;
    return BoxSets().front();
}

QMessageBox::StandardButton QtButton(MsgResult answer) {
    switch (answer) {
    case MsgResult::OK:
        return QMessageBox::Ok;
    case MsgResult::Cancel:
        return QMessageBox::Cancel;
    case MsgResult::Abort:
        return QMessageBox::Abort;
    case MsgResult::Retry:
        return QMessageBox::Retry;
    case MsgResult::Ignore:
        return QMessageBox::Ignore;
    case MsgResult::Yes:
        return QMessageBox::Yes;
    case MsgResult::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

QMessageBox::Icon QtIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Qt lets Esc pick a button of its own (Abort, No) when a box has no
// Cancel; a box without an escape answer keeps Esc and its close box to
// itself.
class Box final : public QMessageBox {
public:
    Box(Icon icon, const QString& caption, const QString& text, QWidget* parent, bool escapable)
        : QMessageBox(icon, caption, text, NoButton, parent), escapable_(escapable) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!escapable_ && e->matches(QKeySequence::Cancel)) {
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }
    void closeEvent(QCloseEvent* e) override {
        if (!escapable_) {
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }

private:
    bool escapable_;
};

// Keeps the box at least as wide as its title bar needs to show its caption
// whole: a row of that width below the box's own.
void WideEnoughForCaption(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid) return;
    const int room = AvailableArea(&box).width() - FrameExtra(&box).width();
    const int width = std::min(CaptionWidth(box.windowTitle(), &box), room);
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

} // namespace

int CaptionWidth(const QString& caption, const QWidget* window) {
    // Window managers set titles in bold, beside the window's icon and its
    // buttons (minimise, maximise, close), each about a title bar high.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QStyle* style = window ? window->style() : QApplication::style();
    const int bar = style->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    constexpr int kIconAndButtons = 4;
    return QFontMetrics(font).horizontalAdvance(caption) + (kIconAndButtons + 1) * bar;
}

std::optional<MsgResult> EscapeAnswer(MsgButtons buttons) {
    return SetOf(buttons).escape;
}

MsgResult RunMessageBox(QWidget* parent, const QString& caption, const QString& text,
                        MsgButtons buttons, MsgIcon icon, bool onTop) {
    const BoxSet& set = SetOf(buttons);
    Box box(QtIcon(icon), caption, text, parent, set.escape.has_value());
    box.setObjectName(QStringLiteral("MsgBox"));
    std::vector<std::pair<QAbstractButton*, MsgResult>> pressed;
    for (MsgResult answer : set.answers)
        pressed.emplace_back(box.addButton(QtButton(answer)), answer);
    box.setDefaultButton(QtButton(set.answers.front()));
    if (set.escape) {
        box.setEscapeButton(QtButton(*set.escape));
    } else {
        // No close box to offer where it could not be honoured.
        box.setWindowFlags((box.windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                           ~Qt::WindowCloseButtonHint);
    }
    // In the window manager's layer of those windows, where the newest
    // stands first.
    if (onTop) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    WideEnoughForCaption(box);
    box.exec();
    for (const auto& [button, answer] : pressed)
        if (box.clickedButton() == button) return answer;
    // Closed without a button (its owner went away): what Esc would answer,
    // else the last button, the one that commits to least.
    return set.escape.value_or(set.answers.back());
}

} // namespace vesk
