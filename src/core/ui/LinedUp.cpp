/*
 * Radio buttons and one-line plain labels paint their text with its leading spaces removed, while
 * text() and the size hint still keep those spaces; rich text, wrapped text and pixmaps fall back
 * to QLabel's own painting.
 */
#include "core/ui/LinedUp.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace vesk {

// Only ' ' counts, not tabs: " 1: A" gives blanks 1 and "1: A", and an all-blank text comes back
// empty.
QString WithoutLeadingBlanks(QString text) {
    qsizetype blanks = 0;
    while (blanks < text.size() && text.at(blanks) == QLatin1Char(' '))
        ++blanks;
    return text.remove(0, blanks);
}

void LinedUpOption::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only the option's copy is stripped, so the button keeps its text.
    option.text = WithoutLeadingBlanks(option.text);
    painter.drawControl(QStyle::CE_RadioButton, option);
}

void LinedUpLabel::paintEvent(QPaintEvent* event) {
    if (textFormat() == Qt::RichText || wordWrap() || !pixmap().isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // The indent a label keeps from its frame, as QLabel sets it: half an
    // "x" where it has a frame and none was asked for.
    int indent = this->indent();
    if (indent < 0 && frameWidth() > 0)
        indent = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    // The indent is taken only off the edge the text is aligned to, after visualAlignment turned
    // leading or trailing into left or right.
    if (indent > 0) {
        if (align & Qt::AlignLeft) room.setLeft(room.left() + indent);
        if (align & Qt::AlignRight) room.setRight(room.right() - indent);
    }
    style()->drawItemText(&painter, room, int(align), palette(), isEnabled(),
                          WithoutLeadingBlanks(text()), foregroundRole());
}

} // namespace vesk
