#pragma once

#include "graph/TraceSink.h"
#include "graph/ui/QtGraphCanvas.h"

#include <QWidget>

namespace vesk {

// The main window's graph picture ("PicGraph"). While it lives it is the
// picture the graph draws on (the session's graph canvas) and the graph the
// measurement engine hands its points to; it redraws the graph whenever its
// size changes.
class GraphWidget : public QWidget {
    Q_OBJECT

public:
    explicit GraphWidget(Session& session, QWidget* parent = nullptr);
    ~GraphWidget() override;

    QtGraphCanvas& Canvas() { return canvas_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Pictures of the widget's size at the screen's device pixel ratio.
    void FitPicture();

    Session& session_;
    QtGraphCanvas canvas_;
    TraceSink sink_;
};

} // namespace vesk
