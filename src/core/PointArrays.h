#pragma once

#include <cstddef>
#include <vector>

namespace vesk {

// The largest sweep plan. Plan-indexed arrays run 0 to 10000 (the plan's
// first point at 0); display-channel arrays run 0 to 10001 (1-based points).
inline constexpr int kMaxPlanPoints = 10001;

// One value per plan point, indices 0 to 10000.
template <class T> using PlanArray = std::vector<T>;

template <class T> PlanArray<T> MakePlanArray(T fill = T{}) {
    return PlanArray<T>(kMaxPlanPoints, fill);
}

// A display-channel array indexed (channel 1 to 4, point 0 to 10001, plane 1
// to 2); row 0 and plane 0 exist so the natural 1-based indices can be used.
template <class T> class ChannelArray {
public:
    static constexpr int kChannels = 5, kPoints = kMaxPlanPoints + 1, kPlanes = 3;
    explicit ChannelArray(T fill = T{}) : data_(std::size_t(kChannels) * kPoints * kPlanes, fill) {}
    T& operator()(int channel, int point, int plane = 1) {
        return data_[Index(channel, point, plane)];
    }
    const T& operator()(int channel, int point, int plane = 1) const {
        return data_[Index(channel, point, plane)];
    }
    // Every element, in the order Index gives them.
    std::vector<T>& Values() { return data_; }

private:
    static std::size_t Index(int c, int p, int plane) {
        return (std::size_t(c) * kPoints + std::size_t(p)) * kPlanes + std::size_t(plane);
    }
    std::vector<T> data_;
};

} // namespace vesk
