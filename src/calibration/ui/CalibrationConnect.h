#pragma once

// Puts the calibration windows on the desktop: the menu and button that open
// them, the host's named windows, the colour scheme's list and the hooks of
// the calibration store. Header-only, so that the desktop program (which
// owns the services) links it without a cycle between the libraries.

#include "app/Logs.h"
#include "app/RunControl.h"
#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopServices.h"
#include "app/ui/DesktopWindow.h"
#include "calibration/CalWindow.h"
#include "calibration/CalibrationStore.h"
#include "calibration/ui/CalibrationDesktop.h"
#include "core/CalibrationWindowNames.h"
#include "graph/ui/SchemePainter.h"
#include "session/Session.h"

#include <QDialog>

namespace vesk {

inline void ConnectCalibrationWindows(Session& s, DesktopServices& services, DesktopHost& host,
                                      QtSchemeTarget& scheme, QWidget* owner,
                                      std::function<void()> resyncMain) {
    auto* desk = new CalibrationDesktop(s, owner, resyncMain);
    // The program opens the others itself, through the calibration store.
    for (const auto& [name, window] : desk->Windows()) {
        std::function<void()> show;
        if (name == kCalibration) show = [desk] { desk->ShowModal(kCalibration); };
        if (name == kCalKitForm) show = [desk] { desk->ShowModeless(kCalKitForm); };
        RegisterDesktopWindow({host, services, scheme}, name, window, show);
    }
    services.OnSetCalButtons = [desk] { desk->SetCalButtons(); };
    CalibrationStore& st = s.calStore;
    st.WriteCalCompleteLog = [&s] { vesk::WriteCalCompleteLog(s); };
    st.ResetCalStepButtons = [&s] { vesk::ResetCalStepButtons(s); };
    st.UpdateDisplayButtons = [&s, resyncMain] {
        vesk::UpdateDisplayButtons(s);
        if (resyncMain) resyncMain();
    };
}

} // namespace vesk
