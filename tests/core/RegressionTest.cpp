/*
 * Tests a polynomial least-squares fit: SetDegree picks the degree, XYAdd adds points, and Coeff
 * and RegVal read the fitted coefficients and values. The cases show the degree actually used
 * dropping with few points or repeated x values, a point added after a query being fitted again, a
 * degree change clearing the points, and a bad degree throwing without changing anything.
 */
#include "core/Regression.h"
#include "core/Errors.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace vesk {
namespace {

using Points = std::initializer_list<std::pair<double, double>>;

// SetDegree goes first because it discards any points already added, as
// ChangingTheDegreeDiscardsThePoints checks.
RegressionObject Fit(int degree, Points points) {
    RegressionObject fit;
    fit.SetDegree(degree);
    for (auto [x, y] : points)
        fit.XYAdd(x, y);
    return fit;
}

TEST(RegressionObject, StraightLineThroughThreePoints) {
    auto fit = Fit(1, {{1, 1}, {2, 3}, {3, 5}});
    // The points lie on y = 2x - 1, so the fit is exact, and RegVal(4) = 2*4 - 1 = 7.
    EXPECT_NEAR(fit.Coeff(0), -1, 1e-12);
    EXPECT_NEAR(fit.Coeff(1), 2, 1e-12);
    EXPECT_NEAR(fit.Coeff(-1), 2, 1e-12); // a negative power by its size
    // A power above the degree reads as zero rather than failing.
    EXPECT_EQ(fit.Coeff(2), 0);
    EXPECT_NEAR(fit.RegVal(4), 7, 1e-12);
    EXPECT_EQ(fit.XYCount(), 3);
}

TEST(RegressionObject, DefaultDegreeTwoReproducesTheLine) {
    RegressionObject fit;
    EXPECT_EQ(fit.Degree(), 2);
    for (auto [x, y] : Points{{1, 1}, {2, 3}, {3, 5}})
        fit.XYAdd(x, y);
    // On collinear points the square term fits to zero, so RegVal(0) and RegVal(4) follow the line
    // within rounding.
    EXPECT_NEAR(fit.Coeff(2), 0, 1e-12);
    EXPECT_NEAR(fit.RegVal(4), 7, 1e-11);
    EXPECT_NEAR(fit.RegVal(0), -1, 1e-11);
}

TEST(RegressionObject, ExactPolynomialsOfEveryDegree) {
    // y = 1 - 2x + 0.5x^2 + 0.25x^3 - 0.125x^4, truncated to the degree.
    const double c[] = {1, -2, 0.5, 0.25, -0.125};
    for (int degree = 0; degree <= 4; ++degree) {
        RegressionObject fit;
        fit.SetDegree(degree);
        // Seven points, x = -3 to 3, are more than the five unknowns of degree 4, so each
        // truncated polynomial comes back exactly.
        for (double x = -3; x <= 3; x += 1) {
            double y = 0, p = 1;
            for (int k = 0; k <= degree; ++k, p *= x)
                y += c[k] * p;
            fit.XYAdd(x, y);
        }
        for (int k = 0; k <= degree; ++k)
            EXPECT_NEAR(fit.Coeff(k), c[k], 1e-9) << degree;
        EXPECT_EQ(fit.Coeff(degree + 1), 0);
    }
}

TEST(RegressionObject, EffectiveDegreeFollowsThePointCount) {
    RegressionObject empty;
    EXPECT_EQ(empty.Coeff(0), 0);
    EXPECT_EQ(empty.RegVal(5), 0);
    EXPECT_EQ(empty.XYCount(), 0);

    // Two points fit no more than a line, whatever the degree set; slope (5 - 1) / (3 - 1) = 2.
    auto two = Fit(2, {{1, 1}, {3, 5}}); // a line through two points
    EXPECT_EQ(two.Coeff(2), 0);
    EXPECT_NEAR(two.Coeff(1), 2, 1e-12);
    EXPECT_NEAR(two.RegVal(2), 3, 1e-12);

    for (int degree = 0; degree <= 4; ++degree) {
        // A single point fits only a constant, whatever the degree.
        auto one = Fit(degree, {{3, 7}});
        EXPECT_DOUBLE_EQ(one.Coeff(0), 7) << degree;
        for (double x : {-2.0, 0.0, 3.0, 100.0})
            EXPECT_DOUBLE_EQ(one.RegVal(x), 7) << degree;
    }
}

TEST(RegressionObject, AddingAPointAfterAQuerySolvesAgain) {
    auto fit = Fit(2, {{0, 0}, {1, 1}});
    EXPECT_EQ(fit.Coeff(2), 0);
    // The third point makes y = x^2 exact, so the query after it must fit again rather than reuse
    // the line.
    fit.XYAdd(-1, 1); // now y = x^2
    EXPECT_NEAR(fit.Coeff(2), 1, 1e-12);
    EXPECT_NEAR(fit.Coeff(1), 0, 1e-12);
}

TEST(RegressionObject, ChangingTheDegreeDiscardsThePoints) {
    auto fit = Fit(2, {{1, 1}, {2, 3}, {3, 5}});
    fit.SetDegree(3);
    EXPECT_EQ(fit.Degree(), 3);
    EXPECT_EQ(fit.XYCount(), 0);
    EXPECT_EQ(fit.Coeff(0), 0);
}

TEST(RegressionObject, InvalidDegreeLeavesTheObjectUnchanged) {
    for (int bad : {-1, 5, 100}) {
        auto fit = Fit(1, {{1, 1}, {2, 3}, {3, 5}});
        try {
            fit.SetDegree(bad);
            ADD_FAILURE() << bad << " accepted";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, ErrorNumber::InvalidDegree);
            EXPECT_EQ(e.source, "RegressionObject");
            EXPECT_EQ(e.description,
                      std::to_string(bad) + " is an invalid property value! Use 0<= Degree <= 4");
        }
        // After the throw, the old degree and its three points still give RegVal(4) = 7.
        EXPECT_EQ(fit.Degree(), 1);
        EXPECT_EQ(fit.XYCount(), 3);
        EXPECT_NEAR(fit.RegVal(4), 7, 1e-12);
    }
}

TEST(RegressionObject, SingularSystemFallsBackToTheHighestSolvableDegree) {
    // All x equal: only the mean of y is defined.
    auto same = Fit(2, {{2, 1}, {2, 2}, {2, 6}});
    // Mean of y: (1 + 2 + 6) / 3 = 3.
    EXPECT_DOUBLE_EQ(same.Coeff(0), 3);
    EXPECT_EQ(same.Coeff(1), 0);
    EXPECT_EQ(same.Coeff(2), 0);
    EXPECT_DOUBLE_EQ(same.RegVal(10), 3);

    auto same4 = Fit(4, {{-1, 4}, {-1, 4}, {-1, 4}, {-1, 5}, {-1, 8}});
    // (4 + 4 + 4 + 5 + 8) / 5 = 5.
    EXPECT_DOUBLE_EQ(same4.Coeff(0), 5);
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(same4.Coeff(k), 0) << k;

    // Two distinct x with Degree 2: the line through the two means.
    auto twoX = Fit(2, {{1, 1}, {1, 3}, {2, 5}, {2, 7}});
    // The means are 2 at x = 1 and 6 at x = 2, so slope 4, intercept 2 - 4 = -2, and RegVal(1.5) =
    // 4.
    EXPECT_NEAR(twoX.Coeff(0), -2, 1e-12);
    EXPECT_NEAR(twoX.Coeff(1), 4, 1e-12);
    EXPECT_EQ(twoX.Coeff(2), 0);
    EXPECT_NEAR(twoX.RegVal(1.5), 4, 1e-12);
    // The fallback is stable: the next query answers the same.
    EXPECT_NEAR(twoX.Coeff(1), 4, 1e-12);

    // x values that are not exact in binary, where rounding leaves a tiny
    // pivot rather than a zero one.
    auto tenths = Fit(3, {{0.1, 1}, {0.1, 2}, {0.3, 3}, {0.3, 4}, {0.1, 3}});
    EXPECT_NEAR(tenths.Coeff(0), 1.25, 1e-9); // the line through (0.1, 2) and (0.3, 3.5)
    // The means are 2 at x = 0.1 and 3.5 at x = 0.3: slope 1.5 / 0.2 = 7.5, intercept 2 - 0.75 =
    // 1.25.
    EXPECT_NEAR(tenths.Coeff(1), 7.5, 1e-9);
    EXPECT_EQ(tenths.Coeff(2), 0);
    EXPECT_EQ(tenths.Coeff(3), 0);
}

} // namespace
} // namespace vesk
