#include "core/CSpline.h"
#include "core/Errors.h"
#include "core/NumericFlavour.h"
#include "support/Digest.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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

// ---- Interval search -----------------------------------------------------------
// Tables and plans that fall before, between, on and after the knots, with
// equal knots (pairs, a triple, at either end, equal once held as Singles),
// a table out of order and one with a NaN knot.

struct Table {
    std::string name;
    std::vector<std::pair<double, double>> points;
};

std::vector<Table> SearchTables() {
    std::vector<Table> tables;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    tables.push_back({"two", {{1, 1}, {3, 5}}});
    tables.push_back({"two equal", {{1, 1}, {1, 2}}});
    tables.push_back(
        {"equal knots",
         {{0, 0}, {1, 1}, {1, 3}, {2, 2}, {3, 0}, {3, 1}, {3, 4}, {5, 2}, {6, 6}, {6, 7}}});
    tables.push_back({"equal first", {{0, 4}, {0, 1}, {1, 2}, {2, 5}, {4, 1}}});
    tables.push_back(
        {"out of order", {{0, 0}, {2, 1}, {1, 3}, {3, 2}, {2.5, 1}, {4, 0}, {3.5, 2}}});
    tables.push_back({"NaN knot", {{0, 0}, {1, 1}, {nan, 2}, {3, 3}, {4, 4}, {5, 1}}});
    // Irregular spacing, values from integer arithmetic only.
    Table irregular{"irregular", {}};
    for (int k = 0; k < 60; ++k)
        irregular.points.push_back({k * k * 0.37 + k, double((k * 7919) % 113) / 17 - 3});
    tables.push_back(irregular);
    // A Touchstone file's rows near 6 GHz, 300 Hz apart: neighbours meet
    // once held as Singles (512 Hz apart there).
    Table hz{"Singles meet", {}};
    for (int k = 0; k < 40; ++k)
        hz.points.push_back({5.99999e9 + k * 300.0, double((k * 31) % 11) * 0.01});
    tables.push_back(hz);
    // The largest plan's rows.
    Table large{"10,001 rows", {}};
    for (int k = 0; k < 10001; ++k)
        large.points.push_back({1e6 + k * 599900.0, double((k * 37) % 101) / 50 - 1});
    tables.push_back(large);
    return tables;
}

// Points on each knot (as the spline holds it), just either side of it,
// midway to the next, and well before the first and after the last, in
// rising order; infinities and a NaN at the end.
std::vector<double> RisingPlan(const Table& t) {
    std::vector<double> knots;
    for (auto [x, y] : t.points)
        if (!std::isnan(x)) knots.push_back(double(float(x)));
    std::sort(knots.begin(), knots.end());
    const double span = knots.back() - knots.front() + 1;
    std::vector<double> plan{knots.front() - span, knots.front() - span / 1e6};
    for (std::size_t k = 0; k < knots.size(); ++k) {
        const double x = knots[k];
        plan.push_back(std::nextafter(x, -INFINITY));
        plan.push_back(x);
        plan.push_back(std::nextafter(x, INFINITY));
        if (k + 1 < knots.size()) plan.push_back(x + (knots[k + 1] - x) / 2);
    }
    plan.push_back(knots.back() + span / 1e6);
    plan.push_back(knots.back() + span);
    std::sort(plan.begin(), plan.end());
    return plan;
}

// The orders a caller asks in: rising, every seventh (skipping knots),
// falling, scattered, and the special values.
std::vector<std::vector<double>> Plans(const Table& t) {
    const std::vector<double> rising = RisingPlan(t);
    std::vector<double> skipping, falling(rising.rbegin(), rising.rend()), scattered;
    for (std::size_t k = 0; k < rising.size(); k += 7)
        skipping.push_back(rising[k]);
    for (std::size_t k = 0; k < rising.size(); ++k)
        scattered.push_back(rising[(k * 7919) % rising.size()]);
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> special{
        -inf, -0.0, 0.0, inf, std::numeric_limits<double>::quiet_NaN(), rising[rising.size() / 2]};
    return {rising, skipping, falling, scattered, special};
}

// A value's bits into the digest. Every NaN counts as one: the sign a NaN
// comes out with depends on whether the compiler folded the operation.
void AddValue(test::Digest& digest, double value) {
    digest.Value(std::isnan(value) ? std::uint64_t(0x7ff8000000000000u)
                                   : std::bit_cast<std::uint64_t>(value));
}

// Every value found from a kept hint is the bisection's to the bit, and both
// are the values recorded from the bisection (whose code the hints left
// alone): the digest of every value of every plan and of the messages shown,
// the same in optimised and debug builds.
TEST(CSplineObject, HintedSearchGivesTheBisectionsValues) {
    test::Digest bisected, hinted;
    for (const Table& t : SearchTables()) {
        test::FakeHost host;
        CSplineObject spline(&host);
        for (auto [x, y] : t.points)
            spline.XYAdd(x, y);
        spline.DoCoeffs();
        CSplineObject::Hint hint; // kept from plan to plan
        std::size_t bisectionMessages = 0, hintMessages = 0;
        for (const std::vector<double>& plan : Plans(t))
            for (double x : plan) {
                std::size_t before = host.messages.size();
                const double want = *spline.GetY(x);
                bisectionMessages += host.messages.size() - before;
                before = host.messages.size();
                const double got = *spline.GetY(x, hint);
                hintMessages += host.messages.size() - before;
                EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want))
                    << t.name << " at x = " << x << ": " << got << " against " << want;
                AddValue(bisected, want);
                AddValue(hinted, got);
            }
        EXPECT_EQ(hintMessages, bisectionMessages) << t.name;
        AddValue(bisected, double(bisectionMessages));
        AddValue(hinted, double(hintMessages));
    }
    EXPECT_EQ(bisected.Result(), 0xc3893074441741ebu);
    EXPECT_EQ(hinted.Result(), 0xc3893074441741ebu);
}

// A hint left from another spline, or out of range, finds the same values.
TEST(CSplineObject, AnyHintGivesTheSameValues) {
    CSplineObject spline;
    Fill(spline, {{0, 0}, {1, 1}, {1, 3}, {2, 2}, {3, 0}, {4, 1}});
    for (int start : {-5, 0, 1, 2, 3, 5, 6, 100})
        for (double x : {-1.0, 0.0, 0.5, 1.0, 1.5, 3.0, 3.5, 4.0, 9.0}) {
            CSplineObject::Hint hint{start};
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*spline.GetY(x, hint)),
                      std::bit_cast<std::uint64_t>(*spline.GetY(x)))
                << "hint " << start << ", x = " << x;
        }
    CSplineObject::Hint hint;
    EXPECT_EQ(CSplineObject().GetY(1, hint), std::nullopt); // no coefficients yet
}

// Several columns over one table of knots give each column's CSplineObject
// values to the bit, with one hint shared by all columns, on every table and
// plan above (equal, out of order and NaN knots included); the columns are
// interleaved in rows, as a file's table holds them.
TEST(CSplineColumns, EachColumnHasItsOwnSplinesValues) {
    constexpr int kColumns = 3;
    auto same = [](double a, double b) {
        return (std::isnan(a) && std::isnan(b)) ||
               std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
    };
    for (const Table& t : SearchTables()) {
        if (t.points.size() < 2) continue;
        SCOPED_TRACE(t.name);
        std::vector<float> knots, rows; // rows of kColumns values
        for (std::size_t k = 0; k < t.points.size(); ++k) {
            const auto [x, y] = t.points[k];
            knots.push_back(float(x));
            rows.push_back(float(y));
            rows.push_back(float(y * 3 - double(k % 5)));
            rows.push_back(float(double((k * 13) % 7) - y));
        }
        const CSplineColumns columns(knots);
        std::vector<CSplineObject> splines(kColumns);
        std::vector<std::vector<double>> y2(kColumns);
        const float* ys[kColumns];
        for (int c = 0; c < kColumns; ++c) {
            for (std::size_t k = 0; k < knots.size(); ++k)
                splines[std::size_t(c)].XYAdd(t.points[k].first,
                                              rows[k * kColumns + std::size_t(c)]);
            splines[std::size_t(c)].DoCoeffs();
            ys[c] = rows.data() + c;
        }
        // The first column alone, the other two in step.
        columns.SecondDerivs(ys, kColumns, 1, y2.data());
        columns.SecondDerivs(ys + 1, kColumns, kColumns - 1, y2.data() + 1);
        int mismatches = 0;
        for (const std::vector<double>& plan : Plans(t)) {
            CSplineObject::Hint hint;
            for (double x : plan) {
                const CSplineColumns::Point at = columns.At(x, hint);
                for (int c = 0; c < kColumns && mismatches < 5; ++c) {
                    const double want = *splines[std::size_t(c)].GetY(x);
                    const double got =
                        CSplineColumns::Value(at, rows.data() + c, kColumns, y2[std::size_t(c)]);
                    if (!same(got, want)) {
                        ++mismatches;
                        ADD_FAILURE() << "column " << c << " at x = " << x << ": " << got
                                      << " against " << want;
                    }
                }
            }
        }
    }
    EXPECT_THROW(CSplineColumns(std::vector<float>{1}), std::invalid_argument);
}

} // namespace
} // namespace vesk
