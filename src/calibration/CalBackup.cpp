#include "calibration/CalBackup.h"

#include "calibration/TermSpline.h"
#include "core/CalibrationWindowNames.h"
#include "core/PointArrays.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/SweepState.h"
#include "measure/ErrorCorrection.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <vector>

namespace vesk {

namespace {

using Member = PlanArray<double> ErrorTermSet::*;

// The complex terms in the order they are interpolated (real and imaginary
// array), with the calibration window's progress after each; the
// unknown-thru arrays follow with no progress step. A term's two arrays are
// interpolated together, its delay taken out (TermSpline.h), so the forward
// one-port terms, stored as their three real parts and then their three
// imaginary parts, are rows of their own too.
struct TermRow {
    Member re, im;
    int progress;
};

const std::array<TermRow, 18> kTermRows{{
    {&ErrorTermSet::EtfRe, &ErrorTermSet::EtfIm, 6},
    {&ErrorTermSet::ExfRe, &ErrorTermSet::ExfIm, 11},
    {&ErrorTermSet::Exf0Re, &ErrorTermSet::Exf0Im, 17},
    {&ErrorTermSet::ExfK1Re, &ErrorTermSet::ExfK1Im, 22},
    {&ErrorTermSet::ExfK2Re, &ErrorTermSet::ExfK2Im, 28},
    {&ErrorTermSet::ElfRe, &ErrorTermSet::ElfIm, 34},
    {&ErrorTermSet::EdfRe, &ErrorTermSet::EdfIm, 39},
    {&ErrorTermSet::ErfRe, &ErrorTermSet::ErfIm, 45},
    {&ErrorTermSet::EsfRe, &ErrorTermSet::EsfIm, 50},
    {&ErrorTermSet::EtrRe, &ErrorTermSet::EtrIm, 56},
    {&ErrorTermSet::ExrRe, &ErrorTermSet::ExrIm, 62},
    {&ErrorTermSet::Exr0Re, &ErrorTermSet::Exr0Im, 67},
    {&ErrorTermSet::ExrK1Re, &ErrorTermSet::ExrK1Im, 73},
    {&ErrorTermSet::ExrK2Re, &ErrorTermSet::ExrK2Im, 78},
    {&ErrorTermSet::ElrRe, &ErrorTermSet::ElrIm, 84},
    {&ErrorTermSet::EdrRe, &ErrorTermSet::EdrIm, 90},
    {&ErrorTermSet::EsrRe, &ErrorTermSet::EsrIm, 95},
    {&ErrorTermSet::ErrRe, &ErrorTermSet::ErrIm, 100},
}};

// Every array of a term set, in the interpolation order.
std::vector<PlanArray<double>*> AllArrays(ErrorTermSet& e) {
    std::vector<PlanArray<double>*> out;
    for (const TermRow& row : kTermRows) {
        out.push_back(&(e.*row.re));
        out.push_back(&(e.*row.im));
    }
    for (int k = 1; k <= 8; ++k)
        out.push_back(&e.UtBox1[k]);
    for (int k = 1; k <= 8; ++k)
        out.push_back(&e.UtBox2[k]);
    out.push_back(&e.UtTransRe);
    out.push_back(&e.UtTransIm);
    return out;
}

int Clamp(int points) {
    return std::min(std::max(points, 0), kMaxPlanPoints);
}

// One complex term (its real and imaginary arrays) interpolated from the
// back-up plan onto the plan in force, its delay taken out first
// (TermSpline.h). The samples are read at their step number from the back-up
// start, so fine back-up plans near 6 GHz meet no equal neighbours. `held`
// keeps each point's frequency within the back-up span.
void InterpolateTerm(Session& session, const PlanArray<double>& backupRe,
                     const PlanArray<double>& backupIm, PlanArray<double>& termRe,
                     PlanArray<double>& termIm, bool held) {
    const CalibrationState& cal = session.calibration;
    const SweepPlan& plan = session.sweepPlan;
    const int backupPoints = Clamp(cal.BackupPoints);
    const TermSpline spline(backupRe.data(), backupIm.data(), backupPoints);
    const double offset = plan.StartFreq - cal.BackupStart; // Hz
    const double last = double(std::max(backupPoints - 1, 0));
    // A back-up plan without a step (one frequency) has its first sample.
    const bool stepped = cal.BackupStep != 0 && std::isfinite(cal.BackupStep);
    for (int k = 0; k < Clamp(plan.NumPoints); ++k) {
        const double t = stepped ? (offset + double(k) * plan.StepFreq) / cal.BackupStep : 0.0;
        const std::complex<double> v = spline.At(held ? std::clamp(t, 0.0, last) : t);
        termRe[k] = v.real();
        termIm[k] = v.imag();
    }
}

void HardwareFactorsForPlan(Session& session) {
    const SweepPlan& p = session.sweepPlan;
    InterpolateHwCorrections(session, p.StartFreq, p.StepFreq, p.NumPoints);
}

} // namespace

void CopyTerms(Session& session) {
    CalibrationState& cal = session.calibration;
    const SweepPlan& plan = session.sweepPlan;
    cal.BackupPoints = static_cast<std::int16_t>(plan.NumPoints);
    cal.BackupStop = plan.StopFreq;
    cal.BackupStart = plan.StartFreq;
    cal.BackupStep = plan.StepFreq;
    const std::vector<PlanArray<double>*> from = AllArrays(session.errorTerms);
    const std::vector<PlanArray<double>*> to = AllArrays(session.backupTerms);
    const int points = Clamp(plan.NumPoints);
    for (std::size_t a = 0; a < from.size(); ++a)
        std::copy_n(from[a]->begin(), points, to[a]->begin());
}

void RestoreTerms(Session& session) {
    const CalibrationState& cal = session.calibration;
    SweepPlan& plan = session.sweepPlan;
    plan.StartFreq = cal.BackupStart;
    plan.StopFreq = cal.BackupStop;
    plan.StepFreq = cal.BackupStep;
    plan.NumPoints = cal.BackupPoints;
    const std::vector<PlanArray<double>*> from = AllArrays(session.backupTerms);
    const std::vector<PlanArray<double>*> to = AllArrays(session.errorTerms);
    const int points = Clamp(cal.BackupPoints);
    for (std::size_t a = 0; a < from.size(); ++a)
        std::copy_n(from[a]->begin(), points, to[a]->begin());
    HardwareFactorsForPlan(session);
}

namespace {

void InterpolateAllTerms(Session& session, bool held) {
    ErrorTermSet& e = session.errorTerms;
    const ErrorTermSet& b = session.backupTerms;
    const auto term = [&](Member re, Member im) {
        InterpolateTerm(session, b.*re, b.*im, e.*re, e.*im, held);
    };
    for (const TermRow& row : kTermRows) {
        term(row.re, row.im);
        session.windows.Calibration.ProgressBar1 = row.progress;
        session.host.SetProgress(kCalibration, row.progress, 100);
    }
    for (int k = 1; k <= 7; k += 2) {
        InterpolateTerm(session, b.UtBox1[k], b.UtBox1[k + 1], e.UtBox1[k], e.UtBox1[k + 1], held);
        InterpolateTerm(session, b.UtBox2[k], b.UtBox2[k + 1], e.UtBox2[k], e.UtBox2[k + 1], held);
    }
    term(&ErrorTermSet::UtTransRe, &ErrorTermSet::UtTransIm);
    HardwareFactorsForPlan(session);
}

} // namespace

void AllNewTerms(Session& session) {
    InterpolateAllTerms(session, false);
}

void AllNewTermsHeldInSpan(Session& session) {
    InterpolateAllTerms(session, true);
}

} // namespace vesk
