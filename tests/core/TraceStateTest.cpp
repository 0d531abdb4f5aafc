#include "core/records/TraceState.h"

#include "core/records/CalState.h"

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

} // namespace
} // namespace vesk::test
