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

void CSplineObject::Reserve(int points) {
    const std::size_t room = std::size_t(points < 0 ? 0 : points < capacity_ ? points : capacity_);
    xValues_.reserve(room);
    yValues_.reserve(room);
}

void CSplineObject::DoCoeffs() {
    if (coeffsValid_ || xValues_.size() <= 1) return;
    ComputeSecondDerivs();
    rising_ = true;
    for (std::size_t k = 1; k < xValues_.size(); ++k)
        if (!(xValues_[k - 1] <= xValues_[k])) rising_ = false;
    coeffsValid_ = true;
}

std::optional<double> CSplineObject::GetY(double x) {
    if (!coeffsValid_) return std::nullopt;
    return SplineValue(x, Bisect(x));
}

std::optional<double> CSplineObject::GetY(double x, Hint& hint) {
    if (!coeffsValid_) return std::nullopt;
    // Out of order knots: the bisection's own path decides the interval.
    hint.lo = rising_ ? Hunt(x, hint.lo) : Bisect(x);
    return SplineValue(x, hint.lo);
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

// The left end (knot position from 1) of the interval that holds x.
int CSplineObject::Bisect(double x) const {
    // Knot positions counted from 1, so that the bisection's
    // half-to-even rounding picks the same knots.
    const int n = static_cast<int>(xValues_.size());
    auto xs = [&](int pos) { return static_cast<double>(xValues_[pos - 1]); };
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
    return lo;
}

// Bisect's answer for rising knots, searched from `start`. There the test
// "x < xs(m)" is false for the knots up to some position and true after it,
// so the bisection ends on the last position lo in 1 .. n - 1 where it is
// false (or on 1), whichever midpoints it takes. The hunt steps out from
// `start` by 1, 2, 4, ... positions until that position is bracketed, then
// bisects the bracket with the same test: the same position.
int CSplineObject::Hunt(double x, int start) const {
    const int n = static_cast<int>(xValues_.size());
    // Positions 1 and n count as not above and above x whatever they hold,
    // as in Bisect, which never looks at them.
    auto above = [&](int pos) { return x < static_cast<double>(xValues_[pos - 1]); };
    int lo = start < 1 ? 1 : start > n - 1 ? n - 1 : start;
    int hi;
    if (lo > 1 && above(lo)) {
        hi = lo;
        for (int step = 1;; step *= 2) {
            lo = hi - step;
            if (lo <= 1) {
                lo = 1;
                break;
            }
            if (!above(lo)) break;
            hi = lo;
        }
    } else {
        for (int step = 1;; step *= 2) {
            hi = lo + step;
            if (hi >= n) {
                hi = n;
                break;
            }
            if (above(hi)) break;
            lo = hi;
        }
    }
    // lo is 1 or not above x, hi is n or above x.
    while (hi - lo > 1) {
        const int m = lo + (hi - lo) / 2;
        if (above(m))
            hi = m;
        else
            lo = m;
    }
    return lo;
}

// The cubic of the interval from knot position lo to lo + 1 at x.
double CSplineObject::SplineValue(double x, int lo) {
    auto xs = [&](int pos) { return static_cast<double>(xValues_[pos - 1]); };
    auto ys = [&](int pos) { return static_cast<double>(yValues_[pos - 1]); };
    auto y2 = [&](int pos) { return secondDerivs_[pos - 1]; };
    const int hi = lo + 1;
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
