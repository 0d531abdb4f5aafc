#include "core/Regression.h"

#include "core/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace vesk {

RegressionObject::RegressionObject() {
    init();
    degree_ = 2;
}

void RegressionObject::init() {
    solved_ = false;
    powerSums_.fill(0);
    crossSums_.fill(0);
    coefficients_.fill(0);
    distinctCount_ = 0;
}

void RegressionObject::SetDegree(std::int32_t value) {
    if (value < 0 || value > kMaxDegree) {
        throw RuntimeError(
            ErrorNumber::InvalidDegree, "RegressionObject",
            std::to_string(value) +
                " is an invalid property value! Use 0<= Degree <= " + std::to_string(kMaxDegree));
    }
    init();
    degree_ = value;
}

std::int32_t RegressionObject::XYCount() const {
    return static_cast<std::int32_t>(std::nearbyint(powerSums_[0]));
}

void RegressionObject::XYAdd(double x, double y) {
    solved_ = false;
    if (distinctCount_ <= kMaxDegree &&
        std::find(distinctX_.begin(), distinctX_.begin() + distinctCount_, x) ==
            distinctX_.begin() + distinctCount_)
        distinctX_[distinctCount_++] = x;
    powerSums_[0] += 1;
    crossSums_[0] += y;
    double p = 1;
    for (int k = 1; k <= degree_; ++k) {
        p *= x;
        powerSums_[k] += p;
        crossSums_[k] += y * p;
    }
    for (int k = degree_ + 1; k <= 2 * degree_; ++k) {
        p *= x;
        powerSums_[k] += p;
    }
}

double RegressionObject::Coeff(std::int32_t n) {
    if (!solved_) ComputeCoefficients();
    const long long k = std::llabs(static_cast<long long>(n));
    if (k > EffectiveDegree()) return 0;
    return coefficients_[k];
}

double RegressionObject::RegVal(double x) {
    if (!solved_) ComputeCoefficients();
    const int d = EffectiveDegree();
    double sum = 0;
    double p = 1; // x^0 = 1, also for x = 0
    for (int k = 0; k <= d; ++k) {
        sum += coefficients_[k] * p;
        p *= x;
    }
    return sum;
}

int RegressionObject::EffectiveDegree() const {
    const std::int32_t count = XYCount();
    return degree_ >= count ? count - 1 : degree_;
}

void RegressionObject::ComputeCoefficients() {
    const int d = EffectiveDegree();
    if (d < 0) return;
    // Fewer distinct x than d + 1 leave the normal equations singular: the fit
    // of degree d is not unique, and rounding would pick an arbitrary one.
    // Callers want a polynomial through the points, so the fit is made at the
    // highest degree the points determine, with the coefficients above it 0.
    // Should a solve still fail (a zero pivot, an overflow), the degree goes
    // down further; degree 0 (the mean of y) always solves for finite y.
    const int determined = std::min(d, distinctCount_ - 1);
    for (int working = determined; working >= 0; --working) {
        BuildNormalMatrix(working);
        if (SolveNormalEquations(working)) {
            for (int k = working + 1; k <= kMaxDegree; ++k)
                coefficients_[k] = 0;
            return;
        }
    }
    // Not even the mean is finite: no usable fit, answer 0 everywhere.
    coefficients_.fill(0);
    solved_ = true;
}

void RegressionObject::BuildNormalMatrix(int d) {
    for (int i = 0; i <= d; ++i)
        for (int j = 0; j <= d; ++j)
            normalMatrix_[i][j] = powerSums_[i + j];
    RebuildRhs(d);
}

void RegressionObject::RebuildRhs(int d) {
    for (int i = 0; i <= d; ++i)
        normalMatrix_[i][d + 1] = crossSums_[i];
}

bool RegressionObject::SolveNormalEquations(int d) {
    auto& m = normalMatrix_;
    for (int i = 0; i < d; ++i) {
        // Partial pivoting; ties keep the upper row.
        int g = i;
        for (int r = i + 1; r <= d; ++r)
            if (std::fabs(m[r][i]) > std::fabs(m[g][i])) g = r;
        if (g != i)
            for (int k = i; k <= d + 1; ++k)
                std::swap(m[i][k], m[g][k]);
        for (int j = i + 1; j <= d; ++j) {
            const double e = m[j][i];
            const double f = m[i][i];
            if (f == 0) return false;
            m[j][i] = 0;
            for (int k = i + 1; k <= d + 1; ++k)
                m[j][k] -= (e / f) * m[i][k];
        }
    }
    for (int i = d; i >= 0; --i) {
        double s = m[i][d + 1];
        for (int k = i + 1; k <= d; ++k)
            s -= m[i][k] * coefficients_[k];
        if (m[i][i] == 0) return false;
        coefficients_[i] = s / m[i][i];
        if (!std::isfinite(coefficients_[i])) return false;
    }
    solved_ = true;
    return true;
}

} // namespace vesk
