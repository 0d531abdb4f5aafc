// The automation library's calibration files.
#include "StateFileFixtures.h"

namespace vesk::test {
namespace {

// ---- The automation library's flavour -----------------------------------------

TEST(ServerFlavour, WritesNoDisplaySectionsAndRefusesStatusFiles) {
    TempDir dir;
    AppFixture f;
    FillState(f.s, 21, 21, true);
    ASSERT_EQ(ServerWriteCalFile(f.s, dir.File("server.cal")), "OK");
    const std::string text = ReadText(dir.File("server.cal"));
    for (const char* section : {"[displaydata]", "[markers]", "[limits]", "[display]"})
        EXPECT_EQ(text.find(section), std::string::npos) << section;
    // The desktop's sections without the display ones, each of as many
    // lines, and the library's own before "[calkit]".
    const auto quoted = [](const char* header) { return "\"" + std::string(header) + "\""; };
    const std::vector<std::pair<std::string, int>> server = SectionSizes(Lines(text));
    int displayLines = 0, extraLines = 0;
    for (const auto& own : server)
        if (own.first == quoted(kCalFileExtraHeader)) extraLines = own.second;
    std::vector<std::pair<std::string, int>> desktop;
    for (const auto& section : SectionSizes(Lines(CalFileText(f.s)))) {
        bool shown = false;
        for (const char* h : {"[displaydata]", "[markers]", "[limits]", "[display]"})
            shown = shown || section.first == quoted(h);
        if (shown) {
            displayLines += section.second;
            continue;
        }
        if (section.first == quoted("[calkit]"))
            desktop.emplace_back(quoted(kCalFileExtraHeader), extraLines);
        desktop.push_back(section);
    }
    EXPECT_EQ(server, desktop);
    EXPECT_EQ(CountLines(text), CalFileLines(21, 21, true) - displayLines + extraLines);

    AppFixture g;
    bool errFlag = false;
    EXPECT_EQ(ServerReadCalFile(g.s, g.services, dir.File("server.cal"), errFlag), "OK");
    EXPECT_FALSE(errFlag);
    EXPECT_TRUE(g.host.messages.empty());
    EXPECT_EQ(g.s.sweepPlan.NumPoints, 21);
    EXPECT_TRUE(g.services.Called("SetBandwidthIndex:7"));
    EXPECT_EQ(CalFileText(g.s, AppFlavour::Server), text);

    WriteText(dir.File("status.sta"), StatusFileText(f.s));
    EXPECT_EQ(ServerReadCalFile(g.s, g.services, dir.File("status.sta"), errFlag),
              "Error (type)statusfile04");
    EXPECT_FALSE(errFlag);

    WriteText(dir.File("cut.cal"), text.substr(0, text.size() / 2));
    EXPECT_EQ(ServerReadCalFile(g.s, g.services, dir.File("cut.cal"), errFlag), "OK");
    EXPECT_TRUE(errFlag);
    EXPECT_EQ(g.LastMessage(), "Error reading last status data. Using default settings.");
    EXPECT_EQ(g.s.calibration.IsolationMethod, 1); // the library's defaults
}

// The library answers a file of another kind with "Error (type)" and the
// start of its first item: a header is a dozen characters, so a first line
// of megabytes is looked at no further than a header could reach and the
// answer carries at most 32 printable bytes of it. A header with blanks past
// what is looked at is still read whole.
TEST(ServerFlavour, ARefusedFirstItemIsAnsweredByItsPrintableStart) {
    AppFixture source;
    FillState(source.s, 5, 5, false);
    const std::string body = WithoutTextCheck(CalFileText(source.s, AppFlavour::Server)).substr(13);
    const std::string x32(32, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {std::string(8 << 20, 'x'), "Error (type)" + x32},
        {std::string(8 << 20, 'x') + "\r\n" + body, "Error (type)" + x32},
        {"\"" + std::string(31, 'y') + "\"\r\n", "Error (type)" + std::string(31, 'y')},
        {std::string(33, 'y') + "\r\n", "Error (type)" + std::string(32, 'y')},
        {"\x01\x7f\xc3\xa9"
         "ab\tc\r\n",
         "Error (type)????ab?c"},
        {"\"statusfile04\"\r\n", "Error (type)statusfile04"},
        {"calfile04" + std::string(60, ' ') + "x\r\n",
         "Error (type)calfile04" + std::string(23, ' ')},
        // The header, its blanks ending at and past the 64 bytes looked at.
        {"calfile04" + std::string(55, ' ') + "\r\n" + body, "OK"},
        {"calfile04" + std::string(56, ' ') + "\r\n" + body, "OK"},
        {"\r\n\r\n" + std::string(100, ' ') + "\"calfile04\"\r\n" + body, "OK"},
    };
    for (const auto& [text, answer] : cases) {
        SCOPED_TRACE(answer);
        AppFixture f;
        bool errFlag = false;
        CalFileExtraValues extra{};
        EXPECT_EQ(ServerReadCalText(f.s, f.services, text, errFlag, extra), answer);
        EXPECT_FALSE(errFlag);
    }
}

// A stop asked for while the section loop passes over a long file ends the
// load with nothing of it taken: a stop check that answers true gives
// "Error", one that throws (the library's error 18) passes it on. Out of
// memory is no damaged file: the library passes it on (its answer is error
// 7), the desktop says so, and nothing is taken either way.
TEST(ServerFlavour, AStopOrOutOfMemoryEndsTheLoadWithNothingTaken) {
    AppFixture source;
    FillState(source.s, 5, 5, false);
    std::string text = WithoutTextCheck(CalFileText(source.s, AppFlavour::Server));
    std::string filler;
    for (int i = 0; i < (3 << 20) / 8; ++i)
        filler += "1,2,3\r\n";
    text.insert(text.find("\"[calkit]\""), filler);
    struct Case {
        const char* what;
        FileReadStop stop;
        std::string answer; // "" when an exception passes
    };
    int asked = 0;
    const Case cases[] = {
        {"a stop answering true", [&] { return ++asked == 2; }, "Error"},
        {"a stop throwing",
         [&]() -> bool {
             throw RuntimeError(ErrorNumber::UserInterrupt, "VeskControl2",
                                "User interrupt occurred");
         },
         ""},
        {"none", {}, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AppFixture f;
        const std::string before = RecordsDigest(f.s);
        bool errFlag = false;
        CalFileExtraValues extra{};
        std::string answer;
        try {
            answer = ServerReadCalText(f.s, f.services, text, errFlag, extra, c.stop);
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.number, ErrorNumber::UserInterrupt);
        }
        EXPECT_EQ(answer, c.answer);
        EXPECT_FALSE(errFlag);
        if (c.answer != "OK") {
            EXPECT_EQ(RecordsDigest(f.s), before);
            EXPECT_TRUE(f.host.messages.empty());
        }
    }
    EXPECT_EQ(asked, 2);

    struct OutOfMemory : FakeServices {
        using FakeServices::FakeServices;
        void SetBandwidthIndex(std::int32_t) override { throw std::bad_alloc(); }
        void SetBandwidth() override { throw std::bad_alloc(); }
    };
    for (AppFlavour flavour : {AppFlavour::Server, AppFlavour::Desktop}) {
        AppFixture f;
        OutOfMemory services(f.host);
        const std::string before = RecordsDigest(f.s);
        const std::string file = CalFileText(source.s, flavour);
        if (flavour == AppFlavour::Server) {
            EXPECT_THROW(ReadCalStatusFile(f.s, services, file, flavour), std::bad_alloc);
            EXPECT_TRUE(f.host.messages.empty());
        } else {
            EXPECT_EQ(ReadCalStatusFile(f.s, services, file, flavour), LoadOutcome::Failed);
            EXPECT_EQ(f.LastMessage(), "Not a Valid Cal File (Out of memory)");
        }
        EXPECT_EQ(RecordsDigest(f.s), before);
    }
}

TEST(ServerFlavour, TheLibrarysIntegersRoundTripAndTheDesktopStillReadsItsFiles) {
    TempDir dir;
    AppFixture f;
    FillState(f.s, 21, 21, true);
    const CalFileExtraValues written{2147483647, -123456};
    ASSERT_EQ(ServerWriteCalFile(f.s, dir.File("server.cal"), written), "OK");
    const std::string text = ReadText(dir.File("server.cal"));
    EXPECT_NE(text.find("\"[calfileextra]\"\r\n2147483647,-123456\r\n\"[calkit]\""),
              std::string::npos);

    AppFixture g;
    bool errFlag = false;
    CalFileExtraValues read{1, 2};
    EXPECT_EQ(ServerReadCalFile(g.s, g.services, dir.File("server.cal"), errFlag, read), "OK");
    EXPECT_FALSE(errFlag);
    EXPECT_EQ(read, written);
    EXPECT_EQ(g.s.calKit.Port[2].KitName, f.s.calKit.Port[2].KitName);

    // A file without the section (the desktop's) leaves them as they were;
    // a damaged one too.
    WriteText(dir.File("desktop.cal"), CalFileText(f.s));
    EXPECT_EQ(ServerReadCalFile(g.s, g.services, dir.File("desktop.cal"), errFlag, read), "OK");
    EXPECT_EQ(read, written);
    CalFileExtraValues kept{5, 6};
    WriteText(dir.File("cut.cal"), text.substr(0, text.find("[calkit]") + 20));
    EXPECT_EQ(ServerReadCalFile(g.s, g.services, dir.File("cut.cal"), errFlag, kept), "OK");
    EXPECT_TRUE(errFlag);
    EXPECT_EQ(kept, (CalFileExtraValues{5, 6}));

    // The desktop passes the section over and reads everything else.
    AppFixture d;
    ASSERT_EQ(ReadCalStatusFile(d.s, d.services, text), LoadOutcome::Loaded);
    EXPECT_TRUE(d.host.messages.empty());
    EXPECT_EQ(d.s.sweepPlan.NumPoints, 21);
    EXPECT_EQ(d.s.calKit.Port[2].KitName, f.s.calKit.Port[2].KitName);
    EXPECT_EQ(d.s.calKit.Port[1].LoadTable[200].Re, f.s.calKit.Port[1].LoadTable[200].Re);
    EXPECT_EQ(d.s.calibration.IsolationMethod, f.s.calibration.IsolationMethod);
    EXPECT_EQ(CalFileText(d.s, AppFlavour::Server), CalFileText(f.s, AppFlavour::Server));
}

TEST(ServerFlavour, WriteFailureAnswersErrorReadingData) {
    TempDir dir;
    AppFixture f;
    EXPECT_EQ(ServerWriteCalFile(f.s, dir.File("missing/folder.cal")), "Error reading data");
}

} // namespace
} // namespace vesk::test
