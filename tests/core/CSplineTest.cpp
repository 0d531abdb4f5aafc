#include "core/CSpline.h"
#include "core/Errors.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>

namespace vesk {
namespace {

using Points = std::initializer_list<std::pair<double, double>>;

void Fill(CSplineObject& spline, Points points) {
    for (auto [x, y] : points)
        spline.XYAdd(x, y);
    spline.DoCoeffs();
}

TEST(CSplineObject, EmptyUntilTheCoefficientsAreComputed) {
    CSplineObject spline;
    EXPECT_FALSE(spline.GetY(0).has_value());
    Fill(spline, {{1, 5}}); // one point: nothing to compute
    EXPECT_FALSE(spline.CoeffsValid());
    for (double x : {-1.0, 1.0, 5.0}) {
        EXPECT_FALSE(spline.GetY(x).has_value());
        EXPECT_EQ(spline.GetYValue(x), 0); // read as a number, empty is 0
    }
    spline.XYAdd(2, 7);
    spline.DoCoeffs();
    ASSERT_TRUE(spline.GetY(1.5).has_value());
    spline.XYAdd(3, 1); // invalidates until the next DoCoeffs
    EXPECT_FALSE(spline.GetY(1.5).has_value());
    spline.DoCoeffs();
    EXPECT_TRUE(spline.GetY(1.5).has_value());
    spline.init();
    EXPECT_EQ(spline.PointCount(), 0);
    EXPECT_FALSE(spline.GetY(1.5).has_value());
}

TEST(CSplineObject, TwoPointsAreAStraightLine) {
    CSplineObject spline;
    Fill(spline, {{0, 0}, {1, 1}});
    EXPECT_DOUBLE_EQ(*spline.GetY(0.5), 0.5);
    EXPECT_DOUBLE_EQ(*spline.GetY(2), 2); // extrapolated
    EXPECT_DOUBLE_EQ(*spline.GetY(-1), -1);
}

TEST(CSplineObject, NaturalEndConditions) {
    // y2 = 0, -3, 0.
    CSplineObject spline;
    Fill(spline, {{0, 0}, {1, 1}, {2, 0}});
    EXPECT_DOUBLE_EQ(*spline.GetY(0.5), 0.6875);
    EXPECT_DOUBLE_EQ(*spline.GetY(1.5), 0.6875);
    EXPECT_DOUBLE_EQ(*spline.GetY(1), 1);
    EXPECT_DOUBLE_EQ(*spline.GetY(0), 0);
}

TEST(CSplineObject, ManyKnotsFollowASmoothCurve) {
    CSplineObject spline;
    const int n = 201;
    const double step = 2 * 3.14159265358979 / (n - 1);
    for (int i = 0; i < n; ++i)
        spline.XYAdd(i * step, std::sin(i * step));
    spline.DoCoeffs();
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(*spline.GetY(i * step), std::sin(i * step), 1e-6) << i;
        const double mid = (i + 0.5) * step;
        if (i < n - 1) {
            EXPECT_NEAR(*spline.GetY(mid), std::sin(mid), 1e-5) << i;
        }
    }
}

TEST(CSplineObject, PointsAreHeldAsSingles) {
    CSplineObject spline;
    Fill(spline, {{0, 0.1}, {1, 1}});
    EXPECT_EQ(*spline.GetY(0), 0.100000001490116119384765625); // the Single nearest 0.1
    EXPECT_NE(*spline.GetY(0), 0.1);
}

TEST(CSplineObject, CapacityDependsOnTheFlavour) {
    struct Case {
        NumericFlavour flavour;
        int capacity;
    };
    for (auto c : {Case{NumericFlavour::Desktop, 10001}, Case{NumericFlavour::Server, 1024}}) {
        CSplineObject spline(nullptr, c.flavour);
        for (int i = 1; i <= c.capacity; ++i)
            spline.XYAdd(i, i);
        try {
            spline.XYAdd(c.capacity + 1, 0);
            ADD_FAILURE() << "point " << c.capacity + 1 << " accepted";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, ErrorNumber::SubscriptOutOfRange);
        }
        EXPECT_EQ(spline.PointCount(), c.capacity);
        spline.DoCoeffs();
        EXPECT_DOUBLE_EQ(*spline.GetY(c.capacity - 0.5), c.capacity - 0.5);
    }
}

class EqualNeighbours : public ::testing::Test {
protected:
    void ExpectDataErrorShown(std::size_t times) {
        ASSERT_EQ(host.messages.size(), times);
        for (const auto& m : host.messages) {
            EXPECT_EQ(m.text, "Cubic Spline Data Error");
            EXPECT_EQ(m.caption, "CS Computation");
            EXPECT_EQ(m.buttons, MsgButtons::OK);
            EXPECT_EQ(m.icon, MsgIcon::Information);
        }
    }
    test::FakeHost host;
    CSplineObject spline{&host};
};

TEST_F(EqualNeighbours, CoefficientsStayFinite) {
    Fill(spline, {{0, 0}, {1, 1}, {1, 3}, {2, 2}, {3, 0}});
    EXPECT_TRUE(spline.CoeffsValid());
    for (double x = -1; x <= 4; x += 0.125) {
        auto y = spline.GetY(x);
        ASSERT_TRUE(y.has_value());
        EXPECT_TRUE(std::isfinite(*y)) << x;
    }
    // The pieces either side of the duplicate stay interpolating.
    EXPECT_DOUBLE_EQ(*spline.GetY(0), 0);
    EXPECT_DOUBLE_EQ(*spline.GetY(3), 0);
}

TEST_F(EqualNeighbours, ZeroWidthIntervalShowsTheErrorAndAnswersTheLowPoint) {
    struct Case {
        Points points;
        double x, y;
    };
    const Case cases[] = {
        {{{1, 1}, {1, 2}}, 1, 1},                  // two points, both at x = 1
        {{{0, 0}, {1, 1}, {1, 5}}, 2, 1},          // beyond a duplicated last x
        {{{0, 4}, {0, 1}, {1, 2}}, -1, 4},         // before a duplicated first x
        {{{0, 0}, {1, 1}, {1.00000001, 5}}, 2, 1}, // equal once held as Singles
    };
    std::size_t shown = 0;
    for (const auto& c : cases) {
        spline.init();
        Fill(spline, c.points);
        auto y = spline.GetY(c.x);
        ASSERT_TRUE(y.has_value());
        EXPECT_EQ(*y, c.y) << c.x;
        ExpectDataErrorShown(++shown);
    }
}

TEST(CSplineObject, ZeroWidthIntervalWithoutAHost) {
    CSplineObject spline;
    Fill(spline, {{1, 1}, {1, 2}});
    EXPECT_EQ(spline.GetYValue(1), 1);
}

} // namespace
} // namespace vesk
