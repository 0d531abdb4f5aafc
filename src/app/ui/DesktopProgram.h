#pragma once

#include "app/StartUp.h"
#include "instrument/FtDriver.h"

#include <memory>

namespace vesk {

class Clock;
class DemoEmulator;
class DemoSelectWindow;
class DesktopHost;
class DesktopServices;
class Form1;
class FtDriver;
class GraphDesktop;
class GraphWidget;
struct Session;

// The desktop program put together: the session on the given host and
// clock, the USB bridge driver (none: every open fails) and the demo
// emulator behind the link, the services, the main window with its graph
// picture and message windows, and the graph's windows and commands. Start
// runs the main window's start-up.
class DesktopProgram {
public:
    DesktopProgram(DesktopHost& host, Clock& clock, FtDriver* driver);
    ~DesktopProgram();

    StartUpResult Start();

    Session& session() { return *session_; }
    DesktopServices& services() { return *services_; }
    Form1& form() { return *form_; }
    // "PicGraph", owned by the main window.
    GraphWidget& graph() { return *graph_; }
    GraphDesktop& graphDesktop() { return *graphDesktop_; }

private:
    void ConnectGraph();

    DesktopHost& host_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<DemoEmulator> demo_;
    std::unique_ptr<DesktopServices> services_;
    // The demonstration chooser, made on first use.
    std::unique_ptr<DemoSelectWindow> demoSelect_;
    std::unique_ptr<Form1> form_;
    GraphWidget* graph_ = nullptr;
    // Its windows and the graph's event filter go before the main window and
    // the graph picture they hang on.
    std::unique_ptr<GraphDesktop> graphDesktop_;
};

} // namespace vesk
