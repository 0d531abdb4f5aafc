// Trace queries, derived traces (smoothing, group delay, time domain), point
// search, memory and memory maths, and the limit test.
#include "automation/ServerOps.h"

#include "core/Complex.h"
#include "core/NumberText.h"
#include "core/NumericFlavour.h"
#include "core/SParams.h"
#include "core/records/CalState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "measure/MeasureState.h"
#include "measure/PointCorrection.h"
#include "measure/TimeDomain.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace vesk::ops {

namespace {

constexpr int kTdPoints = 1024;
constexpr double kTdReferenceDelay = 5.09e-9; // s
constexpr NumericFlavour kServer = NumericFlavour::Server;

using Arrays = ReImArrays<PlanArray<double>>;

// The format a GetData keyword names (kTraceFormats' keyword column); Other
// for a keyword that is none.
TraceFormatKind KindOf(std::string_view type) {
    const TraceFormatRow* row = FindTraceKeyword(type);
    return row ? row->kind : TraceFormatKind::Other;
}

// The value of a format of one complex point, by its row (kTraceFormats'
// value column); false for a keyword without one (group delay and time
// domain have their own arrays) and for one that is none.
bool PlainValue(const std::string& type, double re, double im, double& v) {
    const TraceFormatRow* row = FindTraceKeyword(type);
    if (row == nullptr || row->value == nullptr) return false;
    v = row->value(re, im, kServer);
    return true;
}

void ComputeGroupDelay(const SweepPlan& plan, const PlanArray<double>& re,
                       const PlanArray<double>& im, PlanArray<double>& gd) {
    const int n = plan.NumPoints;
    // A plan without a step (before FND, or a calibration file saved then)
    // has no phase slope to give: its group delay reads 0 s at every point,
    // whatever changed the trace. Nor has CW mode, whose points are one
    // frequency read one dwell time apart (its step of 10 Hz is the upload's).
    if (!plan.HasStep() || plan.CWMode) {
        std::fill_n(gd.begin(), n, 0.0);
        return;
    }
    float prev = PhaseDeg(re[0], im[0], kServer);
    for (int i = 2; i <= n; ++i) {
        const float phi = PhaseDeg(re[i - 1], im[i - 1], kServer);
        double d = double(prev) - double(phi);
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        gd[i - 1] = d / 57.295775 / (plan.StepFreq * 6.2831853);
        prev = phi;
    }
    if (n >= 2) gd[0] = gd[1];
}

// The group delay is computed only when its trace has changed since it last
// was (MarkDerivedStale; SaveToMem for a memory trace): before that, as
// before FND, it stands at 0 for every point.
double GroupDelay(ServerState& st, SParam param, int p) {
    DllTraceBuffers& t = st.traces;
    const std::size_t i = Slot(param);
    if (t.GdStale[i]) {
        const Arrays a = st.session.measured.Corrected(param);
        ComputeGroupDelay(st.session.sweepPlan, *a.re, *a.im, t.GroupDelay[i]);
        t.GdStale[i] = false;
    }
    return t.GroupDelay[i][p - 1];
}

double GroupDelayMem(ServerState& st, SParam param, int p) {
    DllTraceBuffers& t = st.traces;
    const std::size_t i = Slot(param);
    if (t.MemGdStale[i]) {
        ComputeGroupDelay(st.session.sweepPlan, t.MemRe[i], t.MemIm[i], t.MemGroupDelay[i]);
        t.MemGdStale[i] = false;
    }
    return t.MemGroupDelay[i][p - 1];
}

// 0 when the parameter's result stands (computed now or kept), 1 when the
// plan does not have 1024 points.
int TimeDomain(ServerState& st, SParam param) {
    DllTraceBuffers& t = st.traces;
    Session& s = st.session;
    for (SParam q : kSParams)
        if (q != param) t.TdStale[Slot(q)] = true;
    if (!t.TdStale[Slot(param)]) return 0;
    t.TdStale[Slot(param)] = false;
    if (s.sweepPlan.NumPoints != kTdPoints) {
        t.TdStale[Slot(param)] = true;
        return 1;
    }
    const Arrays a = s.measured.Corrected(param);
    TimeDomainWork& td = s.measure.Td;
    for (int i = 1; i <= kTdPoints; ++i)
        ApplyDelay(s, (*a.re)[i - 1], (*a.im)[i - 1], kTdReferenceDelay, td.TdResultRe[i],
                   td.TdResultIm[i], i);
    const TimeDomainSettings& tds = s.timeDomain;
    TimeDomainTransform(s, tds.TdWindow, tds.TdTermination, tds.KaiserBeta, tds.TdTermResistance);
    TDSplineSetup(s);
    for (int i = 1; i <= kTdPoints; ++i) {
        const float time = static_cast<float>((tds.TdStart + (i - 1) * tds.TdStep) * 1e-9);
        t.TdData[Slot(param)][i - 1] = static_cast<float>(TDSplineValue(s, time));
    }
    return 0;
}

double Smoothed(ServerState& st, SParam param, const std::string& type, int p) {
    Session& s = st.session;
    const int n = s.sweepPlan.NumPoints;
    int l = static_cast<int>(Int(s.sweepPlan.SmoothingPercent * double(n) / 100));
    if (l < 1) l = 1;
    if (l >= 4 && l % 2 == 0) --l;
    const int h = l / 2;
    int c = p;
    if (c < h + 1) c = h + 1;
    if (c > n - h) c = n - h;
    if (c < 1) c = 1;
    PlanArray<double>& derived = st.traces.Derived[Slot(param)];
    const Arrays a = s.measured.Corrected(param);
    for (int k = c - h; k <= c + h; ++k) {
        if (k < 1 || k > n) continue;
        double v = 0;
        if (KindOf(type) == TraceFormatKind::GroupDelay)
            v = GroupDelay(st, param, k);
        else
            PlainValue(type, (*a.re)[k - 1], (*a.im)[k - 1], v);
        derived[k - 1] = v;
    }
    double sum = 0;
    float weights = 0;
    for (int k = -h; k <= h; ++k) {
        const int q = c + k;
        if (q < 1 || q > n) continue;
        float w = 1;
        if (h > 1) {
            w = 0.2f + 0.8f * float(h - 1 - std::abs(k)) / float(h - 1);
            if (w > 1) w = 1;
        }
        sum += double(w) * derived[q - 1];
        weights += w;
    }
    const double v = weights != 0 ? sum / weights : 0;
    derived[c - 1] = v;
    return v;
}

// A query's item of point p; "Error" for no parameter (but RAWDATA, whose
// items are the receivers).
std::string Item(ServerState& st, const std::string& para, std::optional<SParam> param,
                 const std::string& type, int p) {
    Session& s = st.session;
    const SweepPlan& plan = s.sweepPlan;
    const double x = plan.CWMode ? (p - 1) * double(static_cast<float>(plan.CWTime)) * 0.001
                                 : plan.FreqOfPoint(p);
    if (para == "RAWDATA") {
        std::string out = GeneralNumber(x);
        for (int k = 0; k < 16; ++k)
            out += ", " + GeneralNumber(st.traces.RawRxData[k][p - 1]);
        return out;
    }
    if (!param) return "Error";
    const TraceFormatKind kind = KindOf(type);
    if (kind == TraceFormatKind::Td) {
        if (TimeDomain(st, *param) != 0) return "Error";
        const TimeDomainSettings& td = s.timeDomain;
        const float t = static_cast<float>(td.TdStart + (p - 1) * td.TdStep);
        return GeneralNumber(t) + "," + GeneralNumber(st.traces.TdData[Slot(*param)][p - 1]);
    }
    double v = 0;
    if (plan.SmoothingOn && (kind == TraceFormatKind::GroupDelay || PlainValue(type, 0, 0, v)))
        v = Smoothed(st, *param, type, p);
    else if (kind == TraceFormatKind::GroupDelay)
        v = GroupDelay(st, *param, p);
    else {
        const Arrays a = s.measured.Corrected(*param);
        if (!PlainValue(type, (*a.re)[p - 1], (*a.im)[p - 1], v)) return "Error";
    }
    return GeneralNumber(x) + "," + GeneralNumber(v);
}

// The point of a frequency (Hz): nearest, halves up; not limited to the plan.
double PointOf(const SweepPlan& p, double hz) {
    return Int((hz - p.StartFreq) / p.StepFreq + 1.5);
}

// "A, B or C": the GetData keywords of the format table's rows that `keep`
// takes, in the table's order, then `more`.
template <class Keep> std::string KeywordList(Keep keep, std::string_view more = {}) {
    std::vector<std::string_view> words;
    for (const TraceFormatRow& row : kTraceFormats)
        if (!row.keyword.empty() && keep(row)) words.push_back(row.keyword);
    if (!more.empty()) words.push_back(more);
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) text += i + 1 == words.size() ? " or " : ", ";
        text += words[i];
    }
    return text;
}
bool AnyRow(const TraceFormatRow&) {
    return true;
}
// A memory trace has no time domain.
bool MemoryRow(const TraceFormatRow& row) {
    return row.kind != TraceFormatKind::Td;
}
// The bandwidth functions search a trace of dB values.
bool DecibelRow(const TraceFormatRow& row) {
    return row.band == BandSearch::Decibels;
}
// The parameters with a memory trace and a limit table.
constexpr const char* kFourParams = "not S11, S21, S12 or S22";

// Why the items of a corrected trace's query answer "Error": the parameter
// or the format it names (upper case); empty when the query serves them.
std::string ItemRefusal(const ServerState& st, const std::string& para, const std::string& type) {
    if (para == "RAWDATA") return {};
    if (!SParamOf(para)) return ArgumentRefused("para", para, "not S11, S21, S12, S22 or RAWDATA");
    const TraceFormatKind kind = KindOf(type);
    if (kind == TraceFormatKind::Other)
        return ArgumentRefused("MeasType", type, "not " + KeywordList(AnyRow));
    const int n = st.session.sweepPlan.NumPoints;
    if (kind == TraceFormatKind::Td && n != kTdPoints)
        return ArgumentRefused("MeasType", type,
                               "the time domain needs a plan of 1024 points, not " +
                                   GeneralNumber(n));
    return {};
}

// A point number beyond what a query serves.
std::string PointRefused(std::int16_t point, const std::string& reason) {
    return ArgumentRefused("Pnt", Variant(static_cast<int>(point)), reason);
}

} // namespace

std::string GetDataText(ServerState& st, const std::string& para, const std::string& type,
                        std::int16_t point) {
    const int n = st.session.sweepPlan.NumPoints;
    if (point > n)
        return Refuse(st, "Error",
                      PointRefused(point, "beyond the plan's " + GeneralNumber(n) + " points"));
    // An unknown keyword answers "Error" for each point asked for (0 or
    // below: every point); the description says which.
    if (std::string why = ItemRefusal(st, para, type); !why.empty()) st.refusal = std::move(why);
    const std::optional<SParam> param = SParamOf(para);
    if (param)
        NoteUnmeasured(st, TraceReadNote(st, *param));
    else if (para == "RAWDATA")
        NoteUnmeasured(st, UnmeasuredRaw(st));
    if (point >= 1) return Item(st, para, param, type, point);
    std::string out;
    out.reserve(static_cast<std::size_t>(n) * 32);
    for (int p = 1; p <= n; ++p) {
        if (p > 1) out += ',';
        out += Item(st, para, param, type, p);
    }
    return out;
}

std::string TraceRefusal(const std::string& para, const std::string& upperFormat, bool memory) {
    if (!SParamOf(Upper(para))) return ArgumentRefused("para", para, kFourParams);
    const TraceFormatKind kind = KindOf(upperFormat);
    if (upperFormat == "COMPLEX" ||
        (kind != TraceFormatKind::Other && !(memory && kind == TraceFormatKind::Td)))
        return {};
    return ArgumentRefused("format", upperFormat,
                           memory ? "not " + KeywordList(MemoryRow, "COMPLEX") +
                                        " (a memory trace has no time domain)"
                                  : "not " + KeywordList(AnyRow, "COMPLEX"));
}

bool TraceValue(ServerState& st, SParam param, const std::string& type, int p, double& x,
                double& value) {
    Session& s = st.session;
    const SweepPlan& plan = s.sweepPlan;
    const TraceFormatKind kind = KindOf(type);
    if (kind == TraceFormatKind::Td) {
        // The format is right; the plan is what cannot give it.
        if (TimeDomain(st, param) != 0)
            throw RuntimeError(ErrorNumber::InvalidCall, "VeskControl2",
                               ArgumentRefused("format", type,
                                               "the time domain needs a plan of 1024 points, "
                                               "not " +
                                                   GeneralNumber(plan.NumPoints)));
        const TimeDomainSettings& td = s.timeDomain;
        x = static_cast<float>(td.TdStart + (p - 1) * td.TdStep);
        value = st.traces.TdData[Slot(param)][p - 1];
        return true;
    }
    x = plan.CWMode ? (p - 1) * double(static_cast<float>(plan.CWTime)) * 0.001
                    : plan.FreqOfPoint(p);
    double v = 0;
    if (plan.SmoothingOn && (kind == TraceFormatKind::GroupDelay || PlainValue(type, 0, 0, v))) {
        value = Smoothed(st, param, type, p);
        return true;
    }
    if (kind == TraceFormatKind::GroupDelay) {
        value = GroupDelay(st, param, p);
        return true;
    }
    const Arrays a = s.measured.Corrected(param);
    return PlainValue(type, (*a.re)[p - 1], (*a.im)[p - 1], value);
}

bool MemoryHolds(const ServerState& st, SParam p) {
    return st.session.traces.MemoryStored && st.traces.memUnder[Slot(p)].has_value();
}

std::string NoMemoryOf(const ServerState& st, SParam p) {
    if (!st.session.traces.MemoryStored) return kNoMemory;
    if (MemoryHolds(st, p)) return {};
    const std::string name = SParamName(p);
    return "no " + name + " trace is stored in memory (SaveToMem(\"" + name +
           "\") first; the store of another parameter leaves it empty)";
}

void NoteEmptyMemory(ServerState& st, SParam p) {
    // The values stand (an empty memory reads 0, -200 dB as LOGMAG): a script
    // that reads them is told they are no stored trace.
    if (!st.session.traces.MemoryStored)
        st.refusal = kEmptyMemoryRead;
    else if (const std::string why = NoMemoryOf(st, p); !why.empty())
        st.refusal = why + ": the values read are not of a stored trace (an empty memory reads "
                           "-200 dB)";
}

std::string MathsInForce(const ServerState& st, SParam p) {
    const std::string& ops = st.traces.maths[Slot(p)];
    if (ops.empty()) return {};
    const std::string name = SParamName(p);
    auto words = [](char op) { return op == '/' ? "divided by" : op == '+' ? "plus" : "minus"; };
    std::string held = name + " holds its measured trace " + words(ops[0]) + " its memory";
    std::string calls = "(AppMemMath(\"" + name + "\", \"" + ops[0] + "\")";
    for (std::size_t k = 1; k < ops.size(); ++k) {
        held += std::string(", then ") + words(ops[k]) + " it";
        calls += std::string(", then \"") + ops[k] + "\"";
    }
    return held + " " + calls + ")";
}

std::string MemoryAppliedAgain(const ServerState& st, SParam p) {
    const std::string& ops = st.traces.maths[Slot(p)];
    if (ops.size() < 2) return {};
    return MathsInForce(st, p) + ": its memory is applied " + std::to_string(ops.size()) +
           " times (RESTORE undoes the last; the values read are of that combination)";
}

std::string TraceReadNote(const ServerState& st, SParam p) {
    std::string why = Unmeasured(st, p);
    return why.empty() ? MemoryAppliedAgain(st, p) : why;
}

void NoteMemoryRead(ServerState& st, SParam p) {
    NoteEmptyMemory(st, p);
    if (const std::string other = MemoryUnderOther(st, p); !other.empty())
        NoteUnmeasured(st, other + ": SaveToMem again (the values read are those of that trace, "
                                   "point by point)");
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

bool MemValue(ServerState& st, SParam param, const std::string& type, int p, double& value) {
    if (KindOf(type) == TraceFormatKind::GroupDelay) {
        value = GroupDelayMem(st, param, p);
        return true;
    }
    const std::size_t i = Slot(param);
    return PlainValue(type, st.traces.MemRe[i][p - 1], st.traces.MemIm[i][p - 1], value);
}

std::string GetMemText(ServerState& st, const std::string& para, const std::string& type,
                       std::int16_t point) {
    const SweepPlan& plan = st.session.sweepPlan;
    if (point < 1 || point > plan.NumPoints)
        return Refuse(st, "Error",
                      PointRefused(point, "a memory trace is read one point at a time, 1 to " +
                                              GeneralNumber(plan.NumPoints)));
    const std::optional<SParam> param = SParamOf(para);
    if (!param) return Refuse(st, "Error", ArgumentRefused("para", para, kFourParams));
    double v = 0;
    if (!MemValue(st, *param, type, point, v))
        return Refuse(st, "Error",
                      ArgumentRefused("MeasType", type, "not " + KeywordList(MemoryRow)));
    NoteMemoryRead(st, *param);
    return GeneralNumber(plan.FreqOfPoint(point)) + "," + GeneralNumber(v);
}

std::string FndPt(ServerState& st, const Variant& Freq, const Variant& para,
                  const Variant& MeasType, const Variant& Func) {
    const SweepPlan& plan = st.session.sweepPlan;
    const float f = NumberArgument<float>("Freq", Freq);
    const std::string p = Upper(para.ToText()), type = Upper(MeasType.ToText()),
                      func = Upper(Func.ToText());
    if (!(f >= 0.3f && f <= kArgumentTopMHz)) // NaN fails too
        return Refuse(
            st, "Error",
            ArgumentRefused("Freq", Freq, std::isfinite(f) ? OutsideArgumentRange() : kNotFinite));
    if (!plan.HasStep()) return Refuse(st, "Error", ArgumentRefused("Freq", Freq, kNoPlanStep));
    const double d = PointOf(plan, double(f) * 1e6);
    const int n = plan.NumPoints;
    auto freqOf = [&](int k) { return GeneralNumber(plan.FreqOfPoint(k)); };
    if (!(d >= 1 && d <= n))
        return Refuse(st, "Error",
                      ArgumentRefused("Freq", Freq, "outside the plan, " + PlanSpanText(plan)));
    const int dp = static_cast<int>(d);
    // The value of point k as the query writes it, read back as a Single;
    // an item that is not two fields ends the search.
    auto valueAt = [&](int k, float& v) {
        const std::vector<std::string> fl =
            SplitCommas(GetDataText(st, p, type, static_cast<std::int16_t>(k)));
        if (fl.size() != 2) return false;
        v = static_cast<float>(Val(fl[1]));
        return true;
    };
    auto scanRefused = [&] {
        return Refuse(st, "Error",
                      p == "RAWDATA" ? ArgumentRefused("para", p, "searched by NORMAL only")
                                     : ItemRefusal(st, p, type));
    };
    if (func == "NORMAL")
        return GetDataText(st, p, type, static_cast<std::int16_t>(dp)) + "," + GeneralNumber(dp);
    if (func == "PK" || func == "MIN") {
        const bool peak = func == "PK";
        float best = peak ? -1e9f : 1e9f;
        int at = 0;
        for (int k = 1; k <= n; ++k) {
            float v = 0;
            if (!valueAt(k, v)) return scanRefused();
            if (peak ? v > best : v < best) {
                best = v;
                at = k;
            }
        }
        if (at == 0)
            return Refuse(st, "Error",
                          ArgumentRefused("Func", func,
                                          peak ? "no value of the trace is above -1E+09"
                                               : "no value of the trace is below 1E+09"));
        return freqOf(at) + "," + GeneralNumber(best) + "," + GeneralNumber(at);
    }
    const bool peakBw = func == "-3DB" || func == "-6DB";
    const bool notchBw = func == "+3DB" || func == "+6DB";
    if (!peakBw && !notchBw)
        return Refuse(
            st, "Error",
            ArgumentRefused("Func", func, "not NORMAL, PK, MIN, -3DB, -6DB, +3DB or +6DB"));
    const TraceFormatRow* row = FindTraceKeyword(type);
    if (!row || row->band != BandSearch::Decibels)
        return Refuse(
            st, "Error",
            ArgumentRefused("MeasType", type,
                            func + " measures " + KeywordList(DecibelRow) + " traces only"));
    const double o = func[1] == '3' ? 3 : 6;
    if (n > kTdPoints) throw RuntimeError::SubscriptOutOfRange("FndPt");
    std::vector<float> v(static_cast<std::size_t>(n) + 1);
    float extreme = peakBw ? -1e9f : 0;
    int at = peakBw ? 0 : dp;
    for (int k = 1; k <= n; ++k) {
        if (!valueAt(k, v[k])) return scanRefused();
        if (peakBw ? v[k] > extreme : v[k] < extreme) {
            extreme = v[k];
            at = k;
        }
    }
    if (at == 0)
        return Refuse(st, "Error",
                      ArgumentRefused("Func", func, "no value of the trace is above -1E+09"));
    auto deviation = [&](int j) {
        return peakBw ? std::fabs(double(extreme) - v[j] - o)
                      : std::fabs(double(extreme) - v[j] + o);
    };
    int lower = 1;
    if (at != 1) {
        double best = 1e9;
        for (int j = func == "+6DB" ? at : at - 1; j >= 1; --j)
            if (deviation(j) < best) {
                best = deviation(j);
                lower = j;
            }
    }
    int upper = n;
    if (at != n) {
        double best = 1e9;
        for (int j = at + 1; j <= n; ++j)
            if (deviation(j) < best) {
                best = deviation(j);
                upper = j;
            }
    }
    return freqOf(at) + "," + GeneralNumber(extreme) + "," +
           GeneralNumber((upper - lower) * plan.StepFreq) + "," + GeneralNumber(at);
}

std::string SaveToMem(ServerState& st, const Variant& para) {
    const std::optional<SParam> param = SParamOf(Upper(para.ToText()));
    if (!param) return Refuse(st, "Error", ArgumentRefused("para", para, kFourParams));
    // A memory of nothing, or of a trace measured under other settings,
    // would be divided into or tested against as if it were a measurement.
    if (const std::string why = Unmeasured(st, *param); !why.empty())
        return Refuse(st, "Error", "nothing was stored: " + why);
    Session& s = st.session;
    const Arrays a = s.measured.Corrected(*param);
    const std::size_t i = Slot(*param);
    st.traces.memUnder[i] = ConditionsNow(st);
    for (int k = 0; k < s.sweepPlan.NumPoints; ++k) {
        st.traces.MemRe[i][k] = (*a.re)[k];
        st.traces.MemIm[i][k] = (*a.im)[k];
    }
    s.traces.MemoryStored = true;
    st.traces.MemGdStale[i] = true;
    if (const std::string again = MemoryAppliedAgain(st, *param); !again.empty())
        return Refuse(st, "OK", "the memory stored is of that trace: " + again);
    return "OK";
}

std::string AppMemMath(ServerState& st, const Variant& para, const Variant& Func) {
    Session& s = st.session;
    const std::string func = Upper(Func.ToText());
    const std::optional<SParam> param = SParamOf(Upper(para.ToText()));
    // Func first, then para; without a memory the answer is "No Memory"
    // whatever they are, and an argument that would fail after SaveToMem
    // too is named before it.
    std::string bad;
    if (func != "/" && func != "+" && func != "-" && func != "RESTORE")
        bad = ArgumentRefused("Func", Func, "not /, +, - or RESTORE");
    else if (!param)
        bad = ArgumentRefused("para", para, kFourParams);
    if (!s.traces.MemoryStored)
        return Refuse(st, "No Memory", (bad.empty() ? "" : bad + "; and ") + kNoMemory);
    if (!bad.empty()) return Refuse(st, "Error", bad);
    DllTraceBuffers& t = st.traces;
    const std::size_t i = Slot(*param);
    std::string& ops = t.maths[i];
    const Arrays a = s.measured.Corrected(*param);
    PlanArray<double>& re = *a.re;
    PlanArray<double>& im = *a.im;
    PlanArray<double>& saveRe = t.MathSave[2 * i];
    PlanArray<double>& saveIm = t.MathSave[2 * i + 1];
    const std::size_t n = static_cast<std::size_t>(s.sweepPlan.NumPoints);
    if (func == "RESTORE") {
        // Restoring puts back the trace the last combination saved, once;
        // with none to undo, the saved copy is of another trace (or zeros),
        // or is the trace itself, so the trace stays as it is.
        if (!t.restorable[i]) return "OK";
        std::copy_n(saveRe.begin(), n, re.begin());
        std::copy_n(saveIm.begin(), n, im.begin());
        ops.pop_back();
        t.restorable[i] = false;
        MarkDerivedStale(st);
        if (const std::string again = MemoryAppliedAgain(st, *param); !again.empty())
            return Refuse(st, "OK", again);
        return "OK";
    }
    // The trace and the memory are combined point by point: both must be
    // measured under the settings in force, or the points are of other
    // frequencies, planes or corrections, and a memory never stored would
    // divide the trace into zeros.
    std::string why = Unmeasured(st, *param);
    if (why.empty()) why = NoMemoryOf(st, *param);
    if (why.empty()) why = MemoryUnderOther(st, *param);
    if (!why.empty()) return Refuse(st, "Error", "nothing was combined: " + why);
    if (ops.empty()) {
        // The measured trace, which SetSysZo converts under the combinations.
        t.underMaths[2 * i].assign(re.begin(), re.begin() + std::ptrdiff_t(n));
        t.underMaths[2 * i + 1].assign(im.begin(), im.begin() + std::ptrdiff_t(n));
        t.mathsZo[i] = t.convertedZo;
    }
    ops += func[0];
    t.restorable[i] = true;
    const PlanArray<double>& mRe = t.MemRe[i];
    const PlanArray<double>& mIm = t.MemIm[i];
    for (std::size_t k = 0; k < n; ++k) {
        saveRe[k] = re[k];
        saveIm[k] = im[k];
        if (func == "/") {
            CDiv(saveRe[k], saveIm[k], mRe[k], mIm[k], re[k], im[k], kServer);
        } else if (func == "+") {
            re[k] += mRe[k];
            im[k] += mIm[k];
        } else {
            re[k] -= mRe[k];
            im[k] -= mIm[k];
        }
    }
    // The corrected data changed: their group delay and time domain follow.
    MarkDerivedStale(st);
    // A second combination applies the memory again, as asked: done, and
    // named, as every read of the trace names it until RESTORE or Measure.
    if (const std::string again = MemoryAppliedAgain(st, *param); !again.empty())
        return Refuse(st, "OK", again);
    return "OK";
}

namespace {
// The limit table of a parameter: 1 S11, 2 S21, 3 S22, 4 S12.
int LimitTable(SParam param) {
    switch (param) {
    case SParam::S11:
        return 1;
    case SParam::S21:
        return 2;
    case SParam::S12:
        return 4;
    case SParam::S22:
        break;
    }
    return 3;
}

// An argument of the limits as a number, false (with the call's refusal
// set) when it is not a finite one.
template <class T>
bool LimitNumber(ServerState& st, const char* name, const Variant& value, T& out) {
    try {
        out = NumberArgument<T>(name, value);
    } catch (const RuntimeError& e) {
        st.refusal = e.description;
        return false;
    }
    if (std::isfinite(out)) return true;
    st.refusal = ArgumentRefused(name, value, kNotFinite);
    return false;
}

// The segments of a parameter a refused SetLimits reset: "segment 3 was
// reset by its refused SetLimits (<why>)", joined by "; "; empty for none.
std::string RefusedSegments(const ServerState& st, SParam param) {
    std::string text;
    for (int i = 1; i <= 8; ++i) {
        const std::string& why = st.limits.refused[LimitTable(param)][i];
        if (why.empty()) continue;
        text += (text.empty() ? "" : "; ") + std::string("segment ") + std::to_string(i) +
                " was reset by its refused SetLimits (" + why + ")";
    }
    return text;
}

// Why a limit test covered no point: no segment of the parameter set, or
// none over the points tested (first to last, Hz; `any` false for none).
std::string NoPointTested(const ServerState& st, SParam param, double firstHz, double lastHz,
                          bool any) {
    const std::string name = SParamName(param);
    std::string segments;
    for (int i = 1; i <= 8; ++i) {
        const DllLimitSegment& seg = st.limits.LimitSeg[LimitTable(param)][i];
        if (seg.LowFreq == 0 && seg.HighFreq == 0) continue;
        segments += (segments.empty() ? "" : ", ") + std::to_string(i) + ": " +
                    GeneralNumber(seg.LowFreq / 1e6) + " to " + GeneralNumber(seg.HighFreq / 1e6) +
                    " MHz" + (seg.LowFreq > seg.HighFreq ? ", its ends reversed" : "");
    }
    const std::string refused = RefusedSegments(st, param);
    const std::string after = refused.empty() ? "" : "; " + refused;
    if (segments.empty())
        return "no limit segment of " + name + " is set (SetLimits first); nothing was tested" +
               after;
    const std::string points = !any ? ""
                               : firstHz == lastHz
                                   ? ", at " + GeneralNumber(firstHz / 1e6) + " MHz"
                                   : ", from " + GeneralNumber(firstHz / 1e6) + " to " +
                                         GeneralNumber(lastHz / 1e6) + " MHz";
    return "none of the limit segments of " + name + " (" + segments + ") covers a point tested" +
           points + "; nothing was tested" + after;
}

} // namespace

std::string SetLimits(ServerState& st, std::int16_t Segment, const std::string& para,
                      const Variant& FreqLow, const Variant& FreqHigh, const Variant& min,
                      const Variant& max) {
    try {
        if (Segment < 1 || Segment > 8)
            return Refuse(st, "Error",
                          ArgumentRefused("Segment", Variant(int(Segment)), "not 1 to 8"));
        const std::optional<SParam> param = SParamOf(Upper(para));
        const std::string low = FreqLow.ToText();
        if (!param) return Refuse(st, "Error", ArgumentRefused("para", para, kFourParams));
        DllLimitSegment& seg = st.limits.LimitSeg[LimitTable(*param)][Segment];
        std::string& refused = st.limits.refused[LimitTable(*param)][Segment];
        if (low == "?")
            return GeneralNumber(seg.LowFreq) + "," + GeneralNumber(seg.HighFreq) + "," +
                   GeneralNumber(seg.MinLimit) + "," + GeneralNumber(seg.MaxLimit);
        constexpr DllLimitSegment kReset{0, 0, 400, -400};
        if (Upper(low) == "RESET") {
            seg = kReset;
            refused.clear();
            return "OK";
        }
        // A refused segment is reset rather than left as it was: a script
        // that does not read the answer would otherwise test against the
        // limits it meant to replace. Its TestLimits names it.
        const auto refuse = [&](std::string why) {
            seg = kReset;
            refused = why;
            return Refuse(st, "Error",
                          why + "; segment " + std::to_string(Segment) + " of " +
                              SParamName(*param) +
                              " is reset, no limit before it left in force (TestLimits of " +
                              SParamName(*param) + " names it until it is set again)");
        };
        // A limit or an end that is not finite would pass or fail every
        // point. The limits are taken in either order: a minimum above the
        // maximum fails every point it covers.
        DllLimitSegment next;
        double lowMHz = 0, highMHz = 0;
        if (!LimitNumber(st, "FreqLow", FreqLow, lowMHz) ||
            !LimitNumber(st, "FreqHigh", FreqHigh, highMHz) ||
            !LimitNumber(st, "min", min, next.MinLimit) ||
            !LimitNumber(st, "max", max, next.MaxLimit))
            return refuse(st.refusal);
        next.LowFreq = lowMHz * 1e6;
        next.HighFreq = highMHz * 1e6;
        if (!std::isfinite(next.LowFreq) || !std::isfinite(next.HighFreq))
            return refuse(ArgumentRefused(std::isfinite(next.LowFreq) ? "FreqHigh" : "FreqLow",
                                          std::isfinite(next.LowFreq) ? FreqHigh : FreqLow,
                                          "beyond the range of frequencies"));
        seg = next;
        refused.clear();
        // Ends reversed are stored as given; the segment covers no point,
        // and a test it alone would cover answers "Pass" saying so.
        if (next.LowFreq > next.HighFreq)
            return Refuse(st, "OK",
                          ArgumentRefused("FreqLow", FreqLow,
                                          "above FreqHigh (" + GeneralNumber(highMHz) +
                                              " MHz): the ends are reversed, so the segment "
                                              "covers no point and TestLimits tests nothing "
                                              "against it"));
        return "OK";
    } catch (const RuntimeError& e) {
        return Refuse(st, "Error", e.description);
    }
}

std::string TestLimits(ServerState& st, const std::string& para, const Variant& FreqLow,
                       const Variant& FreqHigh, const Variant& MeasType) {
    try {
        const SweepPlan& plan = st.session.sweepPlan;
        double lowMHz = 0, highMHz = 0;
        if (!LimitNumber(st, "FreqLow", FreqLow, lowMHz) ||
            !LimitNumber(st, "FreqHigh", FreqHigh, highMHz))
            return "Error";
        const double fl = lowMHz * 1e6, fh = highMHz * 1e6;
        if (!std::isfinite(fl) || !std::isfinite(fh))
            return Refuse(st, "Error",
                          ArgumentRefused(std::isfinite(fl) ? "FreqHigh" : "FreqLow",
                                          std::isfinite(fl) ? FreqHigh : FreqLow,
                                          "beyond the range of frequencies"));
        if (fl >= fh && fl != 0)
            return Refuse(st, "Error",
                          ArgumentRefused("FreqLow", FreqLow,
                                          "not below FreqHigh (" + GeneralNumber(highMHz) +
                                              " MHz); 0 tests the whole plan"));
        double b = 1, e = plan.NumPoints;
        if (fl != 0) {
            if (!plan.HasStep())
                return Refuse(st, "Error", ArgumentRefused("FreqLow", FreqLow, kNoPlanStep));
            b = PointOf(plan, fl);
            e = PointOf(plan, fh);
        }
        const std::string p = Upper(para);
        const std::optional<SParam> param = SParamOf(p);
        if (!param) return Refuse(st, "Error", ArgumentRefused("para", para, kFourParams));
        const int table = LimitTable(*param);
        const std::string type = Upper(MeasType.ToText());
        // The query of a point beyond the plan answers "Error", and so does
        // every point of an unknown format.
        auto refused = [&](int k) {
            if (k > plan.NumPoints)
                return Refuse(
                    st, "Error",
                    ArgumentRefused("FreqHigh", FreqHigh,
                                    "beyond the plan's last point, " + PlanLastPointText(plan)));
            return Refuse(st, "Error", ItemRefusal(st, p, type));
        };
        std::string violations;
        // The frequencies (Hz) of the first and last points tested, and how
        // many of them a segment covers.
        double firstHz = 0, lastHz = 0;
        int covered = 0;
        // A point below the plan is asked as the whole trace, of which only
        // the first value is used: that of point 1, asked once, so the run
        // costs what the plan does whatever FreqLow is.
        std::string beforePlan;
        for (double kd = b; kd <= e; ++kd) {
            // Only the first point can be beyond a whole number: a later
            // one beyond the plan was refused before.
            if (kd < -32768 || kd > 32767)
                return Refuse(
                    st, "Error",
                    ArgumentRefused("FreqLow", FreqLow, "its point number overflows (Overflow)"));
            const int k = static_cast<int>(kd);
            // Every CW point is measured, and tested, at the CW frequency;
            // a violation is written at its point's 10 Hz step, so the
            // points of a CW plan read apart.
            const double written = plan.FreqOfPoint(k);
            const double f = plan.CWMode ? plan.StartFreq : written;
            if (k < 1 && beforePlan.empty()) beforePlan = GetDataText(st, p, type, 1);
            const std::string text =
                k < 1 ? beforePlan : GetDataText(st, p, type, static_cast<std::int16_t>(k));
            if (text == "Error") return refused(k);
            const std::vector<std::string> fl2 = SplitCommas(text);
            if (fl2.size() < 2) return refused(k);
            const std::string valueText = fl2[1];
            const float value = static_cast<float>(Val(valueText));
            if (valueText.find("Error") != std::string::npos) return refused(k);
            if (kd == b) firstHz = f;
            lastHz = f;
            bool isCovered = false;
            for (int i = 1; i <= 8; ++i) {
                const DllLimitSegment& seg = st.limits.LimitSeg[table][i];
                if (f < seg.LowFreq || f > seg.HighFreq) continue;
                isCovered = true;
                if (value > seg.MaxLimit)
                    violations += GeneralNumber(written) +
                                  " MaxLimit =" + GeneralNumber(seg.MaxLimit) +
                                  " Actual =" + valueText + " ";
                if (value < seg.MinLimit)
                    violations += GeneralNumber(written) +
                                  " MinLimit =" + GeneralNumber(seg.MinLimit) +
                                  " Actual =" + valueText + " ";
            }
            covered += isCovered;
        }
        // A test that no segment covers a point of passes whatever the
        // trace holds: "Pass", saying that nothing was tested, so a typo in
        // the script (another parameter's segments, a frequency in Hz for
        // MHz) is seen in plain mode by its reason, and strict mode raises.
        if (covered == 0)
            return Refuse(st, "Pass", NoPointTested(st, *param, firstHz, lastHz, e >= b));
        // A trace that holds no measurement under the settings in force
        // would pass or fail a device never measured so. Asked after the
        // arguments, so a wrong one is named first.
        if (const std::string why = Unmeasured(st, *param); !why.empty())
            return Refuse(st, "Error", why + "; nothing was tested");
        // The answer stands with the segments set; one a refused SetLimits
        // reset tests nothing, which is said (after a read's own reason).
        if (const std::string refused = RefusedSegments(st, *param); !refused.empty())
            NoteUnmeasured(st, std::string(SParamName(*param)) + " limit " + refused +
                                   ", and tests nothing");
        return violations.empty() ? "Pass" : violations;
    } catch (const RuntimeError& e) {
        return Refuse(st, "Error", e.description);
    }
}

} // namespace vesk::ops
