#pragma once

#include "core/NumericFlavour.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk {

class Host;

// Natural cubic spline through a table of points added in increasing x
// x and y are held as Singles whatever the caller passes.
// Use: init (or a new object), XYAdd per point, DoCoeffs, then GetY.
class CSplineObject {
public:
    // Where a caller's last value was found. A caller asking at rising (or
    // falling) x keeps one and passes it to each GetY: the interval is then
    // found in a step or two from the last one instead of by a fresh
    // bisection over up to 10,001 knots. The values are the same whatever
    // the hint holds. The hint is the caller's, not the spline's, so
    // threads reading one spline each keep their own.
    struct Hint {
        int lo = 1; // knot position (from 1) of the last interval's left end
    };

    static constexpr int kDesktopCapacity = 10001; // the largest sweep plan
    static constexpr int kServerCapacity = 1024;

    // `host` shows "Cubic Spline Data Error" and may be null (no message).
    // The server flavour holds 1,024 points, the desktop 10,001.
    explicit CSplineObject(Host* host = nullptr, NumericFlavour flavour = NumericFlavour::Desktop);

    // No points, coefficients invalid.
    void init();
    // Appends a point; past the capacity throws RuntimeError 9 and leaves the
    // table as it was.
    void XYAdd(double x, double y);
    // Room for `points` points (at most the capacity), so that adding a
    // table of known length copies it to no larger room on the way.
    void Reserve(int points);
    // Computes the second derivatives once, when at least two points are held.
    void DoCoeffs();
    // The spline at x (extrapolated with the first or last interval's cubic),
    // or empty when DoCoeffs has not run since the last init or XYAdd.
    std::optional<double> GetY(double x);
    std::optional<double> GetY(double x, Hint& hint);
    // GetY read as a number, the way callers read it: empty is 0.
    double GetYValue(double x) { return GetY(x).value_or(0.0); }
    double GetYValue(double x, Hint& hint) { return GetY(x, hint).value_or(0.0); }

    std::int16_t PointCount() const { return static_cast<std::int16_t>(xValues_.size()); }
    bool CoeffsValid() const { return coeffsValid_; }
    int Capacity() const { return capacity_; }

private:
    void ComputeSecondDerivs();
    double SplineValue(double x, int lo);

    // Knot positions 1 to PointCount are indices 0 to n - 1.
    Host* host_;
    int capacity_;
    std::vector<float> xValues_, yValues_;
    std::vector<double> secondDerivs_;
    bool coeffsValid_ = false;
    // The knots do not fall anywhere (no NaN): set with the coefficients.
    bool rising_ = false;
};

// Natural cubic splines of several columns of values over one table of
// knots, each giving exactly the values a CSplineObject of that column gives
// (the same operations in the same order), for any knots; only the message
// a CSplineObject shows its host for two equal knots is not shown. What
// depends on the knots alone is worked out once for all columns: the
// system's coefficients, and for each x its interval and weights.
//
//   CSplineColumns splines(x);                  // the knots
//   splines.SecondDerivs(ys, 1, columns, y2s);  // groups side by side is fine
//   CSplineObject::Hint hint;
//   const auto at = splines.At(x, hint);        // per x
//   double v = splines.Value(at, ys[c], 1, y2s[c]); // per column
class CSplineColumns {
public:
    // At least two knots (std::invalid_argument otherwise).
    explicit CSplineColumns(std::vector<float> x);
    // No knots until SetKnots gives them.
    CSplineColumns() = default;
    // New knots, at least two (std::invalid_argument otherwise), worked out
    // in the room the last ones had: a load kept from one file to the next
    // touches no fresh memory for them.
    void SetKnots(const float* x, std::size_t count);

    // The second derivatives of `count` columns, column c's value at knot i
    // being y[c][i * stride], into out[c]. The columns' sweeps run in step,
    // so that one column's divisions overlap the others' instead of waiting
    // on the one before.
    void SecondDerivs(const float* const* y, std::ptrdiff_t stride, int count,
                      std::vector<double>* out) const;

    // Where x falls: its interval (from knot lo, counted from 0) and weights.
    struct Point {
        int lo;
        bool zeroWidth; // two equal knots: the value is the one at lo
        double a, b, ca, cb, hh;
    };
    Point At(double x, CSplineObject::Hint& hint) const;
    // A column's spline at a point.
    static double Value(const Point& at, const float* y, std::ptrdiff_t stride,
                        const std::vector<double>& y2);

private:
    // Works out terms_, forward_ and rising_ from x_.
    void Prepare();
    // What each inner knot's row of the system holds, from the knots alone.
    struct KnotTerms {
        double left, right, span, sig, p;
        bool flat; // a neighbour at the same x: a natural end on both sides
    };
    std::vector<float> x_;
    std::vector<KnotTerms> terms_; // per knot; the ends are unused
    std::vector<double> forward_;  // the forward sweep's second derivatives
    bool rising_ = false;          // as CSplineObject's: the hunt may be used
};

} // namespace vesk
