// The twelve-term solves: a kit on each port with a flush thru, or one kit
// with a defined thru.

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

using namespace solver;

// ---- Twelve-term -----------------------------------------------------------

namespace solver {
namespace {

// Point n's forward terms from port 1's one-port terms: the load match
// seen through the thru, the isolation, the transmission tracking.
void TwoKitsForward(Session& session, int n, const OnePortTerms& fwd) {
    ErrorTermSet& e = session.errorTerms;
    const StandardData& d = session.calStore.Std;
    const int i = n - 1;
    const Cx s11t = Get(d.StdThruS11, i), s22t = Get(d.StdThruS22, i);
    StoreOnePort(e, true, i, fwd);
    const Cx elf = CorrectReflection(session, s11t, fwd.ed, fwd.es, fwd.er);
    Put(e.ElfRe, e.ElfIm, i, elf);
    if (session.calibration.IsolationMethod == 1) IsoCoeffsInsertable(session, n);
    UpdateIsolationTerms(session, s11t.re, s11t.im, s22t.re, s22t.im, n);
    Cx etf = Sub(Get(e.EtfRe, e.EtfIm, i), Get(e.ExfRe, e.ExfIm, i));
    Put(e.EtfRe, e.EtfIm, i, Mul(etf, Sub(kOne, Mul(fwd.es, elf))));
}

// Point n's reverse terms from port 2's one-port terms.
void TwoKitsReverse(Session& session, int n, const OnePortTerms& rev) {
    ErrorTermSet& e = session.errorTerms;
    const int i = n - 1;
    const Cx s22t = Get(session.calStore.Std.StdThruS22, i);
    StoreOnePort(e, false, i, rev);
    const Cx elr = CorrectReflection(session, s22t, rev.ed, rev.es, rev.er);
    Put(e.ElrRe, e.ElrIm, i, elr);
    Cx etr = Sub(Get(e.EtrRe, e.EtrIm, i), Get(e.ExrRe, e.ExrIm, i));
    Put(e.EtrRe, e.EtrIm, i, Mul(etr, Sub(kOne, Mul(rev.es, elr))));
}

// The twelve-term solve of plan points first to last.
void Solve12TermTwoKitsOver(Session& session, int first, int last) {
    PlanModels models(session, session.calKit.Port[1], &session.calKit.Port[2], kTwoPortMinOpenC,
                      last);
    int n = first;
    // Two points' one-port terms at a time on the desktop: they depend on
    // the standards alone, not on the isolation terms worked out between
    // them. The kits' tables are still read in the same order. The server
    // goes a point at a time, so that an arithmetic error stops it where it
    // always has.
    if (Flavour(session) == NumericFlavour::Desktop) {
        for (; n < last; n += 2) {
            models.Begin(n);
            const StandardModels a1 = models.Port(1), a2 = models.Port(2);
            models.Begin(n + 1);
            const StandardModels b1 = models.Port(1), b2 = models.Port(2);
            const std::array<OnePortTerms, 2> fwd = SolvePortPair(session, 1, a1, b1, n - 1);
            const std::array<OnePortTerms, 2> rev = SolvePortPair(session, 2, a2, b2, n - 1);
            TwoKitsForward(session, n, fwd[0]);
            TwoKitsReverse(session, n, rev[0]);
            TwoKitsForward(session, n + 1, fwd[1]);
            TwoKitsReverse(session, n + 1, rev[1]);
        }
    }
    for (; n <= last; ++n) {
        models.Begin(n);
        TwoKitsForward(session, n, SolvePort1(session, models.Port(1), n - 1));
        TwoKitsReverse(session, n, SolvePort2(session, models.Port(2), n - 1));
    }
}

} // namespace
} // namespace solver

void Solve12TermTwoKits(Session& session) {
    Solve12TermTwoKits(session, kSolveThreads);
}

void Solve12TermTwoKits(Session& session, int threads) {
    const CalKitPortData &kit1 = session.calKit.Port[1], &kit2 = session.calKit.Port[2];
    if (!PointsSpreadable(session, {&kit1, &kit2})) threads = 1;
    SpreadPoints(session.sweepPlan.NumPoints, threads,
                 [&](int first, int last) { Solve12TermTwoKitsOver(session, first, last); });
    session.calibration.CalDone = true;
}

void Solve12TermDefinedThru(Session& session) {
    ErrorTermSet& e = session.errorTerms;
    const StandardData& d = session.calStore.Std;
    const CalKitPort& kits = session.calKit;
    const CalKitPortData& kit = kits.Port[1];
    PlanModels models(session, kit, nullptr, kTwoPortMinOpenC);
    // Columns of the thru table: T11, T21, T12, T22, real and imaginary.
    std::array<std::optional<CSplineObject>, 8> thru;
    if (kits.ThruDataOn) {
        for (int c = 0; c < 8; ++c) {
            thru[c].emplace(&session.host);
            thru[c]->init();
            for (const ThruTableRow& row : kits.ThruTable)
                thru[c]->XYAdd(row.Freq, row.Values[c]);
            thru[c]->DoCoeffs();
        }
    }
    session.calibration.IsolationMethod = EnhancedIsolationTicked(session) ? 1 : 0;

    Cx t11, t21, t12, t22;        // 0 without a thru table
    CSplineObject::Hint thruHint; // the columns share their knots
    for (int n = 1; n <= session.sweepPlan.NumPoints; ++n) {
        const int i = n - 1;
        const double f = PlanFreq(session.sweepPlan, n);
        const Cx s11t = Get(d.StdThruS11, i), s22t = Get(d.StdThruS22, i);
        models.Begin(n);
        const StandardModels g = models.Port(1);

        const OnePortTerms p1 = SolvePort1(session, g, i);
        StoreOnePort(e, true, i, p1);
        if (session.calibration.IsolationMethod == 1) IsoCoeffsNonInsertable(session, n);
        UpdateIsolationTerms(session, s11t.re, s11t.im, s22t.re, s22t.im, n);
        Put(e.EtfRe, e.EtfIm, i, Sub(Get(e.EtfRe, e.EtfIm, i), Get(e.ExfRe, e.ExfIm, i)));
        const OnePortTerms p2 = SolvePort2(session, g, i);
        StoreOnePort(e, false, i, p2);
        Put(e.EtrRe, e.EtrIm, i, Sub(Get(e.EtrRe, e.EtrIm, i), Get(e.ExrRe, e.ExrIm, i)));

        if (kits.ThruDataOn) {
            CSplineObject::Hint& h = thruHint;
            t11 = {thru[0]->GetYValue(f, h), thru[1]->GetYValue(f, h)};
            t21 = {thru[2]->GetYValue(f, h), thru[3]->GetYValue(f, h)};
            t12 = {thru[4]->GetYValue(f, h), thru[5]->GetYValue(f, h)};
            t22 = {thru[6]->GetYValue(f, h), thru[7]->GetYValue(f, h)};
        }
        // The port-1 terms cascaded with the thru: equivalent one-port terms
        // at the thru's port-2 side; the reverse likewise.
        const Cx a = Sub(kOne, Mul(p1.es, t11));
        const Cx t21a = Div(session, t21, a);
        const Cx ed1 = Add(p1.ed, Div(session, Mul(p1.er, t11), a));
        const Cx er1 = Mul(t21a, Div(session, Mul(p1.er, t12), a));
        const Cx es1 = Add(t22, Div(session, Mul(Mul(p1.es, t21), t12), a));
        const Cx b = Sub(kOne, Mul(p2.es, t22));
        const Cx t12b = Div(session, t12, b);
        const Cx ed2 = Add(p2.ed, Div(session, Mul(p2.er, t22), b));
        const Cx er2 = Mul(Div(session, Mul(p2.er, t21), b), t12b);
        const Cx es2 = Add(t11, Div(session, Mul(Mul(p2.es, t21), t12), b));

        const Cx d1 = Sub(s11t, ed1);
        const Cx elf = Div(session, d1, Add(er1, Mul(es1, d1)));
        const Cx d2 = Sub(s22t, ed2);
        const Cx elr = Div(session, d2, Add(er2, Mul(es2, d2)));
        Put(e.ElfRe, e.ElfIm, i, elf);
        Put(e.ElrRe, e.ElrIm, i, elr);
        Put(e.EtfRe, e.EtfIm, i,
            Div(session, Mul(Get(e.EtfRe, e.EtfIm, i), Sub(kOne, Mul(elf, es1))), t21a));
        Put(e.EtrRe, e.EtrIm, i,
            Div(session, Mul(Get(e.EtrRe, e.EtrIm, i), Sub(kOne, Mul(elr, es2))), t12b));
    }
    session.calibration.CalDone = true;
}

} // namespace vesk
