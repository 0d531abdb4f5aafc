#pragma once

// A window's frames in rows of equal columns: as many columns as the
// window's width holds, up to the design's, the frames wrapping into more
// rows under one another where the window is narrower (a small screen, a
// larger font), as the main window's frames do, so that the window needs no
// scroll bar sideways and no frame cuts its labels. Its height follows its
// width; the window pattern sizes a window that holds one by it.

#include <QLayout>
#include <QList>

namespace vesk {

class FrameFlowLayout final : public QLayout {
public:
    // `columns`: the design's columns, where the width holds them.
    explicit FrameFlowLayout(int columns, QWidget* parent = nullptr);
    ~FrameFlowLayout() override;
    FrameFlowLayout(const FrameFlowLayout&) = delete;
    FrameFlowLayout& operator=(const FrameFlowLayout&) = delete;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    // The design's columns at the frames' own sizes; the least width is one
    // column's.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    Qt::Orientations expandingDirections() const override { return {}; }
    void setGeometry(const QRect& rect) override;

    // The columns the frames take at `width` pixels.
    int ColumnsAt(int width) const;

private:
    // A column's width: the widest frame's least width, or (`natural`) the
    // widest of the frames' sizes as they ask for them.
    int ColumnWidth(bool natural = false) const;
    int Spacing() const;
    // Lays the frames out in `rect` (only measures unless `place`); answers
    // the height they take.
    int Arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> items_;
    int columns_;
};

} // namespace vesk
