#pragma once

// Whether a window that is shown lies inside the available screen area and
// lets the user reach each of its buttons: inside the window, or inside the
// scroll area the window pattern gives a window too large for the screen.

#include "core/ui/WindowPattern.h"

#include <QAbstractButton>
#include <QRect>
#include <QScrollArea>
#include <QWidget>

#include <gtest/gtest.h>

#include <optional>

namespace vesk::test {

inline ::testing::AssertionResult FitsArea(QWidget* window, const QRect& area) {
    if (!window || !window->isVisible()) return ::testing::AssertionFailure() << "not shown";
    const QRect frame(window->pos(), window->size() + FrameExtra(window));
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

// Places windows as if the screen's available area were `area` for the
// scope's life.
struct ScopedArea {
    explicit ScopedArea(const QRect& area) { SetAvailableAreaForTests(area); }
    ~ScopedArea() { SetAvailableAreaForTests(std::nullopt); }
    ScopedArea(const ScopedArea&) = delete;
    ScopedArea& operator=(const ScopedArea&) = delete;
};

} // namespace vesk::test
