#pragma once

// The parts of the calibration window (calibration/CalWindow.h) that its
// files share, for those files alone.
//   CalWindow.cpp      the load, the options and check boxes, the button tables
//   CalPlanApply.cpp   "Apply" of the plan
//   CalSteps.cpp       the step buttons and the step windows

#include "calibration/CalibrationStore.h"
#include "calibration/Standards.h"
#include "core/CalibrationWindowNames.h"
#include "core/Host.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <optional>
#include <string>

namespace vesk::calwin {

inline constexpr const char* kWindow = kCalibration;

inline bool IsTdCount(int n) {
    return n == 512 || n == 1024 || n == 2048 || n == 4096;
}

inline CalibrationWindowState& Win(Session& s) {
    return s.windows.Calibration;
}

inline std::optional<CalType> Type(const Session& s) {
    return SelectedCalType(s);
}

inline bool IsType(const Session& s, CalType t) {
    return Type(s) == t;
}

inline void Info(Session& s, const std::string& text, const std::string& caption, MsgIcon icon) {
    s.host.MsgBox(text, caption, MsgButtons::OK, icon);
}

inline void DefaultCaptions(CalibrationWindowState& w) {
    w.M_Cal.Caption = "Load";
    w.S_Cal.Caption = "Short";
    w.O_Cal.Caption = "Open";
    w.Iso_Cal.Caption = "Isolation";
    w.Thru_Cal.Caption = "Through";
}

inline void ClearDone(CalibrationStore& st) {
    st.LoadDone = st.ShortDone = st.OpenDone = st.IsoDone = st.ThruDone = false;
}

inline bool CalInForce(const Session& s) {
    const CalibrationState& c = s.calibration;
    return c.Cal12Term || c.CalS21 || c.CalS11 || c.CalS11S21;
}

} // namespace vesk::calwin
