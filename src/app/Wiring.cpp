/*
 * Fills the callbacks that the instrument settings and measurement layers call with lambdas that
 * write into the session's window records or call the app layer, so those layers never reach a
 * window directly. Each lambda holds references to `s` or `services`, so both must outlive the
 * callbacks.
 */
#include "app/Wiring.h"

#include "app/AppServices.h"
#include "app/RunControl.h"

#include "core/CalibrationWindowNames.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/WindowState.h"
#include "instrument/Settings.h"
#include "measure/MeasureState.h"
#include "session/Session.h"
#include "session/WindowStates.h"

namespace vesk {

void ConnectMainWindow(Session& s, AppServices& services) {
    InstrumentEcho& echo = s.instrumentEcho;
    echo.UpdateTrigButtons = [&s] { UpdateTrigButtons(s); };
    // These text echoes change only a text slot of a window record; no widget is touched here.
    echo.CalDwellText = [&s](const std::string& t) {
        s.windows.Calibration.Text[CalibrationWindowState::DwellBox] = t;
    };
    echo.EnhanceDwellText = [&s](const std::string& t) {
        s.windows.EnhancePara.Text[EnhanceParaState::CWDwellBox] = t;
    };
    echo.EnhanceSettlingText = [&s](const std::string& t) {
        s.windows.EnhancePara.Text[EnhanceParaState::SettlingBox] = t;
    };
    echo.CalLevelText = [&s](const std::string& t) {
        s.windows.Calibration.Text[CalibrationWindowState::LevelBox] = t;
    };
    s.measure.StopMeasurementClick = [&s] { StopMeasurement_Click(s); };
    s.measure.ShowCalibration = [&services] { services.ShowModal(kCalibration); };
}

} // namespace vesk
