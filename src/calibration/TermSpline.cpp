#include "calibration/TermSpline.h"

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

using Cd = std::complex<double>;

// How much a sampled curve bends: the sum of its squared second differences.
double Bending(const std::vector<Cd>& y) {
    double sum = 0;
    for (std::size_t k = 1; k + 1 < y.size(); ++k)
        sum += std::norm(y[k + 1] - 2.0 * y[k] + y[k - 1]);
    return sum;
}

// The samples turned back by `turn` radians per step.
std::vector<Cd> TurnedBack(const std::vector<Cd>& y, double turn) {
    std::vector<Cd> out(y.size());
    for (std::size_t k = 0; k < y.size(); ++k)
        out[k] = y[k] * std::polar(1.0, -turn * double(k));
    return out;
}

// The second derivatives (per step squared) of the cubic spline through
// samples one step apart with not-a-knot ends: the third derivative is
// continuous at the second and the last but one sample, so with equal steps
// M0 = 2 M1 - M2 and the first row of the system gives M1 = d1 (d the second
// difference), the last likewise; the rows between, M(i-1) + 4 M(i) + M(i+1)
// = 6 d(i), are solved by the tridiagonal sweep. Three samples are one
// parabola, two a straight line.
std::vector<Cd> NotAKnotSecondDerivs(const std::vector<Cd>& y) {
    const int n = int(y.size());
    std::vector<Cd> m(std::size_t(std::max(n, 0)));
    if (n < 3) return m;
    const auto d = [&](int i) {
        return y[std::size_t(i + 1)] - 2.0 * y[std::size_t(i)] + y[std::size_t(i - 1)];
    };
    if (n == 3) {
        m[0] = m[1] = m[2] = d(1);
        return m;
    }
    m[1] = d(1);
    m[std::size_t(n - 2)] = d(n - 2);
    // Unknowns M2 .. M(n-3), each row 1, 4, 1 with its neighbours.
    const int first = 2, last = n - 3;
    if (last >= first) {
        std::vector<double> c(std::size_t(n), 0.0); // the sweep's upper terms
        std::vector<Cd> r(std::size_t(n), Cd{});
        for (int i = first; i <= last; ++i) {
            Cd rhs = 6.0 * d(i);
            if (i == first) rhs -= m[1];
            if (i == last) rhs -= m[std::size_t(n - 2)];
            const double pivot = i == first ? 4.0 : 4.0 - c[std::size_t(i - 1)];
            c[std::size_t(i)] = 1.0 / pivot;
            r[std::size_t(i)] = (i == first ? rhs : rhs - r[std::size_t(i - 1)]) / pivot;
        }
        m[std::size_t(last)] = r[std::size_t(last)];
        for (int i = last - 1; i >= first; --i)
            m[std::size_t(i)] = r[std::size_t(i)] - c[std::size_t(i)] * m[std::size_t(i + 1)];
    }
    m[0] = 2.0 * m[1] - m[2];
    m[std::size_t(n - 1)] = 2.0 * m[std::size_t(n - 2)] - m[std::size_t(n - 3)];
    return m;
}

} // namespace

TermSpline::TermSpline(const double* re, const double* im, int points) {
    std::vector<Cd> y(std::size_t(std::max(points, 0)));
    for (std::size_t k = 0; k < y.size(); ++k)
        y[k] = {re[k], im[k]};
    // Three samples tell a delay from a bend no better than the bend itself.
    if (y.size() >= 4) {
        Cd sum{};
        for (std::size_t k = 0; k + 1 < y.size(); ++k)
            sum += y[k + 1] * std::conj(y[k]);
        const double turn = std::arg(sum);
        if (std::isfinite(turn) && turn != 0) {
            std::vector<Cd> back = TurnedBack(y, turn);
            if (Bending(back) < Bending(y)) {
                turn_ = turn;
                y = std::move(back);
            }
        }
    }
    y2_ = NotAKnotSecondDerivs(y);
    y_ = std::move(y);
}

std::complex<double> TermSpline::At(double t) const {
    const int n = int(y_.size());
    if (n == 0) return {};
    if (n == 1) return y_[0];
    // The interval t falls in, the first or the last beyond the ends.
    const double below = std::floor(t);
    const int lo = below >= double(n - 2) ? n - 2 : below > 0 ? int(below) : 0;
    const double a = double(lo + 1) - t, b = t - double(lo);
    const Cd value =
        a * y_[std::size_t(lo)] + b * y_[std::size_t(lo + 1)] +
        ((a * a * a - a) * y2_[std::size_t(lo)] + (b * b * b - b) * y2_[std::size_t(lo + 1)]) / 6.0;
    return turn_ == 0 ? value : value * std::polar(1.0, turn_ * t);
}

} // namespace vesk
