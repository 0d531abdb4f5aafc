/*
 * Runs the small correction steps for one point, in place on the session's arrays. Point numbers
 * are checked and turned into 0-based indices before any array is touched. The crosstalk updates
 * write the in-use forward and reverse terms in session.errorTerms from the measured reflections.
 * De-embedding builds each loaded network's inverse T-matrix and hands it to CascadeThrough. Only
 * the corrected values the mode owns are written back to session.measured.
 */
#include "measure/PointCorrection.h"

#include "core/Complex.h"
#include "core/Errors.h"
#include "core/Matrix2.h"
#include "core/NumberText.h"
#include "core/NumericFlavour.h"
#include "core/PointArrays.h"
#include "core/records/CalState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "measure/ErrorCorrection.h"
#include "measure/MeasureState.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Maps a 1-based point to its index: point 1 gives 0 and kMaxPlanPoints gives kMaxPlanPoints - 1.
// Point 0, or any point beyond the arrays, throws with the caller's name as the source.
int IndexOfPoint(int point, const char* source) {
    if (point < 1 || point > kMaxPlanPoints) throw RuntimeError::SubscriptOutOfRange(source);
    return point - 1;
}

// The same bounds for a caller that already holds a 0-based index, so 0 to kMaxPlanPoints - 1
// pass.
void CheckIndex(int index, const char* source) {
    if (index < 0 || index >= kMaxPlanPoints) throw RuntimeError::SubscriptOutOfRange(source);
}

// A 2x2 complex matrix in the element order 11, 12, 21, 22, real then
// imaginary: the argument order of the matrix operations.
struct Mat2 {
    double v[8];
};

Mat2 SToTOf(double s11Re, double s11Im, double s12Re, double s12Im, double s21Re, double s21Im,
            double s22Re, double s22Im, NumericFlavour flavour) {
    Mat2 t;
    SToT(s11Re, s11Im, s12Re, s12Im, s21Re, s21Im, s22Re, s22Im, t.v[0], t.v[1], t.v[2], t.v[3],
         t.v[4], t.v[5], t.v[6], t.v[7], flavour);
    return t;
}

Mat2 Inverse(const Mat2& m, NumericFlavour flavour) {
    Mat2 r;
    MatInv2(m.v[0], m.v[1], m.v[2], m.v[3], m.v[4], m.v[5], m.v[6], m.v[7], r.v[0], r.v[1], r.v[2],
            r.v[3], r.v[4], r.v[5], r.v[6], r.v[7], flavour);
    return r;
}

// The T-matrix of a port's network at index i, from its Touchstone-ordered
// arrays (S11, S21, S12, S22).
Mat2 NetworkT(const std::array<PlanArray<double>, 8>& net, int i, NumericFlavour flavour) {
    // The network arrays are in Touchstone order (S11, S21, S12, S22), but SToTOf takes S11, S12,
    // S21, S22. So net[4], net[5] (S12) go into the S12 slots and net[2], net[3] (S21) go into the
    // S21 slots.
    return SToTOf(net[0][i], net[1][i], net[4][i], net[5][i], net[2][i], net[3][i], net[6][i],
                  net[7][i], flavour);
}

// S-parameters of the device between the loaded networks: inverse(T1) Tm
// inverse(T2), each network only when its port has one loaded. Worked
// without dividing by the device's transmission (ErrorCorrection.h), so a
// device that isolates keeps its reflections and its transmission reads as
// the noise it is; only the networks' own transmission must not be 0.
SParams RemoveNetworks(const Session& session, int i, const SParams& s, bool port2) {
    const NumericFlavour flavour = session.measure.Flavour;
    const EmbeddingNetworks& emb = session.embedding;
    // Each matrix is filled only when its port has a network. When it has none, nullptr is passed
    // instead, which CascadeThrough reads as the identity, so the unfilled matrix is never read.
    Mat2 left, right;
    const bool port1Net = emb.Port1NetworkLoaded;
    // The port-2 network faces the device with its port 1.
    const bool port2Net = port2 && emb.Port2NetworkLoaded;
    if (port1Net) left = Inverse(NetworkT(emb.Port1Network, i, flavour), flavour);
    if (port2Net) right = Inverse(NetworkT(emb.Port2Network, i, flavour), flavour);
    // A factor K of 1 + j0 leaves the transmission unscaled, so only the networks change the
    // result.
    return CascadeThrough(s, port1Net ? left.v : nullptr, port2Net ? right.v : nullptr, 1, 0,
                          flavour);
}

// Ex = Ex0 + S11m K1 (+ S22m K2 when asked).
void EnhancedCrosstalk(const PlanArray<double>& x0Re, const PlanArray<double>& x0Im,
                       const PlanArray<double>& k1Re, const PlanArray<double>& k1Im,
                       const PlanArray<double>* k2Re, const PlanArray<double>* k2Im, int i,
                       double s11Re, double s11Im, double s22Re, double s22Im, double& outRe,
                       double& outIm) {
    double aRe, aIm;
    CMul(s11Re, s11Im, k1Re[i], k1Im[i], aRe, aIm);
    double re = x0Re[i] + aRe, im = x0Im[i] + aIm;
    // A null K2 leaves out the S22m term, as the forward-only update needs. In that case s22Re and
    // s22Im are ignored.
    if (k2Re != nullptr) {
        double bRe, bIm;
        CMul(s22Re, s22Im, (*k2Re)[i], (*k2Im)[i], bRe, bIm);
        re += bRe;
        im += bIm;
    }
    outRe = re;
    outIm = im;
}

} // namespace

void UpdateIsolationTerms(Session& session, double s11Re, double s11Im, double s22Re, double s22Im,
                          int point) {
    // The point is checked before any term is written, so an out-of-range point leaves the terms
    // as they were.
    const int i = IndexOfPoint(point, "UpdateIsolationTerms");
    ErrorTermSet& t = session.errorTerms;
    const CalibrationState& cal = session.calibration;
    // With enhanced isolation, both directions are rebuilt from the measured reflections at every
    // point.
    if (cal.IsolationMethod == 1) {
        EnhancedCrosstalk(t.Exf0Re, t.Exf0Im, t.ExfK1Re, t.ExfK1Im, &t.ExfK2Re, &t.ExfK2Im, i,
                          s11Re, s11Im, s22Re, s22Im, t.ExfRe[i], t.ExfIm[i]);
        EnhancedCrosstalk(t.Exr0Re, t.Exr0Im, t.ExrK1Re, t.ExrK1Im, &t.ExrK2Re, &t.ExrK2Im, i,
                          s11Re, s11Im, s22Re, s22Im, t.ExrRe[i], t.ExrIm[i]);
    } else if (!cal.IsolationStepLatest) {
        t.ExfRe[i] = t.Exf0Re[i];
        t.ExfIm[i] = t.Exf0Im[i];
        t.ExrRe[i] = t.Exr0Re[i];
        t.ExrIm[i] = t.Exr0Im[i];
    }
}

void UpdateIsolationTermsFwd(Session& session, double s11Re, double s11Im, int point) {
    const int i = IndexOfPoint(point, "UpdateIsolationTermsFwd");
    ErrorTermSet& t = session.errorTerms;
    // Unlike UpdateIsolationTerms, this does not look at IsolationStepLatest, and it never touches
    // the reverse terms.
    if (session.calibration.IsolationMethod == 1) {
        EnhancedCrosstalk(t.Exf0Re, t.Exf0Im, t.ExfK1Re, t.ExfK1Im, nullptr, nullptr, i, s11Re,
                          s11Im, 0, 0, t.ExfRe[i], t.ExfIm[i]);
    } else {
        t.ExfRe[i] = t.Exf0Re[i];
        t.ExfIm[i] = t.Exf0Im[i];
    }
}

void ApplyDelay(const Session& session, double re, double im, double delay, double& outRe,
                double& outIm, int point) {
    // DelayTurn takes the 1-based point, which is why the point is passed through unchanged.
    RotateByTurn(re, im, DelayTurn(session.sweepPlan, delay, point), session.measure.Flavour, outRe,
                 outIm);
}

void DeembedS11(Session& session, int index) {
    CheckIndex(index, "DeembedS11");
    // Without a port-1 network there is nothing to remove, and S11 stays as corrected.
    if (!session.embedding.Port1NetworkLoaded) return;
    MeasuredSParams& ms = session.measured;
    // S21 = 1 gives the cascade unit transmission. With port2 false, only the port-1 network is
    // removed.
    const SParams r = RemoveNetworks(
        session, index, {.s11Re = ms.CorrS11Re[index], .s11Im = ms.CorrS11Im[index], .s21Re = 1},
        false);
    ms.CorrS11Re[index] = r.s11Re;
    ms.CorrS11Im[index] = r.s11Im;
}

void DeembedS21(Session& session, int index) {
    CheckIndex(index, "DeembedS21");
    MeasuredSParams& ms = session.measured;
    // Both networks may apply. The reflections enter as 0 and are discarded, and only S21 is
    // written back.
    const SParams r = RemoveNetworks(
        session, index, {.s21Re = ms.CorrS21Re[index], .s21Im = ms.CorrS21Im[index]}, true);
    ms.CorrS21Re[index] = r.s21Re;
    ms.CorrS21Im[index] = r.s21Im;
}

void DeembedS11S21(Session& session, int index) {
    CheckIndex(index, "DeembedS11S21");
    MeasuredSParams& ms = session.measured;
    const SParams r = RemoveNetworks(session, index,
                                     {.s11Re = ms.CorrS11Re[index],
                                      .s11Im = ms.CorrS11Im[index],
                                      .s21Re = ms.CorrS21Re[index],
                                      .s21Im = ms.CorrS21Im[index]},
                                     true);
    ms.CorrS11Re[index] = r.s11Re;
    ms.CorrS11Im[index] = r.s11Im;
    ms.CorrS21Re[index] = r.s21Re;
    ms.CorrS21Im[index] = r.s21Im;
}

void DeembedAll(Session& session, int index) {
    CheckIndex(index, "DeembedAll");
    MeasuredSParams& ms = session.measured;
    // The values are listed in SParams' field order (S11, S21, S12, S22), which differs from the
    // order in which they are stored back below.
    const SParams r = RemoveNetworks(session, index,
                                     {ms.CorrS11Re[index], ms.CorrS11Im[index], ms.CorrS21Re[index],
                                      ms.CorrS21Im[index], ms.CorrS12Re[index], ms.CorrS12Im[index],
                                      ms.CorrS22Re[index], ms.CorrS22Im[index]},
                                     true);
    ms.CorrS11Re[index] = r.s11Re;
    ms.CorrS11Im[index] = r.s11Im;
    ms.CorrS12Re[index] = r.s12Re;
    ms.CorrS12Im[index] = r.s12Im;
    ms.CorrS21Re[index] = r.s21Re;
    ms.CorrS21Im[index] = r.s21Im;
    ms.CorrS22Re[index] = r.s22Re;
    ms.CorrS22Im[index] = r.s22Im;
}

} // namespace vesk
