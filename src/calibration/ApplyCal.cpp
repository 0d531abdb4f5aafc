#include "calibration/ApplyCal.h"

#include "calibration/CalBackup.h"
#include "calibration/CalibrationStore.h"
#include "calibration/Solvers.h"
#include "core/CalibrationWindowNames.h"
#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/WindowState.h"
#include "instrument/Levels.h"
#include "instrument/UsbLink.h"
#include "measure/ErrorCorrection.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>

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

void MarkInForce(Session& s, const char* panel, bool CalibrationState::* flag,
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

namespace {

void CopyRatio(const RatioArray& from, PlanArray<double>& re, PlanArray<double>& im, int points) {
    std::copy_n(from.Re.begin(), points, re.begin());
    std::copy_n(from.Im.begin(), points, im.begin());
}

void ZeroRatio(PlanArray<double>& re, PlanArray<double>& im, int points) {
    std::fill_n(re.begin(), points, 0.0);
    std::fill_n(im.begin(), points, 0.0);
}

} // namespace

// Hands the raw transmissions this calibration measured to the solvers:
// the thru into the tracking terms, the isolation step's leakage into the
// crosstalk, the load steps' leakage into the measured crosstalk. What was
// not measured in this calibration is no crosstalk at all (0), never the
// leftover of an earlier one.
void StageRawTransmissions(Session& s, CalType type) {
    const CalibrationStore& st = s.calStore;
    const StandardData& d = st.Std;
    ErrorTermSet& e = s.errorTerms;
    CalibrationState& cal = s.calibration;
    const int n = s.sweepPlan.NumPoints;
    if (st.ThruMeasured) {
        CopyRatio(d.StdThruS21, e.EtfRe, e.EtfIm, n);
        CopyRatio(d.StdThruS12, e.EtrRe, e.EtrIm, n);
    }
    if (st.IsoMeasured) {
        CopyRatio(d.StdIsoS21, e.ExfRe, e.ExfIm, n);
        CopyRatio(d.StdIsoS12, e.ExrRe, e.ExrIm, n);
    } else {
        ZeroRatio(e.ExfRe, e.ExfIm, n);
        ZeroRatio(e.ExrRe, e.ExrIm, n);
    }
    if (st.LoadLeakMeasured) {
        CopyRatio(d.StdLoadS21, e.Exf0Re, e.Exf0Im, n);
        CopyRatio(d.StdLoadS12, e.Exr0Re, e.Exr0Im, n);
    } else {
        ZeroRatio(e.Exf0Re, e.Exf0Im, n);
        ZeroRatio(e.Exr0Re, e.Exr0Im, n);
    }
    // Plain isolation keeps the isolation step's crosstalk when there was
    // one, else takes the load steps' (0 when none).
    cal.IsolationStepLatest = st.IsoMeasured;
    // The insertable type's enhanced model needs the enhanced isolation step
    // of this calibration; the other two-port types take it from their
    // reflection pairs and follow "Enhanced isolation".
    const bool enhancedTicked =
        s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] == 1;
    switch (type) {
    case CalType::Insertable:
        cal.IsolationMethod = st.IsoMeasured && st.IsoEnhanced ? 1 : 0;
        break;
    case CalType::OneKit:
    case CalType::UnknownThru:
        cal.IsolationMethod = enhancedTicked ? 1 : 0;
        break;
    case CalType::S11S21:
        cal.IsolationMethod = 1;
        break;
    case CalType::S11:
    case CalType::S21:
        cal.IsolationMethod = 0;
        break;
    }
}

void AppCalClick(Session& session) {
    CalibrationStore& st = session.calStore;
    CalibrationState& cal = session.calibration;
    SweepPlan& plan = session.sweepPlan;
    if (session.usbLink.DemoModeOn) {
        session.host.MsgBox(kDemoApplyCalText, "", MsgButtons::OK, MsgIcon::None);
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
    // The defined-thru solve needs the kit's thru table; without it every
    // transmission term would come out 0.
    if (type == CalType::OneKit && !session.calKit.ThruDataOn) {
        Warn(session, kNoThruDataText);
        return;
    }

    // The calibration in force, kept until the new one is solved: a question
    // of the unknown-thru solve answered with Cancel puts it back.
    const ErrorTermSet termsBefore = session.errorTerms;
    const CalibrationState calBefore = cal;
    StageRawTransmissions(session, type);
    switch (type) {
    case CalType::S11:
    case CalType::S11S21:
        SolveOnePort(session);
        cal.CalUnknownThru = false;
        break;
    case CalType::Insertable:
        Solve12TermTwoKits(session);
        cal.CalUnknownThru = false;
        break;
    case CalType::OneKit:
        cal.CalUnknownThru = false;
        Solve12TermDefinedThru(session);
        break;
    case CalType::UnknownThru:
        cal.CalUnknownThru = true;
        if (!SolveUnknownThru(session)) {
            session.errorTerms = termsBefore;
            cal = calBefore;
            return;
        }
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
        MarkInForce(session, "12 Term Cal", &CalibrationState::Cal12Term, "All");
        break;
    case CalType::OneKit:
        // "Alln" tells a saved one-kit calibration from an insertable one,
        // so that it reloads as its own type.
        MarkInForce(session, "12 Term Cal", &CalibrationState::Cal12Term, "Alln");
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
    cal.CalLevel = CalLevelOf(plan.Port1Level);
    session.host.SetStatusPanel(4, "P1 Level: " + Format(cal.CalLevel, "#0") + "dBm");

    if (type == CalType::S21) SolveResponseS21(session);
    if (type == CalType::S11S21) SolveS11S21(session);
    cal.ThruCalDone = type != CalType::S11;
    st.ThruMeasured = st.IsoMeasured = st.IsoEnhanced = st.LoadLeakMeasured = false;

    if (st.ResetCalStepButtons) st.ResetCalStepButtons();
    st.LoadDone = st.ShortDone = st.OpenDone = st.IsoDone = st.ThruDone = false;
    st.ZoWarningDue = true;

    ReferencePlanes& rp = session.refPlanes;
    rp.RefPlaneDistance = rp.RefPlaneDelay = 0;
    rp.RefPlaneS11 = rp.RefPlaneS21 = rp.RefPlaneS12 = rp.RefPlaneS22 = 0;
    rp.RefDelayS11 = rp.RefDelayS21 = rp.RefDelayS12 = rp.RefDelayS22 = 0;
    session.windows.EnhancePara.TimeInput = "0";

    session.host.RedrawGraphs();
    if (st.WriteCalCompleteLog) st.WriteCalCompleteLog();
    CopyTerms(session);
    cal.CalInterpolated = false;
    if (cal.CalDone) {
        session.form1.ButtonHighlighted["SetCal"] = false;
        session.host.HideWindow(kCalibration);
        if (st.CalibrationClosed) st.CalibrationClosed();
    }
}

} // namespace vesk
