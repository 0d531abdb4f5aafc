/*
 * Exercises the natural cubic spline in SplinePair: spline2 derives second derivatives from
 * 1-based knot arrays, and splint2 then evaluates at a point using the same knot count. The tests
 * check hand-computed values, including extrapolation by the last interval's cubic, and the second
 * derivatives themselves. They also check faults: zero-width brackets warn through the host and
 * then divide by zero, and knot counts outside the flavour's capacity are range faults.
 */
#include "setup/SplinePair.h"

#include "core/Errors.h"
#include "core/NumericFlavour.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk {
namespace {

struct Knot {
    double x, y;
};

// Writes knots from index 1 and leaves index 0 untouched, because spline2 and splint2 read the
// arrays 1-based.
void Fill(SplinePair& s, const std::vector<Knot>& knots) {
    for (std::size_t i = 0; i < knots.size(); ++i) {
        s.SplineKnotFreq[i + 1] = knots[i].x;
        s.SplineKnotValue[i + 1] = knots[i].y;
    }
}

TEST(SplinePair, EvaluatesHandComputedValues) {
    struct Case {
        const char* name;
        std::vector<Knot> knots;
        double x, expected;
    };
    const std::vector<Case> cases = {
        // y2(2) = -3 for the tent; at 0.5: a = b = 0.5, 0.5 + (-0.375 * -3) / 6.
        {"tent midpoint", {{0, 0}, {1, 1}, {2, 0}}, 0.5, 0.6875},
        {"tent mirror", {{0, 0}, {1, 1}, {2, 0}}, 1.5, 0.6875},
        {"knot returns ordinate", {{0, 0}, {1, 1}, {2, 0}}, 1.0, 1.0},
        {"first knot", {{0, 0}, {1, 1}, {2, 0}}, 0.0, 0.0},
        {"last knot", {{0, 0}, {1, 1}, {2, 0}}, 2.0, 0.0},
        {"two knots line", {{1, 2}, {3, 6}}, 2.0, 4.0},
        {"two knots below", {{1, 2}, {3, 6}}, -1.0, -2.0},
        {"two knots above", {{1, 2}, {3, 6}}, 10.0, 20.0},
        // Beyond the last knot: last interval's cubic with y2 = (-3, 0), a = -2,
        // b = 3: -2*1 + 3*0 + ((-8 + 2) * -3) / 6 = 1.
        {"tent extrapolated", {{0, 0}, {1, 1}, {2, 0}}, 4.0, 1.0},
        // Far beyond: a = -99, b = 100: -99 + ((-970299 + 99) * -3) / 6 = 485001.
        {"tent far beyond", {{0, 0}, {1, 1}, {2, 0}}, 101.0, 485001.0},
        {"frequency knots", {{1e6, 0.5}, {2e6, 0.25}, {3e6, 0.5}, {4e6, 0.25}}, 3e6, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SplinePair s;
        Fill(s, c.knots);
        // The count is narrowed to int16_t, the type spline2 and splint2 take, so every case here
        // must stay within its range.
        auto n = static_cast<std::int16_t>(c.knots.size());
        s.spline2(n);
        // The tolerance scales with the expected value, so the 485001 case is allowed about 4.9e-4
        // instead of 1e-9.
        EXPECT_NEAR(s.splint2(c.x, n), c.expected, 1e-9 * (1 + std::abs(c.expected)));
    }
}

TEST(SplinePair, SecondDerivativesOfTent) {
    SplinePair s;
    Fill(s, {{0, 0}, {1, 1}, {2, 0}});
    s.spline2(3);
    // The natural end conditions fix both outer second derivatives at 0. With unit spacing the
    // middle equation is 4*m2 = 6*((0-1) - (1-0)), so m2 = -3.
    EXPECT_DOUBLE_EQ(s.SplineSecondDeriv[1], 0.0);
    EXPECT_DOUBLE_EQ(s.SplineSecondDeriv[2], -3.0);
    EXPECT_DOUBLE_EQ(s.SplineSecondDeriv[3], 0.0);
}

TEST(SplinePair, ReproducesCubicInteriorOfFiveKnotsOnParabola) {
    // y = x^2 on 0..4: interior second derivatives solve the natural system
    // 4*m2 + m3 = 12, m2 + 4*m3 + m4 = 12, m3 + 4*m4 = 12 -> m2 = m4 = 18/7, m3 = 12/7.
    SplinePair s;
    Fill(s, {{0, 0}, {1, 1}, {2, 4}, {3, 9}, {4, 16}});
    s.spline2(5);
    EXPECT_NEAR(s.SplineSecondDeriv[2], 18.0 / 7, 1e-12);
    EXPECT_NEAR(s.SplineSecondDeriv[3], 12.0 / 7, 1e-12);
    EXPECT_NEAR(s.SplineSecondDeriv[4], 18.0 / 7, 1e-12);
}

TEST(SplinePair, ZeroWidthBracketWarnsThenFails) {
    struct Case {
        const char* name;
        std::vector<Knot> knots;
    };
    // A single knot, or two knots sharing an abscissa, leaves a bracket of zero width.
    const std::vector<Case> cases = {{"one knot", {{5, 1}}}, {"two equal", {{5, 1}, {5, 2}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeHost host;
        SplinePair s(&host);
        Fill(s, c.knots);
        auto n = static_cast<std::int16_t>(c.knots.size());
        // spline2 does not fault here; the failure only appears in splint2.
        s.spline2(n);
        try {
            s.splint2(5.0, n);
            ADD_FAILURE() << "no fault raised";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, ErrorNumber::DivisionByZero);
        }
        // Exactly one message is expected: the warning comes before the fault, and each case gets
        // a fresh host.
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "Cubic Spline data error");
        EXPECT_EQ(host.messages[0].caption, "Load Measurements");
        EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
    }
}

TEST(SplinePair, EqualNeighboursInLongerTableFailInSpline2WithoutMessage) {
    test::FakeHost host;
    SplinePair s(&host);
    // The equal abscissae sit at knots 2 and 3, inside the table. spline2 itself divides by zero
    // before splint2 could show its warning.
    Fill(s, {{0, 0}, {1, 1}, {1, 2}, {2, 3}});
    try {
        s.spline2(4);
        ADD_FAILURE() << "no fault raised";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, ErrorNumber::DivisionByZero);
    }
    EXPECT_TRUE(host.messages.empty());
}

TEST(SplinePair, KnotCountOutsideStoresIsRangeFault) {
    struct Case {
        NumericFlavour flavour;
        int n;
        bool ok;
    };
    // Each flavour is probed at its edge: Desktop accepts 10001 knots but not 10002, and Server
    // accepts 2047 but not 2048. Zero and negative counts always fail.
    const Case cases[] = {
        {NumericFlavour::Desktop, 0, false},    {NumericFlavour::Desktop, -1, false},
        {NumericFlavour::Desktop, 10001, true}, {NumericFlavour::Desktop, 10002, false},
        {NumericFlavour::Server, 2047, true},   {NumericFlavour::Server, 2048, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        SplinePair s(nullptr, c.flavour);
        // Abscissae 1, 2, 3 and so on up to the capacity are strictly increasing, so the accepted
        // counts have no zero-width bracket. The ordinates keep the values a fresh SplinePair
        // gives them.
        for (int i = 1; i <= s.Capacity(); ++i)
            s.SplineKnotFreq[i] = i;
        auto n = static_cast<std::int16_t>(c.n);
        if (c.ok) {
            EXPECT_NO_THROW(s.spline2(n));
            // 3.5 lies between knots 3 and 4, inside every accepted table.
            EXPECT_NO_THROW(s.splint2(3.5, n));
        } else {
            try {
                s.spline2(n);
                ADD_FAILURE() << "no fault raised";
            } catch (const RuntimeError& e) {
                EXPECT_EQ(e.number, ErrorNumber::SubscriptOutOfRange);
            }
        }
    }
}

} // namespace
} // namespace vesk
