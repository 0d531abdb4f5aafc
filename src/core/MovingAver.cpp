#include "core/MovingAver.h"

#include "core/Errors.h"

#include <algorithm>

namespace vesk {

std::int16_t MovingAver::init(int points, int n) {
    if (points < 0) throw RuntimeError::SubscriptOutOfRange("MovingAver");
    windowLength_ = static_cast<std::int16_t>(std::clamp(n, 1, 255));
    // Only the n + 1 slots a ring uses are kept per point rather than 257
    // for every n: at 10,001 points and n = 255 that is already 41 MB per object.
    ringSize_ = static_cast<std::size_t>(windowLength_) + 1;
    blockSize_ = 2 + 2 * ringSize_;
    const std::size_t count = static_cast<std::size_t>(points) + 1;
    blocks_.assign(count * blockSize_, 0.0);
    // Entry 0 is never used by callers; it is prepared like the others so
    // that it too averages rather than divides by a zero count.
    counters_.assign(count, Counters{1, 0, 1});
    return windowLength_;
}

std::size_t MovingAver::Index(int point) const {
    if (point < 0 || static_cast<std::size_t>(point) >= counters_.size())
        throw RuntimeError::SubscriptOutOfRange("MovingAver");
    return static_cast<std::size_t>(point);
}

std::int16_t MovingAver::CounterValue(int point) const {
    return counters_[Index(point)].sampleCount;
}

void MovingAver::AverData(int point, double re, double im, double& meanRe, double& meanIm) {
    const std::size_t k = Index(point);
    const int n = windowLength_;
    Counters& c = counters_[k];
    double* const block = blocks_.data() + k * blockSize_;
    double& sumRe = block[0];
    double& sumIm = block[1];
    double* const ring = block; // slot s (1 to n + 1) at ring[2 s], ring[2 s + 1]
    sumRe += re;
    sumIm += im;
    ring[2 * c.newestSlot] = re;
    ring[2 * c.newestSlot + 1] = im;
    if (c.sampleCount > n) {
        // The ring now holds n + 1 samples: the one after the newest leaves.
        c.oldestSlot = static_cast<std::int16_t>(c.newestSlot == n + 1 ? 1 : c.newestSlot + 1);
        sumRe -= ring[2 * c.oldestSlot];
        sumIm -= ring[2 * c.oldestSlot + 1];
    }
    const double divisor = c.sampleCount > n ? n : c.sampleCount;
    meanRe = sumRe / divisor;
    meanIm = sumIm / divisor;
    if (c.sampleCount <= n) ++c.sampleCount;
    c.newestSlot = static_cast<std::int16_t>(c.newestSlot == n + 1 ? 1 : c.newestSlot + 1);
}

} // namespace vesk
