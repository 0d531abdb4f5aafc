#pragma once

#include "core/PointArrays.h"

#include <complex>

namespace vesk::test {

// Point k of a complex quantity kept as real and imaginary plan arrays.
inline std::complex<double> Get(const PlanArray<double>& re, const PlanArray<double>& im, int k) {
    return {re[k], im[k]};
}
inline void Set(PlanArray<double>& re, PlanArray<double>& im, int k, std::complex<double> v) {
    re[k] = v.real();
    im[k] = v.imag();
}

} // namespace vesk::test
