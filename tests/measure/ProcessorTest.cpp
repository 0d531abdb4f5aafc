/*
 * Tests for the point readers and processors. Each test queues instrument bytes on a fake driver,
 * runs a reader or processor on the session state, and checks the ratios, corrections, counters,
 * panels, beeps and redraws that result. The fixture attaches the fake driver, opens the link
 * through it, fills the receiver filter tables, sets a 101-point plan from 100 MHz in 10 MHz
 * steps, and loads ideal error terms. Bytes must be queued before each call, because the
 * processors only take points whose bytes are already waiting.
 */
#include "measure/PointProcessors.h"
#include "measure/PointReaders.h"

#include "MeasureFixture.h"
#include "core/Matrix2.h"
#include "core/NumericFlavour.h"
#include "core/PointArrays.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/Receivers.h"
#include "instrument/UsbLink.h"
#include "measure/MeasureState.h"
#include "support/FakeFtDriver.h"

#include <cmath>

namespace vesk::test {
namespace {

// Receiver words as the instrument sends them: value x samples x 262144 /
// 8.192, little-endian 32-bit.
std::string Word(double value, int bandwidthIndex) {
    // The factor 262144 / 8.192 is 32000, so a word is value x samples x 32000; for example, value
    // 0.5 with 10 samples gives 160000.
    const double samples = BandwidthTable[bandwidthIndex].samples;
    // Rounds to the nearest integer before narrowing to 32 bits, so values very close to an
    // integer code still decode to that code.
    const auto w = static_cast<std::int32_t>(std::llround(value * samples * 262144 / 8.192));
    std::string s;
    // Emits the least significant byte first: w = 0x01020304 goes out as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        s.push_back(static_cast<char>((static_cast<std::uint32_t>(w) >> (8 * i)) & 0xFF));
    return s;
}

// One direction's record: a0, a3, b0, b3.
std::string Record(cd a0, cd a3, cd b0, cd b3, int bw = 0) {
    std::string s;
    // Each receiver gives its real word and then its imaginary word, so a record is 4 x 2 x 4 = 32
    // bytes, the size the two-port gate below expects per direction.
    for (cd v : {a0, a3, b0, b3})
        s += Word(v.real(), bw) + Word(v.imag(), bw);
    return s;
}

// Four raw sample blocks whose samples are the integer pattern p[n] times
// the receiver's factor: a period of 8 samples, so the demodulation sees a
// tone, and ratios of receivers are the ratios of their factors.
std::string RawRecord(double a0, double a3, double b0, double b3) {
    // Eight samples of one cycle of a tone, with a symmetric second half, so every receiver block
    // has the same shape and only its scale differs.
    static const int pattern[8] = {9000, 4000, -3000, -8000, -9000, -4000, 3000, 8000};
    std::string s;
    for (double factor : {a0, a3, b0, b3})
        for (int n = 0; n < 32; ++n) {
            // Each block holds 32 samples (four periods) of 4 bytes, 128 bytes in all; factor 4 at
            // n = 0 gives 4 x 9000 = 36000.
            const auto w = static_cast<std::int32_t>(std::lround(factor * pattern[n % 8]));
            for (int i = 0; i < 4; ++i)
                s.push_back(static_cast<char>((static_cast<std::uint32_t>(w) >> (8 * i)) & 0xFF));
        }
    return s;
}

class ProcessorTest : public MeasureTest {
protected:
    // Shares the fixture's clock, so time-outs inside the fake driver advance the same time the
    // code under test reads.
    FakeFtDriver driver{clock};

    ProcessorTest() {
        // The driver must be attached before OpenUSB so that the open goes through the fake and
        // succeeds.
        S().usbLink.driver = &driver;
        EXPECT_EQ(OpenUSB(S(), kUsbSeriesDescription), "OK");
        S().usbLink.InstrumentFound = true;
        InitFilterTables(S().receiverFilter);
        S().sweepPlan.NumPoints = 101;
        S().sweepPlan.StartFreq = 100e6;
        S().sweepPlan.StepFreq = 10e6;
        S().display.DisplayLayout = "all";
        // Ideal terms make the corrections pass the raw ratios through unchanged, which the
        // two-port identity test depends on.
        IdealTerms();
    }

    // Sets the tracking terms and the UtTrans term to 1 at every plan point, and the entries at
    // indexes 1 and 5 of both boxes to 1; all other terms are left as they are.
    void IdealTerms() {
        ErrorTermSet& e = S().errorTerms;
        for (int k = 0; k < kMaxPlanPoints; ++k)
            e.ErfRe[k] = e.EtfRe[k] = e.ErrRe[k] = e.EtrRe[k] = 1;
        for (auto* b : {&e.UtBox1, &e.UtBox2}) {
            for (int k = 0; k < kMaxPlanPoints; ++k)
                (*b)[1][k] = (*b)[5][k] = 1; // 11 and 22
        }
        for (int k = 0; k < kMaxPlanPoints; ++k)
            e.UtTransRe[k] = 1;
    }

    // A forward record giving S11m = s11 and S21m = s21 (a0 = 1).
    void QueueForward(cd s11, cd s21) { driver.Queue(Record(1, 0.1, s11, s21)); }
    // A reverse record giving S22m = s22 and S12m = s12 (a3 = 1).
    void QueueReverse(cd s22, cd s12) { driver.Queue(Record(0.1, 1, s12, s22)); }

    // Rebuilds a complex value from the split real and imaginary arrays at point k.
    cd Raw11(int k) { return {S().measured.RawS11Re[k], S().measured.RawS11Im[k]}; }
    cd Corr11(int k) { return {S().measured.CorrS11Re[k], S().measured.CorrS11Im[k]}; }
    cd Corr21(int k) { return {S().measured.CorrS21Re[k], S().measured.CorrS21Im[k]}; }
};

// b0 / a0 is (0.4 + 0.3i) / (0.8 + 0.6i) = 0.5. The forward a3 of (9, 9) is in the record but is
// not part of either forward ratio.
TEST_F(ProcessorTest, ForwardAndReverseReadersFormTheRatios) {
    driver.Queue(Record(cd(0.8, 0.6), cd(9, 9), cd(0.4, 0.3), cd(-0.1, 0.2)));
    double r[4] = {};
    ASSERT_TRUE(ReadPointForward(S(), r[0], r[1], r[2], r[3], 0, 0));
    ExpectNear(cd(0.4, 0.3) / cd(0.8, 0.6), r[0], r[1], 1e-4, "S11m = b0 / a0");
    ExpectNear(cd(-0.1, 0.2) / cd(0.8, 0.6), r[2], r[3], 1e-4, "S21m = b3 / a0");
    driver.Queue(Record(cd(9, 9), cd(0.5, -0.5), cd(0.2, 0.1), cd(0.3, 0)));
    ASSERT_TRUE(ReadPointReverse(S(), r[0], r[1], r[2], r[3], 0, 0));
    ExpectNear(cd(0.3, 0) / cd(0.5, -0.5), r[0], r[1], 1e-4, "S22m = b3 / a3");
    ExpectNear(cd(0.2, 0.1) / cd(0.5, -0.5), r[2], r[3], 1e-4, "S12m = b0 / a3");
    // Both 32-byte records must be consumed whole, and none of the values reaches an overload
    // limit.
    EXPECT_TRUE(driver.incoming.empty());
    EXPECT_EQ(host.beepCount, 0);
}

// The full reader takes a forward and a reverse record back to back and solves out the a3 and a0
// leakage that the switch terms cause.
TEST_F(ProcessorTest, FullReaderRemovesTheSwitchTermsAndRawReaderKeepsReceivers) {
    // Forward: a0, a3 (switch term leakage), b0, b3; reverse likewise.
    const cd a0(1, 0.1), a3(0.05, 0.02), b0(0.3, -0.2), b3(0.4, 0.3);
    const cd ra0(0.04, -0.01), ra3(0.9, 0.2), rb0(0.35, 0.25), rb3(-0.2, 0.1);
    driver.Queue(Record(a0, a3, b0, b3) + Record(ra0, ra3, rb0, rb3));
    double s[8];
    ASSERT_TRUE(ReadPointFull(S(), s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], 0, 0));
    // d is the shared denominator of the switch-term solution; with no leakage (a3 = ra0 = 0) it
    // is 1, and the results reduce to the plain ratios.
    const cd d = 1.0 - (ra0 / ra3) * (a3 / a0);
    ExpectNear((b0 / a0 - (rb0 / ra3) * (a3 / a0)) / d, s[0], s[1], 1e-4, "S11");
    ExpectNear((b3 / a0 - (rb3 / ra3) * (a3 / a0)) / d, s[2], s[3], 1e-4, "S21");
    ExpectNear((rb0 / ra3 - (b0 / a0) * (ra0 / ra3)) / d, s[4], s[5], 1e-4, "S12");
    ExpectNear((rb3 / ra3 - (b3 / a0) * (ra0 / ra3)) / d, s[6], s[7], 1e-4, "S22");

    driver.Queue(Record(a0, a3, b0, b3) + Record(ra0, ra3, rb0, rb3));
    std::array<double, 16> rx{};
    ASSERT_TRUE(ReadPointRaw(S(), rx, 0, 0));
    // The raw reader orders each direction as a0, b0, a3, b3, which differs from the wire order
    // a0, a3, b0, b3.
    const cd order[8] = {a0, b0, a3, b3, ra0, rb0, ra3, rb3}; // a0, b0, a3, b3
    for (int i = 0; i < 8; ++i)
        ExpectNear(order[i], rx[2 * i], rx[2 * i + 1], 4e-5);
}

// Port 2 overload in the single-direction readers sits just above 4.99. The full reader compares
// |re| + |im| with 4.5, so (3, 2), with a magnitude of only 3.61, still overloads.
TEST_F(ProcessorTest, OverloadLimits) {
    struct Case {
        cd b0, b3;
        bool full;
        std::string panel;
        int beeps;
    } cases[] = {
        {0.1, 4.99, false, "", 0}, // exactly the limit
        {0.1, 4.9901, false, "Port 2 Overload!", 1},
        {cd(3, 2), 0.1, true, "Port 1 Overload!", 1},       // sum 5 > 4.5, magnitude 3.61
        {cd(2.25, 2.25), 0.1, true, "", 0},                 // sum 4.5
        {cd(3, 2), cd(-4, 1), true, "Port 1 Overload!", 1}, // both: one beep, port 1 last
    };
    for (const Case& c : cases) {
        // The panel, beep count and overload timer are reset before each case, so every case is
        // judged alone.
        host.panels[3].clear();
        host.beepCount = 0;
        host.SetTimerEnabled(TimerId::Timer2, false);
        double s[8];
        if (c.full) {
            driver.Queue(Record(1, 0.1, c.b0, c.b3) + Record(0.1, 1, 0.1, 0.1));
            ASSERT_TRUE(ReadPointFull(S(), s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], 0, 0));
        } else {
            driver.Queue(Record(1, 0.1, c.b0, c.b3));
            ASSERT_TRUE(ReadPointForward(S(), s[0], s[1], s[2], s[3], 0, 0));
            // An overloaded point still returns its ratio: S21m is b3 / a0 = b3 with a0 = 1.
            EXPECT_NEAR(s[2], c.b3.real(), 1e-4); // the data are kept
        }
        // When both ports overload, the port 1 text is the one left on the panel, yet only one
        // beep is given.
        EXPECT_EQ(host.panels[3], c.panel) << c.b0 << c.b3;
        EXPECT_EQ(host.beepCount, c.beeps) << c.b0 << c.b3;
        // The overload timer is switched on exactly when a beep was given.
        EXPECT_EQ(host.TimerEnabled(TimerId::Timer2), c.beeps > 0);
    }
    // An overload on every point beeps only while the overload timer is off.
    host.beepCount = 0;
    host.SetTimerEnabled(TimerId::Timer2, false);
    // The first overloaded read beeps and enables the timer; the next two find the timer running
    // and stay silent, so the count stays at 1.
    for (int i = 0; i < 3; ++i) {
        double s[4];
        // In reverse, b0 = 5.2i belongs to port 1, which gives the port 1 text.
        driver.Queue(Record(cd(0.01, 0), 0.1, cd(0, 5.2), 0.1));
        ASSERT_TRUE(ReadPointReverse(S(), s[0], s[1], s[2], s[3], 0, 0));
    }
    EXPECT_EQ(host.panels[3], "Port 1 Overload!");
    EXPECT_EQ(host.beepCount, 1);
}

TEST_F(ProcessorTest, RawSampleBlocksAtLowFrequency) {
    // Points at or below 900 kHz: four 128-byte blocks per direction.
    driver.Queue(RawRecord(4, 3, 2, -1));
    driver.Queue(Record(1, 0.1, 0.25, 0.5)); // the next point follows directly
    double s[4];
    ASSERT_TRUE(ReadPointForward(S(), s[0], s[1], s[2], s[3], 0, 1));
    // With the same pattern in every block, the ratios are exact ratios of the factors: 2 / 4 =
    // 0.5 and -1 / 4 = -0.25, hence the 1e-9 tolerance.
    ExpectNear(0.5, s[0], s[1], 1e-9, "b0 / a0");
    ExpectNear(-0.25, s[2], s[3], 1e-9, "b3 / a0");
    // The record queued after the blocks is left for the next point; read with lowFreq = 0 it
    // gives 0.25 / 1.
    ASSERT_TRUE(ReadPointForward(S(), s[0], s[1], s[2], s[3], 0, 0));
    ExpectNear(0.25, s[0], s[1], 1e-4);
}

TEST_F(ProcessorTest, ARecordCutShortIsNotDecoded) {
    S().measured.RawS11Re[0] = 42;
    // 21 of the 32 bytes: the reader reports failure and leaves its outputs untouched.
    driver.Queue(Record(1, 0.1, 0.2, 0.3).substr(0, 21));
    double s[4] = {7, 7, 7, 7};
    EXPECT_FALSE(ReadPointForward(S(), s[0], s[1], s[2], s[3], 0, 0));
    EXPECT_EQ(s[0], 7);
    EXPECT_EQ(s[3], 7);
    // The processor stores nothing for it and ends its call.
    driver.Queue(Record(1, 0.1, 0.2, 0.3).substr(0, 20));
    EXPECT_EQ(ProcessS11Point(S()), "OK");
    EXPECT_EQ(S().sweepControl.S11PointIndex, 1);
    EXPECT_EQ(S().measured.RawS11Re[0], 42);
    EXPECT_TRUE(graph.points.empty());
}

TEST_F(ProcessorTest, GateAndQuota) {
    // 101 points: one per call; a call with 15 bytes waiting takes none.
    driver.Queue(std::string(15, '\0'));
    ProcessS11Point(S());
    EXPECT_EQ(S().sweepControl.S11PointIndex, 0);
    driver.incoming.clear();
    for (int i = 0; i < 3; ++i)
        QueueForward(0.1 * i, 0);
    // With 101 points the quota is one point per call, so two of the three queued records are left
    // waiting.
    ProcessS11Point(S());
    EXPECT_EQ(S().sweepControl.S11PointIndex, 1);
    EXPECT_EQ(host.doEventsCount, 1); // one yield per point

    struct Quota {
        int points, quota;
    } quotas[] = {{101, 1}, {150, 2}, {250, 2}, {350, 4}, {10001, 100}, {1, 1}};
    for (const Quota& q : quotas)
        EXPECT_EQ(PointQuota(q.points), q.quota) << q.points;

    // 150 points: two per call.
    S().sweepPlan.NumPoints = 150;
    S().sweepControl.S11PointIndex = 0;
    driver.incoming.clear();
    for (int i = 0; i < 5; ++i)
        QueueForward(0.1 * i, 0);
    ProcessS11Point(S());
    EXPECT_EQ(S().sweepControl.S11PointIndex, 2);
    // The second record of the call has s11 = 0.1 x 1 and lands at point 1.
    ExpectNear(0.1, Raw11(1).real(), Raw11(1).imag(), 1e-4);
}

TEST_F(ProcessorTest, GateRisesForRawSampleBlocks) {
    S().sweepPlan.LowFreqFlags[0] = 1;
    // A low-frequency point needs its raw blocks, so 255 waiting bytes are not enough to start it.
    driver.Queue(std::string(255, '\0'));
    ProcessAllPoint(S());
    EXPECT_EQ(S().sweepControl.PointIndex, 0);
    driver.incoming.clear();
    // The two-port gate for an ordinary point is 32 bytes.
    S().sweepPlan.LowFreqFlags[0] = 0;
    driver.Queue(std::string(31, '\0'));
    ProcessAllPoint(S());
    EXPECT_EQ(S().sweepControl.PointIndex, 0);
}

TEST_F(ProcessorTest, NeverPastTheLastPoint) {
    // The quota is two points a call, but only point 149 remains, so the call stops at the end of
    // the sweep.
    S().sweepPlan.NumPoints = 150; // two points a call
    S().sweepControl.PointIndex = 149;
    QueueForward(0.3, 0.2);
    QueueReverse(0.1, 0.2);
    driver.Queue("stray bytes after the sweep");
    ProcessAllPoint(S());
    EXPECT_EQ(S().sweepControl.PointIndex, 150);
    // The stray bytes after the last point are cleared from the receive queue, not left for a
    // later call.
    EXPECT_TRUE(driver.incoming.empty());
    ExpectNear(0.3, S().measured.CorrS11Re[149], S().measured.CorrS11Im[149], 1e-4);
    // Called again with the counter at the end, it takes nothing more.
    driver.Queue(Record(1, 1, 1, 1));
    ProcessS11S21Point(S());
    EXPECT_EQ(S().sweepControl.PointIndex, 150);
    EXPECT_TRUE(driver.incoming.empty());
}

TEST_F(ProcessorTest, TwoPortPointWithIdealTermsIsTheRawPoint) {
    S().sweepPlan.NumPoints = 3;
    // Channel 1 shows the real part of S21, so every DisplayData value should be 0.5.
    S().display.Channel[1].Parameter = "S21";
    S().display.Channel[1].Format = "Real";
    S().display.Channel[1].Units = "U";
    for (int p = 0; p < 3; ++p) {
        QueueForward(cd(0.1 * p, 0.2), cd(0.5, -0.1 * p));
        QueueReverse(cd(-0.2, 0.1 * p), cd(0.4, 0.05));
    }
    for (int call = 0; call < 3; ++call)
        ProcessAllPoint(S());
    EXPECT_EQ(S().sweepControl.PointIndex, 3);
    const MeasuredSParams& m = S().measured;
    for (int k = 0; k < 3; ++k) {
        ExpectNear(cd(0.1 * k, 0.2), m.CorrS11Re[k], m.CorrS11Im[k], 1e-4);
        ExpectNear(cd(0.5, -0.1 * k), m.CorrS21Re[k], m.CorrS21Im[k], 1e-4);
        ExpectNear(cd(-0.2, 0.1 * k), m.CorrS22Re[k], m.CorrS22Im[k], 1e-4);
        ExpectNear(cd(0.4, 0.05), m.CorrS12Re[k], m.CorrS12Im[k], 1e-4);
        EXPECT_NEAR(S().traces.DisplayData(1, k + 1, 1), 0.5, 1e-4);
    }
    // Only the last point of the sweep triggers a draw.
    EXPECT_EQ(graph.draws, 1); // the last point of the sweep
    EXPECT_EQ(host.doEventsCount, 3);
    EXPECT_EQ(host.panels[9], ""); // no averaging: the panel is left alone
}

TEST_F(ProcessorTest, RedrawWhenDueAndAveragesPanel) {
    S().sweepPlan.NumPoints = 3;
    // Four averagers, each set for 3 points and 4 sweeps, are created before any sweep.
    S().sweepPlan.AverageCount = 4;
    MeasureState& ms = S().measure;
    for (auto* a : {&ms.Aver1, &ms.Aver2, &ms.Aver3, &ms.Aver4}) {
        a->emplace();
        (*a)->init(3, 4);
    }
    std::vector<std::string> panel;
    for (int sweep = 1; sweep <= 5; ++sweep) {
        S().sweepControl.PointIndex = 0;
        for (int p = 0; p < 3; ++p) {
            QueueForward(0.1 * sweep, 0.5);
            QueueReverse(0.2, 0.3);
        }
        // A redraw is requested only during sweep 2; it adds one draw and is cleared afterwards.
        S().sweepControl.RedrawDue = sweep == 2;
        for (int call = 0; call < 3; ++call)
            ProcessAllPoint(S());
        panel.push_back(host.panels[9]);
    }
    // The averages count on panel 9 rises to 4 and then stays there.
    EXPECT_EQ(panel, (std::vector<std::string>{"Averages: 1", "Averages: 2", "Averages: 3",
                                               "Averages: 4", "Averages: 4"}));
    EXPECT_EQ(graph.draws, 6); // once per sweep, and once more when asked
    EXPECT_FALSE(S().sweepControl.RedrawDue);
    // The raw S11 is the mean of the last four sweeps: 0.2 .. 0.5.
    EXPECT_NEAR(Raw11(0).real(), 0.35, 1e-4);
}

TEST_F(ProcessorTest, OneParameterModesConvertEveryArray) {
    S().sweepPlan.NumPoints = 2;
    S().zo.ConvertZoOn = true;
    struct Case {
        float zo;
        bool externalMatch;
    } cases[] = {{50, false}, {75, false}, {75, true}};
    for (const Case& c : cases) {
        S().zo.SysZo = c.zo;
        S().zo.ExternalZoMatch = c.externalMatch;
        // The 99 marks CorrS21 so a test can see whether the conversion rewrote it.
        S().measured.CorrS21Re[0] = 99;
        S().sweepControl.S11PointIndex = 0;
        QueueForward(cd(0.2, 0.1), 0.3);
        ProcessS11Point(S());
        double e[8];
        // The expected values come from converting from 50 ohm to the case's Zo, with the three
        // unmeasured parameters set to 1e-6.
        ConvertToSystemZo(50, c.zo, 0.2, 0.1, 1e-6, 0, 1e-6, 0, 1e-6, 0, e[0], e[1], e[2], e[3],
                          e[4], e[5], e[6], e[7]);
        const MeasuredSParams& m = S().measured;
        // With an external match the recorded Zo stays 50 whatever SysZo is.
        EXPECT_EQ(m.ConvertedZo, c.externalMatch ? 50 : c.zo);
        if (c.externalMatch) {
            // An external match presents SysZo already: nothing converted.
            ExpectNear(cd(0.2, 0.1), m.CorrS11Re[0], m.CorrS11Im[0], 1e-4);
            EXPECT_EQ(m.CorrS21Re[0], 99);
        } else {
            ExpectNear(cd(e[0], e[1]), m.CorrS11Re[0], m.CorrS11Im[0], 1e-4);
            ExpectNear(cd(e[4], e[5]), m.CorrS21Re[0], m.CorrS21Im[0], 1e-12);
            ExpectNear(cd(e[2], e[3]), m.CorrS12Re[0], m.CorrS12Im[0], 1e-12);
            ExpectNear(cd(e[6], e[7]), m.CorrS22Re[0], m.CorrS22Im[0], 1e-12);
        }
    }
    // At 50 ohm the unmeasured parameters stay 1e-6.
    S().zo.SysZo = 50;
    S().zo.ExternalZoMatch = false;
    S().sweepControl.S11PointIndex = 0;
    QueueForward(cd(0.2, 0.1), 0.3);
    ProcessS11Point(S());
    EXPECT_NEAR(S().measured.CorrS22Re[0], 1e-6, 1e-15);
}

TEST_F(ProcessorTest, S11S21ModeUsesS11BeforeItsPlane) {
    S().sweepPlan.NumPoints = 2;
    ErrorTermSet& e = S().errorTerms;
    // s11c = 0.3 / (1 + 0.2 x 0.3) is about 0.283, and S21 expected is 0.5 / (1 + 0.283 x 0.2),
    // taken before the plane rotation.
    e.EsfRe[0] = 0.2; // source match matters for the transmission
    S().refPlanes.RefPlaneS11 = 0.1;
    S().refPlanes.RefDelayS11 = 1e-9;
    S().display.DisplayLayout = "one";
    S().display.Channel[1].Parameter = "S11";
    S().display.Channel[1].Format = "Real";
    QueueForward(cd(0.3, 0), cd(0.5, 0));
    ProcessS11S21Point(S());
    // S11 corrected by the one-port model, S21 by the enhanced response with
    // the S11 of before the rotation.
    const cd s11c = cd(0.3, 0) / (1.0 + 0.2 * cd(0.3, 0));
    ExpectNear(cd(0.5, 0) / (1.0 + s11c * 0.2), Corr21(0).real(), Corr21(0).imag(), 1e-4);
    EXPECT_NEAR(std::abs(Corr11(0)), std::abs(s11c), 1e-4);
    // The reference plane and delay keep the magnitude but turn the phase by more than 0.5 rad.
    EXPECT_GT(std::abs(std::arg(Corr11(0)) - std::arg(s11c)), 0.5); // rotated
    // Without de-embedding the S11 point is routed twice.
    EXPECT_EQ(graph.points.size(), 2u);
    // This one-direction processor advances the shared two-port PointIndex.
    EXPECT_EQ(S().sweepControl.PointIndex, 1);
}

TEST_F(ProcessorTest, UnknownThruRawTransmissionsKeepCrosstalkAndFactorsRemoved) {
    S().sweepPlan.NumPoints = 2;
    ErrorTermSet& e = S().errorTerms;
    e.ExfRe[0] = e.Exf0Re[0] = 0.01;
    e.ExrIm[0] = e.Exr0Im[0] = -0.02;
    HardwareCorrections& hw = S().hardwareCorrections;
    hw.HwCorrFwdRe[0] = 0.5;
    hw.HwCorrRevIm[0] = 2;
    hw.HwCorrRevRe[0] = 0;
    for (bool off : {false, true}) {
        hw.HardwareCorrectionsOff = off;
        S().sweepControl.PointIndex = 0;
        // Switch terms zero (a3 = 0 forward, a0 = 0 reverse): raw ratios plain.
        driver.Queue(Record(1, 0, cd(0.2, 0), cd(0.51, 0)) + Record(0, 1, cd(0.3, 0), cd(0.1, 0)));
        ProcessAllPointUT(S());
        const MeasuredSParams& m = S().measured;
        const cd s21 = off ? cd(0.5, 0) : cd(0.5, 0) / 0.5;
        const cd s12 = off ? cd(0.3, 0.02) : cd(0.3, 0.02) / cd(0, 2);
        ExpectNear(s21, m.RawS21Re[0], m.RawS21Im[0], 1e-4, "raw S21");
        ExpectNear(s12, m.RawS12Re[0], m.RawS12Im[0], 1e-4, "raw S12");
        ExpectNear(0.2, m.RawS11Re[0], m.RawS11Im[0], 1e-4, "raw S11 stays");
        // Identity boxes and K = 1: the corrected values are these.
        ExpectNear(s21, m.CorrS21Re[0], m.CorrS21Im[0], 1e-4, "S21");
        ExpectNear(s12, m.CorrS12Re[0], m.CorrS12Im[0], 1e-4, "S12");
    }
}

TEST_F(ProcessorTest, ServerProcessorsDrawNothingAndShareTheTransmissionCounter) {
    // In Server flavour an overloaded point neither beeps nor writes the panel, and nothing is
    // drawn.
    S().measure.Flavour = NumericFlavour::Server;
    S().sweepPlan.NumPoints = 1;
    S().display.Channel[1].Format = "Real";
    driver.Queue(Record(1, 0.1, cd(0.2, 0), cd(5.2, 0))); // overloaded port 2
    EXPECT_EQ(ProcessS11S21Point(S()), "OK");
    // The S11S21 processor counts on S21PointIndex here, the same counter ProcessS21Point uses,
    // leaving PointIndex at 0.
    EXPECT_EQ(S().sweepControl.S21PointIndex, 1);
    EXPECT_EQ(S().sweepControl.PointIndex, 0);
    driver.Queue(Record(1, 0.1, cd(0.2, 0), cd(0.5, 0)));
    S().sweepControl.S21PointIndex = 0;
    EXPECT_EQ(ProcessS21Point(S()), "OK");
    EXPECT_EQ(S().sweepControl.S21PointIndex, 1);
    EXPECT_TRUE(graph.points.empty());
    EXPECT_EQ(graph.draws, 0);
    EXPECT_EQ(host.beepCount, 0);
    EXPECT_EQ(host.panels[3], "");
    EXPECT_EQ(host.doEventsCount, 2); // it yields all the same
}

} // namespace
} // namespace vesk::test
