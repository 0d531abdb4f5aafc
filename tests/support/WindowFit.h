#pragma once

// Whether a window that is shown lies inside the available screen area and
// lets the user reach each of its buttons: inside the window, or inside the
// scroll area the window pattern gives a window too large for the screen.

#include "core/ui/WindowPattern.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRect>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vesk::test {

// The top left of the window's frame as the window system last reported it.
// QWidget::pos() is renewed only when the window moves: a window the
// manager frames where it already stands keeps its client area's corner
// there, and its frame would be counted twice.
inline QPoint FrameCorner(const QWidget* window) {
    if (const QWindow* handle = window->windowHandle(); handle && handle->handle())
        return handle->frameGeometry().topLeft();
    return window->pos();
}

inline ::testing::AssertionResult FitsArea(QWidget* window, const QRect& area) {
    if (!window || !window->isVisible()) return ::testing::AssertionFailure() << "not shown";
    const QRect frame(FrameCorner(window), window->size() + FrameExtra(window));
    if (!area.contains(frame))
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << " at " << frame.x() << "," << frame.y()
               << " size " << frame.width() << "x" << frame.height() << " outside " << area.width()
               << "x" << area.height();
    auto* scroll =
        window->findChild<QScrollArea*>(QStringLiteral("WindowScroll"), Qt::FindDirectChildrenOnly);
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || b->window() != window) continue;
        if (scroll && scroll->widget() && scroll->widget()->isAncestorOf(b)) continue;
        const QRect r(b->mapTo(window, QPoint(0, 0)), b->size());
        if (!window->rect().contains(r))
            return ::testing::AssertionFailure()
                   << window->objectName().toStdString() << ": button "
                   << b->objectName().toStdString() << " \"" << b->text().toStdString()
                   << "\" out of reach";
    }
    return ::testing::AssertionSuccess();
}

// The width a text box has for its text: the frame's contents less its text
// margins and the 2 px Qt keeps clear on either side.
inline int TextRoom(const QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    option.state |= QStyle::State_Sunken;
    const QRect contents =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    return contents.marginsRemoved(edit->textMargins()).width() - 2 * 2;
}

// The width a drop-down list has for the item it shows.
inline int TextRoom(const QComboBox* combo) {
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = false;
    option.frame = combo->hasFrame();
    option.currentText = combo->currentText();
    option.subControls = QStyle::SC_All;
    return combo->style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
        .width();
}

// Whether every field of a shown window (text boxes, the boxes of spin boxes
// and editable lists, and drop-down lists) shows the whole of its text.
inline ::testing::AssertionResult FieldsWhole(QWidget* window) {
    const auto cut = [window](const QWidget* field, const QString& text, int room) {
        return ::testing::AssertionFailure()
               << window->objectName().toStdString() << ": "
               << (field->objectName().isEmpty() ? field->parentWidget()->objectName()
                                                 : field->objectName())
                      .toStdString()
               << " shows " << room << " of " << field->fontMetrics().horizontalAdvance(text)
               << " px of \"" << text.toStdString() << "\"";
    };
    for (QLineEdit* edit : window->findChildren<QLineEdit*>()) {
        if (!edit->isVisibleTo(window) || edit->displayText().isEmpty()) continue;
        const int room = TextRoom(edit);
        if (edit->fontMetrics().horizontalAdvance(edit->displayText()) > room)
            return cut(edit, edit->displayText(), room);
    }
    for (QComboBox* combo : window->findChildren<QComboBox*>()) {
        if (!combo->isVisibleTo(window) || combo->isEditable()) continue;
        const int room = TextRoom(combo);
        if (combo->fontMetrics().horizontalAdvance(combo->currentText()) > room)
            return cut(combo, combo->currentText(), room);
    }
    return ::testing::AssertionSuccess();
}

// The width of a caption as a title bar shows it (bold) beside the
// window's icon and its three buttons, each about a title bar high.
inline int TitleBarNeeds(const QString& caption, const QWidget* window) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int bar = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return QFontMetrics(font).horizontalAdvance(caption) + 4 * bar;
}

// Places windows as if the screen's available area were `area` for the
// scope's life.
struct ScopedArea {
    explicit ScopedArea(const QRect& area) { SetAvailableAreaForTests(area); }
    ~ScopedArea() { SetAvailableAreaForTests(std::nullopt); }
    ScopedArea(const ScopedArea&) = delete;
    ScopedArea& operator=(const ScopedArea&) = delete;
};

// `font` made `factor` times as large, as a desktop's larger font setting
// makes it (in points, or in pixels where it is set in pixels).
inline QFont ScaledFont(const QFont& font, double factor) {
    QFont scaled = font;
    if (font.pointSizeF() > 0)
        scaled.setPointSizeF(font.pointSizeF() * factor);
    else
        scaled.setPixelSize(int(font.pixelSize() * factor));
    return scaled;
}

// Two set-ups a user works at: a small screen, and a large one with a font
// half as large again.
struct ScreenSetUp {
    const char* what;
    QRect area;
    QFont font;
};
inline std::vector<ScreenSetUp> TwoScreenSetUps() {
    const QFont font = QApplication::font();
    return {{"1366x768", QRect(0, 0, 1366, 768), font},
            {"1920x1080, font 1.5x", QRect(0, 0, 1920, 1080), ScaledFont(font, 1.5)}};
}

// A set-up in force for as long as it lives: its screen area and its font.
struct SetUpInForce {
    explicit SetUpInForce(const ScreenSetUp& s) : area(s.area), saved(QApplication::font()) {
        QApplication::setFont(s.font);
    }
    ~SetUpInForce() { QApplication::setFont(saved); }
    SetUpInForce(const SetUpInForce&) = delete;
    SetUpInForce& operator=(const SetUpInForce&) = delete;
    ScopedArea area;
    QFont saved;
};

} // namespace vesk::test
