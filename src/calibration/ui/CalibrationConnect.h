#pragma once

// Puts the calibration windows on the desktop: the menu and button that open
// them, the host's named windows, the colour scheme's list and the hooks of
// the calibration store. Header-only, so that the desktop program (which
// owns the services) links it without a cycle between the libraries.

#include "app/Logs.h"
#include "app/RunControl.h"
#include "app/ui/DesktopHost.h"
#include "app/ui/DesktopServices.h"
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
    for (const auto& [name, window] : desk->Windows()) {
        host.RegisterWindow(name, window);
        QDialog* w = window;
        scheme.Register(name, [w]() -> QWidget* { return w; });
    }
    services.RegisterModal(kCalibration, [desk] { desk->ShowModal(kCalibration); });
    services.RegisterModeless(kCalKitForm, [desk] { desk->ShowModeless(kCalKitForm); });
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
