#include "app/ui/DesktopWindow.h"

#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopServices.h"
#include "core/WindowTable.h"
#include "graph/ui/SchemePainter.h"

#include <string>

namespace vesk {

void RegisterDesktopWindow(const DesktopRegisters& at, const std::string& name, QWidget* window,
                           std::function<void()> show, std::function<void()> refresh) {
    RegisterRowWindow(at.scheme, name, window);
    RegisterOnDesktop(at, name, window, std::move(show), std::move(refresh));
}

void RegisterOnDesktop(const DesktopRegisters& at, const std::string& name, QWidget* window,
                       std::function<void()> show, std::function<void()> refresh) {
    const WindowRow& row = RowOfWindow(name);
    at.host.RegisterWindow(name, window, std::move(refresh));
    if (!show) return;
    if (row.modal)
        at.services.RegisterModal(name, std::move(show));
    else
        at.services.RegisterModeless(name, std::move(show));
}

} // namespace vesk
