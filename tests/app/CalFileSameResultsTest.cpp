// The bytes and values of large files, written and read on several threads,
// against those the one-line-at-a-time writer and reader gave.
#include "StateFileFixtures.h"

namespace vesk::test {
namespace {

// ---- The same bytes and values as the one-line-at-a-time writer and reader ----
//
// The digests below were taken from the writer and reader that formatted and
// read every line in turn on one thread; large files are now written and read
// in parts on several threads, and must give exactly what they gave.
// They were taken again from the threaded writer and reader when the
// fixture's values became exact decimal ones.
//
// A change of the file on purpose (a value added to a section) changes them:
// once CalFileRoundTrip and the line counts (CalFileLines) pass, take each
// case's new size and digest from its failure, which prints them, into its
// row. Nothing else of these tests pins the file's layout.

// The digests below were recorded from this start, not from FNV's own
// offset basis (14695981039346656037).
constexpr std::uint64_t kRecordedStart = 1469598103934665603ULL;

// Both term sets, bit for bit.
void DigestTerms(const Session& s, Digest& d) {
    for (const ErrorTermSet* e : {&s.errorTerms, &s.backupTerms})
        for (const PlanArray<double>* a : TermArrays(*e))
            d.Bytes(a->data(), a->size() * sizeof(double));
}

std::uint64_t TextDigest(std::string_view text) {
    Digest d(kRecordedStart);
    d.Text(text);
    return d.Result();
}

// Every per-point value a load writes, bit for bit, and the text of the rest.
std::uint64_t ValuesDigest(const Session& s) {
    Digest d(kRecordedStart);
    d.Text(WithoutTextCheck(CalFileText(s)));
    DigestTerms(s, d);
    const auto array = [&](const PlanArray<double>& a) {
        d.Bytes(a.data(), a.size() * sizeof(double));
    };
    const MeasuredSParams& m = s.measured;
    for (const PlanArray<double>* a : {&m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im,
                                       &m.CorrS12Re, &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im})
        array(*a);
    for (const PlanArray<double>& a : s.traces.MemorySParams)
        array(a);
    const TraceData& t = s.traces;
    for (int c = 1; c <= 4; ++c)
        for (int k = 1; k <= kMaxPlanPoints; ++k)
            for (int i = 1; i <= 2; ++i) {
                d.Value(t.DisplayData(c, k, i));
                d.Value(t.MemoryData(c, k, i));
                d.Value(t.SmoothedData(c, k, i));
                d.Value(t.DisplayExtra(c, k, i));
                d.Value(s.limits.LimitData(c, k, i));
            }
    return d.Result();
}

std::string Hex(std::uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%016llX", static_cast<unsigned long long>(v));
    return buf;
}

// Every element of the large arrays a load writes, bit for bit (the file
// holds only the plan's points, and some of the arrays not at all), and the
// rest of their records as FillLargeArrays sets it.
std::uint64_t LargeArraysDigest(const Session& s) {
    Digest d(kRecordedStart);
    DigestTerms(s, d);
    const auto array = [&](const PlanArray<double>& a) {
        d.Bytes(a.data(), a.size() * sizeof(double));
    };
    const MeasuredSParams& m = s.measured;
    for (const PlanArray<double>* a :
         {&m.RawS11Re, &m.RawS11Im, &m.RawS21Re, &m.RawS21Im, &m.RawS12Re, &m.RawS12Im, &m.RawS22Re,
          &m.RawS22Im, &m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im, &m.CorrS12Re,
          &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im})
        array(*a);
    const TraceData& t = s.traces;
    for (const PlanArray<double>& a : t.MemorySParams)
        array(a);
    for (int c = 0; c < 5; ++c)
        for (int k = 0; k <= kMaxPlanPoints; ++k)
            for (int p = 0; p < 3; ++p) {
                d.Value(t.DisplayData(c, k, p));
                d.Value(t.DisplayComplex(c, k, p));
                d.Value(t.MemoryData(c, k, p));
                d.Value(t.SmoothedData(c, k, p));
                d.Value(t.DisplayExtra(c, k, p));
                d.Value(s.limits.LimitData(c, k, p));
            }
    d.Text(std::string(t.MemoryStored ? "stored|" : "none|") +
           std::to_string(s.limits.Segments[3][5].Upper) + "|" + s.limits.LimitFailText[2] + "|" +
           std::to_string(s.limits.LimitFailPoint[4]));
    return d.Result();
}

// Every element of the large arrays set to a value of its own.
void FillLargeArrays(Session& s, int seed) {
    int i = seed;
    FillErrorTerms(s.errorTerms, kMaxPlanPoints, i);
    FillErrorTerms(s.backupTerms, kMaxPlanPoints, i + 1000000);
    MeasuredSParams& m = s.measured;
    for (PlanArray<double>* a : {&m.RawS11Re, &m.RawS22Im, &m.CorrS12Re, &m.CorrS22Im})
        for (double& v : *a)
            v = Value(i++);
    for (PlanArray<double>& a : s.traces.MemorySParams)
        for (double& v : a)
            v = Value(i++);
    for (int c = 0; c < 5; ++c)
        for (int k = 0; k <= kMaxPlanPoints; ++k)
            for (int p = 0; p < 3; ++p) {
                s.traces.DisplayData(c, k, p) = Value(i++);
                s.traces.DisplayComplex(c, k, p) = Value(i++);
                s.traces.MemoryData(c, k, p) = Value(i++);
                s.traces.SmoothedData(c, k, p) = SingleValue(i++);
                s.traces.DisplayExtra(c, k, p) = SingleValue(i++);
                s.limits.LimitData(c, k, p) = SingleValue(i++);
            }
    s.traces.MemoryStored = seed % 2 == 0;
    s.limits.Segments[3][5].Upper = Value(i++);
    s.limits.LimitFailText[2] = "failed at " + std::to_string(seed);
    s.limits.LimitFailPoint[4] = seed;
}

// The copies that undo a failed load are kept from one load to the next:
// whatever the loads before held, a damaged file leaves every element of the
// state in use as it was, the arrays' points beyond the plan's and the
// arrays the file does not hold among them.
TEST(CalFileReader, DamagedFilesAfterLoadsLeaveEveryArrayAsItWas) {
    const std::vector<std::string> lines = Edited().lines;
    const auto find = [&](const char* line) {
        return int(std::find(lines.begin(), lines.end(), line) - lines.begin());
    };
    const auto edited = [&](int at, const char* line) {
        std::vector<std::string> copy = lines;
        copy[std::size_t(at)] = line;
        return JoinLines(copy);
    };
    const std::string good = JoinLines(lines);
    // Fails in the last section, after every array is read.
    const std::string late = edited(find("\"[calkit]\"") + 3, "x,0,0,0,0,0,0,0");
    // Fails once all is read, in the checks.
    const std::string checked = edited(find("\"[calkit]\"") + 3, "0,0,0,0,1E+300,0,0,0");
    // Ends in the error terms.
    const std::string early = JoinLines(
        std::vector<std::string>(lines.begin(), lines.begin() + find("\"[errorterms]\"") + 5));

    AppFixture f;
    int seed = 1;
    struct Step {
        const char* what;
        std::string text;
        bool loads;
    };
    const Step steps[] = {{"damaged late, first load", late, false},
                          {"damaged in the checks", checked, false},
                          {"good", good, true},
                          {"damaged early, after a load", early, false},
                          {"damaged late, after a load", late, false},
                          {"good again", good, true},
                          {"damaged in the checks, after loads", checked, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        FillLargeArrays(f.s, seed++);
        const std::uint64_t before = LargeArraysDigest(f.s);
        const std::string records = RecordsDigest(f.s);
        const LoadOutcome outcome = ReadCalStatusFile(f.s, f.services, step.text);
        if (step.loads) {
            EXPECT_EQ(outcome, LoadOutcome::Loaded) << f.LastMessage();
            EXPECT_NE(LargeArraysDigest(f.s), before);
            continue;
        }
        EXPECT_EQ(outcome, LoadOutcome::Failed);
        EXPECT_EQ(LargeArraysDigest(f.s), before);
        EXPECT_EQ(RecordsDigest(f.s), records);
    }
}

TEST(CalFileSameResults, WrittenBytesAreThoseOfTheOneThreadWriter) {
    struct Case {
        const char* what;
        int n, b;
        bool unknownThru;
        std::function<std::string(const Session&)> text;
        std::size_t size;
        std::uint64_t digest;
    };
    const auto desktop = [](const Session& s) { return CalFileText(s); };
    const auto server = [](const Session& s) { return CalFileText(s, AppFlavour::Server); };
    const auto status = [](const Session& s) { return StatusFileText(s); };
    const Case cases[] = {
        {"largest, unknown thru", 10001, 10001, true, desktop, 20378510, 0xACCD50B2CEB29C8F},
        {"largest, short back-up", 10001, 201, false, desktop, 11239083, 0xE288C92224A69C07},
        {"library's, unknown thru", 10001, 10001, true, server, 16021807, 0xCECE3D9C36D93E0B},
        {"status file", 10001, 0, false, status, 904106, 0x625759FEA50DF342},
        {"small", 101, 51, true, desktop, 204810, 0x303FF42CB9FBCE44},
        {"two points", 2, 0, false, desktop, 36281, 0x88841BA14BD29D6B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture f;
        FillState(f.s, c.n, c.b, c.unknownThru);
        // The bytes of the one-thread writer, and the check of them.
        const std::string written = c.text(f.s);
        const std::string text = WithoutTextCheck(written);
        EXPECT_EQ(text.size(), c.size);
        EXPECT_EQ(Hex(TextDigest(text)), Hex(c.digest))
            << "the row's size and digest as the file now reads: " << text.size() << ", "
            << Hex(TextDigest(text));
        EXPECT_GT(written.size(), text.size());
        EXPECT_EQ(TextCheckFailure(written), "");
    }
}

// The lines of the largest file as the writer gives them, and where its
// per-point lines are.
struct LargestFileLines {
    std::vector<std::string> lines;
    LargestFileLines() {
        AppFixture source;
        FillState(source.s, 10001, 10001, true);
        lines = Lines(WithoutTextCheck(CalFileText(source.s)));
    }
    int Find(const std::string& line) const {
        for (int i = 0; i < int(lines.size()); ++i)
            if (lines[i] == line) return i;
        return -1;
    }
    // The first line of point k (from 0) of the error terms' first group.
    int TermsLine(int k) const { return Find("\"[errorterms]\"") + 1 + 9 * k; }
    // Line `line` (0 display, 1 memory, 2 limits, 3 smoothed, 4 extra) of
    // point k (from 1) of a channel.
    int DisplayLine(int channel, int k, int line) const {
        return Find("\"[displaydata]\"") + 1 + (channel - 1) * (8 + 5 * 10001) + 8 + 5 * (k - 1) +
               line;
    }
    int BackupLine(int k) const { return Find("\"[interpolation]\"") + 3 + 18 * k; }
};

TEST(CalFileSameResults, ValuesReadAreThoseOfTheOneThreadReader) {
    const LargestFileLines whole;
    const std::uint64_t asWritten = 0xF78B57C2C2B62CEB;
    struct Case {
        const char* what;
        std::function<std::string(LargestFileLines&)> text;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"as written", [](LargestFileLines& f) { return JoinLines(f.lines); }, asWritten},
        {"lines ended by LF alone",
         [](LargestFileLines& f) {
             std::string text;
             for (const std::string& l : f.lines)
                 text += l + "\n";
             return text;
         },
         asWritten},
        {"a pair split over two lines and two lines joined further on",
         [](LargestFileLines& f) {
             std::string& split = f.lines[f.TermsLine(2000)];
             split.replace(split.find(','), 1, "\r\n");
             const int joined = f.TermsLine(7000);
             f.lines[joined] += "," + f.lines[joined + 1];
             f.lines.erase(f.lines.begin() + joined + 1);
             return JoinLines(f.lines);
         },
         asWritten},
        {"numbers in quotes and blanks around them",
         [](LargestFileLines& f) {
             for (int k : {10, 5000, 9999}) {
                 std::string& l = f.lines[f.BackupLine(k)];
                 l = "\"" + l.substr(0, l.find(',')) + "\" , " + l.substr(l.find(',') + 1) + " ";
             }
             return JoinLines(f.lines);
         },
         asWritten},
        // Every later item of the back-up terms moves up one place.
        {"one item too many late in the back-up terms",
         [](LargestFileLines& f) {
             f.lines[f.BackupLine(9999)] = "1,2,3";
             return JoinLines(f.lines);
         },
         0x3D38C3C1FDF70021},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LargestFileLines edited = whole;
        const std::string text = c.text(edited);
        AppFixture f;
        ASSERT_EQ(ReadCalStatusFile(f.s, f.services, text), LoadOutcome::Loaded) << f.LastMessage();
        EXPECT_EQ(Hex(ValuesDigest(f.s)), Hex(c.digest))
            << "the case's digest as the file now reads (asWritten for the first four)";
    }
}

TEST(CalFileSameResults, TheFirstDamagedItemInFileOrderIsReported) {
    const LargestFileLines whole;
    struct Edit {
        int line;
        const char* text;
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        const char* error;
        int line; // of the item reported, as the list counts them from 0
    };
    const Case cases[] = {
        {"a word late in the terms, an overflow early in the display data",
         {{whole.TermsLine(9000), "x,1"}, {whole.DisplayLine(1, 10, 2), "1E+39,0"}},
         "Type mismatch",
         whole.TermsLine(9000)},
        {"an overflowing single before a word in the same channel",
         {{whole.DisplayLine(2, 5000, 2), "1E+39,0"}, {whole.DisplayLine(2, 9000, 0), "abc,1"}},
         "Overflow",
         whole.DisplayLine(2, 5000, 2)},
        {"a word before an overflowing single in another channel",
         {{whole.DisplayLine(3, 9990, 1), "1,abc"}, {whole.DisplayLine(4, 3, 4), "-1E+39"}},
         "Type mismatch",
         whole.DisplayLine(3, 9990, 1)},
        // Every later item moves up one place, until a text is read as a
        // number: the next section's header.
        {"one item too few early in the terms",
         {{whole.TermsLine(1), "1"}},
         "Type mismatch",
         whole.Find("\"[displaydata]\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = whole.lines;
        for (const Edit& e : c.edits)
            lines[std::size_t(e.line)] = e.text;
        AppFixture f;
        FillState(f.s, 7, 3, true);
        const std::uint64_t before = ValuesDigest(f.s);
        EXPECT_EQ(ReadCalStatusFile(f.s, f.services, JoinLines(lines)), LoadOutcome::Failed);
        EXPECT_EQ(f.LastMessage(), "Not a Valid Cal File (" + std::string(c.error) + ", line " +
                                       std::to_string(c.line + 1) + ")")
            << lines[std::size_t(c.line)];
        EXPECT_EQ(f.host.messages.size(), 1u);
        EXPECT_EQ(ValuesDigest(f.s), before);
        EXPECT_TRUE(f.services.calls.empty());
    }
}

} // namespace
} // namespace vesk::test
