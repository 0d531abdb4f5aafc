#include "app/ui/DesktopWindow.h"

#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopServices.h"
#include "core/WindowTable.h"
#include "graph/ui/SchemePainter.h"

#include <QWidget>

#include <stdexcept>
#include <string>

namespace vesk {

void RegisterDesktopWindow(const DesktopRegisters& at, const std::string& name, QWidget* window,
                           std::function<void()> show, std::function<void()> refresh) {
    const WindowRow* row = FindWindowRow(name);
    if (!row)
        throw std::logic_error("The window \"" + name + "\" has no row in " + kWindowTableFile);
    window->setWindowFlag(Qt::Window, true);
    window->setWindowTitle(QString::fromUtf8(row->caption));
    at.host.RegisterWindow(name, window, std::move(refresh));
    if (row->paint.painted) at.scheme.Register(row->SchemeName(), [window] { return window; });
    if (!show) return;
    if (row->modal)
        at.services.RegisterModal(name, std::move(show));
    else
        at.services.RegisterModeless(name, std::move(show));
}

} // namespace vesk
