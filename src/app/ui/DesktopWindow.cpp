/*
 * Puts window-table windows on the desktop. Each name's row is looked up in the window table, and
 * the row decides whether the services show the window modally or modelessly and whether the
 * colour scheme paints it. The host is always told the window by name so that ShowWindow and
 * RefreshWindows can reach it.
 */
#include "app/ui/DesktopWindow.h"

#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopServices.h"
#include "core/WindowTable.h"
#include "graph/ui/SchemePainter.h"

#include <string>

namespace vesk {

namespace {

// The services show the window as its row says: modal or modeless.
void Serve(DesktopServices& services, const WindowRow& row, const std::string& name,
           std::function<void()> show) {
    // The row's modal flag picks which of the services' two show tables receives the callback.
    if (row.modal)
        services.RegisterModal(name, std::move(show));
    else
        services.RegisterModeless(name, std::move(show));
}

} // namespace

void RegisterDesktopWindow(const DesktopRegisters& at, const std::string& name, QWidget* window,
                           std::function<void()> show, std::function<void()> refresh) {
    // Sets the window up for its row and gives it to the colour scheme before the host and
    // services learn it.
    RegisterRowWindow(at.scheme, name, window);
    RegisterOnDesktop(at, name, window, std::move(show), std::move(refresh));
}

void RegisterDesktopWindow(const DesktopRegisters& at, const std::string& name,
                           std::function<QWidget&()> make, std::function<void(QWidget&)> show) {
    const WindowRow& row = RowOfWindow(name);
    DesktopHost& host = at.host;
    auto made = [&host, name, make = std::move(make)]() -> QWidget* {
        QWidget& window = make();
        // Comparing with the host's entry means a window is set up and registered once; later
        // calls return the same widget untouched.
        if (host.Window(name) != &window) {
            MakeRowWindow(name, &window);
            host.RegisterWindow(name, &window);
        }
        return &window;
    };
    // Only painted rows go to the scheme, whose painting calls `made` and so creates the window.
    if (row.paint.painted) at.scheme.Register(row.SchemeName(), made);
    Serve(at.services, row, name, [made, show = std::move(show)] { show(*made()); });
}

void RegisterOnDesktop(const DesktopRegisters& at, const std::string& name, QWidget* window,
                       std::function<void()> show, std::function<void()> refresh) {
    const WindowRow& row = RowOfWindow(name);
    at.host.RegisterWindow(name, window, std::move(refresh));
    // Without `show` the host still finds the window, but the services cannot show it.
    if (show) Serve(at.services, row, name, std::move(show));
}

} // namespace vesk
