#include "core/CSpline.h"

#include "core/Errors.h"
#include "core/Host.h"

#include <algorithm>
#include <stdexcept>

namespace vesk {

namespace {

// The left end (knot position from 1) of the interval of the n knots xs that
// holds x.
int Bisect(const float* xs, int n, double x) {
    // Knot positions counted from 1, so that the bisection's
    // half-to-even rounding picks the same knots.
    auto at = [&](int pos) { return static_cast<double>(xs[pos - 1]); };
    int lo = 1, hi = n;
    while (hi - lo > 1) {
        const int sum = hi + lo;
        int m = sum / 2;
        if (sum % 2 != 0 && m % 2 != 0) ++m; // a half rounds to the even integer
        if (x < at(m))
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
int Hunt(const float* xs, int n, double x, int start) {
    // Positions 1 and n count as not above and above x whatever they hold,
    // as in Bisect, which never looks at them.
    auto above = [&](int pos) { return x < static_cast<double>(xs[pos - 1]); };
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

// Whether no knot falls below the one before (none is NaN either).
bool RisingKnots(const std::vector<float>& xs) {
    for (std::size_t k = 1; k < xs.size(); ++k)
        if (!(xs[k - 1] <= xs[k])) return false;
    return true;
}

// The slope of an interval: the same operations wherever it is needed, so
// that a slope kept from one knot to the next is the one computed afresh.
inline double Slope(double y0, double y1, double width) {
    return (y1 - y0) / width;
}

// The u term of inner knot k of the system (see ComputeSecondDerivs), from
// the slopes of the intervals on either side of it.
inline double UTerm(double leftSlope, double rightSlope, double span, double sig, double p,
                    double uPrev) {
    return (6 * (rightSlope - leftSlope) / span - sig * uPrev) / p;
}

// The cubic of an interval at the point whose weights are a, b,
// ca = a^3 - a and cb = b^3 - b, the interval's width squared being hh.
inline double Cubic(double a, double b, double ca, double cb, double hh, double yLo, double yHi,
                    double y2Lo, double y2Hi) {
    return a * yLo + b * yHi + (ca * y2Lo + cb * y2Hi) * hh / 6;
}

} // namespace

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
    rising_ = RisingKnots(xValues_);
    coeffsValid_ = true;
}

std::optional<double> CSplineObject::GetY(double x) {
    if (!coeffsValid_) return std::nullopt;
    return SplineValue(x, Bisect(xValues_.data(), int(xValues_.size()), x));
}

std::optional<double> CSplineObject::GetY(double x, Hint& hint) {
    if (!coeffsValid_) return std::nullopt;
    // Out of order knots: the bisection's own path decides the interval.
    const int n = int(xValues_.size());
    hint.lo = rising_ ? Hunt(xValues_.data(), n, x, hint.lo) : Bisect(xValues_.data(), n, x);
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
        const double span = xs(k + 1) - xs(k - 1);
        const double sig = left / span;
        const double p = sig * y2[k - 1] + 2;
        y2[k] = (sig - 1) / p;
        u[k] = UTerm(Slope(ys(k - 1), ys(k), left), Slope(ys(k), ys(k + 1), right), span, sig, p,
                     u[k - 1]);
    }
    y2[n - 1] = 0;
    for (std::size_t k = n - 1; k-- > 0;)
        y2[k] = y2[k] * y2[k + 1] + u[k];
    secondDerivs_ = std::move(y2);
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
    return Cubic(a, b, a * a * a - a, b * b * b - b, h * h, ys(lo), ys(hi), y2(lo), y2(hi));
}

// ---- Several columns over one table of knots ---------------------------------

CSplineColumns::CSplineColumns(std::vector<float> x) : x_(std::move(x)) {
    Prepare();
}

void CSplineColumns::SetKnots(const float* x, std::size_t count) {
    x_.assign(x, x + count);
    Prepare();
}

void CSplineColumns::Prepare() {
    if (x_.size() < 2) throw std::invalid_argument("a spline needs two knots");
    terms_.assign(x_.size(), KnotTerms{});
    forward_.assign(x_.size(), 0.0);
    // The part of CSplineObject::ComputeSecondDerivs that does not depend on
    // the values, step for step.
    const std::size_t n = x_.size();
    auto xs = [&](std::size_t k) { return static_cast<double>(x_[k]); };
    for (std::size_t k = 1; k + 1 < n; ++k) {
        KnotTerms& t = terms_[k];
        t.left = xs(k) - xs(k - 1);
        t.right = xs(k + 1) - xs(k);
        t.flat = t.left == 0 || t.right == 0 || xs(k + 1) == xs(k - 1);
        if (t.flat) {
            forward_[k] = 0;
            continue;
        }
        t.span = xs(k + 1) - xs(k - 1);
        t.sig = t.left / t.span;
        t.p = t.sig * forward_[k - 1] + 2;
        forward_[k] = (t.sig - 1) / t.p;
    }
    rising_ = RisingKnots(x_);
}

void CSplineColumns::SecondDerivs(const float* const* y, std::ptrdiff_t stride, int count,
                                  std::vector<double>* out) const {
    constexpr int kInStep = 8; // columns swept together
    const std::size_t n = x_.size();
    for (int first = 0; first < count; first += kInStep) {
        const int m = std::min(kInStep, count - first);
        // u of the columns side by side: knot k's terms of all m columns.
        // The slope right of a knot is the one left of the next: kept.
        std::vector<double> u(n * std::size_t(m), 0.0);
        double slope[kInStep];
        bool kept = false; // slope[] holds the slopes left of knot k
        for (std::size_t k = 1; k + 1 < n; ++k) {
            const KnotTerms& t = terms_[k];
            if (t.flat) {
                kept = false;
                continue;
            }
            for (int c = 0; c < m; ++c) {
                const float* const ys = y[first + c];
                auto at = [&](std::size_t i) {
                    return static_cast<double>(ys[std::ptrdiff_t(i) * stride]);
                };
                const double left = kept ? slope[c] : Slope(at(k - 1), at(k), t.left);
                slope[c] = Slope(at(k), at(k + 1), t.right);
                u[k * std::size_t(m) + std::size_t(c)] =
                    UTerm(left, slope[c], t.span, t.sig, t.p,
                          u[(k - 1) * std::size_t(m) + std::size_t(c)]);
            }
            kept = true;
        }
        for (int c = 0; c < m; ++c) {
            std::vector<double>& y2 = out[first + c];
            y2 = forward_;
            y2[n - 1] = 0;
            for (std::size_t k = n - 1; k-- > 0;)
                y2[k] = y2[k] * y2[k + 1] + u[k * std::size_t(m) + std::size_t(c)];
        }
    }
}

CSplineColumns::Point CSplineColumns::At(double x, CSplineObject::Hint& hint) const {
    const int n = int(x_.size());
    hint.lo = rising_ ? Hunt(x_.data(), n, x, hint.lo) : Bisect(x_.data(), n, x);
    Point at{};
    at.lo = hint.lo - 1;
    const double xLo = x_[std::size_t(at.lo)], xHi = x_[std::size_t(at.lo + 1)];
    const double h = xHi - xLo;
    at.zeroWidth = h == 0;
    if (at.zeroWidth) return at;
    at.a = (xHi - x) / h;
    at.b = (x - xLo) / h;
    at.ca = at.a * at.a * at.a - at.a;
    at.cb = at.b * at.b * at.b - at.b;
    at.hh = h * h;
    return at;
}

double CSplineColumns::Value(const Point& at, const float* y, std::ptrdiff_t stride,
                             const std::vector<double>& y2) {
    const double yLo = y[std::ptrdiff_t(at.lo) * stride];
    if (at.zeroWidth) return yLo;
    const double yHi = y[std::ptrdiff_t(at.lo + 1) * stride];
    return Cubic(at.a, at.b, at.ca, at.cb, at.hh, yLo, yHi, y2[std::size_t(at.lo)],
                 y2[std::size_t(at.lo + 1)]);
}

} // namespace vesk
