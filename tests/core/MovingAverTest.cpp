/*
 * Checks a moving average kept separately for each point. init sets how many points there are and
 * the window length, AverData feeds one complex sample to a point and returns the mean of that
 * point's most recent samples, and CounterValue shows how far the point's window has filled. init
 * has to come first, and calling it again empties every point. The tests compare results against
 * hand-worked means and a deque reference, and check range errors and a set-up done in portions
 * whose hook may end it by throwing.
 */
#include "core/MovingAver.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

#include <deque>
#include <numeric>

namespace vesk {
namespace {

TEST(MovingAver, MeanOfTheLastNSamples) {
    MovingAver aver;
    ASSERT_EQ(aver.init(10, 3), 3);
    // Samples 1..5 in a window of 3: the fourth mean is (2+3+4)/3 = 3 and the fifth is (3+4+5)/3 =
    // 4; the imaginary part is fed as -2 times the sample.
    const double means[] = {1, 1.5, 2, 3, 4};
    // The counter is one more than the number of samples held, so it stops rising at 4 once the
    // window of 3 is full.
    const int counters[] = {2, 3, 4, 4, 4};
    for (int i = 0; i < 5; ++i) {
        double re = 0, im = 0;
        aver.AverData(1, i + 1, -2.0 * (i + 1), re, im);
        EXPECT_DOUBLE_EQ(re, means[i]) << "sample " << i + 1;
        EXPECT_DOUBLE_EQ(im, -2 * means[i]) << "sample " << i + 1;
        EXPECT_EQ(aver.CounterValue(1), counters[i]) << "sample " << i + 1;
    }
}

TEST(MovingAver, WindowLengthIsHeldTo1To255) {
    MovingAver aver;
    const std::pair<int, int> cases[] = {{0, 1},     {-7, 1},    {1, 1},    {10, 10},
                                         {255, 255}, {256, 255}, {300, 255}};
    for (auto [n, held] : cases)
        EXPECT_EQ(aver.init(5, n), held) << n;
}

TEST(MovingAver, WindowOfOneReturnsEachSample) {
    MovingAver aver;
    aver.init(3, 1);
    for (double sample : {4.0, -2.0, 7.5}) {
        double re, im;
        aver.AverData(2, sample, sample / 2, re, im);
        EXPECT_EQ(re, sample);
        EXPECT_EQ(im, sample / 2);
        // With a window of one, the counter reaches its top of 2 on the first sample.
        EXPECT_EQ(aver.CounterValue(2), 2);
    }
}

TEST(MovingAver, RingWrapsManyTimes) {
    MovingAver aver;
    const int n = 4;
    aver.init(1, n);
    std::deque<double> window;
    for (int i = 0; i < 40; ++i) {
        // Multiplying by 37 modulo 11 scatters the samples over -5..5, so the window holds both
        // signs as it wraps ten times.
        const double sample = (i * 37) % 11 - 5;
        window.push_back(sample);
        if (static_cast<int>(window.size()) > n) window.pop_front();
        double re, im;
        aver.AverData(1, sample, 0, re, im);
        EXPECT_NEAR(re, std::accumulate(window.begin(), window.end(), 0.0) / window.size(), 1e-12)
            << i;
    }
}

TEST(MovingAver, PointsAreIndependentAndInitRestarts) {
    MovingAver aver;
    aver.init(2, 5);
    double re, im;
    aver.AverData(1, 10, 0, re, im);
    aver.AverData(2, 100, 0, re, im);
    aver.AverData(2, 200, 0, re, im);
    aver.AverData(1, 20, 0, re, im);
    EXPECT_DOUBLE_EQ(re, 15);
    EXPECT_EQ(aver.CounterValue(1), 3);
    EXPECT_EQ(aver.CounterValue(2), 3);

    aver.init(2, 5);
    // Re-initialising empties the point, so the next mean is the new sample alone.
    EXPECT_EQ(aver.CounterValue(1), 1);
    aver.AverData(1, 30, 0, re, im);
    EXPECT_EQ(re, 30);
}

TEST(MovingAver, PointOutsideTheInitialisedRangeIsASubscriptError) {
    MovingAver never;
    double re, im;
    // An object that was never initialised has no valid point, so even point 1 fails.
    EXPECT_THROW(never.AverData(1, 0, 0, re, im), RuntimeError);

    MovingAver aver;
    aver.init(3, 2);
    for (int point : {-1, 4, 1000}) {
        try {
            aver.AverData(point, 1, 1, re, im);
            ADD_FAILURE() << point << " accepted";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, ErrorNumber::SubscriptOutOfRange);
        }
        EXPECT_THROW(aver.CounterValue(point), RuntimeError);
    }
    // A negative point count is refused by init itself.
    EXPECT_THROW(aver.init(-1, 2), RuntimeError);
}

// The set-up a portion at a time: the hook runs between portions, a large
// set-up runs it more than once, and one it ends by an exception leaves an
// object that serves no point until it is set up again (a plain init then
// restarts it whole).
TEST(MovingAver, SetUpInPortionsCanBeEndedBetweenThem) {
    struct Stopped {};
    MovingAver aver;
    int calls = 0;
    // 10001 points at the largest window are enough for the hook to run more than once.
    aver.init(10001, 255, [&] { ++calls; });
    EXPECT_GT(calls, 1);
    double re = 0, im = 0;
    aver.AverData(10001, 2, 4, re, im);
    EXPECT_EQ(re, 2);
    calls = 0;
    EXPECT_THROW(aver.init(10001, 255,
                           [&] {
                               if (++calls == 2) throw Stopped{};
                           }),
                 Stopped);
    // After the interrupted set-up, even point 1 is rejected.
    EXPECT_THROW(aver.AverData(1, 1, 1, re, im), RuntimeError);
    aver.init(3, 2);
    aver.AverData(3, 6, 2, re, im);
    EXPECT_EQ(re, 6);
    EXPECT_EQ(aver.CounterValue(3), 2);
}

} // namespace
} // namespace vesk
