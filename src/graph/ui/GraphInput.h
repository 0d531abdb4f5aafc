#pragma once

#include "graph/GraphInteraction.h"

#include <QObject>

#include <functional>
#include <memory>

class QKeyEvent;

namespace vesk {

class AdjMarkersWindow;

// Carries the mouse and keys of the graph picture to the graph's editing:
// left button press, move and release drag markers, the reference arrow and
// the labels; the right button opens the marker adjustment window on a
// marker number, else edits a scale or reference value in place; keys reach
// that edit. Owns the marker adjustment window.
class GraphInputController : public QObject, public GraphDialogs {
    Q_OBJECT

public:
    // Watches `graph` (the widget showing the graph picture) for as long as
    // both live.
    GraphInputController(Session& session, QWidget* graph);
    ~GraphInputController() override;

    AdjMarkersWindow& AdjMarkers() { return *adjMarkers_; }

    // What the marker and display dialogs do when the graph's editing
    // changed what they show.
    std::function<void()> OnMarkersSetLoad, OnRestoreDisplay;

    void MarkersSetLoad() override;
    void RestoreDisplay() override;
    bool AdjMarkersVisible() override;
    void ShowAdjMarkers() override;
    void HideAdjMarkers() override;

    // A key as the graph reads it: its Windows virtual-key code (0 for one
    // the editing does not use) and its character code (0 for none).
    static std::int16_t KeyCode(const QKeyEvent& event);
    static std::int16_t KeyAscii(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Session& session_;
    QWidget* graph_;
    std::unique_ptr<AdjMarkersWindow> adjMarkers_;
};

} // namespace vesk
