// The solvers on the largest plan (10,001 points) give exactly the terms
// they gave when every point was solved one after another on one thread:
// digests recorded from that code, whatever the number of threads the
// points are spread over.
#include "calibration/Solvers.h"

#include "CalFixture.h"
#include "calibration/CalibrationStore.h"
#include "core/NumericFlavour.h"
#include "core/PointArrays.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "measure/MeasureState.h"
#include "support/Digest.h"

#include <bit>
#include <cmath>
#include <limits>

namespace vesk::test {
namespace {

enum class PlanSolve { OnePort, TwoKits };

struct LargeCase {
    const char* name;
    PlanSolve solve;
    bool offsetKits; // offset, lossy opens and shorts, else the start-up kit
    bool sameKit;    // port 2 has port 1's kit
    bool tables;     // port 1's short, open and load from tables
    bool cw;
    bool server;
    int isolation; // 0 plain, 1 enhanced, 2 an isolation step came last
    std::uint64_t recorded;
};

class LargePlanSolveTest : public CalTest {
protected:
    void Prepare(const LargeCase& c) {
        Session& s = S();
        Plan(c.cw ? 2.4e9 : 1e6, c.cw ? 0 : (6e9 - 1e6) / (kMaxPlanPoints - 1), kMaxPlanPoints);
        s.sweepPlan.CWMode = c.cw;
        s.measure.Flavour = c.server ? NumericFlavour::Server : NumericFlavour::Desktop;
        s.calibration.IsolationMethod = c.isolation == 1 ? 1 : 0;
        s.calibration.IsolationStepLatest = c.isolation == 2;
        for (int port = 1; port <= 2; ++port) {
            CalKitPortData& k = s.calKit.Port[port];
            const double scale = port == 2 && !c.sameKit ? 1.3 : 1;
            DefaultKitOn(k);
            if (c.offsetKits) {
                k.C0 = 2.5e-15 * scale;
                k.ShortL = 2e-12 * scale;
                k.OpenDelay = 30e-12 * scale;
                k.ShortDelay = 28e-12 * scale;
                k.OpenLoss = 1.2;
                k.ShortLoss = 1.1 * scale;
            }
        }
        if (c.tables) {
            CalKitPortData& k = s.calKit.Port[1];
            k.LoadDataOn = k.ShortOpenDataOn = true;
            for (int r = 0; r < kStandardTableRows; ++r) {
                const double f = 1e6 + r * 30e6, a = 2e-10 * f;
                k.LoadTable[r] = {f, float(0.02 * std::cos(a)), float(-0.01 + 0.015 * std::sin(a))};
                k.ShortTable[r] = {f, float(-0.99 * std::cos(a)), float(0.99 * std::sin(a))};
                k.OpenTable[r] = {f, float(0.995 * std::cos(-a)), float(0.995 * std::sin(-a))};
            }
        }
        StandardData& d = s.calStore.Std;
        ErrorTermSet& e = s.errorTerms;
        for (int k = 0; k < kMaxPlanPoints; ++k) {
            const double ph = -0.0007 * k;
            const PortTerms t1{cd(0.02, -0.015), std::polar(0.08, 0.3 + ph), std::polar(0.9, ph)};
            const PortTerms t2{cd(-0.01, 0.02), std::polar(0.06, 1 + ph), std::polar(0.85, ph)};
            Set(d.StdLoadP1, k, Reflect(t1, {0.01, 0.002}));
            Set(d.StdShortP1, k, Reflect(t1, std::polar(0.99, 3.1 + 2 * ph)));
            Set(d.StdOpenP1, k, Reflect(t1, std::polar(0.995, 2 * ph)));
            Set(d.StdLoadP2, k, Reflect(t2, {-0.008, 0.004}));
            Set(d.StdShortP2, k, Reflect(t2, std::polar(0.985, 3.12 + 2 * ph)));
            Set(d.StdOpenP2, k, Reflect(t2, std::polar(0.99, 0.01 + 2 * ph)));
            Set(d.StdThruS11, k, {0.05, -0.02 + 1e-6 * k});
            Set(d.StdThruS22, k, {-0.03 + 1e-6 * k, 0.04});
            RatioArray* leaks[] = {&d.StdOpenS21, &d.StdShortS21,    &d.StdShortOpenS21,
                                   &d.StdLoadS21, &d.StdOpenS12,     &d.StdShortS12,
                                   &d.StdLoadS12, &d.StdShortOpenS12};
            for (int j = 0; j < 8; ++j)
                Set(*leaks[j], k, std::polar(1e-4 * (1 + 0.1 * j), 0.7 * j + 3 * ph));
            Set(e.EtfRe, e.EtfIm, k, std::polar(0.8, 3 * ph));
            Set(e.EtrRe, e.EtrIm, k, std::polar(0.78, 3 * ph + 0.01));
            Set(e.ExfRe, e.ExfIm, k, {2e-5, -1e-5});
            Set(e.ExrRe, e.ExrIm, k, {-1e-5, 3e-5});
            Set(e.Exf0Re, e.Exf0Im, k, {1e-5, 0});
            Set(e.Exr0Re, e.Exr0Im, k, {0, -1e-5});
        }
        // Standards never measured (CDiv's floor at work) at the first
        // point, the last, and either side of where the plan would split
        // into halves, thirds or quarters.
        for (int k : {0, 2500, 2501, 3333, 3334, 5000, 5001, 7501, 10000}) {
            Set(d.StdLoadP1, k, 0);
            Set(d.StdShortP1, k, 0);
            Set(d.StdOpenP1, k, 0);
            Set(d.StdOpenP2, k, 0);
        }
    }

    void Run(PlanSolve solve, int threads) {
        if (solve == PlanSolve::OnePort)
            SolveOnePort(S(), threads);
        else
            Solve12TermTwoKits(S(), threads);
    }

    std::uint64_t Outcome() {
        const Session& s = S();
        Digest d;
        const auto array = [&](const PlanArray<double>& a) {
            for (double v : a)
                d.Value(v);
        };
        const ErrorTermSet& e = s.errorTerms;
        for (const auto* a :
             {&e.EdfRe,   &e.EdfIm,   &e.ErfRe,   &e.ErfIm,   &e.EsfRe,   &e.EsfIm,
              &e.ExfRe,   &e.ExfIm,   &e.EtfRe,   &e.EtfIm,   &e.EdrRe,   &e.EdrIm,
              &e.ErrRe,   &e.ErrIm,   &e.EsrRe,   &e.EsrIm,   &e.ExrRe,   &e.ExrIm,
              &e.EtrRe,   &e.EtrIm,   &e.ElfRe,   &e.ElfIm,   &e.ElrRe,   &e.ElrIm,
              &e.Exf0Re,  &e.Exf0Im,  &e.Exr0Re,  &e.Exr0Im,  &e.ExfK1Re, &e.ExfK1Im,
              &e.ExrK1Re, &e.ExrK1Im, &e.ExfK2Re, &e.ExfK2Im, &e.ExrK2Re, &e.ExrK2Im})
            array(*a);
        const StandardData& st = s.calStore.Std;
        for (const RatioArray* r : {&st.StdLoadS21, &st.StdLoadS12}) {
            array(r->Re);
            array(r->Im);
        }
        d.Value(s.calibration.CalDone);
        for (const auto& m : host.messages)
            d.Text(m.text);
        return d.Result();
    }
};

const LargeCase kLargeCases[] = {
    {"one-port, offset lossy kit", PlanSolve::OnePort, true, false, false, false, false, 0,
     0xb0e227d678d952f8ULL},
    {"one-port, start-up kit", PlanSolve::OnePort, false, false, false, false, false, 0,
     0xf70d18ae632170daULL},
    {"one-port, tables", PlanSolve::OnePort, true, false, true, false, false, 0,
     0x6f49a9ccab0fe664ULL},
    {"one-port, CW", PlanSolve::OnePort, true, false, false, true, false, 0, 0x10379fc7bfff7418ULL},
    {"one-port, server", PlanSolve::OnePort, true, false, false, false, true, 0,
     0xbe9c6b265be930a8ULL},
    {"two kits, offset lossy", PlanSolve::TwoKits, true, false, false, false, false, 0,
     0xdaec3df5916ad469ULL},
    {"two kits, the same kit", PlanSolve::TwoKits, true, true, false, false, false, 0,
     0x2c0290390d9686b2ULL},
    {"two kits, start-up kits, isolation step last", PlanSolve::TwoKits, false, false, false, false,
     false, 2, 0xeb21f85fd0caf934ULL},
    {"two kits, enhanced isolation", PlanSolve::TwoKits, true, false, false, false, false, 1,
     0xa3ab0e4c9503005eULL},
    {"two kits, tables", PlanSolve::TwoKits, true, false, true, false, false, 0,
     0xff855428c6d50046ULL},
    {"two kits, server", PlanSolve::TwoKits, true, false, false, false, true, 0,
     0xe27bac445d7ca08fULL},
};

// One to four threads split the plan at different points; the cases whose
// points must stay on one thread (server, tables) stay the same too.
TEST_F(LargePlanSolveTest, EveryCaseSolvesAsRecordedOnAnyNumberOfThreads) {
    for (const LargeCase& c : kLargeCases) {
        for (int threads = 1; threads <= kSolveThreads; ++threads) {
            session = std::make_unique<Session>(host, clock);
            host.messages.clear();
            Prepare(c);
            Run(c.solve, threads);
            const std::uint64_t got = Outcome();
            EXPECT_EQ(got, c.recorded)
                << c.name << ", " << threads << " threads: 0x" << std::hex << got;
        }
    }
}

// Points are solved two at a time; where one of the pair overflows (CDiv's
// arithmetic error), each point still gets exactly the terms it gets solved
// on its own, and so does its neighbour.
TEST_F(LargePlanSolveTest, OverflowingPointsGetTheTermsOfAPointSolvedAlone) {
    const LargeCase c{"overflow", PlanSolve::OnePort, true, false, false, false, false, 0, 0};
    Prepare(c);
    Plan(1e6, 2e7, 301);
    StandardData& d = S().calStore.Std;
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Set(d.StdLoadP1, 10, {inf, 0});         // the first of a pair
    Set(d.StdOpenP1, 21, {0.5, nan});       // the second of a pair
    Set(d.StdShortP1, 300, {1e300, 1e300}); // the last point, on its own
    SolveOnePort(S());

    const ErrorTermSet& e = S().errorTerms;
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (int k = 0; k < 301; ++k) {
        const OnePortTerms alone = SolveThreeStandards(
            S(), Cx{d.StdLoadP1.Re[k], d.StdLoadP1.Im[k]},
            Cx{d.StdShortP1.Re[k], d.StdShortP1.Im[k]}, Cx{d.StdOpenP1.Re[k], d.StdOpenP1.Im[k]},
            ModelStandards(S(), S().calKit.Port[1], k + 1, kOnePortMinOpenC));
        const double want[] = {alone.ed.re, alone.ed.im, alone.es.re,
                               alone.es.im, alone.er.re, alone.er.im};
        const double got[] = {e.EdfRe[k], e.EdfIm[k], e.EsfRe[k],
                              e.EsfIm[k], e.ErfRe[k], e.ErfIm[k]};
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(bits(got[t]), bits(want[t])) << "index " << k << ", term " << t;
    }
    EXPECT_EQ(e.EdfRe[10], 1e-6); // CDiv's stand-in
}

} // namespace
} // namespace vesk::test
