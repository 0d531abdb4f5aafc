// What each trace holds a measurement of: the plan, calibration and
// settings it was measured under, and why a read of it carries a reason.
#include "automation/ServerOps.h"

#include "core/NumberText.h"
#include "core/records/CalState.h"
#include "core/records/TraceState.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::ops {

std::string TraceReadNote(const ServerState& st, SParam p) {
    std::string why = Unmeasured(st, p);
    return why.empty() ? MemoryAppliedAgain(st, p) : why;
}

void KeepTracesToPlan(ServerState& st) {
    DllTraceBuffers& t = st.traces;
    const StepPlan now = CurrentPlan(st.session);
    if (t.plan == now) return;
    // The first plan the state sees has nothing measured before it, and on
    // a thread that has measured nothing a new plan (FND's defaults too)
    // leaves nothing measured "yet", unless a calibration said more since.
    const bool first = t.plan.points == 0;
    t.plan = now;
    EmptyMeasuredArrays(st);
    if (first) return;
    const bool stillYet = !MeasuredBefore(t) && std::string_view(t.unmeasuredSince) == kYet;
    ForgetMeasured(st, stillYet ? kYet : "since the plan was set");
}

bool MeasuredBefore(const DllTraceBuffers& t) {
    return t.under.plan.points != 0 || t.rawUnder.plan.points != 0;
}

void EmptyMeasuredArrays(ServerState& st) {
    MeasuredSParams& m = st.session.measured;
    for (PlanArray<double>* a :
         {&m.RawS11Re, &m.RawS11Im, &m.RawS21Re, &m.RawS21Im, &m.RawS12Re, &m.RawS12Im, &m.RawS22Re,
          &m.RawS22Im, &m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im, &m.CorrS12Re,
          &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im})
        std::fill(a->begin(), a->end(), 0.0);
    for (PlanArray<double>& a : st.traces.RawRxData)
        std::fill(a.begin(), a.end(), 0.0);
    // What the memory maths saved is of no trace these arrays hold now.
    for (std::string& ops : st.traces.maths)
        ops.clear();
    st.traces.restorable.fill(false);
    MarkDerivedStale(st);
}

void ForgetMeasured(ServerState& st, const char* since) {
    st.traces.Measured.fill(false);
    st.traces.RawMeasured = false;
    st.traces.unmeasuredSince = since;
}

void NewCalibrationInForce(ServerState& st, const char* since) {
    ++st.traces.calibrationSerial;
    ForgetMeasured(st, since);
}

MeasureConditions ConditionsNow(const ServerState& st) {
    return ConditionsInForce(st.session, st.traces.calibrationSerial, st.traces.networkSerial);
}

bool AnyCalibration(const CalibrationState& c) {
    return c.CalS11 || c.CalS21 || c.CalS11S21 || c.Cal12Term;
}

bool CalMeasures(const CalibrationState& c, SParam p) {
    if (c.Cal12Term) return true;
    if (c.CalS11S21) return p == SParam::S11 || p == SParam::S21;
    if (c.CalS11) return p == SParam::S11;
    return c.CalS21 && p == SParam::S21;
}

namespace {
// What an unmeasured value reads: a trace's 0 as LOGMAG, a receiver's 0.
constexpr const char* kEmptyTraceValue = "an unmeasured trace reads -200 dB";
constexpr const char* kEmptyRawValue = "an unmeasured receiver reads 0";

std::string NothingMeasured(const ServerState& st, const char* empty = kEmptyTraceValue) {
    return std::string("nothing measured ") + st.traces.unmeasuredSince +
           ": Measure first (the values read are not of a measurement; " + empty + ")";
}
} // namespace

std::string MeasuredUnderOther(const ServerState& st, SParam p) {
    if (!st.traces.Measured[Slot(p)]) return {};
    const std::vector<std::string> differing =
        DifferingConditions(st.traces.under, ConditionsNow(st));
    if (differing.empty()) return {};
    return std::string(SParamName(p)) +
           " was measured under other settings than those in force: " + JoinConditions(differing);
}

std::string MemoryUnderOther(const ServerState& st, SParam p) {
    if (!MemoryHolds(st, p)) return {};
    MeasureConditions stored = *st.traces.memUnder[Slot(p)];
    // A memory is read, and combined, by frequency: the CW dwell time that
    // gave its points' times is not what it depends on.
    const MeasureConditions now = ConditionsNow(st);
    stored.cwTime = now.cwTime;
    const std::vector<std::string> differing = DifferingConditions(stored, now);
    if (differing.empty()) return {};
    return "the " + std::string(SParamName(p)) +
           " memory was stored under other settings than those in force: " +
           JoinConditions(differing);
}

namespace {
// Why a combination of the trace with its memory is not what the same
// combination of traces measured now gives: the measured trace under it was
// converted to another impedance since, the combination left as made.
std::string CombinedUnderOther(const ServerState& st, SParam p) {
    const DllTraceBuffers& t = st.traces;
    const std::size_t i = Slot(p);
    if (t.maths[i].empty() || t.mathsZo[i] == t.convertedZo) return {};
    return MathsInForce(st, p) + " at " + GeneralNumber(t.mathsZo[i]) +
           " ohm; the traces were converted to " + GeneralNumber(t.convertedZo) +
           " ohm since (SetSysZo): RESTORE or Measure again (the values read are of that "
           "combination)";
}
} // namespace

std::string Unmeasured(const ServerState& st, SParam p) {
    if (st.traces.Measured[Slot(p)]) {
        const std::string other = MeasuredUnderOther(st, p);
        return other.empty() ? CombinedUnderOther(st, p)
                             : other + ": Measure again (the values read are of that measurement)";
    }
    const CalibrationState& c = st.session.calibration;
    if (AnyCalibration(c) && !CalMeasures(c, p))
        return std::string(SParamName(p)) + " is not measured by the calibration in force (" +
               CalTypeName(c) + "): the values read are not of a measurement";
    return NothingMeasured(st);
}

std::string UnmeasuredRaw(const ServerState& st) {
    if (!st.traces.RawMeasured) return NothingMeasured(st, kEmptyRawValue) + " (Measure(\"RAW\"))";
    const std::vector<std::string> differing =
        DifferingConditions(st.traces.rawUnder, ConditionsNow(st), MeasuredValues::Receivers);
    if (differing.empty()) return {};
    return "the receivers were measured under other settings than those in force: " +
           JoinConditions(differing) +
           ": Measure(\"RAW\") again (the values read are of that measurement)";
}

void NoteUnmeasured(ServerState& st, const std::string& why) {
    if (st.refusal.empty()) st.refusal = why;
}

} // namespace vesk::ops
