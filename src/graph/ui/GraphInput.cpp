/*
 * Filters the graph widget's mouse and key events into the graph editing functions. Positions are
 * passed as whole pixels, and keys as code and character values stored on the session. It also
 * owns the marker adjustment window, which the editing shows, hides and refreshes through the
 * GraphDialogs calls here. The marker and display reload calls are forwarded to hooks that the
 * owner sets.
 */
#include "graph/ui/GraphInput.h"

#include "core/records/AppState.h"
#include "graph/ui/AdjMarkersWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// A position as the graph's whole pixel, halves to even.
int Pixel(double v) {
    // Clamped to the 16-bit signed range, so a position far outside the picture cannot overflow
    // the cast.
    return static_cast<int>(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
}

} // namespace

// The controller is a QObject child of the graph widget, so Qt deletes it along with that widget.
GraphInputController::GraphInputController(Session& session, QWidget* graph)
    : QObject(graph), session_(session), graph_(graph),
      adjMarkers_(
          std::make_unique<AdjMarkersWindow>(session, *this, graph ? graph->window() : nullptr)) {
    // The Window flag makes it a separate top-level window instead of a widget drawn inside its
    // parent.
    adjMarkers_->setWindowFlag(Qt::Window, true);
    if (graph_) graph_->installEventFilter(this);
}

GraphInputController::~GraphInputController() {
    if (graph_) graph_->removeEventFilter(this);
}

void GraphInputController::MarkersSetLoad() {
    // Nothing happens when no hook is set.
    if (OnMarkersSetLoad) OnMarkersSetLoad();
}

void GraphInputController::RestoreDisplay() {
    if (OnRestoreDisplay) OnRestoreDisplay();
}

bool GraphInputController::AdjMarkersVisible() {
    return adjMarkers_->isVisible();
}

void GraphInputController::ShowAdjMarkers() {
    // Refreshed before showing, so it shows the record as it is now.
    adjMarkers_->Refresh();
    adjMarkers_->show();
    adjMarkers_->raise();
}

void GraphInputController::HideAdjMarkers() {
    adjMarkers_->hide();
}

std::int16_t GraphInputController::KeyCode(const QKeyEvent& event) {
    const int key = event.key();
    switch (key) {
    case Qt::Key_Backspace:
        return kKeyBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kKeyEnter;
    case Qt::Key_Left:
        return kKeyLeft;
    case Qt::Key_Right:
        return kKeyRight;
    case Qt::Key_Delete:
        return kKeyDelete;
    default:
        break;
    }
    // Digits and letters have their own character as their key code.
    if ((key >= Qt::Key_0 && key <= Qt::Key_9) || (key >= Qt::Key_A && key <= Qt::Key_Z))
        return static_cast<std::int16_t>(key);
    // Any other key, such as a function key or punctuation, gives 0.
    return 0;
}

std::int16_t GraphInputController::KeyAscii(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Backspace:
        return kKeyBackspace;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return kKeyEnter;
    default:
        break;
    }
    const QString text = event.text();
    // Only a single printable ASCII character, 32 to 126, counts. Anything else gives 0.
    if (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() < 127)
        return static_cast<std::int16_t>(text[0].unicode());
    return 0;
}

bool GraphInputController::eventFilter(QObject* watched, QEvent* event) {
    // Events of any other object pass on untouched.
    if (watched != graph_) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        const QPointF p = e->position();
        if (e->button() == Qt::LeftButton) {
            GraphMouseDown(session_, *this, Pixel(p.x()), Pixel(p.y()));
        } else if (e->button() == Qt::RightButton) {
            // A result of 1 means the click hit a marker number, so the marker window is
            // refreshed. Any other result sends the click to the scale or reference edit.
            if (MarkerBoxClick(session_, *this, float(p.x()), float(p.y())) == 1)
                adjMarkers_->Refresh();
            else
                EditScaleOrReference(session_, float(p.x()), float(p.y()));
        }
        // Every press is consumed, a middle button's too, though only the left and right buttons
        // do anything.
        return true;
    }
    case QEvent::MouseMove: {
        const QPointF p = static_cast<QMouseEvent*>(event)->position();
        // Moves go to the editing whatever buttons are held.
        GraphMouseMove(session_, *this, Pixel(p.x()), Pixel(p.y()));
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            GraphMouseUp(session_, *this);
            return true;
        }
        // Releases of other buttons are not consumed, so the widget still gets them.
        return false;
    case QEvent::KeyPress: {
        auto* e = static_cast<QKeyEvent*>(event);
        // The key code is always overwritten, with 0 for keys the editing does not use. The
        // character code keeps its last value when this key has none.
        session_.form1.LastKeyCode = KeyCode(*e);
        const std::int16_t ascii = KeyAscii(*e);
        if (ascii != 0) session_.form1.LastKeyAscii = ascii;
        InPlaceEditStep(session_); // an edit open on the graph takes the key now
        return true;
    }
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace vesk
