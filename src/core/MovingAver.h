#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace vesk {

// Per-point mean of the last n complex samples over successive sweeps, in
// constant time per sample from a running sum and a ring of the last n + 1
// samples. Points are numbered 1 to P (0 is allocated too).
class MovingAver {
public:
    // Storage for points 0 to `points`, every mean restarted; n is held to 1
    // to 255 and returned. A negative `points` throws RuntimeError 9. The
    // storage (some 40 MB at 10,001 points and n = 255) is prepared a portion
    // at a time, `betweenPortions` called after each: a caller looks for a
    // stop there. Should it end the set-up by an exception, the object holds
    // no points (every point is out of range) until it is set up again.
    std::int16_t init(int points, int n, const std::function<void()>& betweenPortions = {});

    // The point's counter: samples held + 1, at most n + 1 (the main window
    // shows CounterValue(1) - 1 after "Averages: ").
    std::int16_t CounterValue(int point) const;

    // Adds a sample to the point and writes the new mean: the mean of all
    // samples so far until n are held, then of the last n.
    void AverData(int point, double re, double im, double& meanRe, double& meanIm);

private:
    // Throws RuntimeError 9 outside 0 to P.
    std::size_t Index(int point) const {
        if (point < 0 || static_cast<std::size_t>(point) >= counters_.size()) OutOfRange();
        return static_cast<std::size_t>(point);
    }
    [[noreturn, gnu::cold]] static void OutOfRange();

    // A sweep visits the points in order, so each point's sums and ring sit
    // together (sumRe, sumIm, then re, im of slots 1 to n + 1) and its slot
    // numbers and count likewise: two streams through memory, not seven.
    struct Counters {
        std::int16_t newestSlot, oldestSlot, sampleCount;
    };
    std::int16_t windowLength_ = 1; // n
    std::size_t ringSize_ = 2;      // n + 1 slots per point, numbered 1 to n + 1
    std::size_t blockSize_ = 6;     // doubles per point: 2 + 2 (n + 1)
    std::vector<double> blocks_;
    std::vector<Counters> counters_;
};

// Every sample of every sweep passes here, so it is inline.
inline void MovingAver::AverData(int point, double re, double im, double& meanRe, double& meanIm) {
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
