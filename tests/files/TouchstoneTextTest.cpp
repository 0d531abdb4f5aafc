#include "files/TouchstoneText.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

TEST(TouchstoneText, OptionLineKeywordsInAnyOrderAndCaseWithDefaults) {
    struct Case {
        std::string line;
        double scale;
        char parameter;
        TouchstoneFormat format;
        double impedance;
    };
    using F = TouchstoneFormat;
    const std::vector<Case> cases = {
        {"#", 1e9, 'S', F::MA, 50},
        {"# GHz", 1e9, 'S', F::MA, 50},
        {"# MHZ S MA R  50", 1e6, 'S', F::MA, 50},
        {"#hz s db r 75", 1, 'S', F::DB, 75},
        {"# R 75 RI kHz", 1e3, 'S', F::RI, 75},
        {"#\tS\tRI\tR\t50.0\tMHz ! written by hand", 1e6, 'S', F::RI, 50},
        {"  # Z MA R +1E2", 1e9, 'Z', F::MA, 100},
        {"# y", 1e9, 'Y', F::MA, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TouchstoneOptions o;
        o.scale = -1;
        ASSERT_EQ(ParseTouchstoneOptions(c.line, o), std::nullopt);
        EXPECT_EQ(o.scale, c.scale);
        EXPECT_EQ(o.parameter, c.parameter);
        EXPECT_EQ(o.format, c.format);
        EXPECT_EQ(o.impedance, c.impedance);
    }
    for (const char* bad : {"# MHZ S MA R", "# R -50", "# R 0", "# R inf", "# R 50x", "# MHZ X",
                            "# S RIX", "no hash"}) {
        SCOPED_TRACE(bad);
        TouchstoneOptions o;
        o.impedance = 12;
        const auto failure = ParseTouchstoneOptions(bad, o);
        ASSERT_TRUE(failure.has_value());
        EXPECT_FALSE(failure->empty());
        EXPECT_EQ(o.impedance, 12); // left as it was
    }
}

TEST(TouchstoneText, NumbersInTheFormsCReads) {
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    const std::vector<Case> cases = {
        {"1", 1},         {"+1.5", 1.5},       {"-.5", -0.5},        {"5.", 5},
        {"1E6", 1e6},     {"2.5e-03", 2.5e-3}, {"+1.0E+02", 100},    {"-0", -0.0},
        {"0x1p-3", 0.125}, {"-0X10", -16},     {"1e-400", 0},        {"", std::nullopt},
        {"+", std::nullopt}, {"1.2.3", std::nullopt}, {"0.5x", std::nullopt}, {"--1", std::nullopt},
        {"+-1", std::nullopt}, {"1e", std::nullopt}, {"0.0000e-400", 0}, {"-1e-999", -0.0}, {"0001e999", std::nullopt}, {"abc", std::nullopt}, {"1e400", std::nullopt},
        {"inf", std::nullopt}, {"-infinity", std::nullopt}, {"nan", std::nullopt},
        {"0x", std::nullopt}, {"1,5", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTouchstoneNumber(c.text), c.value) << '"' << c.text << '"';
}

// Short decimals are read in place rather than by from_chars: every text
// must still get from_chars's value, to the bit, or be refused as before.
TEST(TouchstoneText, DecimalsReadInPlaceHaveFromCharsValues) {
    std::mt19937_64 rng(21);
    int mismatches = 0;
    for (int i = 0; i < 300000; ++i) {
        std::string digits(std::size_t(rng() % 24), '0');
        for (char& c : digits)
            if (rng() % 3 != 0) c = char('0' + rng() % 10);
        if (rng() % 2) digits.insert(std::size_t(rng() % (digits.size() + 1)), ".");
        if (rng() % 3 == 0)
            digits += std::string(1, "eE"[rng() % 2]) + (rng() % 2 ? "-" : "+") +
                      std::to_string(rng() % 330);
        const char sign = "+- "[rng() % 3];
        const std::string text = sign == ' ' ? digits : sign + digits;
        double expected = 0;
        const char* const end = digits.data() + digits.size();
        const auto [ptr, ec] = std::from_chars(digits.data(), end, expected);
        std::optional<double> want;
        if (ec == std::errc() && ptr == end && std::isfinite(expected))
            want = sign == '-' ? -expected : expected;
        else if (ec == std::errc::result_out_of_range)
            continue; // the reader's own rules for underflow, checked above
        const std::optional<double> got = ParseTouchstoneNumber(text);
        const bool same = got.has_value() == want.has_value() &&
                          (!got || std::memcmp(&*got, &*want, sizeof(double)) == 0);
        if (!same && ++mismatches < 10)
            ADD_FAILURE() << '"' << text << "\": " << (got ? std::to_string(*got) : "refused");
    }
    EXPECT_EQ(mismatches, 0);
}

std::vector<std::string> AllLines(TextLines& lines) {
    std::vector<std::string> out;
    std::string_view line;
    while (lines.Next(line))
        out.emplace_back(line);
    return out;
}

TEST(TouchstoneText, LinesEndInLfCrLfOrCrWithOrWithoutAFinalEnd) {
    using V = std::vector<std::string>;
    struct Case {
        std::string text;
        V lines;
    };
    const std::vector<Case> cases = {
        {"", V{}},
        {"a", V{"a"}},
        {"a\n", V{"a"}},
        {"a\r\nb\r\n", V{"a", "b"}},
        {"a\rb\rc", V{"a", "b", "c"}},
        {"a\n\nb", V{"a", "", "b"}},
        {"a\r\rb\n\r\n", V{"a", "", "b", ""}},
        {"\n", V{""}},
    };
    for (const Case& c : cases) {
        TextLines fromText(c.text);
        EXPECT_EQ(AllLines(fromText), c.lines) << c.text;
        EXPECT_EQ(fromText.ReadError(), 0);

        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fwrite(c.text.data(), 1, c.text.size(), f);
        std::rewind(f);
        TextLines fromFile(f);
        EXPECT_EQ(AllLines(fromFile), c.lines) << c.text;
        EXPECT_EQ(fromFile.LineNumber(), long(c.lines.size()));
        std::fclose(f);
    }
}

TEST(TouchstoneText, FileLinesAcrossBlockBoundariesAndTheLongestLine) {
    // A CR LF split by a block boundary ends one line, and lines run on
    // across blocks.
    const std::string first(TextLines::kBlock - 1, 'x');
    const std::string second(TextLines::kBlock + 10, 'y');
    const std::string text = first + "\r\n" + second + "\rz";
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    TextLines lines(f);
    EXPECT_EQ(AllLines(lines), (std::vector<std::string>{first, second, "z"}));
    EXPECT_EQ(lines.ReadError(), 0);
    std::fclose(f);

    // Many megabytes of nothing but line ends keep one block in memory.
    f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const std::string blankLines(2 << 20, '\n');
    std::fwrite(blankLines.data(), 1, blankLines.size(), f);
    std::rewind(f);
    TextLines blanks(f);
    std::string_view line;
    std::size_t count = 0;
    while (blanks.Next(line))
        count += line.empty() ? 1 : 0;
    EXPECT_EQ(count, blankLines.size());
    EXPECT_LE(blanks.HeldBytes(), TextLines::kBlock);
    std::fclose(f);

    // A line beyond the limit is refused instead of growing memory without end.
    f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    const std::string huge(TextLines::kMaxLine + TextLines::kBlock, 'q');
    std::fwrite("ok\n", 1, 3, f);
    std::fwrite(huge.data(), 1, huge.size(), f);
    std::rewind(f);
    TextLines tooLong(f);
    EXPECT_EQ(AllLines(tooLong), std::vector<std::string>{"ok"});
    EXPECT_EQ(tooLong.ReadError(), EFBIG);
    std::fclose(f);
}

struct ScanResult {
    TouchstoneOptions options;
    std::vector<TouchstoneRow> rows;
    std::string error;
    bool noise = false;
};

ScanResult Scan(const std::string& text) {
    ScanResult r;
    TextLines lines(text);
    TouchstoneScanner scan(lines);
    if (scan.ReadOptionLine()) {
        TouchstoneRow row;
        while (scan.NextRow(row))
            r.rows.push_back(row);
    }
    r.options = scan.Options();
    r.error = scan.Error();
    r.noise = scan.NoiseBlock();
    return r;
}

TEST(TouchstoneText, RowsSplitAtRunsOfBlanksAndTabsAroundComments) {
    const ScanResult r = Scan("! header\n"
                              "\n"
                              "  ! indented comment\n"
                              "# MHz S RI R 50 ! options\n"
                              "1 0.5 -0.25\t! end-of-line comment\n"
                              "\t2\t\t+1e-1   .75  \n"
                              "3 0x1p-2 -5. !\n"
                              "# GHz ! a second option line is ignored\n"
                              "! Port impedances: 50 50\n"
                              "4 1 2");
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.scale, 1e6);
    ASSERT_EQ(r.rows.size(), 4u);
    const double expected[4][3] = {{1e6, 0.5, -0.25}, {2e6, 0.1, 0.75}, {3e6, 0.25, -5}, {4e6, 1, 2}};
    const long lineOf[4] = {5, 6, 7, 10};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.rows[i].frequency, expected[i][0]) << i;
        EXPECT_EQ(r.rows[i].count, 2) << i;
        EXPECT_EQ(r.rows[i].values[0], expected[i][1]) << i;
        EXPECT_EQ(r.rows[i].values[1], expected[i][2]) << i;
        EXPECT_EQ(r.rows[i].line, lineOf[i]) << i;
    }
}

TEST(TouchstoneText, NoiseBlockEndsATwoPortsData) {
    const std::string twoPort = "# GHz S MA R 50\n"
                                "1 1 0 2 0 3 0 4 0\n"
                                "2 1 0 2 0 3 0 4 0\n";
    struct Case {
        std::string name, noise;
    };
    for (const Case& c : std::vector<Case>{{"falling", "1.5 2.1 0.6 120 0.3\n1.8 2.2 0.6 130 0.3\n"},
                                           {"same frequency", "2 2.1 0.6 120 0.3\n"}}) {
        SCOPED_TRACE(c.name);
        const ScanResult r = Scan(twoPort + "! noise parameters\n" + c.noise);
        EXPECT_EQ(r.error, "");
        EXPECT_TRUE(r.noise);
        ASSERT_EQ(r.rows.size(), 2u);
        EXPECT_EQ(r.rows[1].frequency, 2e9);
        EXPECT_EQ(r.rows[1].count, 8);
        EXPECT_EQ(r.rows[1].values[6], 4);
    }
}

TEST(TouchstoneText, MalformedTextIsRefusedWithTheLine) {
    struct Case {
        std::string name, text, error;
    };
    const std::vector<Case> cases = {
        {"no option line", "! only comments\n1 2 3\n",
         "no option line (\"#\") before the end of the file"},
        {"bad option", "!\n# MHz Q\n", "unknown option \"Q\" (line 2)"},
        {"text in a number", "#\n1 0.5 O.25\n", "\"O.25\" is not a number (line 2)"},
        {"text for a frequency", "#\nfreq 0.5 0.25\n", "\"freq\" is not a frequency (line 2)"},
        {"infinite value", "#\n1 inf 0\n", "\"inf\" is not a number (line 2)"},
        {"value beyond single precision", "#\n1 1e39 0\n", "\"1e39\" out of range (line 2)"},
        {"frequency beyond range", "# GHz\n1e303 1 0\n", "frequency \"1e303\" out of range (line 2)"},
        {"wrong value count", "#\n1 0.5 0.25\n2 0.5\n", "1 values where the first row has 2 (line 3)"},
        {"falling frequency in a one-port", "#\n2 0.5 0\n1 0.5 0\n",
         "frequency \"1\" does not rise above the row before (line 3)"},
        {"duplicate frequency", "#\n1 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n",
         "frequency \"1\" does not rise above the row before (line 3)"},
        {"equal once stored", "# Hz\n1000000000 0 0\n1000000001 0 0\n",
         "frequency \"1000000001\" does not rise above the row before (line 3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanResult r = Scan(c.text);
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(r.noise);
    }
}

} // namespace
} // namespace vesk::test
