#include "app/ui/DesktopProgram.h"

#include "app/RunControl.h"
#include "app/Wiring.h"
#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/DesktopWindow.h"
#include "app/ui/Form1.h"
#include "app/ui/MessageWindows.h"

#include "calibration/ui/CalibrationConnect.h"
#include "core/GraphWindowNames.h"
#include "core/WindowNames.h"
#include "core/WindowTable.h"
#include "core/ui/ButtonCaptions.h"
#include "core/ui/WindowPattern.h"
#include "files/ui/FilesDesktop.h"
#include "graph/Graph.h"
#include "graph/ui/GraphDesktop.h"
#include "graph/ui/GraphInput.h"
#include "graph/ui/GraphWidget.h"
#include "graph/ui/SchemePainter.h"
#include "instrument/Demo.h"
#include "instrument/DemoState.h"
#include "instrument/FtDriver.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "setup/ui/SetupDesktop.h"
#include "siggen/ui/SigGenDesktop.h"

#include <QApplication>
#include <QIcon>

namespace vesk {

DesktopProgram::DesktopProgram(DesktopHost& host, Clock& clock, FtDriver* driver)
    : host_(host), session_(std::make_unique<Session>(host, clock)) {
    InstallWindowPattern();
    // The program's own application: its style draws the readable captions.
    InstallReadableButtonCaptions();
    // Every window shows the program's icon (Qt renders it through its SVG
    // plugin; without one the windows go without).
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/veskvna2.svg")));
    Session& s = *session_;
    demo_ = std::make_unique<DemoEmulator>(s);
    s.usbLink.driver = driver;
    s.usbLink.demo = demo_.get();
    services_ = std::make_unique<DesktopServices>(s, host);
    ConnectMainWindow(s, *services_);
    form_ = std::make_unique<Form1>(s, *services_, host);
    ConnectGraph();
}

void DesktopProgram::ConnectGraph() {
    Session& s = *session_;
    DesktopServices& services = *services_;
    Form1& form = *form_;

    // The graph picture takes PicGraph's place; while it lives it is what the
    // graph draws on and what the sweep loops hand their points to.
    graph_ = new GraphWidget(s);
    form.SetGraphWidget(graph_);
    graphDesktop_ = std::make_unique<GraphDesktop>(s, *graph_, &form);
    GraphDesktop& desk = *graphDesktop_;
    services.AttachGraph(&desk);
    // The loops' redraws keep the markers where they stand; a search or the
    // marker window's Apply places them afresh.
    host_.SetRedrawHandler([&s](bool keepMarkers) { RedrawGraphs(s, keepMarkers); });

    services.RegisterMenuCommand("Printgraphics", [&desk] { desk.PrintGraphics(); });
    services.RegisterMenuCommand("SaveGraphics", [&desk] { desk.SaveGraphics(); });
    services.RegisterMenuCommand("UserLabel", [&desk] { desk.ShowLabel(); });

    // The scheme (which the graph's desktop gives the main window itself)
    // leaves the display and trigger buttons to their state; the main window
    // shows them after the scheme has painted it.
    QtSchemeTarget& scheme = desk.Scheme();
    scheme.OnUpdateDisplayButtons = [&s, &form] {
        UpdateDisplayButtons(s);
        form.Resync();
    };
    scheme.OnUpdateTrigButtons = [&s, &form] {
        UpdateTrigButtons(s);
        form.Resync();
    };

    const DesktopRegisters at{host_, services, scheme};
    // The main window's own windows: the message windows show their names as
    // their texts, their rows' captions above; the demonstration chooser is
    // made (and loaded: its load makes the second demonstration the choice)
    // when it is first painted or shown, as any reference to it would.
    for (const char* name :
         {kUpdatingWindow, kUpdating2Window, kShuttingDownWindow, kSweepStoppingWindow})
        RegisterDesktopWindow(at, name, new MessageWindow(name, WindowCaption(name), name, &form));
    RegisterDesktopWindow(at, kEepromData, new EepromDataWindow(&form));
    RegisterDesktopWindow(
        at, kDemoSelect,
        [this, &s]() -> QWidget& {
            if (!demoSelect_) {
                demoSelect_ = std::make_unique<DemoSelectWindow>(s);
                DemoSelectLoad(s);
            }
            return *demoSelect_;
        },
        [](QWidget& window) {
            auto& chooser = static_cast<DemoSelectWindow&>(window);
            chooser.Sync();
            chooser.exec();
        });
    for (const GraphDesktop::Window& w : desk.Windows())
        RegisterOnDesktop(at, w.name, w.window, w.show);
    for (const FilesWindowShow& w : FilesWindowShows(CreateFilesWindows(s, &form)))
        RegisterDesktopWindow(at, w.window->objectName().toStdString(), w.window, w.show);
    ConnectCalibrationWindows(s, services, host_, scheme, &form, [&form] { form.Resync(); });
    const auto* sigGen = new SigGenDesktop(s, &form); // the main window owns it
    for (const SigGenDesktop::Entry& e : sigGen->Entries())
        RegisterDesktopWindow(at, e.name, e.window, e.show);

    // Dragging a marker moves it in the marker dialog too.
    desk.Input().OnMarkersSetLoad = [&services] { services.MarkersSetLoad(); };
    ConnectSetupWindows(s, host_, services, desk, form);
}

DesktopProgram::~DesktopProgram() {
    // Nothing may reach the graph or the session once they start to go.
    host_.SetRedrawHandler({});
    services_->AttachGraph(nullptr);
    graphDesktop_.reset();
    form_.reset();
}

StartUpResult DesktopProgram::Start() {
    const StartUpResult result = Form_Load(*session_, *services_);
    if (!host_.Ending()) form_->Sync();
    return result;
}

} // namespace vesk
