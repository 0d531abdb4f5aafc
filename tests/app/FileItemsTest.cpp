// The item syntax of the calibration and status files: what the writer
// writes, the reader reads back.
#include "StateFileFixtures.h"

namespace vesk::test {
namespace {

// ---- The item syntax ----------------------------------------------------------

TEST(FileItems, ReaderTakesItemsAsTheWriterWritesThem) {
    const std::string text = "\"calfile04\"\r\n"
                             "\"a, b\",  12 , -1.5E-05 ,\"True\"\r\n"
                             "\n"
                             "\"x\"junk,last\rtrailing,\r\n"
                             "  \"unterminated\r\n";
    ItemReader in(text);
    const std::vector<std::string> expected = {
        "calfile04", "a, b", "12", "-1.5E-05", "True", "x", "last", "trailing", "", "unterminated"};
    for (const std::string& e : expected) {
        ASSERT_FALSE(in.AtEnd());
        EXPECT_EQ(in.NextRaw(), e);
    }
    EXPECT_TRUE(in.AtEnd());
    try {
        in.NextRaw();
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.description, "Input past end of file");
    }
}

TEST(FileItems, ConversionsAndTheirFailures) {
    struct Case {
        const char* item;
        bool flag; // expected flag, when valid
        bool flagValid;
        const char* int16Error; // "" when it converts
        int int16;
    };
    const Case cases[] = {
        {"True", true, true, "Type mismatch", 0},
        {"false", false, true, "Type mismatch", 0},
        {"TRUE", true, true, "Type mismatch", 0},
        {"0", false, true, "", 0},
        {"-1", true, true, "", -1},
        {"2.5", true, true, "", 2},
        {"3.5", true, true, "", 4},
        {"40000", true, true, "Overflow", 0},
        {"abc", false, false, "Type mismatch", 0},
        {"", false, false, "Type mismatch", 0},
        {"1E3", true, true, "", 1000},
        {"12abc", false, false, "Type mismatch", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        if (c.flagValid)
            EXPECT_EQ(ItemReader::FlagOf(c.item), c.flag);
        else
            EXPECT_THROW(ItemReader::FlagOf(c.item), RuntimeError);
        std::string text = std::string("\"") + c.item + "\"";
        ItemReader in(text);
        try {
            EXPECT_EQ(in.Int16(), c.int16);
            EXPECT_STREQ(c.int16Error, "");
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.description, c.int16Error);
        }
    }
}

TEST(FileItems, WriterForms) {
    std::string out;
    FileLineWriter w(out);
    w.Text("a, \"b\"").Flag(true).Flag(false).Int(-7).Single(0.1f).Double(0.1).EndLine();
    w.Double(1e-5).Double(6e9).Double(59997000).Double(-0.5).Single(1e12f).EndLine();
    // Beyond what the readers accept: the nearer limit.
    w.Single(1e20f).Double(-1e300).EndLine();
    w.Finish();
    EXPECT_EQ(out, "\"a, 'b'\",\"True\",\"False\",-7,0.1,0.1\r\n1E-05,6000000000,59997000,-0.5,"
                   "1E+12\r\n1E+15,-1E+30\r\n");
}

// What the item writer writes, the item reader reads back to the value the
// text stands for, and that value written again gives the same text: the
// largest double, the smallest normal and subnormal, negative zero, values
// that round up to the next decade. Beyond the file limits the nearer limit
// is written.
TEST(FileItems, ExtremeValuesReadBack) {
    const double inf = std::numeric_limits<double>::infinity();
    const double doubles[] = {std::numeric_limits<double>::max(),
                              -std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::min(),
                              -std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::denorm_min(),
                              -0.0,
                              0.0,
                              1e30,
                              9.999999999999999e29,
                              9.9999999999999995e-5,
                              0.99999999999999995,
                              -999999999999999.9,
                              inf,
                              -inf,
                              std::numeric_limits<double>::quiet_NaN()};
    for (double v : doubles) {
        SCOPED_TRACE(v);
        std::string text;
        {
            FileLineWriter w(text);
            w.Double(v).Single(float(v)).EndLine();
        }
        ItemReader in(text);
        const double d = in.Double();
        const float f = in.Single();
        EXPECT_TRUE(in.AtEnd());
        EXPECT_TRUE(std::isfinite(d));
        EXPECT_TRUE(std::isfinite(f));
        if (std::fabs(v) <= 1e30) {
            EXPECT_EQ(d, *ParseNumber(GeneralNumber(v)));
            EXPECT_NEAR(d, v, std::fabs(v) * 1e-14);
        } else if (!std::isnan(v)) {
            EXPECT_EQ(d, std::copysign(1e30, v));
        }
        std::string again;
        {
            FileLineWriter w(again);
            w.Double(d).Single(f).EndLine();
        }
        EXPECT_EQ(again, text);
    }
}

} // namespace
} // namespace vesk::test
