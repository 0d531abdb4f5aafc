#include "measure/PointProcessors.h"

#include "core/Complex.h"
#include "core/Matrix2.h"
#include "core/MovingAver.h"
#include "core/NumericFlavour.h"
#include "core/PointArrays.h"
#include "core/records/CalState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/UsbLink.h"
#include "measure/ErrorCorrection.h"
#include "measure/MeasureState.h"
#include "measure/PointCorrection.h"
#include "measure/PointReaders.h"
#include "measure/TraceFormat.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace vesk {

namespace {

constexpr int kStatusAverages = 9;
// Bytes a point's reply must have begun with before it is taken: half a
// point's reply ("F": 32 bytes, "A": 64; with raw sample blocks 512 and 1024).
constexpr int kGateForward = 16, kGateForwardLow = 256;
constexpr int kGateTwoPort = 32, kGateTwoPortLow = 512;
// What the conversion is given for the parameters a mode does not measure.
constexpr double kUnmeasured = 1e-6;

bool Desktop(const Session& s) {
    return s.measure.Flavour == NumericFlavour::Desktop;
}

// Runs one processor call: takes points while enough bytes are waiting, up to
// the quota, each through `take` (false when its record came short).
template <class Take>
std::string RunProcessor(Session& s, std::int32_t& counter, int gate, int gateLow, Take take) {
    const int numPoints = std::clamp(s.sweepPlan.NumPoints, 0, kMaxPlanPoints);
    const int quota = PointQuota(numPoints);
    for (int taken = 0; taken < quota; ++taken) {
        if (counter < 0 || counter >= numPoints) {
            // The sweep is complete: whatever still waits is not part of it.
            const std::int32_t stray = USBQueueCount(s);
            if (stray > 0) ReadUSB(s, stray);
            break;
        }
        const int k = counter;
        const int g = s.sweepPlan.LowFreqFlags[k] != 0 ? gateLow : gate;
        if (USBQueueCount(s) < g) break;
        ++counter;
        if (!take(k)) break;
    }
    return "OK";
}

std::int32_t& S21ModeCounter(Session& s) {
    // The S21 loop's counter, which the server's S21 and S11+S21 measures share.
    return s.sweepControl.S21PointIndex;
}

// The loop prepares the moving averages before its first sweep; one that is
// missing is prepared here rather than used empty.
MovingAver& Aver(Session& s, std::optional<MovingAver>& a) {
    if (!a) {
        a.emplace();
        a->init(s.sweepPlan.NumPoints, s.sweepPlan.AverageCount);
    }
    return *a;
}

void Average(Session& s, std::optional<MovingAver>& a, int k, PlanArray<double>& re,
             PlanArray<double>& im) {
    Aver(s, a).AverData(k + 1, re[k], im[k], re[k], im[k]);
}

bool Averaging(const Session& s) {
    return s.sweepPlan.AverageCount > 1;
}

// At the second point of a sweep: the number of sweeps in the mean so far.
void AveragesPanel(Session& s, std::optional<MovingAver>& a, int k) {
    if (k != 1 || !Desktop(s)) return;
    s.host.SetStatusPanel(kStatusAverages,
                          "Averages: " + std::to_string(Aver(s, a).CounterValue(1) - 1));
}

void Rotate(Session& s, PlanArray<double>& re, PlanArray<double>& im, int k, double length,
            double delay) {
    // A plane length of 0 means no plane, whatever the delay holds.
    if (length != 0)
        RotateByTurn(re[k], im[k], DelayTurn(s.sweepPlan, delay, k + 1), s.measure.Flavour, re[k],
                     im[k]);
}

// The transmission delays are held in single precision.
double TransmissionDelay(double delay) {
    return -static_cast<double>(static_cast<float>(delay));
}

void RotateS11(Session& s, int k) {
    Rotate(s, s.measured.CorrS11Re, s.measured.CorrS11Im, k, s.refPlanes.RefPlaneS11,
           -2 * s.refPlanes.RefDelayS11);
}
void RotateS21(Session& s, int k) {
    Rotate(s, s.measured.CorrS21Re, s.measured.CorrS21Im, k, s.refPlanes.RefPlaneS21,
           TransmissionDelay(s.refPlanes.RefDelayS21));
}

// The four planes of a two-port point, each turned as Rotate turns one (no
// plane where its length is 0), with every angle worked out before the sines
// are taken: four independent chains of divisions that the processor overlaps.
void RotateTwoPort(Session& s, int k) {
    MeasuredSParams& m = s.measured;
    const ReferencePlanes& rp = s.refPlanes;
    const NumericFlavour flavour = s.measure.Flavour;
    // Each plane's value in place, its plane length and its delay (s).
    struct Plane {
        double& re;
        double& im;
        double length, delay;
    } const planes[4] = {
        {m.CorrS21Re[k], m.CorrS21Im[k], rp.RefPlaneS21, TransmissionDelay(rp.RefDelayS21)},
        {m.CorrS12Re[k], m.CorrS12Im[k], rp.RefPlaneS12, TransmissionDelay(rp.RefDelayS12)},
        {m.CorrS11Re[k], m.CorrS11Im[k], rp.RefPlaneS11, -2 * rp.RefDelayS11},
        {m.CorrS22Re[k], m.CorrS22Im[k], rp.RefPlaneS22, -2 * rp.RefDelayS22}};
    TurnAngle angle[4];
    double sine[4] = {};
    for (int i = 0; i < 4; ++i)
        if (planes[i].length != 0)
            angle[i] = AngleOfTurn(planes[i].re, planes[i].im,
                                   DelayTurn(s.sweepPlan, planes[i].delay, k + 1), flavour);
    for (int i = 0; i < 4; ++i)
        if (planes[i].length != 0) sine[i] = std::sin(angle[i].angle);
    for (int i = 0; i < 4; ++i)
        if (planes[i].length != 0) RebuildTurned(angle[i], sine[i], planes[i].re, planes[i].im);
}

// Renormalises the corrected point from 50 ohm to SysZo, unless an external
// match already presents SysZo. Parameters the mode does not measure enter
// as 1e-6 and their arrays receive what the conversion makes of it.
void ConvertPoint(Session& s, int k, bool s11, bool s21, bool s12, bool s22) {
    const ZoConversion& zo = s.zo;
    MeasuredSParams& m = s.measured;
    const bool convert = zo.ConvertZoOn && !zo.ExternalZoMatch;
    m.ConvertedZo = convert ? zo.SysZo : 50.0f;
    if (!convert) return;
    auto in = [&](bool measured, const PlanArray<double>& arr) {
        return measured ? arr[k] : kUnmeasured;
    };
    auto inIm = [&](bool measured, const PlanArray<double>& arr) {
        return measured ? arr[k] : 0.0;
    };
    ConvertToSystemZo(
        50, zo.SysZo, in(s11, m.CorrS11Re), inIm(s11, m.CorrS11Im), in(s12, m.CorrS12Re),
        inIm(s12, m.CorrS12Im), in(s21, m.CorrS21Re), inIm(s21, m.CorrS21Im), in(s22, m.CorrS22Re),
        inIm(s22, m.CorrS22Im), m.CorrS11Re[k], m.CorrS11Im[k], m.CorrS12Re[k], m.CorrS12Im[k],
        m.CorrS21Re[k], m.CorrS21Im[k], m.CorrS22Re[k], m.CorrS22Im[k], s.measure.Flavour);
}

// Routes the corrected values of the point at k for each parameter given, by
// the plan of the display as it is at this point.
void Route(Session& s, int k, std::initializer_list<SParam> params) {
    if (!Desktop(s)) return;
    const RoutePlan plan = CurrentRoutePlan(s, s.measure.Routes); // a copy, as in RouteToChannels
    const MeasuredSParams& m = s.measured;
    constexpr RoutedParam kRouted[] = {RoutedParam::S11, RoutedParam::S21, RoutedParam::S12,
                                       RoutedParam::S22};
    for (SParam p : params) {
        const auto arrays = m.Corrected(p);
        RouteByPlan(s, plan, (*arrays.re)[k], (*arrays.im)[k], k + 1, kRouted[static_cast<int>(p)],
                    0);
    }
}

// The graph is drawn at the last point of a sweep and whenever Timer4 asked;
// then the window system runs once.
void RedrawAndYield(Session& s, int k) {
    if (Desktop(s)) {
        SweepControl& sc = s.sweepControl;
        if (k + 1 == s.sweepPlan.NumPoints || sc.RedrawDue) {
            if (s.measure.Graph != nullptr) s.measure.Graph->DrawTracesAndMarkers();
            sc.RedrawDue = false;
        }
    }
    s.host.DoEvents();
}

// Planes, de-embedding, conversion, routing, redraw and yield of a two-port
// point whose corrected values are stored.
void FinishTwoPortPoint(Session& s, int k) {
    RotateTwoPort(s, k);
    if (s.embedding.DeembedOn) DeembedAll(s, k);
    ConvertPoint(s, k, true, true, true, true);
    Route(s, k, {SParam::S21, SParam::S12, SParam::S11, SParam::S22});
    RedrawAndYield(s, k);
}

void AverageTwoPort(Session& s, int k) {
    if (!Averaging(s)) return;
    MeasuredSParams& m = s.measured;
    MeasureState& ms = s.measure;
    Average(s, ms.Aver1, k, m.RawS11Re, m.RawS11Im);
    Average(s, ms.Aver2, k, m.RawS21Re, m.RawS21Im);
    Average(s, ms.Aver3, k, m.RawS22Re, m.RawS22Im);
    Average(s, ms.Aver4, k, m.RawS12Re, m.RawS12Im);
    AveragesPanel(s, ms.Aver4, k);
}

void StoreCorrected(Session& s, int k, const SParams& c) {
    MeasuredSParams& m = s.measured;
    m.CorrS11Re[k] = c.s11Re;
    m.CorrS11Im[k] = c.s11Im;
    m.CorrS21Re[k] = c.s21Re;
    m.CorrS21Im[k] = c.s21Im;
    m.CorrS12Re[k] = c.s12Re;
    m.CorrS12Im[k] = c.s12Im;
    m.CorrS22Re[k] = c.s22Re;
    m.CorrS22Im[k] = c.s22Im;
}

SParams RawAt(const Session& s, int k) {
    const MeasuredSParams& m = s.measured;
    return {m.RawS11Re[k], m.RawS11Im[k], m.RawS21Re[k], m.RawS21Im[k],
            m.RawS12Re[k], m.RawS12Im[k], m.RawS22Re[k], m.RawS22Im[k]};
}

std::int32_t Bandwidth(const Session& s) {
    return s.sweepPlan.BandwidthIndex;
}
std::int32_t LowFreq(const Session& s, int k) {
    return s.sweepPlan.LowFreqFlags[k];
}

bool TakeS11Point(Session& s, int k) {
    MeasuredSParams& m = s.measured;
    if (!ReadPointForward(s, m.RawS11Re[k], m.RawS11Im[k], m.RawS21Re[k], m.RawS21Im[k],
                          Bandwidth(s), LowFreq(s, k)))
        return false;
    if (Averaging(s)) {
        Average(s, s.measure.Aver1, k, m.RawS11Re, m.RawS11Im);
        AveragesPanel(s, s.measure.Aver1, k);
    }
    CorrectOnePort(s, k, m.RawS11Re[k], m.RawS11Im[k], m.CorrS11Re[k], m.CorrS11Im[k]);
    RotateS11(s, k);
    if (s.embedding.DeembedOn) DeembedS11(s, k);
    ConvertPoint(s, k, true, false, false, false);
    Route(s, k, {SParam::S11});
    RedrawAndYield(s, k);
    return true;
}

bool TakeS11S21Point(Session& s, int k) {
    MeasuredSParams& m = s.measured;
    if (!ReadPointForward(s, m.RawS11Re[k], m.RawS11Im[k], m.RawS21Re[k], m.RawS21Im[k],
                          Bandwidth(s), LowFreq(s, k)))
        return false;
    if (Averaging(s)) Average(s, s.measure.Aver1, k, m.RawS11Re, m.RawS11Im);
    CorrectOnePort(s, k, m.RawS11Re[k], m.RawS11Im[k], m.CorrS11Re[k], m.CorrS11Im[k]);
    // The transmission correction uses S11 before its plane and conversion.
    const double s11cRe = m.CorrS11Re[k], s11cIm = m.CorrS11Im[k];
    RotateS11(s, k);
    if (!s.embedding.DeembedOn) Route(s, k, {SParam::S11});
    if (Averaging(s)) {
        Average(s, s.measure.Aver2, k, m.RawS21Re, m.RawS21Im);
        AveragesPanel(s, s.measure.Aver2, k);
    }
    UpdateIsolationTermsFwd(s, m.RawS11Re[k], m.RawS11Im[k], k + 1);
    CorrectEnhancedResponse(s, k, m.RawS21Re[k], m.RawS21Im[k], s11cRe, s11cIm, m.CorrS21Re[k],
                            m.CorrS21Im[k]);
    RotateS21(s, k);
    if (s.embedding.DeembedOn) DeembedS11S21(s, k);
    ConvertPoint(s, k, true, true, false, false);
    Route(s, k, {SParam::S11, SParam::S21});
    RedrawAndYield(s, k);
    return true;
}

bool TakeS21Point(Session& s, int k) {
    MeasuredSParams& m = s.measured;
    if (!ReadPointForward(s, m.RawS11Re[k], m.RawS11Im[k], m.RawS21Re[k], m.RawS21Im[k],
                          Bandwidth(s), LowFreq(s, k)))
        return false;
    if (Averaging(s)) {
        Average(s, s.measure.Aver2, k, m.RawS11Re, m.RawS11Im);
        Average(s, s.measure.Aver1, k, m.RawS21Re, m.RawS21Im);
        AveragesPanel(s, s.measure.Aver1, k);
    }
    CorrectResponse(s, k, m.RawS21Re[k], m.RawS21Im[k], m.CorrS21Re[k], m.CorrS21Im[k]);
    RotateS21(s, k);
    if (s.embedding.DeembedOn) DeembedS21(s, k);
    ConvertPoint(s, k, false, true, false, false);
    Route(s, k, {SParam::S21});
    RedrawAndYield(s, k);
    return true;
}

bool TakeAllPoint(Session& s, int k) {
    MeasuredSParams& m = s.measured;
    if (!ReadPointForward(s, m.RawS11Re[k], m.RawS11Im[k], m.RawS21Re[k], m.RawS21Im[k],
                          Bandwidth(s), LowFreq(s, k)))
        return false;
    if (!ReadPointReverse(s, m.RawS22Re[k], m.RawS22Im[k], m.RawS12Re[k], m.RawS12Im[k],
                          Bandwidth(s), LowFreq(s, k)))
        return false;
    CorrectAllPoint(s, k);
    return true;
}

bool TakeAllPointUT(Session& s, int k) {
    MeasuredSParams& m = s.measured;
    if (!ReadPointFull(s, m.RawS11Re[k], m.RawS11Im[k], m.RawS21Re[k], m.RawS21Im[k], m.RawS12Re[k],
                       m.RawS12Im[k], m.RawS22Re[k], m.RawS22Im[k], Bandwidth(s), LowFreq(s, k)))
        return false;
    AverageTwoPort(s, k);
    UpdateIsolationTerms(s, m.RawS11Re[k], m.RawS11Im[k], m.RawS22Re[k], m.RawS22Im[k], k + 1);
    // The raw transmissions keep these intermediate values: crosstalk removed
    // and, unless switched off, divided by the hardware correction factors.
    const ErrorTermSet& t = s.errorTerms;
    m.RawS21Re[k] -= t.ExfRe[k];
    m.RawS21Im[k] -= t.ExfIm[k];
    m.RawS12Re[k] -= t.ExrRe[k];
    m.RawS12Im[k] -= t.ExrIm[k];
    const HardwareCorrections& hw = s.hardwareCorrections;
    if (!hw.HardwareCorrectionsOff) {
        const NumericFlavour flavour = s.measure.Flavour;
        CDiv(m.RawS21Re[k], m.RawS21Im[k], hw.HwCorrFwdRe[k], hw.HwCorrFwdIm[k], m.RawS21Re[k],
             m.RawS21Im[k], flavour);
        CDiv(m.RawS12Re[k], m.RawS12Im[k], hw.HwCorrRevRe[k], hw.HwCorrRevIm[k], m.RawS12Re[k],
             m.RawS12Im[k], flavour);
    }
    StoreCorrected(s, k, CorrectUnknownThru(s, k, RawAt(s, k)));
    FinishTwoPortPoint(s, k);
    return true;
}

} // namespace

void CorrectAllPoint(Session& s, int k) {
    MeasuredSParams& m = s.measured;
    AverageTwoPort(s, k);
    UpdateIsolationTerms(s, m.RawS11Re[k], m.RawS11Im[k], m.RawS22Re[k], m.RawS22Im[k], k + 1);
    StoreCorrected(s, k, Correct12Term(s, k, RawAt(s, k)));
    FinishTwoPortPoint(s, k);
}

int PointQuota(std::int32_t numPoints) {
    // Half to even: 150 points take 2, 250 take 2, 350 take 4.
    const double q = std::nearbyint(numPoints / 100.0);
    return std::max(1, static_cast<int>(q));
}

std::string ProcessS11Point(Session& session) {
    return RunProcessor(session, session.sweepControl.S11PointIndex, kGateForward, kGateForwardLow,
                        [&](int k) { return TakeS11Point(session, k); });
}

std::string ProcessS11S21Point(Session& session) {
    std::int32_t& counter =
        Desktop(session) ? session.sweepControl.PointIndex : S21ModeCounter(session);
    return RunProcessor(session, counter, kGateForward, kGateForwardLow,
                        [&](int k) { return TakeS11S21Point(session, k); });
}

std::string ProcessS21Point(Session& session) {
    return RunProcessor(session, S21ModeCounter(session), kGateForward, kGateForwardLow,
                        [&](int k) { return TakeS21Point(session, k); });
}

std::string ProcessAllPoint(Session& session) {
    return RunProcessor(session, session.sweepControl.PointIndex, kGateTwoPort, kGateTwoPortLow,
                        [&](int k) { return TakeAllPoint(session, k); });
}

std::string ProcessAllPointUT(Session& session) {
    return RunProcessor(session, session.sweepControl.PointIndex, kGateTwoPort, kGateTwoPortLow,
                        [&](int k) { return TakeAllPointUT(session, k); });
}

} // namespace vesk
