/*
 * Gives the desktop the services that InstrumentServices leaves open. Three name-keyed tables of
 * callbacks (modal shows, modeless shows and menu commands) are filled by other subsystems, and
 * ShowModal, ShowModeless and MenuCommand look names up in them. Graph calls go to the session's
 * free graph functions; the attached GraphDesktop is used only to refresh the marker window and to
 * set the default scheme, and both steps are skipped while none is attached. Shell opening, screen
 * queries and the busy cursor go to Qt, and the file dialogs go to the DesktopHost.
 */
#include "app/ui/DesktopServices.h"

#include "app/ui/DesktopHost.h"

#include "core/saveload/FileErrors.h"
#include "graph/Graph.h"
#include "graph/GraphInteraction.h"
#include "graph/ui/AdjMarkersWindow.h"
#include "graph/ui/GraphDesktop.h"
#include "graph/ui/GraphInput.h"
#include "session/Session.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace vesk {

DesktopServices::DesktopServices(Session& session, DesktopHost& host)
    : InstrumentServices(session), desktop_(host) {}

DesktopServices::~DesktopServices() {
    // SetBusyPointer leaves at most one override cursor pushed, so it is popped here only if it is
    // still set, keeping Qt's cursor stack balanced.
    if (busy_) QApplication::restoreOverrideCursor();
}

void DesktopServices::RegisterModal(const std::string& w, std::function<void()> show) {
    // Registering a name again replaces its earlier show.
    modal_[w] = std::move(show);
}

void DesktopServices::RegisterModeless(const std::string& w, std::function<void()> show) {
    modeless_[w] = std::move(show);
}

std::vector<std::string> DesktopServices::WindowNames() const {
    std::vector<std::string> names;
    // Modal names come first, then modeless, each in the map's sorted order; a name registered
    // both ways is listed twice.
    for (const auto* shows : {&modal_, &modeless_})
        for (const auto& entry : *shows)
            names.push_back(entry.first);
    return names;
}

void DesktopServices::RegisterMenuCommand(const std::string& item, std::function<void()> run) {
    menu_[item] = std::move(run);
}

void DesktopServices::ShowModal(const std::string& window) {
    // An unregistered name does nothing, as in ShowModeless and MenuCommand.
    if (auto it = modal_.find(window); it != modal_.end()) it->second();
}

void DesktopServices::ShowModeless(const std::string& window) {
    if (auto it = modeless_.find(window); it != modeless_.end()) it->second();
}

void DesktopServices::MenuCommand(const std::string& item) {
    if (auto it = menu_.find(item); it != menu_.end()) it->second();
}

std::string DesktopServices::ProgramFolder() {
    // An empty folder, as after SetProgramFolder(""), falls back to the base class's answer.
    return programFolder_.empty() ? AppServices::ProgramFolder() : programFolder_;
}

void DesktopServices::RedrawGraphs(bool keepMarkers) {
    vesk::RedrawGraphs(session_, keepMarkers);
}

void DesktopServices::InPlaceEditStep() {
    vesk::InPlaceEditStep(session_);
}

void DesktopServices::ResetMarkerTraces() {
    vesk::ResetMarkerTraces(session_);
    // The marker window's trace buttons now read "Data".
    if (graph_) graph_->Input().AdjMarkers().Refresh();
}

void DesktopServices::SaveMarkerPoints() {
    vesk::SaveMarkerPoints(session_);
}

void DesktopServices::UpdateActiveChannelLabels() {
    vesk::UpdateActiveChannelLabels(session_);
}

void DesktopServices::SetDefaultScheme() {
    if (graph_) graph_->SetDefaultScheme();
}

void DesktopServices::ShellOpen(const std::string& path) {
    // The callers show what is thrown, so a desktop without a viewer for the
    // file does not leave the user wondering why nothing opened.
    const QString file = QString::fromStdString(path);
    // Checking existence first lets the message tell a missing file apart from a file no desktop
    // program can open.
    if (!QFileInfo::exists(file))
        throw std::runtime_error("File not found: " + ShownFileName(path));
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file)))
        throw std::runtime_error("No program on this desktop could open " + ShownFileName(path));
}

void DesktopServices::ScreenSizeTwips(double& width, double& height) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, 1024 by 768 pixels is assumed, giving 15360 by 11520 twips.
    const QSize size = screen ? screen->size() : QSize(1024, 768);
    // Fifteen twips per pixel, so 1920 by 1080 pixels becomes 28800 by 16200 twips.
    width = size.width() * 15.0;
    height = size.height() * 15.0;
}

double DesktopServices::ScreenPixelRatio() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

double DesktopServices::FontScale() {
    // The desktop's font resolution (QT_FONT_DPI) scales the whole desktop:
    // Qt takes it into the pixel ratio and answers the screen's own
    // resolution; the part of it that the screen's logical resolution does
    // not already hold, at most the pixel ratio that holds it.
    bool given = false;
    const int fontDpi = qEnvironmentVariableIntValue("QT_FONT_DPI", &given);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Returns 1.0 when QT_FONT_DPI is unset or not positive, when there is no screen, or when the
    // logical resolution is not positive.
    if (!given || fontDpi <= 0 || !screen || screen->logicalDotsPerInchY() <= 0) return 1.0;
    const double scale = fontDpi / screen->logicalDotsPerInchY();
    // The scale is clamped between 1 and the pixel ratio. For example, QT_FONT_DPI=144 at a
    // logical 96 dpi gives 1.5; this stays 1.5 at pixel ratio 2 but becomes 1.0 at ratio 1.
    return std::clamp(scale, std::min(1.0, screen->devicePixelRatio()),
                      std::max(1.0, screen->devicePixelRatio()));
}

void DesktopServices::SetBusyPointer(bool busy) {
    // Only a change of state pushes or pops the cursor, so repeated calls with true never stack
    // extra override cursors.
    if (busy == busy_) return;
    busy_ = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

std::string DesktopServices::OpenFileDialog(const std::string& filter, int filterIndex,
                                            const std::string& initialDir) {
    return desktop_.OpenFileDialog("Open", filter, filterIndex, initialDir);
}

std::string DesktopServices::SaveFileDialog(const std::string& filter, int filterIndex,
                                            const std::string& initialDir) {
    // No default file name is proposed; the dialog's caption is "Save As", as "Open" is for the
    // open dialog above.
    return desktop_.SaveFileDialog("Save As", filter, filterIndex, initialDir, {});
}

} // namespace vesk
