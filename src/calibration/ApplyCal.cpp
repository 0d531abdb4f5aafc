#include "calibration/ApplyCal.h"

#include "calibration/CalBackup.h"
#include "calibration/Solvers.h"
#include "core/NumberText.h"
#include "core/Session.h"
#include "measure/ErrorCorrection.h"

namespace vesk {

namespace {

constexpr const char* kCaption = "Apply Calibration";

bool Warn(Session& s, const char* text) {
    s.host.MsgBox(text, kCaption, MsgButtons::OK, MsgIcon::Exclamation);
    return false;
}

bool IsolationQuestion(Session& s) {
    return s.host.MsgBox("Isolation Not Done. Continue?", kCaption, MsgButtons::YesNo,
                         MsgIcon::None) == MsgResult::Yes;
}

// Whether the steps of the type are done, asking about a missing isolation
// step where the type has one worth asking about.
bool StepsComplete(Session& s, CalType type) {
    const CalibrationStore& st = s.calStore;
    const bool reflections = st.LoadDone && st.ShortDone && st.OpenDone;
    switch (type) {
    case CalType::S11:
        return reflections || Warn(s, "S11 Calibration Not Complete");
    case CalType::S21:
        if (!st.ThruDone) return Warn(s, "Through Cal Not Done");
        return st.IsoDone || IsolationQuestion(s);
    case CalType::S11S21:
        if (!(reflections && st.ThruDone)) return Warn(s, "Calibration Not Complete");
        return st.IsoDone || IsolationQuestion(s);
    case CalType::Insertable:
    case CalType::OneKit:
    case CalType::UnknownThru:
        return (reflections && st.ThruDone) || Warn(s, "Calibration Not Complete");
    }
    return false;
}

void MarkInForce(Session& s, const char* panel, bool CalibrationState::*flag,
                 const char* measMode) {
    CalibrationState& c = s.calibration;
    c.CalDone = true;
    c.CalS11 = c.CalS21 = c.CalS11S21 = c.Cal12Term = false;
    c.*flag = true;
    c.MeasMode = measMode;
    s.host.SetStatusPanel(3, panel);
}

constexpr struct {
    CalType type;
    int option;
} kTypeOptions[] = {{CalType::S11, 3},    {CalType::S21, 4},    {CalType::Insertable, 5},
                    {CalType::S11S21, 6}, {CalType::OneKit, 7}, {CalType::UnknownThru, 9}};

} // namespace

std::optional<CalType> SelectedCalType(const Session& session) {
    for (const auto& t : kTypeOptions)
        if (t.option == session.windows.Calibration.CalTypeOption) return t.type;
    return std::nullopt;
}

int CalTypeOption(CalType type) {
    for (const auto& t : kTypeOptions)
        if (t.type == type) return t.option;
    return 0;
}

void AppCalClick(Session& session) {
    CalibrationStore& st = session.calStore;
    CalibrationState& cal = session.calibration;
    SweepPlan& plan = session.sweepPlan;
    if (session.usbLink.DemoModeOn) {
        session.host.MsgBox("This function is not available in demo mode. Using default "
                            "calibration.",
                            "", MsgButtons::OK, MsgIcon::None);
        return;
    }
    if (st.CalStepActive) {
        st.AbortCalRequested = true;
        return;
    }
    const std::optional<CalType> chosen = SelectedCalType(session);
    if (!chosen) return; // no type chosen: nothing to apply
    const CalType type = *chosen;
    if (!StepsComplete(session, type)) return;

    const bool enhanced = session.windows.Calibration.Check[3] == 1;
    switch (type) {
    case CalType::S11:
    case CalType::S11S21:
        SolveOnePort(session);
        cal.CalUnknownThru = false;
        if (type == CalType::S11S21) cal.IsolationMethod = 1;
        break;
    case CalType::Insertable:
        Solve12TermTwoKits(session);
        cal.CalUnknownThru = false;
        break;
    case CalType::OneKit:
        cal.IsolationMethod = enhanced ? 1 : 0;
        cal.CalUnknownThru = false;
        Solve12TermDefinedThru(session);
        break;
    case CalType::UnknownThru:
        cal.IsolationMethod = enhanced ? 1 : 0;
        cal.CalUnknownThru = true;
        SolveUnknownThru(session);
        if (!session.hardwareCorrections.HardwareCorrectionsOff)
            InterpolateHwCorrections(session, plan.StartFreq, plan.StepFreq, plan.NumPoints);
        break;
    case CalType::S21:
        break;
    }

    switch (type) {
    case CalType::S11:
        MarkInForce(session, "S11 Cal", &CalibrationState::CalS11, "S11");
        cal.CalUnknownThru = false;
        break;
    case CalType::S21:
        MarkInForce(session, "S21 Cal", &CalibrationState::CalS21, "S21");
        cal.CalUnknownThru = false;
        break;
    case CalType::Insertable:
    case CalType::OneKit:
        MarkInForce(session, "12 Term Cal", &CalibrationState::Cal12Term, "All");
        break;
    case CalType::UnknownThru:
        MarkInForce(session, "12 Term Cal (U/T)", &CalibrationState::Cal12Term, "All");
        cal.CalUnknownThru = true;
        break;
    case CalType::S11S21:
        MarkInForce(session, "S11+S21 Cal", &CalibrationState::CalS11S21, "both");
        cal.CalUnknownThru = false;
        break;
    }
    session.host.SetStatusPanel(4, "P1 Level: " + Format(plan.Port1Level, "#0") + "dBm");

    if (type == CalType::S21) SolveResponseS21(session);
    if (type == CalType::S11S21) SolveS11S21(session);

    if (st.ResetCalStepButtons) st.ResetCalStepButtons();
    st.LoadDone = st.ShortDone = st.OpenDone = st.IsoDone = st.ThruDone = false;
    st.ZoWarningDue = true;

    ReferencePlanes& rp = session.refPlanes;
    rp.RefPlaneDistance = rp.RefPlaneDelay = 0;
    rp.RefPlaneS11 = rp.RefPlaneS21 = rp.RefPlaneS12 = rp.RefPlaneS22 = 0;
    rp.RefDelayS11 = rp.RefDelayS21 = rp.RefDelayS12 = rp.RefDelayS22 = 0;
    session.windows.EnhancePara.TimeInput = "0";

    cal.CalLevel = CInt(plan.Port1Level);
    session.host.RedrawGraphs();
    if (st.WriteCalCompleteLog) st.WriteCalCompleteLog();
    CopyTerms(session);
    cal.CalInterpolated = false;
    if (cal.CalDone) session.host.HideWindow("Calibration");
}

} // namespace vesk
