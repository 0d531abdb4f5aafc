#pragma once

namespace vesk {

class DesktopHost;
class DesktopServices;
class Form1;
class GraphDesktop;
struct Session;

// Builds the set-up windows (display, enhancement, memory, markers, limit
// lines, time-domain options) as children of the main window, runs their
// loads, and connects them: opened by their main-window buttons, found by
// name by the host and the colour scheme, the limit reload and marker load
// routines of the state files, RestoreDisplay at the graph's mouse-up, and
// the embedding networks following a new sweep plan.
void ConnectSetupWindows(Session& session, DesktopHost& host, DesktopServices& services,
                         GraphDesktop& graph, Form1& mainWindow);

} // namespace vesk
