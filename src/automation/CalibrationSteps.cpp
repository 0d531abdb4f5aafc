// Measuring the calibration standards, a step at a time (MeasCal).
#include "automation/CalibrationSteps.h"
#include "automation/ServerOps.h"

#include "automation/CalTypeNames.h"
#include "calibration/CalibrationStore.h"
#include "calibration/Standards.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/SweepState.h"
#include "instrument/UsbLink.h"
#include "session/WindowStates.h"

#include <functional>
#include <string>
#include <vector>

namespace vesk::ops {

namespace {

// What a step may change, restored when the step fails. Steps keep their
// readings in the standards only: the error terms change only when the
// calibration is applied.
struct StepSnapshot {
    StandardData std;
    CalibrationState cal;
    // MeasCal sets the enhanced-isolation box to 1 before every step, so the box's earlier value
    // is kept here to put it back when the step is refused or fails.
    int isoBox;
    explicit StepSnapshot(const Session& s)
        : std(s.calStore.Std), cal(s.calibration),
          isoBox(s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck]) {}
    void Restore(Session& s) const {
        s.calStore.Std = std;
        s.calibration = cal;
        s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] = isoBox;
    }
};

// One measurable step. The type and the standard keyword select it, `step` takes the measurement
// into the session, and `flags` records it in the step flags only after the step has succeeded.
struct Row {
    CalType type;
    const char* std;
    std::function<void(Session&)> step;
    std::function<void(CalStepFlags&)> flags;
};

// Built once on the first call. The fixed rows cover S11, S21, S11S21 and Insertable, and the loop
// adds the per-port rows. StandardsOf lists a type's standards in this row order.
const std::vector<Row>& Rows() {
    using F = CalStepFlags;
    static const std::vector<Row> rows = [] {
        std::vector<Row> r = {
            {CalType::S11, "OPEN", Open_CalS11, [](F& f) { f.OpenStepDone = true; }},
            {CalType::S11, "SHORT", Short_Cal, [](F& f) { f.ShortStepDone = true; }},
            {CalType::S11, "LOAD", Load_CalS11, [](F& f) { f.LoadStepDone = true; }},
            {CalType::S21, "THRU", ThruCalS21, [](F& f) { f.ThruStepDone = true; }},
            {CalType::S21, "ISOLATION", IsoCalS21, [](F& f) { f.IsolationStepDone = true; }},
            {CalType::S11S21, "OPEN", Open_CalS11S21, [](F& f) { f.OpenStepDone = true; }},
            {CalType::S11S21, "SHORT", Short_Cal3, [](F& f) { f.ShortStepDone = true; }},
            {CalType::S11S21, "LOAD", Load_CalS11S21, [](F& f) { f.LoadStepDone = true; }},
            {CalType::S11S21, "THRU", ThruCalS11S21, [](F& f) { f.ThruStepDone = true; }},
            {CalType::S11S21, "ISOLATION", IsoCalS11S21, [](F& f) { f.IsolationStepDone = true; }},
            {CalType::Insertable, "OPEN", Open_CalIns, [](F& f) { f.OpenStepDone = true; }},
            {CalType::Insertable, "SHORT", Short_Cal2, [](F& f) { f.ShortStepDone = true; }},
            {CalType::Insertable, "LOAD", Load_CalIns, [](F& f) { f.LoadStepDone = true; }},
            {CalType::Insertable, "THRU", ThruCalIns, [](F& f) { f.ThruStepDone = true; }},
            {CalType::Insertable, "ISOLATION0", IsoCal2Port,
             [](F& f) { f.IsolationStepDone = true; }},
            {CalType::Insertable, "ISOLATION1", IsoCal2Port,
             [](F& f) { f.IsolationStepDone = true; }},
        };
        for (const CalType t : {CalType::OneKit, CalType::UnknownThru}) {
            // OneKit and UnknownThru get the same five keywords; `ut` only chooses which measuring
            // routine each row calls.
            const bool ut = t == CalType::UnknownThru;
            // The unknown-thru solve takes every standard from the full
            // reading (free of the switch terms), as its loads and thru are:
            // short/open pairs read one direction at a time would not fit them.
            auto shortOpen = [ut](Session& s, bool shortOnPort1) {
                if (ut)
                    ShortOpen_Cal2(s, shortOnPort1);
                else
                    ShortOpen_Cal(s, shortOnPort1);
            };
            r.push_back({t, "SHORTP1OPENP2", [shortOpen](Session& s) { shortOpen(s, true); },
                         [](F& f) {
                             // A pair step marks its own port halves, but SHORT and OPEN count as
                             // done only once the opposite pair is in too. For example,
                             // OPENP1SHORTP2 followed by SHORTP1OPENP2 sets both ShortStepDone and
                             // OpenStepDone on the second call.
                             f.Port1ShortDone = f.Port2OpenDone = true;
                             if (f.Port2ShortDone) f.ShortStepDone = true;
                             if (f.Port1OpenDone) f.OpenStepDone = true;
                         }});
            r.push_back({t, "OPENP1SHORTP2", [shortOpen](Session& s) { shortOpen(s, false); },
                         [](F& f) {
                             f.Port2ShortDone = f.Port1OpenDone = true;
                             if (f.Port1ShortDone) f.ShortStepDone = true;
                             if (f.Port2OpenDone) f.OpenStepDone = true;
                         }});
            r.push_back({t, "LOADP1SHORTP2",
                         ut ? std::function<void(Session&)>([](Session& s) { Match_Cal5(s, true); })
                            : [](Session& s) { Match_Cal4(s, true); },
                         [](F& f) {
                             f.Port1LoadDone = true;
                             // Once both port loads are measured, the same pair also counts as the
                             // isolation step, so MissingSteps and AppCal see both done.
                             if (f.Port2LoadDone) f.LoadStepDone = f.IsolationStepDone = true;
                         }});
            r.push_back(
                {t, "LOADP2SHORTP1",
                 ut ? std::function<void(Session&)>([](Session& s) { Match_Cal5(s, false); })
                    : [](Session& s) { Match_Cal4(s, false); },
                 [](F& f) {
                     f.Port2LoadDone = true;
                     if (f.Port1LoadDone) f.LoadStepDone = f.IsolationStepDone = true;
                 }});
            r.push_back({t, "THRU", ut ? ThruCal5 : ThruCal4, [](F& f) { f.ThruStepDone = true; }});
        }
        return r;
    }();
    return rows;
}

} // namespace

// Gives the items a step of `type` reads, which AppCal checks against what its solve needs. For
// example, S11S21 with LOAD gives "port-1 load" and "leakage with the load". The per-port keywords
// and ISOLATION1 give nothing.
std::vector<std::string> WhatItReads(CalType type, const std::string& std) {
    // Any other keyword falls to "open", but `name` is only used inside the LOAD/SHORT/OPEN branch
    // below.
    std::string name = std == "LOAD" ? "load" : std == "SHORT" ? "short" : "open";
    if (std == "LOAD" || std == "SHORT" || std == "OPEN") {
        if (type == CalType::S11) return {"port-1 " + name};
        if (type == CalType::S11S21) return {"port-1 " + name, "leakage with the " + name};
        if (type == CalType::Insertable)
            return {"port-1 " + name, "port-2 " + name, "leakage with the " + name};
    }
    if (std == "THRU") {
        if (type == CalType::S21 || type == CalType::S11S21) return {"forward thru"};
        if (type == CalType::Insertable) return {"forward thru", "reverse thru"};
    }
    // ISOLATION for any type, and ISOLATION0, read the terminated isolation. ISOLATION1 has no
    // entry because MeasCal erases that item after it.
    if (std == "ISOLATION" || std == "ISOLATION0") return {kTerminatedIsolation};
    return {};
}

namespace {

// The standards a calibration type measures, joined by ", "; empty for a
// type that is none.
std::string StandardsOf(const std::string& type) {
    // An unknown type gives nullopt, which matches no row's type, so the result is empty. MeasCal
    // takes that empty result as its sign to refuse the caltype.
    const std::optional<CalType> calType = CalTypeOf(type);
    std::string out;
    for (const Row& r : Rows())
        if (calType == r.type) out += (out.empty() ? "" : ", ") + std::string(r.std);
    return out;
}

} // namespace

// Checks the instrument and the standard, snapshots, finds the row, sets the isolation method,
// reloads the level in force and runs the step. Then it refuses on any failure flag, drops steps
// taken on another plan, and records flags, items and plan.
std::string MeasCal(ServerState& st, const std::string& caltype, const std::string& Standard) {
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st);
    Session& s = st.session;
    const std::string type = Upper(caltype), std = Upper(Standard);
    const std::optional<CalType> calType = CalTypeOf(type);
    // This check comes before the snapshot and answers "Invalid request". Other pairs that match
    // no row get "Error" further down.
    if ((calType == CalType::S11 && (std == "THRU" || std == "ISOLATION")) ||
        (calType == CalType::S21 && (std == "OPEN" || std == "SHORT" || std == "LOAD")))
        return Refuse(st, "Invalid request",
                      ArgumentRefused("Standard", Standard,
                                      "not a standard of " + type + ": " + StandardsOf(type)));
    const StepSnapshot before(s);
    // The box is set before the row lookup, so every refusal below has to restore the snapshot.
    s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] =
        1; // "Enhanced isolation"
    const Row* row = nullptr;
    for (const Row& r : Rows())
        if (calType == r.type && std == r.std) row = &r;
    // ALLN also needs the port-1 kit's thru data; without it the step is refused like an unknown
    // pair.
    if (row == nullptr || (calType == CalType::OneKit && !s.calKit.ThruDataOn)) {
        before.Restore(s);
        // The type is checked first, because an unknown type also finds no row and would otherwise
        // be blamed on the standard.
        if (StandardsOf(type).empty())
            return Refuse(st, "Error", ArgumentRefused("caltype", caltype, kCalTypes));
        if (row == nullptr)
            return Refuse(st, "Error",
                          ArgumentRefused("Standard", Standard,
                                          "not a standard of " + type + ": " + StandardsOf(type)));
        return Refuse(st, "Error",
                      ArgumentRefused("caltype", caltype,
                                      "ALLN needs the thru data of the port-1 kit (SelectKit or "
                                      "SetKit with them first)"));
    }
    if (calType == CalType::OneKit || calType == CalType::UnknownThru)
        s.calibration.IsolationMethod = 1;
    // ISOLATION0 and ISOLATION1 run the same IsoCal2Port. They differ only in the box and the
    // IsolationMethod set here (0 and 1).
    if (calType == CalType::Insertable && std == "ISOLATION0") {
        s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] = 0;
        s.calibration.IsolationMethod = 0;
    }
    if (calType == CalType::Insertable && std == "ISOLATION1") s.calibration.IsolationMethod = 1;

    // A step reports its failures only in boxes; here they are the answer:
    // no plan in the instrument, no answer, a cancelled prompt, a record cut short.
    s.calStore.AbortCalRequested = false;
    // These flags are cleared so that any of them found set after the step was set by this step.
    s.calStore.CalCommsError = false;
    s.usbLink.NoResponse = false;
    // The standard is swept at the level in force (SetSigGen sets it
    // without loading it).
    if (!LoadLevelInForce(st)) {
        before.Restore(s);
        return Refuse(st, "Error",
                      std + " of " + type +
                          " was not measured: the instrument did not answer while the plan was "
                          "loaded again at the port-1 level in force");
    }
    try {
        // A throw from the step puts the snapshot back and passes the exception on.
        row->step(s);
    } catch (...) {
        before.Restore(s);
        throw;
    }
    if (s.calStore.AbortCalRequested || s.calStore.CalCommsError || s.usbLink.NoResponse ||
        !s.sweepPlan.SweepLoaded) {
        // The reasons are checked in this order: an unloaded plan is named first even if the
        // instrument also did not answer, and a cancel is named only when no other flag is set.
        const std::string why =
            !s.sweepPlan.SweepLoaded ? "no plan is loaded in the instrument (SetFreqPlan first)"
            : s.usbLink.NoResponse   ? "the instrument did not answer"
            : s.calStore.CalCommsError
                ? "the instrument's readings were cut short; measure the standard again"
                : "the step was cancelled";
        before.Restore(s);
        // The snapshot does not cover the abort request, so it is cleared here separately.
        s.calStore.AbortCalRequested = false;
        return Refuse(st, "Error", std + " of " + type + " was not measured: " + why);
    }
    // Standards measured on another plan can never be solved with this one:
    // they stop counting, so the steps an earlier calibration of another type
    // left at another plan do not hold this one incomplete.
    const StepPlan plan = CurrentPlan(s);
    // A single standard taken on another plan clears every flag, item and plan, including pairs
    // already done. For example, LOAD and SHORT taken at 101 points followed by OPEN at 201 points
    // leaves only OPEN counted.
    for (const auto& [name, measuredOn] : st.steps.Plans)
        if (!(measuredOn == plan)) {
            st.steps = {};
            break;
        }
    // Flags are set after any reset above, so the reset cannot wipe this step's own marks.
    row->flags(st.steps);
    // The enhanced isolation step overwrites the terminated one's crosstalk.
    if (std == "ISOLATION1") st.steps.Measured.erase(kTerminatedIsolation);
    for (const std::string& item : WhatItReads(*calType, std))
        st.steps.Measured.insert(item);
    // Keyed by the standard keyword, so measuring a standard again replaces its plan, and AppCal
    // names stale standards by these keys.
    st.steps.Plans[std] = plan;
    return "OK";
}

} // namespace vesk::ops
