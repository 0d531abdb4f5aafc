#include "app/ui/DesktopHost.h"

#include "app/ui/Form1.h"
#include "app/ui/MessageWindows.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QStringList>
#include <QTimer>

namespace vesk {

namespace {

// Message texts break their lines with carriage returns.
QString BoxText(const std::string& text) {
    QString t = QString::fromStdString(text);
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    return t;
}

QMessageBox::Icon BoxIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

} // namespace

QString DesktopHost::AppTitle() {
    return QStringLiteral("VeskVNA2");
}

void DesktopHost::AttachMainWindow(Form1* form) {
    form_ = form;
    RegisterWindow("Form1", form);
}

void DesktopHost::RegisterWindow(const std::string& name, QWidget* window) {
    windows_[name] = window;
}

QWidget* DesktopHost::Window(const std::string& name) const {
    auto it = windows_.find(name);
    return it == windows_.end() ? nullptr : it->second.data();
}

MsgResult DesktopHost::MsgBox(const std::string& text, const std::string& caption,
                              MsgButtons buttons, MsgIcon icon) {
    QMessageBox box(BoxIcon(icon), caption.empty() ? AppTitle() : QString::fromStdString(caption),
                    BoxText(text), QMessageBox::NoButton,
                    form_ && form_->isVisible() ? form_ : nullptr);
    struct Choice {
        QMessageBox::StandardButton button;
        MsgResult result;
    };
    std::vector<Choice> choices;
    switch (buttons) {
    case MsgButtons::OK:
        choices = {{QMessageBox::Ok, MsgResult::OK}};
        break;
    case MsgButtons::OKCancel:
        choices = {{QMessageBox::Ok, MsgResult::OK}, {QMessageBox::Cancel, MsgResult::Cancel}};
        break;
    case MsgButtons::AbortRetryIgnore:
        choices = {{QMessageBox::Abort, MsgResult::Abort},
                   {QMessageBox::Retry, MsgResult::Retry},
                   {QMessageBox::Ignore, MsgResult::Ignore}};
        break;
    case MsgButtons::YesNoCancel:
        choices = {{QMessageBox::Yes, MsgResult::Yes},
                   {QMessageBox::No, MsgResult::No},
                   {QMessageBox::Cancel, MsgResult::Cancel}};
        break;
    case MsgButtons::YesNo:
        choices = {{QMessageBox::Yes, MsgResult::Yes}, {QMessageBox::No, MsgResult::No}};
        break;
    case MsgButtons::RetryCancel:
        choices = {{QMessageBox::Retry, MsgResult::Retry},
                   {QMessageBox::Cancel, MsgResult::Cancel}};
        break;
    }
    QMessageBox::StandardButtons all;
    for (const Choice& c : choices)
        all |= c.button;
    box.setStandardButtons(all);
    box.setDefaultButton(choices.front().button);
    const int pressed = box.exec();
    for (const Choice& c : choices)
        if (pressed == c.button) return c.result;
    // Closed by its close box: the cancelling answer where there is one.
    for (const Choice& c : choices)
        if (c.result == MsgResult::Cancel || c.result == MsgResult::No) return c.result;
    return choices.back().result;
}

std::string DesktopHost::InputBox(const std::string& prompt, const std::string& title,
                                  const std::string& defaultText) {
    bool ok = false;
    QString answer = QInputDialog::getText(
        form_, title.empty() ? AppTitle() : QString::fromStdString(title), BoxText(prompt),
        QLineEdit::Normal, QString::fromStdString(defaultText), &ok);
    return ok ? answer.toStdString() : std::string{};
}

QString DesktopHost::QtFilter(const std::string& filter, int index, QString* selected) {
    const QStringList parts = QString::fromStdString(filter).split('|');
    QStringList entries;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty()) continue;
        // "cal_files(*.cal)" with its pattern list "*.cal" in Qt's form.
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        entries << parts[i] + " [" + patterns + "] (" + patterns + ")";
    }
    if (selected && index >= 1 && index <= entries.size()) *selected = entries[index - 1];
    return entries.join(";;");
}

std::string DesktopHost::OpenFileDialog(const std::string& title, const std::string& filter,
                                        const std::string& initialDir) {
    QString name = QFileDialog::getOpenFileName(form_, QString::fromStdString(title),
                                                QString::fromStdString(initialDir),
                                                QtFilter(filter, 1, nullptr));
    return name.toStdString();
}

std::string DesktopHost::SaveFileDialog(const std::string& title, const std::string& filter,
                                        const std::string& initialDir,
                                        const std::string& defaultName) {
    QString dir = QString::fromStdString(initialDir);
    if (!defaultName.empty()) dir += "/" + QString::fromStdString(defaultName);
    QString name = QFileDialog::getSaveFileName(form_, QString::fromStdString(title), dir,
                                                QtFilter(filter, 1, nullptr));
    return name.toStdString();
}

void DesktopHost::SetStatusPanel(int panel, const std::string& text) {
    if (form_) form_->SetPanelText(panel, QString::fromStdString(text));
}

std::string DesktopHost::StatusPanel(int panel) const {
    return form_ ? form_->PanelText(panel).toStdString() : std::string{};
}

void DesktopHost::DoEvents() {
    if (form_) form_->Sync();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void DesktopHost::SetTimerEnabled(TimerId timer, bool enabled) {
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
        if (!form_->isVisible()) form_->ApplyGeometry();
        form_->Sync();
    }
    w->show();
    w->raise();
    // Painted at once: the caller may keep the thread busy for a while.
    w->repaint();
}

void DesktopHost::HideWindow(const std::string& name) {
    QWidget* w = Window(name);
    if (!w) return;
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
    if (auto* progress = qobject_cast<EepromDataWindow*>(w)) {
        progress->SetProgress(value, max);
    } else if (auto* bar = w ? w->findChild<QProgressBar*>("ProgressBar1") : nullptr) {
        // Any other window's own bar of that name.
        bar->setMaximum(max);
        bar->setValue(value);
    }
}

void DesktopHost::RedrawGraphs() {
    if (redraw_) redraw_();
}

void DesktopHost::Beep() {
    QApplication::beep();
}

void DesktopHost::EndProgram() {
    if (ending_) return;
    ending_ = true;
    if (quit_) {
        quit_();
        return;
    }
    // Once control is back in the event loop; closing the windows first
    // would ask the close box's question.
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
}

} // namespace vesk
