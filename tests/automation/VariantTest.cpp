// Argument conversions of the automation class, and answers under a locale
// whose decimal separator is a comma.
#include "AutomationFixture.h"
#include "support/CommaLocale.h"

#include <clocale>
#include <cstdio>
#include <iostream>
#include <locale>
#include <optional>

namespace vesk::test {
namespace {

TEST(Variant, Conversions) {
    EXPECT_DOUBLE_EQ(Variant("1.5").ToDouble(), 1.5);
    EXPECT_DOUBLE_EQ(Variant(" -2e3 ").ToDouble(), -2000);
    EXPECT_EQ(Variant(true).ToDouble(), -1);
    EXPECT_EQ(Variant().ToDouble(), 0);
    EXPECT_EQ(Variant(2.5).ToInt16(), 2);
    EXPECT_EQ(Variant(3.5).ToInt16(), 4);
    EXPECT_EQ(Variant("-2.5").ToInt16(), -2);
    EXPECT_EQ(Variant(1.5).ToText(), "1.5");
    EXPECT_EQ(Variant(0.1f).ToText(), "0.1");
    EXPECT_EQ(Variant(1e-5).ToText(), "1E-05");
    EXPECT_EQ(Variant(false).ToText(), "False");
    EXPECT_TRUE(Variant("#TRUE#").ToBool());
    EXPECT_FALSE(Variant("false").ToBool());
    EXPECT_TRUE(Variant("2").ToBool());
    EXPECT_DOUBLE_EQ(Variant("12abc").LeadingNumber(), 12);
    // Text that is not a number with '.' as the point: "Type mismatch".
    for (const char* bad : {"1,5", "abc", "", "1.5x", "True"})
        EXPECT_EQ(ErrorNumberOf([&] { Variant(bad).ToDouble(); }), 13) << bad;
    EXPECT_EQ(ErrorNumberOf([] { Variant("maybe").ToBool(); }), 13);
    // A text written as one number beyond the double range is one: "Overflow",
    // as a truth value too; with anything more it is none.
    for (const char* huge :
         {"1e400", "-1e400", " 1.5E+309 ", "+.1e99999", "1e99999999999999999999"}) {
        EXPECT_EQ(ErrorNumberOf([&] { Variant(huge).ToDouble(); }), 6) << huge;
        EXPECT_EQ(ErrorNumberOf([&] { Variant(huge).ToBool(); }), 6) << huge;
    }
    for (const char* bad : {"1e400x", "1e", "e400", "1 e400", "1e4.00", "--1e400", "."})
        EXPECT_EQ(ErrorNumberOf([&] { Variant(bad).ToDouble(); }), 13) << bad;
    // Below the smallest double is 0, a number: taken.
    EXPECT_EQ(Variant("1e-400").ToDouble(), 0);
    EXPECT_EQ(ErrorNumberOf([] { Variant(40000).ToInt16(); }), 6);
    EXPECT_EQ(ErrorNumberOf([] { Variant(1e300).ToSingle(); }), 6);
}

// A decimal comma, installed in this process: the C++ global locale always,
// and the C locale when a comma locale is there (the build makes one).
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST_F(AutomationTest, AnswersUseAPointWhateverTheLocale) {
    std::optional<CommaCLocale> comma(std::in_place);
    const bool cLocale = comma->InForce();
    const std::locale savedCpp = std::locale::global(std::locale(std::locale(), new CommaPoint));
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);

    OpenWithPlan(50.5, 0.25, 3);
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), "50500000,51000000,250000,3,-5");
    EXPECT_EQ(vna.GetInfo("TDP"), "-5,57.5,0.0610948191593353,Auto,Rect");
    EXPECT_EQ(vna.SetRef("S11", "0.125"), "0");
    EXPECT_EQ(vna.SetRef("S11", "?"), "0.125");
    EXPECT_EQ(vna.SetRef("S11", "0,125"), "Error");
    EXPECT_EQ(vna.ZConversion(50, 75, 0, 0, 0, 0, 0, 0, 0, 0), "-0.2,0,0,0,0,0,-0.2,0");

    std::locale::global(savedCpp);
    comma.reset();
    if (cLocale) {
        EXPECT_EQ(std::string(probe), "1,5"); // the comma really was in force
    } else {
        std::cout << "no comma C locale installed; only the C++ locale had a comma\n";
    }
}

} // namespace
} // namespace vesk::test
