// The values a calibration or status file gave, checked against what they
// mean before anything is applied, and the back-up of a calibration file that
// gives its terms without one.
#include "app/StateFileReaderParts.h"

#include "core/Errors.h"
#include "core/FileValues.h"
#include "core/PointArrays.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/SynthPlan.h"
#include "session/Session.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace vesk::statefile {

namespace {

void RequireSane(bool sane) {
    if (!sane) ThrowInvalidPropertyValue();
}

// A frequency of the plan or of the back-up plan (Hz): what the synthesiser
// can make, or 0 (a plan not yet set).
void RequirePlanFrequency(double hz) {
    RequireSane(hz >= 0 && hz <= kMaxSynthHz);
}

// The re-interpolation splines the terms over the back-up points, dividing
// by their spacing (Hz). `plan` names the plan in the refusal.
void RequireBackupSpacing(int points, double step, const char* plan) {
    if (points > 1 && !(step >= kMinTableStepHz))
        throw RuntimeError(ErrorNumber::Described, "",
                           std::string("the points of ") + plan + " are less than 1 Hz apart");
}

void RequireSaneArrays(std::initializer_list<const PlanArray<double>*> arrays, int points) {
    for (const PlanArray<double>* a : arrays)
        for (int k = 0; k < points; ++k)
            RequireSane(SaneDouble((*a)[k]));
}

// Every error-term array of a set, the unknown-thru ones included.
void RequireSaneTerms(const ErrorTermSet& e, int points) {
    for (const PlanArray<double>* a : TermArrays(e))
        for (int k = 0; k < points; ++k)
            RequireSane(SaneDouble((*a)[k]));
}

} // namespace

// Values the file may hold only within what they mean (see core/FileValues.h),
// and what the apply phase divides by.
void Reader::CheckValues() {
    const SweepPlan& p = s_.sweepPlan;
    const int n = p.NumPoints;
    if (read_ & kReadPlan) {
        for (double hz : {p.StartFreq, p.StopFreq, p.StepFreq})
            RequirePlanFrequency(hz);
        RequireSane(p.FreqUnit >= 1 && p.FreqUnit <= 1e9);
    }
    if (read_ & kReadEnhancement) {
        const ReferencePlanes& r = s_.refPlanes;
        for (double v : {p.CWTime, p.Port1Level, r.RefPlaneDistance, r.RefPlaneDelay, r.RefPlaneS11,
                         r.RefDelayS11, r.RefPlaneS21, r.RefDelayS21, r.RefPlaneS22, r.RefDelayS22,
                         r.RefPlaneS12, r.RefDelayS12})
            RequireSane(SaneDouble(v));
    }
    if (read_ & kReadImpedance) {
        RequireSane(SaneSingle(s_.zo.SysZo));
        for (const PlanArray<double>& a : s_.traces.MemorySParams)
            RequireSaneArrays({&a}, n);
    }
    if (read_ & kReadTdr) {
        const TimeDomainSettings& t = s_.timeDomain;
        RequireSane(SaneSingle(t.TdTermResistance) && SaneDouble(t.TdStart) &&
                    SaneDouble(t.TdStop));
    }
    if (read_ & kReadTerms) {
        RequireSaneTerms(s_.errorTerms, n);
        const MeasuredSParams& m = s_.measured;
        RequireSaneArrays({&m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im, &m.CorrS12Re,
                           &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im},
                          n);
    }
    if (read_ & kReadDisplayData) {
        for (int c = 1; c <= 4; ++c) {
            const DisplayRecord& d = s_.display.Channel[c];
            RequireSane(SaneDouble(d.RefValue) && SaneDouble(d.Scale));
            const TraceData& t = s_.traces;
            for (int k = 1; k <= n; ++k)
                for (int i = 1; i <= 2; ++i) {
                    RequireSane(SaneSingle(s_.limits.LimitData(c, k, i)));
                    // A status file carries the limits only.
                    if (statusFile_) continue;
                    RequireSane(
                        SaneDouble(t.DisplayData(c, k, i)) && SaneDouble(t.MemoryData(c, k, i)) &&
                        SaneSingle(t.SmoothedData(c, k, i)) && SaneSingle(t.DisplayExtra(c, k, 1)));
                }
        }
    }
    if (read_ & kReadInterpolation) {
        const CalibrationState& c = s_.calibration;
        for (double hz : {c.BackupStart, c.BackupStop, c.BackupStep})
            RequirePlanFrequency(hz);
        RequireBackupSpacing(c.BackupPoints, c.BackupStep, "its calibration's plan");
        RequireSaneTerms(s_.backupTerms, c.BackupPoints);
    }
    // A plan that becomes the back-up passes as a back-up read from a file
    // would, or the file saved from this state would be refused.
    if (OwnsBackup()) RequireBackupSpacing(n, p.StepFreq, "its plan");
    if (read_ & kReadKit) {
        const CalKitPort& kit = s_.calKit;
        RequireSane(SaneKitPort(kit.Port[1]) && SaneKitPort(kit.Port[2]) &&
                    SaneTable(kit.ThruTable));
    }
    // The time axis divides by the span and by the points less one.
    if (TimeAxisSpan(p) == 0 || n < 2) throw RuntimeError::DivisionByZero("ReadCalStatusFile");
}

// A calibration file that gives its terms without their back-up (one
// written before the window colours existed, whose "[interpolation]" header
// "[display]" used up, or one edited) is backed up by its own terms on the
// plan they were read for, as an Apply Cal backs up its terms: a later plan
// interpolates these, never the calibration in force before the load.
bool Reader::OwnsBackup() const {
    return !statusFile_ && (read_ & kReadTerms) && !(read_ & kReadInterpolation);
}

void Reader::OwnTermsAsBackup() {
    if (!OwnsBackup()) return;
    const SweepPlan& p = s_.sweepPlan;
    CalibrationState& c = s_.calibration;
    c.CalInterpolated = false;
    c.BackupStart = p.StartFreq;
    c.BackupStop = p.StopFreq;
    c.BackupStep = p.StepFreq;
    c.BackupPoints = static_cast<std::int16_t>(p.NumPoints);
    const auto from = TermArrays(std::as_const(s_.errorTerms));
    const auto to = TermArrays(s_.backupTerms);
    for (std::size_t a = 0; a < from.size(); ++a)
        std::copy_n(from[a]->begin(), p.NumPoints, to[a]->begin());
}

} // namespace vesk::statefile
