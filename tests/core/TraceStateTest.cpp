#include "core/TraceState.h"

#include "core/CalState.h"
#include "core/ZeroedArray.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

// Every parameter's name, its number, and the arrays it stands for: the one
// table the graph, the files, the set-up windows, the point processing and
// the automation library look parameters up in.
TEST(SParams, EachNameMapsToItsOwnArrays) {
    MeasuredSParams m;
    const MeasuredSParams& c = m;
    struct Case {
        const char* name;
        int number;
        PlanArray<double>*rawRe, *rawIm, *corrRe, *corrIm;
    };
    const Case cases[] = {
        {"S11", 0, &m.RawS11Re, &m.RawS11Im, &m.CorrS11Re, &m.CorrS11Im},
        {"S21", 1, &m.RawS21Re, &m.RawS21Im, &m.CorrS21Re, &m.CorrS21Im},
        {"S12", 2, &m.RawS12Re, &m.RawS12Im, &m.CorrS12Re, &m.CorrS12Im},
        {"S22", 3, &m.RawS22Re, &m.RawS22Im, &m.CorrS22Re, &m.CorrS22Im},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::optional<SParam> p = SParamOf(k.name);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(static_cast<int>(*p), k.number);
        EXPECT_EQ(m.Corrected(*p).re, k.corrRe);
        EXPECT_EQ(m.Corrected(*p).im, k.corrIm);
        EXPECT_EQ(m.Raw(*p).re, k.rawRe);
        EXPECT_EQ(m.Raw(*p).im, k.rawIm);
        EXPECT_EQ(c.Corrected(*p).re, k.corrRe);
        EXPECT_EQ(c.Corrected(*p).im, k.corrIm);
        EXPECT_EQ(c.Raw(*p).re, k.rawRe);
        EXPECT_EQ(c.Raw(*p).im, k.rawIm);
    }
}

TEST(SParams, OnlyTheFourNamesAsWrittenAreParameters) {
    for (const char* text : {"", "S", "S1", "s11", "S11 ", " S11", "S111", "S33", "S10", "Z11"}) {
        EXPECT_FALSE(SParamOf(text).has_value()) << '"' << text << '"';
        EXPECT_FALSE(IsReflection(text)) << '"' << text << '"';
    }
}

TEST(SParams, TheReflectionsAreS11AndS22) {
    EXPECT_TRUE(IsReflection("S11"));
    EXPECT_TRUE(IsReflection("S22"));
    EXPECT_FALSE(IsReflection("S21"));
    EXPECT_FALSE(IsReflection("S12"));
}

// The calibration's measurement mode as the files store it: the five names
// exactly as written, and any other text (a file may hold one) none of them.
TEST(CalMeasModes, OnlyTheFiveNamesAsWrittenAreModes) {
    const std::pair<const char*, CalMeasMode> names[] = {
        {"S11", CalMeasMode::S11}, {"S21", CalMeasMode::S21},   {"both", CalMeasMode::Both},
        {"All", CalMeasMode::All}, {"Alln", CalMeasMode::Alln},
    };
    for (const auto& [text, mode] : names)
        EXPECT_EQ(CalMeasModeOf(text), mode) << text;
    for (const char* text : {"", "ALL", "all", "ALLN", "Both", "Alln ", " S11", "S11+S21", "S12"})
        EXPECT_FALSE(CalMeasModeOf(text).has_value()) << '"' << text << '"';
}

// The point arrays start as zeros without being written, from the allocator
// below 64 kB and from pages of their own above: sizes about that boundary,
// and the largest a session holds, in each element type the state uses.
template <class T> void ExpectAllZero(const ZeroedArray<T>& a, std::size_t n) {
    ASSERT_EQ(a.size(), n);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](const T& v) { return v == T{}; }));
}

template <class T> void CheckFreshCopiedAndGrown(std::size_t n, T value) {
    SCOPED_TRACE(n);
    ZeroedArray<T> a(n);
    ExpectAllZero(a, n);
    a[0] = a[n / 2] = a[n - 1] = value;

    // A copy has the values and memory of its own; so has one assigned over
    // a smaller array.
    ZeroedArray<T> copy = a;
    ZeroedArray<T> assigned(1);
    assigned = a;
    a[n / 2] = T{};
    for (const ZeroedArray<T>* c : {&copy, &assigned}) {
        ASSERT_EQ(c->size(), n);
        EXPECT_TRUE((*c)[0] == value && (*c)[n / 2] == value && (*c)[n - 1] == value);
        EXPECT_EQ(std::count(c->begin(), c->end(), value), 3);
    }

    // Shrunk and grown back, the elements past the smaller size read zero,
    // not what they held; grown past its room, the values are kept.
    copy.resize(1);
    copy.resize(n);
    EXPECT_TRUE(copy[0] == value);
    EXPECT_EQ(std::count(copy.begin(), copy.end(), value), 1);
    copy.resize(2 * n);
    EXPECT_TRUE(copy[0] == value);
    EXPECT_EQ(std::count(copy.begin(), copy.end(), value), 1);
    EXPECT_EQ(copy.size(), 2 * n);

    // Zeroed again, or given the values of an array never written, every
    // element reads zero; moved, the array goes along.
    assigned.Zero();
    ExpectAllZero(assigned, n);
    const ZeroedArray<T> untouched(n);
    ZeroedArray<T> filled(n, value);
    filled = untouched;
    ExpectAllZero(filled, n);
    ExpectAllZero(ZeroedArray<T>(untouched), n);
    ZeroedArray<T> moved = std::move(a);
    EXPECT_TRUE(a.empty());
    ASSERT_EQ(moved.size(), n);
    EXPECT_TRUE(moved[n - 1] == value);
}

TEST(ZeroedArrays, ReadZeroUntilWrittenAndCopyTheirValues) {
    for (std::size_t n : {std::size_t(3), std::size_t(8191), std::size_t(8192), std::size_t(8193),
                          std::size_t(kMaxPlanPoints), std::size_t(150030)})
        CheckFreshCopiedAndGrown<double>(n, -2.5);
    for (std::size_t n : {std::size_t(16383), std::size_t(16384), std::size_t(kMaxPlanPoints)})
        CheckFreshCopiedAndGrown<float>(n, 3.0f);
    CheckFreshCopiedAndGrown<std::int16_t>(kMaxPlanPoints, std::int16_t(-1));
    CheckFreshCopiedAndGrown<std::array<float, 2>>(24 * kMaxPlanPoints, {1.0f, -1.0f});
}

TEST(ZeroedArrays, AFillOtherThanZeroReachesEveryElement) {
    // Negative zero is written: only all-zero bytes are left to the pages.
    for (double fill : {1.0, 0.000001, -0.0}) {
        SCOPED_TRACE(fill);
        const PlanArray<double> a = MakePlanArray<double>(fill);
        ASSERT_EQ(a.size(), std::size_t(kMaxPlanPoints));
        EXPECT_TRUE(std::all_of(a.begin(), a.end(), [&](double v) {
            return v == fill && std::signbit(v) == std::signbit(fill);
        }));
    }
    ExpectAllZero(MakePlanArray<double>(0.0), kMaxPlanPoints);
}

} // namespace
} // namespace vesk::test
