/*
 * Shows the session's graph picture and keeps it the size of the widget. The constructor puts this
 * widget's canvas and trace sink into the session, and the destructor takes them out again. The
 * canvas asks for a repaint through update(). Each paint copies the picture's pixels under the
 * damaged rectangle. A resize, or a move to a screen of another pixel ratio, refits the canvas and
 * redraws every graph through RedrawGraphs.
 */
#include "graph/ui/GraphWidget.h"

#include "graph/Graph.h"
#include "graph/GraphState.h"
#include "measure/MeasureState.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace vesk {

GraphWidget::GraphWidget(Session& session, QWidget* parent)
    : QWidget(parent), session_(session), canvas_(QSize(1, 1), logicalDpiY()), sink_(session) {
    setObjectName(QStringLiteral("PicGraph"));
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::ClickFocus);
    // paintEvent covers every pixel of its rectangle, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    canvas_.SetRefreshHandler([this] { update(); });
    session_.graph.Canvas = &canvas_;
    session_.measure.Graph = &sink_;
}

GraphWidget::~GraphWidget() {
    // Each slot is cleared only while it still points at this widget, so a widget registered later
    // stays registered.
    if (session_.graph.Canvas == &canvas_) session_.graph.Canvas = nullptr;
    if (session_.measure.Graph == &sink_) session_.measure.Graph = nullptr;
}

QSize GraphWidget::sizeHint() const {
    // The picture's design size in pixels.
    return {937, 529};
}

void GraphWidget::paintEvent(QPaintEvent* event) {
    // Moved to a screen of another scale factor since the last picture.
    if (canvas_.DevicePixelRatio() != devicePixelRatioF()) FitPicture();
    QPainter p(this);
    const QImage& picture = canvas_.Image();
    const QRect r = event->rect();
    // With ratio 2 and r = (10, 20, 30 x 40), the source is (20, 40, 60 x 80): logical pixels
    // scaled to the picture's device pixels.
    const double ratio = picture.devicePixelRatio();
    // The picture holds device pixels: its part under r, one to one.
    p.drawImage(QRectF(r), picture,
                QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
}

void GraphWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitPicture();
}

void GraphWidget::FitPicture() {
    const double ratio = devicePixelRatioF();
    // Nothing has changed, so there is no redraw; Resize would blank the picture, and RedrawGraphs
    // must follow it.
    if (canvas_.Size() == size() && canvas_.DevicePixelRatio() == ratio) return;
    canvas_.SetDevicePixelRatio(ratio);
    canvas_.Resize(size());
    RedrawGraphs(session_, true);
}

} // namespace vesk
