#include "core/TraceState.h"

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
    for (const char* text : {"", "S", "S1", "s11", "S11 ", " S11", "S111", "S33", "S10", "Z11"})
        EXPECT_FALSE(SParamOf(text).has_value()) << '"' << text << '"';
}

} // namespace
} // namespace vesk::test
