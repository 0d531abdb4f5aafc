/*
 * Derives the enhanced-isolation terms of one plan point and, above 100 MHz, refines them
 * numerically. The three coefficient procedures read the raw reflections and leakages of the
 * standards from calStore.Std and write the K1, K2 and constant terms into session.errorTerms at
 * index point − 1. RefineIsoModel runs IsoLineSearch on each of the twelve real parameters in
 * place. Each search scores its probes with IsoResidual, which calls UpdateIsolationTerms and so
 * overwrites Exf and Exr at the point. The insertable and S11+S21 procedures first read the Exf0
 * and Exr0 already held at the point, so those values must be in place before the call.
 */
#include "calibration/IsolationModel.h"

#include "calibration/CalibrationStore.h"
#include "core/Complex.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "measure/MeasureState.h"
#include "measure/PointCorrection.h"
#include "session/Session.h"

#include <cmath>

namespace vesk {

namespace {

// Strictly above: a point at exactly 100 MHz is not refined.
constexpr double kRefineAboveHz = 1e8;
constexpr double kResidualGoal = 5e-6;
constexpr int kRefinePasses = 5;
constexpr double kParabolaFloor = 1e-21;

// A bare complex pair; products and quotients go through the core CMul and CDiv.
struct C {
    double re = 0, im = 0;
};

C At(const RatioArray& a, int i) {
    return {a.Re[i], a.Im[i]};
}
C At(const PlanArray<double>& re, const PlanArray<double>& im, int i) {
    return {re[i], im[i]};
}
void Put(PlanArray<double>& re, PlanArray<double>& im, int i, C v) {
    re[i] = v.re;
    im[i] = v.im;
}
void Put(RatioArray& a, int i, C v) {
    Put(a.Re, a.Im, i, v);
}
C Sub(C a, C b) {
    return {a.re - b.re, a.im - b.im};
}
C Mul(C a, C b) {
    C r;
    CMul(a.re, a.im, b.re, b.im, r.re, r.im);
    return r;
}
// The division follows the session's measure Flavour, so the derived terms depend on that setting.
C Div(const Session& s, C a, C b) {
    C r;
    CDiv(a.re, a.im, b.re, b.im, r.re, r.im, s.measure.Flavour);
    return r;
}

// Plan points count from 1 and the arrays from 0: point 1 is element 0.
int Index(int point) {
    return point - 1;
}

// For example, StartFreq 1 MHz and StepFreq 1 MHz put point 101 at 100 × 1 MHz + 1 MHz = 101 MHz,
// which is above kRefineAboveHz and so gets refined.
double PointFreq(const Session& s, int point) {
    return (point - 1) * s.sweepPlan.StepFreq + s.sweepPlan.StartFreq;
}

// One standard pair of the residual: the reflections connected and the
// leakage measured with them.
struct Pair {
    const RatioArray *g1, *g2, *fwd, *rev;
};

} // namespace

void IsoCoeffsInsertable(Session& session, int point) {
    const int i = Index(point);
    StandardData& d = session.calStore.Std;
    ErrorTermSet& e = session.errorTerms;
    const C open1ShortDiff = Sub(At(d.StdOpenP1, i), At(d.StdShortP1, i));
    const C short2OpenDiff = Sub(At(d.StdShortP2, i), At(d.StdOpenP2, i));

    // The open pair and the short-open pair both have an open on port 2 and differ only at port 1.
    // Their leakage difference divided by the port-1 reflection difference is therefore K1.
    // Likewise, the short pair and the short-open pair share the short on port 1, which gives K2.
    const C exfK1 =
        Div(session, Sub(At(d.StdOpenS21, i), At(d.StdShortOpenS21, i)), open1ShortDiff);
    const C exfK2 =
        Div(session, Sub(At(d.StdShortS21, i), At(d.StdShortOpenS21, i)), short2OpenDiff);
    Put(e.ExfK1Re, e.ExfK1Im, i, exfK1);
    Put(e.ExfK2Re, e.ExfK2Im, i, exfK2);
    // The Exf0 found on entry is taken as the leakage with loads on both ports. It is kept in
    // StdLoadS21 for the residual's load pair, then replaced by the constant that makes the model
    // reproduce it exactly.
    const C exf0 = At(e.Exf0Re, e.Exf0Im, i);
    Put(d.StdLoadS21, i, exf0);
    Put(e.Exf0Re, e.Exf0Im, i,
        Sub(Sub(exf0, Mul(exfK1, At(d.StdLoadP1, i))), Mul(exfK2, At(d.StdLoadP2, i))));

    const C exrK2 =
        Div(session, Sub(At(d.StdShortS12, i), At(d.StdShortOpenS12, i)), short2OpenDiff);
    const C exrK1 =
        Div(session, Sub(At(d.StdOpenS12, i), At(d.StdShortOpenS12, i)), open1ShortDiff);
    Put(e.ExrK2Re, e.ExrK2Im, i, exrK2);
    Put(e.ExrK1Re, e.ExrK1Im, i, exrK1);
    const C exr0 = At(e.Exr0Re, e.Exr0Im, i);
    Put(d.StdLoadS12, i, exr0);
    Put(e.Exr0Re, e.Exr0Im, i,
        Sub(Sub(exr0, Mul(exrK1, At(d.StdLoadP1, i))), Mul(exrK2, At(d.StdLoadP2, i))));

    if (PointFreq(session, point) > kRefineAboveHz) RefineIsoModel(session, point, kIsoInsertable);
}

void IsoCoeffsNonInsertable(Session& session, int point) {
    const int i = Index(point);
    const StandardData& d = session.calStore.Std;
    ErrorTermSet& e = session.errorTerms;
    const C open2LoadDiff = Sub(At(d.StdOpenP2, i), At(d.StdLoadP2, i));
    const C open1LoadDiff = Sub(At(d.StdOpenP1, i), At(d.StdLoadP1, i));
    const C short2 = At(d.StdShortP2, i), load1 = At(d.StdLoadP1, i);

    // The short-open and short-load pairs share the short on port 1 and differ only at port 2. The
    // open-short and load-short pairs share the short on port 2 and differ only at port 1.
    const C exfK2 =
        Div(session, Sub(At(d.StdShortOpenS21, i), At(d.StdShortLoadS21, i)), open2LoadDiff);
    const C exfK1 =
        Div(session, Sub(At(d.StdOpenShortS21, i), At(d.StdLoadShortS21, i)), open1LoadDiff);
    Put(e.ExfK2Re, e.ExfK2Im, i, exfK2);
    Put(e.ExfK1Re, e.ExfK1Im, i, exfK1);
    // The constant is fitted to the load-short pair (G1 the port-1 load, G2 the port-2 short).
    Put(e.Exf0Re, e.Exf0Im, i,
        Sub(Sub(At(d.StdLoadShortS21, i), Mul(exfK2, short2)), Mul(exfK1, load1)));

    const C exrK2 =
        Div(session, Sub(At(d.StdShortOpenS12, i), At(d.StdShortLoadS12, i)), open2LoadDiff);
    const C exrK1 =
        Div(session, Sub(At(d.StdOpenShortS12, i), At(d.StdLoadShortS12, i)), open1LoadDiff);
    Put(e.ExrK2Re, e.ExrK2Im, i, exrK2);
    Put(e.ExrK1Re, e.ExrK1Im, i, exrK1);
    Put(e.Exr0Re, e.Exr0Im, i,
        Sub(Sub(At(d.StdLoadShortS12, i), Mul(exrK2, short2)), Mul(exrK1, load1)));

    if (PointFreq(session, point) > kRefineAboveHz)
        RefineIsoModel(session, point, kIsoNonInsertable);
}

void IsoCoeffsS11S21(Session& session, int point) {
    const int i = Index(point);
    const StandardData& d = session.calStore.Std;
    ErrorTermSet& e = session.errorTerms;
    const C exfK1 = Div(session, Sub(At(d.StdOpenS21, i), At(d.StdShortS21, i)),
                        Sub(At(d.StdOpenP1, i), At(d.StdShortP1, i)));
    Put(e.ExfK1Re, e.ExfK1Im, i, exfK1);
    const C exf0 = At(e.Exf0Re, e.Exf0Im, i);
    // ExfK2 takes the Exf0 found on entry. Only the forward terms change here; the reverse terms
    // are left as they are.
    Put(e.ExfK2Re, e.ExfK2Im, i, exf0);
    Put(e.Exf0Re, e.Exf0Im, i, Sub(exf0, Mul(exfK1, At(d.StdLoadP1, i))));
}

double IsoResidual(Session& session, int point, const std::string& kind) {
    const StandardData& d = session.calStore.Std;
    const ErrorTermSet& e = session.errorTerms;
    const int i = Index(point);
    Pair pairs[4];
    if (kind == kIsoInsertable) {
        pairs[0] = {&d.StdShortP1, &d.StdShortP2, &d.StdShortS21, &d.StdShortS12};
        pairs[1] = {&d.StdOpenP1, &d.StdOpenP2, &d.StdOpenS21, &d.StdOpenS12};
        pairs[2] = {&d.StdLoadP1, &d.StdLoadP2, &d.StdLoadS21, &d.StdLoadS12};
        // The fourth pair is the short-open one, so after the loop Exf and Exr hold the model as
        // evaluated for it.
        pairs[3] = {&d.StdShortP1, &d.StdOpenP2, &d.StdShortOpenS21, &d.StdShortOpenS12};
    } else {
        pairs[0] = {&d.StdShortP1, &d.StdOpenP2, &d.StdShortOpenS21, &d.StdShortOpenS12};
        pairs[1] = {&d.StdOpenP1, &d.StdShortP2, &d.StdOpenShortS21, &d.StdOpenShortS12};
        pairs[2] = {&d.StdLoadP1, &d.StdShortP2, &d.StdLoadShortS21, &d.StdLoadShortS12};
        pairs[3] = {&d.StdShortP1, &d.StdLoadP2, &d.StdShortLoadS21, &d.StdShortLoadS12};
    }
    double sum = 0;
    for (const Pair& p : pairs) {
        const C g1 = At(*p.g1, i), g2 = At(*p.g2, i);
        UpdateIsolationTerms(session, g1.re, g1.im, g2.re, g2.im, point);
        const C df = Sub(At(e.ExfRe, e.ExfIm, i), At(*p.fwd, i));
        const C dr = Sub(At(e.ExrRe, e.ExrIm, i), At(*p.rev, i));
        sum += Magnitude(df.re, df.im) + Magnitude(dr.re, dr.im);
    }
    // Four pairs with two differences each give eight magnitudes, so the sum is divided by 8.
    return sum / 8;
}

void RefineIsoModel(Session& session, int point, const std::string& kind) {
    ErrorTermSet& e = session.errorTerms;
    const int i = Index(point);
    // The pointers go straight into the error-term arrays, so each line search changes the stored
    // terms in place. The order is forward K1, reverse K2, reverse K1, forward K2, then the two
    // constants.
    double* params[12] = {&e.ExfK1Re[i], &e.ExfK1Im[i], &e.ExrK2Re[i], &e.ExrK2Im[i],
                          &e.ExrK1Re[i], &e.ExrK1Im[i], &e.ExfK2Re[i], &e.ExfK2Im[i],
                          &e.Exr0Re[i],  &e.Exr0Im[i],  &e.Exf0Re[i],  &e.Exf0Im[i]};
    for (int pass = 0; pass < kRefinePasses; ++pass) {
        // The goal is checked before each pass, so a point already within 5e-6 is left untouched.
        if (IsoResidual(session, point, kind) <= kResidualGoal) return;
        for (double* p : params)
            IsoLineSearch(session, *p, point, kind);
    }
}

void IsoLineSearch(Session& session, double& parameter, int point, const std::string& kind) {
    const double v = parameter;
    double x[3], y[3];
    for (int j = 1; j <= 3; ++j) {
        // The probes are at 0.5v, v and 1.5v. A parameter that is 0 gives three probes at 0, b
        // comes out 0 and the vertex is 0, so a zero parameter never moves.
        parameter = v + (j - 2) * v * 0.5;
        x[j - 1] = parameter;
        y[j - 1] = IsoResidual(session, point, kind);
    }
    double xv = 0, yv = 0;
    ParabolaVertex(x[0], x[1], x[2], y[0], y[1], y[2], xv, yv);
    parameter = xv;
    // The comparison is against y[1], the residual at the original value. An equal residual keeps
    // the new value.
    if (IsoResidual(session, point, kind) > y[1]) parameter = v;
}

// Fits y = ax² + bx + c through three points. For example, (0,1), (1,0), (2,1) give m = −2, a = 1,
// b = −2 and c = 1, so xv = 1 and yv = 0.
void ParabolaVertex(double x1, double x2, double x3, double y1, double y2, double y3, double& xv,
                    double& yv) {
    double m = (x1 - x2) * (x1 - x3) * (x2 - x3);
    // An m of exactly 0 becomes −1e-21.
    if (std::abs(m) < kParabolaFloor) m = m > 0 ? kParabolaFloor : -kParabolaFloor;
    double a = (x3 * (y2 - y1) + x2 * (y1 - y3) + x1 * (y3 - y2)) / m;
    const double b = (x2 * x2 * (y3 - y1) + x3 * x3 * (y1 - y2) + x1 * x1 * (y2 - y3)) / m;
    const double c =
        (y2 * (x3 - x1) * x1 * x3 + y1 * (x2 - x3) * x2 * x3 + y3 * (x1 - x2) * x1 * x2) / m;
    // A nearly flat fit (a near 0) puts the vertex far away; IsoLineSearch undoes the step if the
    // residual gets worse.
    if (std::abs(a) < kParabolaFloor) a = a > 0 ? kParabolaFloor : -kParabolaFloor;
    xv = -b / (2 * a);
    yv = c - b * b / (4 * a);
}

} // namespace vesk
