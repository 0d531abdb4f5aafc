// Damaged calibration and status files: cut short, mixed, holding zeros or
// values that cannot be used, each refused whole.
#include "StateFileFixtures.h"
#include "support/KillAtEveryCall.h"

#include <algorithm>

namespace vesk::test {
namespace {

// ---- Damaged files --------------------------------------------------------------

TEST(CalFileReader, WrongHeaderChangesNothing) {
    for (const char* header : {"\"calfile03\"", "\"CALFILE04\"", "", "calfile04x"}) {
        Edited e;
        e.lines[0] = header;
        EXPECT_EQ(e.Load(), LoadOutcome::InvalidHeader);
        EXPECT_EQ(e.LastMessage(), "Not a Valid Cal File (invalid header)");
        EXPECT_EQ(e.host.messages.back().caption, "Load Cal");
        EXPECT_EQ(e.host.messages.back().icon, MsgIcon::Exclamation);
        EXPECT_EQ(e.s.sweepPlan.NumPoints, kDefaultPoints);
        EXPECT_TRUE(e.services.calls.empty());
    }
}

// A file that ends before its last line "EOF" has been cut short (a copy
// interrupted, a disk full): cut at the start of any of its section lines,
// down to its header alone, of lines between, or inside its last line, it is
// refused whole before anything of it
// is taken, whether the cut falls between sections or inside one. Earlier
// such a file cut between two sections loaded the sections it held and kept
// the rest from before.
TEST(CalFileReader, AFileCutShortIsRefusedWhole) {
    const std::string cutShort = std::string("Not a Valid Cal File (") + kCutShortFile + ")";
    AppFixture source;
    FillState(source.s, 5, 5, false);
    for (const std::string& text : {CalFileText(source.s), StatusFileText(source.s)}) {
        const std::vector<std::string> lines = Lines(text);
        // Before every section line and "EOF", and every 37th line between.
        std::vector<std::string> heads;
        for (std::size_t cut = 1; cut < lines.size(); ++cut)
            if (lines[cut].rfind("\"[", 0) == 0 || lines[cut] == "\"EOF\"" || cut % 37 == 0)
                heads.push_back(JoinLines({lines.begin(), lines.begin() + std::ptrdiff_t(cut)}));
        heads.push_back(text.substr(0, text.size() - 4)); // "\"EO"
        for (const std::string& head : heads) {
            SCOPED_TRACE(head.substr(head.size() > 40 ? head.size() - 40 : 0));
            AppFixture f;
            FillState(f.s, 5, 0, false);
            const std::string before = RecordsDigest(f.s);
            EXPECT_EQ(ReadCalStatusFile(f.s, f.services, head), LoadOutcome::Failed);
            EXPECT_EQ(f.LastMessage(), cutShort);
            EXPECT_EQ(f.host.messages.size(), 1u);
            EXPECT_EQ(RecordsDigest(f.s), before);
            EXPECT_TRUE(f.services.calls.empty());
        }
    }
}

// The last line may be written as a person writes it: "EOF" without quotes,
// blanks or blank lines after it, no line end, and an editor's end-of-file
// byte (0x1A) after it. A line holding more than the one item is no last
// line, nor is a line cut inside "EOF", an end-of-file byte alone or zeros
// after "EOF" (a save in place cut short).
TEST(CalFileReader, TheLastLineAsAPersonWritesIt) {
    const std::string head = "\"calfile04\"\r\n\"[calibration]\"\r\n\"True\"\r\n\"False\"\r\n"
                             "\"True\"\r\n\"False\"\r\n\"False\"\r\n\"False\"\r\n";
    const std::pair<std::string, LoadOutcome> cases[] = {
        {"\"EOF\"", LoadOutcome::Loaded},
        {"EOF\r\n", LoadOutcome::Loaded},
        {"  \"EOF\"  \r\n\r\n \t\n", LoadOutcome::Loaded},
        {"EOF\n\n", LoadOutcome::Loaded},
        {"\"EOF\"\r\n\x1A", LoadOutcome::Loaded},
        {"EOF\x1A", LoadOutcome::Loaded},
        {"\"EOF\"\x1A", LoadOutcome::Loaded},
        {"\"EOF\"\r\n\x1A\r\n\r\n", LoadOutcome::Loaded},
        {"\"EO", LoadOutcome::Failed},
        {"EO\x1A", LoadOutcome::Failed},
        {"\x1A", LoadOutcome::Failed},
        {"\"EOF\x1A\"\r\n", LoadOutcome::Failed},
        {std::string("\"EOF\"\r\n\0\0", 9), LoadOutcome::Failed},
        {"\"EOF\",1\r\n", LoadOutcome::Failed},
        {"\"EOF\",\r\n", LoadOutcome::Failed},
        {"\"eof\"\r\n", LoadOutcome::Failed},
        {"\"EOF\"\r\n\"[calibration]\"\r\n", LoadOutcome::Failed},
    };
    for (const auto& [last, outcome] : cases) {
        SCOPED_TRACE(last);
        AppFixture f;
        InitialiseDefaults(f.s, f.services);
        f.host.messages.clear();
        EXPECT_EQ(ReadCalStatusFile(f.s, f.services, head + last), outcome);
        EXPECT_EQ(f.s.calibration.CalDone, outcome == LoadOutcome::Loaded);
        EXPECT_EQ(f.host.messages.empty(), outcome == LoadOutcome::Loaded);
    }
}

// No file the program writes holds a zero byte: a calibration or status file
// that does (copied while a save in place cleared it, or left so by a
// machine that stopped then) is refused whole by the desktop and by the
// library, saying where the zeros begin, also with "EOF" last: the first
// line and zeros up to a page boundary, the header, zeros and "EOF" alone,
// one zero in a section.
TEST(CalFileReader, ATextHoldingZeroBytesIsRefusedWhereverTheyAre) {
    AppFixture source;
    FillState(source.s, 101, 21, true);
    const std::string cal = CalFileText(source.s), status = StatusFileText(source.s);
    ASSERT_GT(cal.size(), 32768u);
    // Zeros from the first line's end (13 bytes) to `end`.
    auto zeroed = [](const std::string& text, std::size_t end) {
        const std::size_t first = text.find('\n') + 1;
        return text.substr(0, first) + std::string(end - first, '\0') + text.substr(end);
    };
    struct Case {
        const char* what;
        std::string text;
        std::string reason;
    };
    const std::size_t sections = cal.find("\"[calibration]\"");
    const std::string inside = "the file holds a zero byte at byte ";
    const std::string toTheEnd = "the file holds zero bytes from byte ";
    const Case cases[] = {
        {"zeros to 4,096", zeroed(cal, 4096), inside + "14 and is damaged"},
        {"zeros to 32,768", zeroed(cal, 32768), inside + "14 and is damaged"},
        {"a status file, zeros to 8,192", zeroed(status, 8192), inside + "17 and is damaged"},
        {"the header, zeros and EOF", "\"calfile04\"\r\n" + std::string(4000, '\0') + "\"EOF\"\r\n",
         inside + "14 and is damaged"},
        {"one zero in a section", cal.substr(0, sections) + '\0' + cal.substr(sections + 1),
         inside + std::to_string(sections + 1) + " and is damaged"},
        {"zeros from a section on", cal.substr(0, sections) + std::string(5000, '\0'),
         toTheEnd + std::to_string(sections + 1) + " on and may have been cut short"},
        {"one zero last", cal + '\0',
         toTheEnd + std::to_string(cal.size() + 1) + " on and may have been cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture desktop;
        FillState(desktop.s, 5, 0, false);
        const std::string before = RecordsDigest(desktop.s);
        EXPECT_EQ(ReadCalStatusFile(desktop.s, desktop.services, c.text), LoadOutcome::Failed);
        EXPECT_EQ(desktop.LastMessage(), "Not a Valid Cal File (" + c.reason + ")");
        EXPECT_EQ(RecordsDigest(desktop.s), before);
        if (c.text.find("statusfile04") != std::string::npos) continue; // no library file
        AppFixture library;
        bool errFlag = false;
        CalFileExtraValues extra{};
        EXPECT_EQ(ServerReadCalText(library.s, library.services, c.text, errFlag, extra), "OK");
        EXPECT_TRUE(errFlag);
    }
}

// A copy of a calibration or status file taken, without the save's turn,
// while a save in place replaced one text with another holds the start of
// one and the rest of the other, with no zero between: the desktop refuses
// it whole, saying so and naming the copy the save kept, and the library
// refuses it as damaged. Each text whole but without its check (a file of
// an earlier version, or edited by hand) loads.
TEST(CalFileReader, TheStartOfOneSaveAndTheRestOfAnotherAreRefused) {
    TempDir dir;
    AppFixture older, newer;
    // On the default plan: a status file loads only over the points in use.
    FillState(older.s, kDefaultPoints, 21, true);
    FillState(newer.s, kDefaultPoints, 21, true);
    newer.s.calKit.Port[1].KitName = "a kit of a longer name";
    newer.s.sweepPlan.AverageCount = 7; // on the third line
    newer.s.errorTerms.EdfRe[60] = 0.125;
    newer.s.limits.LimitData(2, 40, 1) = -3.5f;
    newer.s.sweepPlan.AverageWasReset =
        !older.s.sweepPlan.AverageWasReset; // early in a status file
    const std::string oldCalText = CalFileText(older.s);
    const std::string path = dir.File("bench.cal");
    WriteText(path, oldCalText);
    WriteText(path + ".before-save", oldCalText);
    // A copy of the user's own by that name is no save's; the copy a save in
    // place under way made carries its mark, as the file does.
    EXPECT_EQ(BeforeSaveNote(path), "");
    ASSERT_TRUE(MarkAsSavesCopy(path, path + ".before-save"));
    ASSERT_NE(BeforeSaveNote(path), "");
    const auto mix = [](const std::string& start, const std::string& rest, std::size_t at) {
        // Cut at a line's start, so that every line reads.
        at = start.find("\r\n", at) + 2;
        return start.substr(0, at) + rest.substr(at);
    };
    const std::string& oldCal = oldCalText;
    const std::string newCal = CalFileText(newer.s);
    const std::string oldStatus = StatusFileText(older.s), newStatus = StatusFileText(newer.s);
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a calibration's header, the other's terms", mix(oldCal, newCal, 2000)},
        {"a calibration's terms, the other's kit", mix(oldCal, newCal, oldCal.size() - 20000)},
        {"the newer start, the older rest", mix(newCal, oldCal, newCal.size() / 2)},
        {"a status file's start, the other's limits", mix(oldStatus, newStatus, 40)},
    };
    for (const std::string* text : {&oldCal, &newCal, &oldStatus, &newStatus}) {
        AppFixture earlier;
        EXPECT_EQ(ReadCalStatusFile(earlier.s, earlier.services, WithoutTextCheck(*text)),
                  LoadOutcome::Loaded)
            << earlier.LastMessage();
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reason = TextCheckFailure(c.text);
        ASSERT_NE(reason, "");
        EXPECT_EQ(reason.rfind("the file's text does not match the check saved with it (", 0), 0u);
        AppFixture desktop;
        FillState(desktop.s, 5, 0, false);
        const std::string before = RecordsDigest(desktop.s);
        EXPECT_EQ(
            ReadCalStatusFile(desktop.s, desktop.services, c.text, AppFlavour::Desktop, {}, path),
            LoadOutcome::Failed);
        EXPECT_EQ(desktop.LastMessage(),
                  "Not a Valid Cal File (" + reason + BeforeSaveNote(path) + ")");
        EXPECT_EQ(RecordsDigest(desktop.s), before);
        if (c.text.find("statusfile04") != std::string::npos) continue; // no library file
        AppFixture library;
        bool errFlag = false;
        CalFileExtraValues extra{};
        std::string why;
        EXPECT_EQ(ServerReadCalText(library.s, library.services, c.text, errFlag, extra, {}, &why),
                  "OK");
        EXPECT_TRUE(errFlag);
        EXPECT_EQ(why, reason);
    }
}

// What editors and tools leave is read as the text without it, by the
// desktop and by the library: a byte order mark before the header, line
// ends a second conversion doubled ("\r\r\n") or turned round ("\n\r"),
// both at once. Each loads the state of the text as written, its check
// holding. Edited as well, a text is refused as one that does not match its
// check; with its check's header damaged (unquoted, in capitals, a letter
// changed), as a damaged check, never taken for a file without one.
TEST(CalFileReader, AByteOrderMarkAndDoubledLineEndsReadAsTheTextWithout) {
    AppFixture source;
    FillState(source.s, 21, 21, true);
    const std::string mark = "\xEF\xBB\xBF";
    for (const std::string& text : {CalFileText(source.s), StatusFileText(source.s)}) {
        const bool cal = text.starts_with("\"calfile04\"");
        SCOPED_TRACE(cal ? "calibration" : "status");
        // Each reader at the plan of the file (a status file holds no point count).
        AppFixture plain;
        FillState(plain.s, 21, 0, false);
        ASSERT_EQ(ReadCalStatusFile(plain.s, plain.services, text), LoadOutcome::Loaded);
        const std::string loaded = RecordsDigest(plain.s);
        for (const std::string& variant :
             {mark + text, WithLineEnds(text, "\r\r\n"), WithLineEnds(text, "\n\r"),
              mark + WithLineEnds(text, "\r\r\n")}) {
            SCOPED_TRACE(variant.substr(0, 20));
            AppFixture desktop;
            FillState(desktop.s, 21, 0, false);
            EXPECT_EQ(ReadCalStatusFile(desktop.s, desktop.services, variant), LoadOutcome::Loaded)
                << desktop.LastMessage();
            EXPECT_EQ(RecordsDigest(desktop.s), loaded);
            if (!cal) continue; // the library reads calibration files only
            AppFixture library;
            FillState(library.s, 21, 0, false);
            bool errFlag = false;
            CalFileExtraValues extra{};
            EXPECT_EQ(ServerReadCalText(library.s, library.services, variant, errFlag, extra),
                      "OK");
            EXPECT_FALSE(errFlag);
        }
        std::string edited = WithLineEnds(text, "\r\r\n");
        edited.replace(edited.find("\"[TDR]\""), 7, "\"[tdr]\"");
        const std::size_t header = text.find("\"[textcheck]\"");
        ASSERT_EQ(header, text.find("\r\n") + 2); // the second line
        const auto withHeader = [&](const std::string& line) {
            return WithLineEnds(text.substr(0, header) + line + text.substr(header + 13), "\n");
        };
        const std::pair<std::string, std::string> refused[] = {
            {edited, "the file's text does not match the check saved with it ("},
            {withHeader("[textcheck]"), "the check saved with the file is damaged: "},
            {mark + withHeader("\"[TEXTCHECK]\""), "the check saved with the file is damaged: "},
            {withHeader("\"[textcheik]\""), "the check saved with the file is damaged: "},
        };
        for (const auto& [variant, reason] : refused) {
            SCOPED_TRACE(variant.substr(0, 40));
            AppFixture desktop;
            FillState(desktop.s, 21, 0, false);
            const std::string before = RecordsDigest(desktop.s);
            EXPECT_EQ(ReadCalStatusFile(desktop.s, desktop.services, variant), LoadOutcome::Failed);
            EXPECT_EQ(desktop.LastMessage(),
                      "Not a Valid Cal File (" + TextCheckFailure(variant) + ")");
            EXPECT_EQ(TextCheckFailure(variant).rfind(reason, 0), 0u) << TextCheckFailure(variant);
            EXPECT_EQ(RecordsDigest(desktop.s), before);
        }
    }
}

// A calibration saved in place (its file has a second name) and killed just
// before any one of the save's writes, cuts, flushes and reservations (of
// the pages of a long write, a sample: `KillPoints`) is afterwards the old
// calibration or the new one, loaded whole by the desktop and by the
// library, or refused by both as cut short: never the new text's start over
// the old one's end taken for whole. The desktop's refusal names the copy of
// the old calibration, whole. A longer and a shorter text.
TEST(CalFileReader, ASaveInPlaceKilledAtAnyCallIsNeverLoadedAsAMix) {
    TempDir dir;
    const std::string path = dir.File("DefCal.cal"), other = dir.File("bench.cal");
    AppFixture small, large;
    FillState(small.s, 21, 5, false);
    FillState(large.s, 41, 21, true);
    const std::string smallText = CalFileText(small.s), largeText = CalFileText(large.s);
    ASSERT_GT(largeText.size(), 8 * test::kFileCallPiece);
    for (const auto& [older, newer] :
         {std::pair{&smallText, &largeText}, std::pair{&largeText, &smallText}}) {
        SCOPED_TRACE(newer->size() > older->size() ? "a longer text" : "a shorter text");
        const auto twoNames = [&] {
            WriteText(path, *older);
            std::filesystem::remove(other);
            std::filesystem::create_hard_link(path, other);
        };
        int cut = 0;
        const auto save = [&] { return WriteFileReplacing(path, *newer).empty() ? 0 : 1; };
        const auto check = [&](const test::KilledRun& run) {
            const std::string now = ReadText(other);
            const bool whole = now == *older || now == *newer;
            AppFixture desktop;
            FillState(desktop.s, 5, 0, false);
            const LoadOutcome outcome =
                ReadCalStatusFile(desktop.s, desktop.services, now, AppFlavour::Desktop, {}, other);
            EXPECT_EQ(outcome, whole ? LoadOutcome::Loaded : LoadOutcome::Failed);
            // Refused as cut short, naming the copy of the old calibration.
            if (!whole) {
                const std::string copy = BeforeSaveCopy(other);
                EXPECT_EQ(copy, path + ".before-save");
                EXPECT_TRUE(ReadText(copy) == *older);
                EXPECT_EQ(desktop.LastMessage(), "Not a Valid Cal File (" + ZeroBytesReason(now) +
                                                     "; the text before the save is in " +
                                                     FoundFileName(copy) + ")");
            }
            // The library refuses by the same last line, with its error flag.
            EXPECT_EQ(EndsWithLastLine(now), whole);
            AppFixture library;
            bool errFlag = false;
            EXPECT_EQ(ServerReadCalFile(library.s, library.services, other, errFlag), "OK");
            EXPECT_EQ(errFlag, !whole);
            if (!whole) ++cut;
            if (!run.killed) {
                EXPECT_EQ(run.exit, 0);
                EXPECT_TRUE(now == *newer);
                EXPECT_EQ(BeforeSaveCopy(path), "");
            }
        };
        // Killed before a sample of the calls of a whole save.
        test::KillAtEveryCall({.setUp = twoNames, .work = save, .check = check, .sampled = true});
        EXPECT_GE(cut, 3);
    }
}

// A file refused in its last section has had every section before it read:
// each record a load writes is put back as it was, so one that the load's
// copies (LoadScratch, app/StateFileScratch.cpp) leave out keeps the refused
// file's values and shows here. The state loaded over is the start-up one,
// which differs from the file in every record it carries.
TEST(CalFileReader, AFileRefusedInItsLastSectionLeavesEveryRecordAsItWas) {
    AppFixture source;
    FillState(source.s, 5, 5, true);
    struct Case {
        const char* what;
        std::string text;
        const char* section;
        int offset;
        const char* line;
    };
    const Case cases[] = {
        {"calibration file", CalFileText(source.s), "\"[calkit]\"", 3, "x,0,0,0,0,0,0,0"},
        {"status file", StatusFileText(source.s), "\"[display]\"", 3, "\"grey\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines = Lines(WithoutTextCheck(c.text));
        const auto at = std::find(lines.begin(), lines.end(), c.section);
        ASSERT_NE(at, lines.end());
        *(at + c.offset) = c.line;
        AppFixture desktop;
        const std::string before = RecordsDigest(desktop.s);
        EXPECT_NE(ReadCalStatusFile(desktop.s, desktop.services, JoinLines(lines)),
                  LoadOutcome::Loaded);
        EXPECT_NE(desktop.LastMessage().find("Not a Valid Cal File"), std::string::npos);
        EXPECT_EQ(FirstDifference(RecordsDigest(desktop.s), before), "");
    }
}

TEST(CalFileReader, DamagedItemsGiveTheReadersMessages) {
    struct Case {
        const char* section;
        int offset;
        const char* line;
        const char* message;
    };
    const std::string invalid = "Not a Valid Cal File (Invalid property value)";
    const Case cases[] = {
        {"\"[sweepplan]\"", 1, "abc,1000,16,1,2,3", "Not a Valid Cal File (Type mismatch)"},
        {"\"[sweepplan]\"", 1, "0,1000,16,1,2,3", "Not a Valid Cal File (Subscript out of range)"},
        {"\"[sweepplan]\"", 1, "10002,1000,16,1,2,3",
         "Not a Valid Cal File (Subscript out of range)"},
        {"\"[sweepplan]\"", 1, "5,1000,0,1,2,3", "Not a Valid Cal File (Invalid property value)"},
        {"\"[sweepplan]\"", 1, "5,1000,40000,1,2,3", "Not a Valid Cal File (Overflow)"},
        {"\"[sweepplan]\"", 2, "\"Maybe\"", "Not a Valid Cal File (Type mismatch)"},
        {"\"[enhancement]\"", 1, "11", "Not a Valid Cal File (Invalid property value)"},
        {"\"[enhancement]\"", 1, "-1", "Not a Valid Cal File (Invalid property value)"},
        {"\"[enhancement]\"", 4, "0,3", "Not a Valid Cal File (Invalid property value)"},
        {"\"[displaydata]\"", 2, "1,10,1", "Not a Valid Cal File (Invalid property value)"},
        {"\"[markers]\"", 4, "20000", "Not a Valid Cal File (Subscript out of range)"},
        {"\"[limits]\"", 16, "3", "Not a Valid Cal File (Invalid property value)"},
        {"\"[display]\"", 1, "5", "Not a Valid Cal File (Invalid property value)"},
        {"\"[display]\"", 1, "0", "Not a Valid Cal File (Invalid property value)"},
        {"\"[display]\"", 3, "\"grey\"", "Not a Valid Cal File (Type mismatch)"},
        {"\"[display]\"", 10, "7", "Not a Valid Cal File (Invalid property value)"},
        {"\"[interpolation]\"", 2, "1,2,10002,3", "Not a Valid Cal File (Subscript out of range)"},
        {"\"[calkit]\"", 3, "x,0,0,0,0,0,0,0", "Not a Valid Cal File (Type mismatch)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + " " + c.line);
        Edited e;
        const int at = e.Find(c.section);
        ASSERT_GE(at, 0);
        e.lines[at + c.offset] = c.line;
        const int pointsBefore = e.s.sweepPlan.NumPoints;
        const LoadOutcome outcome = e.Load();
        // An item that is no value of its type is named by its line.
        std::string message = c.message;
        if (message.ends_with("(Type mismatch)") || message.ends_with("(Overflow)"))
            message.insert(message.size() - 1, ", line " + std::to_string(at + c.offset + 1));
        EXPECT_EQ(e.LastMessage(), message);
        EXPECT_EQ(e.host.messages.size(), 1u);
        EXPECT_NE(outcome, LoadOutcome::Loaded);
        // Nothing out of range reaches the state.
        EXPECT_GE(e.s.sweepPlan.NumPoints, 1);
        EXPECT_LE(e.s.sweepPlan.NumPoints, kMaxPlanPoints);
        EXPECT_GE(e.s.display.ActiveChannel, 1);
        EXPECT_LE(e.s.display.ActiveChannel, 4);
        EXPECT_LE(e.s.sweepPlan.BandwidthIndex, 10);
        EXPECT_LE(e.s.calibration.BackupPoints, kMaxPlanPoints);
        if (std::string(c.message).find("Subscript") != std::string::npos &&
            std::string(c.section) == "\"[sweepplan]\"") {
            EXPECT_EQ(e.s.sweepPlan.NumPoints, pointsBefore);
        }
        EXPECT_FALSE(e.services.Called("SetBandwidth"));
    }
}

// Numbers that read as numbers but mean nothing: each is refused with the
// reader's usual message, before anything is applied, and changes nothing.
TEST(CalFileReader, ValuesBeyondWhatTheyMeanAreRefusedAndChangeNothing) {
    // The first item of a line replaced, the rest kept.
    const auto setFirst = [](std::string& line, const std::string& value) {
        const std::size_t comma = line.find(',');
        line = value + (comma == std::string::npos ? "" : line.substr(comma));
    };
    struct Case {
        const char* what;
        std::function<void(Edited&)> edit;
        std::string reason = "Invalid property value";
    };
    const Case cases[] = {
        {"a start frequency of 1e303 Hz",
         [](Edited& e) { e.lines[e.Find("\"[sweepplan]\"") + 1] = "5,1000,16,1E+303,2,3"; }},
        {"a stop frequency beyond the synthesiser",
         [](Edited& e) { e.lines[e.Find("\"[sweepplan]\"") + 1] = "5,1000,16,1000000,2E+10,3"; }},
        {"a negative step",
         [](Edited& e) { e.lines[e.Find("\"[sweepplan]\"") + 1] = "5,1000,16,1000000,2E+9,-3"; }},
        {"an error term at the largest double",
         [&](Edited& e) {
             setFirst(e.lines[e.Find("\"[errorterms]\"") + 1], "1.79769313486231E+308");
         }},
        {"an error term of 1e31",
         [&](Edited& e) { setFirst(e.lines[e.Find("\"[errorterms]\"") + 9], "-1E+31"); }},
        {"a reference value of 1e300",
         [](Edited& e) { e.lines[e.Find("\"[displaydata]\"") + 2] = "1E+300,1,1"; }},
        {"a back-up plan whose points are 1e-300 Hz apart",
         [](Edited& e) {
             e.lines[e.Find("\"[interpolation]\"") + 2] = "300000,6000000000,5,1E-300";
         },
         "the points of its calibration's plan are less than 1 Hz apart"},
        {"a back-up term of 1e200",
         [&](Edited& e) { setFirst(e.lines[e.Find("\"[interpolation]\"") + 3], "1E+200"); }},
        {"a kit capacitance of 1e300",
         [](Edited& e) { e.lines[e.Find("\"[calkit]\"") + 3] = "0,0,0,0,1E+300,0,0,0"; }},
        {"a load row at 1e303 MHz",
         [&](Edited& e) { setFirst(e.lines[e.Find("\"[calkit]\"") + 9], "1E+303"); }},
        {"two load rows 1e-300 MHz apart",
         [&](Edited& e) {
             const int first = e.Find("\"[calkit]\"") + 8;
             setFirst(e.lines[first], "0");
             setFirst(e.lines[first + 1], "1E-300");
         }},
        {"a load row below the one before",
         [&](Edited& e) { setFirst(e.lines[e.Find("\"[calkit]\"") + 20], "0.1"); }},
        // Port 1: 7 lines and 201 rows, port 2 the same, the thru flag.
        {"a thru row below the one before",
         [&](Edited& e) { setFirst(e.lines[e.Find("\"[calkit]\"") + 2 * 208 + 3], "0.1"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Edited e;
        FillState(e.s, 7, 3, true); // a state of its own, unlike the file's
        const std::string before = RecordsDigest(e.s);
        const auto lines = e.lines;
        c.edit(e);
        ASSERT_NE(e.lines, lines);
        EXPECT_EQ(e.Load(), LoadOutcome::Failed);
        EXPECT_EQ(e.host.messages.size(), 1u);
        EXPECT_EQ(e.LastMessage(), "Not a Valid Cal File (" + c.reason + ")");
        EXPECT_EQ(e.host.messages.back().caption, "Load Cal");
        EXPECT_EQ(RecordsDigest(e.s), before);
        EXPECT_TRUE(e.services.calls.empty());
    }
    // The same file unedited loads.
    Edited e;
    EXPECT_EQ(e.Load(), LoadOutcome::Loaded) << e.LastMessage();
}

} // namespace
} // namespace vesk::test
