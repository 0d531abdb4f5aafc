#include "graph/ui/GraphWidget.h"

#include "graph/Graph.h"

#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace vesk {

GraphWidget::GraphWidget(Session& session, QWidget* parent)
    : QWidget(parent), session_(session), canvas_(QSize(1, 1), logicalDpiY()), sink_(session) {
    setObjectName(QStringLiteral("PicGraph"));
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    canvas_.SetRefreshHandler([this] { update(); });
    session_.graph.Canvas = &canvas_;
    session_.measure.Graph = &sink_;
}

GraphWidget::~GraphWidget() {
    if (session_.graph.Canvas == &canvas_) session_.graph.Canvas = nullptr;
    if (session_.measure.Graph == &sink_) session_.measure.Graph = nullptr;
}

QSize GraphWidget::sizeHint() const {
    // The picture's design size in pixels.
    return {937, 529};
}

void GraphWidget::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.drawImage(event->rect(), canvas_.Image(), event->rect());
}

void GraphWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (canvas_.Size() == event->size()) return;
    canvas_.Resize(event->size());
    RedrawGraphs(session_, true);
}

} // namespace vesk
