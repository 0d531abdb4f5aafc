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
    const std::size_t count = static_cast<std::size_t>(points) + 1;
    ringRe_.assign(count * ringSize_, 0.0);
    ringIm_.assign(count * ringSize_, 0.0);
    sumRe_.assign(count, 0.0);
    sumIm_.assign(count, 0.0);
    // Entry 0 is never used by callers; it is prepared like the others so
    // that it too averages rather than divides by a zero count.
    newestSlot_.assign(count, 1);
    oldestSlot_.assign(count, 0);
    sampleCount_.assign(count, 1);
    return windowLength_;
}

std::size_t MovingAver::Index(int point) const {
    if (point < 0 || static_cast<std::size_t>(point) >= sampleCount_.size())
        throw RuntimeError::SubscriptOutOfRange("MovingAver");
    return static_cast<std::size_t>(point);
}

std::int16_t MovingAver::CounterValue(int point) const {
    return sampleCount_[Index(point)];
}

void MovingAver::AverData(int point, double re, double im, double& meanRe, double& meanIm) {
    const std::size_t k = Index(point);
    const int n = windowLength_;
    sumRe_[k] += re;
    sumIm_[k] += im;
    ringRe_[Slot(k, newestSlot_[k])] = re;
    ringIm_[Slot(k, newestSlot_[k])] = im;
    if (sampleCount_[k] > n) {
        // The ring now holds n + 1 samples: the one after the newest leaves.
        oldestSlot_[k] =
            static_cast<std::int16_t>(newestSlot_[k] == n + 1 ? 1 : newestSlot_[k] + 1);
        sumRe_[k] -= ringRe_[Slot(k, oldestSlot_[k])];
        sumIm_[k] -= ringIm_[Slot(k, oldestSlot_[k])];
    }
    const double divisor = sampleCount_[k] > n ? n : sampleCount_[k];
    meanRe = sumRe_[k] / divisor;
    meanIm = sumIm_[k] / divisor;
    if (sampleCount_[k] <= n) ++sampleCount_[k];
    newestSlot_[k] = static_cast<std::int16_t>(newestSlot_[k] == n + 1 ? 1 : newestSlot_[k] + 1);
}

} // namespace vesk
