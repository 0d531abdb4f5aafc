#include "core/CSpline.h"

#include "core/Errors.h"
#include "core/Host.h"

namespace vesk {

CSplineObject::CSplineObject(Host* host, NumericFlavour flavour)
    : host_(host),
      capacity_(flavour == NumericFlavour::Server ? kServerCapacity : kDesktopCapacity) {
    init();
}

void CSplineObject::init() {
    xValues_.clear();
    yValues_.clear();
    coeffsValid_ = false;
}

void CSplineObject::XYAdd(double x, double y) {
    if (static_cast<int>(xValues_.size()) >= capacity_)
        throw RuntimeError::SubscriptOutOfRange("CSplineObject");
    xValues_.push_back(static_cast<float>(x));
    yValues_.push_back(static_cast<float>(y));
    coeffsValid_ = false;
}

void CSplineObject::DoCoeffs() {
    if (coeffsValid_ || xValues_.size() <= 1) return;
    ComputeSecondDerivs();
    coeffsValid_ = true;
}

std::optional<double> CSplineObject::GetY(double x) {
    if (!coeffsValid_) return std::nullopt;
    return SplineValue(x);
}

void CSplineObject::ComputeSecondDerivs() {
    const std::size_t n = xValues_.size();
    auto xs = [&](std::size_t k) { return static_cast<double>(xValues_[k]); };
    auto ys = [&](std::size_t k) { return static_cast<double>(yValues_[k]); };
    std::vector<double> y2(n, 0.0), u(n, 0.0);
    for (std::size_t k = 1; k + 1 < n; ++k) {
        const double left = xs(k) - xs(k - 1), right = xs(k + 1) - xs(k);
        if (left == 0 || right == 0 || xs(k + 1) == xs(k - 1)) {
            // Equal neighbouring x (a table error, reported by SplineValue):
            // this knot becomes a natural end for the pieces on both sides
            // (second derivative 0), which keeps every value finite.
            y2[k] = 0;
            u[k] = 0;
            continue;
        }
        const double sig = left / (xs(k + 1) - xs(k - 1));
        const double p = sig * y2[k - 1] + 2;
        y2[k] = (sig - 1) / p;
        u[k] = (6 * ((ys(k + 1) - ys(k)) / right - (ys(k) - ys(k - 1)) / left) /
                    (xs(k + 1) - xs(k - 1)) -
                sig * u[k - 1]) /
               p;
    }
    y2[n - 1] = 0;
    for (std::size_t k = n - 1; k-- > 0;)
        y2[k] = y2[k] * y2[k + 1] + u[k];
    secondDerivs_ = std::move(y2);
}

double CSplineObject::SplineValue(double x) {
    // Knot positions counted from 1, so that the bisection's
    // half-to-even rounding picks the same knots.
    const int n = static_cast<int>(xValues_.size());
    auto xs = [&](int pos) { return static_cast<double>(xValues_[pos - 1]); };
    auto ys = [&](int pos) { return static_cast<double>(yValues_[pos - 1]); };
    auto y2 = [&](int pos) { return secondDerivs_[pos - 1]; };
    int lo = 1, hi = n;
    while (hi - lo > 1) {
        const int sum = hi + lo;
        int m = sum / 2;
        if (sum % 2 != 0 && m % 2 != 0) ++m; // a half rounds to the even integer
        if (x < xs(m))
            hi = m;
        else
            lo = m;
    }
    const double h = xs(hi) - xs(lo);
    if (h == 0) {
        if (host_ != nullptr)
            host_->MsgBox("Cubic Spline Data Error", "CS Computation", MsgButtons::OK,
                          MsgIcon::Information);
        // No interval to interpolate in: answer the point's own value rather
        // than divide by the zero width.
        return ys(lo);
    }
    const double a = (xs(hi) - x) / h;
    const double b = (x - xs(lo)) / h;
    return a * ys(lo) + b * ys(hi) +
           ((a * a * a - a) * y2(lo) + (b * b * b - b) * y2(hi)) * (h * h) / 6;
}

} // namespace vesk
