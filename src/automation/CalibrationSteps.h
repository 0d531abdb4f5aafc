#pragma once

// What a calibration step reads (CalibrationSteps.cpp), which the solve
// (CalibrationSolve.cpp) needs of the steps measured.

#include "calibration/CalibrationStore.h"

#include <string>
#include <vector>

namespace vesk::ops {

// What a step's procedure reads, as the solves need it: a step measured
// for one type serves another only with what it read. An S11 standard is
// port 1's alone; S11+S21 adds the leakage to port 2 with it; ALL reads both
// ports and the thru both ways. The isolation of S21 is the crosstalk with
// both ports terminated, which the enhanced ALL step (a short and an open)
// does not measure. The one-kit and unknown-thru types keep their own pairs.
inline constexpr const char* kTerminatedIsolation = "isolation with both ports terminated";

std::vector<std::string> WhatItReads(CalType type, const std::string& std);

} // namespace vesk::ops
