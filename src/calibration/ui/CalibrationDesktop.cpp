#include "calibration/ui/CalibrationDesktop.h"

#include "calibration/CalWindow.h"
#include "calibration/CalibrationStore.h"
#include "calibration/ui/CalibrationWindow.h"
#include "calibration/ui/KitWindows.h"
#include "session/Session.h"

namespace vesk {

CalibrationDesktop::CalibrationDesktop(Session& session, QWidget* owner,
                                       std::function<void()> resyncMain)
    : QObject(owner), session_(session), resyncMain_(std::move(resyncMain)) {
    calibration_ = new CalibrationWindow(session, owner);
    windows_["Calibration"] = calibration_;
    windows_["MatchCal"] = new StepWindow(session, StepWindow::Kind::Match, owner);
    windows_["ShortCal"] = new StepWindow(session, StepWindow::Kind::ShortOpen, owner);
    windows_["OpenCal"] = new StepWindow(session, StepWindow::Kind::Open, owner);
    windows_["ThruCalForm"] = new StepWindow(session, StepWindow::Kind::Thru, owner);
    windows_["Iso_Info"] = new IsoInfoWindow(owner);
    windows_["TDR_Freq_settings"] = new TdrFreqSettingsWindow(session, owner);
    windows_["CalKitForm"] = new CalKitFormWindow(
        session, [this] { ShowModeless("NewCalKit"); }, owner);
    windows_["NewCalKit"] = new NewCalKitWindow(session, owner);
    for (auto& [name, w] : windows_) {
        w->setWindowFlag(Qt::Window, true);
        w->hide();
    }

    CalibrationStore& st = session.calStore;
    st.ShowModal = [this](const std::string& name) { ShowModal(name); };
    st.StepStateChanged = [this] { RefreshAll(); };
    st.CalibrationClosed = [this] {
        if (resyncMain_) resyncMain_();
    };
}

namespace {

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
    if (it == windows_.end()) return;
    if (name == "Calibration") EnsureCalibrationLoaded(session_);
    RefreshAll();
    RefreshWindow(it->second);
    it->second->exec();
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
    RefreshWindow(calibration_);
}

} // namespace vesk
