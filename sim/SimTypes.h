#pragma once

#include <complex>

namespace vesk::sim {

// The virtual instrument is test equipment, so it computes with
// std::complex<double> throughout; the program under test keeps its own
// arithmetic.
using Cd = std::complex<double>;

inline constexpr double kPi = 3.14159265358979323846;
inline constexpr double kTwoPi = 2.0 * kPi;

// S-parameters of a two-port at one frequency, referred to 50 ohm at both
// ports. Port 1 faces the instrument's port 1.
struct SMatrix {
    Cd s11{}, s12{}, s21{}, s22{};
};

// A 2x2 complex matrix in element order 11, 12, 21, 22 (the order the
// program's cascade arithmetic and calibration files use).
struct CMatrix2 {
    Cd m11{}, m12{}, m21{}, m22{};
};

} // namespace vesk::sim
