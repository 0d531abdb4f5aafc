#pragma once

#include <array>
#include <cstdint>

namespace vesk {

// Least-squares polynomial of degree 0 to 4 through points added one at a
// time. Only running power sums are kept; the fit is solved on
// the first query after points were added.
class RegressionObject {
public:
    RegressionObject(); // runs init, Degree 2

    // Discards the points and the coefficients; Degree stays.
    void init();

    // The coefficient of x^|n|; 0 above the effective degree. Solves first
    // when points were added since the last solve.
    double Coeff(std::int32_t n);

    std::int32_t Degree() const { return degree_; }
    // 0 to 4: runs init and stores the value. Anything else leaves the object
    // unchanged and throws RuntimeError 6000 (source "RegressionObject").
    void SetDegree(std::int32_t value);

    // The number of points added.
    std::int32_t XYCount() const;
    void XYAdd(double x, double y);

    // The fitted polynomial at x (0 without points). Solves first if needed.
    double RegVal(double x);

private:
    static constexpr int kMaxDegree = 4;

    // min(Degree, XYCount - 1); -1 without points.
    int EffectiveDegree() const;
    void ComputeCoefficients();
    void BuildNormalMatrix(int d);
    // false when the solve fails: a division by a zero pivot or a non-finite
    // value on the way.
    bool SolveNormalEquations(int d);
    void RebuildRhs(int d);

    std::int32_t degree_ = 2;
    std::array<double, 2 * kMaxDegree + 1> powerSums_{};
    std::array<double, kMaxDegree + 1> crossSums_{};
    double normalMatrix_[kMaxDegree + 1][kMaxDegree + 2] = {};
    std::array<double, kMaxDegree + 1> coefficients_{};
    bool solved_ = false;
    // The first distinct x values added, up to one more than the highest
    // degree: fewer distinct x than degree + 1 make the system singular.
    std::array<double, kMaxDegree + 1> distinctX_{};
    int distinctCount_ = 0;
};

} // namespace vesk
