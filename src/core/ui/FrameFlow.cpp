/*
 * Lays out a frame's items in a grid of equal-width columns, filling rows left to right and
 * skipping hidden items. The grid has as many columns as fit the width, up to the count given at
 * construction. Arrange both measures for heightForWidth and places for setGeometry, so the height
 * reported for a width matches what is placed. Each row is as tall as its tallest item at the cell
 * width.
 */
#include "core/ui/FrameFlow.h"

#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace vesk {

FrameFlowLayout::FrameFlowLayout(int columns, QWidget* parent)
    : QLayout(parent), columns_(std::max(columns, 1)) {}

FrameFlowLayout::~FrameFlowLayout() {
    // The layout owns its items; each one taken out is deleted here.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FrameFlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

int FrameFlowLayout::count() const {
    return int(items_.size());
}

QLayoutItem* FrameFlowLayout::itemAt(int index) const {
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* FrameFlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

int FrameFlowLayout::Spacing() const {
    if (spacing() >= 0) return spacing();
    const QWidget* w = parentWidget();
    // With no spacing set, the parent's style gives it; with no parent, 6 pixels.
    return w ? w->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, w) : 6;
}

// The widest minimum width of the shown items, and, when natural, their widest size hint too.
int FrameFlowLayout::ColumnWidth(bool natural) const {
    int width = 0;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            width = std::max(
                {width, natural ? item->sizeHint().width() : 0, item->minimumSize().width()});
    return width;
}

int FrameFlowLayout::ColumnsAt(int width) const {
    const QMargins m = contentsMargins();
    const int room = width - m.left() - m.right(), spacing = Spacing();
    // n columns need n cells and n-1 spacings, so n*(cell+spacing) <= room+spacing. Example: width
    // 400, margins 10 each, spacing 6, cell 120 gives (380+6)/126 = 3 columns.
    const int fit = (room + spacing) / std::max(ColumnWidth() + spacing, 1);
    return std::clamp(fit, 1, columns_);
}

int FrameFlowLayout::Arrange(const QRect& rect, bool place) const {
    const QMargins m = contentsMargins();
    const QRect inner = rect.marginsRemoved(m);
    // Example: inner width 380, 3 columns, spacing 6 gives cells of (380-12)/3 = 122. A cell is
    // never narrower than the column width, so a too-narrow rect overflows.
    const int spacing = Spacing(), columns = ColumnsAt(rect.width());
    // The width left over is shared among the columns.
    const int cell = std::max(ColumnWidth(), (inner.width() - (columns - 1) * spacing) / columns);
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) shown.append(item);
    int y = inner.top();
    for (qsizetype first = 0; first < shown.size(); first += columns) {
        const qsizetype last = std::min(first + columns, shown.size());
        int height = 0;
        for (qsizetype i = first; i < last; ++i) {
            const QLayoutItem* item = shown.at(i);
            const int h =
                item->hasHeightForWidth() ? item->heightForWidth(cell) : item->sizeHint().height();
            height = std::max({height, h, item->minimumSize().height()});
        }
        if (place)
            for (qsizetype i = first; i < last; ++i) {
                const QRect at(inner.left() + int(i - first) * (cell + spacing), y, cell, height);
                QLayoutItem* item = shown.at(i);
                if (item->alignment())
                    // An item of its own size (a button) in its place in the cell.
                    item->setGeometry(QStyle::alignedRect(Qt::LeftToRight, item->alignment(),
                                                          item->sizeHint().boundedTo(at.size()),
                                                          at));
                else
                    item->setGeometry(at);
            }
        y += height + spacing;
    }
    // The last row leaves no spacing below it.
    if (!shown.isEmpty()) y -= spacing;
    return y - inner.top() + m.top() + m.bottom();
}

QSize FrameFlowLayout::sizeHint() const {
    const QMargins m = contentsMargins();
    int columns = 0;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) ++columns;
    // One column per shown item up to the limit, so two items ask for two columns' width.
    columns = std::clamp(columns, 1, columns_);
    const int width =
        columns * ColumnWidth(true) + (columns - 1) * Spacing() + m.left() + m.right();
    return {width, heightForWidth(width)};
}

QSize FrameFlowLayout::minimumSize() const {
    const QMargins m = contentsMargins();
    int height = 0;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty()) height = std::max(height, item->minimumSize().height());
    // One column wide and as tall as the tallest item; a narrower width only adds rows.
    return {ColumnWidth() + m.left() + m.right(), height + m.top() + m.bottom()};
}

int FrameFlowLayout::heightForWidth(int width) const {
    return Arrange(QRect(0, 0, width, 0), false);
}

void FrameFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    Arrange(rect, true);
}

} // namespace vesk
