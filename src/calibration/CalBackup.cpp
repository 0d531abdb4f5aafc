#include "calibration/CalBackup.h"

#include "core/CSpline.h"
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
#include <vector>

namespace vesk {

namespace {

using Member = PlanArray<double> ErrorTermSet::*;

// The 27 complex terms in the order they are interpolated, with the
// calibration window's progress after each (0: no step). The forward
// one-port arrays go by their storage order, not in complex pairs.
struct TermRow {
    Member first, second;
    int progress;
};

const std::array<TermRow, 18> kTermRows{{
    {&ErrorTermSet::EtfRe, &ErrorTermSet::EtfIm, 6},
    {&ErrorTermSet::ExfRe, &ErrorTermSet::ExfIm, 11},
    {&ErrorTermSet::Exf0Re, &ErrorTermSet::Exf0Im, 17},
    {&ErrorTermSet::ExfK1Re, &ErrorTermSet::ExfK1Im, 22},
    {&ErrorTermSet::ExfK2Re, &ErrorTermSet::ExfK2Im, 28},
    {&ErrorTermSet::ElfRe, &ErrorTermSet::ElfIm, 34},
    {&ErrorTermSet::EdfRe, &ErrorTermSet::ErfRe, 39},
    {&ErrorTermSet::EsfRe, &ErrorTermSet::EdfIm, 45},
    {&ErrorTermSet::ErfIm, &ErrorTermSet::EsfIm, 50},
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
        out.push_back(&(e.*row.first));
        out.push_back(&(e.*row.second));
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

// One array splined from the back-up plan onto the plan in force. The
// spline holds its abscissae as Singles, so they are taken from the back-up
// start: absolute frequencies near 6 GHz are only 512 Hz apart as Singles,
// and a fine back-up plan would meet equal neighbours there. The spline is
// the same curve either way. `held` keeps each point's frequency within the
// back-up span.
void InterpolateTerm(Session& session, const PlanArray<double>& backup, PlanArray<double>& term,
                     bool held) {
    const CalibrationState& cal = session.calibration;
    const SweepPlan& plan = session.sweepPlan;
    CSplineObject spline(&session.host);
    spline.init();
    const int backupPoints = Clamp(cal.BackupPoints);
    for (int k = 0; k < backupPoints; ++k)
        spline.XYAdd(double(k) * cal.BackupStep, backup[k]);
    spline.DoCoeffs();
    const double offset = plan.StartFreq - cal.BackupStart; // Hz
    const double span = double(std::max(backupPoints - 1, 0)) * cal.BackupStep;
    CSplineObject::Hint hint; // the plan rises
    for (int k = 0; k < Clamp(plan.NumPoints); ++k) {
        const double x = offset + double(k) * plan.StepFreq;
        term[k] = spline.GetYValue(held ? std::clamp(x, 0.0, span) : x, hint);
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
    for (const TermRow& row : kTermRows) {
        InterpolateTerm(session, b.*row.first, e.*row.first, held);
        InterpolateTerm(session, b.*row.second, e.*row.second, held);
        session.windows.Calibration.ProgressBar1 = row.progress;
        session.host.SetProgress(kCalibration, row.progress, 100);
    }
    for (int k = 1; k <= 8; ++k)
        InterpolateTerm(session, b.UtBox1[k], e.UtBox1[k], held);
    for (int k = 1; k <= 8; ++k)
        InterpolateTerm(session, b.UtBox2[k], e.UtBox2[k], held);
    InterpolateTerm(session, b.UtTransRe, e.UtTransRe, held);
    InterpolateTerm(session, b.UtTransIm, e.UtTransIm, held);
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
