#include "calibration/Solvers.h"

#include "calibration/CalibrationStore.h"
#include "calibration/IsolationModel.h"
#include "core/CSpline.h"
#include "core/CalKitState.h"
#include "core/CalState.h"
#include "core/CalibrationWindowState.h"
#include "core/Complex.h"
#include "core/EnhanceState.h"
#include "core/Matrix2.h"
#include "core/NumberText.h"
#include "core/NumericFlavour.h"
#include "core/OffsetStandard.h"
#include "core/PointArrays.h"
#include "core/SweepState.h"
#include "measure/MeasureState.h"
#include "measure/PointCorrection.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

namespace vesk {

namespace {

constexpr double kTwoPi = 6.283185307;
constexpr double kSolverLightSpeed = 299792458; // m/s

NumericFlavour Flavour(const Session& s) {
    return s.measure.Flavour;
}

[[gnu::always_inline]] inline Cx Mul(Cx a, Cx b) {
    Cx r;
    CMul(a.re, a.im, b.re, b.im, r.re, r.im);
    return r;
}
[[gnu::always_inline]] inline Cx Div(const Session& s, Cx a, Cx b) {
    Cx r;
    CDiv(a.re, a.im, b.re, b.im, r.re, r.im, Flavour(s));
    return r;
}
Cx Sub(Cx a, Cx b) {
    return {a.re - b.re, a.im - b.im};
}
Cx Add(Cx a, Cx b) {
    return {a.re + b.re, a.im + b.im};
}
Cx Neg(Cx a) {
    return {-a.re, -a.im};
}
constexpr Cx kOne{1, 0};

Cx Get(const PlanArray<double>& re, const PlanArray<double>& im, int i) {
    return {re[i], im[i]};
}
Cx Get(const RatioArray& a, int i) {
    return {a.Re[i], a.Im[i]};
}
void Put(PlanArray<double>& re, PlanArray<double>& im, int i, Cx v) {
    re[i] = v.re;
    im[i] = v.im;
}
void Put(RatioArray& a, int i, Cx v) {
    Put(a.Re, a.Im, i, v);
}

[[gnu::always_inline]] inline Cx Det3Of(Cx a11, Cx a12, Cx a13, Cx a21, Cx a22, Cx a23, Cx a31,
                                        Cx a32, Cx a33) {
    Cx r;
    Det3(a11.re, a11.im, a12.re, a12.im, a13.re, a13.im, a21.re, a21.im, a22.re, a22.im, a23.re,
         a23.im, a31.re, a31.im, a32.re, a32.im, a33.re, a33.im, r.re, r.im);
    return r;
}

double PlanFreq(const SweepPlan& p, int point) {
    return p.CWMode ? p.StartFreq : p.StartFreq + (point - 1) * p.StepFreq;
}

void AddTable(std::optional<CSplineObject>& re, std::optional<CSplineObject>& im, Host* host,
              const std::array<StandardTableRow, kStandardTableRows>& table) {
    re.emplace(host);
    im.emplace(host);
    re->init();
    im->init();
    for (const StandardTableRow& row : table) {
        re->XYAdd(row.Freq, row.Re);
        im->XYAdd(row.Freq, row.Im);
    }
    re->DoCoeffs();
    im->DoCoeffs();
}

// The real and imaginary splines of a table share their knots, so one hint
// serves both.
Cx SplineAt(std::optional<CSplineObject>& re, std::optional<CSplineObject>& im,
            CSplineObject::Hint& hint, double f) {
    return {re->GetYValue(f, hint), im->GetYValue(f, hint)};
}

// Splines through a port's load, short and open tables, built once per solve
// for the tables in use, with where each was last read (the solve's points
// rise).
struct KitSplines {
    std::optional<CSplineObject> loadRe, loadIm, shortRe, shortIm, openRe, openIm;
    CSplineObject::Hint load, shortStd, open;
};
KitSplines MakeKitSplines(Session& session, const CalKitPortData& kit) {
    KitSplines k;
    Host* host = &session.host;
    if (kit.LoadDataOn) AddTable(k.loadRe, k.loadIm, host, kit.LoadTable);
    if (kit.ShortOpenDataOn) {
        AddTable(k.shortRe, k.shortIm, host, kit.ShortTable);
        AddTable(k.openRe, k.openIm, host, kit.OpenTable);
    }
    return k;
}

// The frequency ApplyDelay turns a value at (in CW mode the first point's,
// reached as a step of 0).
double DelayFreq(const SweepPlan& p, int point) {
    const int n = p.CWMode ? 1 : point;
    return p.StartFreq + (n - 1) * p.StepFreq;
}

// What a modelled open or short needs that stays the same over a solve.
struct OffsetLine {
    double delay2;      // s: the line's two-way delay
    double attenuation; // at 1 GHz, as OffsetLossFactor takes it
    double loss;        // Gohm/s
};

OffsetLine LineOf(double delay, double loss, NumericFlavour flavour) {
    return {2 * delay, OffsetAttenuation(loss, delay, flavour), loss};
}

bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// ---- Two at once ------------------------------------------------------------
// Two points' (or two standards') arithmetic side by side, one in each lane
// of a vector register: the processor then does both in one instruction.
// Each lane goes through exactly the operations of one value worked out
// alone, in the same order (a sum, product or quotient of doubles rounds
// the same in a lane as on its own), so the numbers are the same to the
// bit.

using Lanes = double __attribute__((vector_size(16)));

struct CxLanes {
    Lanes re, im;
};

CxLanes Lanes2(Cx a, Cx b) {
    return {Lanes{a.re, b.re}, Lanes{a.im, b.im}};
}
CxLanes Lanes2(const RatioArray& a, int i) {
    return {Lanes{a.Re[i], a.Re[i + 1]}, Lanes{a.Im[i], a.Im[i + 1]}};
}
Cx Lane(const CxLanes& v, int k) {
    return {v.re[k], v.im[k]};
}

// CMul's operations.
[[gnu::always_inline]] inline CxLanes Mul(CxLanes a, CxLanes b) {
    return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}
CxLanes Neg(CxLanes a) {
    return {-a.re, -a.im};
}

// Det3's operations: the three positive products summed first, then the
// three negative ones subtracted in turn.
[[gnu::always_inline]] inline CxLanes Det3Of(CxLanes m1, CxLanes m2, CxLanes m3, CxLanes m4,
                                             CxLanes m5, CxLanes m6, CxLanes m7, CxLanes m8,
                                             CxLanes m9) {
    const CxLanes a = Mul(Mul(m1, m5), m9), b = Mul(Mul(m2, m6), m7), c = Mul(Mul(m3, m4), m8);
    CxLanes sum{a.re + b.re + c.re, a.im + b.im + c.im};
    for (const CxLanes& p : {Mul(Mul(m3, m5), m7), Mul(Mul(m2, m4), m9), Mul(Mul(m1, m6), m8)}) {
        sum.re -= p.re;
        sum.im -= p.im;
    }
    return sum;
}

// True in the lanes holding a finite value.
Lanes FiniteLanes(Lanes x) {
    return x - x == 0 ? Lanes{1, 1} : Lanes{0, 0};
}

// CDiv's operations on the desktop, with its 1e-11 divisor floor. `finite`
// is cleared in a lane whose divisor or quotient is not finite: CDiv's
// arithmetic error, which the caller then leaves to CDiv.
[[gnu::always_inline]] inline CxLanes Div(CxLanes a, CxLanes b, Lanes& finite) {
    Lanes d = b.re * b.re + b.im * b.im;
    finite *= FiniteLanes(d);
    d = d < 1e-11 ? Lanes{1e-11, 1e-11} : d;
    const CxLanes q{(a.re * b.re + a.im * b.im) / d, (a.im * b.re - a.re * b.im) / d};
    finite *= FiniteLanes(q.re) * FiniteLanes(q.im);
    return q;
}

// CDiv of a0 / b0 and of a1 / b1, in that order. On the desktop the two go
// side by side, and a pair with an arithmetic error goes CDiv's way; the
// server goes CDiv's way, so that its error stops it where it always has.
[[gnu::always_inline]] inline void Div2(Cx a0, Cx b0, Cx a1, Cx b1, Cx& q0, Cx& q1,
                                        NumericFlavour flavour) {
    if (flavour == NumericFlavour::Desktop) {
        Lanes finite{1, 1};
        const CxLanes q = Div(Lanes2(a0, a1), Lanes2(b0, b1), finite);
        if (finite[0] == 1 && finite[1] == 1) {
            q0 = Lane(q, 0);
            q1 = Lane(q, 1);
            return;
        }
    }
    CDiv(a0.re, a0.im, b0.re, b0.im, q0.re, q0.im, flavour);
    CDiv(a1.re, a1.im, b1.re, b1.im, q1.re, q1.im, flavour);
}

// ApplyOffsetStep of an open and a short, in that order, their quotients
// side by side on the desktop.
void ApplyOffsetSteps(const OffsetStep& step0, Cx g0, const OffsetStep& step1, Cx g1, Cx& out0,
                      Cx& out1, NumericFlavour flavour) {
    if (flavour != NumericFlavour::Desktop || !step0.present || !step1.present) {
        ApplyOffsetStep(step0, g0.re, g0.im, out0.re, out0.im, flavour);
        ApplyOffsetStep(step1, g1.re, g1.im, out1.re, out1.im, flavour);
        return;
    }
    Cx d0, d1, q0, q1;
    OffsetStepDivisor(step0, g0.re, g0.im, d0.re, d0.im);
    OffsetStepDivisor(step1, g1.re, g1.im, d1.re, d1.im);
    Div2(g0, d0, g1, d1, q0, q1, flavour);
    out0 = {step0.re + q0.re, step0.im + q0.im};
    out1 = {step1.re + q1.re, step1.im + q1.im};
}

// Points modelled together. A standard's model is a long chain of divisions,
// a sine and an exponential; taken stage by stage over a block of points,
// the chains of neighbouring points overlap in the processor instead of
// waiting on one another.
constexpr int kBlock = 16;

// A kit with what stays the same from point to point worked out once per
// solve, and its modelled open and short over the current block of points.
struct KitModel {
    const CalKitPortData* kit;
    KitSplines splines;
    bool tabled; // short and open from the kit's tables
    OffsetLine openLine, shortLine;
    int first = 0, count = 0; // the block: plan points first to first + count - 1
    std::array<Cx, kBlock> open, shortStd;

    KitModel(Session& s, const CalKitPortData& k)
        : kit(&k), splines(MakeKitSplines(s, k)),
          tabled(k.ShortOpenDataOn && splines.openRe && splines.shortRe),
          openLine(LineOf(k.OpenDelay, k.OpenLoss, Flavour(s))),
          shortLine(LineOf(k.ShortDelay, k.ShortLoss, Flavour(s))) {}

    // Whether the kit models its standards exactly as `other` does, reading
    // no table (a table may complain as it is read, so each is read).
    bool SameModelsAs(const KitModel& other) const {
        const CalKitPortData &a = *kit, &b = *other.kit;
        return !a.LoadDataOn && !a.ShortOpenDataOn && !b.LoadDataOn && !b.ShortOpenDataOn &&
               SameBits(a.C0, b.C0) && SameBits(a.C1, b.C1) && SameBits(a.C2, b.C2) &&
               SameBits(a.C3, b.C3) && SameBits(a.ShortL, b.ShortL) &&
               SameBits(a.OpenDelay, b.OpenDelay) && SameBits(a.ShortDelay, b.ShortDelay) &&
               SameBits(a.OpenLoss, b.OpenLoss) && SameBits(a.ShortLoss, b.ShortLoss);
    }
};

// The standards of the kits in use (one, or one on each port) point by
// point: Begin(n), then Port(1) and Port(2). The open and short models are
// worked out a block of points at a time; each frequency's skin-effect root
// and each distinct loss's impedance step are worked out once and shared by
// every standard that uses them; a port whose kit models exactly as port
// 1's shares port 1's models. Same operations in the same order as one
// standard at a time: the same numbers.
class PlanModels {
public:
    // Models points up to `last` (the plan's last point when 0).
    PlanModels(Session& s, const CalKitPortData& kit1, const CalKitPortData* kit2, double minOpenC,
               int last = 0)
        : s_(s), minOpenC_(minOpenC), last_(last > 0 ? last : s.sweepPlan.NumPoints) {
        kits_[0].emplace(s, kit1);
        if (kit2) {
            kits_[1].emplace(s, *kit2);
            shared_ = kits_[1]->SameModelsAs(*kits_[0]);
        }
    }

    // Moves to plan point n (1-based).
    void Begin(int point) { point_ = point; }

    // The models of port p's kit (1 or 2) at the point.
    StandardModels Port(int p) {
        if (p == 2 && shared_) return port1_;
        KitModel& km = *kits_[p - 1];
        const double f = PlanFreq(s_.sweepPlan, point_);
        StandardModels m;
        if (km.tabled) {
            // Tabled standards are taken as they are: the table already
            // holds any offset.
            m.open = SplineAt(km.splines.openRe, km.splines.openIm, km.splines.open, f);
            m.shortStd = SplineAt(km.splines.shortRe, km.splines.shortIm, km.splines.shortStd, f);
        } else {
            if (point_ < km.first || point_ >= km.first + km.count) Fill(km);
            m.open = km.open[point_ - km.first];
            m.shortStd = km.shortStd[point_ - km.first];
        }
        if (km.kit->LoadDataOn && km.splines.loadRe)
            m.load = SplineAt(km.splines.loadRe, km.splines.loadIm, km.splines.load, f);
        if (p == 1) port1_ = m;
        return m;
    }

private:
    // The impedance steps of a loss over the current block.
    struct Steps {
        double loss = 0; // Gohm/s
        int first = 0;   // the block's first point; 0 none yet
        std::array<OffsetStep, kBlock> g1;
    };

    // The kit's open and short, modelled as lumped terminations of impedance
    // jX referred to z0 seen through their offset lines (two-way delay, the
    // line's loss, its impedance step), from the current point on. The
    // server's arithmetic errors stop a solve: it goes a point at a time, so
    // that it stops where it always has.
    void Fill(KitModel& km) {
        const SweepPlan& plan = s_.sweepPlan;
        const NumericFlavour flavour = Flavour(s_);
        const int count =
            flavour == NumericFlavour::Server ? 1 : std::clamp(last_ - point_ + 1, 1, kBlock);
        km.first = point_;
        km.count = count;
        std::array<double, kBlock> f, root;
        for (int j = 0; j < count; ++j) {
            f[j] = PlanFreq(plan, point_ + j);
            root[j] = OffsetSkinRoot(f[j]);
        }
        // Open and short of point j at 2j and 2j + 1.
        const CalKitPortData& k = *km.kit;
        std::array<Cx, 2 * kBlock> g;
        std::array<double, 2 * kBlock> m;
        std::array<float, 2 * kBlock> phase; // degrees
        const OffsetLine* lines[2] = {&km.openLine, &km.shortLine};
        const double z0 = s_.zo.SysZo;
        for (int j = 0; j < count; ++j) {
            double c = k.C0 + k.C1 * f[j] + k.C2 * f[j] * f[j] + k.C3 * f[j] * f[j] * f[j]; // F
            if (c < minOpenC_) c = minOpenC_;
            g[2 * j].im = -1 / (kTwoPi * f[j] * c);     // ohm
            g[2 * j + 1].im = kTwoPi * f[j] * k.ShortL; // ohm
        }
        for (int j = 0; j < count; ++j) {
            const double xOpen = g[2 * j].im, xShort = g[2 * j + 1].im;
            Div2({-z0, xOpen}, {z0, xOpen}, {-z0, xShort}, {z0, xShort}, g[2 * j], g[2 * j + 1],
                 flavour);
        }
        for (int i = 0; i < 2 * count; ++i) {
            m[i] = std::sqrt(g[i].re * g[i].re + g[i].im * g[i].im);
            phase[i] = PhaseDeg(g[i].re, g[i].im, flavour);
        }
        for (int i = 0; i < 2 * count; ++i)
            RotateByDelay(m[i], phase[i], DelayFreq(plan, point_ + i / 2), lines[i % 2]->delay2,
                          g[i].re, g[i].im);
        for (int i = 0; i < 2 * count; ++i) {
            const double factor =
                OffsetLossFactorOf(root[i / 2], lines[i % 2]->attenuation, flavour);
            g[i].re *= factor;
            g[i].im *= factor;
        }
        const Steps& openSteps = StepsOf(km.openLine.loss, f, root, count);
        const Steps& shortSteps = StepsOf(km.shortLine.loss, f, root, count);
        for (int j = 0; j < count; ++j)
            ApplyOffsetSteps(openSteps.g1[j], g[2 * j], shortSteps.g1[j], g[2 * j + 1], km.open[j],
                             km.shortStd[j], flavour);
    }

    // The impedance steps of a loss over the block from the current point,
    // worked out when a line first needs them.
    const Steps& StepsOf(double loss, const std::array<double, kBlock>& f,
                         const std::array<double, kBlock>& root, int count) {
        for (int j = 0; j < stepCount_; ++j)
            if (steps_[j].first == point_ && SameBits(steps_[j].loss, loss)) return steps_[j];
        // Entries of an earlier block are free again.
        int j = 0;
        while (j < stepCount_ && steps_[j].first == point_)
            ++j;
        if (j == stepCount_) ++stepCount_;
        Steps& fresh = steps_[j];
        fresh.loss = loss;
        fresh.first = point_;
        const NumericFlavour flavour = Flavour(s_);
        int i = 0;
        for (; i + 1 < count && f[i] > 0 && f[i + 1] > 0; i += 2) {
            // Two points' steps side by side: OffsetStdStep's operations.
            Cx zc[2];
            for (int k = 0; k < 2; ++k) {
                const double x = OffsetStepReactance(f[i + k], root[i + k], loss);
                zc[k] = {50 + x, -x};
            }
            Cx q0, q1;
            Div2({zc[0].re - 50, zc[0].im}, {zc[0].re + 50, zc[0].im}, {zc[1].re - 50, zc[1].im},
                 {zc[1].re + 50, zc[1].im}, q0, q1, flavour);
            fresh.g1[i] = {q0.re, q0.im, true};
            fresh.g1[i + 1] = {q1.re, q1.im, true};
        }
        for (; i < count; ++i)
            fresh.g1[i] = OffsetStdStep(f[i], root[i], loss, flavour);
        return fresh;
    }

    Session& s_;
    double minOpenC_;
    int last_;
    std::optional<KitModel> kits_[2];
    bool shared_ = false;
    int point_ = 1;
    StandardModels port1_;
    std::array<Steps, 4> steps_; // at most two lines on each of two kits
    int stepCount_ = 0;
};

// Port p's one-port terms at plan index i from its three standards.
void StoreOnePort(ErrorTermSet& e, bool forward, int i, const OnePortTerms& t) {
    if (forward) {
        Put(e.EdfRe, e.EdfIm, i, t.ed);
        Put(e.EsfRe, e.EsfIm, i, t.es);
        Put(e.ErfRe, e.ErfIm, i, t.er);
    } else {
        Put(e.EdrRe, e.EdrIm, i, t.ed);
        Put(e.EsrRe, e.EsrIm, i, t.es);
        Put(e.ErrRe, e.ErrIm, i, t.er);
    }
}

OnePortTerms SolvePort1(Session& s, const StandardModels& g, int i) {
    const StandardData& d = s.calStore.Std;
    return SolveThreeStandards(s, Get(d.StdLoadP1, i), Get(d.StdShortP1, i), Get(d.StdOpenP1, i),
                               g);
}
OnePortTerms SolvePort2(Session& s, const StandardModels& g, int i) {
    const StandardData& d = s.calStore.Std;
    return SolveThreeStandards(s, Get(d.StdLoadP2, i), Get(d.StdShortP2, i), Get(d.StdOpenP2, i),
                               g);
}

// SolvePort1 (port 1) or SolvePort2 of plan indices i and i + 1 on the
// desktop, from the models of each point's standards.
std::array<OnePortTerms, 2> SolvePortPair(const Session& s, int port, const StandardModels& g0,
                                          const StandardModels& g1, int i) {
    const StandardData& d = s.calStore.Std;
    const RatioArray &load = port == 1 ? d.StdLoadP1 : d.StdLoadP2,
                     &shortStd = port == 1 ? d.StdShortP1 : d.StdShortP2,
                     &open = port == 1 ? d.StdOpenP1 : d.StdOpenP2;
    const CxLanes ml = Lanes2(load, i), ms = Lanes2(shortStd, i), mo = Lanes2(open, i);
    const CxLanes gl = Lanes2(g0.load, g1.load), gs = Lanes2(g0.shortStd, g1.shortStd),
                  go = Lanes2(g0.open, g1.open);
    const CxLanes one{Lanes{1, 1}, Lanes{0, 0}};

    const CxLanes pl = Mul(gl, ml), ps = Mul(gs, ms), po = Mul(go, mo);
    const CxLanes nl = Neg(gl), ns = Neg(gs), no = Neg(go);
    const CxLanes d1 = Det3Of(ml, pl, nl, ms, ps, ns, mo, po, no);
    const CxLanes det = Det3Of(one, pl, nl, one, ps, ns, one, po, no);
    Lanes finite{1, 1};
    const CxLanes ed = Div(d1, det, finite);
    const CxLanes d2 = Det3Of(one, ml, nl, one, ms, ns, one, mo, no);
    const CxLanes es = Div(d2, det, finite);
    const CxLanes d3 = Det3Of(one, pl, ml, one, ps, ms, one, po, mo);
    const CxLanes delta = Div(d3, det, finite);
    const CxLanes edEs = Mul(ed, es);
    const CxLanes er{edEs.re - delta.re, edEs.im - delta.im};

    std::array<OnePortTerms, 2> t;
    for (int k = 0; k < 2; ++k) {
        if (finite[k] == 1)
            t[k] = {Lane(ed, k), Lane(es, k), Lane(er, k)};
        else
            t[k] = SolveThreeStandards(s, Lane(ml, k), Lane(ms, k), Lane(mo, k), k ? g1 : g0);
    }
    return t;
}

// The reflection d / (Er + Es d), d = M - Ed: a measured reflection
// corrected with one-port terms.
Cx CorrectReflection(const Session& s, Cx m, Cx ed, Cx es, Cx er) {
    const Cx d = Sub(m, ed);
    return Div(s, d, Add(er, Mul(es, d)));
}

bool EnhancedIsolationTicked(const Session& s) {
    return s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] == 1;
}

// A thread starts work 50 to 300 us after it is asked for; a point takes
// 0.1 to 0.3 us to solve. A thread of its own pays for itself from about
// this many points.
constexpr int kMinPointsPerThread = 2000;
// Points taken at a time: small enough that a thread that starts late or
// runs slowly leaves little for the others to wait on at the end.
constexpr int kPointsPerChunk = 256;

// Whether a solve's points may be spread over threads. Each point's terms
// then depend on that point's standards and models alone, and nothing of
// the Host is used. Not on the server, whose arithmetic errors stop a solve
// at the first failing point; not with a kit's tables, which speak to the
// user when they are bad; not past the arrays' end.
bool PointsSpreadable(const Session& s, std::initializer_list<const CalKitPortData*> kits) {
    if (Flavour(s) != NumericFlavour::Desktop) return false;
    if (s.sweepPlan.NumPoints > kMaxPlanPoints) return false;
    return std::none_of(kits.begin(), kits.end(), [](const CalKitPortData* k) {
        return k->LoadDataOn || k->ShortOpenDataOn;
    });
}

// Runs solve(first, last) over plan points 1 to `points`, on the calling
// thread and (for a large plan) up to `threads` - 1 helper threads, each
// taking the next chunk of neighbouring points until none are left. Each
// point is solved once, by whichever thread takes its chunk, and its terms
// depend on that point alone, so the terms are the same whichever thread
// takes it. All threads end before this returns; then the failure of the
// earliest chunk that failed, if any, is thrown (a thread stops at its
// first failure). Nothing here speaks to the Host. The threads are started
// here and end with the solve rather than kept in a WorkCrew: a solve is a
// single burst, and waking kept threads and ending them costs a tenth of it.
template <class Solve> void SpreadPoints(int points, int threads, const Solve& solve) {
    const int hardware = static_cast<int>(std::thread::hardware_concurrency());
    if (hardware > 0) threads = std::min(threads, hardware);
    const int helpers =
        std::clamp(points / kMinPointsPerThread, 1, std::clamp(threads, 1, kSolveThreads)) - 1;
    if (helpers == 0) return solve(1, points);

    const int chunks = (points + kPointsPerChunk - 1) / kPointsPerChunk;
    std::atomic<int> next{0};
    struct Failure {
        int chunk = std::numeric_limits<int>::max();
        std::exception_ptr error;
    };
    std::array<Failure, kSolveThreads> failed; // thread t's at t; the calling thread's at 0
    const auto work = [&](int t) {
        for (int c = next++; c < chunks; c = next++) {
            const int first = 1 + c * kPointsPerChunk;
            try {
                solve(first, std::min(points, first + kPointsPerChunk - 1));
            } catch (...) {
                failed[t] = {c, std::current_exception()};
                return;
            }
        }
    };
    std::array<std::thread, kSolveThreads - 1> helping;
    for (int h = 0; h < helpers; ++h) {
        try {
            helping[h] = std::thread(work, h + 1);
        } catch (const std::system_error&) {
            break; // no more threads to be had: fewer hands, the same chunks
        }
    }
    work(0);
    for (std::thread& h : helping)
        if (h.joinable()) h.join();
    const Failure& first =
        *std::min_element(failed.begin(), failed.end(),
                          [](const Failure& a, const Failure& b) { return a.chunk < b.chunk; });
    if (first.error) std::rethrow_exception(first.error);
}

} // namespace

// ---- Building blocks -------------------------------------------------------

StandardModels ModelStandards(Session& session, const CalKitPortData& kit, int point,
                              double minOpenC) {
    PlanModels models(session, kit, nullptr, minOpenC);
    models.Begin(point);
    return models.Port(1);
}

OnePortTerms SolveThreeStandards(const Session& session, Cx ml, Cx ms, Cx mo,
                                 const StandardModels& g) {
    const Cx pl = Mul(g.load, ml), ps = Mul(g.shortStd, ms), po = Mul(g.open, mo);
    const Cx nl = Neg(g.load), ns = Neg(g.shortStd), no = Neg(g.open);
    const Cx d1 = Det3Of(ml, pl, nl, ms, ps, ns, mo, po, no);
    const Cx d = Det3Of(kOne, pl, nl, kOne, ps, ns, kOne, po, no);
    OnePortTerms t;
    t.ed = Div(session, d1, d);
    const Cx d2 = Det3Of(kOne, ml, nl, kOne, ms, ns, kOne, mo, no);
    t.es = Div(session, d2, d);
    const Cx d3 = Det3Of(kOne, pl, ml, kOne, ps, ms, kOne, po, mo);
    const Cx delta = Div(session, d3, d);
    t.er = Sub(Mul(t.ed, t.es), delta);
    return t;
}

// ---- One-port and response -------------------------------------------------

void SolveOnePort(Session& session) {
    SolveOnePort(session, kSolveThreads);
}

void SolveOnePort(Session& session, int threads) {
    const CalKitPortData& kit = session.calKit.Port[1];
    if (!PointsSpreadable(session, {&kit})) threads = 1;
    SpreadPoints(session.sweepPlan.NumPoints, threads, [&](int first, int last) {
        PlanModels models(session, kit, nullptr, kOnePortMinOpenC, last);
        ErrorTermSet& e = session.errorTerms;
        int n = first;
        // Two points at a time on the desktop. The server goes a point at a
        // time, so that an arithmetic error stops it where it always has.
        if (Flavour(session) == NumericFlavour::Desktop) {
            for (; n < last; n += 2) {
                models.Begin(n);
                const StandardModels g0 = models.Port(1);
                models.Begin(n + 1);
                const StandardModels g1 = models.Port(1);
                const std::array<OnePortTerms, 2> t = SolvePortPair(session, 1, g0, g1, n - 1);
                StoreOnePort(e, true, n - 1, t[0]);
                StoreOnePort(e, true, n, t[1]);
            }
        }
        for (; n <= last; ++n) {
            models.Begin(n);
            const StandardModels g = models.Port(1);
            StoreOnePort(e, true, n - 1, SolvePort1(session, g, n - 1));
        }
    });
    session.calibration.CalDone = true;
}

void SolveResponseS21(Session& session) {
    ErrorTermSet& e = session.errorTerms;
    const bool isoDone = session.calStore.IsoDone;
    for (int i = 0; i < session.sweepPlan.NumPoints; ++i) {
        if (!isoDone) {
            e.ExfRe[i] = 0;
            e.ExfIm[i] = 0;
        }
        e.EtfRe[i] -= e.ExfRe[i];
        e.EtfIm[i] -= e.ExfIm[i];
    }
}

void SolveS11S21(Session& session) {
    ErrorTermSet& e = session.errorTerms;
    RatioArray& thruS11 = session.calStore.Std.StdThruS11;
    session.calibration.IsolationMethod = EnhancedIsolationTicked(session) ? 1 : 0;
    for (int n = 1; n <= session.sweepPlan.NumPoints; ++n) {
        const int i = n - 1;
        if (session.calibration.IsolationMethod == 1) IsoCoeffsS11S21(session, n);
        UpdateIsolationTermsFwd(session, thruS11.Re[i], thruS11.Im[i], n);
        e.EtfRe[i] -= e.ExfRe[i];
        e.EtfIm[i] -= e.ExfIm[i];
        const Cx esf = Get(e.EsfRe, e.EsfIm, i);
        const Cx gammaT = CorrectReflection(session, Get(thruS11, i), Get(e.EdfRe, e.EdfIm, i), esf,
                                            Get(e.ErfRe, e.ErfIm, i));
        Put(thruS11, i, gammaT);
        Put(e.EtfRe, e.EtfIm, i,
            Div(session, Get(e.EtfRe, e.EtfIm, i), Add(kOne, Mul(esf, gammaT))));
    }
}

// ---- Twelve-term -----------------------------------------------------------

namespace {

// Point n's forward terms from port 1's one-port terms: the load match
// seen through the thru, the isolation, the transmission tracking.
void TwoKitsForward(Session& session, int n, const OnePortTerms& fwd) {
    ErrorTermSet& e = session.errorTerms;
    const StandardData& d = session.calStore.Std;
    const int i = n - 1;
    const Cx s11t = Get(d.StdThruS11, i), s22t = Get(d.StdThruS22, i);
    StoreOnePort(e, true, i, fwd);
    const Cx elf = CorrectReflection(session, s11t, fwd.ed, fwd.es, fwd.er);
    Put(e.ElfRe, e.ElfIm, i, elf);
    if (session.calibration.IsolationMethod == 1) IsoCoeffsInsertable(session, n);
    UpdateIsolationTerms(session, s11t.re, s11t.im, s22t.re, s22t.im, n);
    Cx etf = Sub(Get(e.EtfRe, e.EtfIm, i), Get(e.ExfRe, e.ExfIm, i));
    Put(e.EtfRe, e.EtfIm, i, Mul(etf, Sub(kOne, Mul(fwd.es, elf))));
}

// Point n's reverse terms from port 2's one-port terms.
void TwoKitsReverse(Session& session, int n, const OnePortTerms& rev) {
    ErrorTermSet& e = session.errorTerms;
    const int i = n - 1;
    const Cx s22t = Get(session.calStore.Std.StdThruS22, i);
    StoreOnePort(e, false, i, rev);
    const Cx elr = CorrectReflection(session, s22t, rev.ed, rev.es, rev.er);
    Put(e.ElrRe, e.ElrIm, i, elr);
    Cx etr = Sub(Get(e.EtrRe, e.EtrIm, i), Get(e.ExrRe, e.ExrIm, i));
    Put(e.EtrRe, e.EtrIm, i, Mul(etr, Sub(kOne, Mul(rev.es, elr))));
}

// The twelve-term solve of plan points first to last.
void Solve12TermTwoKitsOver(Session& session, int first, int last) {
    PlanModels models(session, session.calKit.Port[1], &session.calKit.Port[2], kTwoPortMinOpenC,
                      last);
    int n = first;
    // Two points' one-port terms at a time on the desktop: they depend on
    // the standards alone, not on the isolation terms worked out between
    // them. The kits' tables are still read in the same order. The server
    // goes a point at a time, so that an arithmetic error stops it where it
    // always has.
    if (Flavour(session) == NumericFlavour::Desktop) {
        for (; n < last; n += 2) {
            models.Begin(n);
            const StandardModels a1 = models.Port(1), a2 = models.Port(2);
            models.Begin(n + 1);
            const StandardModels b1 = models.Port(1), b2 = models.Port(2);
            const std::array<OnePortTerms, 2> fwd = SolvePortPair(session, 1, a1, b1, n - 1);
            const std::array<OnePortTerms, 2> rev = SolvePortPair(session, 2, a2, b2, n - 1);
            TwoKitsForward(session, n, fwd[0]);
            TwoKitsReverse(session, n, rev[0]);
            TwoKitsForward(session, n + 1, fwd[1]);
            TwoKitsReverse(session, n + 1, rev[1]);
        }
    }
    for (; n <= last; ++n) {
        models.Begin(n);
        TwoKitsForward(session, n, SolvePort1(session, models.Port(1), n - 1));
        TwoKitsReverse(session, n, SolvePort2(session, models.Port(2), n - 1));
    }
}

} // namespace

void Solve12TermTwoKits(Session& session) {
    Solve12TermTwoKits(session, kSolveThreads);
}

void Solve12TermTwoKits(Session& session, int threads) {
    const CalKitPortData &kit1 = session.calKit.Port[1], &kit2 = session.calKit.Port[2];
    if (!PointsSpreadable(session, {&kit1, &kit2})) threads = 1;
    SpreadPoints(session.sweepPlan.NumPoints, threads,
                 [&](int first, int last) { Solve12TermTwoKitsOver(session, first, last); });
    session.calibration.CalDone = true;
}

void Solve12TermDefinedThru(Session& session) {
    ErrorTermSet& e = session.errorTerms;
    const StandardData& d = session.calStore.Std;
    const CalKitPort& kits = session.calKit;
    const CalKitPortData& kit = kits.Port[1];
    PlanModels models(session, kit, nullptr, kTwoPortMinOpenC);
    // Columns of the thru table: T11, T21, T12, T22, real and imaginary.
    std::array<std::optional<CSplineObject>, 8> thru;
    if (kits.ThruDataOn) {
        for (int c = 0; c < 8; ++c) {
            thru[c].emplace(&session.host);
            thru[c]->init();
            for (const ThruTableRow& row : kits.ThruTable)
                thru[c]->XYAdd(row.Freq, row.Values[c]);
            thru[c]->DoCoeffs();
        }
    }
    session.calibration.IsolationMethod = EnhancedIsolationTicked(session) ? 1 : 0;

    Cx t11, t21, t12, t22;        // 0 without a thru table
    CSplineObject::Hint thruHint; // the columns share their knots
    for (int n = 1; n <= session.sweepPlan.NumPoints; ++n) {
        const int i = n - 1;
        const double f = PlanFreq(session.sweepPlan, n);
        const Cx s11t = Get(d.StdThruS11, i), s22t = Get(d.StdThruS22, i);
        models.Begin(n);
        const StandardModels g = models.Port(1);

        const OnePortTerms p1 = SolvePort1(session, g, i);
        StoreOnePort(e, true, i, p1);
        if (session.calibration.IsolationMethod == 1) IsoCoeffsNonInsertable(session, n);
        UpdateIsolationTerms(session, s11t.re, s11t.im, s22t.re, s22t.im, n);
        Put(e.EtfRe, e.EtfIm, i, Sub(Get(e.EtfRe, e.EtfIm, i), Get(e.ExfRe, e.ExfIm, i)));
        const OnePortTerms p2 = SolvePort2(session, g, i);
        StoreOnePort(e, false, i, p2);
        Put(e.EtrRe, e.EtrIm, i, Sub(Get(e.EtrRe, e.EtrIm, i), Get(e.ExrRe, e.ExrIm, i)));

        if (kits.ThruDataOn) {
            CSplineObject::Hint& h = thruHint;
            t11 = {thru[0]->GetYValue(f, h), thru[1]->GetYValue(f, h)};
            t21 = {thru[2]->GetYValue(f, h), thru[3]->GetYValue(f, h)};
            t12 = {thru[4]->GetYValue(f, h), thru[5]->GetYValue(f, h)};
            t22 = {thru[6]->GetYValue(f, h), thru[7]->GetYValue(f, h)};
        }
        // The port-1 terms cascaded with the thru: equivalent one-port terms
        // at the thru's port-2 side; the reverse likewise.
        const Cx a = Sub(kOne, Mul(p1.es, t11));
        const Cx t21a = Div(session, t21, a);
        const Cx ed1 = Add(p1.ed, Div(session, Mul(p1.er, t11), a));
        const Cx er1 = Mul(t21a, Div(session, Mul(p1.er, t12), a));
        const Cx es1 = Add(t22, Div(session, Mul(Mul(p1.es, t21), t12), a));
        const Cx b = Sub(kOne, Mul(p2.es, t22));
        const Cx t12b = Div(session, t12, b);
        const Cx ed2 = Add(p2.ed, Div(session, Mul(p2.er, t22), b));
        const Cx er2 = Mul(Div(session, Mul(p2.er, t21), b), t12b);
        const Cx es2 = Add(t11, Div(session, Mul(Mul(p2.es, t21), t12), b));

        const Cx d1 = Sub(s11t, ed1);
        const Cx elf = Div(session, d1, Add(er1, Mul(es1, d1)));
        const Cx d2 = Sub(s22t, ed2);
        const Cx elr = Div(session, d2, Add(er2, Mul(es2, d2)));
        Put(e.ElfRe, e.ElfIm, i, elf);
        Put(e.ElrRe, e.ElrIm, i, elr);
        Put(e.EtfRe, e.EtfIm, i,
            Div(session, Mul(Get(e.EtfRe, e.EtfIm, i), Sub(kOne, Mul(elf, es1))), t21a));
        Put(e.EtrRe, e.EtrIm, i,
            Div(session, Mul(Get(e.EtrRe, e.EtrIm, i), Sub(kOne, Mul(elr, es2))), t12b));
    }
    session.calibration.CalDone = true;
}

// ---- Unknown thru ----------------------------------------------------------

namespace {

// A 2x2 complex matrix, elements 11, 12, 21, 22.
struct M2 {
    Cx m11, m12, m21, m22;
};

Cx DetOf(const M2& m) {
    Cx r;
    Det2(m.m11.re, m.m11.im, m.m12.re, m.m12.im, m.m21.re, m.m21.im, m.m22.re, m.m22.im, r.re,
         r.im);
    return r;
}

M2 Product(const M2& a, const M2& b) {
    M2 c;
    MatMul2(a.m11.re, a.m11.im, a.m12.re, a.m12.im, a.m21.re, a.m21.im, a.m22.re, a.m22.im,
            b.m11.re, b.m11.im, b.m12.re, b.m12.im, b.m21.re, b.m21.im, b.m22.re, b.m22.im,
            c.m11.re, c.m11.im, c.m12.re, c.m12.im, c.m21.re, c.m21.im, c.m22.re, c.m22.im);
    return c;
}

M2 Inverse(const Session& s, const M2& m) {
    M2 r;
    MatInv2(m.m11.re, m.m11.im, m.m12.re, m.m12.im, m.m21.re, m.m21.im, m.m22.re, m.m22.im,
            r.m11.re, r.m11.im, r.m12.re, r.m12.im, r.m21.re, r.m21.im, r.m22.re, r.m22.im,
            Flavour(s));
    return r;
}

// Box arrays hold elements 11, 21, 22, 12 in pairs 1/2, 3/4, 5/6, 7/8.
M2 GetBox(const std::array<PlanArray<double>, 9>& box, int i) {
    return {{box[1][i], box[2][i]},
            {box[7][i], box[8][i]},
            {box[3][i], box[4][i]},
            {box[5][i], box[6][i]}};
}
void PutBox(std::array<PlanArray<double>, 9>& box, int i, const M2& m) {
    const Cx el[4] = {m.m11, m.m21, m.m22, m.m12};
    for (int k = 0; k < 4; ++k) {
        box[2 * k + 1][i] = el[k].re;
        box[2 * k + 2][i] = el[k].im;
    }
}

struct ThruPhase {
    Cx k;
    float ph1, ph2; // degrees, both in (-360, 0]
};

ThruPhase PhasesAt(const Session& s, const M2& tm, int i) {
    const ErrorTermSet& e = s.errorTerms;
    const M2 a = GetBox(e.UtBox1, i), b = GetBox(e.UtBox2, i);
    ThruPhase r;
    const Cx q = Div(s, Mul(DetOf(tm), DetOf(b)), DetOf(a));
    Cx k2;
    CSqrt(q.re, q.im, r.k.re, r.k.im, k2.re, k2.im);
    const M2 x = Product(Inverse(s, a), Product(tm, b));
    const Cx kx = Div(s, r.k, x.m22);
    r.ph1 = PhaseDeg(kx.re, kx.im, Flavour(s));
    r.ph2 = PhaseDeg(-kx.re, -kx.im, Flavour(s));
    if (r.ph1 > 0) r.ph1 -= 360;
    if (r.ph2 > 0) r.ph2 -= 360;
    return r;
}

constexpr const char* kUtCaption = "Unknown through calibration";

// Asks until the answer is a non-zero value; values below `min` bring
// `invalid` first and count as 0. Cancel (an empty answer) ends the asking:
// none.
std::optional<double> AskPositive(Session& s, const char* prompt, double min, const char* invalid) {
    for (;;) {
        const std::string answer = s.host.InputBox(prompt, kUtCaption, "");
        if (answer.empty()) return std::nullopt;
        double v = Val(answer);
        if (v < min) {
            s.host.MsgBox(invalid, "", MsgButtons::OK, MsgIcon::None);
            v = 0;
        }
        if (v != 0) return v;
    }
}

} // namespace

int UnknownThruEstimateStart(int numPoints) {
    const int q = numPoints / 4, m = numPoints / 2;
    const int s = m - q < 50 ? q : m - 49;
    return s >= 1 && s + 5 <= numPoints ? s : 0;
}

bool SolveUnknownThru(Session& session) {
    ErrorTermSet& e = session.errorTerms;
    const StandardData& d = session.calStore.Std;
    const SweepPlan& plan = session.sweepPlan;
    CalibrationState& cal = session.calibration;
    const int points = plan.NumPoints;

    cal.IsolationMethod = EnhancedIsolationTicked(session) ? 1 : 0;
    const CalKitPortData& kit = session.calKit.Port[1];
    PlanModels models(session, kit, nullptr, kTwoPortMinOpenC);

    std::vector<M2> tm(static_cast<std::size_t>(std::max(points, 0)));
    for (int n = 1; n <= points; ++n) {
        const int i = n - 1;
        const Cx s11t = Get(d.StdThruS11, i), s22t = Get(d.StdThruS22, i);
        models.Begin(n);
        const StandardModels g = models.Port(1);
        const OnePortTerms p1 = SolvePort1(session, g, i);
        StoreOnePort(e, true, i, p1);
        if (cal.IsolationMethod == 1) IsoCoeffsNonInsertable(session, n);
        UpdateIsolationTerms(session, s11t.re, s11t.im, s22t.re, s22t.im, n);
        Put(e.EtfRe, e.EtfIm, i, Sub(Get(e.EtfRe, e.EtfIm, i), Get(e.ExfRe, e.ExfIm, i)));
        const OnePortTerms p2 = SolvePort2(session, g, i);
        StoreOnePort(e, false, i, p2);
        Put(e.EtrRe, e.EtrIm, i, Sub(Get(e.EtrRe, e.EtrIm, i), Get(e.ExrRe, e.ExrIm, i)));

        M2 a;
        a.m11 = Div(session, Sub(p1.er, Mul(p1.ed, p1.es)), p1.er);
        a.m12 = Div(session, p1.ed, p1.er);
        a.m21 = Div(session, Neg(p1.es), p1.er);
        a.m22 = Div(session, kOne, p1.er);
        M2 b;
        b.m11 = Div(session, kOne, p2.er);
        b.m12 = Div(session, Neg(p2.es), p2.er);
        b.m21 = Div(session, p2.ed, p2.er);
        b.m22 = Div(session, Sub(p2.er, Mul(p2.ed, p2.es)), p2.er);
        PutBox(e.UtBox1, i, a);
        PutBox(e.UtBox2, i, b);

        const Cx s21t = Get(e.EtfRe, e.EtfIm, i), s12t = Get(e.EtrRe, e.EtrIm, i);
        M2& t = tm[static_cast<std::size_t>(i)];
        SToT(s11t.re, s11t.im, s12t.re, s12t.im, s21t.re, s21t.im, s22t.re, s22t.im, t.m11.re,
             t.m11.im, t.m12.re, t.m12.im, t.m21.re, t.m21.im, t.m22.re, t.m22.im,
             Flavour(session));
    }

    // The thru's electrical length: estimated from the phase slope of six
    // points near the middle of the plan, offered to the user; asked for in
    // CW mode (no slope), on plans too short for the estimate, and on a plan
    // without a step to turn the phase slope into a delay.
    const int s = plan.CWMode || !plan.HasStep() ? 0 : UnknownThruEstimateStart(points);
    bool ask = true;
    if (s > 0) {
        std::array<double, 6> track{};
        for (int j = 0; j < 6; ++j) {
            const ThruPhase ph =
                PhasesAt(session, tm[static_cast<std::size_t>(s - 1 + j)], s - 1 + j);
            track[j] = j == 0 ? ph.ph1 : (ph.ph1 < ph.ph2 ? ph.ph1 : ph.ph2);
        }
        std::array<double, 5> tau{}; // s
        double mean = 0;
        for (int j = 0; j < 5; ++j) {
            double dj = track[j] - track[j + 1]; // degrees
            if (dj < -180) dj += 360;
            tau[j] = dj * 3.14159265 / 180 / plan.StepFreq / 6.2831853;
            mean += tau[j];
        }
        mean /= 5;
        int worst = 0;
        for (int j = 1; j < 5; ++j)
            if (std::abs(tau[j] - mean) > std::abs(tau[worst] - mean)) worst = j;
        tau[worst] = 0;
        const double len =
            (tau[0] + tau[1] + tau[2] + tau[3] + tau[4]) / 4 * kSolverLightSpeed; // m
        // A thru cannot be shorter than nothing: a negative estimate is
        // noise or a wrong phase branch, and the user is asked instead.
        const std::string question =
            "The estimated unknown through equvalent free space length is = " +
            Format(len * 1000, "0.#0") + " mm. Is this as expected?";
        if (len > 0 && session.host.MsgBox(question, kUtCaption, MsgButtons::YesNo,
                                           MsgIcon::None) == MsgResult::Yes) {
            cal.UnknownThruEffDielectric = 1;
            cal.UnknownThruLength = len;
            ask = false;
        }
    }
    if (ask) {
        const std::optional<double> mm =
            AskPositive(session, "Enter your unknown through appx. length (mm):", 0,
                        "Invalid value. Please re-enter");
        if (!mm) return false;
        const std::optional<double> eps = AskPositive(
            session, "Enter your unknown through appx. effective dielectric constant:", 1,
            "Invalud value. Please re-enter");
        if (!eps) return false;
        cal.UnknownThruLength = *mm / 1000;
        cal.UnknownThruEffDielectric = *eps;
    }

    // The root of the transmission factor whose phase lies nearer the
    // thru's expected phase at each point.
    const double tauThru =
        cal.UnknownThruLength / (kSolverLightSpeed / std::sqrt(cal.UnknownThruEffDielectric)); // s
    for (int n = 1; n <= points; ++n) {
        const int i = n - 1;
        const ThruPhase ph = PhasesAt(session, tm[static_cast<std::size_t>(i)], i);
        const double x = -tauThru * PlanFreq(plan, n);
        const double expected = (x - std::trunc(x)) * 360; // degrees
        double d1 = std::abs(ph.ph1 - expected), d2 = std::abs(ph.ph2 - expected);
        if (d1 > 180) d1 = 360 - d1;
        if (d2 > 180) d2 = 360 - d2;
        const Cx k = d1 > d2 ? Neg(ph.k) : ph.k;
        Put(e.UtTransRe, e.UtTransIm, i, k);
    }
    cal.CalDone = true;
    return true;
}

} // namespace vesk
