#pragma once

#include "setup/MemoryParaState.h"

#include <array>
#include <vector>

namespace vesk {

// An embedding network as its file gave it, per test port: the rows
// (frequency in Hz, then up to eight values as real and imaginary pairs in
// S11, S21, S12, S22 order), how many values each row has, and the plan
// (start Hz, step Hz, points) the port's arrays were last resampled onto.
// Kept so that a new sweep plan resamples the network instead of leaving
// values computed for the old plan's points.
struct NetworkFile {
    std::vector<std::array<double, 9>> Rows;
    int Values = 0;
    std::array<double, 3> Plan{};
};

struct SetupState {
    std::array<NetworkFile, 2> Networks; // port 1 (index 0) and port 2
};

} // namespace vesk
