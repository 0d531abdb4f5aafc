#pragma once

#include "core/Complex.h"
#include "core/NumericFlavour.h"
#include "core/PhaseTurn.h"
#include "core/records/SweepState.h"

#include <algorithm>
#include <cmath>

namespace vesk {

struct Session;

// Small per-point correction steps that run on every measured point, in place
// on the session's arrays: the crosstalk in use, reference-plane rotation and
// the removal of embedding networks. Point numbers are 1-based, point indices
// 0-based; outside the plan arrays both throw RuntimeError 9.

// Sets the forward and reverse crosstalk in use at the point from the
// measured reflections S11m and S22m. Enhanced isolation (IsolationMethod 1)
// follows Ex = Ex0 + S11m K1 + S22m K2; plain isolation copies the measured
// crosstalk Ex0 unless an isolation step came last, whose value is kept.
void UpdateIsolationTerms(Session& session, double s11Re, double s11Im, double s22Re, double s22Im,
                          int point);
// The forward crosstalk alone for the S11+S21 mode: Exf0 + S11m ExfK1 with
// enhanced isolation, otherwise Exf0 always.
void UpdateIsolationTermsFwd(Session& session, double s11Re, double s11Im, int point);

// Turns re + j im by -360 f delay degrees at the point's frequency (the first
// point's in CW mode), keeping its magnitude. A positive delay lags; callers
// remove a line with a negative one.
void ApplyDelay(const Session& session, double re, double im, double delay, double& outRe,
                double& outIm, int point);

// The turn of ApplyDelay in degrees: 360 f delay at the point's frequency
// (the first point's in CW mode).
inline double DelayTurn(const SweepPlan& plan, double delay, int point) {
    const int p = plan.CWMode ? 1 : point;
    const double f = plan.FreqOfPoint(p); // Hz
    return 360 * f * delay;
}

// ApplyDelay's rotation once the turn is known: turn = 360 f delay degrees,
// worked out as (360 f) delay. Inline because the sweep rotates every
// point of every parameter with it.
inline void RotateByTurn(double re, double im, double turn, NumericFlavour flavour, double& outRe,
                         double& outIm);

// Removes the loaded embedding networks from the corrected values at the
// index, by T-matrix cascading: the S11 mode (port-1 network only), the S21
// mode, the S11+S21 mode and the full two-port mode.
void DeembedS11(Session& session, int index);
void DeembedS21(Session& session, int index);
void DeembedS11S21(Session& session, int index);
void DeembedAll(Session& session, int index);

// ---- Definitions -------------------------------------------------------------

// The angle step of the rotation (core/PhaseTurn.h) for a value given by
// its parts.
[[gnu::always_inline]] inline TurnAngle AngleOfTurn(double re, double im, double turn,
                                                    NumericFlavour flavour) {
    return AngleOfPhaseTurn(std::sqrt(re * re + im * im), PhaseDeg(re, im, flavour), turn);
}

inline void RotateByTurn(double re, double im, double turn, NumericFlavour flavour, double& outRe,
                         double& outIm) {
    const TurnAngle a = AngleOfTurn(re, im, turn, flavour);
    RebuildTurned(a, std::sin(a.angle), outRe, outIm);
}

} // namespace vesk
