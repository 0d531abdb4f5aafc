/*
 * Picks a section's run count: one per 512 points, clamped to 1 through kMaxFileRuns, and only 1
 * when CrewCores() returns 1.
 */
#include "app/FileRuns.h"

#include <algorithm>

namespace vesk {

int FileRunCount(int points) {
    constexpr int kMinPointsPerRun = 512;
    if (CrewCores() == 1) return 1;
    return std::clamp(points / kMinPointsPerRun, 1, kMaxFileRuns);
}

} // namespace vesk
