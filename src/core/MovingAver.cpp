#include "core/MovingAver.h"

#include "core/Errors.h"

#include <algorithm>

namespace vesk {

namespace {
// Doubles prepared between two calls of the caller's hook: 4 MB, a few ms.
constexpr std::size_t kPortionDoubles = std::size_t{1} << 19;
} // namespace

std::int16_t MovingAver::init(int points, int n, const std::function<void()>& betweenPortions) {
    if (points < 0) throw RuntimeError::SubscriptOutOfRange("MovingAver");
    // No point is served until the storage is whole.
    counters_.clear();
    windowLength_ = static_cast<std::int16_t>(std::clamp(n, 1, 255));
    // Only the n + 1 slots a ring uses are kept per point rather than 257
    // for every n: at 10,001 points and n = 255 that is already 41 MB per object.
    ringSize_ = static_cast<std::size_t>(windowLength_) + 1;
    blockSize_ = 2 + 2 * ringSize_;
    const std::size_t count = static_cast<std::size_t>(points) + 1;
    const std::size_t total = count * blockSize_;
    blocks_.clear();
    blocks_.reserve(total);
    while (blocks_.size() < total) {
        blocks_.resize(std::min(total, blocks_.size() + kPortionDoubles), 0.0);
        if (betweenPortions) betweenPortions();
    }
    // Entry 0 is never used by callers; it is prepared like the others so
    // that it too averages rather than divides by a zero count.
    counters_.assign(count, Counters{1, 0, 1});
    return windowLength_;
}

void MovingAver::OutOfRange() {
    throw RuntimeError::SubscriptOutOfRange("MovingAver");
}

std::int16_t MovingAver::CounterValue(int point) const {
    return counters_[Index(point)].sampleCount;
}

} // namespace vesk
