/*
 * Builds every calibration window once, hidden, and keeps it by name for the program's life. The
 * calibration store's hooks are wired here: ShowModal opens a window modally, StepStateChanged
 * repaints whichever windows are shown, and CalibrationClosed resynchronises the main window.
 * Modal showing repaints both before and after exec, because the general repaint skips hidden
 * windows. That includes the one about to open.
 */
#include "calibration/ui/CalibrationDesktop.h"

#include "calibration/CalWindow.h"
#include "calibration/CalibrationStore.h"
#include "calibration/ui/CalibrationWindow.h"
#include "calibration/ui/KitWindows.h"
#include "core/CalibrationWindowNames.h"
#include "session/Session.h"

namespace vesk {

CalibrationDesktop::CalibrationDesktop(Session& session, QWidget* owner,
                                       std::function<void()> resyncMain)
    : QObject(owner), session_(session), resyncMain_(std::move(resyncMain)) {
    calibration_ = new CalibrationWindow(session, owner);
    windows_[kCalibration] = calibration_;
    windows_[kMatchCal] = new StepWindow(session, StepWindow::Kind::Match, owner);
    windows_[kShortCal] = new StepWindow(session, StepWindow::Kind::ShortOpen, owner);
    windows_[kOpenCal] = new StepWindow(session, StepWindow::Kind::Open, owner);
    windows_[kThruCalForm] = new StepWindow(session, StepWindow::Kind::Thru, owner);
    windows_[kIsoInfo] = new IsoInfoWindow(owner);
    windows_[kTdrFreqSettings] = new TdrFreqSettingsWindow(session, owner);
    // The kit list opens the kit editor without blocking, through this object.
    windows_[kCalKitForm] =
        new CalKitFormWindow(session, [this] { ShowModeless(kNewCalKit); }, owner);
    windows_[kNewCalKit] = new NewCalKitWindow(session, owner);
    for (auto& [name, w] : windows_)
        w->hide();

    CalibrationStore& st = session.calStore;
    st.ShowModal = [this](const std::string& name) { ShowModal(name); };
    st.StepStateChanged = [this] { RefreshAll(); };
    st.CalibrationClosed = [this] {
        if (resyncMain_) resyncMain_();
    };
}

namespace {

// Repaints one window from the session state, chosen by its class. The isolation note has no
// state, so it matches no cast and is left as it is.
void RefreshWindow(QDialog* w) {
    if (auto* c = qobject_cast<CalibrationWindow*>(w)) c->Refresh();
    if (auto* step = qobject_cast<StepWindow*>(w)) step->Refresh();
    if (auto* tdr = qobject_cast<TdrFreqSettingsWindow*>(w)) tdr->Refresh();
    if (auto* kits = qobject_cast<CalKitFormWindow*>(w)) kits->Refresh();
    if (auto* editor = qobject_cast<NewCalKitWindow*>(w)) editor->Refresh();
}

} // namespace

void CalibrationDesktop::RefreshAll() {
    // Only what is on the screen: a window's load runs at its first showing.
    for (auto& [name, w] : windows_)
        if (w->isVisible()) RefreshWindow(w);
}

void CalibrationDesktop::ShowModal(const std::string& name) {
    auto it = windows_.find(name);
    // A name that was never built shows nothing.
    if (it == windows_.end()) return;
    // OpenCalibration runs before any repaint, so the window first shows the state it prepares.
    if (name == kCalibration) OpenCalibration(session_);
    RefreshAll();
    // The window is still hidden here, so RefreshAll passed it over.
    RefreshWindow(it->second);
    it->second->exec();
    // Runs after exec returns, so windows left open show what the modal one changed.
    RefreshAll();
}

void CalibrationDesktop::ShowModeless(const std::string& name) {
    auto it = windows_.find(name);
    if (it == windows_.end()) return;
    RefreshWindow(it->second);
    it->second->show();
    it->second->raise();
}

void CalibrationDesktop::SetCalButtons() {
    // The file reader has written the window's controls: its load has run.
    EnsureCalibrationLoaded(session_);
    vesk::SetCalButtons(session_);
    // Repainted directly, since the calibration window may be hidden and RefreshAll would skip it.
    RefreshWindow(calibration_);
}

} // namespace vesk
