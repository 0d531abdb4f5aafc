#pragma once

#include <cstdint>

namespace vesk {

// The program's millisecond clock. Production runs on the monotonic steady
// clock, so a wait never misbehaves when a 32-bit tick count would wrap;
// tests use ManualClock, where time passes only when something waits.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary fixed origin; never goes backwards.
    virtual std::int64_t NowMs() = 0;
    // Blocks until NowMs() >= ms (returns at once if that is already so).
    virtual void WaitUntilMs(std::int64_t ms) = 0;
};

class SteadyClock final : public Clock {
public:
    std::int64_t NowMs() override;
    void WaitUntilMs(std::int64_t ms) override;
};

// A clock that only moves when told to, or when code waits on it: a wait
// jumps the time forward at once, so nothing in a test ever sleeps.
class ManualClock final : public Clock {
public:
    explicit ManualClock(std::int64_t startMs = 1000) : now_(startMs) {}
    std::int64_t NowMs() override { return now_; }
    void WaitUntilMs(std::int64_t ms) override {
        if (ms > now_) now_ = ms;
    }
    void Advance(std::int64_t ms) { now_ += ms; }

private:
    std::int64_t now_;
};

} // namespace vesk
