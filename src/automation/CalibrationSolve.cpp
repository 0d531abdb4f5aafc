// Solving and applying a calibration from the standards measured (AppCal).
#include "automation/CalibrationSteps.h"
#include "automation/ServerOps.h"

#include "automation/CalTypeNames.h"
#include "calibration/ApplyCal.h"
#include "calibration/CalBackup.h"
#include "calibration/CalibrationStore.h"
#include "calibration/Solvers.h"
#include "core/NumberText.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileReplace.h"
#include "instrument/PlanUpload.h"
#include "instrument/UsbLink.h"
#include "measure/ErrorCorrection.h"
#include "session/WindowStates.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vesk::ops {

namespace {

// What the type's solve takes from the steps, with the step that reads it.
std::vector<std::pair<std::string, const char*>> WhatItNeeds(CalType type) {
    std::vector<std::pair<std::string, const char*>> needs;
    const bool reflections =
        type == CalType::S11 || type == CalType::S11S21 || type == CalType::Insertable;
    for (const char* std : {"LOAD", "SHORT", "OPEN"}) {
        if (!reflections) break;
        const std::vector<std::string> read = WhatItReads(type, std);
        for (const std::string& item : read)
            needs.emplace_back(item, std);
    }
    if (type == CalType::S21 || type == CalType::S11S21 || type == CalType::Insertable)
        for (const std::string& item : WhatItReads(type, "THRU"))
            needs.emplace_back(item, "THRU");
    return needs;
}

// The standards each flag stands for, by keyword, for the plan check.
bool PerPort(const std::string& std) {
    return std.find('P') != std::string::npos && std != "OPEN";
}

// An input box of the solve ended without a value it takes: why, when it
// is not a cancel.
struct InputCancelled {
    std::string why;
};

// The steps the type lacks, ", "-separated; empty when none. S11 needs the
// three reflection standards, S21 the thru, the others all four.
std::string MissingSteps(const CalStepFlags& f, CalType calType) {
    std::string missing;
    auto lacks = [&](bool done, const char* step) {
        if (!done) missing += (missing.empty() ? "" : ", ") + std::string(step);
    };
    if (calType == CalType::OneKit || calType == CalType::UnknownThru) {
        // These measure each port's standards in pairs: their own keywords.
        lacks(f.Port1ShortDone && f.Port2OpenDone, "SHORTP1OPENP2");
        lacks(f.Port2ShortDone && f.Port1OpenDone, "OPENP1SHORTP2");
        lacks(f.Port1LoadDone, "LOADP1SHORTP2");
        lacks(f.Port2LoadDone, "LOADP2SHORTP1");
    } else if (calType != CalType::S21) {
        lacks(f.LoadStepDone, "LOAD");
        lacks(f.ShortStepDone, "SHORT");
        lacks(f.OpenStepDone, "OPEN");
    }
    if (calType != CalType::S11) lacks(f.ThruStepDone, "THRU");
    return missing;
}

// The steps measured, but for a type whose procedure did not read what this
// type's solve needs: "LOAD (port-2 load), THRU (reverse thru)"; empty when none.
std::string StepsReadForLess(const CalStepFlags& f, CalType calType) {
    std::map<std::string, std::string> lacking; // step -> what it lacks
    for (const auto& [item, std] : WhatItNeeds(calType))
        if (!f.Measured.contains(item)) {
            std::string& what = lacking[std];
            what += (what.empty() ? "" : ", ") + item;
        }
    std::string out;
    for (const char* std : {"LOAD", "SHORT", "OPEN", "THRU"})
        if (lacking.contains(std))
            out += (out.empty() ? "" : ", ") + std::string(std) + " (" + lacking[std] + ")";
    return out;
}

// "OPEN and THRU were measured on another plan than the one in force":
// standards measured so cannot be solved together. Empty when none was.
std::string MeasuredOnAnotherPlan(const CalStepFlags& f, const StepPlan& plan) {
    std::vector<std::string> otherPlan;
    for (const auto& [name, measuredOn] : f.Plans)
        if (!(measuredOn == plan)) otherPlan.push_back(name);
    if (otherPlan.empty()) return {};
    std::string names;
    for (std::size_t k = 0; k < otherPlan.size(); ++k)
        names += (k == 0 ? "" : k + 1 == otherPlan.size() ? " and " : ", ") + otherPlan[k];
    return names + (otherPlan.size() == 1 ? " was" : " were") +
           " measured on another plan than the one in force";
}

// What a solve changes, kept so that a solve that ends early changes nothing.
struct SolveSnapshot {
    ErrorTermSet terms;
    CalibrationState cal;
    HardwareCorrections hw;
    explicit SolveSnapshot(const Session& s)
        : terms(s.errorTerms), cal(s.calibration), hw(s.hardwareCorrections) {}
    void Restore(Session& s) const {
        s.errorTerms = terms;
        s.calibration = cal;
        s.hardwareCorrections = hw;
    }
};

// An input box left empty (Cancel) ends the calibration instead of asking
// again. A box asks again only after refusing its answer, so the same
// answer given again would be refused for ever: it ends the calibration
// too. The client's handler answers; `last` holds the box answered last.
struct LastAnswer {
    std::string prompt, answer;
};
HeadlessHost::InputHandler AnsweredOnce(const HeadlessHost::InputHandler& original,
                                        LastAnswer& last) {
    return [&original, &last](const std::string& prompt, const std::string& title,
                              const std::string& def) -> std::optional<std::string> {
        std::optional<std::string> answer;
        if (original) answer = original(prompt, title, def);
        if (!answer || answer->empty()) throw InputCancelled{};
        if (prompt == last.prompt && *answer == last.answer)
            throw InputCancelled{"the input box " + Quoted(prompt) + " refused the answer " +
                                 Quoted(*answer) + " and was given it again"};
        last = {prompt, *answer};
        return answer;
    };
}

// The type's error terms solved from the standards measured.
void SolveTerms(Session& s, CalType calType) {
    CalibrationState& c = s.calibration;
    const bool enhanced =
        s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] == 1;
    if (calType == CalType::S11 || calType == CalType::S11S21) {
        SolveOnePort(s);
        c.CalUnknownThru = false;
        if (calType == CalType::S11S21) {
            c.IsolationMethod = 1;
            s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] = 1;
        }
    } else if (calType == CalType::Insertable) {
        Solve12TermTwoKits(s);
        c.CalUnknownThru = false;
    } else if (calType == CalType::OneKit) {
        c.IsolationMethod = enhanced ? 1 : 0;
        c.CalUnknownThru = false;
        Solve12TermDefinedThru(s);
    } else if (calType == CalType::UnknownThru) {
        c.IsolationMethod = enhanced ? 1 : 0;
        c.CalUnknownThru = true;
        // False when its length box was cancelled (a callback that ended
        // the call cancels it too), or a length refused was given again:
        // nothing is applied.
        std::string why;
        if (!SolveUnknownThru(s, &why)) throw InputCancelled{why};
        if (!s.hardwareCorrections.HardwareCorrectionsOff)
            InterpolateHwCorrections(s, s.sweepPlan.StartFreq, s.sweepPlan.StepFreq,
                                     s.sweepPlan.NumPoints);
    }
}

// The type's calibration marked in force, with what it measures, and the
// response terms of S21 and S11+S21 solved.
void MarkInForce(Session& s, CalType calType) {
    CalibrationState& c = s.calibration;
    c.CalDone = true;
    c.CalS11 = c.CalS21 = c.CalS11S21 = c.Cal12Term = false;
    if (calType == CalType::S11) {
        c.CalS11 = true;
        c.MeasMode = "S11";
    } else if (calType == CalType::S21) {
        c.CalS21 = true;
        c.MeasMode = "S21";
    } else if (calType == CalType::Insertable) {
        c.Cal12Term = true;
        c.MeasMode = "All";
    } else if (calType == CalType::OneKit || calType == CalType::UnknownThru) {
        c.Cal12Term = true;
        c.MeasMode = "Alln";
    } else {
        c.CalS11S21 = true;
        c.MeasMode = "both";
    }
    // The mark of an unknown thru goes with its type: a calibration of
    // another type applied after ALLUT is read as that type by every rule
    // (the amplifier tests, the files, the status), as GetInfo names it.
    c.CalUnknownThru = calType == CalType::UnknownThru;
    if (calType == CalType::S21) SolveResponseS21(s);
    if (calType == CalType::S11S21) SolveS11S21(s);
    c.ThruCalDone = calType != CalType::S11;
}

// The steps' measurements used up (the per-port pairs' plans stay), and the
// reference planes back at the calibration's own.
void ClearStepsAndPlanes(ServerState& st) {
    Session& s = st.session;
    CalibrationStore& store = s.calStore;
    store.ThruMeasured = store.IsoMeasured = store.IsoEnhanced = store.LoadLeakMeasured = false;
    store.IsoDone = false;
    if (s.calStore.ResetCalStepButtons) s.calStore.ResetCalStepButtons();

    CalStepFlags& f = st.steps;
    f.ZoWarningArmed = true;
    f.LoadStepDone = f.ShortStepDone = f.OpenStepDone = f.IsolationStepDone = f.ThruStepDone =
        false;
    f.Measured.clear();
    std::erase_if(f.Plans, [](const auto& e) { return !PerPort(e.first); });
    ReferencePlanes& r = s.refPlanes;
    r.RefPlaneDistance = r.RefPlaneDelay = 0;
    r.RefPlaneS11 = r.RefPlaneS21 = r.RefPlaneS12 = r.RefPlaneS22 = 0;
    r.RefDelayS11 = r.RefDelayS21 = r.RefDelayS12 = r.RefDelayS22 = 0;
}

} // namespace

std::string AppCal(ServerState& st, const std::string& caltype) {
    Session& s = st.session;
    const std::string type = Upper(caltype);
    const std::optional<CalType> parsed = CalTypeOf(type);
    // Not a calibration type: nothing solved, nothing consumed.
    if (!parsed) return Refuse(st, "Error", ArgumentRefused("caltype", caltype, kCalTypes));
    const CalType calType = *parsed;
    const std::string missing = MissingSteps(st.steps, calType);
    if (!missing.empty())
        return Refuse(st, "Error (incomplete cal)",
                      "the " + type + " calibration lacks the step(s) " + missing);
    const std::string readForLess = StepsReadForLess(st.steps, calType);
    if (!readForLess.empty())
        return Refuse(st, "Error (incomplete cal)",
                      "the " + type + " calibration lacks the step(s) " + readForLess +
                          ": measured for another type, whose step does not read it; measure "
                          "them for " +
                          type);
    const std::string otherPlan = MeasuredOnAnotherPlan(st.steps, CurrentPlan(s));
    if (!otherPlan.empty()) return Refuse(st, "Error (incomplete cal)", otherPlan);

    const SolveSnapshot before(s);
    // The standards of a swept plan in CW mode were swept at their points'
    // frequencies: their models are taken there.
    const SweptPointsAtTheirFrequencies swept(s.sweepPlan);
    // The measured transmission standards go into the terms only now: the
    // steps leave the calibration in force alone.
    StageRawTransmissions(s, calType);
    const HeadlessHost::InputHandler original = st.host.onInput;
    LastAnswer last;
    st.host.onInput = AnsweredOnce(original, last);
    try {
        SolveTerms(s, calType);
    } catch (const InputCancelled& e) {
        st.host.onInput = original;
        before.Restore(s);
        return Refuse(st, "Error",
                      (e.why.empty() ? "an input box of the solve was cancelled" : e.why) +
                          "; nothing was applied");
    } catch (...) {
        st.host.onInput = original;
        before.Restore(s);
        throw;
    }
    st.host.onInput = original;

    // The response solver keeps the crosstalk only when the window's
    // isolation flag says the step was measured; the steps record it here.
    s.calStore.IsoDone =
        st.steps.IsolationStepDone &&
        (calType != CalType::S21 || st.steps.Measured.contains(kTerminatedIsolation));
    MarkInForce(s, calType);
    ClearStepsAndPlanes(st);
    s.calibration.CalLevel = CInt(s.sweepPlan.Port1Level);
    CopyTerms(s);
    s.calibration.CalInterpolated = false;
    NewCalibrationInForce(st, kSinceCalibration);
    return "OK";
}

} // namespace vesk::ops
