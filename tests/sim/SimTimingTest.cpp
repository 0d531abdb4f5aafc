// Time on the injected clock: sweep pace, deferred commands, abort and
// triggers.

#include "instrument/FtDriver.h"
#include "sim/SimTestKit.h"

#include <gmock/gmock.h>

namespace vesk::sim::test {
namespace {

// Polls the queue like a sweep loop until n bytes have come or the clock
// passes the limit; answers the time taken (ms), -1 on the limit.
long long PollFor(Bench& b, std::uint32_t n, long long limitMs) {
    const long long t0 = b.clock.NowMs();
    while (b.Queue() < n)
        if (b.clock.NowMs() - t0 > limitMs) return -1;
    return b.clock.NowMs() - t0;
}

class SimTiming : public ::testing::Test {
protected:
    void SetUp() override {
        b.ConfigureSynths();
        b.UploadPlan(Linear(10e6, 1e9, 101), 0);
    }
    void Bandwidth(int bw) { b.UploadPlan(Linear(10e6, 1e9, 101), bw); }
    Bench b;
};

TEST_F(SimTiming, PointsArriveAtThePaceOfTheIfBandwidth) {
    b.Send("F");
    const long long fast = PollFor(b, 101 * 32, 10000);
    EXPECT_GE(fast, 10);
    EXPECT_LE(fast, 30);
    EXPECT_EQ(b.Read(101 * 32).size(), 101u * 32);

    Bandwidth(10); // 12000 samples: 85.7 ms a reading
    b.Send("F");
    const long long first = PollFor(b, 32, 10000);
    EXPECT_GE(first, 85);
    EXPECT_LE(first, 88);
    const long long rest = PollFor(b, 101 * 32, 20000);
    EXPECT_GE(first + rest, 101 * 85);
    EXPECT_LE(first + rest, 101 * 88);
}

TEST_F(SimTiming, FixedDwellAndExtraSettlingLengthenEachPoint) {
    b.Send("Y6" + Bytes({1}) + Be(5000, 2));
    ASSERT_TRUE(b.Ack());
    b.Send("F");
    EXPECT_GE(PollFor(b, 101 * 32, 10000), 101 * 5);
    b.Read(101 * 32);
    b.Send("Y6" + Bytes({0}) + Be(10000, 2) + "Yd" + Bytes({255}));
    ASSERT_EQ(b.Read(2), "**");
    b.Send("F");
    EXPECT_GE(PollFor(b, 101 * 32, 10000), 101 * 2.55);
}

TEST_F(SimTiming, TwoPortPointsSendTheForwardRecordFirst) {
    Bandwidth(8); // 8.6 ms a reading
    b.Send("A");
    const long long fwd = PollFor(b, 32, 1000);
    const long long rev = PollFor(b, 64, 1000);
    EXPECT_GE(fwd, 8);
    EXPECT_GE(rev, 8); // the reverse reading follows the switch
}

TEST_F(SimTiming, CommandsSentDuringASweepWaitForItsEnd) {
    Bandwidth(6);
    b.Send("F");
    b.Send("Q");
    const std::string all = b.Read(101 * 32 + 1);
    ASSERT_EQ(all.size(), 101u * 32 + 1);
    EXPECT_EQ(all.back(), 'R');
    // The relays of "YE" hold the instrument for 300 ms.
    b.Send("YE");
    const long long t0 = b.clock.NowMs();
    b.Send("Q");
    EXPECT_EQ(b.Read(1), "R");
    EXPECT_GE(b.clock.NowMs() - t0, 300);
}

TEST_F(SimTiming, AbortStopsTheSweepAndEndsWithXX) {
    Bandwidth(8);
    b.Send("F");
    ASSERT_GE(PollFor(b, 10 * 32, 5000), 0);
    ASSERT_EQ(b.vi.Purge(b.h, kFtPurgeRx), FtStatus::Ok);
    b.Send("O");
    std::string got;
    const long long t0 = b.clock.NowMs();
    while (got.size() < 2 || got.substr(got.size() - 2) != "XX") {
        ASSERT_LT(b.clock.NowMs() - t0, 1000);
        if (b.Queue() > 0) got += b.Read(1);
    }
    EXPECT_LE(b.clock.NowMs() - t0, 2);
    b.clock.Advance(2000);
    EXPECT_EQ(b.Queue(), 0u); // nothing more of the sweep
    EXPECT_FALSE(b.vi.Status().sweepRunning);
    b.Send("Q");
    EXPECT_EQ(b.Read(1), "R");
}

TEST_F(SimTiming, ManualTriggerWaitsForD) {
    b.Send("YT" + Bytes({4}));
    ASSERT_TRUE(b.Ack());
    b.Send("F");
    b.clock.Advance(10000);
    EXPECT_EQ(b.Queue(), 0u);
    EXPECT_TRUE(b.vi.Status().sweepArmed);
    b.Send("D");
    EXPECT_EQ(b.Read(101 * 32).size(), 101u * 32);
    // Armed again and aborted instead.
    b.Send("F");
    b.clock.Advance(100);
    b.Send("O");
    EXPECT_EQ(b.Read(2), "XX");
    EXPECT_FALSE(b.vi.Status().sweepArmed);
    // A trigger with nothing waiting is ignored (and noted).
    b.Send("DQ");
    EXPECT_EQ(b.Read(1), "R");
    EXPECT_THAT(b.vi.Anomalies(),
                ::testing::Contains("manual trigger with no sweep waiting for it"));
}

TEST_F(SimTiming, ExternalTriggersStartOnTheirEdge) {
    struct Case {
        int mode;
        bool wrongEdge;
    };
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        b.Send("YT" + Bytes({c.mode}));
        ASSERT_TRUE(b.Ack());
        b.Send("F");
        b.vi.ExternalTrigger(c.wrongEdge);
        b.clock.Advance(1000);
        EXPECT_EQ(b.Queue(), 0u) << c.mode;
        b.vi.ExternalTrigger(!c.wrongEdge);
        EXPECT_EQ(b.Read(101 * 32).size(), 101u * 32) << c.mode;
    }
}

TEST_F(SimTiming, ACutSweepStopsSendingAndTheReaderTimesOut) {
    b.vi.CutNextReply(100);
    b.Send("F");
    const long long t0 = b.clock.NowMs();
    EXPECT_EQ(b.Read(101 * 32).size(), 100u);
    EXPECT_GE(b.clock.NowMs() - t0, 4000);
    // The next sweep is whole again, with its first bytes garbled if asked.
    b.vi.GarbleNext(4);
    b.Send("F");
    const std::string s = b.Read(101 * 32);
    EXPECT_EQ(s.size(), 101u * 32);
}

} // namespace
} // namespace vesk::sim::test
