#pragma once

// The colour scheme on the desktop's windows: palettes by the rules of
// SetDefaultScheme, for the windows registered by name.

#include "graph/ColourSchemeLogic.h"

#include <QColor>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QWidget;

namespace vesk {

struct WindowRow;

// Marks a widget as a picture box: the scheme leaves its colours alone.
inline constexpr const char* kPictureBoxProperty = "pictureBox";

// Paints one window (and its controls) by a rule, with the main window's
// highlighted buttons (by control name) in `highlight`.
void PaintWindowScheme(QWidget* window, const WindowScheme& rule, const QColor& background,
                       const QColor& button, const std::map<std::string, bool>& highlighted = {},
                       const QColor& highlight = QColor());

class QtSchemeTarget final : public SchemeTarget {
public:
    explicit QtSchemeTarget(Session& session) : session_(session) {}

    // The window of a name; the function creates it (hidden) when needed.
    void Register(const std::string& name, std::function<QWidget*()> window);
    // The names registered, for the check that every window table row is.
    std::vector<std::string> Names() const;

    void PaintWindow(const WindowScheme& window, std::int32_t background,
                     std::int32_t button) override;
    void ColourFormUpdate() override;
    void UpdateDisplayButtons() override;
    void UpdateTrigButtons() override;

    // What the colours window and the main window do on those calls.
    std::function<void()> OnColourFormUpdate, OnUpdateDisplayButtons, OnUpdateTrigButtons;

private:
    Session& session_;
    std::map<std::string, std::function<QWidget*()>> windows_;
};

// Makes `window` a window of its own, captioned as its row
// (core/WindowTable.h) says. Returns the row. A name without a row is the
// program's own mistake: it throws std::logic_error naming the table.
const WindowRow& MakeRowWindow(const std::string& name, QWidget* window);

// The part of a window's registration that needs nothing of the desktop's
// host and services, so that the graph's own desktop does it too:
// MakeRowWindow, and `scheme` paints it when its row is painted. Returns the
// row. The desktop registers the rest (RegisterDesktopWindow,
// app/ui/DesktopWindow.h).
const WindowRow& RegisterRowWindow(QtSchemeTarget& scheme, const std::string& name,
                                   QWidget* window);

} // namespace vesk
