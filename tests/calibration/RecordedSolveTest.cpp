// The error-term solvers give exactly the terms they gave before they were
// made faster: digests of every term, standard and setting the solvers
// write, recorded from the earlier code, over a table of kits and plans.
#include "calibration/Solvers.h"

#include "CalFixture.h"
#include "calibration/CalibrationStore.h"
#include "core/NumericFlavour.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "measure/MeasureState.h"
#include "session/WindowStates.h"
#include "support/Digest.h"

#include <cmath>

namespace vesk::test {
namespace {

// Each value picks the solver call, or call sequence, that `Run` makes for a case.
enum class Solve { OnePort, S11S21, ResponseS21, TwoKits, DefinedThru, UnknownThru };

// Kit shapes that `SetKit` lays over the default kit. The comments on each value say what it
// models.
enum class Kit {
    Start,     // the program's start-up kit: no offsets, no loss, no inductance
    Offset,    // offset, lossy open and short with a short inductance
    SameLoss,  // offset open and short of equal loss
    Tables,    // measured load, short and open tables
    LoadTable, // a measured load with modelled short and open
    NegDelay,  // offsets of negative delay (de-embedded standards)
    Twin,      // the offset, lossy kit whatever the port
};

// One row of `kCases`. `recorded` is the digest that `Outcome` must reproduce for the row's plan,
// kits and settings.
struct SolveCase {
    const char* name;
    Solve solve;
    Kit kit1, kit2;
    // The step is zero in every CW row, where all points share one frequency.
    double start, step; // Hz
    int points;
    bool cw;
    bool server;
    float sysZo;    // ohm
    bool enhanced;  // "Enhanced isolation" ticked
    bool isoLatest; // an isolation step came last
    bool thruTable; // the kit's thru table is on
    std::uint64_t recorded;
};

// Starts from the default kit and then overrides it, so fields a kind does not set keep their
// default values. `Prepare` passes a scale of 1 for port 1 and 1.3 for port 2. Offset scales
// everything except OpenLoss. SameLoss and NegDelay scale only ShortDelay. The table kinds scale
// only the tables' phase.
void SetKit(CalKitPortData& k, Kit kind, double scale) {
    DefaultKitOn(k);
    switch (kind) {
    case Kit::Start:
        break;
    case Kit::Offset:
        k.C0 = 2.5e-15 * scale;
        k.ShortL = 2e-12 * scale;
        k.OpenDelay = 30e-12 * scale;
        k.ShortDelay = 28e-12 * scale;
        k.OpenLoss = 1.2;
        k.ShortLoss = 1.1 * scale;
        break;
    case Kit::SameLoss:
        k.OpenDelay = 41.7e-12;
        k.ShortDelay = 41.7e-12 * scale;
        k.OpenLoss = k.ShortLoss = 2.2;
        k.ShortL = 5e-12;
        break;
    case Kit::Tables:
    case Kit::LoadTable:
        k.OpenDelay = 12e-12;
        k.ShortDelay = 10e-12;
        k.OpenLoss = 0.8;
        k.ShortLoss = 0.7;
        k.LoadDataOn = true;
        // LoadTable fills all three tables but turns on only the load data. Its short and open
        // therefore come from the model values above.
        k.ShortOpenDataOn = kind == Kit::Tables;
        for (int r = 0; r < kStandardTableRows; ++r) {
            // Row r sits at 1 MHz + r × 30 MHz. For scale 1, the last row at 6001 MHz has a =
            // 1.2002 rad.
            const double f = 1e6 + r * 30e6, a = 2e-10 * f * scale;
            k.LoadTable[r] = {f, float(0.02 * std::cos(a)), float(-0.01 + 0.015 * std::sin(a))};
            k.ShortTable[r] = {f, float(-0.99 * std::cos(a)), float(0.99 * std::sin(a))};
            k.OpenTable[r] = {f, float(0.995 * std::cos(-a)), float(0.995 * std::sin(-a))};
        }
        break;
    case Kit::Twin:
        // Recursing with scale 1 gives both ports the same offset kit, whatever scale `Prepare`
        // passes.
        SetKit(k, Kit::Offset, 1);
        break;
    case Kit::NegDelay:
        k.OpenDelay = -15e-12;
        k.ShortDelay = -9e-12 * scale;
        k.OpenLoss = 0.5;
        k.ShortLoss = 0.4;
        break;
    }
}

class RecordedSolveTest : public CalTest {
protected:
    void Prepare(const SolveCase& c) {
        Session& s = S();
        // The plan is set first: the loops below write one value per plan point, up to `c.points`.
        Plan(c.start, c.step, c.points);
        s.sweepPlan.CWMode = c.cw;
        s.measure.Flavour = c.server ? NumericFlavour::Server : NumericFlavour::Desktop;
        s.zo.SysZo = c.sysZo;
        // Enhanced isolation sets both the window's tick and the calibration's method, so either
        // one read by a solver agrees.
        s.windows.Calibration.Check.at(3) = c.enhanced ? 1 : 0;
        s.calibration.IsolationMethod = c.enhanced ? 1 : 0;
        s.calibration.IsolationStepLatest = c.isoLatest;
        SetKit(s.calKit.Port[1], c.kit1, 1);
        SetKit(s.calKit.Port[2], c.kit2, 1.3);
        CalKitPort& kits = s.calKit;
        // The thru table is filled in every case but used only where `thruTable` turns it on.
        kits.ThruDataOn = c.thruTable;
        // Thru rows start at 0 Hz, where the kit tables start at 1 MHz. S21 and S12 are both
        // 0.97∠a with a = -6e-10 f, reaching -3.6 rad at 6 GHz. S11 and S22 are small and vary.
        for (int r = 0; r < kStandardTableRows; ++r) {
            const double f = r * 30e6, a = -6e-10 * f;
            kits.ThruTable[r].Freq = f;
            kits.ThruTable[r].Values = {0.02f,
                                        float(0.01 * std::sin(a)),
                                        float(0.97 * std::cos(a)),
                                        float(0.97 * std::sin(a)),
                                        float(0.97 * std::cos(a)),
                                        float(0.97 * std::sin(a)),
                                        -0.015f,
                                        float(0.012 * std::cos(a))};
        }

        // Measured-looking standards of a reflectometer on each port, a
        // thru and leakage.
        StandardData& d = s.calStore.Std;
        ErrorTermSet& e = s.errorTerms;
        for (int k = 0; k < c.points; ++k) {
            // The phase falls by 0.011 rad per point, so point 300 sits at -3.3 rad. The shorts
            // and opens turn at twice that rate.
            const double ph = -0.011 * k;
            // Each port gets three fixed complex terms. Every reflection standard on that port
            // passes through `Reflect` with them, so all six readings on a port share one set of
            // terms.
            const PortTerms t1{cd(0.02, -0.015), std::polar(0.08, 0.3 + ph), std::polar(0.9, ph)};
            const PortTerms t2{cd(-0.01, 0.02), std::polar(0.06, 1 + ph), std::polar(0.85, ph)};
            Set(d.StdLoadP1, k, Reflect(t1, {0.01, 0.002}));
            Set(d.StdShortP1, k, Reflect(t1, std::polar(0.99, 3.1 + 2 * ph)));
            Set(d.StdOpenP1, k, Reflect(t1, std::polar(0.995, 2 * ph)));
            Set(d.StdLoadP2, k, Reflect(t2, {-0.008, 0.004}));
            Set(d.StdShortP2, k, Reflect(t2, std::polar(0.985, 3.12 + 2 * ph)));
            Set(d.StdOpenP2, k, Reflect(t2, std::polar(0.99, 0.01 + 2 * ph)));
            Set(d.StdThruS11, k, {0.05, -0.02 + 1e-4 * k});
            Set(d.StdThruS22, k, {-0.03 + 1e-4 * k, 0.04});
            // Fourteen leakage readings, each with its own small size and phase. Magnitudes run
            // from 1e-4 at j = 0 to 2.3e-4 at j = 13.
            RatioArray* leaks[] = {&d.StdOpenS21,      &d.StdShortS21,     &d.StdShortOpenS21,
                                   &d.StdOpenShortS21, &d.StdLoadS21,      &d.StdLoadShortS21,
                                   &d.StdShortLoadS21, &d.StdOpenS12,      &d.StdShortS12,
                                   &d.StdShortOpenS12, &d.StdOpenShortS12, &d.StdLoadS12,
                                   &d.StdLoadShortS12, &d.StdShortLoadS12};
            for (int j = 0; j < 14; ++j)
                Set(*leaks[j], k, std::polar(1e-4 * (1 + 0.1 * j), 0.7 * j + 3 * ph));
            // These starting terms are fixed per point, so the digest is the same whether a solver
            // keeps them or rewrites them.
            Set(e.EtfRe, e.EtfIm, k, std::polar(0.8, 3 * ph));
            Set(e.EtrRe, e.EtrIm, k, std::polar(0.78, 3 * ph + 0.01));
            Set(e.ExfRe, e.ExfIm, k, {2e-5, -1e-5});
            Set(e.ExrRe, e.ExrIm, k, {-1e-5, 3e-5});
            Set(e.Exf0Re, e.Exf0Im, k, {1e-5, 0});
            Set(e.Exr0Re, e.Exr0Im, k, {0, -1e-5});
            // Standards that were never measured: CDiv's floor at work.
            if (k == 7 && c.points > 20) {
                Set(d.StdLoadP1, k, 0);
                Set(d.StdShortP1, k, 0);
                Set(d.StdOpenP1, k, 0);
            }
        }
        // The unknown thru's length: offered (accepted) or asked for.
        host.msgAnswers = {MsgResult::Yes};
        host.inputAnswers = {"30", "1.5"};
    }

    void Run(Solve solve) {
        Session& s = S();
        switch (solve) {
        case Solve::OnePort:
            SolveOnePort(s);
            break;
        case Solve::S11S21:
            // The S11+S21 solve runs on the terms the one-port solve has just written, so the
            // order matters.
            SolveOnePort(s);
            SolveS11S21(s);
            break;
        case Solve::ResponseS21:
            // The isolation step is marked done before the response solve runs.
            s.calStore.IsoDone = true;
            SolveResponseS21(s);
            break;
        case Solve::TwoKits:
            Solve12TermTwoKits(s);
            break;
        case Solve::DefinedThru:
            Solve12TermDefinedThru(s);
            break;
        case Solve::UnknownThru:
            SolveUnknownThru(s);
            break;
        }
    }

    // Each array is digested from index 0 through `points`, which is `points` + 1 values. A change
    // in any of them, or in their order, changes the result.
    std::uint64_t Outcome(int points) {
        const Session& s = S();
        Digest d;
        const auto array = [&](const PlanArray<double>& a) {
            for (int k = 0; k <= points; ++k)
                d.Value(a[k]);
        };
        const ErrorTermSet& e = s.errorTerms;
        for (const auto* a :
             {&e.EdfRe,   &e.EdfIm,     &e.ErfRe,    &e.ErfIm,   &e.EsfRe,   &e.EsfIm,   &e.ExfRe,
              &e.ExfIm,   &e.EtfRe,     &e.EtfIm,    &e.EdrRe,   &e.EdrIm,   &e.ErrRe,   &e.ErrIm,
              &e.EsrRe,   &e.EsrIm,     &e.ExrRe,    &e.ExrIm,   &e.EtrRe,   &e.EtrIm,   &e.ElfRe,
              &e.ElfIm,   &e.ElrRe,     &e.ElrIm,    &e.Exf0Re,  &e.Exf0Im,  &e.Exr0Re,  &e.Exr0Im,
              &e.ExfK1Re, &e.ExfK1Im,   &e.ExrK1Re,  &e.ExrK1Im, &e.ExfK2Re, &e.ExfK2Im, &e.ExrK2Re,
              &e.ExrK2Im, &e.UtTransRe, &e.UtTransIm})
            array(*a);
        // The two box arrays are read at indices 1 to 8.
        for (int b = 1; b <= 8; ++b) {
            array(e.UtBox1[b]);
            array(e.UtBox2[b]);
        }
        const StandardData& st = s.calStore.Std;
        for (const RatioArray* r :
             {&st.StdLoadP1, &st.StdLoadP2, &st.StdShortP1, &st.StdShortP2, &st.StdOpenP1,
              &st.StdOpenP2, &st.StdThruS11, &st.StdThruS22, &st.StdLoadS21, &st.StdLoadS12}) {
            array(r->Re);
            array(r->Im);
        }
        const CalibrationState& cal = s.calibration;
        // The settings a solver may change are added after the arrays. The unknown thru's length
        // and dielectric come from the queued answers.
        d.Value(cal.CalDone), d.Value(cal.IsolationMethod);
        d.Value(cal.UnknownThruLength), d.Value(cal.UnknownThruEffDielectric);
        // The message texts go in last and in order, so an added, dropped or reworded prompt
        // changes the digest.
        for (const auto& m : host.messages)
            d.Text(m.text);
        return d.Result();
    }
};

// 1 MHz + 300 × 20 MHz = 6001 MHz at the last of the 301 points.
constexpr double kStart = 1e6, kStep = 2e7; // Hz: 301 points to 6 GHz

const SolveCase kCases[] = {
    {"one-port, start-up kit", Solve::OnePort, Kit::Start, Kit::Start, kStart, kStep, 301, false,
     false, 50, false, false, false, 0x53b48fb607f28206ULL},
    {"one-port, offset lossy kit", Solve::OnePort, Kit::Offset, Kit::Start, kStart, kStep, 301,
     false, false, 50, false, false, false, 0x5065a501a41defd3ULL},
    {"one-port, equal losses, 75 ohm", Solve::OnePort, Kit::SameLoss, Kit::Start, kStart, kStep,
     301, false, false, 75, false, false, false, 0x24126ee7bcbfef20ULL},
    {"one-port, tables", Solve::OnePort, Kit::Tables, Kit::Start, kStart, kStep, 301, false, false,
     50, false, false, false, 0xfa1e592b5c7dec7cULL},
    {"one-port, load table", Solve::OnePort, Kit::LoadTable, Kit::Start, kStart, kStep, 301, false,
     false, 50, false, false, false, 0x500011227ed14660ULL},
    {"one-port, negative delays", Solve::OnePort, Kit::NegDelay, Kit::Start, kStart, kStep, 301,
     false, false, 50, false, false, false, 0x4ba5df6376953a81ULL},
    {"one-port, from 0 Hz", Solve::OnePort, Kit::Offset, Kit::Start, 0, kStep, 301, false, false,
     50, false, false, false, 0x8292775d51b0bf1eULL},
    {"one-port, CW", Solve::OnePort, Kit::Offset, Kit::Start, 2.4e9, 0, 21, true, false, 50, false,
     false, false, 0x5a5ad1518f3b4d76ULL},
    {"one-port, server", Solve::OnePort, Kit::Offset, Kit::Start, kStart, kStep, 301, false, true,
     50, false, false, false, 0xcc51ff8665d75c0bULL},
    {"S11+S21, enhanced", Solve::S11S21, Kit::Offset, Kit::Start, kStart, kStep, 301, false, false,
     50, true, false, false, 0x5535a4e9e34ddee6ULL},
    {"S11+S21, plain", Solve::S11S21, Kit::SameLoss, Kit::Start, kStart, kStep, 301, false, false,
     50, false, false, false, 0xee860e103e9b7ec6ULL},
    {"S21 response", Solve::ResponseS21, Kit::Start, Kit::Start, kStart, kStep, 301, false, false,
     50, false, false, false, 0x6f21404ec1351c5cULL},
    {"two kits, offset lossy", Solve::TwoKits, Kit::Offset, Kit::Offset, kStart, kStep, 301, false,
     false, 50, false, false, false, 0x1e03931e724a1b0bULL},
    {"two kits, the same kit", Solve::TwoKits, Kit::SameLoss, Kit::SameLoss, kStart, kStep, 301,
     false, false, 50, false, false, false, 0x5445d3b5f9cb3d12ULL},
    {"two kits, start-up kits", Solve::TwoKits, Kit::Start, Kit::Start, kStart, kStep, 301, false,
     false, 50, false, true, false, 0x36e8e3e9004c03beULL},
    {"two kits, tables and model", Solve::TwoKits, Kit::Tables, Kit::Offset, kStart, kStep, 301,
     false, false, 50, false, false, false, 0x146c559c75c19424ULL},
    {"two kits, load table and negative delays", Solve::TwoKits, Kit::LoadTable, Kit::NegDelay,
     kStart, kStep, 301, false, false, 75, false, false, false, 0x809bae2fa77986e7ULL},
    {"two kits, enhanced isolation", Solve::TwoKits, Kit::Offset, Kit::SameLoss, kStart, kStep, 301,
     false, false, 50, true, false, false, 0x53726e1d2751b1b6ULL},
    {"two kits, from 0 Hz", Solve::TwoKits, Kit::Offset, Kit::Tables, 0, kStep, 301, false, false,
     50, false, false, false, 0xd2d80b02ee0ffb62ULL},
    {"two kits, CW", Solve::TwoKits, Kit::Offset, Kit::Offset, 1e9, 0, 11, true, false, 50, false,
     false, false, 0x9c302d83c193c78dULL},
    {"two kits, server", Solve::TwoKits, Kit::Offset, Kit::SameLoss, kStart, kStep, 301, false,
     true, 50, false, false, false, 0x9349b12721bfcba3ULL},
    {"two kits, one offset kit on both ports", Solve::TwoKits, Kit::Twin, Kit::Twin, kStart, kStep,
     301, false, false, 50, false, false, false, 0xd7996481f916a045ULL},
    {"two kits, one offset kit on both ports, server", Solve::TwoKits, Kit::Twin, Kit::Twin, kStart,
     kStep, 301, false, true, 50, true, false, false, 0x9f1d1527b30d5f9dULL},
    {"one-port, a single point", Solve::OnePort, Kit::Offset, Kit::Start, 1e9, kStep, 1, false,
     false, 50, false, false, false, 0xf64b76a823eefb6aULL},
    {"one kit, thru table", Solve::DefinedThru, Kit::Offset, Kit::Start, kStart, kStep, 301, false,
     false, 50, false, false, true, 0xd355979251396292ULL},
    {"one kit, enhanced isolation", Solve::DefinedThru, Kit::SameLoss, Kit::Offset, kStart, kStep,
     301, false, false, 50, true, false, true, 0x45e8bb376e69642aULL},
    {"one kit, tables", Solve::DefinedThru, Kit::Tables, Kit::Start, kStart, kStep, 301, false,
     false, 50, false, false, true, 0x1e916900d4d838bfULL},
    {"one kit, no thru table", Solve::DefinedThru, Kit::Offset, Kit::Start, kStart, kStep, 301,
     false, false, 50, false, false, false, 0x1c0ea3eef9927b71ULL},
    {"unknown thru, offset lossy", Solve::UnknownThru, Kit::Offset, Kit::Tables, kStart, kStep, 301,
     false, false, 50, false, false, false, 0xf75fc309fc16a82aULL},
    {"unknown thru, enhanced isolation", Solve::UnknownThru, Kit::SameLoss, Kit::Start, kStart,
     kStep, 301, false, false, 50, true, false, false, 0x7065756248edbd1ULL},
    {"unknown thru, tables, CW", Solve::UnknownThru, Kit::Tables, Kit::Start, 3e9, 0, 11, true,
     false, 50, false, false, false, 0xe1192d5de6acbcf6ULL},
    {"unknown thru, server", Solve::UnknownThru, Kit::NegDelay, Kit::Start, kStart, kStep, 301,
     false, true, 50, false, false, false, 0x63912f683f1b9578ULL},
};

TEST_F(RecordedSolveTest, EveryKitAndPlanSolvesAsRecorded) {
    for (const SolveCase& c : kCases) {
        // Each case gets a new Session, so no state from the last case carries over. The host
        // outlives sessions, so its messages are cleared by hand.
        session = std::make_unique<Session>(host, clock);
        host.messages.clear();
        Prepare(c);
        Run(c.solve);
        const std::uint64_t got = Outcome(c.points);
        // On failure the digest actually obtained is printed in hex next to the case name.
        EXPECT_EQ(got, c.recorded) << c.name << ": 0x" << std::hex << got;
    }
}

} // namespace
} // namespace vesk::test
