/*
 * Implements the two-port conversions by copying each re/im pair into a local pair and composing
 * the results from the helpers below. Every product and quotient still goes through CMul and CDiv,
 * with the caller's flavour passed on to each division. Only ConvertToSystemZo works in
 * std::complex instead, and it checks its own four results for non-finite values. MatMul2 and Det2
 * never divide, so they take no flavour.
 */
#include "core/Matrix2.h"

#include "core/Complex.h"
#include "core/Errors.h"

#include <cmath>
#include <complex>

namespace vesk {

namespace {

// A local pair only to keep the formulas readable; the arithmetic is still
// CMul / CDiv on separate parts, so CDiv's divisor floor applies everywhere.
struct C {
    double re = 0, im = 0;
};

C Mul(C a, C b) {
    C r;
    CMul(a.re, a.im, b.re, b.im, r.re, r.im);
    return r;
}
// Any near-zero divisor is left to CDiv and the given flavour; these helpers add no check of their
// own.
C Div(C a, C b, NumericFlavour flavour) {
    C r;
    CDiv(a.re, a.im, b.re, b.im, r.re, r.im, flavour);
    return r;
}
// Sums, differences and negations need no CMul, so they are plain part-wise arithmetic.
C Add(C a, C b) {
    return {a.re + b.re, a.im + b.im};
}
C Sub(C a, C b) {
    return {a.re - b.re, a.im - b.im};
}
C Neg(C a) {
    return {-a.re, -a.im};
}
C Scale(double k, C a) {
    return {k * a.re, k * a.im};
}

void Out(C v, double& re, double& im) {
    re = v.re;
    im = v.im;
}

} // namespace

void MatInv2(double m11Re, double m11Im, double m12Re, double m12Im, double m21Re, double m21Im,
             double m22Re, double m22Im, double& r11Re, double& r11Im, double& r12Re, double& r12Im,
             double& r21Re, double& r21Im, double& r22Re, double& r22Im, NumericFlavour flavour) {
    // All inputs are copied into locals before any output is written, so a caller may pass its
    // input variables as outputs.
    const C m11{m11Re, m11Im}, m12{m12Re, m12Im}, m21{m21Re, m21Im}, m22{m22Re, m22Im};
    const C det = Sub(Mul(m11, m22), Mul(m12, m21));
    // Takes one reciprocal of the determinant and then four products, rather than four divisions,
    // so a vanishing determinant meets CDiv's floor only once.
    const C inv = Div({1, 0}, det, flavour);
    // The adjugate swaps the diagonal and negates the off-diagonal, each scaled by 1/det. For
    // example, diag(2, 4) has det 8 and inverts to diag(0.5, 0.25).
    const C r11 = Mul(inv, m22), r12 = Mul(inv, Neg(m12)), r21 = Mul(inv, Neg(m21)),
            r22 = Mul(inv, m11);
    Out(r11, r11Re, r11Im);
    Out(r12, r12Re, r12Im);
    Out(r21, r21Re, r21Im);
    Out(r22, r22Re, r22Im);
}

void MatMul2(double a11Re, double a11Im, double a12Re, double a12Im, double a21Re, double a21Im,
             double a22Re, double a22Im, double b11Re, double b11Im, double b12Re, double b12Im,
             double b21Re, double b21Im, double b22Re, double b22Im, double& c11Re, double& c11Im,
             double& c12Re, double& c12Im, double& c21Re, double& c21Im, double& c22Re,
             double& c22Im) {
    const C a11{a11Re, a11Im}, a12{a12Re, a12Im}, a21{a21Re, a21Im}, a22{a22Re, a22Im};
    const C b11{b11Re, b11Im}, b12{b12Re, b12Im}, b21{b21Re, b21Im}, b22{b22Re, b22Im};
    // Row times column; for example, c12 = a11 b12 + a12 b22.
    const C c11 = Add(Mul(a11, b11), Mul(a12, b21)), c12 = Add(Mul(a11, b12), Mul(a12, b22)),
            c21 = Add(Mul(a21, b11), Mul(a22, b21)), c22 = Add(Mul(a21, b12), Mul(a22, b22));
    Out(c11, c11Re, c11Im);
    Out(c12, c12Re, c12Im);
    Out(c21, c21Re, c21Im);
    Out(c22, c22Re, c22Im);
}

void Det2(double aRe, double aIm, double bRe, double bIm, double cRe, double cIm, double dRe,
          double dIm, double& re, double& im) {
    // For a = 1, b = 2, c = 3, d = 4 (all real) this gives 4 - 6 = -2.
    Out(Sub(Mul({aRe, aIm}, {dRe, dIm}), Mul({bRe, bIm}, {cRe, cIm})), re, im);
}

void SToT(double s11Re, double s11Im, double s12Re, double s12Im, double s21Re, double s21Im,
          double s22Re, double s22Im, double& t11Re, double& t11Im, double& t12Re, double& t12Im,
          double& t21Re, double& t21Im, double& t22Re, double& t22Im, NumericFlavour flavour) {
    const C s11{s11Re, s11Im}, s12{s12Re, s12Im}, s21{s21Re, s21Im}, s22{s22Re, s22Im};
    const C dS = Sub(Mul(s11, s22), Mul(s12, s21));
    // Every element divides by S21, so a network that transmits nothing meets CDiv's floor. For an
    // ideal thru (S11 = S22 = 0, S12 = S21 = 1), dS = -1 and T comes out as the identity.
    const C t11 = Div(Neg(dS), s21, flavour), t12 = Div(s11, s21, flavour),
            t21 = Div(Neg(s22), s21, flavour), t22 = Div({1, 0}, s21, flavour);
    Out(t11, t11Re, t11Im);
    Out(t12, t12Re, t12Im);
    Out(t21, t21Re, t21Im);
    Out(t22, t22Re, t22Im);
}

void TToS(double t11Re, double t11Im, double t12Re, double t12Im, double t21Re, double t21Im,
          double t22Re, double t22Im, double& s11Re, double& s11Im, double& s12Re, double& s12Im,
          double& s21Re, double& s21Im, double& s22Re, double& s22Im, NumericFlavour flavour) {
    const C t11{t11Re, t11Im}, t12{t12Re, t12Im}, t21{t21Re, t21Im}, t22{t22Re, t22Im};
    const C dT = Sub(Mul(t11, t22), Mul(t12, t21));
    // Every element divides by T22. The identity T gives dT = 1 and hence S11 = S22 = 0 and S12 =
    // S21 = 1, the thru again.
    const C s11 = Div(t12, t22, flavour), s12 = Div(dT, t22, flavour),
            s21 = Div({1, 0}, t22, flavour), s22 = Div(Neg(t21), t22, flavour);
    Out(s11, s11Re, s11Im);
    Out(s12, s12Re, s12Im);
    Out(s21, s21Re, s21Im);
    Out(s22, s22Re, s22Im);
}

void SToZ(float zRef, double s11Re, double s11Im, double s12Re, double s12Im, double s21Re,
          double s21Im, double s22Re, double s22Im, double& z11Re, double& z11Im, double& z12Re,
          double& z12Im, double& z21Re, double& z21Im, double& z22Re, double& z22Im,
          NumericFlavour flavour) {
    const C s11{s11Re, s11Im}, s12{s12Re, s12Im}, s21{s21Re, s21Im}, s22{s22Re, s22Im};
    const C one{1, 0};
    const C s12s21 = Mul(s12, s21);
    // d is det(I - S), which is zero for an ideal open (S11 = S22 = 1, S12 = S21 = 0), where no Z
    // exists.
    const C d = Sub(Mul(Sub(one, s11), Sub(one, s22)), s12s21);
    const double r = zRef;
    // With S = 0 (both ports matched), d = 1 and Z11 = zRef while Z12 = 0.
    const C z11 = Scale(r, Div(Add(Mul(Add(one, s11), Sub(one, s22)), s12s21), d, flavour));
    const C z12 = Scale(r, Div(Scale(2, s12), d, flavour));
    const C z21 = Scale(r, Div(Scale(2, s21), d, flavour));
    const C z22 = Scale(r, Div(Add(Mul(Sub(one, s11), Add(one, s22)), s12s21), d, flavour));
    Out(z11, z11Re, z11Im);
    Out(z12, z12Re, z12Im);
    Out(z21, z21Re, z21Im);
    Out(z22, z22Re, z22Im);
}

void ZToS(float zRef, double z11Re, double z11Im, double z12Re, double z12Im, double z21Re,
          double z21Im, double z22Re, double z22Im, double& s11Re, double& s11Im, double& s12Re,
          double& s12Im, double& s21Re, double& s21Im, double& s22Re, double& s22Im,
          NumericFlavour flavour) {
    const C z11{z11Re, z11Im}, z12{z12Re, z12Im}, z21{z21Re, z21Im}, z22{z22Re, z22Im};
    const C r{zRef, 0};
    const C z12z21 = Mul(z12, z21);
    // e is det(Z + zRef I), the common divisor of all four elements.
    const C e = Sub(Mul(Add(z11, r), Add(z22, r)), z12z21);
    // With Z11 = Z22 = zRef and Z12 = Z21 = 0, the numerator is 0, so S11 = 0: a matched port.
    const C s11 = Div(Sub(Mul(Sub(z11, r), Add(z22, r)), z12z21), e, flavour);
    const C s12 = Div(Scale(2 * r.re, z12), e, flavour);
    const C s21 = Div(Scale(2 * r.re, z21), e, flavour);
    const C s22 = Div(Sub(Mul(Add(z11, r), Sub(z22, r)), z12z21), e, flavour);
    Out(s11, s11Re, s11Im);
    Out(s12, s12Re, s12Im);
    Out(s21, s21Re, s21Im);
    Out(s22, s22Re, s22Im);
}

void ConvertToSystemZo(float zFrom, float zTo, double s11Re, double s11Im, double s12Re,
                       double s12Im, double s21Re, double s21Im, double s22Re, double s22Im,
                       double& r11Re, double& r11Im, double& r12Re, double& r12Im, double& r21Re,
                       double& r21Im, double& r22Re, double& r22Im, NumericFlavour flavour) {
    // Renormalised in the S domain: with g the reflection of the new
    // impedance in the old, S' = (S - g I)(I - g S)^-1. Where Z exists this is
    // Z with the old impedance turned back into S with the new one; it also
    // holds where Z does not (an ideal open or thru, I - S singular), which
    // a detour through Z would turn into a short.
    using Cd = std::complex<double>;
    // With zFrom = 50 and zTo = 75, g = 0.2. Equal impedances give g = 0, so d = 1 and every
    // element comes back as the S given.
    const double g = (double(zTo) - double(zFrom)) / (double(zTo) + double(zFrom));
    const Cd s11(s11Re, s11Im), s12(s12Re, s12Im), s21(s21Re, s21Im), s22(s22Re, s22Im);
    // d is det(I - g S) written out.
    const Cd d = (1.0 - g * s11) * (1.0 - g * s22) - g * g * s12 * s21;
    // An ideal open stays open: with S11 = S22 = 1, S12 = S21 = 0 and g = 0.2, d = 0.64 and r11 =
    // 0.8 * 0.8 / 0.64 = 1.
    Cd r[4] = {((s11 - g) * (1.0 - g * s22) + g * s12 * s21) / d, s12 * (1.0 - g * g) / d,
               s21 * (1.0 - g * g) / d, ((s22 - g) * (1.0 - g * s11) + g * s12 * s21) / d};
    // Each element is checked on its own, so a single non-finite element is replaced while the
    // other three keep their computed values.
    for (Cd& v : r) {
        // Testing both parts with isfinite catches NaN as well as infinity.
        if (std::isfinite(v.real()) && std::isfinite(v.imag())) continue;
        // A divisor of 0 (only for an active set) or an overflow: the server
        // lets the error through, the desktop takes CDiv's stand-in value.
        if (flavour == NumericFlavour::Server) throw RuntimeError::Overflow("ConvertToSystemZo");
        v = Cd(1e-6, 1e-9);
    }
    // The outputs are written only after all four results are final, which keeps aliased inputs
    // and outputs correct.
    r11Re = r[0].real(), r11Im = r[0].imag(), r12Re = r[1].real(), r12Im = r[1].imag();
    r21Re = r[2].real(), r21Im = r[2].imag(), r22Re = r[3].real(), r22Im = r[3].imag();
}

} // namespace vesk
