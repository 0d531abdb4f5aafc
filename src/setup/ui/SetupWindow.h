#pragma once

#include "core/ProcedureRunner.h"

#include <QDialog>

#include <functional>
#include <string>

namespace vesk {

struct Session;

// What the set-up windows use of the desktop besides the session.
struct SetupContext {
    Session& session;
    // The main window shows its button colours and display buttons again.
    std::function<void()> syncMainWindow;
    // The main window's UpdateDisplayButtons.
    std::function<void()> updateDisplayButtons;
    // Opens a document with the desktop's program for it.
    std::function<void(const std::string&)> shellOpen;
};

// A set-up window: a modeless dialog named after the window, with its
// caption, that shows its Qt-free record in Refresh and forwards the user's
// actions to the set-up procedures. Its close box runs CloseBox. Registered
// with the host by name, it shows its record again whenever a procedure run
// from any window may have changed it.
class SetupWindow : public QDialog, public ProcedureRunner {
    Q_OBJECT

public:
    // The window's caption is its row's (core/WindowTable.cpp).
    SetupWindow(SetupContext& context, const char* name, QWidget* parent);
    void Refresh() override = 0;

protected:
    Session& S() { return context_.session; }
    SetupContext& Context() { return context_; }
    virtual void CloseBox() = 0;
    // The cancel button (Esc); the close box's action unless it differs.
    virtual void CloseButton() { CloseBox(); }
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Esc: the cancel button's action
    // After the other windows, the main window shows what the procedure changed.
    void AfterOtherWindows() override;

private:
    SetupContext& context_;
};

} // namespace vesk
