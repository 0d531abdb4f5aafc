/*
 * Checks that ManualClock's wait moves its time only forward while Advance adds to it, and that
 * SteadyClock's wait returns no sooner than its deadline.
 */
#include "core/Clock.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(ManualClock, WaitJumpsForwardButNeverBack) {
    ManualClock clock(500);
    clock.WaitUntilMs(1200);
    EXPECT_EQ(clock.NowMs(), 1200);
    clock.WaitUntilMs(100);
    EXPECT_EQ(clock.NowMs(), 1200);
    clock.Advance(5);
    EXPECT_EQ(clock.NowMs(), 1205);
}

TEST(SteadyClock, WaitReachesTheDeadline) {
    SteadyClock clock;
    auto deadline = clock.NowMs() + 2;
    clock.WaitUntilMs(deadline);
    EXPECT_GE(clock.NowMs(), deadline);
}

} // namespace
} // namespace vesk
