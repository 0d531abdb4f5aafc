// The two-port point path (averaging, crosstalk, twelve-term correction,
// reference planes, conversion, routing and formatting) gives exactly the
// numbers it gave before it was made faster: digests of every formatted,
// plotted and corrected value, recorded from the earlier code, over a table
// of display plans.
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "measure/MeasureFixture.h"
#include "measure/MeasureState.h"
#include "measure/PointProcessors.h"
#include "support/Digest.h"

#include <cmath>
#include <string>

namespace vesk::test {
namespace {

// One row of the plan table: the display settings written to channels 1 to 4 before the sweeps,
// and the digest the point path must reproduce for them. Element 0 of each array goes to channel 1
// and element 3 to channel 4.
struct DisplayPlan {
    const char* name;
    const char* layout;
    const char* params[4];
    const char* formats[4];
    const char* units[4];
    const char* mode; // display mode
    const char* math; // memory maths
    bool memory;      // channels 1 and 2 hold a memory trace
    int smoothing;    // percent, 0 off
    bool convertZo;
    // The digest Outcome must return for this plan. On a mismatch the test prints the new value in
    // hex, so an intended change can be recorded from the failure message.
    std::uint64_t recorded;
};

// Drives the point path directly: Prepare fills the session for one plan, Sweep feeds three sweeps
// of raw ratios point by point, and Outcome folds every result into one digest. These three must
// run in that order on a fresh Session.
class RecordedSweepTest : public MeasureTest {
protected:
    // 301 points, indexed 0 to 300 in the error-term and raw arrays, so the plan stops at 1e6 +
    // 300 × 2e7 = 6.001 GHz.
    static constexpr int kPoints = 301;

    void Prepare(const DisplayPlan& d) {
        Session& s = S();
        SweepPlan& plan = s.sweepPlan;
        plan.NumPoints = kPoints;
        plan.StartFreq = 1e6;
        plan.StepFreq = 2e7;
        // Derived rather than written out, so the stop frequency always agrees with start, step
        // and count.
        plan.StopFreq = plan.StartFreq + (kPoints - 1) * plan.StepFreq;
        plan.AverageCount = 2; // the third sweep drops the first from the mean
        plan.SmoothingOn = d.smoothing > 0;
        // Narrowed to int16; the table only uses 0, 3 and 5 percent.
        plan.SmoothingPercent = static_cast<std::int16_t>(d.smoothing);
        s.zo.ConvertZoOn = d.convertZo;
        // The 75 ohm system impedance only takes effect in the one plan that sets convertZo.
        s.zo.SysZo = 75;
        ErrorTermSet& e = s.errorTerms;
        // Each term varies with the point through a = 0.01 k, which runs from 0 to 3 rad across
        // the plan, so no two points share a term set. The transmission terms turn three times
        // faster, at 3a.
        for (int k = 0; k < kPoints; ++k) {
            const double a = 0.01 * k;
            // The comma operator puts the real and imaginary assignments of one term on a single
            // line.
            e.EdfRe[k] = 0.02 * std::cos(a), e.EdfIm[k] = 0.01 * std::sin(a);
            e.ErfRe[k] = 0.9, e.ErfIm[k] = -0.1 * std::sin(a);
            e.EsfRe[k] = 0.05, e.EsfIm[k] = 0.02;
            e.EtfRe[k] = 0.8 * std::cos(3 * a), e.EtfIm[k] = -0.8 * std::sin(3 * a);
            e.ElfRe[k] = 0.03, e.ElfIm[k] = 0.04;
            e.EdrRe[k] = -0.01, e.EdrIm[k] = 0.015;
            e.ErrRe[k] = 0.85 * std::cos(a), e.ErrIm[k] = 0.85 * std::sin(a);
            e.EsrRe[k] = -0.03, e.EsrIm[k] = 0.01;
            e.EtrRe[k] = 0.78 * std::cos(3 * a), e.EtrIm[k] = -0.78 * std::sin(3 * a);
            e.ElrRe[k] = 0.025, e.ElrIm[k] = -0.02;
            // Only the real part of Exf0 and the imaginary part of Exr0 are set. The other
            // isolation arrays keep what a fresh Session gives them.
            e.Exf0Re[k] = 1e-5, e.Exr0Im[k] = 2e-5;
            // A point with terms that were never set: CDiv's floor at work.
            if (k == 150) e.ErfRe[k] = e.ErfIm[k] = e.EtrRe[k] = e.EtrIm[k] = 0;
        }
        ReferencePlanes& rp = s.refPlanes;
        // A chained assignment gives the S11, S21 and S22 planes the same 0.01.
        rp.RefPlaneS11 = rp.RefPlaneS21 = rp.RefPlaneS22 = 0.01;
        rp.RefPlaneS12 = 0; // no plane, whatever the delay holds
        rp.RefDelayS11 = 3.3e-11, rp.RefDelayS21 = 1.7e-10;
        rp.RefDelayS12 = 2.5e-11, rp.RefDelayS22 = -4e-11;
        // The strings go in as the table holds them, including the empty layout and the unknown
        // parameter and format names in the last two plans.
        s.display.DisplayLayout = d.layout;
        s.display.DisplayMode = d.mode;
        s.display.MemoryMath = d.math;
        // Channels are numbered from 1, so channel c takes element c - 1 of each plan array.
        for (int c = 1; c <= 4; ++c) {
            DisplayRecord& r = s.display.Channel[c];
            r.Parameter = d.params[c - 1];
            r.Format = d.formats[c - 1];
            r.Units = d.units[c - 1];
            // Only channels 1 and 2 get a valid memory, and only in memory plans, so channels 3
            // and 4 always show data alone.
            r.MemValid = d.memory && c <= 2;
            for (int i = 1; i <= kPoints; ++i) {
                // Memory is filled on every channel and on points 1 to 301, whether or not it is
                // valid. The plane-1 value falls by 0.001 per point, from 0.299 at i = 1 down to
                // about -0.001 at i = 301.
                s.traces.MemoryData(c, i, 1) = 0.3 - 0.001 * i;
                // At channel 2, point 7 the plane-2 value is set to 0, so that memory sample is
                // 0.293 + 0j, and the memory maths meets a zero imaginary part there.
                s.traces.MemoryData(c, i, 2) = (c == 2 && i == 7) ? 0 : 0.002 * i;
            }
        }
    }

    // Three sweeps of measured-looking raw ratios through the point path.
    void Sweep(int sweep) {
        // The raw arrays are overwritten on every sweep, so after three sweeps they hold sweep 2's
        // inputs.
        MeasuredSParams& m = S().measured;
        for (int k = 0; k < kPoints; ++k) {
            // The phase moves 0.013 rad per point and 0.2 rad per sweep, so the three sweeps
            // differ and the averaging has distinct values to combine.
            const double ph = 0.013 * k + 0.2 * sweep;
            // The S11 magnitude also grows with each sweep: 0.30, 0.31 and 0.32 for sweeps 0, 1
            // and 2.
            const cd s11 = std::polar(0.3 + 0.01 * sweep, ph), s21 = std::polar(0.5, -2 * ph);
            const cd s12 = std::polar(0.48, -2 * ph + 0.1), s22 = std::polar(0.2, 3 * ph);
            m.RawS11Re[k] = s11.real(), m.RawS11Im[k] = s11.imag();
            m.RawS21Re[k] = s21.real(), m.RawS21Im[k] = s21.imag();
            m.RawS12Re[k] = s12.real(), m.RawS12Im[k] = s12.imag();
            m.RawS22Re[k] = s22.real(), m.RawS22Im[k] = s22.imag();
            // On the imaginary axis and at the origin: the phase guard.
            if (k == 40) m.RawS11Re[k] = m.RawS21Re[k] = 0.02;
            // At point 41, S22 becomes -0.01 - 0.01j.
            if (k == 41) m.RawS22Re[k] = m.RawS22Im[k] = -0.01;
            // Each point is corrected right after its raw values are written, in order from k = 0
            // to 300, with no gap between sweeps.
            CorrectAllPoint(S(), k);
        }
    }

    // Every formatted, smoothed, corrected and plotted value goes into one 64-bit digest, in a
    // fixed order. A change in any single value, or in the number or routing of plotted points, is
    // therefore expected to change the result.
    std::uint64_t Outcome() {
        const Session& s = S();
        Digest d;
        for (int c = 1; c <= 4; ++c)
            for (int i = 0; i <= kPoints; ++i)
                for (int plane = 1; plane <= 2; ++plane) {
                    d.Value(s.traces.DisplayData(c, i, plane));
                    d.Value(s.traces.DisplayComplex(c, i, plane));
                    d.Value(s.traces.SmoothedData(c, i, plane));
                }
        const MeasuredSParams& m = s.measured;
        // All eight corrected arrays are included, plus two of sweep 2's raw arrays.
        for (const auto* a : {&m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im, &m.CorrS12Re,
                              &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im, &m.RawS11Re, &m.RawS12Im})
            for (int k = 0; k < kPoints; ++k)
                d.Value((*a)[k]);
        // graph.points holds every point the path plotted. Pane and trace are digested along with
        // both values, so a change in routing shows up as well as a change in value.
        for (const auto& p : graph.points) {
            d.Value(p.point), d.Value(p.pane), d.Value(p.trace);
            d.Value(p.value), d.Value(p.value2);
        }
        return d.Result();
    }
};

// The last two plans carry the same recorded digest, so an unknown parameter and format set and an
// empty layout must leave exactly the same outputs.
const DisplayPlan kPlans[] = {
    {"four formats",
     "all",
     {"S11", "S21", "S22", "S12"},
     {"LogMag", "Phase", "Smith", "Group Delay"},
     {"dB", "deg", "U", "ns"},
     "Data",
     "Subtract",
     false,
     0,
     false,
     0xb1481cff495e29eeULL},
    {"milli-units",
     "all",
     {"S11", "S21", "S12", "S22"},
     {"SWR", "Polar linear", "LinMag", "Real"},
     {"mU", "mU", "U", "mU"},
     "Data",
     "Subtract",
     false,
     0,
     false,
     0x664f69497e20605dULL},
    {"one-two",
     "one-two",
     {"S22", "S11", "S21", "S12"},
     {"Imag", "Group Delay", "LogMag", "Phase"},
     {"mU", "ps", "dB", "deg"},
     "Data",
     "Subtract",
     false,
     0,
     false,
     0x49a8650d58b1dad2ULL},
    {"three-four",
     "three-four",
     {"S11", "S11", "S21", "S11"},
     {"LogMag", "LogMag", "Group Delay", "Polar linear"},
     {"dB", "dB", "us", "U"},
     "Data",
     "Subtract",
     false,
     0,
     false,
     0xb2b4d1b63e805b45ULL},
    {"memory divide",
     "all",
     {"S11", "S21", "S22", "S12"},
     {"LogMag", "Phase", "Smith", "LogMag"},
     {"dB", "deg", "U", "dB"},
     "Memory+",
     "Divide",
     true,
     0,
     false,
     0xdb6702e99caa6c54ULL},
    {"memory plus",
     "all",
     {"S21", "S11", "S22", "S12"},
     {"Real", "Smith", "SWR", "Imag"},
     {"mU", "U", "U", "U"},
     "Memory+",
     "Plus",
     true,
     0,
     false,
     0x5adf464d432535f0ULL},
    {"memory subtract",
     "all",
     {"S12", "S22", "S11", "S21"},
     {"LogMag", "Group Delay", "Phase", "LinMag"},
     {"dB", "ns", "deg", "mU"},
     "Memory+",
     "Subtract",
     true,
     0,
     false,
     0x76552abc42f9db82ULL},
    {"memory kept apart",
     "all",
     {"S11", "S21", "S22", "S12"},
     {"LogMag", "Phase", "Smith", "LogMag"},
     {"dB", "deg", "U", "dB"},
     "Data+",
     "Divide",
     true,
     0,
     false,
     0x9b00d0ed919e8ef9ULL},
    {"one, smoothed",
     "one",
     {"S12", "S21", "S22", "S11"},
     {"LogMag", "Phase", "Smith", "LogMag"},
     {"dB", "deg", "U", "dB"},
     "Data",
     "Subtract",
     false,
     5,
     false,
     0x136c01114734e602ULL},
    {"smoothed four",
     "all",
     {"S11", "S21", "S22", "S12"},
     {"Phase", "LogMag", "SWR", "Group Delay"},
     {"deg", "dB", "U", "ps"},
     "Data",
     "Subtract",
     false,
     3,
     true,
     // Recorded again when the conversion to 75 ohm moved to the S domain: it
     // agrees with the former S -> Z -> S to within 1e-15 here, which moves a
     // few printed last digits.
     0xa5ae0eb58aa2707bULL},
    {"nothing to show",
     "all",
     {"S21", "S12", "S33", "S11"},
     {"Smith", "SWR", "LogMag", "Foo"},
     {"U", "U", "dB", "dB"},
     "Data",
     "Subtract",
     false,
     0,
     false,
     0x74b44ca6dc17abfaULL},
    {"damaged layout",
     "",
     {"S11", "S21", "S22", "S12"},
     {"LogMag", "Phase", "Smith", "LogMag"},
     {"dB", "deg", "U", "dB"},
     "Data",
     "Subtract",
     false,
     0,
     false,
     0x74b44ca6dc17abfaULL},
};

TEST_F(RecordedSweepTest, EveryPlanFormatsAsRecorded) {
    for (const DisplayPlan& plan : kPlans) {
        // Each plan gets a fresh Session so nothing carries over from the previous plan. The graph
        // belongs to the fixture and outlives the session, so it is attached again and its points
        // are cleared.
        session = std::make_unique<Session>(host, clock);
        session->measure.Graph = &graph;
        graph.points.clear();
        Prepare(plan);
        // With AverageCount 2, three sweeps are enough to reach the point where the oldest sweep
        // leaves the mean.
        for (int sweep = 0; sweep < 3; ++sweep)
            Sweep(sweep);
        const std::uint64_t got = Outcome();
        // The failure message names the plan and prints the digest it got in hex.
        EXPECT_EQ(got, plan.recorded) << plan.name << ": 0x" << std::hex << got;
    }
}

} // namespace
} // namespace vesk::test
