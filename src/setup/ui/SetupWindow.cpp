/*
 * Base for the set-up dialogs. It names and captions the window and makes it a modeless top-level
 * window. The close box and Esc run through Run to CloseBox and CloseButton. AfterOtherWindows
 * calls the main-window sync hook when the context has one.
 */
#include "setup/ui/SetupWindow.h"

#include "core/WindowTable.h"
#include "session/Session.h"

#include <QCloseEvent>

namespace vesk {

SetupWindow::SetupWindow(SetupContext& context, const char* name, QWidget* parent)
    : QDialog(parent), ProcedureRunner(context.session.host), context_(context) {
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(QString::fromUtf8(WindowCaption(name)));
    setModal(false);
    setWindowFlag(Qt::Window, true);
}

void SetupWindow::AfterOtherWindows() {
    if (context_.syncMainWindow) context_.syncMainWindow();
}

void SetupWindow::closeEvent(QCloseEvent* event) {
    // The window is only hidden: its controls keep the settings.
    event->ignore();
    Run([this] { CloseBox(); });
}

void SetupWindow::reject() {
    Run([this] { CloseButton(); });
}

} // namespace vesk
