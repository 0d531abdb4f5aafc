/*
 * Implements the host for the desktop program over Qt. Windows are registered by name, each with
 * an optional refresh callback that runs before the window is shown and, while it is visible, on
 * each RefreshWindows. Message, input and file boxes, status panels, timers and graph redraws go
 * through the main window set by AttachMainWindow; until then, calls that need it do nothing or
 * answer empty or false. EndProgram ends the program once, through a quit callback when one is
 * set, else by leaving the event loop.
 */
#include "app/ui/DesktopHost.h"

#include "app/ui/Form1.h"
#include "app/ui/MessageWindows.h"
#include "core/WindowNames.h"
#include "core/ui/FileDialogs.h"
#include "core/ui/MessageBoxes.h"
#include "core/ui/WindowPattern.h"

#include <QApplication>
#include <QDialog>
#include <QInputDialog>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

namespace vesk {

namespace {

// Message texts break their lines with carriage returns.
QString BoxText(const std::string& text) {
    // CRLF pairs are turned into one LF first; a lone CR is turned only after that, because doing
    // it the other way would turn each "\r\n" into two line breaks.
    QString t = QString::fromStdString(text);
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    return t;
}

} // namespace

QString DesktopHost::AppTitle() {
    return QStringLiteral("VeskVNA2");
}

void DesktopHost::AttachMainWindow(Form1* form) {
    form_ = form;
    RegisterWindow(kForm1, form);
}

// Registering a name again replaces its window, and an empty refresh drops any refresh the name
// had, so the window is then no longer refreshed.
void DesktopHost::RegisterWindow(const std::string& name, QWidget* window,
                                 std::function<void()> refresh) {
    windows_[name] = window;
    if (refresh)
        refreshes_[name] = std::move(refresh);
    else
        refreshes_.erase(name);
}

void DesktopHost::RefreshWindows() {
    // A refresh that leads to another procedure's handler does not start
    // a second round.
    if (refreshing_) return;
    refreshing_ = true;
    // Only visible windows are refreshed; a name that gives no window is skipped.
    for (const auto& [name, refresh] : refreshes_)
        if (QWidget* w = Window(name); w && w->isVisible()) refresh();
    refreshing_ = false;
}

QWidget* DesktopHost::Window(const std::string& name) const {
    auto it = windows_.find(name);
    // A name never registered gives null.
    return it == windows_.end() ? nullptr : it->second.data();
}

std::vector<std::string> DesktopHost::WindowNames() const {
    std::vector<std::string> names;
    for (const auto& entry : windows_)
        names.push_back(entry.first);
    return names;
}

MsgResult DesktopHost::MsgBox(const std::string& text, const std::string& caption,
                              MsgButtons buttons, MsgIcon icon) {
    // A box shown while a window that stays on top is up ("Shutting Down.
    // Please Wait." while the shut-down says its log failed) would open
    // under it: it stays on top too.
    const bool onTop = std::any_of(windows_.begin(), windows_.end(), [](const auto& named) {
        const QWidget* w = named.second.data();
        return w && w->isVisible() && w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
    // The box has the main window as parent only while that window is visible, and an empty
    // caption takes the program's title.
    return RunMessageBox(form_ && form_->isVisible() ? form_ : nullptr,
                         caption.empty() ? AppTitle() : QString::fromStdString(caption),
                         BoxText(text), buttons, icon, onTop);
}

std::string DesktopHost::InputBox(const std::string& prompt, const std::string& title,
                                  const std::string& defaultText) {
    bool ok = false;
    QString answer = QInputDialog::getText(
        form_, title.empty() ? AppTitle() : QString::fromStdString(title), BoxText(prompt),
        QLineEdit::Normal, QString::fromStdString(defaultText), &ok);
    // Cancel gives an empty string, the same as an accepted empty entry.
    return ok ? answer.toStdString() : std::string{};
}

std::string DesktopHost::OpenFileDialog(const std::string& title, const std::string& filter,
                                        int filterIndex, const std::string& initialDir) {
    // Only the chosen file name is kept from the dialog's result, and no default name is passed
    // when opening.
    return RunFileDialog({FileDialogMode::Open, title, filter, filterIndex, initialDir, {}, form_})
        .fileName;
}

std::string DesktopHost::SaveFileDialog(const std::string& title, const std::string& filter,
                                        int filterIndex, const std::string& initialDir,
                                        const std::string& defaultName) {
    return RunFileDialog(
               {FileDialogMode::Save, title, filter, filterIndex, initialDir, defaultName, form_})
        .fileName;
}

void DesktopHost::SetStatusPanel(int panel, const std::string& text) {
    if (form_) form_->SetPanelText(panel, QString::fromStdString(text));
}

std::string DesktopHost::StatusPanel(int panel) const {
    return form_ ? form_->PanelText(panel).toStdString() : std::string{};
}

void DesktopHost::DoEvents() {
    // The main window is synced before queued events, painting among them, are run.
    if (form_) form_->Sync();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void DesktopHost::SetTimerEnabled(TimerId timer, bool enabled) {
    // Without a main window the timer calls do nothing, and TimerEnabled answers false.
    if (!form_) return;
    QTimer* t = form_->Timer(timer);
    if (enabled)
        t->start();
    else
        t->stop();
}

bool DesktopHost::TimerEnabled(TimerId timer) const {
    return form_ && form_->Timer(timer)->isActive();
}

void DesktopHost::SetTimerInterval(TimerId timer, int ms) {
    if (form_) form_->Timer(timer)->setInterval(ms);
}

void DesktopHost::ShowWindow(const std::string& name) {
    QWidget* w = Window(name);
    if (!w) return;
    if (w == form_) {
        // Saved geometry is applied only when the main window is about to appear, so showing it
        // again while visible does not move it.
        if (!form_->isVisible()) form_->ApplyGeometry();
        form_->Sync();
    }
    // The refresh runs before showing, so the window appears with current contents.
    if (auto it = refreshes_.find(name); it != refreshes_.end()) it->second();
    // Painted at once: the caller may keep the thread busy for a while.
    ShowPainted(w);
}

void DesktopHost::HideWindow(const std::string& name) {
    QWidget* w = Window(name);
    if (!w) return;
    // A modal dialog is ended with done rather than hidden, so the loop running it returns.
    if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isModal())
        dialog->done(QDialog::Accepted);
    else
        w->hide();
}

bool DesktopHost::WindowVisible(const std::string& name) const {
    QWidget* w = Window(name);
    return w && w->isVisible();
}

void DesktopHost::SetProgress(const std::string& window, int value, int max) {
    QWidget* w = Window(window);
    // The EEPROM data window has its own progress display; any other window's goes to a child
    // progress bar named "ProgressBar1", and an unknown name or a window with neither is left
    // alone.
    if (auto* progress = qobject_cast<EepromDataWindow*>(w)) {
        progress->SetProgress(value, max);
    } else if (auto* bar =
                   w ? w->findChild<QProgressBar*>(QStringLiteral("ProgressBar1")) : nullptr) {
        // A window's own progress bar, shown as the loop goes.
        bar->setMaximum(max);
        // The maximum is set first because a value outside the bar's range is ignored: with a
        // maximum of 100, the value 150 for a new maximum of 200 would be dropped if it were set
        // first.
        bar->setValue(value);
    }
}

void DesktopHost::RedrawGraphs(bool keepMarkers) {
    // Nothing is redrawn until a redraw callback has been set.
    if (redraw_) redraw_(keepMarkers);
}

void DesktopHost::Beep() {
    QApplication::beep();
}

void DesktopHost::EndProgram() {
    // Calls after the first return at once.
    if (ending_) return;
    ending_ = true;
    // A quit callback, when set, takes over the ending; otherwise the event loop is told to exit
    // with 0 once control is back in it.
    if (quit_) {
        quit_();
        return;
    }
    // Once control is back in the event loop; closing the windows first
    // would ask the close box's question.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

} // namespace vesk
