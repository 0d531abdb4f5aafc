// The error-term solvers on synthesised standards: raw ratios built from
// known terms through the error models must solve back to those terms.

#include "calibration/ApplyCal.h"
#include "calibration/Solvers.h"

#include "CalFixture.h"
#include "calibration/CalibrationStore.h"
#include "core/Matrix2.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "session/WindowStates.h"

#include <cmath>
#include <deque>

namespace vesk::test {
namespace {

// Absolute tolerance on the complex difference, used wherever solved terms are compared with the
// terms they were synthesised from.
constexpr double kTol = 1e-9;

// Passes when the distance between the two complex values is within tol, so a tol of 0 demands
// exact equality; the label and both values are printed on failure.
void ExpectNear(cd expected, cd actual, double tol, const std::string& what) {
    EXPECT_NEAR(std::abs(actual - expected), 0.0, tol)
        << what << ": " << actual << " vs " << expected;
}

// Fills a 201-row table with a constant reflection (values exact as Singles).
void ConstantTable(std::array<StandardTableRow, kStandardTableRows>& t, cd v) {
    // Rows start at 1 MHz and step 30 MHz, so row 200 sits at 6.001 GHz and covers every plan used
    // here; the stored value is the same on every row, so any row the model picks gives it.
    for (int r = 0; r < kStandardTableRows; ++r) {
        t[r].Freq = 1e6 + r * 30e6;
        t[r].Re = float(v.real());
        t[r].Im = float(v.imag());
    }
}

// Each test starts from a 41-point plan of 100 MHz in 50 MHz steps (100 MHz to 2.1 GHz) with the
// default kit on both ports; tests that need another plan call Plan again.
class SolverTest : public CalTest {
protected:
    SolverTest() {
        Plan(100e6, 50e6, 41);
        DefaultKitOn(S().calKit.Port[1]);
        DefaultKitOn(S().calKit.Port[2]);
    }

    // Port p's reflection standards as the reflectometer of `terms` reads
    // them with the kit models of `modelPort`.
    void MeasureReflections(int port, PortTerms (*terms)(int), int modelPort) {
        // The stored reading is the reflectometer model applied to each standard's modelled
        // reflection at every plan point; modelPort is separate from port so that port 2 can be
        // measured with port 1's kit, as the one-kit solves expect.
        StandardData& d = S().calStore.Std;
        for (int k = 0; k < S().sweepPlan.NumPoints; ++k) {
            const StandardModels g = Models(modelPort, k);
            const PortTerms t = terms(k);
            Set(port == 1 ? d.StdLoadP1 : d.StdLoadP2, k, Reflect(t, ToCd(g.load)));
            Set(port == 1 ? d.StdShortP1 : d.StdShortP2, k, Reflect(t, ToCd(g.shortStd)));
            Set(port == 1 ? d.StdOpenP1 : d.StdOpenP2, k, Reflect(t, ToCd(g.open)));
        }
    }

    // Checks directivity, source match and reflection tracking at every plan point, against the
    // forward arrays for port 1 and the reverse arrays for port 2.
    void ExpectPortTerms(int port, PortTerms (*terms)(int)) {
        const ErrorTermSet& e = S().errorTerms;
        for (int k = 0; k < S().sweepPlan.NumPoints; ++k) {
            const PortTerms t = terms(k);
            if (port == 1) {
                ExpectNear(t.ed, Get(e.EdfRe, e.EdfIm, k), kTol, "Edf");
                ExpectNear(t.es, Get(e.EsfRe, e.EsfIm, k), kTol, "Esf");
                ExpectNear(t.er, Get(e.ErfRe, e.ErfIm, k), kTol, "Erf");
            } else {
                ExpectNear(t.ed, Get(e.EdrRe, e.EdrIm, k), kTol, "Edr");
                ExpectNear(t.es, Get(e.EsrRe, e.EsrIm, k), kTol, "Esr");
                ExpectNear(t.er, Get(e.ErrRe, e.ErrIm, k), kTol, "Err");
            }
        }
    }
};

// Pins the standard models (open, short, load) for the kit on port 1 against closed forms built
// here.
TEST_F(SolverTest, StandardModels) {
    CalKitPortData& kit = S().calKit.Port[1];
    Plan(1e9, 10e6, 3);
    // Angular frequency 2π·1 GHz of point 0, written to ten digits, so the expected values carry
    // that rounding.
    const double w = 6.283185307e9;
    {
        SCOPED_TRACE("default kit at 1 GHz");
        const StandardModels g = Models(1, 0, kOnePortMinOpenC);
        // The default kit's open at 1 GHz is expected to behave as a 2.78024e-15 F capacitor:
        // reactance x = -1/(ωC), reflection (jx - 50)/(jx + 50).
        const double x = -1 / (w * 2.78024e-15);
        ExpectNear((cd(0, x) - 50.0) / (cd(0, x) + 50.0), ToCd(g.open), 1e-9, "open");
        ExpectNear(-1.0, ToCd(g.shortStd), 1e-12, "short");
        // The ideal load must come out exactly 0, hence a tolerance of 0.
        ExpectNear(0.0, ToCd(g.load), 0, "ideal load");
    }
    {
        SCOPED_TRACE("capacitance floors: 1e-23 F one-port, 1e-20 F two-port");
        // With all capacitance coefficients zero the one-port floor of 1e-23 F applies; its
        // reactance is about -1.6e13 ohm, which puts the open within about 1e-11 of 1.
        kit.C0 = kit.C1 = kit.C2 = kit.C3 = 0;
        EXPECT_NEAR(std::abs(ToCd(Models(1, 0, kOnePortMinOpenC).open) - 1.0), 0, 1e-9);
        // 5e-21 F lies between the two floors: the one-port model keeps it, while the two-port
        // model raises it to 1e-20 F.
        kit.C0 = 5e-21;
        const double x1 = -1 / (w * 5e-21), x2 = -1 / (w * 1e-20);
        ExpectNear((cd(0, x1) - 50.0) / (cd(0, x1) + 50.0),
                   ToCd(Models(1, 0, kOnePortMinOpenC).open), 1e-15, "one-port");
        ExpectNear((cd(0, x2) - 50.0) / (cd(0, x2) + 50.0),
                   ToCd(Models(1, 0, kTwoPortMinOpenC).open), 1e-15, "two-port");
    }
    {
        SCOPED_TRACE("lumped models referred to a 75 ohm system impedance");
        // With a 75 ohm reference, a 1 nH short is the reflection of jωL against 75 ohm, not
        // against 50.
        S().zo.SysZo = 75;
        kit.ShortL = 1e-9;
        const cd zl(0, w * 1e-9);
        // The model passes the offset rotation even at zero delay, which
        // rebuilds the value from its phase in degrees (about 1e-9).
        ExpectNear((zl - 75.0) / (zl + 75.0), ToCd(Models(1, 0).shortStd), 1e-8, "short");
        // Restores the reference impedance and inductance so that the later blocks see the default
        // short.
        S().zo.SysZo = 50;
        kit.ShortL = 0;
    }
    {
        SCOPED_TRACE("offset delay turns the open by twice the delay");
        // Resets port 1's kit, undoing the zeroed capacitances of the block above.
        DefaultKitOn(kit);
        const cd bare = ToCd(Models(1, 1).open);
        // A 20 ps open delay must multiply the bare open by exp(-j·2·2π·f·τ), a round trip at the
        // point's frequency.
        kit.OpenDelay = 20e-12;
        const cd turned = ToCd(Models(1, 1).open);
        // Point 1 of the 1 GHz, 10 MHz-step plan.
        const double f = 1.01e9;
        ExpectNear(bare * std::polar(1.0, -2 * 6.283185307 * f * 20e-12), turned, 1e-6, "open");
    }
    {
        SCOPED_TRACE("tables replace short and open without offsets; CW mode");
        // With both table switches on, short, open and load come from the tables; the table values
        // are chosen to be exact as floats.
        kit.ShortOpenDataOn = kit.LoadDataOn = true;
        ConstantTable(kit.ShortTable, cd(-0.5, 0.25));
        ConstantTable(kit.OpenTable, cd(0.75, -0.125));
        ConstantTable(kit.LoadTable, cd(0.0625, -0.03125));
        const StandardModels g = Models(1, 2);
        ExpectNear(cd(-0.5, 0.25), ToCd(g.shortStd), 1e-6, "short");
        ExpectNear(cd(0.75, -0.125), ToCd(g.open), 1e-6, "open");
        ExpectNear(cd(0.0625, -0.03125), ToCd(g.load), 1e-6, "load");
        // In CW mode every point uses the plan's first frequency, so point 2's open must equal
        // point 0's exactly.
        kit.ShortOpenDataOn = kit.LoadDataOn = false;
        S().sweepPlan.CWMode = true;
        ExpectNear(ToCd(Models(1, 0).open), ToCd(Models(1, 2).open), 0, "CW: first frequency");
    }
}

// Every part of the model is made non-trivial (a tabled load, short inductance, offset delays and
// losses), so a solver that ignored any of them would miss the terms.
TEST_F(SolverTest, OnePortSolvesBackToTheTerms) {
    CalKitPortData& kit = S().calKit.Port[1];
    kit.LoadDataOn = true; // a load that is not ideal
    ConstantTable(kit.LoadTable, cd(0.0625, -0.03125));
    kit.ShortL = 20e-12;
    kit.OpenDelay = 15e-12;
    kit.ShortDelay = 10e-12;
    kit.OpenLoss = kit.ShortLoss = 2;
    // Measured with the one-port floor of the open's capacitance.
    StandardData& d = S().calStore.Std;
    // 41 is the plan's point count set by the fixture.
    for (int k = 0; k < 41; ++k) {
        const StandardModels g = Models(1, k, kOnePortMinOpenC);
        Set(d.StdLoadP1, k, Reflect(Port1TermsAt(k), ToCd(g.load)));
        Set(d.StdShortP1, k, Reflect(Port1TermsAt(k), ToCd(g.shortStd)));
        Set(d.StdOpenP1, k, Reflect(Port1TermsAt(k), ToCd(g.open)));
    }
    // Index 41 is the first slot past the 41-point plan; the solver must leave it untouched.
    S().errorTerms.EdfRe[41] = 7; // beyond the plan: kept
    SolveOnePort(S());
    ExpectPortTerms(1, Port1TermsAt);
    EXPECT_EQ(S().errorTerms.EdfRe[41], 7);
    // A one-port solve marks the calibration done.
    EXPECT_TRUE(S().calibration.CalDone);
}

// With an ideal load (0), short (-1) and open (1), m = Ed + Er·G/(1 - Es·G) gives Ed = ml, ms = Ed
// - Er/(1 + Es) and mo = Ed + Er/(1 - Es), which rearrange into the three closed forms checked
// below.
TEST_F(SolverTest, IdealModelsGiveTheClosedForm) {
    CalKitPortData& kit = S().calKit.Port[1];
    kit.C0 = kit.C1 = kit.C2 = kit.C3 = 0; // open of 1e-23 F: reflection 1
    StandardData& d = S().calStore.Std;
    const cd ml(0.03, -0.02), ms(-0.7, 0.4), mo(0.8, 0.35);
    for (int k = 0; k < 41; ++k) {
        Set(d.StdLoadP1, k, ml);
        Set(d.StdShortP1, k, ms);
        Set(d.StdOpenP1, k, mo);
    }
    SolveOnePort(S());
    const ErrorTermSet& e = S().errorTerms;
    // Only the first and last points are checked; every point holds the same readings.
    for (int k : {0, 40}) {
        // Edf equals the load reading directly, so it can be checked far tighter than the divided
        // terms.
        ExpectNear(ml, Get(e.EdfRe, e.EdfIm, k), 1e-15, "Edf is the load's reading");
        ExpectNear((mo + ms - 2.0 * ml) / (mo - ms), Get(e.EsfRe, e.EsfIm, k), 1e-9, "Esf");
        ExpectNear(2.0 * (mo - ml) * (ml - ms) / (mo - ms), Get(e.ErfRe, e.ErfIm, k), 1e-9, "Erf");
    }
}

// The transmission arrays enter holding the raw thru and leakage readings and are solved in place,
// so the loop refills them before each pass.
TEST_F(SolverTest, ResponseS21WithAndWithoutIsolation) {
    ErrorTermSet& e = S().errorTerms;
    const cd thru(0.7, -0.3), leak(1e-4, 2e-4);
    for (bool isoDone : {false, true}) {
        for (int k = 0; k < 41; ++k) {
            Set(e.EtfRe, e.EtfIm, k, thru);
            Set(e.ExfRe, e.ExfIm, k, leak);
        }
        S().calStore.IsoDone = isoDone;
        SolveResponseS21(S());
        for (int k : {0, 40}) {
            // Without isolation the leakage is zeroed exactly and Etf keeps the raw thru; with it,
            // Exf is kept and subtracted, e.g. (0.7,-0.3) - (1e-4,2e-4) = (0.6999,-0.3002).
            ExpectNear(isoDone ? leak : 0.0, Get(e.ExfRe, e.ExfIm, k), 0, "Exf");
            ExpectNear(isoDone ? thru - leak : thru, Get(e.EtfRe, e.EtfIm, k), 1e-15, "Etf");
        }
    }
}

TEST_F(SolverTest, S11S21EnhancedResponse) {
    MeasureReflections(1, Port1TermsAt, 1);
    StandardData& d = S().calStore.Std;
    ErrorTermSet& e = S().errorTerms;
    // The engine corrects S21 as ((S21m - Exf) / (1 + Esf G)) / Etf with G the
    // corrected S11, so the thru (S21 = 1) reads Exf + Etf (1 + Esf G).
    const cd etf(0.8, -0.2), exf0(2e-4, -1e-4), gammaT(0.1, 0.05);
    for (int k = 0; k < 41; ++k) {
        // The thru's S11 reads as the port-1 reflectometer's view of gammaT; point 0 is given a
        // matched thru (G = 0) so that both branches are exercised.
        Set(d.StdThruS11, k, Reflect(Port1TermsAt(k), k == 0 ? 0.0 : gammaT));
        // The raw forward transmission is built from the formula in the comment above, using the
        // true Esf of each point.
        Set(e.EtfRe, e.EtfIm, k, exf0 + etf * (1.0 + Port1TermsAt(k).es * (k == 0 ? 0.0 : gammaT)));
        Set(e.Exf0Re, e.Exf0Im, k, exf0);
        Set(e.ExfRe, e.ExfIm, k, cd(9, 9)); // a separate isolation step's: not kept
    }
    // With this check entry cleared, the solve is expected to reset IsolationMethod from 1 to 0
    // and to take Exf from Exf0 rather than from Exf.
    S().windows.Calibration.Check.at(3) = 0;
    S().calibration.IsolationMethod = 1;
    // The one-port solve runs first, because the enhanced response needs the solved Esf and
    // corrects the thru's S11 with port 1's terms.
    SolveOnePort(S());
    SolveS11S21(S());
    EXPECT_EQ(S().calibration.IsolationMethod, 0);
    for (int k = 0; k < 41; ++k) {
        ExpectNear(exf0, Get(e.ExfRe, e.ExfIm, k), 0, "Exf is the load step's leakage");
        ExpectNear(etf, Get(e.EtfRe, e.EtfIm, k), 1e-9, "Etf");
        // The stored thru S11 is replaced by its corrected value: gammaT, or 0 at point 0.
        ExpectNear(k == 0 ? 0.0 : gammaT, Get(d.StdThruS11, k), 1e-9, "thru S11 corrected");
    }
}

// The twelve-term model's raw readings of a thru of S-parameters t.
struct TwelveTerms {
    // f and r hold the three reflectometer terms for port 1 and port 2.
    PortTerms f, r;
    // In Predict, elf and elr act as the terminating reflection of the far port in each direction,
    // etf and etr scale the transmissions, and exf and exr are added as leakage.
    cd elf, etf, exf, elr, etr, exr;
};
// Several terms vary with k, so a solver that mixed up points would fail the comparison.
TwelveTerms TermsAt(int k) {
    return {Port1TermsAt(k),
            Port2TermsAt(k),
            cd(0.05, -0.03 + 1e-3 * k),
            std::polar(0.6, -0.07 * k),
            cd(1e-4, -3e-4),
            cd(-0.04, 0.02),
            std::polar(0.55, 0.2 - 0.07 * k),
            cd(-2e-4, 1e-4)};
}
// One raw reading per S-parameter of the thru measurement.
struct Raw {
    cd s11, s21, s12, s22;
};
// The forward direction sees port 2 terminated by elf and the reverse direction sees port 1
// terminated by elr; for a flush thru (t11 = t22 = 0, t21 = t12 = 1) this reduces to g1 = elf and
// s21 = exf + etf/(1 - Esf·elf).
Raw Predict(const TwelveTerms& t, cd t11, cd t21, cd t12, cd t22) {
    Raw m;
    // Input reflection of the thru with its far end loaded by elf, before it passes through port
    // 1's reflectometer.
    const cd g1 = t11 + t21 * t12 * t.elf / (1.0 - t22 * t.elf);
    m.s11 = Reflect(t.f, g1);
    m.s21 = t.exf +
            t.etf * t21 / ((1.0 - t.f.es * t11) * (1.0 - t.elf * t22) - t.f.es * t.elf * t21 * t12);
    const cd g2 = t22 + t21 * t12 * t.elr / (1.0 - t11 * t.elr);
    m.s22 = Reflect(t.r, g2);
    m.s12 = t.exr +
            t.etr * t12 / ((1.0 - t.r.es * t22) * (1.0 - t.elr * t11) - t.r.es * t.elr * t21 * t12);
    return m;
}

// Adds thru synthesis and checks on all twelve terms to the solver fixture.
class TwelveTermTest : public SolverTest {
protected:
    // The raw thru reflections go into the standards, while the raw transmissions go into Etf and
    // Etr, which the solvers overwrite with the solved terms.
    void MeasureThru(cd t11, cd t21, cd t12, cd t22) {
        StandardData& d = S().calStore.Std;
        ErrorTermSet& e = S().errorTerms;
        for (int k = 0; k < 41; ++k) {
            const TwelveTerms t = TermsAt(k);
            const Raw m = Predict(t, t11, t21, t12, t22);
            Set(d.StdThruS11, k, m.s11);
            Set(d.StdThruS22, k, m.s22);
            Set(e.EtfRe, e.EtfIm, k, m.s21);
            Set(e.EtrRe, e.EtrIm, k, m.s12);
            // Plain isolation after a thru step: the load step's leakage.
            Set(e.Exf0Re, e.Exf0Im, k, t.exf);
            Set(e.Exr0Re, e.Exr0Im, k, t.exr);
        }
        // Plain isolation with no later isolation step, so the solver takes Exf and Exr from Exf0
        // and Exr0.
        S().calibration.IsolationMethod = 0;
        S().calibration.IsolationStepLatest = false;
    }
    // Checks all twelve terms at every point, including both ports' reflectometer terms.
    void ExpectTwelveTerms() {
        ExpectPortTerms(1, Port1TermsAt);
        ExpectPortTerms(2, Port2TermsAt);
        const ErrorTermSet& e = S().errorTerms;
        for (int k = 0; k < 41; ++k) {
            const TwelveTerms t = TermsAt(k);
            ExpectNear(t.elf, Get(e.ElfRe, e.ElfIm, k), kTol, "Elf");
            ExpectNear(t.etf, Get(e.EtfRe, e.EtfIm, k), kTol, "Etf");
            ExpectNear(t.exf, Get(e.ExfRe, e.ExfIm, k), kTol, "Exf");
            ExpectNear(t.elr, Get(e.ElrRe, e.ElrIm, k), kTol, "Elr");
            ExpectNear(t.etr, Get(e.EtrRe, e.EtrIm, k), kTol, "Etr");
            ExpectNear(t.exr, Get(e.ExrRe, e.ExrIm, k), kTol, "Exr");
        }
    }
};

TEST_F(TwelveTermTest, TwoKitsWithAFlushThru) {
    // Port 2 has its own kit, different from port 1's.
    CalKitPortData& kit2 = S().calKit.Port[2];
    // Gives port 2's kit its own open capacitance, short inductance and short delay, and measures
    // port 2 with those models.
    kit2.C0 = 4e-15;
    kit2.ShortL = 30e-12;
    kit2.ShortDelay = 12e-12;
    MeasureReflections(1, Port1TermsAt, 1);
    MeasureReflections(2, Port2TermsAt, 2);
    MeasureThru(0, 1, 1, 0);
    Solve12TermTwoKits(S());
    ExpectTwelveTerms();
    EXPECT_TRUE(S().calibration.CalDone);
}

// With an isolation step recorded as latest, the leakage already in Exf and Exr must be kept
// exactly (tolerance 0) instead of being taken from Exf0 and Exr0.
TEST_F(TwelveTermTest, PlainIsolationKeepsAnIsolationStepThatCameLast) {
    MeasureReflections(1, Port1TermsAt, 1);
    MeasureReflections(2, Port2TermsAt, 2);
    MeasureThru(0, 1, 1, 0);
    ErrorTermSet& e = S().errorTerms;
    const cd stepLeak(3e-3, 1e-3);
    for (int k = 0; k < 41; ++k) {
        Set(e.ExfRe, e.ExfIm, k, stepLeak);
        Set(e.ExrRe, e.ExrIm, k, stepLeak);
    }
    S().calibration.IsolationStepLatest = true;
    Solve12TermTwoKits(S());
    for (int k : {0, 40}) {
        ExpectNear(stepLeak, Get(e.ExfRe, e.ExfIm, k), 0, "Exf");
        ExpectNear(stepLeak, Get(e.ExrRe, e.ExrIm, k), 0, "Exr");
    }
}

TEST_F(TwelveTermTest, DefinedThruWithAMismatchedLossyThru) {
    CalKitPort& kits = S().calKit;
    // Both ports are modelled with the port-1 kit; port 2's is not read.
    kits.Port[2].C0 = 1e-12;
    kits.Port[2].ShortL = 1e-9;
    // The thru is reciprocal (t21 = t12) and lossy (|t21| about 0.90), with mismatched ends; every
    // value is a binary fraction, so it survives the float table exactly.
    const cd t11(0.125, -0.0625), t21(0.75, -0.5), t12(0.75, -0.5), t22(-0.09375, 0.03125);
    kits.ThruDataOn = true;
    for (int r = 0; r < kStandardTableRows; ++r) {
        // Rows start at 0 Hz and step 30 MHz; each row's eight values are t11, t21, t12, t22 as
        // real and imaginary pairs.
        kits.ThruTable[r].Freq = r * 30e6;
        kits.ThruTable[r].Values = {float(t11.real()), float(t11.imag()), float(t21.real()),
                                    float(t21.imag()), float(t12.real()), float(t12.imag()),
                                    float(t22.real()), float(t22.imag())};
    }
    MeasureReflections(1, Port1TermsAt, 1);
    // Port 2 is measured with port 1's models, matching the one kit the defined-thru solve uses.
    MeasureReflections(2, Port2TermsAt, 1);
    MeasureThru(t11, t21, t12, t22);
    // Same isolation set-up as the enhanced-response test: the method must fall back to 0.
    S().windows.Calibration.Check.at(3) = 0;
    S().calibration.IsolationMethod = 1;
    Solve12TermDefinedThru(S());
    EXPECT_EQ(S().calibration.IsolationMethod, 0);
    ExpectTwelveTerms();
}

TEST_F(TwelveTermTest, AFlushThruTableMatchesTheTwoKitSolveWithEqualKits) {
    MeasureReflections(1, Port1TermsAt, 1);
    MeasureReflections(2, Port2TermsAt, 1);
    MeasureThru(0, 1, 1, 0);
    // A const view of the session, so that the copies taken below and the reference read later
    // show the solver's output.
    const Session& s = S();
    // The solve overwrites both the standards and the error terms, so the raw inputs are kept for
    // the second solve.
    const StandardData standards = s.calStore.Std;
    const ErrorTermSet raw = s.errorTerms;
    CalKitPort& kits = S().calKit;
    kits.ThruDataOn = true;
    for (int r = 0; r < kStandardTableRows; ++r) {
        kits.ThruTable[r].Freq = r * 30e6;
        // A flush thru in the table: t11 = 0, t21 = 1, t12 = 1, t22 = 0.
        kits.ThruTable[r].Values = {0, 0, 1, 0, 1, 0, 0, 0};
    }
    Solve12TermDefinedThru(S());
    const ErrorTermSet definedThru = s.errorTerms;

    // Port 2's kit made equal to port 1's, the raw data restored.
    kits.Port[2] = kits.Port[1];
    S().calStore.Std = standards;
    S().errorTerms = raw;
    Solve12TermTwoKits(S());
    // A reference into the session, holding the two-kit result after the solve above.
    const ErrorTermSet& twoKits = s.errorTerms;
    for (int k : {0, 20, 40}) {
        // Samples six term arrays at three points; the two routes must agree within 1e-12.
        for (auto m : {&ErrorTermSet::EdfRe, &ErrorTermSet::EsrIm, &ErrorTermSet::ElfRe,
                       &ErrorTermSet::ElrIm, &ErrorTermSet::EtfRe, &ErrorTermSet::EtrIm})
            EXPECT_NEAR((twoKits.*m)[k], (definedThru.*m)[k], 1e-12) << k;
    }
}

// Changing only port 2's open must leave the sampled forward and port-1 terms bit-identical and
// must change the port-2 terms.
TEST_F(TwelveTermTest, EachPortUsesItsOwnKit) {
    MeasureReflections(1, Port1TermsAt, 1);
    MeasureReflections(2, Port2TermsAt, 2);
    MeasureThru(0, 1, 1, 0);
    const StandardData standards = S().calStore.Std;
    const ErrorTermSet raw = S().errorTerms;
    Solve12TermTwoKits(S());
    const ErrorTermSet before = S().errorTerms;

    // The raw readings are not remeasured, so the port-2 standards no longer fit the changed model
    // and the reverse terms must move.
    S().calKit.Port[2].C0 = 6e-15; // another open on port 2
    S().calStore.Std = standards;
    S().errorTerms = raw;
    Solve12TermTwoKits(S());
    const ErrorTermSet& after = S().errorTerms;
    for (auto m : {&ErrorTermSet::EdfRe, &ErrorTermSet::EsfRe, &ErrorTermSet::ErfIm,
                   &ErrorTermSet::ElfRe, &ErrorTermSet::EtfIm})
        EXPECT_EQ((after.*m)[30], (before.*m)[30]);
    for (auto m : {&ErrorTermSet::EdrRe, &ErrorTermSet::EsrRe, &ErrorTermSet::ErrIm})
        EXPECT_NE((after.*m)[30], (before.*m)[30]);
}

TEST_F(TwelveTermTest, DefinedThruWithoutThruDataIsRefused) {
    // Solved without the kit's thru, every transmission term would be 0:
    // Apply Cal refuses and the calibration in force stays as it was.
    MeasureReflections(1, Port1TermsAt, 1);
    // Port 2 is measured with port 1's kit, as for the one-kit type.
    MeasureReflections(2, Port2TermsAt, 1);
    MeasureThru(0, 1, 1, 0);
    S().calKit.ThruDataOn = false;
    CalibrationStore& st = S().calStore;
    // All four steps are marked measured and the one-kit type is chosen, so Apply Cal reaches the
    // thru-data check.
    st.LoadDone = st.ShortDone = st.OpenDone = st.ThruDone = true;
    S().windows.Calibration.CalTypeOption = CalTypeOption(CalType::OneKit);
    const ErrorTermSet before = S().errorTerms;
    // One message must appear; the whole error-term arrays sampled below must equal their earlier
    // copies exactly.
    AppCalClick(S());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Cal kit (Port 1/2) does not have calibrated Thru Standard.");
    EXPECT_EQ(host.messages[0].caption, "Apply Calibration");
    EXPECT_FALSE(S().calibration.CalDone);
    EXPECT_TRUE(st.LoadDone && st.ThruDone); // the steps stay measured
    const ErrorTermSet& e = S().errorTerms;
    for (auto m : {&ErrorTermSet::EdfRe, &ErrorTermSet::EtfRe, &ErrorTermSet::EtrIm,
                   &ErrorTermSet::ElfRe, &ErrorTermSet::ExfRe})
        EXPECT_EQ(e.*m, before.*m);
}

// ---- Unknown thru ------------------------------------------------------------

using Mat = std::array<cd, 4>; // 11, 12, 21, 22
// Ordinary 2×2 product in the element order given above.
Mat MatProduct(const Mat& a, const Mat& b) {
    return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
            a[2] * b[1] + a[3] * b[3]};
}
// Inverse by adjugate over determinant.
Mat MatInverse(const Mat& m) {
    const cd det = m[0] * m[3] - m[1] * m[2];
    return {m[3] / det, -m[1] / det, -m[2] / det, m[0] / det};
}
// Port 1's error box as a 2×2 built from its three terms, all scaled by 1/er; this is what UtBox1
// must hold.
Mat BoxA(const PortTerms& p) {
    return {(p.er - p.ed * p.es) / p.er, p.ed / p.er, -p.es / p.er, 1.0 / p.er};
}
// Port 2's box, the mirror of BoxA with the diagonal swapped and the off-diagonals negated and
// exchanged; UtBox2 must hold it.
Mat BoxB(const PortTerms& p) {
    return {1.0 / p.er, -p.es / p.er, p.ed / p.er, (p.er - p.ed * p.es) / p.er};
}
// The nine arrays hold the elements as pairs: 1–2 for element 11, 3–4 for 21, 5–6 for 22 and 7–8
// for 12, so the storage order differs from Mat's order; array 0 is not read here.
Mat GetBox(const std::array<PlanArray<double>, 9>& b, int k) {
    return {cd(b[1][k], b[2][k]), cd(b[7][k], b[8][k]), cd(b[3][k], b[4][k]), cd(b[5][k], b[6][k])};
}

class UnknownThruTest : public SolverTest {
protected:
    // 100 ps times c is 29.98 mm, the length the estimate must report.
    static constexpr double kThruDelay = 100e-12; // s: 29.98 mm in air
    // The transmission factor, chosen in the left half-plane so that the
    // solver must pick the second root.
    static cd TrueK(int k) { return std::polar(1.1, 2.4 + 0.01 * k); }

    // Builds the raw thru by cascading port 1's box, the line's T-matrix and the inverse of port
    // 2's box, then scaling by TrueK and converting back to S.
    void MeasureUnknownThru(double thruDelay = kThruDelay) {
        MeasureReflections(1, Port1TermsAt, 1);
        MeasureReflections(2, Port2TermsAt, 1);
        StandardData& d = S().calStore.Std;
        ErrorTermSet& e = S().errorTerms;
        for (int k = 0; k < S().sweepPlan.NumPoints; ++k) {
            // A reciprocal, slightly mismatched line.
            const cd s21 = std::polar(0.95, -6.283185307179586 * Freq(k) * thruDelay);
            const cd s11(0.05, 0.02), s22(-0.03, 0.04);
            double v[8];
            SToT(s11.real(), s11.imag(), s21.real(), s21.imag(), s21.real(), s21.imag(), s22.real(),
                 s22.imag(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
            const Mat t = {cd(v[0], v[1]), cd(v[2], v[3]), cd(v[4], v[5]), cd(v[6], v[7])};
            Mat tm =
                MatProduct(MatProduct(BoxA(Port1TermsAt(k)), t), MatInverse(BoxB(Port2TermsAt(k))));
            for (cd& x : tm)
                x *= TrueK(k);
            double s[8];
            TToS(tm[0].real(), tm[0].imag(), tm[1].real(), tm[1].imag(), tm[2].real(), tm[2].imag(),
                 tm[3].real(), tm[3].imag(), s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
            // The second output pair is stored as the reverse transmission reading and the third
            // as the forward one.
            Set(d.StdThruS11, k, cd(s[0], s[1]));
            Set(e.EtrRe, e.EtrIm, k, cd(s[2], s[3]));
            Set(e.EtfRe, e.EtfIm, k, cd(s[4], s[5]));
            Set(d.StdThruS22, k, cd(s[6], s[7]));
        }
        S().calibration.IsolationMethod = 0;
        S().calibration.IsolationStepLatest = false; // crosstalk Ex0: zero here
    }

    // Boxes and factor are compared element by element within 1e-9 at every plan point.
    void ExpectBoxesAndFactor() {
        const ErrorTermSet& e = S().errorTerms;
        for (int k = 0; k < S().sweepPlan.NumPoints; ++k) {
            const Mat a = GetBox(e.UtBox1, k), b = GetBox(e.UtBox2, k);
            const Mat ta = BoxA(Port1TermsAt(k)), tb = BoxB(Port2TermsAt(k));
            for (int el = 0; el < 4; ++el) {
                ExpectNear(ta[el], a[el], 1e-9, "UtBox1");
                ExpectNear(tb[el], b[el], 1e-9, "UtBox2");
            }
            ExpectNear(TrueK(k), Get(e.UtTransRe, e.UtTransIm, k), 1e-9, "UtTrans");
        }
    }
};

// 101 points of 30 MHz from 100 MHz reach 3.1 GHz, enough for an estimate to be offered.
TEST_F(UnknownThruTest, EstimatedLengthAcceptedSolvesBoxesAndFactor) {
    Plan(100e6, 30e6, 101);
    MeasureUnknownThru();
    S().calibration.UnknownThruEffDielectric = 4;
    // A sentinel in Elf that this solve must leave alone.
    S().errorTerms.ElfRe[5] = 0.25; // load match is not this type's business
    // Queued answer to the estimate's Yes/No question.
    host.msgAnswers = {MsgResult::Yes};
    SolveUnknownThru(S());
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "The estimated unknown through equvalent free space length is = 29.98 mm. Is this "
              "as expected?");
    EXPECT_EQ(host.messages[0].caption, "Unknown through calibration");
    EXPECT_EQ(host.messages[0].buttons, MsgButtons::YesNo);
    // Accepting the estimate stores its length in metres (0.02998 m) and resets the dielectric
    // constant from 4 to 1.
    EXPECT_NEAR(S().calibration.UnknownThruLength, kThruDelay * 299792458, 1e-6);
    EXPECT_EQ(S().calibration.UnknownThruEffDielectric, 1);
    ExpectPortTerms(1, Port1TermsAt);
    ExpectPortTerms(2, Port2TermsAt);
    ExpectBoxesAndFactor();
    EXPECT_EQ(S().errorTerms.ElfRe[5], 0.25);
    EXPECT_TRUE(S().calibration.CalDone);
}

TEST_F(UnknownThruTest, ANegativeEstimateIsNotOfferedAndCancelEndsTheAsking) {
    // A phase that rises with frequency gives a negative length: the user is
    // asked at once. Cancel in either box answers false, with no endless
    // asking.
    for (std::size_t cancelAt : {0u, 1u}) {
        Plan(100e6, 30e6, 101);
        MeasureUnknownThru(-100e-12);
        host.messages.clear();
        host.inputPrompts.clear();
        // An empty answer stands for Cancel: at once on the length prompt, or after a length of 30
        // on the dielectric prompt.
        host.inputAnswers =
            cancelAt == 0 ? std::deque<std::string>{""} : std::deque<std::string>{"30", ""};
        EXPECT_FALSE(SolveUnknownThru(S()));
        EXPECT_TRUE(host.messages.empty()); // no estimate offered
        // One prompt when length is cancelled, two when dielectric is cancelled.
        EXPECT_EQ(host.inputPrompts.size(), cancelAt + 1);
    }
}

TEST_F(UnknownThruTest, LengthAskedWhenTheEstimateIsRefused) {
    Plan(100e6, 30e6, 101);
    MeasureUnknownThru();
    host.msgAnswers = {MsgResult::No};
    // 0 asks again silently; -1 and 0.5 are refused.
    host.inputAnswers = {"0", "-1", "15abc", "0.5", "2"};
    EXPECT_TRUE(SolveUnknownThru(S()));
    // The refusals of length and of dielectric carry different texts, so both are pinned.
    EXPECT_EQ(host.MessageTexts(),
              (std::vector<std::string>{host.messages[0].text, "Invalid value. Please re-enter",
                                        "Invalud value. Please re-enter"}));
    EXPECT_EQ(host.inputPrompts.size(), 5u);
    EXPECT_EQ(host.inputPrompts[0], "Enter your unknown through appx. length (mm):");
    EXPECT_EQ(host.inputPrompts[4],
              "Enter your unknown through appx. effective dielectric constant:");
    // The accepted length is stored in metres.
    EXPECT_DOUBLE_EQ(S().calibration.UnknownThruLength, 0.015);
    EXPECT_EQ(S().calibration.UnknownThruEffDielectric, 2);
    // 15 mm at eps 2 is 21.2 mm in air, near enough to the 30 mm line
    // everywhere below the ambiguity: the same roots are chosen.
    ExpectBoxesAndFactor();
}

// 30 mm at a dielectric constant of 30 is 164 mm in air, not the 30 mm line
// measured: its roots differ from the estimate's at many points, so the
// boxes are asked again saying both; values that agree are taken, the same
// pair again ends the solve with a box saying why.
TEST_F(UnknownThruTest, ALengthChoosingOtherRootsThanTheEstimateIsAskedAgain) {
    // Prompt and message prefix; 164.32 mm is 30 mm times √30.
    const std::string again =
        "A length of 30 mm at an effective dielectric constant of 30 (164.32 mm in free space) "
        "gives the thru the other sign than the estimated 29.98 mm, which follows the measured "
        "phase more closely, does at ";
    // Each case gives the queued answers, whether the solve succeeds, and how many prompts it
    // shows.
    const struct {
        std::deque<std::string> answers;
        bool solved;
        std::size_t asked;
    } cases[] = {
        {{"30", "30", "30", "1"}, true, 4},
        {{"30", "30", "20", "2.25"}, true, 4}, // 30 mm in air too
        {{"30", "30", "30", "30"}, false, 4},
        {{"30", "30", "30", "4", "30", "30"}, false, 6}, // 60 mm in air between
    };
    for (const auto& c : cases) {
        // Labels each case by its final dielectric answer, or marks the six-answer case.
        SCOPED_TRACE(c.answers.size() == 4 ? c.answers[3] : "the same pair after another");
        Plan(100e6, 30e6, 101);
        MeasureUnknownThru();
        host.messages.clear();
        host.inputPrompts.clear();
        host.msgAnswers = {MsgResult::No};
        host.inputAnswers = c.answers;
        EXPECT_EQ(SolveUnknownThru(S()), c.solved);
        ASSERT_EQ(host.inputPrompts.size(), c.asked);
        EXPECT_EQ(host.inputPrompts[0], "Enter your unknown through appx. length (mm):");
        // The third prompt repeats the length question and carries the reason; rfind at 0 tests
        // for the prefix.
        EXPECT_EQ(host.inputPrompts[2].rfind(again, 0), 0u) << host.inputPrompts[2];
        EXPECT_TRUE(host.inputPrompts[2].ends_with(
            " of 101 points. Enter your unknown through appx. length (mm):"));
        EXPECT_EQ(host.inputPrompts[3],
                  "Enter your unknown through appx. effective dielectric constant:");
        // An accepted second pair adds no message beyond the refused estimate.
        if (c.solved) {
            EXPECT_EQ(host.messages.size(), 1u); // the estimate's question alone
            ExpectBoxesAndFactor();
            continue;
        }
        ASSERT_EQ(host.messages.size(), 2u);
        // The refusal message has the same prefix as the re-asking prompt and says that nothing
        // was applied.
        EXPECT_EQ(host.messages[1].text.rfind(again, 0), 0u) << host.messages[1].text;
        EXPECT_TRUE(host.messages[1].text.ends_with(
            " of 101 points, and was given again. Nothing was applied."));
        EXPECT_EQ(host.messages[1].caption, "Unknown through calibration");
    }
}

// A CW plan (every point at one frequency) and a 5-point plan both skip the estimate and go
// straight to the two prompts.
TEST_F(UnknownThruTest, CwModeAndShortPlansAskWithoutAnEstimate) {
    for (bool cw : {true, false}) {
        host.messages.clear();
        host.inputPrompts.clear();
        Plan(1e9, cw ? 10e6 : 30e6, cw ? 11 : 5);
        S().sweepPlan.CWMode = cw;
        MeasureUnknownThru();
        host.inputAnswers = {"30", "1"};
        SolveUnknownThru(S());
        EXPECT_TRUE(host.messages.empty()) << cw;
        EXPECT_EQ(host.inputPrompts.size(), 2u) << cw;
        ExpectBoxesAndFactor();
    }
}

// Pins the start index of the points the estimate uses for several plan sizes; for 5 points and
// for 1 point it is 0.
TEST(UnknownThruEstimate, SixPointsNearTheMiddle) {
    const struct {
        int points, start;
    } cases[] = {{101, 25}, {201, 51}, {10001, 4951}, {51, 12}, {6, 1}, {5, 0}, {1, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(UnknownThruEstimateStart(c.points), c.start) << c.points;
}

} // namespace
} // namespace vesk::test
