#pragma once

// The graph's own windows and commands on the desktop, gathered for the main
// window to connect: the mouse and keys of the graph picture, the marker
// adjustment, colours and label windows, the colour scheme on every window,
// and Print Graphics and Save Graphics.

#include "session/Session.h"

#include <memory>
#include <string>

class QWidget;

namespace vesk {

class ColoursWindow;
class GraphInputController;
class GraphWidget;
class LabelWindow;
class QtSchemeTarget;

class GraphDesktop {
public:
    // `graph` is the main window's graph picture; `mainWindow` parents the
    // dialogs.
    GraphDesktop(Session& session, GraphWidget& graph, QWidget* mainWindow);
    ~GraphDesktop();

    GraphInputController& Input() { return *input_; }
    ColoursWindow& Colours() { return *colours_; }
    LabelWindow& Label() { return *label_; }
    // The windows the scheme paints; register the other subsystems' windows
    // here by name, with a function that creates each when first needed.
    QtSchemeTarget& Scheme() { return *scheme_; }

    void PrintGraphics();    // File, "Print Graphics"
    void SaveGraphics();     // File, "Save Graphics"
    void ShowColours();      // Tools, "Colour Scheme"
    void ShowLabel();        // File, "Add  Graphics Label"
    void SetDefaultScheme(); // every window in the colour scheme

private:
    Session& session_;
    GraphWidget& graph_;
    QWidget* mainWindow_;
    std::unique_ptr<QtSchemeTarget> scheme_;
    std::unique_ptr<GraphInputController> input_;
    std::unique_ptr<ColoursWindow> colours_;
    std::unique_ptr<LabelWindow> label_;
};

} // namespace vesk
