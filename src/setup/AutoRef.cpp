#include "setup/AutoRef.h"

#include "core/Complex.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/SParams.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/SetupCommon.h"

#include <cctype>
#include <cmath>
#include <string>

namespace vesk {

namespace {

constexpr double kLightSpeed = 299792458; // m/s

struct PlaneRefs {
    double* length = nullptr;
    double* delay = nullptr;
    const PlanArray<double>* re = nullptr;
    const PlanArray<double>* im = nullptr;
};

PlaneRefs ForParameter(Session& s, const std::string& p) {
    const std::optional<SParam> param = SParamOf(p);
    if (!param) return {};
    const auto arrays = s.measured.Corrected(*param);
    return {PlaneLength(s.refPlanes, p), PlaneDelay(s.refPlanes, p), arrays.re, arrays.im};
}

void Warn(Session& s, const char* text, const char* caption) {
    s.host.MsgBox(text, caption, MsgButtons::OK, MsgIcon::Exclamation);
}

// The mean group delay of a parameter's corrected data over the plan, as a
// length in metres (not halved for reflections).
double MeanDelayLength(const Session& session, const PlaneRefs& refs, int points) {
    if (points > kMaxPlanPoints) points = kMaxPlanPoints;
    if (points < 1) points = 1;
    const double stepFreq = session.sweepPlan.StepFreq;
    float previous = PhaseDeg((*refs.re)[0], (*refs.im)[0]);
    double sum = 0, firstStep = 0;
    for (int i = 2; i <= points; ++i) {
        float phi = PhaseDeg((*refs.re)[i - 1], (*refs.im)[i - 1]);
        double step = static_cast<double>(previous) - phi; // degrees
        previous = phi;
        if (step > 180) step -= 360;
        if (step < -180) step += 360;
        step = step / 57.295775 / (stepFreq * 6.2831853); // s
        if (i == 2) firstStep = step;
        sum += step;
    }
    // The first step counts twice so that NumPoints delays are averaged.
    return (sum + firstStep) / static_cast<double>(points) * kLightSpeed;
}

// The plane (m) that leaves no phase slope in a parameter whose last sweep
// was turned by the plane `inForce` (m): the slope still measured is what
// that plane left of the line, already as the air-equivalent length a plane
// holds, so it is added to the plane as it stands (halved for a reflection,
// whose wave goes out and back; the plane in force is not halved again).
double PlaneRemovingSlope(const Session& session, const PlaneRefs& refs, int points, double inForce,
                          bool reflection) {
    double left = MeanDelayLength(session, refs, points);
    if (reflection) left /= 2; // out and back
    return inForce + left;
}

bool AnyCalibration(const CalibrationState& cal) {
    return cal.CalS11 || cal.Cal12Term || cal.CalS21 || cal.CalS11S21;
}

} // namespace

void AutoRef(Session& session) {
    const auto& cal = session.calibration;
    auto& planes = session.refPlanes;
    if (!AnyCalibration(cal)) {
        Warn(session, "No Calibration", "AutoRef");
        return;
    }

    std::string param;
    for (int c = 1; c <= 4; ++c) {
        const auto& ch = session.display.Channel[c];
        if (!ch.Active) continue;
        param = ch.Parameter;
        if (auto refs = ForParameter(session, param); refs.length)
            planes.RefPlaneDistance = *refs.length;
    }
    const PlaneRefs refs = ForParameter(session, param);

    // Without an active channel there is no parameter to measure the plane
    // of, so it is refused like a channel the calibration does not serve.
    const std::optional<SParam> p = SParamOf(param);
    if ((p != SParam::S21 && cal.CalS21) || (p != SParam::S11 && cal.CalS11) || !refs.length) {
        Warn(session, "Warning: No Cal for Active Graph", "AutoRef");
        return;
    }
    if (planes.RefPlaneDistance != 0) {
        Warn(session, "Set Ref Plane value to 0mm and Apply first", "AutoRef Start Value");
        return;
    }

    planes.RefPlaneDistance = PlaneRemovingSlope(session, refs, session.sweepPlan.NumPoints,
                                                 planes.RefPlaneDistance, IsReflection(*p));
    planes.RefPlaneDelay = planes.RefPlaneDistance / kLightSpeed;

    auto& dlg = session.windows.EnhancePara;
    dlg.ListRefPlaneInput = 1; // "mm"
    double eff = Val(dlg.Text[EnhanceParaState::DielectricBox]);
    if (eff < 1 || std::isnan(eff)) eff = 1;
    if (eff > 50) eff = 50;
    planes.EffDielectric = static_cast<float>(eff);
    dlg.Text[EnhanceParaState::DielectricBox] = Format(planes.EffDielectric, "#0.00");
    dlg.TimeInput = Format(planes.RefPlaneDistance /
                               std::sqrt(static_cast<double>(planes.EffDielectric)) * 1000,
                           "###0.000");

    *refs.length = planes.RefPlaneDistance;
    *refs.delay = planes.RefPlaneDelay;
}

std::optional<float> AutoRefParameter(Session& session, std::string param) {
    if (!AnyCalibration(session.calibration)) return std::nullopt;
    for (auto& ch : param)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    int points = session.sweepPlan.NumPoints;
    if (points > kServerAutoRefPoints) throw RuntimeError::SubscriptOutOfRange("SetRef");
    auto& planes = session.refPlanes;
    const PlaneRefs refs = ForParameter(session, param);
    if (!refs.length) return 0.0f; // no such parameter: nothing measured, nothing stored

    // The effective dielectric constant does not enter: it only says how
    // long the line is in its medium ("?" divides the plane by its root).
    const double length =
        PlaneRemovingSlope(session, refs, points, *refs.length, IsReflection(param));
    planes.RefPlaneDistance = length;
    planes.RefPlaneDelay = length / kLightSpeed;
    *refs.length = planes.RefPlaneDistance;
    *refs.delay = planes.RefPlaneDelay;
    return static_cast<float>(length);
}

} // namespace vesk
