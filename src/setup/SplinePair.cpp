/*
 * A natural cubic spline over 1-based knot stores of Capacity() + 1 entries each. spline2
 * decomposes the tridiagonal system forward into u and back-substitutes for the second
 * derivatives. splint2 then brackets x by bisection and evaluates the cubic. Divisions and results
 * pass through Divide and Checked, which turn a zero divisor or an infinity into RuntimeError.
 */
#include "setup/SplinePair.h"

#include "core/Errors.h"
#include "core/Host.h"
#include "core/NumericFlavour.h"
#include "core/SetupWindowNames.h"

#include <cmath>

namespace vesk {

namespace {

constexpr const char* kSource = kEnhancePara;

double Divide(double num, double den) {
    if (den == 0.0) throw RuntimeError::DivisionByZero(kSource);
    double q = num / den;
    // A quotient that is not finite throws Overflow only when the numerator was finite, so an
    // infinite or NaN numerator passes through.
    if (!std::isfinite(q) && std::isfinite(num)) throw RuntimeError::Overflow(kSource);
    return q;
}

double Checked(double v) {
    if (std::isinf(v)) throw RuntimeError::Overflow(kSource);
    return v;
}

} // namespace

SplinePair::SplinePair(Host* host, NumericFlavour flavour)
    : host_(host),
      capacity_(flavour == NumericFlavour::Server ? kServerCapacity : kDesktopCapacity) {
    SplineKnotFreq.assign(capacity_ + 1, 0.0);
    SplineKnotValue.assign(capacity_ + 1, 0.0);
    SplineSecondDeriv.assign(capacity_ + 1, 0.0);
}

void SplinePair::CheckCount(int n) const {
    if (n < 1 || n > capacity_) throw RuntimeError::SubscriptOutOfRange(kSource);
}

void SplinePair::spline2(std::int16_t n) {
    CheckCount(n);
    const auto& x = SplineKnotFreq;
    const auto& y = SplineKnotValue;
    auto& y2 = SplineSecondDeriv;
    std::vector<double> u(static_cast<std::size_t>(n) + 1, 0.0);

    // Zero ends make the spline natural; with n = 2 no interior knot exists, every second
    // derivative stays zero and the result is a straight line.
    y2[1] = 0.0;
    u[1] = 0.0;
    for (int i = 2; i <= n - 1; ++i) {
        double sig = Divide(x[i] - x[i - 1], x[i + 1] - x[i - 1]);
        double p = Checked(sig * y2[i - 1] + 2.0);
        y2[i] = Divide(sig - 1.0, p);
        double slopes =
            Divide(y[i + 1] - y[i], x[i + 1] - x[i]) - Divide(y[i] - y[i - 1], x[i] - x[i - 1]);
        u[i] = Divide(Checked(Divide(6.0 * slopes, x[i + 1] - x[i - 1]) - sig * u[i - 1]), p);
    }
    y2[n] = 0.0;
    for (int k = n - 1; k >= 1; --k)
        y2[k] = Checked(y2[k] * y2[k + 1] + u[k]);
}

double SplinePair::splint2(double x, std::int16_t n) {
    CheckCount(n);
    const auto& xa = SplineKnotFreq;
    const auto& ya = SplineKnotValue;
    const auto& y2 = SplineSecondDeriv;

    int klo = 1, khi = n;
    while (khi - klo > 1) {
        // Midpoint rounded half to even.
        int sum = khi + klo;
        int k = sum / 2;
        // With klo 1 and khi 4 the sum 5 gives k = 2, which stays; with klo 2 and khi 5 the sum 7
        // gives k = 3, odd, so k becomes 4.
        if (sum % 2 != 0 && k % 2 != 0) ++k;
        if (xa[k] > x)
            khi = k;
        else
            klo = k;
    }
    double h = xa[khi] - xa[klo];
    // With n = 1, klo and khi are both 1, so a single knot always ends here.
    if (h == 0.0) {
        if (host_)
            host_->MsgBox("Cubic Spline data error", "Load Measurements", MsgButtons::OK,
                          MsgIcon::Exclamation);
        throw RuntimeError::DivisionByZero(kSource);
    }
    double a = (xa[khi] - x) / h;
    double b = (x - xa[klo]) / h;
    double result = a * ya[klo] + b * ya[khi] +
                    ((a * a * a - a) * y2[klo] + (b * b * b - b) * y2[khi]) * (h * h) / 6.0;
    return Checked(result);
}

} // namespace vesk
