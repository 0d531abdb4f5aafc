#pragma once

#include "core/Complex.h"
#include "core/NumericFlavour.h"

namespace vesk {

// Two-port matrices and impedance renormalisation. A 2x2 complex
// matrix is four complex elements in the order 11, 12, 21, 22, each a pair of
// Doubles (re, im): eight Doubles in, eight Double out-parameters out. Inputs
// are taken by value, so the outputs may be the caller's input variables.
// Every product is CMul and every quotient CDiv (with its 1e-11 divisor floor);
// `flavour` selects CDiv's failure policy (the server lets the error through).
// Reference impedances are Singles in ohm.

// Inverse of M. A zero determinant gives the zero matrix (CDiv's floor).
void MatInv2(double m11Re, double m11Im, double m12Re, double m12Im, double m21Re, double m21Im,
             double m22Re, double m22Im, double& r11Re, double& r11Im, double& r12Re, double& r12Im,
             double& r21Re, double& r21Im, double& r22Re, double& r22Im,
             NumericFlavour flavour = NumericFlavour::Desktop);

// C = A x B.
void MatMul2(double a11Re, double a11Im, double a12Re, double a12Im, double a21Re, double a21Im,
             double a22Re, double a22Im, double b11Re, double b11Im, double b12Re, double b12Im,
             double b21Re, double b21Im, double b22Re, double b22Im, double& c11Re, double& c11Im,
             double& c12Re, double& c12Im, double& c21Re, double& c21Im, double& c22Re,
             double& c22Im);

// a d - b c.
void Det2(double aRe, double aIm, double bRe, double bIm, double cRe, double cIm, double dRe,
          double dIm, double& re, double& im);

// The 3x3 determinant of m1 ... m9 (row by row): the three positive products
// summed first, then the three negative ones subtracted in turn.
// The solvers take several per point, so it is defined here where the
// compiler can inline it.
inline void Det3(double m1Re, double m1Im, double m2Re, double m2Im, double m3Re, double m3Im,
                 double m4Re, double m4Im, double m5Re, double m5Im, double m6Re, double m6Im,
                 double m7Re, double m7Im, double m8Re, double m8Im, double m9Re, double m9Im,
                 double& re, double& im) {
    double aRe, aIm, bRe, bIm, cRe, cIm;
    CMul(m1Re, m1Im, m5Re, m5Im, aRe, aIm);
    CMul(aRe, aIm, m9Re, m9Im, aRe, aIm);
    CMul(m2Re, m2Im, m6Re, m6Im, bRe, bIm);
    CMul(bRe, bIm, m7Re, m7Im, bRe, bIm);
    CMul(m3Re, m3Im, m4Re, m4Im, cRe, cIm);
    CMul(cRe, cIm, m8Re, m8Im, cRe, cIm);
    double sumRe = aRe + bRe + cRe, sumIm = aIm + bIm + cIm;
    CMul(m3Re, m3Im, m5Re, m5Im, aRe, aIm);
    CMul(aRe, aIm, m7Re, m7Im, aRe, aIm);
    sumRe -= aRe, sumIm -= aIm;
    CMul(m2Re, m2Im, m4Re, m4Im, aRe, aIm);
    CMul(aRe, aIm, m9Re, m9Im, aRe, aIm);
    sumRe -= aRe, sumIm -= aIm;
    CMul(m1Re, m1Im, m6Re, m6Im, aRe, aIm);
    CMul(aRe, aIm, m8Re, m8Im, aRe, aIm);
    sumRe -= aRe, sumIm -= aIm;
    re = sumRe;
    im = sumIm;
}

// S to the cascade transfer matrix T (T22 = 1 / S21); the T-matrix of a
// cascade is the product of the networks' T-matrices in signal-path order.
void SToT(double s11Re, double s11Im, double s12Re, double s12Im, double s21Re, double s21Im,
          double s22Re, double s22Im, double& t11Re, double& t11Im, double& t12Re, double& t12Im,
          double& t21Re, double& t21Im, double& t22Re, double& t22Im,
          NumericFlavour flavour = NumericFlavour::Desktop);

// T back to S.
void TToS(double t11Re, double t11Im, double t12Re, double t12Im, double t21Re, double t21Im,
          double t22Re, double t22Im, double& s11Re, double& s11Im, double& s12Re, double& s12Im,
          double& s21Re, double& s21Im, double& s22Re, double& s22Im,
          NumericFlavour flavour = NumericFlavour::Desktop);

// S to Z (ohm) with reference impedance zRef (ohm).
void SToZ(float zRef, double s11Re, double s11Im, double s12Re, double s12Im, double s21Re,
          double s21Im, double s22Re, double s22Im, double& z11Re, double& z11Im, double& z12Re,
          double& z12Im, double& z21Re, double& z21Im, double& z22Re, double& z22Im,
          NumericFlavour flavour = NumericFlavour::Desktop);

// Z (ohm) to S with reference impedance zRef (ohm).
void ZToS(float zRef, double z11Re, double z11Im, double z12Re, double z12Im, double z21Re,
          double z21Im, double z22Re, double z22Im, double& s11Re, double& s11Im, double& s12Re,
          double& s12Im, double& s21Re, double& s21Im, double& s22Re, double& s22Im,
          NumericFlavour flavour = NumericFlavour::Desktop);

// Renormalises S from reference zFrom to reference zTo (ohm), in the S
// domain: the same as SToZ with zFrom then ZToS with zTo wherever Z exists,
// and right where it does not (an ideal open or thru keeps its values). A
// non-finite result throws for the server and is 1e-6 + j1e-9 (CDiv's
// stand-in) on the desktop.
void ConvertToSystemZo(float zFrom, float zTo, double s11Re, double s11Im, double s12Re,
                       double s12Im, double s21Re, double s21Im, double s22Re, double s22Im,
                       double& r11Re, double& r11Im, double& r12Re, double& r12Im, double& r21Re,
                       double& r21Im, double& r22Re, double& r22Im,
                       NumericFlavour flavour = NumericFlavour::Desktop);

} // namespace vesk
