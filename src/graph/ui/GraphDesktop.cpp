/*
 * Creates and owns the graph's colour scheme target, input controller, colours window and label
 * window. It records each named window in windows_ for the main window to register. Print and Save
 * build a short-lived port over the graph canvas for each call.
 */
#include "graph/ui/GraphDesktop.h"

#include "core/GraphWindowNames.h"
#include "core/WindowNames.h"
#include "graph/ColourSchemeLogic.h"
#include "graph/HardCopy.h"
#include "graph/ui/AdjMarkersWindow.h"
#include "graph/ui/ColoursWindow.h"
#include "graph/ui/GraphInput.h"
#include "graph/ui/GraphPrinter.h"
#include "graph/ui/GraphWidget.h"
#include "graph/ui/LabelWindow.h"
#include "graph/ui/SchemePainter.h"

namespace vesk {

GraphDesktop::GraphDesktop(Session& session, GraphWidget& graph, QWidget* mainWindow)
    : session_(session), graph_(graph), mainWindow_(mainWindow),
      scheme_(std::make_unique<QtSchemeTarget>(session)),
      input_(std::make_unique<GraphInputController>(session, &graph)) {
    // The colours window keeps a reference to scheme_. scheme_ and input_ come earlier in the
    // member order, so the initializer list has built both before this line runs.
    colours_ = std::make_unique<ColoursWindow>(session, *scheme_, nullptr, mainWindow);
    label_ = std::make_unique<LabelWindow>(session, mainWindow);
    // Only the colours window gets a show function. The label and marker windows are added without
    // one.
    Add(kColours, colours_.get(), [this] { ShowColours(); });
    // The menu's "Add  Graphics Label" opens it as a command (ShowLabel); a
    // right click on the graph opens the marker adjustment.
    Add(kLabelGraphics, label_.get());
    Add(kAdjMarkers, &input_->AdjMarkers());
    // Without a main window, kForm1 is not registered with the scheme.
    if (mainWindow) scheme_->Register(kForm1, [mainWindow] { return mainWindow; });
    // Lets the scheme logic repaint the colours window's boxes after it changes colours.
    scheme_->OnColourFormUpdate = [this] { colours_->ColourFormUpdate(); };
}

// Defined here, where the owned types are complete, so the unique_ptr members can destroy them.
GraphDesktop::~GraphDesktop() = default;

void GraphDesktop::Add(const std::string& name, QWidget* window, std::function<void()> show) {
    RegisterRowWindow(*scheme_, name, window);
    windows_.push_back({name, window, std::move(show)});
}

void GraphDesktop::PrintGraphics() {
    // The port lives only for this call. Its destructor drops any busy pointer it set.
    QtGraphPrintPort port(session_, graph_.Canvas(), mainWindow_);
    vesk::PrintGraphics(session_, port);
}

void GraphDesktop::SaveGraphics() {
    QtGraphSavePort port(session_, graph_.Canvas(), mainWindow_);
    vesk::SaveGraphics(session_, port);
}

void GraphDesktop::ShowColours() {
    // Refreshed before showing, since the scheme may have changed while the window was hidden.
    colours_->ColourFormUpdate();
    colours_->show();
    colours_->raise();
}

void GraphDesktop::ShowLabel() {
    label_->Refresh();
    label_->show();
    label_->raise();
}

void GraphDesktop::SetDefaultScheme() {
    vesk::SetDefaultScheme(session_, *scheme_);
}

} // namespace vesk
