/*
 * Exercises the demo emulator, which answers instrument commands from recorded files in a Demo
 * folder. The fixture points a session's link at a temporary folder and writes the version, EEPROM
 * and sweep files the way the recorder does. It then sends commands and reads back the queued
 * reply bytes by count. The tests cover wrapping at the end of each file, which sweep file a
 * demonstration set and bandwidth select, the single message and end request on a missing or
 * damaged file, the default Demo folder, and the demonstration choice dialog.
 */
#include "instrument/Demo.h"

#include "core/WindowNames.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "graph/ColourScheme.h"
#include "instrument/Commands.h"
#include "instrument/DemoState.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "support/FakeHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Numbers 0 to n-1 (mod 256) from `first`, written the way the recorder
// writes them: comma-separated, CRLF every 16 numbers.
std::string Numbers(int n, int first = 0) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        s += std::to_string((first + i) % 256);
        // A separator follows every number, so Numbers(20) is "0,1,...,15\r\n16,17,18,19," with a
        // trailing comma, and Numbers(3, 255) wraps to "255,0,1,".
        s += (i % 16 == 15) ? "\r\n" : ",";
    }
    return s;
}

// The bytes the emulator should send for Numbers(n, first): each number becomes one char, so
// Expected(3, 255) is the bytes 255, 0, 1.
std::string Expected(int n, int first = 0) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += static_cast<char>((first + i) % 256);
    return s;
}

class DemoTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so host and clock exist before the session, and the
    // session exists before the emulator bound to it. The link is marked as in demo mode with an
    // instrument found and routed to this emulator, and then DemoInit starts from closed files.
    DemoTest() : session(host, clock), demo(session) {
        session.demoState.DemoPath = dir.str() + "/";
        session.usbLink.DemoModeOn = true;
        session.usbLink.InstrumentFound = true;
        session.usbLink.demo = &demo;
        DemoInit(session);
    }
    ~DemoTest() override {
        DemoInit(session); // closes the files before they go
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(dir.File(name), std::ios::binary) << text;
    }
    // Sends a command and reads back everything it queued.
    std::string Exchange(const std::string& command) {
        EXPECT_EQ(DemoSend(session, command), "OK") << command;
        return DemoRead(session, DemoQueueCount(session));
    }
    // A failed demo asks the host to end the program, and the fake host records that request.
    bool Failed() const { return host.endRequested; }

    test::FakeHost host;
    ManualClock clock;
    Session session;
    DemoEmulator demo;
    // All members are built before the constructor body names dir. Being last, dir is destroyed
    // first, after the destructor body has closed the files in it.
    test::TempDir dir;
};

// Only the count byte 0x0B = 11 matters. The image holds 20 bytes, so the second read of 9 ends
// exactly at its end and closes the file, and the third read starts again at byte 0.
TEST_F(DemoTest, EepromReadsPlayTheImageInOrderAndStartAgainAtItsEnd) {
    Write(kDemoEepromFile, Numbers(20));
    // The count byte decides, whatever address follows it.
    EXPECT_EQ(Exchange(std::string("P\x0B\xF9\xFF", 4)), Expected(11));
    EXPECT_TRUE(session.demoState.DemoEepromFileOpen);
    EXPECT_EQ(Exchange(std::string("P\x09\x00\x00", 4)), Expected(9, 11));
    EXPECT_FALSE(session.demoState.DemoEepromFileOpen); // its end was reached
    EXPECT_EQ(Exchange(std::string("P\x03\x01\x02", 4)), Expected(3));
    EXPECT_FALSE(Failed());
}

TEST_F(DemoTest, VersionIsReadAfreshEachTime) {
    Write(kDemoVersionFile, "49,46,55\r\n");
    // Both reads give the same answer, so a V reply does not move on through the file.
    EXPECT_EQ(Exchange("V"), "1.7");
    EXPECT_EQ(Exchange("V"), "1.7");
    EXPECT_FALSE(Failed());
}

// 201 points x 64 bytes make 12864 bytes per sweep. Set 2 with bandwidth index 3 names the 15k
// file, which holds two sweeps, so the second reply starts at 12864 % 256 = 64 and the third wraps
// back to 0.
TEST_F(DemoTest, TwoPortSweepsReplayTheSweepFileAndWrapAtItsEnd) {
    session.sweepPlan.NumPoints = 201;
    session.sweepPlan.BandwidthIndex = 3;
    session.demoState.DemoSet = 2;
    Write("Demo_dat2_15k.dat", Numbers(2 * 201 * 64));
    EXPECT_EQ(Exchange("A"), Expected(12864));
    EXPECT_TRUE(session.demoState.DemoSweepFileOpen);
    EXPECT_EQ(Exchange("A"), Expected(12864, 12864 % 256));
    EXPECT_FALSE(session.demoState.DemoSweepFileOpen);
    EXPECT_EQ(Exchange("A"), Expected(12864));
    EXPECT_FALSE(Failed());
}

TEST_F(DemoTest, SweepsLongerThanSixtyFourKilobytesArePlayedWhole) {
    // 10,001 points x 64 bytes: the largest plan, read point by point
    // through the link as the two-port loop does.
    session.sweepPlan.NumPoints = 10001;
    session.demoState.DemoSet = 1;
    Write("Demo_dat1_140k.dat", Numbers(10001 * 64, 7));
    ASSERT_EQ(SendUSB(session, CmdSweepTwoPort()), "OK");
    // 10001 x 64 = 640064 bytes are queued at once, far over 65536, and sixty-four-byte reads
    // drain them exactly to zero.
    EXPECT_EQ(USBQueueCount(session), 640064);
    std::string all;
    for (int k = 0; k < 10001; ++k)
        all += ReadUSB(session, 64);
    EXPECT_EQ(all, Expected(640064, 7));
    EXPECT_EQ(USBQueueCount(session), 0);
    EXPECT_FALSE(Failed());
}

// Abort queues two "X" bytes that can be taken one at a time; reading an empty queue gives an
// empty string.
TEST_F(DemoTest, AbortRepliesXXByteByByte) {
    ASSERT_EQ(DemoSend(session, "O"), "OK");
    EXPECT_EQ(DemoQueueCount(session), 2);
    EXPECT_EQ(DemoRead(session, 1), "X");
    EXPECT_EQ(DemoQueueCount(session), 1);
    EXPECT_EQ(DemoRead(session, 1), "X");
    EXPECT_EQ(DemoQueueCount(session), 0);
    EXPECT_EQ(DemoRead(session, 1), "");
}

// Each command is sent after an abort, so a zero count shows that it dropped the pending "XX" and
// queued nothing of its own.
TEST_F(DemoTest, OtherCommandsAreSwallowedAndDropAPendingReply) {
    for (const char* command : {"F", "YU", "Ye", "YE", "Q", "H", "B", "W", "YT"}) {
        ASSERT_EQ(DemoSend(session, "O"), "OK");
        EXPECT_EQ(DemoSend(session, command), "OK") << command;
        EXPECT_EQ(DemoQueueCount(session), 0) << command;
        EXPECT_EQ(DemoRead(session, 2), "") << command;
    }
    EXPECT_FALSE(Failed());
}

TEST_F(DemoTest, PurgeAndEmptyCommand) {
    DemoSend(session, "O");
    EXPECT_EQ(PurgeUSB(session), "OK");
    EXPECT_EQ(USBQueueCount(session), 0);
    EXPECT_EQ(ReadUSB(session, 2), "");

    // An empty command is refused and leaves the reply where it was.
    DemoSend(session, "O");
    DemoRead(session, 1);
    EXPECT_EQ(DemoSend(session, ""), "Error");
    EXPECT_EQ(DemoQueueCount(session), 1);
    EXPECT_EQ(DemoRead(session, 1), "X");
}

// Asking for 10 gives the 2 bytes pending. A count of zero or below returns nothing and takes
// nothing, leaving both bytes queued.
TEST_F(DemoTest, ReadingMoreThanIsPendingGivesWhatIsThere) {
    DemoSend(session, "O");
    EXPECT_EQ(DemoRead(session, 10), "XX");
    EXPECT_EQ(DemoQueueCount(session), 0);
    DemoSend(session, "O");
    EXPECT_EQ(DemoRead(session, 0), "");
    EXPECT_EQ(DemoRead(session, -3), "");
    EXPECT_EQ(DemoQueueCount(session), 2);
}

// Indices 0 to 10 map to bandwidth labels; sets 0 and 5 and indices 11 and -1 give an empty name.
// With one point a sweep is 64 bytes and each 128-byte file holds two, so replies start at 10,
// then at 10 + 64 = 74, then at 20 from the index-10 file.
TEST_F(DemoTest, SweepFileFollowsSetAndBandwidthWhenOpened) {
    const char* names[] = {"140k", "70k", "35k", "15k", "10k", "5k",
                           "1k",   "500", "100", "50",  "10"};
    for (int bw = 0; bw <= 10; ++bw)
        EXPECT_EQ(DemoSweepFileName(3, bw), std::string("Demo_dat3_") + names[bw] + ".dat");
    EXPECT_EQ(DemoSweepFileName(0, 0), "");
    EXPECT_EQ(DemoSweepFileName(5, 0), "");
    EXPECT_EQ(DemoSweepFileName(1, 11), "");
    EXPECT_EQ(DemoSweepFileName(1, -1), "");

    session.sweepPlan.NumPoints = 1;
    Write("Demo_dat1_1k.dat", Numbers(128, 10));
    Write("Demo_dat1_10.dat", Numbers(128, 20));
    Write("Demo_dat4_10.dat", Numbers(128, 30));
    session.demoState.DemoSet = 1;
    session.sweepPlan.BandwidthIndex = 6;
    EXPECT_EQ(Exchange("A"), Expected(64, 10));
    // A bandwidth change while the file is open keeps replaying it.
    session.sweepPlan.BandwidthIndex = 10;
    EXPECT_EQ(Exchange("A"), Expected(64, 74));
    // Its end reached, the next sweep opens the file of the new bandwidth.
    EXPECT_EQ(Exchange("A"), Expected(64, 20));
    // The next demonstration plays once the sweep file is reset.
    session.demoState.DemoSet = 4;
    // DemoReset closes the open sweep file, so the next sweep opens the file of set 4.
    DemoReset(session);
    EXPECT_FALSE(session.demoState.DemoSweepFileOpen);
    EXPECT_EQ(Exchange("A"), Expected(64, 30));
    EXPECT_FALSE(Failed());
}

// After 4 of the 10 bytes, DemoReset empties the reply queue, yet the next read continues at byte
// 4. Only DemoInit closes the image so that reading starts at 0 again.
TEST_F(DemoTest, ResetKeepsTheEepromImagePosition) {
    Write(kDemoEepromFile, Numbers(10));
    EXPECT_EQ(Exchange(std::string("P\x04\x00\x00", 4)), Expected(4));
    DemoSend(session, "O");
    DemoReset(session);
    EXPECT_EQ(DemoQueueCount(session), 0);
    EXPECT_EQ(Exchange(std::string("P\x02\x00\x00", 4)), Expected(2, 4));
    DemoInit(session); // start-up: everything from the beginning
    EXPECT_FALSE(session.demoState.DemoEepromFileOpen);
    EXPECT_EQ(Exchange(std::string("P\x02\x00\x00", 4)), Expected(2));
}

struct BadFileCase {
    // `what` is the suffix of the instance name; `command` is the command sent, with "P" standing
    // for an EEPROM read.
    const char* what;
    const char* file;
    const char* content; // nullptr: no file at all
    const char* command;
};

// The case as ctest lists it beside its name, rather than the row's bytes.
void PrintTo(const BadFileCase& c, std::ostream* out) {
    *out << c.file << (c.content == nullptr ? " missing" : " damaged");
}

class DemoFaultTest : public DemoTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(DemoFaultTest, MissingOrDamagedFileEndsTheProgramInOrder) {
    const BadFileCase& c = GetParam();
    session.sweepPlan.NumPoints = 1;
    if (c.content) Write(c.file, c.content);
    // The EEPROM read holds zero bytes, which a C string would cut short, so a "P" row becomes a
    // read of 5 bytes. Each damaged image fails within those 5, and with one point a sweep wants
    // 64 bytes, more than "1,2,3" gives.
    const std::string command = c.command[0] == 'P' ? std::string("P\x05\x00\x00", 4) : c.command;
    EXPECT_EQ(DemoSend(session, command), "Error");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Unexpected erorr encountered. Check folder " +
                                         ShownFileName(session.demoState.DemoPath) +
                                         " isSupport installed. Program will close");
    EXPECT_EQ(host.messages[0].buttons, MsgButtons::OK);
    EXPECT_TRUE(host.endRequested);
    EXPECT_FALSE(session.demoState.DemoEepromFileOpen);
    EXPECT_FALSE(session.demoState.DemoSweepFileOpen);
    EXPECT_FALSE(session.demoState.EepromFile.is_open());
    EXPECT_FALSE(session.demoState.SweepFile.is_open());
    EXPECT_EQ(DemoQueueCount(session), 0);
    // Calls that follow while the program winds down are not answered and
    // do not repeat the message.
    EXPECT_EQ(DemoSend(session, command), "Error");
    EXPECT_EQ(DemoSend(session, "O"), "Error");
    EXPECT_EQ(DemoRead(session, 5), "");
    EXPECT_EQ(host.messages.size(), 1u);
}

// Each instance takes its `what` field as its name suffix.
INSTANTIATE_TEST_SUITE_P(
    Files, DemoFaultTest,
    ::testing::Values(BadFileCase{"NoVersion", kDemoVersionFile, nullptr, "V"},
                      BadFileCase{"ShortVersion", kDemoVersionFile, "49,46\r\n", "V"},
                      BadFileCase{"NoEeprom", kDemoEepromFile, nullptr, "P"},
                      BadFileCase{"EepromEndsEarly", kDemoEepromFile, "1,2,3\r\n", "P"},
                      BadFileCase{"ByteAbove255", kDemoEepromFile, "1,2,256,4,5", "P"},
                      BadFileCase{"Negative", kDemoEepromFile, "1,2,-3,4,5", "P"},
                      BadFileCase{"NotANumber", kDemoEepromFile, "1,2,x,4,5", "P"},
                      BadFileCase{"Fraction", kDemoEepromFile, "1,2,3.5,4,5", "P"},
                      BadFileCase{"NoSweepFile", "Demo_dat2_140k.dat", nullptr, "A"},
                      BadFileCase{"SweepEndsEarly", "Demo_dat2_140k.dat", "1,2,3", "A"}),
    [](const auto& info) { return std::string(info.param.what); });

// A set of 7 ends the program. DemoInit then lets the failure message show again, and a
// 10002-point plan, one above the 10001 the largest-sweep test plays, also ends in Error with
// exactly one message.
TEST_F(DemoTest, SetOutsideOneToFourOrOversizedPlanFailsSafely) {
    session.demoState.DemoSet = 7;
    EXPECT_EQ(DemoSend(session, "A"), "Error");
    EXPECT_TRUE(host.endRequested);

    DemoInit(session);
    host.messages.clear();
    session.demoState.DemoSet = 2;
    session.sweepPlan.NumPoints = 10002;
    Write("Demo_dat2_140k.dat", Numbers(64));
    EXPECT_EQ(DemoSend(session, "A"), "Error");
    EXPECT_EQ(host.messages.size(), 1u);
}

TEST(DemoPath, IsTheDemoFolderNextToTheProgram) {
    const std::string path = DefaultDemoPath();
    // Reads the running program's path through /proc, so this test needs Linux. The expected path
    // ends in a slash, as DemoPath does in the fixture.
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(path, (exe.parent_path() / "Demo").string() + "/");
}

// The folder the failure names is shown printably however it is named.
TEST(DemoPath, AFailureNamesItsFolderPrintably) {
    // Control characters, here the escape and the newline, each show as '?', while the rest of the
    // path is kept.
    EXPECT_EQ(DemoFailMessage("/opt/v\x1b[2J\n/Demo/"),
              "Unexpected erorr encountered. Check folder /opt/v?[2J?/Demo/ isSupport installed. "
              "Program will close");
}

// DemoSelectLoad presets demonstration 2 and paints the dialog and its options, indexed 1 to 4, in
// the scheme's background colour, and Command1 in the button colour. Choosing option 3 unchecks
// option 2. The click stores 3 as the choice and hides the window, which is shown first so the
// hiding can be seen.
TEST(DemoSelect, LoadPaintsAndPresetsTheSecondDemonstration) {
    test::FakeHost host;
    ManualClock clock;
    Session session(host, clock);
    session.colourScheme.ColBackground = 0x123456;
    session.colourScheme.ColButton = 0x654321;
    DemoSelectLoad(session);
    const DemoSelectState& w = session.demoSelect;
    EXPECT_EQ(session.demoState.DemoChoice[0], 2);
    EXPECT_EQ(w.Caption, "Select Demo");
    EXPECT_EQ(w.OptionCaption[4], "4: Stepped impedance line  (time domain)");
    EXPECT_TRUE(w.OptionValue[2]);
    EXPECT_EQ(w.BackColor, 0x123456);
    EXPECT_EQ(w.Frame1BackColor, 0x123456);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(w.OptionBackColor[i], 0x123456);
    EXPECT_EQ(w.Command1BackColor, 0x654321);

    host.ShowWindow(kDemoSelect);
    DemoSelectSetOption(session.demoSelect, 3);
    EXPECT_FALSE(session.demoSelect.OptionValue[2]);
    DemoSelectCommand1Click(session);
    EXPECT_EQ(session.demoState.DemoChoice[0], 3);
    EXPECT_FALSE(host.WindowVisible(kDemoSelect));
}

} // namespace
} // namespace vesk
