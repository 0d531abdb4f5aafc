/*
 * Removes systematic errors from raw S-parameters at plan point k using the per-point error-term
 * arrays held in the session. It covers three-term one-port, response and enhanced-response
 * transmission, full twelve-term two-port, and unknown-thru de-embedding through two stored error
 * boxes. Every complex division passes the session's measurement flavour to CDiv. CascadeThrough
 * does the matrix work for the unknown-thru path. InterpolateHwCorrections writes session state,
 * while the correction functions only read it: it resamples factory correction tables onto the
 * current plan.
 */
#include "measure/ErrorCorrection.h"

#include "core/CSpline.h"
#include "core/Complex.h"
#include "core/Matrix2.h"
#include "core/NumericFlavour.h"
#include "core/PointArrays.h"
#include "core/records/CalState.h"
#include "measure/MeasureState.h"
#include "session/Session.h"

#include <algorithm>

namespace vesk {

namespace {

// Complex helpers over the core's CDiv and CMul, to keep the formulas legible.
// Always inlined: as calls they cost more than their arithmetic, and inlined
// the compiler can share the subexpressions the formulas repeat (the same
// operations on the same values, so the same bits).
struct Cx {
    double re = 0, im = 0;
};

// Reads point k of a term stored as separate real and imaginary plan arrays.
[[gnu::always_inline]] inline Cx Term(const PlanArray<double>& re, const PlanArray<double>& im,
                                      int k) {
    return {re[k], im[k]};
}
[[gnu::always_inline]] inline Cx Add(Cx a, Cx b) {
    return {a.re + b.re, a.im + b.im};
}
[[gnu::always_inline]] inline Cx Sub(Cx a, Cx b) {
    return {a.re - b.re, a.im - b.im};
}
[[gnu::always_inline]] inline Cx Mul(Cx a, Cx b) {
    Cx r;
    CMul(a.re, a.im, b.re, b.im, r.re, r.im);
    return r;
}
[[gnu::always_inline]] inline Cx Div(Cx a, Cx b, NumericFlavour flavour) {
    Cx r;
    CDiv(a.re, a.im, b.re, b.im, r.re, r.im, flavour);
    return r;
}
[[gnu::always_inline]] inline Cx One() {
    return {1, 0};
}

} // namespace

// Three-term model: s11 = (m − Edf) / (Esf·(m − Edf) + Erf). With Edf = 0, Esf = 0 and Erf = 1 the
// measured value comes back unchanged.
void CorrectOnePort(const Session& session, int k, double s11mRe, double s11mIm, double& s11Re,
                    double& s11Im) {
    const ErrorTermSet& t = session.errorTerms;
    const Cx diff = Sub({s11mRe, s11mIm}, Term(t.EdfRe, t.EdfIm, k));
    const Cx denominator = Add(Mul(Term(t.EsfRe, t.EsfIm, k), diff), Term(t.ErfRe, t.ErfIm, k));
    const Cx r = Div(diff, denominator, session.measure.Flavour);
    s11Re = r.re;
    s11Im = r.im;
}

// Transmission response: s21 = (m − Exf) / Etf. For example, m = 0.5, Exf = 0.1 and Etf = 2 give
// 0.2.
void CorrectResponse(const Session& session, int k, double s21mRe, double s21mIm, double& s21Re,
                     double& s21Im) {
    const ErrorTermSet& t = session.errorTerms;
    const Cx r = Div(Sub({s21mRe, s21mIm}, Term(t.ExfRe, t.ExfIm, k)), Term(t.EtfRe, t.EtfIm, k),
                     session.measure.Flavour);
    s21Re = r.re;
    s21Im = r.im;
}

// Like CorrectResponse, but the quotient is also divided by 1 + s11c·Esf. The reflection passed in
// therefore shapes the transmission result.
void CorrectEnhancedResponse(const Session& session, int k, double s21mRe, double s21mIm,
                             double s11cRe, double s11cIm, double& s21Re, double& s21Im) {
    const ErrorTermSet& t = session.errorTerms;
    const NumericFlavour flavour = session.measure.Flavour;
    Cx mismatch = Mul({s11cRe, s11cIm}, Term(t.EsfRe, t.EsfIm, k));
    mismatch.re += 1;
    const Cx r = Div(Div(Sub({s21mRe, s21mIm}, Term(t.ExfRe, t.ExfIm, k)), mismatch, flavour),
                     Term(t.EtfRe, t.EtfIm, k), flavour);
    s21Re = r.re;
    s21Im = r.im;
}

// Each raw parameter is first normalised by its own offset and tracking terms, giving n11, n22,
// n21 and n12. The shared denominator d then couples all four, so every output depends on all four
// measurements.
SParams Correct12Term(const Session& session, int k, const SParams& m) {
    const ErrorTermSet& t = session.errorTerms;
    const NumericFlavour flavour = session.measure.Flavour;
    const Cx esf = Term(t.EsfRe, t.EsfIm, k), esr = Term(t.EsrRe, t.EsrIm, k);
    const Cx elf = Term(t.ElfRe, t.ElfIm, k), elr = Term(t.ElrRe, t.ElrIm, k);
    const Cx n11 =
        Div(Sub({m.s11Re, m.s11Im}, Term(t.EdfRe, t.EdfIm, k)), Term(t.ErfRe, t.ErfIm, k), flavour);
    const Cx n22 =
        Div(Sub({m.s22Re, m.s22Im}, Term(t.EdrRe, t.EdrIm, k)), Term(t.ErrRe, t.ErrIm, k), flavour);
    const Cx n21 =
        Div(Sub({m.s21Re, m.s21Im}, Term(t.ExfRe, t.ExfIm, k)), Term(t.EtfRe, t.EtfIm, k), flavour);
    const Cx n12 =
        Div(Sub({m.s12Re, m.s12Im}, Term(t.ExrRe, t.ExrIm, k)), Term(t.EtrRe, t.EtrIm, k), flavour);
    // d = (1 + n11·Esf)(1 + n22·Esr) − n21·Elf·Elr·n12. With all match terms zero, d = 1 and s21 =
    // n21, which is the plain response correction.
    const Cx d = Sub(Mul(Add(One(), Mul(n11, esf)), Add(One(), Mul(n22, esr))),
                     Mul(Mul(Mul(n21, elf), elr), n12));
    const Cx s21 = Div(Mul(n21, Add(One(), Mul(n22, Sub(esr, elf)))), d, flavour);
    const Cx s11 =
        Div(Sub(Mul(n11, Add(One(), Mul(n22, esr))), Mul(Mul(n21, elf), n12)), d, flavour);
    const Cx s12 = Div(Mul(n12, Add(One(), Mul(n11, Sub(esf, elr)))), d, flavour);
    const Cx s22 =
        Div(Sub(Mul(n22, Add(One(), Mul(n11, esf))), Mul(Mul(n21, elr), n12)), d, flavour);
    return {s11.re, s11.im, s21.re, s21.im, s12.re, s12.im, s22.re, s22.im};
}

// The error boxes are read at point k into the element order 11, 12, 21, 22 that MatInv2 and
// CascadeThrough use. Slot 0 of each box array is not read. Box 1 is inverted and applied on the
// left, box 2 on the right, and UtTrans at k is the transmission factor.
SParams CorrectUnknownThru(const Session& session, int k, const SParams& m) {
    const ErrorTermSet& t = session.errorTerms;
    const NumericFlavour flavour = session.measure.Flavour;
    double b1[8], b2[8], b1Inv[8];
    // The boxes hold their elements as 11, 21, 22, 12 (arrays 1-2, 3-4, 5-6, 7-8).
    auto box = [k](const std::array<PlanArray<double>, 9>& b, double* out) {
        const double v[8] = {b[1][k], b[2][k], b[7][k], b[8][k],
                             b[3][k], b[4][k], b[5][k], b[6][k]};
        std::copy(v, v + 8, out);
    };
    box(t.UtBox1, b1);
    box(t.UtBox2, b2);
    MatInv2(b1[0], b1[1], b1[2], b1[3], b1[4], b1[5], b1[6], b1[7], b1Inv[0], b1Inv[1], b1Inv[2],
            b1Inv[3], b1Inv[4], b1Inv[5], b1Inv[6], b1Inv[7], flavour);
    return CascadeThrough(m, b1Inv, b2, t.UtTransRe[k], t.UtTransIm[k], flavour);
}

namespace {

// Element e of a 2x2 matrix stored as re, im pairs in the order 11, 12, 21, 22. For example, e = 3
// (the 22 element) reads m[6] and m[7].
Cx Element(const double* m, int e) {
    return {m[2 * e], m[2 * e + 1]};
}

// det of a 2x2 matrix in the order 11, 12, 21, 22; 1 for the identity (null).
Cx Det(const double* m) {
    if (m == nullptr) return One();
    return Sub(Mul(Element(m, 0), Element(m, 3)), Mul(Element(m, 1), Element(m, 2)));
}

// a b, where a null matrix is the identity.
void Product(const double* a, const double* b, double* c) {
    if (a == nullptr || b == nullptr) {
        std::copy_n(a == nullptr ? b : a, 8, c);
        return;
    }
    MatMul2(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], b[0], b[1], b[2], b[3], b[4], b[5],
            b[6], b[7], c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
}

} // namespace

// n is the transfer-matrix form of S multiplied through by S21, so no division by S21 is needed.
// The scale cancels in r11 = y12/y22 and r22 = −y21/y22, while k and the box determinants set the
// transmission terms. With null boxes, y = n and y22 = 1, giving r11 = s11, r22 = s22, r21 = s21·k
// and r12 = s12/k.
SParams CascadeThrough(const SParams& s, const double* left, const double* right, double kRe,
                       double kIm, NumericFlavour flavour) {
    const Cx s11{s.s11Re, s.s11Im}, s12{s.s12Re, s.s12Im}, s21{s.s21Re, s.s21Im},
        s22{s.s22Re, s.s22Im};
    const Cx detS = Sub(Mul(s11, s22), Mul(s12, s21));
    const double n[8] = {-detS.re, -detS.im, s11.re, s11.im, -s22.re, -s22.im, 1, 0};
    double ln[8], y[8];
    // The order left·n·right matters because 2x2 matrix products do not commute.
    Product(left, n, ln);
    Product(ln, right, y);
    const Cx k{kRe, kIm};
    const Cx y22 = Element(y, 3);
    const Cx r11 = Div(Element(y, 1), y22, flavour);
    const Cx r22 = Div(Sub({}, Element(y, 2)), y22, flavour);
    const Cx r21 = Div(Mul(s21, k), y22, flavour);
    const Cx r12 = Div(Mul(s12, Mul(Det(left), Det(right))), Mul(k, y22), flavour);
    return {r11.re, r11.im, r21.re, r21.im, r12.re, r12.im, r22.re, r22.im};
}

// Fits a cubic spline to each of the four factory correction tables. It then fills the forward and
// reverse hardware correction arrays for a plan that starts at `start` and advances by `step`.
void InterpolateHwCorrections(Session& session, double start, double step, std::int32_t points) {
    HardwareCorrections& hw = session.hardwareCorrections;
    const NumericFlavour flavour = session.measure.Flavour;
    CSplineObject fwdRe(&session.host, flavour), fwdIm(&session.host, flavour),
        revRe(&session.host, flavour), revIm(&session.host, flavour);
    for (int j = 0; j < kFactoryCorrPoints; ++j) {
        // Knot j lies at 2 GHz + j·40 MHz; for example, j = 10 is 2.4 GHz.
        const double x = 2e9 + j * 4e7; // Hz
        fwdRe.XYAdd(x, hw.FactoryCorr1[j]);
        fwdIm.XYAdd(x, hw.FactoryCorr2[j]);
        revRe.XYAdd(x, hw.FactoryCorr3[j]);
        revIm.XYAdd(x, hw.FactoryCorr4[j]);
    }
    fwdRe.DoCoeffs();
    fwdIm.DoCoeffs();
    revRe.DoCoeffs();
    revIm.DoCoeffs();
    // A negative count writes no points, and a count above kMaxPlanPoints is cut to that limit so
    // the arrays are not overrun.
    const int n = std::clamp<std::int32_t>(points, 0, kMaxPlanPoints);
    CSplineObject::Hint hint; // the plan rises; the four splines share their knots
    for (int j = 1; j <= n; ++j) {
        // Plan point j (counting from 1) is at start + (j − 1)·step and is stored at index j − 1.
        const double f = start + (j - 1) * step;
        const int i = j - 1;
        // The factory tables begin at 2 GHz. Lower points get 1 + 0j instead of a value read off
        // the spline.
        if (f >= 2e9) {
            hw.HwCorrFwdRe[i] = fwdRe.GetYValue(f, hint);
            hw.HwCorrFwdIm[i] = fwdIm.GetYValue(f, hint);
            hw.HwCorrRevRe[i] = revRe.GetYValue(f, hint);
            hw.HwCorrRevIm[i] = revIm.GetYValue(f, hint);
        } else {
            hw.HwCorrFwdRe[i] = 1;
            hw.HwCorrFwdIm[i] = 0;
            hw.HwCorrRevRe[i] = 1;
            hw.HwCorrRevIm[i] = 0;
        }
    }
}

} // namespace vesk
