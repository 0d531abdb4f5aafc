#pragma once

#include "core/NumericFlavour.h"

#include <cstdint>

namespace vesk {

struct Session;

// Error correction of one point with the calibration's terms at plan index k
// (0-based). Every quotient goes through CDiv and every product through CMul,
// so terms that were never set give zero or large finite values, not faults.

// One-port: S11 = (S11m - Edf) / (Erf + Esf (S11m - Edf)).
void CorrectOnePort(const Session& session, int k, double s11mRe, double s11mIm, double& s11Re,
                    double& s11Im);

// Response: S21 = (S21m - Exf) / Etf.
void CorrectResponse(const Session& session, int k, double s21mRe, double s21mIm, double& s21Re,
                     double& s21Im);

// Enhanced response of the S11+S21 mode: S21 = ((S21m - Exf) / (1 + S11c Esf)) / Etf,
// with S11c the one-port corrected S11 of the same point.
void CorrectEnhancedResponse(const Session& session, int k, double s21mRe, double s21mIm,
                             double s11cRe, double s11cIm, double& s21Re, double& s21Im);

// The full two-port twelve-term model, forward and reverse terms at k.
struct SParams {
    double s11Re = 0, s11Im = 0, s21Re = 0, s21Im = 0;
    double s12Re = 0, s12Im = 0, s22Re = 0, s22Im = 0;
};
SParams Correct12Term(const Session& session, int k, const SParams& measured);

// The unknown-thru correction of ratios already freed of crosstalk and
// hardware factors: S of B1^-1 Tm B2 / K, with Tm the cascade matrix of the
// measurement, B1 and B2 the error boxes and K the transmission factor at k.
SParams CorrectUnknownThru(const Session& session, int k, const SParams& measured);

// The S-parameters of L Tm R / K, Tm the cascade matrix of `s`, L and R
// 2x2 complex matrices (elements 11, 12, 21, 22, real then imaginary; null
// for the identity) and K a complex factor. Tm = N / S21 with
// N = [-det S, S11; -S22, 1], so the result is formed from Y = L N R:
// S11 = Y12 / Y22, S22 = -Y21 / Y22, S21 = S21 K / Y22 and
// S12 = S12 det L det R / (K Y22). Nothing divides by the device's S21: a
// transmission at the noise, or exactly 0, keeps its value instead of
// meeting CDiv's floor, and the reflections are corrected whatever it is.
SParams CascadeThrough(const SParams& s, const double* left, const double* right, double kRe,
                       double kIm, NumericFlavour flavour);

// Splines the factory correction tables (2 GHz to 6 GHz, 40 MHz apart) onto
// the plan: forward and reverse factors at indices 0 to points - 1, 1 + j0
// for plan frequencies below 2 GHz.
void InterpolateHwCorrections(Session& session, double start, double step, std::int32_t points);

} // namespace vesk
