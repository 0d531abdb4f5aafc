/*
 * Checks the program's conversions between numbers and text: general and print forms of doubles,
 * singles and integers, pattern formatting, lenient and strict parsing, rounding on the decimal
 * text and range-checked integer conversion. It also checks the PrintLine builder that lays such
 * text out in fourteen-character zones and tab columns. Several tests chain the conversions,
 * formatting a value, reading it back with Val and printing it again. One test runs them under a
 * comma-decimal C locale to show that output and parsing keep the point. Utf8Prefix is checked for
 * cutting text only at character boundaries.
 */
#include "core/NumberText.h"
#include "core/Errors.h"
#include "core/PrintLine.h"
#include "support/CommaLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vesk {
namespace {

struct DoubleText {
    double value;
    const char* expected;
};

TEST(GeneralNumber, DoublesKeepFifteenDigitsAndSwitchToExponentForm) {
    // Doubles keep up to 15 significant digits with trailing zeros dropped, and switch to exponent
    // form below 1E-04 or from 1E+15 up, with at least two exponent digits. So 1e-5 is 1E-05,
    // while 0.0001 and 123456789012345 stay plain. Rounding to 15 digits is why 0.1 + 0.2 reads
    // 0.3 and the widened single 0.1f shows its error.
    const std::vector<DoubleText> cases = {
        {0.3, "0.3"},
        {-2.5, "-2.5"},
        {10, "10"},
        {100000, "100000"},
        {0, "0"},
        {-0.0, "0"},
        {1e-5, "1E-05"},
        {-1.25e-7, "-1.25E-07"},
        {0.0001, "0.0001"},
        {2.5e-15, "2.5E-15"},
        {1.5e20, "1.5E+20"},
        {1e-100, "1E-100"},
        {123456789012345, "123456789012345"},
        {1e15, "1E+15"},
        {999999999999999.9, "1E+15"}, // rounds up into the next decade
        {6000000000, "6000000000"},
        {59997000, "59997000"},
        {1.0 / 3, "0.333333333333333"},
        {-2.0 / 3, "-0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {static_cast<double>(0.1f), "0.100000001490116"},
        {299792458, "299792458"},
        {0.299792458, "0.299792458"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GeneralNumber(c.value), c.expected) << c.value;
}

TEST(GeneralNumber, SinglesKeepSevenDigitsIntegersAllOfThem) {
    // A single keeps 7 digits, so 12345678 needs exponent form while 1234567 does not; integer
    // types print every digit.
    EXPECT_EQ(GeneralNumber(0.1f), "0.1");
    EXPECT_EQ(GeneralNumber(2.35f), "2.35");
    EXPECT_EQ(GeneralNumber(1234567.0f), "1234567");
    EXPECT_EQ(GeneralNumber(12345678.0f), "1.234568E+07");
    EXPECT_EQ(GeneralNumber(std::numeric_limits<float>::max()), "3.402823E+38");
    EXPECT_EQ(GeneralNumber(1e-5f), "1E-05");
    EXPECT_EQ(GeneralNumber(0.1f, 15), "0.100000001490116"); // explicitly widened
    EXPECT_EQ(GeneralNumber(5), "5");
    EXPECT_EQ(GeneralNumber(std::int16_t{-32768}), "-32768");
    EXPECT_EQ(GeneralNumber(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(GeneralNumber(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(GeneralNumber(-std::numeric_limits<double>::infinity()), "-Inf");

    // A plan line as a calibration file holds it.
    std::string line = GeneralNumber(std::int32_t{101}) + "," + GeneralNumber(1000000.0) + "," +
                       GeneralNumber(std::int16_t{1}) + "," + GeneralNumber(300000.0) + "," +
                       GeneralNumber(6000000000.0) + "," +
                       GeneralNumber((6000000000.0 - 300000.0) / 100);
    // (6e9 - 3e5) / 100 = 59997000 has 8 digits, so it stays plain like the other plan fields.
    EXPECT_EQ(line, "101,1000000,1,300000,6000000000,59997000");
}

TEST(GeneralNumber, SeventeenDigitsReadBackExactly) {
    // A fixed seed makes the 2000 values, spread over exponents -300..300, the same on every run.
    std::mt19937_64 gen(12345);
    std::uniform_real_distribution<double> mantissa(-10, 10);
    std::uniform_int_distribution<int> exponent(-300, 300);
    for (int i = 0; i < 2000; ++i) {
        double v = mantissa(gen) * std::pow(10.0, exponent(gen));
        // ParseNumber accepts only one whole number, so the round trip also checks that 17-digit
        // output is a single plain number.
        auto back = ParseNumber(GeneralNumber(v, 17));
        ASSERT_TRUE(back.has_value()) << GeneralNumber(v, 17);
        EXPECT_EQ(*back, v) << GeneralNumber(v, 17);
    }
}

TEST(StrAndPrintNumber, BlankForTheSignAndNoZeroBeforeThePoint) {
    // StrNumber puts a blank where a positive sign would go and drops the zero before the point,
    // so 0.3 is ' .3' and -0.5 is '-.5'; PrintNumber adds one trailing blank.
    const std::vector<DoubleText> strCases = {
        {10, " 10"},       {-2.5, "-2.5"},      {0.3, " .3"},     {-0.5, "-.5"},
        {0, " 0"},         {0.05, " .05"},      {1e-5, " 1E-05"}, {-1.5e20, "-1.5E+20"},
        {300.3, " 300.3"}, {-0.0001, "-.0001"},
    };
    for (const auto& c : strCases) {
        EXPECT_EQ(StrNumber(c.value), c.expected) << c.value;
        EXPECT_EQ(PrintNumber(c.value), std::string(c.expected) + " ") << c.value;
    }
    EXPECT_EQ(StrNumber(1.0f), " 1");
    EXPECT_EQ(StrNumber(0.1f), " .1");
    EXPECT_EQ(StrNumber(7), " 7");
    EXPECT_EQ(StrNumber(-3), "-3");
    EXPECT_EQ(PrintNumber(255), " 255 ");
    EXPECT_EQ(PrintNumber(0.3f), " .3 ");

    // A reference plane of 0.05 m with dielectric 1, as the server reports it.
    EXPECT_EQ(StrNumber(0.05 / std::sqrt(1.0)) + ", " + StrNumber(1.0f), " .05,  1");
}

TEST(StrAndPrintNumber, CompactMarkerValuesGoThroughFormatAndBack) {
    // Values of 1000 or more are divided by 1000 and get one decimal plus k, others two decimals.
    // The round trip through Format, Val and StrNumber turns 0.001 into 0.00, then 0, then ' 0',
    // and 1500 into 1.5, then ' 1.5k'.
    auto compact = [](double v) {
        if (std::fabs(v) >= 1000) return StrNumber(Val(Format(v / 1000, "#0.0"))) + "k";
        return StrNumber(Val(Format(v, "#0.00")));
    };
    EXPECT_EQ(compact(0.5), " .5");
    EXPECT_EQ(compact(12.3), " 12.3");
    EXPECT_EQ(compact(0.001), " 0");
    EXPECT_EQ(compact(1500), " 1.5k");
    EXPECT_EQ(compact(-0.25), "-.25");
}

struct PatternCase {
    double value;
    const char* pattern;
    const char* expected;
};

TEST(Format, PatternsAsTheProgramUsesThem) {
    // A 0 in a pattern always shows a digit and a # only when needed. Zero # decimals drop but the
    // point stays, so 5 with '#0.##' is '5.'. An all-# integer part shows nothing for zero, so 0.5
    // with '#######.0' is '.5'. Exponent patterns scale the mantissa to the integer digits given,
    // so 12345 with '00.0E+00' is 12.3E+03. E- shows a sign only for negative exponents, E+
    // always.
    const std::vector<PatternCase> cases = {
        // frequencies in MHz and other fixed decimals
        {0.3, "###0.0000", "0.3000"},
        {6000, "###0.0000", "6000.0000"},
        {300000.0 / 1e6, "###0.0000", "0.3000"},
        {999.99999, "###0.0000", "1000.0000"},
        {0, "###0.000", "0.000"},
        {12.3456, "###0.000", "12.346"},
        {-30, "##0.00", "-30.00"},
        {50, "##0", "50"},
        {49.5, "##0", "50"},
        {0.0004, "##0.000", "0.000"},
        {12, "###0.0", "12.0"},
        {2.5, "0.00", "2.50"},
        {1.5, "#0", "2"},
        {2.5, "#0", "3"},
        {-2.5, "#0", "-3"},
        {0.12345, "0.000000", "0.123450"},
        {8192, "###0.00000", "8192.00000"},
        {300, "#######.0", "300.0"},
        {0.5, "#######.0", ".5"},
        {300, "#######0.0", "300.0"},
        // "#" decimals drop when zero, the point stays
        {5, "#0.##", "5."},
        {5.25, "#0.##", "5.25"},
        {0.5, "#0.0#", "0.5"},
        {10, "#0.0#", "10.0"},
        {-20, "#0.0#", "-20.0"},
        {0.05, "#0.00#", "0.05"},
        {0.025, "#0.00#", "0.025"},
        {0.5, "#0.00###", "0.50"},
        {0.123456, "#0.00###", "0.12346"},
        {-12.3, "#0.00###", "-12.30"},
        {-5, "#0.0", "-5.0"},
        {4, "#0.00", "4.00"},
        // whole numbers, leading zeros and optional digits
        {123, "0000", "0123"},
        {12345, "0000", "12345"},
        {0, "0000", "0000"},
        {7, "##", "7"},
        {0, "##", ""},
        {0.4, "#0", "0"},
        {1e20, "#0", "100000000000000000000"},
        // scientific
        {0.0123456, "0.00#E-#", "1.235E-2"},
        {25, "0.00#E-#", "2.50E1"},
        {9.9996, "0.00#E-#", "1.00E1"},
        {0, "0.00#E-#", "0.00E0"},
        {-0.001, "0.00#E-#", "-1.00E-3"},
        {0.0123456, "0.0000E-00", "1.2346E-02"},
        {123.4, "0.0000E-00", "1.2340E02"},
        {-0.5, "0.0000E-00", "-5.0000E-01"},
        {1.5e-120, "0.0000E-00", "1.5000E-120"},
        {1.5, "#0.0E+00", "1.5E+00"},
        {0.000123, "#0.0E+00", "1.2E-04"},
        {12345, "00.0E+00", "12.3E+03"},
        {1.5, "0.0e-0", "1.5e0"},
        // literals
        {1.5, "*0.00", "*1.50"},
        {-1.5, "*0.00", "*-1.50"},
        {10, "#0.0 MHz", "10.0 MHz"},
        {3, "\"x\"0\\#", "x3#"},
        {1234567, "#,##0", "1234567"},
        {2.5, "", "2.5"},
    };
    // Quoted, escaped and other characters are copied as they stand, so a comma does not group
    // digits and a literal before the digits comes before the minus sign; an empty pattern gives
    // the general form.
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, c.pattern), c.expected) << c.value << " with " << c.pattern;
}

TEST(Format, RoundsTheShownDecimalHalvesAwayFromZero) {
    // Halves round away from zero on the 15-digit decimal text, not on the stored binary value.
    // 2.675 and 1.005 are stored just below the half yet give 2.68 and 1.01, and
    // 2.2499999999999996 already reads 2.25 and becomes 2.3.
    const std::vector<PatternCase> cases = {
        {0.125, "#0.00", "0.13"},
        {-0.125, "#0.00", "-0.13"},
        {2.25, "#0.0", "2.3"},
        {-2.25, "#0.0", "-2.3"},
        {2.35, "#0.0", "2.4"},
        {2.675, "#0.00", "2.68"},
        {1.005, "#0.00", "1.01"},
        {0.045, "#0.00", "0.05"},
        {2.2499999999999996, "#0.0", "2.3"},
        {0.124999, "#0.00", "0.12"},
        {0.995, "#0.00", "1.00"},
        {99.95, "#0.0", "100.0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(c.value, c.pattern), c.expected) << c.value << " with " << c.pattern;

    // Rounded to nothing but zeros: no minus sign.
    EXPECT_EQ(Format(-0.001, "#0.00"), "0.00");
    // An all-# pattern that rounds to zero gives empty text, with no sign either.
    EXPECT_EQ(Format(-0.4, "##"), "");
    EXPECT_EQ(Format(-0.0, "#0.0"), "0.0");
}

TEST(Format, SinglesRoundOnTheirSevenDigitText) {
    // A single is first turned into its 7-digit text, so 2.35f rounds as 2.35 to 2.4. The same
    // value widened to double reads 2.34999990463257 and rounds to 2.3. Likewise 359.995f reads
    // 359.995 and carries into 360.00.
    EXPECT_EQ(Format(2.35f, "#0.0"), "2.4");
    EXPECT_EQ(Format(static_cast<double>(2.35f), "#0.0"), "2.3");
    EXPECT_EQ(Format(-5.0f, "#0.0"), "-5.0");
    EXPECT_EQ("P1 Level: " + Format(-5.0f, "#0.0") + "dBm", "P1 Level: -5.0dBm");
    EXPECT_EQ(Format(0.1f, "0.000000000"), "0.100000000");
    EXPECT_EQ(Format(static_cast<double>(0.1f), "0.000000000"), "0.100000001");
    EXPECT_EQ(Format(359.995f, "##0.00"), "360.00");
}

TEST(Format, IntegersAndLabels) {
    EXPECT_EQ(Format(5, "#0.##"), "5.");
    EXPECT_EQ(Format(123, "0000") + "-logfile.txt", "0123-logfile.txt");
    EXPECT_EQ(Format(std::int16_t{-7}, "##0"), "-7");
    EXPECT_EQ(Format(std::numeric_limits<std::int64_t>::min(), "0"), "-9223372036854775808");
    EXPECT_EQ(Format(3, "0.00#E-#"), "3.00E0");

    // Scales of 0.1 and up get one fixed and one optional decimal, smaller ones two and one, so
    // 0.001 keeps its third digit.
    auto scaleLabel = [](double scale, const std::string& units) {
        return Format(scale, scale >= 0.1 ? "#0.0#" : "#0.00#") + " " + units + "/DIV";
    };
    EXPECT_EQ(scaleLabel(10, "dB"), "10.0 dB/DIV");
    EXPECT_EQ(scaleLabel(0.5, "dB"), "0.5 dB/DIV");
    EXPECT_EQ(scaleLabel(0.05, "U"), "0.05 U/DIV");
    EXPECT_EQ(scaleLabel(0.001, "U"), "0.001 U/DIV");
    EXPECT_EQ(Format(-20.0, "#0.0#") + " dB", "-20.0 dB");
    EXPECT_EQ(Format(300000.0 / 1e6, "###0.0000") + " MHz", "0.3000 MHz");
    // Infinity ignores the pattern and prints as Inf.
    EXPECT_EQ(Format(std::numeric_limits<double>::infinity(), "#0.0"), "Inf");
}

struct ValCase {
    const char* text;
    double expected;
};

TEST(Val, TakesTheLeadingNumber) {
    // Val reads the longest leading number, ignores the rest and returns 0 when there is none.
    // Blanks and tabs inside the number are skipped, so '1 000' is 1000. An exponent marker
    // without digits is dropped ('5e+' is 5), a comma ends the number, hex is not read, and a
    // value below the double range reads as 0.
    const std::vector<ValCase> cases = {
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {"-.5", -0.5},
        {".5", 0.5},
        {"+3", 3},
        {"1.2.3", 1.2},
        {"5.", 5},
        {"1e3", 1000},
        {"2.5E-15", 2.5e-15},
        {"1E+05", 1e5},
        {"5e", 5},
        {"5e+", 5},
        {"5E-x", 5},
        {"2e3x", 2000},
        {"  -2.5 ", -2.5},
        {"1 000", 1000},
        {"\t1\t2.\t5", 12.5},
        {"- 4", -4},
        {"1 e 3", 1000},
        {"-", 0},
        {".", 0},
        {"-.e5", 0},
        {"10 dB", 10},
        {"6000.3 MHz", 6000.3},
        {"5dBm", 5},
        {"0x10", 0},
        {"--5", 0},
        {"1,5", 1},
        {"1e-400", 0},
        {"0.100000001490116", 0.100000001490116},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Val(c.text), c.expected) << '"' << c.text << '"';
    EXPECT_EQ(Val("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Val("-1e400"), -std::numeric_limits<double>::infinity());
    // 0.001e312 is 1e309, past the largest double, so overflow depends on the whole value and not
    // on the written exponent.
    EXPECT_EQ(Val("0.001e312"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(Val("-10e-330"), 0);
}

TEST(ParseNumber, AcceptsOnlyOneWholeNumber) {
    // Unlike Val, ParseNumber gives a value only when the whole text, apart from surrounding
    // blanks, is one number in range. Trailing text, inner blanks, a bare exponent marker, 1e400,
    // quotes, words and hex all give no value.
    EXPECT_EQ(ParseNumber(".5"), 0.5);
    EXPECT_EQ(ParseNumber("0.5"), 0.5);
    EXPECT_EQ(ParseNumber(" -2.5E+20\t"), -2.5e20);
    EXPECT_EQ(ParseNumber("1E-05"), 1e-5);
    EXPECT_EQ(ParseNumber("6000000000"), 6e9);
    EXPECT_EQ(ParseNumber("+7"), 7);
    for (const char* bad : {"", " ", "abc", "12abc", "1.2.3", "1 2", "5e", "-", ".", "1e400",
                            "\"5\"", "True", "0x10"})
        EXPECT_FALSE(ParseNumber(bad).has_value()) << '"' << bad << '"';
}

struct RoundCase {
    double value;
    int decimals;
    double expected;
};

TEST(Rounding, HalvesToEvenOnTheDecimalText) {
    // RoundHalfEven decides on the decimal text, so 2.675, stored just below the half, still goes
    // to the even 2.68, and 2.45, stored just above, goes to 2.4. Negative decimals round to tens,
    // so 1235 gives 1240 and 5 gives 0. Tiny values round to 0 and 1e300 comes back unchanged.
    const std::vector<RoundCase> cases = {
        {2.25, 1, 2.2},    {2.35, 1, 2.4},   {2.45, 1, 2.4},     {-2.25, 1, -2.2},
        {-2.35, 1, -2.4},  {2.5, 0, 2},      {3.5, 0, 4},        {-2.5, 0, -2},
        {0.5, 0, 0},       {1.5, 0, 2},      {2.26, 1, 2.3},     {2.2500001, 1, 2.3},
        {2.675, 2, 2.68},  {2.665, 2, 2.66}, {0.04, 1, 0},       {0.05, 1, 0},
        {0.15, 1, 0.2},    {0.96, 1, 1},     {1234.5, -1, 1230}, {1235, -1, 1240},
        {5, -1, 0},        {15, -1, 20},     {2.2, 1, 2.2},      {0, 2, 0},
        {1e300, 2, 1e300}, {1e-300, 2, 0},   {-0.04, 1, 0},      {9.95, 1, 10},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.value, c.decimals), c.expected)
            << c.value << " to " << c.decimals;

    // A single rounds on its 7-digit text and stays a single.
    EXPECT_EQ(RoundHalfEven(2.35f, 1), 2.4f);
    EXPECT_EQ(RoundHalfEven(2.25f, 1), 2.2f);
    // As a single, the value Val reads reads -5.05, a half that goes to the even -5.0.
    EXPECT_EQ(RoundHalfEven(static_cast<float>(Val("-5.05")), 1), -5.0f);
    EXPECT_EQ(GeneralNumber(static_cast<float>(RoundHalfEven(Val("2.35"), 1))), "2.4");
    EXPECT_TRUE(std::isnan(RoundHalfEven(std::numeric_limits<double>::quiet_NaN(), 1)));
}

TEST(Rounding, IntegerConversionsOverflowOutsideTheirRange) {
    // CInt rounds halves to even and checks the 16-bit range after rounding. -32768.5 becomes the
    // even -32768 and is accepted, but 32767.5 becomes 32768 and overflows, as do NaN and
    // infinity.
    const std::vector<std::pair<double, int>> cintCases = {
        {2.5, 2},  {3.5, 4},         {-2.5, -2},          {-3.5, -4},       {0.5, 0},
        {1.5, 2},  {2.4999, 2},      {2.5000001, 3},      {32767.4, 32767}, {-32768.5, -32768},
        {-0.4, 0}, {32766.5, 32766}, {100000.0 / 1e6, 0},
    };
    for (auto [value, expected] : cintCases)
        EXPECT_EQ(CInt(value), expected) << value;

    for (double bad :
         {32767.5, 32768.0, -32768.6, -40000.0, 1e10, std::numeric_limits<double>::quiet_NaN(),
          std::numeric_limits<double>::infinity()}) {
        try {
            CInt(bad);
            ADD_FAILURE() << "no overflow for " << bad;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, ErrorNumber::Overflow);
            EXPECT_EQ(e.description, "Overflow");
        }
    }

    // CLng follows the same rule over the 32-bit range: 2147483647.5 rounds to 2147483648 and
    // overflows.
    EXPECT_EQ(CLng(2.5), 2);
    EXPECT_EQ(CLng(-3.5), -4);
    EXPECT_EQ(CLng(90.0 * 16384 / 360), 4096);
    EXPECT_EQ(CLng(2147483647.4), 2147483647);
    EXPECT_EQ(CLng(-2147483648.5), std::numeric_limits<std::int32_t>::min());
    EXPECT_THROW(CLng(2147483647.5), RuntimeError);
    EXPECT_THROW(CLng(-2147483649.0), RuntimeError);

    // Int rounds toward minus infinity and Fix toward zero, so they differ only for negatives:
    // -2.5 gives -3 and -2.
    EXPECT_EQ(Int(2.5), 2);
    EXPECT_EQ(Int(-2.5), -3);
    EXPECT_EQ(Int(-3.0), -3);
    EXPECT_EQ(Fix(-2.5), -2);
    EXPECT_EQ(Fix(2.9), 2);
    // Rounding to 100 Hz with halves up, the way frequencies are typed.
    EXPECT_EQ(Int(Val("1234.56785") * 1e6 / 100 + 0.5) * 100, 1234567900);
}

// A locale whose decimal separator is a comma must change nothing.
TEST(NumberTextLocale, CommaLocaleChangesNothing) {
    const test::CommaCLocale comma;
    // The test is skipped where no comma locale can be set, and the snprintf probe proves the
    // comma is active before anything else is checked.
    if (!comma.InForce()) GTEST_SKIP() << "no comma locale installed";
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 2.5);
    ASSERT_STREQ(probe, "2,5"); // the comma really is in force
    EXPECT_EQ(GeneralNumber(2.5), "2.5");
    EXPECT_EQ(StrNumber(0.3), " .3");
    EXPECT_EQ(Format(1234.5, "###0.0000"), "1234.5000");
    EXPECT_EQ(Val("2.5"), 2.5);
    // Val still stops at the comma, as it does under any locale.
    EXPECT_EQ(Val("2,5"), 2);
    EXPECT_EQ(ParseNumber("1.5E-3"), 1.5e-3);
    EXPECT_EQ(RoundHalfEven(2.35, 1), 2.4);
}

TEST(PrintLine, ZoneBreaksPadToTheNextMultipleOfFourteen) {
    // A table row: every field shorter than 14 characters starts a zone, and the
    // row ends with its last zone break, one blank and CR LF.
    PrintLine row;
    // Each ZoneBreak pads to the next column of the form 1 + 14k. '300.3000' has 8 characters, so
    // 6 blanks bring the column to 15.
    row.Item(Format(300.3, "###0.0000")).ZoneBreak();
    EXPECT_EQ(row.Column(), 15);
    row.Item(Format(0.5, "#0.00###")).ZoneBreak();
    EXPECT_EQ(row.Column(), 29);
    row.Item(Format(-12.3, "##0.00")).ZoneBreak().Item(" ");
    EXPECT_EQ(row.Str(), "300.3000" + std::string(6, ' ') + "0.50" + std::string(10, ' ') +
                             "-12.30" + std::string(8, ' ') + " ");
    // Three zones of 14 plus the final blank give 43 characters.
    EXPECT_EQ(row.Str().size(), 14u * 3 + 1);
    EXPECT_EQ(row.Line(), row.Str() + "\r\n");

    // A plain number in print form, then values from the next zone.
    PrintLine dump;
    // Number writes the print form, so ' 300.3 ' fills 7 characters of the first zone; -.5 and .25
    // then follow directly with their own blanks.
    dump.Number(300.3).ZoneBreak().Number(-0.5).Number(0.25f);
    EXPECT_EQ(dump.Str(), " 300.3        -.5  .25 ");

    // An item of 14 characters or more pushes what follows one zone on; one
    // that ends exactly on a zone start still gets its blank.
    struct ZoneCase {
        std::size_t itemLength;
        int nextColumn;
    };
    // An item ending at column 14 leaves the cursor at 15, already a zone start, yet the break
    // goes on to 29 because at least one blank must follow; an empty item at column 1 still moves
    // to 15.
    for (ZoneCase c : {ZoneCase{0, 15}, ZoneCase{1, 15}, ZoneCase{13, 15}, ZoneCase{14, 29},
                       ZoneCase{15, 29}, ZoneCase{27, 29}, ZoneCase{28, 43}}) {
        PrintLine line;
        line.Item(std::string(c.itemLength, 'x')).ZoneBreak();
        EXPECT_EQ(line.Column(), c.nextColumn) << c.itemLength;
        EXPECT_EQ(line.Str().size(), static_cast<std::size_t>(c.nextColumn - 1));
    }
    PrintLine twice;
    // Two breaks from column 1 give 28 blanks, so a break at a zone start always advances a whole
    // zone.
    twice.ZoneBreak().ZoneBreak().Item("a");
    EXPECT_EQ(twice.Str(), std::string(28, ' ') + "a");
}

TEST(PrintLine, TabStopsAndLineEnds) {
    PrintLine line;
    // Tab(n) pads with blanks so that the next item starts in column n, counting from 1.
    line.Item(" 300.3 ").Tab(18).Item("12.5").Tab(29).Item("1.0");
    EXPECT_EQ(line.Str(), " 300.3           12.5       1.0");
    EXPECT_EQ(line.Str().find("12.5"), 17u); // column 18
    EXPECT_EQ(line.Str().find("1.0"), 28u);  // column 29

    PrintLine exact;
    exact.Item("abc").Tab(4).Item("d").Tab(0).Item("e");
    // Tab to the column already reached does nothing; past it starts a new line.
    EXPECT_EQ(exact.Str(), "abcd\r\ne");

    PrintLine past;
    // At column 11, Tab(5) ends the line with CR LF and pads the new line to column 5, so x lands
    // there and the column after it is 6.
    past.Item("0123456789").Tab(5).Item("x");
    EXPECT_EQ(past.Str(), "0123456789\r\n    x");
    EXPECT_EQ(past.Column(), 6);

    PrintLine lines;
    lines.Item("title").EndLine().Item("date").ZoneBreak().Item("time").EndLine();
    EXPECT_EQ(lines.Str(), "title\r\ndate          time\r\n");
    EXPECT_EQ(lines.Column(), 1);
    // Column counts from the last CR LF inside an item, so 'bc' leaves it at 3 and the break moves
    // it to 15.
    lines.Item("a\r\nbc").ZoneBreak();
    EXPECT_EQ(lines.Column(), 15);
    lines.Clear();
    EXPECT_EQ(lines.Str(), "");
    EXPECT_EQ(lines.Column(), 1);
}

// A cut never splits a character of two, three or four bytes; a cut that
// falls on a character's first byte, or past the end, keeps every byte asked for.
TEST(Utf8Prefix, CutsBackToTheStartOfACharacter) {
    // é takes bytes 2-3, the euro sign bytes 4-6 and the emoji bytes 7-10, so any limit that falls
    // inside one of them falls back to that character's first byte.
    const std::string text = "ab\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"; // a b é € 😀 z
    const struct {
        std::size_t most;
        std::size_t kept;
    } cases[] = {
        {0, 0}, {2, 2}, {3, 2},  {4, 4},   {5, 4},   {6, 4},   {7, 7},
        {8, 7}, {9, 7}, {10, 7}, {11, 11}, {12, 12}, {13, 12}, {100, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8Prefix(text, c.most), text.substr(0, c.kept)) << "most " << c.most;
    // A text of continuation bytes alone (not UTF-8) gives nothing rather
    // than a piece of a character.
    EXPECT_EQ(Utf8Prefix("\x80\x80\x80", 2), "");
    EXPECT_EQ(Utf8Prefix("", 5), "");
}

} // namespace
} // namespace vesk
