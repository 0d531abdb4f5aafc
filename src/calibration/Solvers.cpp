/*
 * Turns the measured standards and the models of a kit's standards into error terms, a point at a
 * time or two points side by side. SolveThreeStandards solves a port's three terms, and
 * SolvePortPair does the same for two neighbouring points in lanes. StoreOnePort writes those
 * terms into the forward or reverse arrays of the session's ErrorTermSet. SolveOnePort hands its
 * points to SpreadPoints, and each chunk builds its own PlanModels. SolveS11S21 reads the forward
 * terms already stored and the thru's measured reflection, and it overwrites that reflection in
 * place.
 */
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
#include <system_error>
#include <thread>

namespace vesk {

namespace solver {

// Port p's one-port terms at plan index i from its three standards.
void StoreOnePort(ErrorTermSet& e, bool forward, int i, const OnePortTerms& t) {
    // Forward means the f arrays, which hold port 1's terms; reverse means the r arrays, which
    // hold port 2's.
    if (forward) {
        Put(e.EdfRe, e.EdfIm, i, t.ed);
        Put(e.EsfRe, e.EsfIm, i, t.es);
        Put(e.ErfRe, e.ErfIm, i, t.er);
    } else {
        Put(e.EdrRe, e.EdrIm, i, t.ed);
        Put(e.EsrRe, e.EsrIm, i, t.es);
        Put(e.ErrRe, e.ErrIm, i, t.er);
    }
}

OnePortTerms SolvePort1(Session& s, const StandardModels& g, int i) {
    const StandardData& d = s.calStore.Std;
    // Measured load, short and open at index i, in that order, which is the order
    // SolveThreeStandards expects.
    return SolveThreeStandards(s, Get(d.StdLoadP1, i), Get(d.StdShortP1, i), Get(d.StdOpenP1, i),
                               g);
}
OnePortTerms SolvePort2(Session& s, const StandardModels& g, int i) {
    const StandardData& d = s.calStore.Std;
    return SolveThreeStandards(s, Get(d.StdLoadP2, i), Get(d.StdShortP2, i), Get(d.StdOpenP2, i),
                               g);
}

// SolvePort1 (port 1) or SolvePort2 of plan indices i and i + 1 on the
// desktop, from the models of each point's standards.
std::array<OnePortTerms, 2> SolvePortPair(const Session& s, int port, const StandardModels& g0,
                                          const StandardModels& g1, int i) {
    const StandardData& d = s.calStore.Std;
    const RatioArray &load = port == 1 ? d.StdLoadP1 : d.StdLoadP2,
                     &shortStd = port == 1 ? d.StdShortP1 : d.StdShortP2,
                     &open = port == 1 ? d.StdOpenP1 : d.StdOpenP2;
    // Lane 0 is index i and lane 1 is index i + 1, so the caller passes n - 1 for points n and n +
    // 1.
    const CxLanes ml = Lanes2(load, i), ms = Lanes2(shortStd, i), mo = Lanes2(open, i);
    const CxLanes gl = Lanes2(g0.load, g1.load), gs = Lanes2(g0.shortStd, g1.shortStd),
                  go = Lanes2(g0.open, g1.open);
    const CxLanes one{Lanes{1, 1}, Lanes{0, 0}};

    const CxLanes pl = Mul(gl, ml), ps = Mul(gs, ms), po = Mul(go, mo);
    const CxLanes nl = Neg(gl), ns = Neg(gs), no = Neg(go);
    const CxLanes d1 = Det3Of(ml, pl, nl, ms, ps, ns, mo, po, no);
    const CxLanes det = Det3Of(one, pl, nl, one, ps, ns, one, po, no);
    // Both lanes start marked finite, and the Div calls below may clear a lane's mark.
    Lanes finite{1, 1};
    const CxLanes ed = Div(d1, det, finite);
    const CxLanes d2 = Det3Of(one, ml, nl, one, ms, ns, one, mo, no);
    const CxLanes es = Div(d2, det, finite);
    const CxLanes d3 = Det3Of(one, pl, ml, one, ps, ms, one, po, mo);
    const CxLanes delta = Div(d3, det, finite);
    const CxLanes edEs = Mul(ed, es);
    // The same relation as in SolveThreeStandards: er = ed es - delta.
    const CxLanes er{edEs.re - delta.re, edEs.im - delta.im};

    std::array<OnePortTerms, 2> t;
    for (int k = 0; k < 2; ++k) {
        // A lane whose mark Div cleared is solved again on its own through SolveThreeStandards,
        // whose divisions take the session.
        if (finite[k] == 1)
            t[k] = {Lane(ed, k), Lane(es, k), Lane(er, k)};
        else
            t[k] = SolveThreeStandards(s, Lane(ml, k), Lane(ms, k), Lane(mo, k), k ? g1 : g0);
    }
    return t;
}

// The reflection d / (Er + Es d), d = M - Ed: a measured reflection
// corrected with one-port terms.
Cx CorrectReflection(const Session& s, Cx m, Cx ed, Cx es, Cx er) {
    // This inverts the bilinear model. For example, ed = 0.1, es = 0, er = 1 and m = 0.6 give 0.5.
    const Cx d = Sub(m, ed);
    return Div(s, d, Add(er, Mul(es, d)));
}

bool EnhancedIsolationTicked(const Session& s) {
    // The check box counts as ticked only when its value is 1.
    return s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] == 1;
}

// Whether a solve's points may be spread over threads. Each point's terms
// then depend on that point's standards and models alone, and nothing of
// the Host is used. Not on the server, whose arithmetic errors stop a solve
// at the first failing point; not with a kit's tables, which speak to the
// user when they are bad; not past the arrays' end.
bool PointsSpreadable(const Session& s, std::initializer_list<const CalKitPortData*> kits) {
    // Only the desktop qualifies, and only plans up to kMaxPlanPoints with no load or short/open
    // table on any given kit.
    if (Flavour(s) != NumericFlavour::Desktop) return false;
    if (s.sweepPlan.NumPoints > kMaxPlanPoints) return false;
    return std::none_of(kits.begin(), kits.end(), [](const CalKitPortData* k) {
        return k->LoadDataOn || k->ShortOpenDataOn;
    });
}

} // namespace solver

using namespace solver;

// ---- Building blocks -------------------------------------------------------

StandardModels ModelStandards(Session& session, const CalKitPortData& kit, int point,
                              double minOpenC) {
    // The models are built with no second kit, and port 1's models at `point` are returned.
    PlanModels models(session, kit, nullptr, minOpenC);
    models.Begin(point);
    return models.Port(1);
}

OnePortTerms SolveThreeStandards(const Session& session, Cx ml, Cx ms, Cx mo,
                                 const StandardModels& g) {
    // Each standard gives one row of the system [1, g m, -g] times (ed, es, delta) = m, which is
    // the bilinear model m = ed + er g / (1 - es g) rearranged. The system is solved by Cramer's
    // rule, one column replaced at a time.
    const Cx pl = Mul(g.load, ml), ps = Mul(g.shortStd, ms), po = Mul(g.open, mo);
    const Cx nl = Neg(g.load), ns = Neg(g.shortStd), no = Neg(g.open);
    const Cx d1 = Det3Of(ml, pl, nl, ms, ps, ns, mo, po, no);
    const Cx d = Det3Of(kOne, pl, nl, kOne, ps, ns, kOne, po, no);
    OnePortTerms t;
    t.ed = Div(session, d1, d);
    const Cx d2 = Det3Of(kOne, ml, nl, kOne, ms, ns, kOne, mo, no);
    t.es = Div(session, d2, d);
    const Cx d3 = Det3Of(kOne, pl, ml, kOne, ps, ms, kOne, po, mo);
    const Cx delta = Div(session, d3, d);
    // Worked example: with ed = 0, es = 0 and er = 1, each m equals its g, delta comes out as -1,
    // and er = 0 - (-1) = 1.
    t.er = Sub(Mul(t.ed, t.es), delta);
    return t;
}

// ---- One-port and response -------------------------------------------------

void SolveOnePort(Session& session) {
    SolveOnePort(session, kSolveThreads);
}

void SolveOnePort(Session& session, int threads) {
    const CalKitPortData& kit = session.calKit.Port[1];
    if (!PointsSpreadable(session, {&kit})) threads = 1;
    SpreadPoints(session.sweepPlan.NumPoints, threads, [&](int first, int last) {
        // Each chunk builds its own models up to `last`, so threads never share a PlanModels.
        PlanModels models(session, kit, nullptr, kOnePortMinOpenC, last);
        ErrorTermSet& e = session.errorTerms;
        int n = first;
        // Two points at a time on the desktop. The server goes a point at a
        // time, so that an arithmetic error stops it where it always has.
        if (Flavour(session) == NumericFlavour::Desktop) {
            // n < last keeps n + 1 inside the chunk. For first 1 and last 5, points 1 and 2 and
            // then 3 and 4 go in pairs, and point 5 goes to the loop below.
            for (; n < last; n += 2) {
                models.Begin(n);
                const StandardModels g0 = models.Port(1);
                models.Begin(n + 1);
                const StandardModels g1 = models.Port(1);
                const std::array<OnePortTerms, 2> t = SolvePortPair(session, 1, g0, g1, n - 1);
                StoreOnePort(e, true, n - 1, t[0]);
                StoreOnePort(e, true, n, t[1]);
            }
        }
        for (; n <= last; ++n) {
            models.Begin(n);
            const StandardModels g = models.Port(1);
            StoreOnePort(e, true, n - 1, SolvePort1(session, g, n - 1));
        }
    });
    // If a chunk failed, SpreadPoints rethrows before this line, and CalDone stays as it was.
    session.calibration.CalDone = true;
}

void SolveResponseS21(Session& session) {
    ErrorTermSet& e = session.errorTerms;
    const bool isoDone = session.calStore.IsoDone;
    for (int i = 0; i < session.sweepPlan.NumPoints; ++i) {
        // Without a measured isolation the isolation term is zeroed, so Etf stays as measured.
        if (!isoDone) {
            e.ExfRe[i] = 0;
            e.ExfIm[i] = 0;
        }
        e.EtfRe[i] -= e.ExfRe[i];
        e.EtfIm[i] -= e.ExfIm[i];
    }
}

void SolveS11S21(Session& session) {
    ErrorTermSet& e = session.errorTerms;
    RatioArray& thruS11 = session.calStore.Std.StdThruS11;
    // The method is set again from the check box at every solve.
    session.calibration.IsolationMethod = EnhancedIsolationTicked(session) ? 1 : 0;
    for (int n = 1; n <= session.sweepPlan.NumPoints; ++n) {
        const int i = n - 1;
        if (session.calibration.IsolationMethod == 1) IsoCoeffsS11S21(session, n);
        // The forward isolation step runs before Exf is subtracted from Etf at this point.
        UpdateIsolationTermsFwd(session, thruS11.Re[i], thruS11.Im[i], n);
        e.EtfRe[i] -= e.ExfRe[i];
        e.EtfIm[i] -= e.ExfIm[i];
        const Cx esf = Get(e.EsfRe, e.EsfIm, i);
        const Cx gammaT = CorrectReflection(session, Get(thruS11, i), Get(e.EdfRe, e.EdfIm, i), esf,
                                            Get(e.ErfRe, e.ErfIm, i));
        // The thru's stored reflection is replaced by its corrected value, and the raw measurement
        // is no longer held here.
        Put(thruS11, i, gammaT);
        // The transmission tracking is divided by 1 + Esf times the thru's corrected reflection.
        Put(e.EtfRe, e.EtfIm, i,
            Div(session, Get(e.EtfRe, e.EtfIm, i), Add(kOne, Mul(esf, gammaT))));
    }
}

} // namespace vesk
