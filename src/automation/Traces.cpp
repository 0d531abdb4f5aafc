// Trace queries, derived traces (smoothing, group delay, time domain) and
// point search; the memory traces are read here too.
#include "automation/ServerOps.h"
#include "automation/TraceReads.h"

#include "core/Complex.h"
#include "core/NumberText.h"
#include "core/SParams.h"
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
#include <optional>
#include <string_view>
#include <vector>

namespace vesk::ops {

namespace {

// The time domain works only on plans of exactly this many points: ItemRefusal, TimeDomain and
// TraceValue refuse any other size, and FndPt's bandwidth search throws above it.
constexpr int kTdPoints = 1024;
// Passed to ApplyDelay for every corrected point before the transform.
constexpr double kTdReferenceDelay = 5.09e-9; // s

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
    // frequency read one dwell time apart (its step of 10 Hz is the upload's);
    // a swept plan in CW mode has its points' slope.
    if (!plan.HasStep() || CWPlan(plan)) {
        std::fill_n(gd.begin(), n, 0.0);
        return;
    }
    // prev holds the phase of the previous point in degrees, rounded to a Single as PhaseDeg gives
    // it.
    float prev = PhaseDeg(re[0], im[0], kServer);
    for (int i = 2; i <= n; ++i) {
        const float phi = PhaseDeg(re[i - 1], im[i - 1], kServer);
        // The phase step is taken as previous minus current, so a phase falling with frequency
        // gives a positive delay; wrapping into -180..180 keeps a crossing of the ±180 boundary
        // from counting as a 360 degree jump: prev 170, phi -170 gives 340, wrapped to -20.
        double d = double(prev) - double(phi);
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        // Degrees to radians, then divided by 2π times the step in Hz: a fall of 36° over a 1 MHz
        // step gives 0.6283 rad / 6.2832e6 = 1e-7 s. Point i is written at index i-1, so indices 1
        // to n-1 are filled here.
        gd[i - 1] = d / 57.295775 / (plan.StepFreq * 6.2831853);
        prev = phi;
    }
    // Point 1 has no earlier point and copies point 2's delay; with a single point the loop does
    // not run and gd[0] keeps whatever it held.
    if (n >= 2) gd[0] = gd[1];
}

// The group delay is computed only when its trace has changed since it last
// was (MarkDerivedStale; SaveToMem for a memory trace): before that, as
// before FND, it stands at 0 for every point.
double GroupDelay(ServerState& st, SParam param, int p) {
    DllTraceBuffers& t = st.traces;
    const std::size_t i = Slot(param);
    // The flag is cleared here, so every later point read reuses the same array until something
    // marks the trace stale again.
    if (t.GdStale[i]) {
        const Arrays a = st.session.measured.Corrected(param);
        ComputeGroupDelay(st.session.sweepPlan, *a.re, *a.im, t.GroupDelay[i]);
        t.GdStale[i] = false;
    }
    // p is 1-based.
    return t.GroupDelay[i][p - 1];
}

double GroupDelayMem(ServerState& st, SParam param, int p) {
    DllTraceBuffers& t = st.traces;
    const std::size_t i = Slot(param);
    // Same caching as GroupDelay, but on the stored memory arrays and their own stale flag.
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
    // The transform uses the session's shared work, so each call marks every other parameter
    // stale: reading S11, then S21, then S11 again computes S11 twice.
    for (SParam q : kSParams)
        if (q != param) t.TdStale[Slot(q)] = true;
    if (!t.TdStale[Slot(param)]) return 0;
    // Cleared before the size check and set back on refusal, so a later 1024-point plan computes
    // it rather than returning a result never made.
    t.TdStale[Slot(param)] = false;
    if (s.sweepPlan.NumPoints != kTdPoints) {
        t.TdStale[Slot(param)] = true;
        return 1;
    }
    const Arrays a = s.measured.Corrected(param);
    TimeDomainWork& td = s.measure.Td;
    // A swept plan in CW mode is turned at each point's frequency.
    const SweptPointsAtTheirFrequencies swept(s.sweepPlan);
    // TdResult is indexed 1 to 1024, unlike the corrected arrays, which start at 0.
    for (int i = 1; i <= kTdPoints; ++i)
        ApplyDelay(s, (*a.re)[i - 1], (*a.im)[i - 1], kTdReferenceDelay, td.TdResultRe[i],
                   td.TdResultIm[i], i);
    const TimeDomainSettings& tds = s.timeDomain;
    // The transform, the spline setup and the sampling below run in this order on the shared
    // session work.
    TimeDomainTransform(s, tds.TdWindow, tds.TdTermination, tds.KaiserBeta, tds.TdTermResistance);
    TDSplineSetup(s);
    for (int i = 1; i <= kTdPoints; ++i) {
        // Sample times are TdStart plus steps of TdStep, scaled by 1e-9 for TDSplineValue: TdStart
        // 0 and TdStep 0.01 give point 3 at 2e-11.
        const float time = static_cast<float>((tds.TdStart + (i - 1) * tds.TdStep) * 1e-9);
        t.TdData[Slot(param)][i - 1] = static_cast<float>(TDSplineValue(s, time));
    }
    return 0;
}

double Smoothed(ServerState& st, SParam param, const std::string& type, int p) {
    Session& s = st.session;
    const int n = s.sweepPlan.NumPoints;
    // The window is SmoothingPercent of the points, at least 1; an even length of 4 or more drops
    // to the odd one below. With 201 points at 5%, Int(10.05) = 10 gives 9 and h = 4; a length of
    // 2 stays even and, with h = 1, still spans three points.
    int l = static_cast<int>(Int(s.sweepPlan.SmoothingPercent * double(n) / 100));
    if (l < 1) l = 1;
    if (l >= 4 && l % 2 == 0) --l;
    const int h = l / 2;
    // The centre is clamped so the window stays inside 1..n: with n = 201, h = 4 and p = 2 the
    // value returned is that of point 5's window; the last clamp keeps it at 1 when n - h is below
    // 1.
    int c = p;
    if (c < h + 1) c = h + 1;
    if (c > n - h) c = n - h;
    if (c < 1) c = 1;
    PlanArray<double>& derived = st.traces.Derived[Slot(param)];
    const Arrays a = s.measured.Corrected(param);
    // Each window point's format value is first written into the parameter's Derived array; points
    // outside 1..n are skipped.
    for (int k = c - h; k <= c + h; ++k) {
        if (k < 1 || k > n) continue;
        double v = 0;
        // Group delay goes through its cache; a keyword PlainValue does not know leaves 0.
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
        // Weights fall linearly from the centre: for h = 4, k = 0 gives 1, k = ±1 about 0.733, k =
        // ±3 gives 0.2. For h of 1 or less every weight is 1, a plain average.
        if (h > 1) {
            w = 0.2f + 0.8f * float(h - 1 - std::abs(k)) / float(h - 1);
            if (w > 1) w = 1;
        }
        sum += double(w) * derived[q - 1];
        weights += w;
    }
    // A window without weight gives 0.
    const double v = weights != 0 ? sum / weights : 0;
    // Only the centre's entry in Derived is replaced by the smoothed value; the other window
    // entries keep their unsmoothed format values.
    derived[c - 1] = v;
    return v;
}

// A query's item of point p; "Error" for no parameter (but RAWDATA, whose
// items are the receivers).
std::string Item(ServerState& st, const std::string& para, std::optional<SParam> param,
                 const std::string& type, int p) {
    Session& s = st.session;
    const SweepPlan& plan = s.sweepPlan;
    // In CW mode the first column is time: (p - 1) times CWTime rounded to a Single, times 0.001,
    // so CWTime 2 at point 4 gives 0.006.
    const double x = CWPlan(plan) ? (p - 1) * double(static_cast<float>(plan.CWTime)) * 0.001
                                  : plan.FreqOfPoint(p);
    // RAWDATA needs no parameter or format: its item is the first column, then the point's 16 raw
    // receiver values.
    if (para == "RAWDATA") {
        std::string out = GeneralNumber(x);
        for (int k = 0; k < 16; ++k)
            out += ", " + GeneralNumber(st.traces.RawRxData[k][p - 1]);
        return out;
    }
    // The bare "Error" carries no reason here; ItemRefusal has already set one in GetDataText.
    if (!param) return "Error";
    const TraceFormatKind kind = KindOf(type);
    if (kind == TraceFormatKind::Td) {
        // A plan not of 1024 points answers "Error" for each item.
        if (TimeDomain(st, *param) != 0) return "Error";
        const TimeDomainSettings& td = s.timeDomain;
        // A time-domain item's first column is its time, not a frequency.
        const float t = static_cast<float>(td.TdStart + (p - 1) * td.TdStep);
        return GeneralNumber(t) + "," + GeneralNumber(st.traces.TdData[Slot(*param)][p - 1]);
    }
    double v = 0;
    // The call with a zero point only probes whether the keyword has a value function; its v is
    // overwritten. Smoothing thus covers group delay and every plain format, but not the time
    // domain.
    if (plan.SmoothingOn && (kind == TraceFormatKind::GroupDelay || PlainValue(type, 0, 0, v)))
        v = Smoothed(st, *param, type, p);
    else if (kind == TraceFormatKind::GroupDelay)
        v = GroupDelay(st, *param, p);
    else {
        const Arrays a = s.measured.Corrected(*param);
        // An unknown keyword answers "Error" for this point only.
        if (!PlainValue(type, (*a.re)[p - 1], (*a.im)[p - 1], v)) return "Error";
    }
    return GeneralNumber(x) + "," + GeneralNumber(v);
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
        // The last word is joined by " or ", the others by ", ": three words give "A, B or C", and
        // a single word stands alone.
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

} // namespace

std::string ItemRefusal(const ServerState& st, const std::string& para, const std::string& type) {
    // RAWDATA is served whatever the format, since its items ignore it.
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

namespace {

// A point number beyond what a query serves.
std::string PointRefused(std::int16_t point, const std::string& reason) {
    return ArgumentRefused("Pnt", Variant(static_cast<int>(point)), reason);
}

} // namespace

std::string GetDataText(ServerState& st, const std::string& para, const std::string& type,
                        std::int16_t point) {
    const int n = st.session.sweepPlan.NumPoints;
    // Only the upper bound is refused here: 0 or below asks for every point.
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
    NoteSweptInCWMode(st);
    // A single point's answer is one item; otherwise all n items are joined by commas, with about
    // 32 characters reserved for each.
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
    // COMPLEX is accepted though it is no row keyword; the time domain is refused only for a
    // memory trace.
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
        // The time is rounded to a Single, as Item writes it.
        x = static_cast<float>(td.TdStart + (p - 1) * td.TdStep);
        value = st.traces.TdData[Slot(param)][p - 1];
        return true;
    }
    // The same first column and smoothing choice as Item, so a value read here matches the query's
    // item for that point.
    x = CWPlan(plan) ? (p - 1) * double(static_cast<float>(plan.CWTime)) * 0.001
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
    // False for a keyword without a value function.
    return PlainValue(type, (*a.re)[p - 1], (*a.im)[p - 1], value);
}

bool MemValue(ServerState& st, SParam param, const std::string& type, int p, double& value) {
    // A memory is never smoothed, and a time-domain keyword has no value function, so it returns
    // false.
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
    // The notes are added only after a value has been read.
    NoteMemoryRead(st, *param);
    NoteSweptInCWMode(st);
    // The first column is always the point's frequency, even in CW mode, unlike Item.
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
    // PointOf rounds to the nearest point: with a start of 1 MHz and a step of 1 MHz, 2.4 MHz
    // gives Int(1.4 + 1.5) = 2, point 2.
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
        // Val reads the leading number of the field, so the search compares the values as they
        // were written.
        v = static_cast<float>(Val(fl[1]));
        return true;
    };
    auto scanRefused = [&] {
        return Refuse(st, "Error",
                      p == "RAWDATA" ? ArgumentRefused("para", p, "searched by NORMAL only")
                                     : ItemRefusal(st, p, type));
    };
    // The answer is the item at that point followed by the point number.
    if (func == "NORMAL")
        return GetDataText(st, p, type, static_cast<std::int16_t>(dp)) + "," + GeneralNumber(dp);
    if (func == "PK" || func == "MIN") {
        const bool peak = func == "PK";
        // A trace whose values all lie beyond ±1e9 finds no point and is refused below; since the
        // comparison is strict, a tie keeps the first point.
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
        // Answers the frequency, the extreme value and the point.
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
    // func[1] is the digit: -3DB and +3DB give 3.
    const double o = func[1] == '3' ? 3 : 6;
    if (n > kTdPoints) throw RuntimeError::SubscriptOutOfRange("FndPt");
    // Indexed 1 to n, matching the point numbers.
    std::vector<float> v(static_cast<std::size_t>(n) + 1);
    // A notch search starts at 0 at the requested point, so a trace with no value below 0 keeps
    // that point and 0 as its notch; only the peak search can end with no point.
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
    // How far point j lies from the level o dB below the peak, or above the notch: a peak at -1 dB
    // with -3DB gives a point at -4 dB a deviation of 0, as does a notch at -20 dB with +3DB for a
    // point at -17 dB.
    auto deviation = [&](int j) {
        return peakBw ? std::fabs(double(extreme) - v[j] - o)
                      : std::fabs(double(extreme) - v[j] + o);
    };
    // The lower edge is the point below the extreme closest to the level; the strict comparison
    // keeps the one nearest the extreme on ties, and +6DB includes the extreme itself in the scan.
    int lower = 1;
    if (at != 1) {
        double best = 1e9;
        for (int j = func == "+6DB" ? at : at - 1; j >= 1; --j)
            if (deviation(j) < best) {
                best = deviation(j);
                lower = j;
            }
    }
    // The upper edge is searched the same way above the extreme; at the last point it stays n.
    int upper = n;
    if (at != n) {
        double best = 1e9;
        for (int j = at + 1; j <= n; ++j)
            if (deviation(j) < best) {
                best = deviation(j);
                upper = j;
            }
    }
    // The bandwidth is the number of steps between the edges times StepFreq: edges at points 40
    // and 60 with a 100 kHz step give 2e6 Hz.
    return freqOf(at) + "," + GeneralNumber(extreme) + "," +
           GeneralNumber((upper - lower) * plan.StepFreq) + "," + GeneralNumber(at);
}

} // namespace vesk::ops
