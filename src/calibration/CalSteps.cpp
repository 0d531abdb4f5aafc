// The calibration window's step buttons and the step windows they show.

#include "calibration/CalWindow.h"

#include "calibration/ApplyCal.h"
#include "calibration/CalBackup.h"
#include "calibration/CalWindowParts.h"
#include "calibration/CalibrationStore.h"
#include "calibration/Standards.h"
#include "core/Bytes.h"
#include "core/CalibrationWindowNames.h"
#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "instrument/Commands.h"
#include "instrument/PlanUpload.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "measure/SweepLoops.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace vesk {

using enum CalibrationWindowState::TextBox;
using enum CalibrationWindowState::CheckBox;
using enum CalibrationWindowState::UnitButton;

using namespace calwin;

// ---- Step buttons --------------------------------------------------------------

namespace {

// Ties a step to its main-window button, the caption used as the title of refusal messages, the
// caption shown once the step is done, and the store flag set when it is done. Member pointers let
// one table serve all five steps.
struct StepInfo {
    StepButton CalibrationWindowState::* button;
    const char* caption; // of the refusals
    const char* done;    // the done caption
    bool CalibrationStore::* flag;
};

// Through breaks out to the trailing return, so a value no case names also gets the Through entry.
StepInfo InfoOf(CalStep step) {
    switch (step) {
    case CalStep::Load:
        return {&CalibrationWindowState::M_Cal, "Load Cal", "Load *", &CalibrationStore::LoadDone};
    case CalStep::Short:
        return {&CalibrationWindowState::S_Cal, "Short Cal", "Short *",
                &CalibrationStore::ShortDone};
    case CalStep::Open:
        return {&CalibrationWindowState::O_Cal, "Open Cal", "Open *", &CalibrationStore::OpenDone};
    case CalStep::Isolation:
        return {&CalibrationWindowState::Iso_Cal, "Isolation Cal", "Isolation *",
                &CalibrationStore::IsoDone};
    case CalStep::Through:
        break;
    }
    return {&CalibrationWindowState::Thru_Cal, "Through Cal", "Through *",
            &CalibrationStore::ThruDone};
}

// A caption counts as done when it ends in " *". A caption shorter than two characters is never
// marked.
bool Marked(const StepButton& b) {
    return b.Caption.size() >= 2 && b.Caption.compare(b.Caption.size() - 2, 2, " *") == 0;
}

// Shows the window modally only when a ShowModal handler is set. Otherwise nothing is shown, and
// the caller goes on to judge the pair buttons' captions as they stand.
void ShowStepWindow(Session& s, const char* name) {
    if (s.calStore.ShowModal) s.calStore.ShowModal(name);
}

// Runs the measurement of a step; answers false when the type has no
// measurement for it.
bool Dispatch(Session& s, CalStep step, CalType t) {
    CalibrationStore& st = s.calStore;
    CalibrationWindowState& w = Win(s);
    // Once the modal window returns, the step counts as aborted unless both pair buttons (indices
    // 1 and 2) carry the done mark. A pair window closed half done therefore abandons the step.
    auto window = [&](const char* name, std::array<StepButton, 3>& buttons) {
        ShowStepWindow(s, name);
        st.AbortCalRequested = !(Marked(buttons[1]) && Marked(buttons[2]));
    };
    // Each outer case breaks to the final false only for a type value that no inner case names.
    switch (step) {
    case CalStep::Load:
        switch (t) {
        case CalType::S11:
            Load_CalS11(s);
            return true;
        case CalType::S11S21:
            Load_CalS11S21(s);
            return true;
        case CalType::Insertable:
            Load_CalIns(s);
            return true;
        case CalType::OneKit:
        case CalType::UnknownThru:
            window(kMatchCal, w.MatchCal);
            return true;
        case CalType::S21:
            return false;
        }
        break;
    case CalStep::Short:
        switch (t) {
        case CalType::S11:
            Short_Cal(s);
            return true;
        case CalType::S11S21:
            Short_Cal3(s);
            return true;
        case CalType::Insertable:
            Short_Cal2(s);
            return true;
        case CalType::OneKit:
        case CalType::UnknownThru:
            window(kShortCal, w.ShortCal);
            return true;
        case CalType::S21:
            return false;
        }
        break;
    case CalStep::Open:
        switch (t) {
        case CalType::S11:
            Open_CalS11(s);
            return true;
        case CalType::S11S21:
            Open_CalS11S21(s);
            return true;
        case CalType::Insertable:
            Open_CalIns(s);
            return true;
        case CalType::OneKit:
            window(kOpenCal, w.OpenCal);
            return true;
        case CalType::S21:
        case CalType::UnknownThru:
            return false;
        }
        break;
    case CalStep::Isolation:
        switch (t) {
        case CalType::S21:
            IsoCalS21(s);
            return true;
        case CalType::S11S21:
            IsoCalS11S21(s);
            return true;
        case CalType::Insertable:
        case CalType::OneKit:
        case CalType::UnknownThru:
            IsoCal2Port(s);
            return true;
        case CalType::S11:
            return false;
        }
        break;
    case CalStep::Through:
        switch (t) {
        case CalType::Insertable:
            ThruCalIns(s);
            return true;
        case CalType::S21:
            ThruCalS21(s);
            return true;
        case CalType::S11S21:
            ThruCalS11S21(s);
            return true;
        case CalType::OneKit:
            ThruCal4(s);
            return true;
        case CalType::UnknownThru:
            ShowStepWindow(s, kThruCalForm);
            // The thru window's step succeeds only when its Measure button reads "Measure *",
            // which ThruCalFormMeasure writes after a measurement sets ThruMeasured.
            st.AbortCalRequested = w.ThruCalMeasure.Caption != "Measure *";
            return true;
        case CalType::S11:
            return false;
        }
        break;
    }
    return false;
}

// For the one-kit and unknown-thru types, the Short step measures short and open together. It
// therefore shows "Short/Open *" and also sets OpenDone. An S11+S21 Load also sets IsoDone.
void MarkDone(Session& s, CalStep step, CalType t) {
    CalibrationStore& st = s.calStore;
    const StepInfo info = InfoOf(step);
    StepButton& b = Win(s).*info.button;
    const bool pairType = t == CalType::OneKit || t == CalType::UnknownThru;
    b.Caption = step == CalStep::Short && pairType ? "Short/Open *" : info.done;
    b.Highlighted = true;
    st.*info.flag = true;
    if (step == CalStep::Load && t == CalType::S11S21) st.IsoDone = true;
    if (step == CalStep::Short && pairType) st.OpenDone = true;
}

// Clears the same flags that MarkDone sets, but leaves the button's caption and highlight as they
// are.
void ClearDoneOf(Session& s, CalStep step, CalType t) {
    CalibrationStore& st = s.calStore;
    st.*InfoOf(step).flag = false;
    if (step == CalStep::Load && t == CalType::S11S21) st.IsoDone = false;
    if (step == CalStep::Short && (t == CalType::OneKit || t == CalType::UnknownThru))
        st.OpenDone = false;
}

} // namespace

// Does nothing when no type is chosen. In demo mode it only animates the progress bar and rewrites
// the caption; no flag is set and nothing is highlighted. Otherwise it checks its preconditions,
// marks a step as running, measures, then marks or clears the step's done state and restores the
// window.
void StepClick(Session& s, CalStep step) {
    CalibrationStore& st = s.calStore;
    CalibrationWindowState& w = Win(s);
    Host& host = s.host;
    const std::optional<CalType> type = Type(s);
    if (!type) return;
    const StepInfo info = InfoOf(step);
    if (s.usbLink.DemoModeOn) {
        // 100 progress steps with a delay of 5 each on the session clock.
        for (int v = 1; v <= 100; ++v) {
            Win(s).ProgressBar1 = v;
            host.SetProgress(kWindow, v, 100);
            Delay(s.clock, 5);
        }
        const bool pairType = *type == CalType::OneKit || *type == CalType::UnknownThru;
        // The button reads as a step done; the window's demo note, in sight
        // beside the buttons, says that nothing was measured.
        (w.*info.button).Caption = step == CalStep::Short && pairType ? "Short/Open *" : info.done;
        return;
    }
    // A click while a step is already running is ignored, so steps never nest.
    if (st.CalStepActive) return;
    if (!s.sweepPlan.SweepLoaded) {
        Info(s, "Set Freq Sweep First", info.caption, MsgIcon::Exclamation);
        return;
    }
    if (s.sweepPlan.InstrumentTriggerMode != kTriggerFree) {
        Info(s, "Set Trigger to Free Run First", info.caption, MsgIcon::Exclamation);
        return;
    }
    // The impedance note is shown once per arming. ButtonsForType and CalibrationLoad arm it
    // again.
    if (st.ZoWarningDue && s.zo.SysZo != 50) {
        Info(s, "System impedance not set to 50 ohms. Ensure your cal kit suits the value chosen.",
             kWindow, MsgIcon::Information);
        st.ZoWarningDue = false;
    }
    // While a step runs, the apply button reads "Abort Cal". Timer1 is off, and
    // CWTimeForCal/CWTimeRestore bracket the measurement. StepStateChanged is called both after
    // CalStepActive is set and after it is cleared.
    w.App_Cal = "Abort Cal";
    st.CalStepActive = true;
    st.AbortCalRequested = false;
    if (st.StepStateChanged) st.StepStateChanged();
    host.SetTimerEnabled(TimerId::Timer1, false);
    CWTimeForCal(s);

    // A type without a measurement for this button measures nothing and so
    // has nothing to mark done.
    const bool measured = Dispatch(s, step, *type);
    // Both an abort and a type without this measurement reset the progress bar to 0 of 100.
    if (st.AbortCalRequested || !measured) {
        Win(s).ProgressBar1 = 0;
        host.SetProgress(kWindow, 0, 100);
        // An abandoned step leaves no done flag from an earlier measurement
        // behind: part of the standard (a pair) may have been measured anew.
        if (measured) ClearDoneOf(s, step, *type);
    } else {
        MarkDone(s, step, *type);
    }

    // Undoes the setup above, so the window is ready for the next step even after an abort.
    w.App_Cal = "Apply Cal";
    st.AbortCalRequested = false;
    st.CalStepActive = false;
    CWTimeRestore(s);
    host.SetTimerEnabled(TimerId::Timer1, true);
    if (st.StepStateChanged) st.StepStateChanged();
}

// ---- Step windows --------------------------------------------------------------

namespace {

// The button is disabled while it measures. The measurement gets true for button 1 and false for
// button 2. The Marked check keeps a repeated success from adding a second " *".
void PairClick(Session& s, std::array<StepButton, 3>& buttons, int button,
               const std::function<void(bool)>& measure) {
    StepButton& b = buttons[std::size_t(button)];
    b.Enabled = false;
    measure(button == 1);
    // Marked only when the measurement finished: a half-measured pair must
    // not let the step count as done.
    if (!TestAbortCal(s)) {
        if (!Marked(b)) b.Caption += " *";
        b.Highlighted = true;
    }
    b.Enabled = true;
}

// Returns true when the window may close. It closes without asking once both buttons are marked;
// otherwise it closes only on a Yes.
bool PairClose(Session& s, const std::array<StepButton, 3>& buttons, const char* question,
               const char* caption) {
    if (Marked(buttons[1]) && Marked(buttons[2])) return true;
    return s.host.MsgBox(question, caption, MsgButtons::YesNo, MsgIcon::None) == MsgResult::Yes;
}

bool OneKit(const Session& s) {
    return IsType(s, CalType::OneKit);
}

} // namespace

// The one-kit type measures with Match_Cal4; any other type measures with Match_Cal5.
void MatchCalClick(Session& s, int button) {
    PairClick(s, Win(s).MatchCal, button, [&s](bool first) {
        if (OneKit(s))
            Match_Cal4(s, first);
        else
            Match_Cal5(s, first);
    });
}

bool MatchCalClose(Session& s) {
    return PairClose(s, Win(s).MatchCal, "Match load cal not complete. Exit anyway?", "Match Cal");
}

// The one-kit type measures with ShortOpen_Cal; any other type measures with ShortOpen_Cal2.
void ShortCalClick(Session& s, int button) {
    PairClick(s, Win(s).ShortCal, button, [&s](bool first) {
        if (OneKit(s))
            ShortOpen_Cal(s, first);
        else
            ShortOpen_Cal2(s, first);
    });
}

bool ShortCalClose(Session& s) {
    return PairClose(s, Win(s).ShortCal, "Open/Short cal not complete. Exit anyway?",
                     "Open/Short Cal");
}

void OpenCalClick(Session& s, int button) {
    PairClick(s, Win(s).OpenCal, button, [&s](bool first) { Open_Cal4(s, first); });
}

bool OpenCalClose(Session& s) {
    return PairClose(s, Win(s).OpenCal, "Open cal not complete. Exit anyway?", "Open Cal");
}

// ThruMeasured is cleared first, so only a measurement in this call that sets it marks the button;
// a true value left from an earlier run cannot.
void ThruCalFormMeasure(Session& s) {
    CalibrationStore& st = s.calStore;
    st.ThruMeasured = false;
    ThruCal5(s);
    if (st.ThruMeasured) {
        StepButton& b = Win(s).ThruCalMeasure;
        b.Caption = "Measure *";
        b.Highlighted = true;
    }
}

} // namespace vesk
