#include "app/ui/DesktopApplication.h"

#include "core/Errors.h"
#include "core/Host.h"

#include <QWidget>
#include <QtDebug>

#include <exception>
#include <string>

namespace vesk {

namespace {

// The title of the window the receiver belongs to, or of the first window
// above it that has one (a menu's popup has none: its main window's is
// taken). Empty when there is none: the box then shows the program's title.
std::string CaptionOf(QObject* receiver) {
    QObject* o = receiver;
    while (o != nullptr && !o->isWidgetType())
        o = o->parent();
    for (QWidget* w = static_cast<QWidget*>(o); w != nullptr; w = w->parentWidget()) {
        QWidget* window = w->window();
        if (!window->windowTitle().isEmpty()) return window->windowTitle().toStdString();
        w = window;
    }
    return {};
}

} // namespace

DesktopApplication::DesktopApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool DesktopApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const RuntimeError& e) {
        ShowError(receiver, e.description);
    } catch (const std::exception& e) {
        ShowError(receiver, e.what());
    } catch (...) {
        ShowError(receiver, "Unexpected error");
    }
    return false;
}

void DesktopApplication::ShowError(QObject* receiver, const std::string& description) {
    qWarning("Run-time error in a window's handler: %s", description.c_str());
    if (host_ == nullptr) return;
    try {
        host_->MsgBox(description, CaptionOf(receiver), MsgButtons::OK, MsgIcon::Exclamation);
    } catch (...) {
        // The box itself failed: the warning above is all that can be told.
    }
}

} // namespace vesk
