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
    colours_ = std::make_unique<ColoursWindow>(session, *scheme_, nullptr, mainWindow);
    colours_->setWindowFlag(Qt::Window, true);
    label_ = std::make_unique<LabelWindow>(session, mainWindow);
    label_->setWindowFlag(Qt::Window, true);
    scheme_->Register(kColours, [this]() -> QWidget* { return colours_.get(); });
    scheme_->Register(kLabelGraphics, [this]() -> QWidget* { return label_.get(); });
    scheme_->Register(kAdjMarkers, [this]() -> QWidget* { return &input_->AdjMarkers(); });
    if (mainWindow) scheme_->Register(kForm1, [mainWindow] { return mainWindow; });
    scheme_->OnColourFormUpdate = [this] { colours_->ColourFormUpdate(); };
}

GraphDesktop::~GraphDesktop() = default;

void GraphDesktop::PrintGraphics() {
    QtGraphPrintPort port(session_, graph_.Canvas(), mainWindow_);
    vesk::PrintGraphics(session_, port);
}

void GraphDesktop::SaveGraphics() {
    QtGraphSavePort port(session_, graph_.Canvas(), mainWindow_);
    vesk::SaveGraphics(session_, port);
}

void GraphDesktop::ShowColours() {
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
