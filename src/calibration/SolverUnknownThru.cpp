// The unknown-thru solve, with its questions of the thru's length and
// effective dielectric constant.

#include "calibration/Solvers.h"

#include "calibration/CalibrationStore.h"
#include "calibration/IsolationModel.h"
#include "calibration/SolverParts.h"
#include "core/CSpline.h"
#include "core/Complex.h"
#include "core/Matrix2.h"
#include "core/NumberText.h"
#include "core/NumericFlavour.h"
#include "core/OffsetStandard.h"
#include "core/PointArrays.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "measure/MeasureState.h"
#include "measure/PointCorrection.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace vesk {

using namespace solver;

// ---- Unknown thru ----------------------------------------------------------

namespace solver {
namespace {

constexpr double kSolverLightSpeed = 299792458; // m/s

// A 2x2 complex matrix, elements 11, 12, 21, 22.
struct M2 {
    Cx m11, m12, m21, m22;
};

Cx DetOf(const M2& m) {
    Cx r;
    Det2(m.m11.re, m.m11.im, m.m12.re, m.m12.im, m.m21.re, m.m21.im, m.m22.re, m.m22.im, r.re,
         r.im);
    return r;
}

M2 Product(const M2& a, const M2& b) {
    M2 c;
    MatMul2(a.m11.re, a.m11.im, a.m12.re, a.m12.im, a.m21.re, a.m21.im, a.m22.re, a.m22.im,
            b.m11.re, b.m11.im, b.m12.re, b.m12.im, b.m21.re, b.m21.im, b.m22.re, b.m22.im,
            c.m11.re, c.m11.im, c.m12.re, c.m12.im, c.m21.re, c.m21.im, c.m22.re, c.m22.im);
    return c;
}

M2 Inverse(const Session& s, const M2& m) {
    M2 r;
    MatInv2(m.m11.re, m.m11.im, m.m12.re, m.m12.im, m.m21.re, m.m21.im, m.m22.re, m.m22.im,
            r.m11.re, r.m11.im, r.m12.re, r.m12.im, r.m21.re, r.m21.im, r.m22.re, r.m22.im,
            Flavour(s));
    return r;
}

// Box arrays hold elements 11, 21, 22, 12 in pairs 1/2, 3/4, 5/6, 7/8.
M2 GetBox(const std::array<PlanArray<double>, 9>& box, int i) {
    return {{box[1][i], box[2][i]},
            {box[7][i], box[8][i]},
            {box[3][i], box[4][i]},
            {box[5][i], box[6][i]}};
}
void PutBox(std::array<PlanArray<double>, 9>& box, int i, const M2& m) {
    const Cx el[4] = {m.m11, m.m21, m.m22, m.m12};
    for (int k = 0; k < 4; ++k) {
        box[2 * k + 1][i] = el[k].re;
        box[2 * k + 2][i] = el[k].im;
    }
}

struct ThruPhase {
    Cx k;
    float ph1, ph2; // degrees, both in (-360, 0]
};

ThruPhase PhasesAt(const Session& s, const M2& tm, int i) {
    const ErrorTermSet& e = s.errorTerms;
    const M2 a = GetBox(e.UtBox1, i), b = GetBox(e.UtBox2, i);
    ThruPhase r;
    const Cx q = Div(s, Mul(DetOf(tm), DetOf(b)), DetOf(a));
    Cx k2;
    CSqrt(q.re, q.im, r.k.re, r.k.im, k2.re, k2.im);
    const M2 x = Product(Inverse(s, a), Product(tm, b));
    const Cx kx = Div(s, r.k, x.m22);
    r.ph1 = PhaseDeg(kx.re, kx.im, Flavour(s));
    r.ph2 = PhaseDeg(-kx.re, -kx.im, Flavour(s));
    if (r.ph1 > 0) r.ph1 -= 360;
    if (r.ph2 > 0) r.ph2 -= 360;
    return r;
}

// The root of the transmission factor nearer the phase a thru of delay
// `tau` (s) has at `hz`: -k when `negated`, and how far from it (degrees).
struct RootChoice {
    bool negated;
    double distance;
};
RootChoice ChooseRoot(const ThruPhase& ph, double tau, double hz) {
    const double x = -tau * hz;
    const double expected = (x - std::trunc(x)) * 360; // degrees
    double d1 = std::abs(ph.ph1 - expected), d2 = std::abs(ph.ph2 - expected);
    if (d1 > 180) d1 = 360 - d1;
    if (d2 > 180) d2 = 360 - d2;
    return {d1 > d2, std::min(d1, d2)};
}

// The delay (s) of a thru `metres` long at an effective dielectric constant.
double ThruDelay(double metres, double effDielectric) {
    return metres / (kSolverLightSpeed / std::sqrt(effDielectric));
}

constexpr const char* kUtCaption = "Unknown through calibration";
constexpr const char* kLengthPrompt = "Enter your unknown through appx. length (mm):";

// Asks until the answer is a non-zero value; values below `min` bring
// `invalid` first and count as 0. Cancel (an empty answer) ends the asking:
// none.
std::optional<double> AskPositive(Session& s, const std::string& prompt, double min,
                                  const char* invalid) {
    for (;;) {
        const std::string answer = s.host.InputBox(prompt, kUtCaption, "");
        if (answer.empty()) return std::nullopt;
        double v = Val(answer);
        if (v < min) {
            s.host.MsgBox(invalid, "", MsgButtons::OK, MsgIcon::None);
            v = 0;
        }
        if (v != 0) return v;
    }
}

} // namespace
} // namespace solver

int UnknownThruEstimateStart(int numPoints) {
    const int q = numPoints / 4, m = numPoints / 2;
    const int s = m - q < 50 ? q : m - 49;
    return s >= 1 && s + 5 <= numPoints ? s : 0;
}

bool SolveUnknownThru(Session& session, std::string* why) {
    ErrorTermSet& e = session.errorTerms;
    const StandardData& d = session.calStore.Std;
    const SweepPlan& plan = session.sweepPlan;
    CalibrationState& cal = session.calibration;
    const int points = plan.NumPoints;

    cal.IsolationMethod = EnhancedIsolationTicked(session) ? 1 : 0;
    const CalKitPortData& kit = session.calKit.Port[1];
    PlanModels models(session, kit, nullptr, kTwoPortMinOpenC);

    std::vector<M2> tm(static_cast<std::size_t>(std::max(points, 0)));
    for (int n = 1; n <= points; ++n) {
        const int i = n - 1;
        const Cx s11t = Get(d.StdThruS11, i), s22t = Get(d.StdThruS22, i);
        models.Begin(n);
        const StandardModels g = models.Port(1);
        const OnePortTerms p1 = SolvePort1(session, g, i);
        StoreOnePort(e, true, i, p1);
        if (cal.IsolationMethod == 1) IsoCoeffsNonInsertable(session, n);
        UpdateIsolationTerms(session, s11t.re, s11t.im, s22t.re, s22t.im, n);
        Put(e.EtfRe, e.EtfIm, i, Sub(Get(e.EtfRe, e.EtfIm, i), Get(e.ExfRe, e.ExfIm, i)));
        const OnePortTerms p2 = SolvePort2(session, g, i);
        StoreOnePort(e, false, i, p2);
        Put(e.EtrRe, e.EtrIm, i, Sub(Get(e.EtrRe, e.EtrIm, i), Get(e.ExrRe, e.ExrIm, i)));

        M2 a;
        a.m11 = Div(session, Sub(p1.er, Mul(p1.ed, p1.es)), p1.er);
        a.m12 = Div(session, p1.ed, p1.er);
        a.m21 = Div(session, Neg(p1.es), p1.er);
        a.m22 = Div(session, kOne, p1.er);
        M2 b;
        b.m11 = Div(session, kOne, p2.er);
        b.m12 = Div(session, Neg(p2.es), p2.er);
        b.m21 = Div(session, p2.ed, p2.er);
        b.m22 = Div(session, Sub(p2.er, Mul(p2.ed, p2.es)), p2.er);
        PutBox(e.UtBox1, i, a);
        PutBox(e.UtBox2, i, b);

        const Cx s21t = Get(e.EtfRe, e.EtfIm, i), s12t = Get(e.EtrRe, e.EtrIm, i);
        M2& t = tm[static_cast<std::size_t>(i)];
        SToT(s11t.re, s11t.im, s12t.re, s12t.im, s21t.re, s21t.im, s22t.re, s22t.im, t.m11.re,
             t.m11.im, t.m12.re, t.m12.im, t.m21.re, t.m21.im, t.m22.re, t.m22.im,
             Flavour(session));
    }

    // The two roots of the transmission factor at every point.
    std::vector<ThruPhase> phases(tm.size());
    for (int i = 0; i < points; ++i)
        phases[static_cast<std::size_t>(i)] = PhasesAt(session, tm[static_cast<std::size_t>(i)], i);

    // The thru's electrical length: estimated from the phase slope of six
    // points near the middle of the plan, offered to the user; asked for in
    // CW mode (no slope), on plans too short for the estimate, and on a plan
    // without a step to turn the phase slope into a delay.
    const int s = plan.CWMode || !plan.HasStep() ? 0 : UnknownThruEstimateStart(points);
    bool ask = true;
    double estimate = 0; // m in free space, the estimate offered; 0 for none
    if (s > 0) {
        std::array<double, 6> track{};
        for (int j = 0; j < 6; ++j) {
            const ThruPhase& ph = phases[static_cast<std::size_t>(s - 1 + j)];
            track[j] = j == 0 ? ph.ph1 : (ph.ph1 < ph.ph2 ? ph.ph1 : ph.ph2);
        }
        std::array<double, 5> tau{}; // s
        double mean = 0;
        for (int j = 0; j < 5; ++j) {
            double dj = track[j] - track[j + 1]; // degrees
            if (dj < -180) dj += 360;
            tau[j] = dj * 3.14159265 / 180 / plan.StepFreq / 6.2831853;
            mean += tau[j];
        }
        mean /= 5;
        int worst = 0;
        for (int j = 1; j < 5; ++j)
            if (std::abs(tau[j] - mean) > std::abs(tau[worst] - mean)) worst = j;
        tau[worst] = 0;
        const double len =
            (tau[0] + tau[1] + tau[2] + tau[3] + tau[4]) / 4 * kSolverLightSpeed; // m
        // A thru cannot be shorter than nothing: a negative estimate is
        // noise or a wrong phase branch, and the user is asked instead.
        const std::string question =
            "The estimated unknown through equvalent free space length is = " +
            Format(len * 1000, "0.#0") + " mm. Is this as expected?";
        if (len > 0) estimate = len;
        if (len > 0 && session.host.MsgBox(question, kUtCaption, MsgButtons::YesNo,
                                           MsgIcon::None) == MsgResult::Yes) {
            cal.UnknownThruEffDielectric = 1;
            cal.UnknownThruLength = len;
            ask = false;
        }
    }
    if (ask) {
        // A length and dielectric constant that choose another root than
        // the estimate at some point, where the estimate's roots follow the
        // measured phase more closely, give those points a transmission of
        // the wrong sign (a dielectric constant typed into the length's box,
        // a length in another unit): the boxes are asked again, saying both.
        // Where the estimate follows it less closely it is the one astray
        // (a flush thru's phase wraps about 0 degrees, and its estimate with
        // it), and the values given are taken. The same pair given again
        // ends the solve, as nothing would change.
        std::string note;
        std::vector<std::pair<double, double>> refused; // mm, dielectric constant
        for (;;) {
            const std::optional<double> mm =
                AskPositive(session, note + kLengthPrompt, 0, "Invalid value. Please re-enter");
            if (!mm) return false;
            const std::optional<double> eps = AskPositive(
                session, "Enter your unknown through appx. effective dielectric constant:", 1,
                "Invalud value. Please re-enter");
            if (!eps) return false;
            cal.UnknownThruLength = *mm / 1000;
            cal.UnknownThruEffDielectric = *eps;
            if (estimate <= 0) break;
            const double given = ThruDelay(cal.UnknownThruLength, *eps);
            const double estimated = estimate / kSolverLightSpeed;
            int differing = 0;
            double givenOff = 0, estimatedOff = 0; // degrees, summed over the points
            for (int n = 1; n <= points; ++n) {
                const ThruPhase& ph = phases[static_cast<std::size_t>(n - 1)];
                const double hz = PlanFreq(plan, n);
                const RootChoice a = ChooseRoot(ph, given, hz), b = ChooseRoot(ph, estimated, hz);
                differing += a.negated != b.negated;
                givenOff += a.distance;
                estimatedOff += b.distance;
            }
            if (differing == 0 || !(estimatedOff < givenOff)) break;
            const std::string both =
                "length of " + GeneralNumber(*mm) + " mm at an effective dielectric constant of " +
                GeneralNumber(*eps) + " (" + Format(*mm * std::sqrt(*eps), "0.#0") +
                " mm in free space) gives the thru the other sign than the estimated " +
                Format(estimate * 1000, "0.#0") +
                " mm, which follows the measured phase more closely, does at " +
                std::to_string(differing) + " of " + std::to_string(points) + " points";
            const std::pair<double, double> pair{*mm, *eps};
            if (std::find(refused.begin(), refused.end(), pair) != refused.end()) {
                const std::string reason = both + ", and was given again";
                if (why)
                    *why = "a " + reason;
                else
                    session.host.MsgBox("A " + reason + ". Nothing was applied.", kUtCaption,
                                        MsgButtons::OK, MsgIcon::Exclamation);
                return false;
            }
            refused.push_back(pair);
            note = "A " + both + ". ";
        }
    }

    // The root of the transmission factor whose phase lies nearer the
    // thru's expected phase at each point.
    const double tauThru = ThruDelay(cal.UnknownThruLength, cal.UnknownThruEffDielectric); // s
    for (int n = 1; n <= points; ++n) {
        const int i = n - 1;
        const ThruPhase& ph = phases[static_cast<std::size_t>(i)];
        const Cx k = ChooseRoot(ph, tauThru, PlanFreq(plan, n)).negated ? Neg(ph.k) : ph.k;
        Put(e.UtTransRe, e.UtTransIm, i, k);
    }
    cal.CalDone = true;
    return true;
}

} // namespace vesk
