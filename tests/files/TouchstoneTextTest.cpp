#include "files/TouchstoneText.h"

#include "support/MultiPortFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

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
        {"1", 1},
        {"+1.5", 1.5},
        {"-.5", -0.5},
        {"5.", 5},
        {"1E6", 1e6},
        {"2.5e-03", 2.5e-3},
        {"+1.0E+02", 100},
        {"-0", -0.0},
        {"0x1p-3", 0.125},
        {"-0X10", -16},
        {"1e-400", 0},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"1.2.3", std::nullopt},
        {"0.5x", std::nullopt},
        {"--1", std::nullopt},
        {"+-1", std::nullopt},
        {"1e", std::nullopt},
        {"0.0000e-400", 0},
        {"-1e-999", -0.0},
        {"0001e999", std::nullopt},
        {"abc", std::nullopt},
        {"1e400", std::nullopt},
        {"inf", std::nullopt},
        {"-infinity", std::nullopt},
        {"nan", std::nullopt},
        {"0x", std::nullopt},
        {"1,5", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseTouchstoneNumber(c.text), c.value) << '"' << c.text << '"';
}

// Beyond the double range a number is refused when it is too large and reads
// as 0 when it is too small, whatever place its first digit takes against the
// point; the values are those of Python's float() and float.fromhex() (too
// large: inf or an overflow there; refused: a failure there).
TEST(TouchstoneText, NumbersBeyondTheDoubleRangeByTheirSizeNotTheirForm) {
    const std::string manyZeros(400, '0');
    struct Case {
        std::string text;
        std::optional<double> value;
    };
    const std::vector<Case> cases = {
        // Too large, the digits after the point or the exponent negative.
        {".5e400", std::nullopt},
        {"-.5e400", std::nullopt},
        {"0.1e3093", std::nullopt},
        {"0.00001e314", std::nullopt},
        {"1" + manyZeros + "e-1", std::nullopt},
        {"-1" + manyZeros + ".5e-80", std::nullopt},
        {"0x.8p1025", std::nullopt},
        {"0x0.001p1036", std::nullopt},
        {"-0x1p2000", std::nullopt},
        {"1e99999999999999999999", std::nullopt},
        // Too small, the digits before the point or the exponent positive.
        {"1e-400", 0},
        {"-1e-400", -0.0},
        {"1000e-330", 0},
        {"0.0000001e-320", 0},
        {"0x1p-1080", 0},
        {"0x100p-1090", 0},
        {"1e-99999999999999999999", 0},
        {"0." + manyZeros + "1e20", 0},
        // In range whatever the form.
        {"0.00001e309", 1e304},
        {"1" + manyZeros + "e-300", 1e100},
        {"2.5e-324", 5e-324},
        {"0x.1p-1070", 5e-324},
        // An exponent has one sign.
        {"0x1p+-3", std::nullopt},
        {"0x1p-+3", std::nullopt},
        {"-0x1P--3", std::nullopt},
        {"1e+-3", std::nullopt},
        {"1E-+3", std::nullopt},
        {"1" + manyZeros + "e+-3", std::nullopt},
        {"0x1p+3", 8},
        {"0x1p-3", 0.125},
    };
    for (const Case& c : cases) {
        const std::optional<double> got = ParseTouchstoneNumber(c.text);
        const std::string shown = c.text.substr(0, 30);
        ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << shown << '"';
        if (got) {
            EXPECT_EQ(*got, *c.value) << '"' << shown << '"';
            EXPECT_EQ(std::signbit(*got), std::signbit(*c.value)) << '"' << shown << '"';
        }
    }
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
    int readError = 0;
};

// Everything a scan of the lines finds, and how it ends.
ScanResult ScanLines(TextLines& lines) {
    ScanResult r;
    TouchstoneScanner scan(lines);
    if (scan.ReadOptionLine()) {
        TouchstoneRow row;
        while (scan.NextRow(row))
            r.rows.push_back(row);
    }
    r.options = scan.Options();
    r.error = scan.Error();
    r.noise = scan.NoiseBlock();
    r.readError = scan.ReadError();
    return r;
}

ScanResult ScanFile(std::FILE* f) {
    TextLines lines(f);
    return ScanLines(lines);
}

ScanResult Scan(const std::string& text) {
    TextLines lines(text);
    return ScanLines(lines);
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
    const double expected[4][3] = {
        {1e6, 0.5, -0.25}, {2e6, 0.1, 0.75}, {3e6, 0.25, -5}, {4e6, 1, 2}};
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
    for (const Case& c :
         std::vector<Case>{{"falling", "1.5 2.1 0.6 120 0.3\n1.8 2.2 0.6 130 0.3\n"},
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
        {"a unit there is not", "# THz\n1 0.5 0\n",
         "unknown option \"THz\" (the units are HZ, KHZ, MHZ and GHZ) (line 1)"},
        {"text in a number", "#\n1 0.5 O.25\n", "\"O.25\" is not a number (line 2)"},
        {"text for a frequency", "#\nfreq 0.5 0.25\n", "\"freq\" is not a frequency (line 2)"},
        {"infinite value", "#\n1 inf 0\n", "\"inf\" is not a number (line 2)"},
        {"value beyond single precision", "#\n1 1e39 0\n", "\"1e39\" out of range (line 2)"},
        {"value beyond double precision", "#\n1 0 5e400\n", "\"5e400\" is not a number (line 2)"},
        {"beyond it, the digits after the point", "#\n1 0 0\n2 .5e400 0\n",
         "\".5e400\" is not a number (line 3)"},
        {"beyond it, the exponent negative", "#\n1 1" + std::string(400, '0') + "e-1 0\n",
         "\"10000000000000000000...\" is not a number (line 2)"},
        {"two signs in an exponent", "#\n1 0x1p+-3 0\n", "\"0x1p+-3\" is not a number (line 2)"},
        // A quoted item shows a byte other than printable ASCII as '?': a NUL
        // would end a C caller's text there, an escape recolour a terminal.
        {"a NUL in a number", std::string("#\n1 0") + '\0' + "5 0\n",
         "\"0?5\" is not a number (line 2)"},
        {"an escape sequence for a frequency", "#\n\x1b[31mred 0 0\n",
         "\"?[31mred\" is not a frequency (line 2)"},
        {"a delete and a letter beyond ASCII in an option", "# MHz \x7f\xc2\xb5\n",
         "unknown option \"???\" (line 1)"},
        {"frequency beyond range", "# GHz\n1e303 1 0\n",
         "frequency \"1e303\" out of range (line 2)"},
        {"wrong value count", "#\n1 0.5 0.25\n2 0.5\n",
         "1 values where the first row has 2 (line 3)"},
        {"falling frequency in a one-port", "#\n2 0.5 0\n1 0.5 0\n",
         "frequency \"1\" does not rise above the row before (line 3)"},
        {"duplicate frequency", "#\n1 0 0 0 0 0 0 0 0\n1 0 0 0 0 0 0 0 0\n",
         "frequency \"1\" does not rise above the row before (line 3)"},
        {"equal once stored", "# Hz\n1000000000 0 0\n1000000001 0 0\n",
         "frequency \"1000000001\" does not rise above the row before (line 3)"},
        // Text of 16-bit characters, as a Windows editor's "Unicode" saves it.
        {"UTF-16, low byte first", std::string("\xFF\xFE#\0 \0G\0H\0z\0\n\0", 14),
         "the file is UTF-16 text"},
        {"UTF-16, high byte first", std::string("\xFE\xFF\0#\0 \0G\0H\0z\0\n", 14),
         "the file is UTF-16 text"},
        // Without the mark: zero bytes between its characters.
        {"UTF-16 without a mark, low byte first", std::string("#\0 \0G\0H\0z\0\n\0", 12),
         "the file is UTF-16 text"},
        {"UTF-16 without a mark, high byte first", std::string("\0!\0 \0a\0\n\0#\0\n", 12),
         "the file is UTF-16 text"},
        // The bytes of a mark with no zero after them are two Latin-1
        // letters of a comment line: the text is read, here to its end.
        {"a first line beginning FF FE", "\xFF\xFE comment\n1 0.5 0\n",
         "no option line (\"#\") before the end of the file"},
        // A UTF-8 byte order mark belongs before the first line only.
        {"a UTF-8 mark on a later line",
         "\xEF\xBB\xBF#\n\xEF\xBB\xBF"
         "1 0.5 0\n",
         "\"???1\" is not a frequency (line 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanResult r = Scan(c.text);
        EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(r.noise);
    }
}

// A file of three ports or more, its matrix a row to a line (wrapped at four
// pairs) or a matrix row a line, at one frequency or many, is refused naming
// its ports and where its rows begin; so is a Touchstone 2 file, naming its
// version. One- and two-port data, a two-port's noise block and one-port
// rows of six values still read, and a broken file whose values make no
// square matrix keeps its own reason.
TEST(TouchstoneText, FilesOfMorePortsAndTouchstone2AreRefusedNamingThem) {
    const auto ports = [](int n, int values, int line) {
        return "the file holds " + std::to_string(n) + " ports (" + std::to_string(values) +
               " values for each frequency, from line " + std::to_string(line) +
               "); only files of one or two ports (.s1p, .s2p) can be loaded";
    };
    const std::string version =
        "; only Touchstone 1 files of one or two ports (.s1p, .s2p) can be loaded";
    // A matrix row to a line, however long.
    std::string unwrapped6 = "# MHz S RI\n";
    for (int f = 1; f <= 2; ++f)
        for (int row = 0; row < 6; ++row) {
            unwrapped6 += row == 0 ? std::to_string(f) : "";
            for (int v = 0; v < 12; ++v)
                unwrapped6 += " 0.5";
            unwrapped6 += "\n";
        }
    struct Case {
        std::string name, text, error;
    };
    std::vector<Case> cases;
    for (int n = 3; n <= 9; ++n) {
        cases.push_back(
            {std::to_string(n) + " ports", MultiPortTouchstone(n, 3), ports(n, 2 * n * n, 3)});
        cases.push_back({std::to_string(n) + " ports at one frequency", MultiPortTouchstone(n, 1),
                         ports(n, 2 * n * n, 3)});
    }
    cases.push_back({"3 ports on one line", "# GHz S DB\n1 0 0 1 0 2 0 3 0 4 0 5 0 6 0 7 0 8 0\n",
                     ports(3, 18, 2)});
    cases.push_back({"6 ports, a matrix row a line", unwrapped6, ports(6, 72, 2)});
    cases.push_back({"Touchstone 2.0",
                     "! A comment\n[Version] 2.0\n# GHz S MA R 50\n[Number of Ports] 2\n"
                     "[Network Data]\n1 0 0 1 0 1 0 0 0\n",
                     "the file is Touchstone 2.0 (\"[Version] 2.0\", line 2)" + version});
    cases.push_back({"Touchstone 2.1 in small letters, after a blank",
                     "  [version]\t2.1 ! comment\n# GHz\n",
                     "the file is Touchstone 2.1 (\"[version]?2.1\", line 1)" + version});
    // Not the matrix of more ports: each keeps what it was.
    cases.push_back({"a two-port and its noise block",
                     "# GHz\n1 1 0 2 0 3 0 4 0\n2 1 0 2 0 3 0 4 0\n1.5 2.1 0.6 120 0.3\n", ""});
    cases.push_back({"a version 1 keyword before the option line",
                     "[Version] 1.1\n# GHz\n1 0.5 0\n2 0.5 0\n", ""});
    cases.push_back({"six values a row", "# GHz\n1 1 0 2 0 3 0\n2 1 0 2 0 3 0\n", ""});
    cases.push_back({"a one-port row's second line without its frequency",
                     "# GHz\n1 0.5 0\n0.5 0\n3 0.5 0\n",
                     "frequency \"0.5\" does not rise above the row before (line 3)"});
    cases.push_back({"a keyword after the option line", "# GHz\n[Version] 2.0\n",
                     "\"[Version]\" is not a frequency (line 2)"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanResult r = Scan(c.text);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.noise, c.name == "a two-port and its noise block");
        // Nothing of more ports is handed out beyond the first row.
        if (!c.error.empty()) {
            EXPECT_LE(r.rows.size(), 1u);
        }
    }
}

// Touchstone 1 keeps a two-port's frequency and eight values on one line
// (only the rows of three ports or more go on over lines). A file whose
// rows run over lines, however the eight are parted, the first row or a
// later one, is refused for that, naming the parted row's line and how many
// numbers it holds, not for a frequency that does not rise or a count of
// values; a file of one row so parted too. Whole rows of one and two ports
// still read.
TEST(TouchstoneText, ATwoPortRowOverLinesIsRefusedForItsOwnFault) {
    const std::string over = " numbers, its row going on over the next ";
    const std::string rule = ": a two-port row holds its frequency and eight numbers on one line";
    struct Case {
        std::string name, text, error;
    };
    const std::vector<Case> cases = {
        {"four and four, the next line's first number below the frequency",
         "! S11 S12 / S21 S22\n# GHz S RI R 50\n1 0.9 -0.1 0.01 0.02\n0.01 0.02 0.9 -0.1\n"
         "2 0.8 -0.2 0.02 0.03\n0.02 0.03 0.8 -0.2\n",
         "line 3 has 5" + over + "line" + rule},
        {"four and four, the next line's first number above it",
         "# MHz S MA\n1 0.9 10 0.1 20\n5 30 0.9 40\n2 0.9 10 0.1 20\n5 30 0.9 40\n",
         "line 2 has 5" + over + "line" + rule},
        {"six and two", "# GHz S DB\n1 -20 10 -1 20 -1 30\n-20 40\n",
         "line 2 has 7" + over + "line" + rule},
        {"over three lines", "#\n1 0.5 0\n0.1 0\n0.1 0 0.5 0\n2 0.5 0\n0.1 0\n0.1 0 0.5 0\n",
         "line 2 has 3" + over + "2 lines" + rule},
        {"a file of one such row", "# GHz S RI\n1 0.5 0 0.1 0\n0.1 0 0.5 0\n",
         "line 2 has 5" + over + "line" + rule},
        // Parted so that the next line reads as a row of its own.
        {"five and three, the next line's first number below the frequency",
         "# GHz S RI\n1 0.9 -0.1 0.01 0.02 0\n0.02 0.9 -0.1\n2 0.8 -0.2 0.02 0.03 0\n"
         "0.03 0.8 -0.2\n",
         "line 2 has 6" + over + "line" + rule},
        {"the frequency alone, then the eight values",
         "# GHz S RI\n1\n0.9 -0.1 0.01 0.02 0 0.02 0.9 -0.1\n",
         "line 2 holds its frequency alone, its row going on over the next line" + rule},
        {"a later row four and four",
         "# GHz S RI\n1 0.9 -0.1 0.01 0.02 0 0.02 0.9 -0.1\n"
         "2 0.8 -0.2 0.02 0.03\n0 0.03 0.8 -0.2\n",
         "line 3 has 5" + over + "line" + rule},
        {"a later row five and three",
         "# GHz S RI\n1 0.9 -0.1 0.01 0.02 0 0.02 0.9 -0.1\n"
         "2 0.8 -0.2 0.02 0.03 0\n0.03 0.8 -0.2\n",
         "line 3 has 6" + over + "line" + rule},
        {"a later row's frequency alone",
         "# GHz S RI\n1 0.9 -0.1 0.01 0.02 0 0.02 0.9 -0.1\n"
         "2\n0.8 -0.2 0.02 0.03 0 0.03 0.8 -0.2\n",
         "line 3 holds its frequency alone, its row going on over the next line" + rule},
        // Short of a row with what follows: no row parted, a row short.
        {"a later row of four values, whole rows after it",
         "# GHz S RI\n1 0.9 -0.1 0.01 0.02 0 0.02 0.9 -0.1\n2 0.8 -0.2 0.02 0.03\n"
         "3 0.8 -0.2 0.02 0.03 0 0.03 0.8 -0.2\n",
         "4 values where the first row has 8 (line 3)"},
        {"whole two-port rows",
         "# GHz S RI\n1 0.5 0 0.1 0 0.1 0 0.5 0\n2 0.5 0 0.1 0 0.1 0 0.5 0\n", ""},
        {"one-port rows of two values", "# GHz S RI\n1 0.5 0\n2 0.5 0\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScanResult r = Scan(c.text);
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.rows.size(), c.error.empty() ? 2u : 1u);
    }
}

// A file named as one of more than two ports, in any letter case, is refused
// by its name; other names, and folders so named, are not.
TEST(TouchstoneText, NamesOfMorePortsAreKnown) {
    const std::string tail = "); only files of one or two ports (.s1p, .s2p) can be loaded";
    const std::pair<std::string, std::string> cases[] = {
        {"/data/coupler.s3p", "the file is named as one of 3 ports (\".s3p\"" + tail},
        {"E5071B.S4P", "the file is named as one of 4 ports (\".S4P\"" + tail},
        {"hfss.s9p", "the file is named as one of 9 ports (\".s9p\"" + tail},
        {"switch.s16p", "the file is named as one of 16 ports (\".s16p\"" + tail},
        {"dut.s2p", ""},
        {"dut.s1p", ""},
        {"run.s4p/dut.s2p", ""},
        {"dut.s4p.txt", ""},
        {"dut.sp", ""},
        {"dut.s0p", ""},
        {"dut.s-3p", ""},
        {"dut.s3", ""},
        {"s4p", ""},
    };
    for (const auto& [name, failure] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(MultiPortNameFailure(name).value_or(""), failure);
    }
}

// ---- Large texts, whose lines are read side by side --------------------------

// A one-port (or two-port) text of `rows` data rows at 1, 2, 3, ... MHz with
// a comment or a blank line now and then, as lines; `valueOf` gives row k's
// values' text.
std::vector<std::string> LargeText(int rows, int values) {
    std::vector<std::string> lines{"! large", "# MHz S RI R 50"};
    for (int k = 0; k < rows; ++k) {
        if (k % 97 == 5) lines.push_back(k % 2 == 0 ? "! a comment" : "");
        std::string row = std::to_string(k + 1);
        for (int v = 0; v < values; ++v)
            row += (v % 2 == 0 ? " " : "\t") + std::to_string((k * 7 + v) % 1000) + "." +
                   std::to_string(k % 10) + "e-3";
        lines.push_back(row);
    }
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

// The row a line gives when it is read on its own.
TouchstoneRow LoneRow(const std::string& line) {
    const ScanResult r = Scan("# MHz S RI R 50\n" + line + "\n");
    EXPECT_EQ(r.error, "") << line;
    return r.rows.empty() ? TouchstoneRow{} : r.rows[0];
}

// Texts of more lines than the crew starts reading side by side, across
// several batches: every row is the one its line gives alone, with its line
// number, and the first failure in the file is the one reported, whatever
// follows it in the same batch or the next.
TEST(TouchstoneTextThreads, LargeTextsScanAsLineByLine) {
    const int kRows = int(TouchstoneScanner::kBatchLines) * 2 + 777;
    const std::vector<std::string> clean = LargeText(kRows, 2);
    // Line numbers (from 1) of a few data rows: early, in the first batch
    // past the first side-by-side chunk, and in the second and third batches.
    auto dataLine = [&](int row) {
        int seen = 0;
        for (std::size_t i = 2; i < clean.size(); ++i)
            if (!clean[i].empty() && clean[i][0] != '!' && seen++ == row) return long(i + 1);
        return 0L;
    };
    struct Case {
        std::string name;
        std::vector<std::pair<int, std::string>> edits; // data row, its new line
        int rows;                                       // rows before the end
        std::string error;
    };
    const int a = int(TouchstoneScanner::kParallelLines) + 300, b = a + 2000,
              c = int(TouchstoneScanner::kBatchLines) + 50,
              d = 2 * int(TouchstoneScanner::kBatchLines) + 10;
    const std::vector<Case> cases = {
        {"clean", {}, kRows, ""},
        {"two bad numbers in one batch",
         {{a, "5 x 1"}, {b, "6 y 1"}},
         a,
         "\"x\" is not a number (line " + std::to_string(dataLine(a)) + ")"},
        {"a bad number in the second batch, a worse one later",
         {{c, "5 1 z"}, {d, "frequency"}},
         c,
         "\"z\" is not a number (line " + std::to_string(dataLine(c)) + ")"},
        {"falling frequency, then a bad number",
         {{b, "3 1 1"}, {b + 5, "7 q 1"}},
         b,
         "frequency \"3\" does not rise above the row before (line " + std::to_string(dataLine(b)) +
             ")"},
        {"a short row in the third batch",
         {{d, std::to_string(d + 1) + " 1"}},
         d,
         "1 values where the first row has 2 (line " + std::to_string(dataLine(d)) + ")"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        std::vector<std::string> lines = clean;
        for (const auto& [row, text] : cs.edits)
            lines[std::size_t(dataLine(row) - 1)] = text;
        const ScanResult r = Scan(Joined(lines));
        EXPECT_EQ(r.error, cs.error);
        ASSERT_EQ(int(r.rows.size()), cs.rows);
        for (int k = 0; k < cs.rows; k += k < 50 || k + 50 > cs.rows ? 1 : 37) {
            const TouchstoneRow want = LoneRow(lines[std::size_t(dataLine(k) - 1)]);
            const TouchstoneRow& got = r.rows[std::size_t(k)];
            ASSERT_EQ(got.line, dataLine(k)) << k;
            ASSERT_EQ(got.frequency, want.frequency) << k;
            ASSERT_EQ(got.count, 2) << k;
            ASSERT_EQ(got.values[0], want.values[0]) << k;
            ASSERT_EQ(got.values[1], want.values[1]) << k;
        }
    }
}

// Rows long enough that their text, not their count, ends each batch: a
// batch of fewer lines is read side by side all the same, and the rows and
// the first failure are still those of the lines read one by one.
TEST(TouchstoneTextThreads, BatchesEndedByTheirBytesScanAsLineByLine) {
    const std::string digits(1000, '7'); // about a kilobyte a value
    const int kRows = int(TouchstoneScanner::kBatchBytes / 1000) * 3;
    std::vector<std::string> lines{"# MHz S RI R 50"};
    for (int k = 0; k < kRows; ++k)
        lines.push_back(std::to_string(k + 1) + " 0." + std::to_string(k) + digits + " -" +
                        std::to_string(k % 13) + "e-2");
    const int bad = kRows - 700;
    lines[std::size_t(bad + 1)] = std::to_string(bad + 1) + " 0.5 1e99";
    lines[std::size_t(bad + 400)] = "worse";
    const ScanResult r = Scan(Joined(lines));
    EXPECT_EQ(r.error, "\"1e99\" out of range (line " + std::to_string(bad + 2) + ")");
    ASSERT_EQ(int(r.rows.size()), bad);
    for (int k = 0; k < bad; k += 97) {
        const TouchstoneRow want = LoneRow(lines[std::size_t(k + 1)]);
        const TouchstoneRow& got = r.rows[std::size_t(k)];
        ASSERT_EQ(got.line, long(k + 2)) << k;
        ASSERT_EQ(got.frequency, want.frequency) << k;
        ASSERT_EQ(got.values[0], want.values[0]) << k;
        ASSERT_EQ(got.values[1], want.values[1]) << k;
    }
}

// A two-port's noise block ends the data wherever it starts in a batch:
// what follows it is never reported, malformed lines and a line longer than
// any batch's room included (that one is skipped, a comment, when the text
// is in memory, and refused as too long from a file).
TEST(TouchstoneTextThreads, LargeTextsEndAtTheNoiseBlock) {
    const int kRows = int(TouchstoneScanner::kParallelLines) * 3;
    std::vector<std::string> lines = LargeText(kRows, 8);
    lines.push_back("! noise parameters");
    lines.push_back("1 2.1 0.6 120 0.3");
    lines.push_back("not a row at all");
    lines.push_back("! " + std::string(TouchstoneScanner::kBatchBytes + TextLines::kMaxLine, 'n'));
    lines.push_back("2 nonsense");
    const std::string text = Joined(lines);
    const ScanResult inMemory = Scan(text);
    EXPECT_EQ(inMemory.error, "");
    EXPECT_TRUE(inMemory.noise);
    EXPECT_EQ(int(inMemory.rows.size()), kRows);

    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    const ScanResult fromFile = ScanFile(f);
    EXPECT_EQ(fromFile.error, "");
    EXPECT_TRUE(fromFile.noise);
    EXPECT_EQ(fromFile.readError, 0);
    EXPECT_EQ(int(fromFile.rows.size()), kRows);
    std::fclose(f);

    // A text in memory has no limit on a line: a row padded beyond the
    // room of a batch is read whole.
    std::vector<std::string> withLong = LargeText(kRows, 2);
    std::string& padded = withLong[std::size_t(kRows / 2)];
    const TouchstoneRow want = LoneRow(padded);
    padded += std::string(TouchstoneScanner::kBatchBytes + TextLines::kBlock, ' ') + "! padded";
    const ScanResult r = Scan(Joined(withLong));
    EXPECT_EQ(r.error, "");
    ASSERT_EQ(int(r.rows.size()), kRows);
    EXPECT_EQ(r.rows.back().line, long(withLong.size()));
    const auto at = std::find_if(r.rows.begin(), r.rows.end(), [&](const TouchstoneRow& row) {
        return row.line == long(kRows / 2 + 1);
    });
    ASSERT_NE(at, r.rows.end());
    EXPECT_EQ(at->frequency, want.frequency);
    EXPECT_EQ(at->values[1], want.values[1]);
}

// A file whose reading fails part way: the failure is the scan's when the
// data has not ended before it, and nothing when it has (the scanner may
// have read ahead into it).
TEST(TouchstoneTextThreads, ReadFailuresCountOnlyBeforeTheDataEnds) {
    struct Source {
        std::string text;
        std::size_t at = 0, failAt = 0;
        int delayUs = 0; // per read: a slow file
    };
    cookie_io_functions_t io{};
    io.read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
        auto& s = *static_cast<Source*>(cookie);
        if (s.delayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(s.delayUs));
        if (s.at >= s.failAt) {
            errno = EIO;
            return -1;
        }
        const std::size_t n = std::min({size, s.failAt - s.at, s.text.size() - s.at});
        std::memcpy(buffer, s.text.data() + s.at, n);
        s.at += n;
        return ssize_t(n);
    };
    const int kRows = int(TouchstoneScanner::kParallelLines) * 4;
    std::vector<std::string> lines = LargeText(kRows, 8);
    const std::size_t dataEnd = Joined(lines).size();
    lines.push_back("1 2.1 0.6 120 0.3"); // noise parameters
    for (int k = 0; k < 3000; ++k)
        lines.push_back("! after the data " + std::to_string(k));
    struct Case {
        std::string name;
        std::size_t failAt;
        int delayUs;
        bool failed;
    };
    const std::size_t never = std::string::npos;
    for (const Case& c :
         std::vector<Case>{{"in the data", dataEnd / 2, 0, true},
                           {"after the noise block starts", dataEnd + 200, 0, false},
                           {"none, from a slow file", never, 3000, false}}) {
        SCOPED_TRACE(c.name);
        Source source{Joined(lines), 0, c.failAt, c.delayUs};
        std::FILE* f = fopencookie(&source, "r", io);
        ASSERT_NE(f, nullptr);
        const ScanResult r = ScanFile(f);
        EXPECT_EQ(r.readError, c.failed ? EIO : 0);
        EXPECT_EQ(r.error, c.failed ? std::string(std::strerror(EIO)) : "");
        EXPECT_EQ(r.noise, !c.failed);
        if (c.failed)
            EXPECT_LT(int(r.rows.size()), kRows);
        else
            EXPECT_EQ(int(r.rows.size()), kRows);
        std::fclose(f);
    }
}

} // namespace
} // namespace vesk::test
