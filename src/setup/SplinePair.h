#pragma once

#include "core/NumericFlavour.h"

#include <cstdint>
#include <vector>

namespace vesk {

class Host;

// The enhancement dialog's own natural cubic spline, used to resample the
// columns of an embedding-network file onto the sweep plan. The caller fills
// the knot stores (1-based, knots 1..n), calls spline2 once and then splint2
// once per wanted abscissa. The stores keep their contents between calls.
class SplinePair {
public:
    static constexpr int kDesktopCapacity = 10001; // the largest sweep plan
    static constexpr int kServerCapacity = 2047;

    // `host` shows the zero-width message and may be null (no message).
    explicit SplinePair(Host* host = nullptr, NumericFlavour flavour = NumericFlavour::Desktop);

    int Capacity() const { return capacity_; }

    // Knot stores, index 1 to Capacity() (index 0 unused).
    std::vector<double> SplineKnotFreq;    // Hz, ascending
    std::vector<double> SplineKnotValue;   // ordinates
    std::vector<double> SplineSecondDeriv; // written by spline2

    // Second derivatives for knots 1..n with zero curvature at both ends.
    // Throws RuntimeError: 9 for n outside 1..Capacity(), 11 when two
    // neighbouring knots share an abscissa, 6 on overflow.
    void spline2(std::int16_t n);
    // The prepared spline at x; beyond the ends the end interval's cubic is
    // extrapolated. A zero-width bracket shows "Cubic Spline data error" and
    // then throws RuntimeError 11.
    double splint2(double x, std::int16_t n);

private:
    void CheckCount(int n) const;

    Host* host_;
    int capacity_;
};

} // namespace vesk
