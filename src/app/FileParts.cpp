/*
 * Picks a section's run count: one per 512 points, clamped to 1 through kMaxFileParts, and only 1
 * when CrewCores() returns 1.
 */
#include "app/FileParts.h"

#include <algorithm>

namespace vesk {

int FilePartCount(int points) {
    constexpr int kMinPointsPerPart = 512;
    if (CrewCores() == 1) return 1;
    return std::clamp(points / kMinPointsPerPart, 1, kMaxFileParts);
}

} // namespace vesk
