#pragma once

// Puts a window of the window table (core/WindowTable.h) on the desktop.

#include <functional>
#include <string>

class QWidget;

namespace vesk {

class DesktopHost;
class DesktopServices;
class QtSchemeTarget;

// Where the desktop's windows are registered.
struct DesktopRegisters {
    DesktopHost& host;
    DesktopServices& services;
    QtSchemeTarget& scheme;
};

// Registers the window named `name` as its row says: a window of its own,
// captioned as the row says; the host finds it by name (and runs `refresh`,
// if given, to show its record again); the colour scheme paints it when its
// row is painted; the services show it with `show`, if given, modally when
// its row is modal. A name without a row is the program's own mistake: it
// throws std::logic_error naming the table.
void RegisterDesktopWindow(const DesktopRegisters& at, const std::string& name, QWidget* window,
                           std::function<void()> show = {}, std::function<void()> refresh = {});

// The same for a window made on first use: `make` makes (and loads) it the
// first time it is called and returns it after. The host finds it once it is
// made; the colour scheme's painting makes it, as showing it through the
// services does, and `show` shows the window made.
void RegisterDesktopWindow(const DesktopRegisters& at, const std::string& name,
                           std::function<QWidget&()> make, std::function<void(QWidget&)> show);

// The rest of that for a window its own desktop has already made the window
// of its row and given to the colour scheme (RegisterRowWindow,
// graph/ui/SchemePainter.h: the graph's windows, whose desktop sits below
// the host and the services): the host and the services.
void RegisterOnDesktop(const DesktopRegisters& at, const std::string& name, QWidget* window,
                       std::function<void()> show = {}, std::function<void()> refresh = {});

} // namespace vesk
