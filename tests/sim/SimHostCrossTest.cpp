// The virtual instrument against the program's own link, plan upload, level
// control and receiver decoding: what the program means and what the
// instrument makes of it must agree.

#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/Levels.h"
#include "instrument/PlanState.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "sim/SimTestKit.h"
#include "support/FakeHost.h"

#include <gmock/gmock.h>

namespace vesk::sim::test {
namespace {

using ::testing::IsEmpty;

// The program's start-up of the instrument: open, configure the
// synthesisers, read the VCO and factory tables.
class HostBench {
public:
    explicit HostBench(HardwareModel hw = HardwareModel::Realistic())
        : vi(clock, std::move(hw)), session(host, clock) {
        session.usbLink.driver = &vi;
        EXPECT_EQ(OpenUSB(session, "VeskVNA Series Analyzer"), "OK");
        session.usbLink.InstrumentFound = true;
        ResetSynthState(session.synthesiserTables.synth);
        SendSynthConfig(session);
        EXPECT_EQ(ReadVCOCalTables(session), 0);
        EXPECT_EQ(ReadFactoryData(session), 0);
        InitFilterTables(session.receiverFilter);
    }
    bool Load(double start, double step, int points, double level = 0, int bw = 0) {
        auto& p = session.sweepPlan;
        p.StartFreq = start;
        p.StepFreq = step;
        p.NumPoints = points;
        p.StopFreq = start + step * (points - 1);
        p.Port1Level = level;
        p.BandwidthIndex = bw;
        return LoadFreqSweep(session);
    }

    ManualClock clock;
    vesk::test::FakeHost host;
    VirtualInstrument vi;
    Session session;
};

TEST(SimHost, PlanUploadedByTheProgramRealisesItsFrequenciesAndLevels) {
    struct Case {
        double start, stop;
        int points;
        double level;
    };
    const Case cases[] = {
        {300e3, 6e9, 201, 0},  {300e3, 3e6, 101, -5},         {1e6, 100e6, 51, -10},
        {46e6, 200e6, 151, 2}, {740e6, 1.6e9, 101, -20},      {2.9e9, 4.3e9, 141, 3},
        {4e9, 6.02e9, 101, 6}, {1.23456789e9, 1.3e9, 201, 0}, // steps with fractions of Hz
    };
    HostBench b;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const double step = (c.stop - c.start) / (c.points - 1);
        ASSERT_TRUE(b.Load(c.start, step, c.points, c.level));
        const auto points = b.vi.PlanPoints();
        ASSERT_EQ(points.size(), static_cast<std::size_t>(c.points));
        for (int k = 0; k < c.points; ++k) {
            const double f = c.start + k * step;
            const auto& p = points[k].point;
            SCOPED_TRACE(f);
            EXPECT_NEAR(p.rfHz, f, 1.0);
            EXPECT_THAT(p.faults, IsEmpty());
            EXPECT_TRUE(p.rfLocked && p.loLocked && p.ifValid && !p.ifInverted);
            EXPECT_EQ(p.rawSamples, b.session.sweepPlan.LowFreqFlags[k] != 0);
            // The program's level lookup against the levelling law.
            EXPECT_NEAR(p.levelDbm, PointLevel(c.level, f), 0.25);
        }
    }
    EXPECT_THAT(b.vi.Anomalies(), IsEmpty());
}

TEST(SimHost, LevelCommandsOfTheProgramSetThePortPower) {
    HostBench b;
    ASSERT_TRUE(b.Load(10e6, 59.9e6, 101, 0));
    b.session.sweepPlan.Port1Level = -15;
    SetPort1Level(b.session, 1);
    b.clock.Advance(1);
    b.vi.Sync();
    for (const auto& p : b.vi.PlanPoints())
        EXPECT_NEAR(p.point.levelDbm, -15, 0.25);
    b.session.sweepPlan.Port1Level = -3;
    SetPointLevel(b.session, 40);
    b.clock.Advance(1);
    b.vi.Sync();
    const auto pts = b.vi.PlanPoints();
    EXPECT_NEAR(pts[40].point.levelDbm, -3, 0.25);
    EXPECT_NEAR(pts[41].point.levelDbm, -15, 0.25);
}

TEST(SimHost, TheProgramsDecodingOfRawBlocksAgreesWithTheWords) {
    HostBench b(HardwareModel::Ideal());
    const SMatrix s{Cd{0.3, -0.2}, Cd{}, std::polar(0.6, 2.0), Cd{}};
    b.vi.SetDut(Constant(s));
    for (int bw : {0, 2, 5}) {
        SCOPED_TRACE(bw);
        ASSERT_TRUE(b.Load(900e3, 1.0, 2, 0, bw)); // 900 kHz raw, 900.001 kHz words
        ASSERT_EQ(b.session.sweepPlan.LowFreqFlags[0], 1);
        ASSERT_EQ(b.session.sweepPlan.LowFreqFlags[1], 0);
        ASSERT_EQ(SendUSB(b.session, CmdSweepOneDirection()), "OK");
        Cd raw[4], word[4];
        for (auto& v : raw) {
            const std::string block = ReadRawBlock(b.session);
            double i = 0, q = 0;
            EXPECT_TRUE(ProcessRawSamples(b.session.receiverFilter.FIRCoeffs, block, bw, 1, i, q));
            v = {i, q};
        }
        for (auto& v : word) {
            const std::string re = ReadUSB(b.session, 4), im = ReadUSB(b.session, 4);
            double i = 0, q = 0;
            EXPECT_TRUE(DecodeReceiverIQ(re, im, bw, 1, i, q));
            v = {i, q};
        }
        // a0, b0, b3: the same levels by either path (the source's phase
        // differs from point to point), and the same ratios.
        for (int k : {0, 2, 3})
            EXPECT_NEAR(std::abs(raw[k]), std::abs(word[k]), 3e-4 + 1e-4 * std::abs(word[k])) << k;
        EXPECT_LT(std::abs(raw[3] / raw[0] - s.s21), 3e-4);
        EXPECT_LT(std::abs(raw[2] / raw[0] - s.s11), 3e-4);
        EXPECT_LT(std::abs(word[3] / word[0] - s.s21), 3e-4);
        EXPECT_LT(std::abs(word[2] / word[0] - s.s11), 3e-4);
    }
}

TEST(SimHost, TheProgramsLinkRecoversFromTheInstrumentsFaults) {
    HostBench b;
    // A mute instrument fails the ready check (two questions, one reopen).
    b.vi.InjectSilence();
    CheckInstrument(b.session);
    EXPECT_TRUE(b.session.usbLink.NoResponse);
    b.vi.InjectSilence(false);
    CheckInstrument(b.session);
    EXPECT_FALSE(b.session.usbLink.NoResponse);

    // Unplugged: the write fails, the recovery cannot reopen and asks the
    // user to replug; once replugged the next exchange reopens the link.
    b.vi.Unplug();
    EXPECT_EQ(SendUSB(b.session, CmdReady()), "Error");
    EXPECT_THAT(b.host.MessageTexts(),
                ::testing::Contains("USB error. Unplug and replug the USB connector to continue"));
    b.vi.Replug();
    b.clock.Advance(1000);
    CheckInstrument(b.session);
    EXPECT_FALSE(b.session.usbLink.NoResponse);
    EXPECT_EQ(CheckInstrument(b.session), "R");

    // A lost acknowledgement costs the reader its time-out and a recovery.
    b.vi.DropNextAck();
    ASSERT_EQ(SendUSB(b.session, CmdHello()), "OK");
    const long long t0 = b.clock.NowMs();
    EXPECT_FALSE(WaitAck(b.session));
    EXPECT_GE(b.clock.NowMs() - t0, 8000);
    EXPECT_TRUE(b.Load(1e9, 1e6, 11));
}

} // namespace
} // namespace vesk::sim::test
