#pragma once

// The error-term solvers' complex arithmetic, for their files alone: a
// point's values one at a time, and two points' side by side.

#include "core/Complex.h"
#include "core/Matrix2.h"
#include "core/NumericFlavour.h"
#include "core/OffsetStandard.h"
#include "core/PointArrays.h"
#include "core/records/SweepState.h"
#include "measure/MeasureState.h"
#include "session/Session.h"

namespace vesk::solver {

inline constexpr double kTwoPi = 6.283185307;

inline NumericFlavour Flavour(const Session& s) {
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
inline Cx Sub(Cx a, Cx b) {
    return {a.re - b.re, a.im - b.im};
}
inline Cx Add(Cx a, Cx b) {
    return {a.re + b.re, a.im + b.im};
}
inline Cx Neg(Cx a) {
    return {-a.re, -a.im};
}
inline constexpr Cx kOne{1, 0};

inline Cx Get(const PlanArray<double>& re, const PlanArray<double>& im, int i) {
    return {re[i], im[i]};
}
inline Cx Get(const RatioArray& a, int i) {
    return {a.Re[i], a.Im[i]};
}
inline void Put(PlanArray<double>& re, PlanArray<double>& im, int i, Cx v) {
    re[i] = v.re;
    im[i] = v.im;
}
inline void Put(RatioArray& a, int i, Cx v) {
    Put(a.Re, a.Im, i, v);
}

[[gnu::always_inline]] inline Cx Det3Of(Cx a11, Cx a12, Cx a13, Cx a21, Cx a22, Cx a23, Cx a31,
                                        Cx a32, Cx a33) {
    Cx r;
    Det3(a11.re, a11.im, a12.re, a12.im, a13.re, a13.im, a21.re, a21.im, a22.re, a22.im, a23.re,
         a23.im, a31.re, a31.im, a32.re, a32.im, a33.re, a33.im, r.re, r.im);
    return r;
}

inline double PlanFreq(const SweepPlan& p, int point) {
    return p.CWMode ? p.StartFreq : p.FreqOfPoint(point);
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

inline CxLanes Lanes2(Cx a, Cx b) {
    return {Lanes{a.re, b.re}, Lanes{a.im, b.im}};
}
inline CxLanes Lanes2(const RatioArray& a, int i) {
    return {Lanes{a.Re[i], a.Re[i + 1]}, Lanes{a.Im[i], a.Im[i + 1]}};
}
inline Cx Lane(const CxLanes& v, int k) {
    return {v.re[k], v.im[k]};
}

// CMul's operations.
[[gnu::always_inline]] inline CxLanes Mul(CxLanes a, CxLanes b) {
    return {a.re * b.re - a.im * b.im, a.im * b.re + a.re * b.im};
}
inline CxLanes Neg(CxLanes a) {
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
inline Lanes FiniteLanes(Lanes x) {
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
inline void ApplyOffsetSteps(const OffsetStep& step0, Cx g0, const OffsetStep& step1, Cx g1,
                             Cx& out0, Cx& out1, NumericFlavour flavour) {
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

} // namespace vesk::solver
