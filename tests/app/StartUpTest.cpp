#include "AppTestSupport.h"

#include "app/Defaults.h"
#include "app/Form1Layout.h"
#include "app/Logs.h"
#include "app/Paths.h"
#include "app/StartUp.h"
#include "core/Errors.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/WindowState.h"
#include "core/saveload/FileErrors.h"
#include "instrument/DemoState.h"
#include "instrument/UsbLink.h"
#include "session/WindowStates.h"
#include "support/PipeWatchdog.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

class ScreenServices : public FakeServices {
public:
    using FakeServices::FakeServices;
    double width = 15360, height = 11520, ratio = 1, font = 1;
    void ScreenSizeTwips(double& w, double& h) override {
        w = width;
        h = height;
    }
    double ScreenPixelRatio() override { return ratio; }
    double FontScale() override { return font; }
};

struct StartFixture {
    FakeHost host;
    ManualClock clock;
    std::unique_ptr<Session> session = std::make_unique<Session>(host, clock);
    ScreenServices services{host};
    Session& s = *session;
    TempDir home, program;

    StartFixture() {
        // The status bar starts with its design texts.
        for (int i = 1; i <= 9; ++i)
            host.panels[i] = kStatusPanels[i - 1].text;
        services.home = home.str();
        services.programDir = program.str();
    }

    // The replies of a start-up with an instrument (or the demo emulator):
    // the acknowledge, 15 identity blocks, the version in place of block 10,
    // then the firmware version.
    void ScriptIdentity(const std::string& block2, bool acknowledge = true) {
        if (acknowledge) services.readReplies.push_back("*");
        for (int k = 1; k <= 15; ++k)
            services.readReplies.push_back(k == 1   ? "VK24-10-07 "
                                           : k == 2 ? block2
                                                    : "blk" + std::to_string(k) + "-----");
        services.readReplies.push_back("1.7");
        services.readReplies.push_back("1.7");
    }
    std::string UserData() const { return UserDataFolderFor(home.str()); }
    std::string LastMessage() const {
        return host.messages.empty() ? "" : host.messages.back().text;
    }
};

TEST(StartUp, WithAnInstrument) {
    StartFixture f;
    f.ScriptIdentity("AB12301234 ");
    ASSERT_EQ(Form_Load(f.s, f.services), StartUpResult::Started);
    EXPECT_FALSE(f.s.usbLink.DemoModeOn);
    EXPECT_TRUE(f.s.usbLink.InstrumentFound);
    EXPECT_TRUE(f.s.instrumentInfo.InstrumentReady);
    EXPECT_EQ(f.s.instrumentInfo.InstrumentSerial, 1234);
    EXPECT_EQ(f.s.instrumentInfo.FirmwareVersion, "1.7");
    EXPECT_EQ(f.host.panels[1], "AB123/01234");
    EXPECT_EQ(f.host.panels[2], "USB, 4 Mb/s");
    EXPECT_EQ(f.host.panels[5], "Sweep Off");
    EXPECT_EQ(f.host.intervals[TimerId::Timer1], 10000);
    EXPECT_TRUE(f.host.TimerEnabled(TimerId::Timer1));
    EXPECT_EQ(f.host.intervals[TimerId::Timer2], 5000);
    EXPECT_FALSE(f.host.TimerEnabled(TimerId::Timer2));
    EXPECT_EQ(f.host.intervals[TimerId::Timer3], 2000);
    // The instrument's start-up in order.
    const std::vector<std::string> order = {"OpenUSB:VeskVNA Series Analyzer",
                                            "PurgeUSB",
                                            "SetDefaultScheme",
                                            "SendUSB:H",
                                            "ReadUSB:1",
                                            "SendUSB:H",
                                            "WaitAck",
                                            "ResetSynthState",
                                            "SendSynthConfig",
                                            "ReadVCOCalTables",
                                            "ReadFactoryData",
                                            "SendUSB:H",
                                            "WaitAck",
                                            "SetTriggerMode",
                                            "InitFilterTables",
                                            "MarkersSetLoad"};
    std::size_t at = 0;
    for (const std::string& c : f.services.calls)
        if (at < order.size() && c == order[at]) ++at;
    EXPECT_EQ(at, order.size()) << "missing or out of order: "
                                << order[std::min(at, order.size() - 1)];
    EXPECT_EQ(f.host.windowEvents.front(), "show:Form1");
    EXPECT_EQ(std::count(f.host.windowEvents.begin(), f.host.windowEvents.end(), "hide:EEPROMdata"),
              2);
    // The system log and its folders.
    const std::string log = ReadText(f.UserData() + "/1234-logfile.txt");
    const auto lines = Lines(log);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], " ");
    EXPECT_EQ(lines[1].rfind("System Started: Sweep Off.  ", 0), 0u);
    EXPECT_TRUE(fs::is_directory(f.UserData() + "/Diagnostic"));
    EXPECT_TRUE(fs::is_directory(f.UserData() + "/CalKits"));
    EXPECT_EQ(f.s.paths.DemoPath, f.program.str() + "/Demo/");
    EXPECT_EQ(f.s.form1.LogFileName, f.UserData() + "/1234-logfile.txt");
    // No saved state anywhere: the defaults, one channel shown.
    EXPECT_EQ(f.LastMessage(),
              "Last Cal Not Found (DefCal.cal file missing or corrupt). Carry out a "
              "calibration and display set up first.");
    EXPECT_TRUE(f.s.display.Channel[1].Active);
    EXPECT_EQ(f.s.display.DisplayLayout, "one");
}

// A save cut off last time (a crash, a power loss) left its temporary file
// beside the file it was replacing: the next start removes it, in each of
// the program's own folders, and leaves everything else.
TEST(StartUp, TemporaryFilesOfInterruptedSavesAreRemoved) {
    StartFixture f;
    f.ScriptIdentity("AB12301234 ");
    const std::string user = f.UserData();
    const std::string gone = ".vesk-save-0123456789abcdef"; // no save holds it
    for (const std::string& dir :
         std::vector<std::string>{user, user + "/CalKits", user + "/Diagnostic"})
        fs::create_directories(dir);
    const std::vector<std::string> stale = {user + "/DefCal.cal" + gone,
                                            user + "/CalKits/My kit.kit" + gone,
                                            user + "/Diagnostic/eeprom.bak" + gone};
    // Names like earlier versions' temporaries (a process id) may be a person's own.
    const std::vector<std::string> kept = {user + "/DefCal.cal.tmp", user + "/notes.txt",
                                           user + "/CalKits/My kit.kit",
                                           user + "/notes.vesk-save-30000"};
    for (const std::string& path : stale)
        WriteText(path, "half a file");
    for (const std::string& path : kept)
        WriteText(path, "kept");
    ASSERT_EQ(Form_Load(f.s, f.services), StartUpResult::Started);
    for (const std::string& path : stale)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const std::string& path : kept)
        EXPECT_EQ(ReadText(path), "kept") << path;
}

TEST(StartUp, NoInstrumentRetryThenIgnoreGoesIntoDemoMode) {
    for (std::int16_t choice : {3, 0, 7}) {
        StartFixture f;
        f.services.openAnswers = {"Open Failed", "Open Failed"};
        f.host.msgAnswers = {MsgResult::Retry, MsgResult::Ignore};
        f.services.onModal = [&](const std::string& w) {
            if (w == "DemoSelect") f.s.demoState.DemoChoice[0] = choice;
        };
        f.ScriptIdentity("AB12301234 ", false);
        ASSERT_EQ(Form_Load(f.s, f.services), StartUpResult::Ended);
        EXPECT_EQ(f.services.Count("OpenUSB:VeskVNA Series Analyzer"), 2);
        ASSERT_GE(f.host.messages.size(), 3u);
        EXPECT_EQ(f.host.messages[0].text,
                  "No instrument found. Check USB and power leads. Click ignore for demo mode.");
        EXPECT_EQ(f.host.messages[0].caption, "VNA Control");
        EXPECT_EQ(f.host.messages[0].buttons, MsgButtons::AbortRetryIgnore);
        EXPECT_EQ(f.host.messages[2].text, "Going into demo mode.");
        EXPECT_TRUE(f.s.usbLink.DemoModeOn);
        EXPECT_TRUE(f.s.usbLink.InstrumentFound);
        EXPECT_EQ(f.s.demoState.DemoSet, choice == 3 ? 3 : 2);
        EXPECT_TRUE(f.services.Called("DemoInit"));
        EXPECT_FALSE(f.services.Called("ReadUSB:1")); // no acknowledge byte in demo mode
        // The identity window's text is filled in demo mode.
        EXPECT_EQ(f.s.windows.HardwareInfo.Text1.rfind(
                      " Model: \t\tVeskVNA Q6\r\n S/N: \t\tAB123/01234\r\n", 0),
                  0u);
        // The demonstration's state file is looked for in the Demo folder.
        EXPECT_EQ(f.LastMessage(),
                  "No demo mode '" + ShownFileName(f.program.str() + "/Demo/") +
                      "' files found. Check and re-install program if necessary.'");
        EXPECT_TRUE(f.host.endRequested);
        EXPECT_FALSE(f.services.Called("InitFilterTables"));
    }
}

TEST(StartUp, AbortEndsBeforeAnyWindowIsShown) {
    StartFixture f;
    f.services.openAnswers = {"Open Failed"};
    f.host.msgAnswers = {MsgResult::Abort};
    EXPECT_EQ(Form_Load(f.s, f.services), StartUpResult::Ended);
    EXPECT_TRUE(f.host.endRequested);
    EXPECT_TRUE(f.host.windowEvents.empty());
}

TEST(StartUp, ExistingUserFolderGetsNoSubFolders) {
    StartFixture f;
    fs::create_directories(f.UserData());
    f.ScriptIdentity("AB12301234 ");
    Form_Load(f.s, f.services);
    EXPECT_FALSE(fs::exists(f.UserData() + "/Diagnostic"));
    EXPECT_FALSE(fs::exists(f.UserData() + "/CalKits"));
    EXPECT_TRUE(fs::exists(f.UserData() + "/1234-logfile.txt"));
}

TEST(StartUp, SerialNumbers) {
    struct Case {
        const char* block;
        std::int32_t serial;
    };
    const Case cases[] = {{"AB12301234 ", 1234},  {"           ", 0},    {"AB123 4567 ", 4567},
                          {"AB12399999 ", 99999}, {"AB12345678", 45678}, {"AB123", 0},
                          {"AB123x1234 ", 0},     {"AB1231e999 ", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(SerialFromBlock(c.block), c.serial) << c.block;
}

TEST(StartUp, ASerialAboveTheOldSixteenBitLimitIsAnOrdinarySerial) {
    StartFixture f;
    f.ScriptIdentity("XY98765432 ");
    ASSERT_EQ(Form_Load(f.s, f.services), StartUpResult::Started);
    EXPECT_EQ(f.s.instrumentInfo.InstrumentSerial, 65432);
    EXPECT_EQ(f.host.panels[1], "XY987/65432");
    EXPECT_TRUE(fs::exists(f.UserData() + "/65432-logfile.txt"));
    EXPECT_FALSE(f.host.endRequested);
}

TEST(StartUp, NoIdentityLeavesTheProgramRunningWithoutItsState) {
    StartFixture f;
    f.ScriptIdentity("           ");
    EXPECT_EQ(Form_Load(f.s, f.services), StartUpResult::NoIdentity);
    EXPECT_EQ(f.LastMessage(), "Instrument Failed to Respond");
    EXPECT_EQ(f.host.messages.back().caption, "VNA Initialisation");
    EXPECT_EQ(f.host.messages.back().icon, MsgIcon::Critical);
    EXPECT_EQ(f.host.panels[2], "No Instrument!");
    EXPECT_FALSE(f.services.Called("InitFilterTables"));
    EXPECT_FALSE(fs::exists(f.UserData() + "/0000-logfile.txt"));
    EXPECT_FALSE(f.host.endRequested);
}

TEST(StartUp, SilenceDuringTheIdentityRead) {
    StartFixture f;
    f.ScriptIdentity("AB12301234 ");
    // The ready check before the blocks passes; the one after block 1 fails.
    f.services.noResponse = {false, false, true};
    EXPECT_EQ(Form_Load(f.s, f.services), StartUpResult::NoIdentity);
    ASSERT_GE(f.host.messages.size(), 2u);
    EXPECT_EQ(f.host.messages[f.host.messages.size() - 2].text, "No Response");
    EXPECT_EQ(f.host.messages[f.host.messages.size() - 2].caption, "Hardware Info");
    EXPECT_TRUE(f.s.instrumentInfo.SerialText.empty());
}

TEST(StartUp, AFolderThatCannotBeMadeEndsTheProgram) {
    StartFixture f;
    // A file where the Documents folder should be.
    WriteText(f.home.File("Documents"), "not a folder");
    EXPECT_EQ(Form_Load(f.s, f.services), StartUpResult::Ended);
    EXPECT_EQ(f.host.messages.back().caption, "Aborting - Load form");
    EXPECT_EQ(f.host.messages.back().text, "Cannot create folder " +
                                               ShownFileName(f.home.File("Documents")) +
                                               ": Path/File access error");
    EXPECT_TRUE(f.host.endRequested);
}

// Runs `work` in a child process as a user who may not write root's folders
// (the tests may run as root, who may write anything) and answers the text it
// answers, or "child failed".
std::string AsOrdinaryUser(const std::function<std::string()>& work) {
    int fds[2];
    if (::pipe(fds) != 0) return "no pipe";
    const pid_t child = test::ForkTied();
    if (child == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && !test::BecomeNobody()) ::_exit(1);
        const std::string text = work();
        const bool sent = ::write(fds[1], text.data(), text.size()) == ssize_t(text.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

// The description a folder that cannot be made ends the program with names
// the folder, whichever it is and whatever stops it.
TEST(StartUp, AFolderThatCannotBeMadeIsNamedWithWhatStoppedIt) {
    struct Case {
        const char* what;
        std::function<void(TempDir&)> setUp;
        std::string folder; // below home
        std::string failure;
        bool ordinaryUser = false;
    };
    const Case cases[] = {
        {"a home folder the user may not write",
         [](TempDir& home) { fs::permissions(home.path(), fs::perms(0555)); }, "Documents",
         "Permission denied", true},
        {"a documents folder the user may not write",
         [](TempDir& home) {
             fs::create_directory(home.File("Documents"));
             fs::permissions(home.path(), fs::perms(0755));
             fs::permissions(home.File("Documents"), fs::perms(0555));
         },
         "Documents/Veskworks", "Permission denied", true},
        {"a Veskworks folder the user may not write",
         [](TempDir& home) {
             fs::create_directories(home.File("Documents/Veskworks"));
             fs::permissions(home.path(), fs::perms(0755));
             fs::permissions(home.File("Documents"), fs::perms(0755));
             fs::permissions(home.File("Documents/Veskworks"), fs::perms(0555));
         },
         "Documents/Veskworks/VeskVNA2", "Permission denied", true},
        {"a documents folder under a file",
         [](TempDir& home) {
             WriteText(home.File("file"), "not a folder");
             fs::create_directory(home.File(".config"));
             WriteText(home.File(".config/user-dirs.dirs"),
                       "XDG_DOCUMENTS_DIR=\"$HOME/file/Docs\"\n");
         },
         "file/Docs", "Path not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        c.setUp(home);
        const auto build = [&home]() -> std::string {
            AppPaths paths;
            try {
                BuildUserDataPaths(paths, home.str());
                return "made " + paths.UserDataDir;
            } catch (const RuntimeError& e) {
                return e.description;
            }
        };
        EXPECT_EQ(c.ordinaryUser ? AsOrdinaryUser(build) : build(),
                  "Cannot create folder " + ShownFileName(home.File(c.folder)) + ": " + c.failure);
        fs::permissions(home.path(), fs::perms(0700));
        std::error_code ec;
        for (const char* below : {"Documents", "Documents/Veskworks"})
            fs::permissions(home.File(below), fs::perms(0755), ec);
    }
}

// Earlier versions kept the user folder in ~/Documents whatever the
// desktop's documents folder: a folder there is kept (with its calibrations,
// kits and logs) until the desktop's documents folder has one of its own.
TEST(StartUp, TheUserFolderFromBeforeTheDesktopsDocumentsFolderIsKept) {
    struct Case {
        const char* what;
        bool desktopNamesDokumente;    // user-dirs.dirs names ~/Dokumente
        std::vector<std::string> made; // folders there before the start
        std::string used;              // the documents folder whose user folder is used
    };
    const std::string program = "/Veskworks/VeskVNA2";
    const Case cases[] = {
        {"only the one from before", true, {"Documents" + program}, "Documents"},
        {"both", true, {"Documents" + program, "Dokumente" + program}, "Dokumente"},
        {"neither", true, {}, "Dokumente"},
        {"a Veskworks folder from before without the program's",
         true,
         {"Documents/Veskworks"},
         "Dokumente"},
        {"the desktop's documents folder is ~/Documents",
         false,
         {"Documents" + program},
         "Documents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartFixture f;
        if (c.desktopNamesDokumente) {
            fs::create_directory(f.home.File(".config"));
            WriteText(f.home.File(".config/user-dirs.dirs"),
                      "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
        }
        for (const std::string& folder : c.made) {
            fs::create_directories(f.home.File(folder));
            if (folder.ends_with(program))
                WriteText(f.home.File(folder + "/1234-logfile.txt"), "from " + folder + "\r\n");
        }
        const std::string used = f.home.File(c.used + program);
        EXPECT_EQ(UserDataFolderFor(f.home.str()), used);
        f.ScriptIdentity("AB12301234 ");
        ASSERT_EQ(Form_Load(f.s, f.services), StartUpResult::Started);
        EXPECT_EQ(f.s.paths.UserDataDir, used);
        EXPECT_EQ(f.s.paths.CalKitDir, used + "/CalKits");
        EXPECT_EQ(f.s.form1.LogFileName, used + "/1234-logfile.txt");
        const auto lines = Lines(ReadText(used + "/1234-logfile.txt"));
        ASSERT_FALSE(lines.empty());
        const bool kept = std::find(c.made.begin(), c.made.end(), c.used + program) != c.made.end();
        EXPECT_EQ(lines[0], kept ? "from " + c.used + program : " ");
        if (c.used == "Documents") {
            EXPECT_FALSE(fs::exists(f.home.File("Dokumente")));
        }
    }
}

TEST(StartUp, ALogThatCannotBeWrittenIsReportedAndTheProgramRunsOn) {
    StartFixture f;
    fs::create_directories(f.UserData() + "/1234-logfile.txt"); // a folder in the log's place
    f.ScriptIdentity("AB12301234 ");
    EXPECT_EQ(Form_Load(f.s, f.services), StartUpResult::Started);
    EXPECT_EQ(f.host.messages.back().caption, "System Log");
    EXPECT_FALSE(f.host.endRequested);
    // The rest of the start-up ran: the last calibration was looked for and
    // the receiver filters and markers were set up.
    EXPECT_TRUE(f.services.Called("InitFilterTables"));
    EXPECT_TRUE(f.services.Called("MarkersSetLoad"));
}

TEST(StartUp, ScreenScaling) {
    // The screen in its scaled pixels (what the desktop reports) and the
    // scaling: the window keeps its design size where the scaled screen is
    // smaller, and the graph's font factor keeps the share of the window it
    // has on the unscaled screen of the same device pixels. A larger desktop
    // font, part of the ratio, leaves the fonts the factor of the screen
    // without it, so they grow with it in device pixels.
    struct Case {
        double widthPx, heightPx, ratio;
        float v, h, geometryV, geometryH;
        double font = 1;
    };
    const Case cases[] = {{1024, 768, 1, 1, 1, 1, 1},
                          {800, 600, 1, 0.78125f, 0.78125f, 1, 1},
                          {1920, 1080, 1, 1.40625f, 1.875f, 1.40625f, 1.875f},
                          {960, 540, 2, 1, 1, 1, 1},                  // 1920x1080 at 200 %
                          {512, 384, 2, 1, 1, 1, 1},                  // 1024x768 at 200 %
                          {640, 480, 1.25, 0.78125f, 0.78125f, 1, 1}, // 800x600 at 125 %
                          {1440, 900, 2, 1.171875f, 1.40625f, 1.171875f, 1.40625f},
                          // 1920x1080 in a font of 144 dpi
                          {1280, 720, 1.5, 1.40625f, 1.875f, 1, 1.25f, 1.5},
                          // 1920x1080 at 200 % in a font of 144 dpi
                          {640, 360, 3, 1, 1, 1, 1, 1.5},
                          // 1024x768 in a font of 144 dpi
                          {1024.0 / 1.5, 512, 1.5, 1, 1, 1, 1, 1.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.widthPx) + " at " + std::to_string(c.ratio) + ", font " +
                     std::to_string(c.font));
        StartFixture f;
        f.services.width = c.widthPx * 15;
        f.services.height = c.heightPx * 15;
        f.services.ratio = c.ratio;
        f.services.font = c.font;
        ScaleFormToScreen(f.s, f.services);
        EXPECT_FLOAT_EQ(f.s.form1.ScreenScale[0], c.v);
        EXPECT_FLOAT_EQ(f.s.form1.ScreenScale[1], c.h);
        EXPECT_FLOAT_EQ(f.s.form1.GeometryScale[0], c.geometryV);
        EXPECT_FLOAT_EQ(f.s.form1.GeometryScale[1], c.geometryH);
    }
    // A restart does not scale again.
    StartFixture f;
    f.services.width = 1920 * 15;
    f.s.form1.RestartFlag = true;
    f.ScriptIdentity("AB12301234 ");
    Form_Load(f.s, f.services);
    EXPECT_FLOAT_EQ(f.s.form1.ScreenScale[1], 1);
}

// The program's read-only files: share/veskvna2 beside the bin folder of an
// installed program, the program's own folder in the build tree (and for a
// bin folder without that data folder beside it).
TEST(ProgramDataFolder, InstalledBesideBinElseTheProgramsOwnFolder) {
    TempDir prefix;
    const fs::path bin = prefix.path() / "bin";
    const fs::path data = prefix.path() / "share" / "veskvna2";
    fs::create_directories(bin);
    fs::create_directories(prefix.path() / "share");
    EXPECT_EQ(ProgramDataFolder(bin.string()), bin.string()) << "share/ without veskvna2/";
    fs::create_directories(data);
    EXPECT_EQ(ProgramDataFolder(bin.string()), data.string());
    const fs::path buildTree = prefix.path() / "build" / "apps" / "VeskVNA2";
    fs::create_directories(buildTree);
    EXPECT_EQ(ProgramDataFolder(buildTree.string()), buildTree.string());
}

TEST(Logs, LineLayouts) {
    const DateTimeStamp stamp{"13/12/2026", "14:05:00"};
    EXPECT_EQ(StartUpLogLine("Sweep Off", stamp),
              "System Started: Sweep Off.  13/12/2026    14:05:00");
    EXPECT_EQ(CalCompleteLogLine("12 Term Cal", "Sweep Off", stamp),
              "Cal complete: 12 Term Cal - Sweep Off. 13/12/2026" + std::string(7, ' ') +
                  "14:05:00");
    EXPECT_EQ(ShutDownLogLine("Sweep Off", stamp),
              "Shut down. Sweep Off. 13/12/2026" + std::string(10, ' ') + "14:05:00");
    EXPECT_EQ(DiagnosticsStartedLogLine("SWEEP ON", stamp),
              "Diagnostics Tests Started. SWEEP ON. 13/12/2026" + std::string(9, ' ') + "14:05:00");
    EXPECT_EQ(LogFileNameFor("/u/", 7), "/u/0007-logfile.txt");
    EXPECT_EQ(LogFileNameFor("/u/", 12345), "/u/12345-logfile.txt");
}

TEST(Logs, AWriterMakesItsFolderWhenTheFirstAttemptFails) {
    TempDir dir;
    const std::string folder = dir.File("Diagnostic");
    EXPECT_EQ(AppendLogLines(folder + "/0001-logfile.txt", folder, {"a", "b"}), "");
    EXPECT_EQ(AppendLogLines(folder + "/0001-logfile.txt", folder, {"c"}), "");
    EXPECT_EQ(ReadText(folder + "/0001-logfile.txt"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(AppendLogLines(dir.File("x/y/log.txt"), dir.File("x/y"), {"a"}),
              "Cannot write " + ShownFileName(dir.File("x/y/log.txt")) + ": Path not found");
}

// A log is appended to only where its path names a plain file (a link is
// followed to one): a named pipe there is not waited on (its open would wait
// for a reader for ever), a device is never written (the full device would
// answer "Disk full" had it been) and a folder is not written into. Each is
// refused with what it is.
TEST(Logs, OnlyAPlainFileIsAppendedTo) {
    TempDir dir;
    const std::string log = dir.File("0001-logfile.txt");
    WriteText(dir.File("target.txt"), "kept\r\n");
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string failure; // after "Cannot write <log>: "
    };
    const Case cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); },
         "it is a named pipe, not a plain file"},
        {"a link to the null device", [&] { fs::create_symlink("/dev/null", log); },
         "it is a device, not a plain file"},
        {"a link to the full device", [&] { fs::create_symlink("/dev/full", log); },
         "it is a device, not a plain file"},
        {"a folder", [&] { fs::create_directory(log); }, "it is a folder, not a plain file"},
        {"a link to a plain file", [&] { fs::create_symlink(dir.File("target.txt"), log); }, ""},
        {"nothing", [] {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(log);
        c.make();
        std::string answer = "none";
        EXPECT_FALSE(
            WaitedOnPipeAsWriter(log, [&] { answer = AppendLogLines(log, dir.str(), {"line"}); }));
        EXPECT_EQ(answer,
                  c.failure.empty() ? "" : "Cannot write " + ShownFileName(log) + ": " + c.failure);
    }
    EXPECT_EQ(ReadText(dir.File("target.txt")), "kept\r\nline\r\n");
    EXPECT_EQ(ReadText(log), "line\r\n");
}

// At start-up a named pipe at the system log's path holds nothing up: the
// program starts and says why its log line was not written.
TEST(Logs, APipeAtTheSystemLogIsSaidAndTheProgramStarts) {
    StartFixture f;
    fs::create_directories(f.UserData());
    const std::string log = f.UserData() + "/1234-logfile.txt";
    ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
    f.ScriptIdentity("AB12301234 ");
    StartUpResult result = StartUpResult::Ended;
    EXPECT_FALSE(WaitedOnPipeAsWriter(log, [&] { result = Form_Load(f.s, f.services); }));
    EXPECT_EQ(result, StartUpResult::Started);
    ASSERT_FALSE(f.host.messages.empty());
    EXPECT_EQ(f.host.messages.back().text,
              "Cannot write " + ShownFileName(log) + ": it is a named pipe, not a plain file");
    EXPECT_EQ(f.host.messages.back().caption, "System Log");
    EXPECT_FALSE(f.host.endRequested);
    EXPECT_TRUE(f.services.Called("InitFilterTables"));
    EXPECT_TRUE(f.services.Called("MarkersSetLoad"));
    EXPECT_TRUE(fs::is_fifo(log));
}

// A start-up whose home lacks the folders above the user folder makes them
// with their parents and starts: a home not made yet two levels down, or a
// start cut short after any folder of that road (the home, its Documents,
// Veskworks) goes on from there, and a desktop's documents folder deep in
// folders not made yet. One that cannot be made is named with what stopped
// it.
TEST(StartUp, TheFoldersAboveTheUserFolderAreMadeWithTheirParents) {
    struct Case {
        const char* what;
        std::vector<std::string> there; // folders made before, below the test's folder
        const char* userDirs;           // user-dirs.dirs in home/.config, "" for none
        const char* userData;           // the user folder made, below home
    };
    const Case cases[] = {
        {"no home", {}, "", "Documents/Veskworks/VeskVNA2"},
        {"the folder above the home alone", {"users"}, "", "Documents/Veskworks/VeskVNA2"},
        {"the home alone", {"users/u"}, "", "Documents/Veskworks/VeskVNA2"},
        {"the home and its Documents", {"users/u/Documents"}, "", "Documents/Veskworks/VeskVNA2"},
        {"all but the user folder",
         {"users/u/Documents/Veskworks"},
         "",
         "Documents/Veskworks/VeskVNA2"},
        {"a desktop's documents folder deep in new folders",
         {"users/u/.config"},
         "XDG_DOCUMENTS_DIR=\"$HOME/work/papers/Dokumente\"\n",
         "work/papers/Dokumente/Veskworks/VeskVNA2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StartFixture f;
        TempDir top;
        const std::string home = top.File("users/u");
        for (const std::string& dir : c.there)
            fs::create_directories(top.File(dir));
        if (*c.userDirs) WriteText(home + "/.config/user-dirs.dirs", c.userDirs);
        f.services.home = home;
        f.ScriptIdentity("AB12301234 ");
        EXPECT_EQ(Form_Load(f.s, f.services), StartUpResult::Started) << f.LastMessage();
        const std::string userData = home + "/" + c.userData;
        EXPECT_EQ(f.s.paths.UserDataDir, userData);
        for (const char* below : {"/Diagnostic", "/CalKits"})
            EXPECT_TRUE(fs::is_directory(userData + below)) << below;
        EXPECT_TRUE(fs::exists(userData + "/1234-logfile.txt"));
        EXPECT_FALSE(f.host.endRequested);
    }

    // A home to be made in a folder the user may not write: the failure
    // names the home, the first folder that could not be made.
    TempDir top;
    fs::create_directories(top.File("users/locked"));
    fs::permissions(top.path(), fs::perms(0755));
    fs::permissions(top.File("users"), fs::perms(0755));
    fs::permissions(top.File("users/locked"), fs::perms(0555));
    const std::string home = top.File("users/locked/u");
    const std::string said = AsOrdinaryUser([&] {
        AppPaths paths;
        try {
            BuildUserDataPaths(paths, home);
            return "made " + paths.UserDataDir;
        } catch (const RuntimeError& e) {
            return e.description;
        }
    });
    EXPECT_EQ(said, "Cannot create folder " + ShownFileName(home) + ": Permission denied");
    EXPECT_FALSE(fs::exists(home));
    fs::permissions(top.File("users/locked"), fs::perms(0755));
}

} // namespace
} // namespace vesk::test
