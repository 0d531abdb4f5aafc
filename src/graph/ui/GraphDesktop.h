#pragma once

// The graph's own windows and commands on the desktop, gathered for the main
// window to connect: the mouse and keys of the graph picture, the marker
// adjustment, colours and label windows, the colour scheme on every window,
// and Print Graphics and Save Graphics.

#include "session/Session.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

    // A window of the graph's, made the window of its row and given to the
    // colour scheme here; the desktop registers it with the host and the
    // services (RegisterOnDesktop, app/ui/DesktopWindow.h).
    struct Window {
        std::string name;
        QWidget* window;
        std::function<void()> show; // none: the program opens it itself
    };
    const std::vector<Window>& Windows() const { return windows_; }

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
    void Add(const std::string& name, QWidget* window, std::function<void()> show = {});

    Session& session_;
    GraphWidget& graph_;
    QWidget* mainWindow_;
    std::unique_ptr<QtSchemeTarget> scheme_;
    std::unique_ptr<GraphInputController> input_;
    std::unique_ptr<ColoursWindow> colours_;
    std::unique_ptr<LabelWindow> label_;
    std::vector<Window> windows_;
};

} // namespace vesk
