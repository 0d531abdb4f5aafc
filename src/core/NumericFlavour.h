#pragma once

namespace vesk {

// Which deliverable's numbers a numeric-core operation follows. The
// automation server (VeskControl2) carries edited copies of a few of them;
// here they are one code path with this switch:
//  - Log10Floor floors at 1e-10 (LogMagDb never below -200 dB) instead of 1e-11;
//  - PhaseDeg takes pi as 3.1415927 instead of 3.14159265;
//  - CDiv has no 1e-6 + j1e-9 fallback: an arithmetic error reaches the caller
//    (and so do the matrix and offset-standard operations that divide through it);
//  - OffsetLossFactor is 10^(-dB/20) with 4.3429 dB per neper (about the square
//    root of the desktop factor);
//  - CSplineObject holds 1,024 points instead of 10,001.
enum class NumericFlavour { Desktop, Server };

} // namespace vesk
