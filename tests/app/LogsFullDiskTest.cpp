// The logs on a disk that fills while a line is written: what was taken
// stays, once, and the failure is said.
#include "AppTestSupport.h"

#include "app/Defaults.h"
#include "app/Logs.h"
#include "app/Paths.h"
#include "app/ShutDown.h"
#include "core/records/AppState.h"
#include "core/saveload/FileErrors.h"
#include "support/FullDisk.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

// A log write that fails part way is not made again: a second try would
// leave its lines twice. Only a missing folder is made and tried again.
TEST(LogsOnAFullDisk, AnAppendCutShortIsNotMadeAgain) {
    TempDir dir;
    const std::string log = dir.File("0001-logfile.txt");
    {
        std::ofstream(log, std::ios::binary) << "earlier\r\n";
    }
    std::string answer;
    {
        FullDisk disk;
        answer = AppendLogLines(log, dir.str(), {"line one", "line two"});
        EXPECT_TRUE(disk.Hit());
    }
    EXPECT_EQ(answer, "Cannot write " + ShownFileName(log) + ": Disk full");
    // The full disk took half the 20 bytes.
    EXPECT_EQ(ReadText(log), "earlier\r\nline one\r\n");
}

// A log line the full disk cut short is ended before the next append, which
// starts on a line of its own: cut inside a line, between its carriage return
// and its line feed, and (nothing added) at a line's end.
TEST(LogsOnAFullDisk, TheNextAppendStartsOnALineOfItsOwn) {
    struct Case {
        const char* what;
        std::vector<std::string> cut; // the lines the full disk takes half of
        const char* left;             // what it left of them
    };
    const Case cases[] = {
        {"inside a line", {"a longer line", "two"}, "a longer l"},
        {"between the carriage return and the line feed", {"line one!", "line two"}, "line one!\r"},
        {"at a line's end", {"line one", "line two"}, "line one\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string log = dir.File("0001-logfile.txt");
        {
            std::ofstream(log, std::ios::binary) << "earlier\r\n";
        }
        {
            FullDisk disk;
            EXPECT_EQ(AppendLogLines(log, dir.str(), c.cut),
                      "Cannot write " + ShownFileName(log) + ": Disk full");
            EXPECT_TRUE(disk.Hit());
        }
        ASSERT_EQ(ReadText(log), std::string("earlier\r\n") + c.left);
        EXPECT_EQ(AppendLogLines(log, dir.str(), {"next"}), "");
        std::string whole = std::string("earlier\r\n") + c.left;
        if (whole.back() == '\r') whole += '\n';
        if (whole.back() != '\n') whole += "\r\n";
        EXPECT_EQ(ReadText(log), whole + "next\r\n");
    }
}

// Exit on a full disk: the shut-down line's failure is said as the start-up
// line's is, the line stands in the diagnostic log at most once, and the
// program ends.
TEST(LogsOnAFullDisk, TheShutDownLogsFailureIsSaid) {
    AppFixture f;
    TempDir home, program;
    f.services.home = home.str();
    f.services.programDir = program.str();
    BuildUserDataPaths(f.s.paths, home.str());
    SetProgramPaths(f.s.paths, program.str());
    InitialiseDefaults(f.s, f.services);
    f.s.usbLink.DemoModeOn = true;
    f.s.instrumentInfo.InstrumentSerial = 42;
    fs::create_directories(f.s.paths.DiagnosticDir);
    f.host.messages.clear();
    {
        FullDisk disk;
        Exit_Click(f.s, f.services);
        EXPECT_TRUE(disk.Hit());
    }
    const std::string log = f.s.paths.DiagnosticPath + "0042-logfile.txt";
    ASSERT_EQ(f.host.messages.size(), 2u); // the question, then the failure
    EXPECT_EQ(f.host.messages[1].text, "Cannot write " + ShownFileName(log) + ": Disk full");
    EXPECT_EQ(f.host.messages[1].caption, "System Log");
    EXPECT_EQ(f.host.messages[1].icon, MsgIcon::Exclamation);
    EXPECT_TRUE(f.host.endRequested);
    const std::string text = ReadText(log);
    EXPECT_EQ(text.find("Shut down."), 0u) << text;
    EXPECT_EQ(text.find("Shut down.", 1), std::string::npos) << text;
    // The line the disk cut short is ended: the next exit's line stands on
    // a line of its own, whole.
    ASSERT_NE(text.back(), '\n') << "the disk cut no line short";
    Exit_Click(f.s, f.services);
    const std::string after = ReadText(log);
    ASSERT_EQ(after.compare(0, text.size(), text), 0) << after;
    const std::string added = after.substr(text.size());
    EXPECT_EQ(added.find("\r\nShut down. "), 0u) << added;
    EXPECT_EQ(added.find("\r\n", 2), added.size() - 2) << added;
}

} // namespace
} // namespace vesk::test
