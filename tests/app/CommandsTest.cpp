// The File menu's state-file commands, the ways out of the program and the
// menus that open other windows.
#include "AppTestSupport.h"

#include "app/Defaults.h"
#include "app/FileCommands.h"
#include "app/Menus.h"
#include "app/Paths.h"
#include "app/RunControl.h"
#include "app/ShutDown.h"
#include "core/NumberText.h"
#include "core/SParams.h"
#include "core/WindowNames.h"
#include "core/WindowTable.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileReplace.h"
#include "core/saveload/TextCheck.h"
#include "graph/ColourScheme.h"
#include "instrument/DemoState.h"
#include "instrument/UsbLink.h"
#include "session/WindowStates.h"
#include "support/CalFileCuts.h"
#include "support/FileCalls.h"
#include "support/HandEdited.h"
#include "support/KillAtEveryCall.h"
#include "support/OtherUser.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

struct FolderFixture : AppFixture {
    TempDir home, program;
    FolderFixture() {
        services.home = home.str();
        services.programDir = program.str();
        BuildUserDataPaths(s.paths, home.str());
        SetProgramPaths(s.paths, program.str());
        fs::create_directories(s.paths.DemoDir);
        InitialiseDefaults(s, services);
        host.messages.clear();
        services.calls.clear();
    }
    // A calibration file of an S11 calibration taken at `calLevel` dBm with
    // the plan loaded.
    std::string CalFile(int calLevel = 0, const char* kitName = "Kit A") {
        AppFixture other;
        InitialiseDefaults(other.s, other.services);
        other.s.calibration.CalDone = other.s.calibration.CalS11 = true;
        other.s.calibration.CalLevel = std::int16_t(calLevel);
        other.s.sweepPlan.SweepLoaded = true;
        other.s.calKit.Port[1].KitName = kitName;
        return CalFileText(other.s);
    }
};

// ---- Loading and saving state ---------------------------------------------------

TEST(LoadDefaultCal, TheUsersFileFirstThenTheProgramsCopy) {
    FolderFixture f;
    WriteText(f.s.paths.UserDataPath + "DefCal.cal", f.CalFile(0, "user"));
    WriteText(f.s.paths.ProgramPath + "DefCal.cal", f.CalFile(0, "program"));
    EXPECT_TRUE(LoadDefaultCal(f.s, f.services));
    EXPECT_EQ(f.s.calKit.Port[1].KitName, "user");
    EXPECT_EQ(f.host.panels[3], "S11 Cal");
    EXPECT_EQ(f.host.panels[4], "P1 Level: 0dBm");
    // The step of the default plan the file carries.
    EXPECT_EQ(f.host.panels[6], Format(kDefaultStepHz / 1e6, "0.0000") + " MHz");
    EXPECT_EQ(f.s.windows.Calibration.CalTypeOption, 3);
    // The plan is sent and the source parked; the graph places its markers afresh.
    EXPECT_TRUE(f.services.Called("LoadFreqSweep"));
    EXPECT_TRUE(f.services.Called("ParkSource"));
    EXPECT_TRUE(f.services.Called("RedrawGraphs:place"));
    EXPECT_TRUE(f.services.Called("SetCalButtons"));
    EXPECT_TRUE(f.host.messages.empty());
}

TEST(LoadDefaultCal, AUserFileWithAWrongHeaderFallsBackToTheProgramsCopy) {
    FolderFixture f;
    WriteText(f.s.paths.UserDataPath + "DefCal.cal", "\"calfile03\"\r\n");
    WriteText(f.s.paths.ProgramPath + "DefCal.cal", f.CalFile(0, "program"));
    EXPECT_TRUE(LoadDefaultCal(f.s, f.services));
    EXPECT_EQ(f.s.calKit.Port[1].KitName, "program");
    ASSERT_EQ(f.host.messages.size(), 1u);
    EXPECT_EQ(f.host.messages[0].text, "Not a Valid Cal File (invalid header)");
}

// A DefCal.cal damaged past its header (here cut off half-way, or holding an
// error term no calibration has) is no state either: the program folder's
// copy is next, then the defaults. Nothing of the damaged file stays.
TEST(LoadDefaultCal, ADamagedUserFileFallsBackToTheProgramsCopyThenTheDefaults) {
    for (bool programCopy : {true, false}) {
        SCOPED_TRACE(programCopy);
        const std::string user = [&] {
            FolderFixture source;
            return source.CalFile(0, "user");
        }();
        for (const std::string& damaged :
             {user.substr(0, user.size() / 2),
              std::string(user).replace(user.find("[errorterms]\"\r\n") + 15, 1, "1E+300")}) {
            FolderFixture f;
            WriteText(f.s.paths.UserDataPath + "DefCal.cal", damaged);
            if (programCopy)
                WriteText(f.s.paths.ProgramPath + "DefCal.cal", f.CalFile(0, "program"));
            f.s.calKit.Port[1].KitName = "before";
            EXPECT_TRUE(LoadDefaultCal(f.s, f.services));
            ASSERT_GE(f.host.messages.size(), 1u);
            EXPECT_EQ(f.host.messages[0].text.rfind("Not a Valid Cal File (", 0), 0u);
            if (programCopy) {
                EXPECT_EQ(f.s.calKit.Port[1].KitName, "program");
                EXPECT_EQ(f.host.messages.size(), 1u);
                EXPECT_EQ(f.host.panels[3], "S11 Cal");
            } else {
                EXPECT_EQ(f.LastMessage(),
                          "Last Cal Not Found (DefCal.cal file missing or corrupt). Carry out a "
                          "calibration and display set up first.");
                EXPECT_NE(f.s.calKit.Port[1].KitName, "user");
                EXPECT_FALSE(f.s.calibration.CalDone);
                EXPECT_EQ(f.s.display.DisplayLayout, "one");
            }
        }
    }
}

// A DefCal.cal cut short (an interrupted copy) is refused whole as a damaged
// one is: the program's copy loads instead.
TEST(LoadDefaultCal, AUserFileCutShortFallsBackToTheProgramsCopy) {
    const std::string user = [] {
        FolderFixture source;
        return source.CalFile(-10, "user");
    }();
    const std::vector<std::string> heads = CutsAtEverySection(user);
    ASSERT_EQ(heads.size(), 15u); // the thirteen sections, the check and "EOF"
    for (const std::string& head : heads) {
        SCOPED_TRACE(head.size());
        FolderFixture f;
        WriteText(f.s.paths.UserDataPath + "DefCal.cal", head);
        WriteText(f.s.paths.ProgramPath + "DefCal.cal", f.CalFile(0, "program"));
        EXPECT_TRUE(LoadDefaultCal(f.s, f.services));
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_EQ(f.host.messages[0].text,
                  std::string("Not a Valid Cal File (") + kCutShortFile + ")");
        EXPECT_EQ(f.s.calKit.Port[1].KitName, "program");
        EXPECT_EQ(f.s.calibration.CalLevel, 0);
        EXPECT_EQ(f.host.panels[3], "S11 Cal");
    }
}

// The local time of the last change of `path`, as a load's note gives a
// copy's: "2024-05-31 14:02:07".
std::string CopyTime(const std::string& path) {
    struct stat st{};
    std::tm local{};
    char text[32] = "";
    if (::stat(path.c_str(), &st) == 0 && ::localtime_r(&st.st_mtim.tv_sec, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Save Cal into DefCal.cal, which has a second name and so is saved in
// place, killed once the file is cut: at the next start-up the user's
// DefCal.cal is refused saying where the calibration before the save is, the
// program's copy loads; Load Cal by the other name says the same. So too
// where the data folder keeps no marks (a ramfs, where root may mount one):
// the copy beside the file then has a name with a hash of its path, and a
// second save killed there keeps it named.
TEST(LoadDefaultCal, ASaveInPlaceKilledPartWayNamesTheCalibrationBefore) {
    for (const bool markless : {false, true}) {
        SCOPED_TRACE(markless ? "a data folder that keeps no marks" : "one that keeps them");
        FolderFixture f;
        // Unmounted however the row ends.
        struct Mount {
            std::string at;
            ~Mount() {
                if (!at.empty()) ::umount2(at.c_str(), MNT_DETACH);
            }
        } ramfs;
        if (markless) {
            if (::geteuid() != 0) continue; // mounting a ramfs needs root
            ASSERT_EQ(::mount("ramfs", f.s.paths.UserDataPath.c_str(), "ramfs", 0, "mode=0755"), 0)
                << std::strerror(errno);
            ramfs.at = f.s.paths.UserDataPath;
        }
        const std::string user = f.s.paths.UserDataPath + "DefCal.cal";
        const std::string other = f.s.paths.UserDataPath + "bench.cal";
        const std::string older = f.CalFile(-10, "user");
        WriteText(f.s.paths.ProgramPath + "DefCal.cal", f.CalFile(0, "program"));
        // Save Cal, killed before each file call in turn until the file is cut.
        const auto save = [&] {
            // The fixture's copy in this process, whose folders the parent removes.
            f.s.calibration.CalLevel = -20;
            f.host.fileAnswers = {user};
            SaveCal_Click(f.s, f.services);
            return 0;
        };
        const auto twoNames = [&] {
            WriteText(user, older);
            fs::remove(other);
            fs::create_hard_link(user, other);
        };
        std::string now;
        const auto check = [&](test::KilledRun& run) {
            ASSERT_TRUE(run.killed) << "the save ended whole before its text was cut";
            now = ReadText(user);
            run.enough = now.find('\0') != std::string::npos;
        };
        const long call =
            test::KillAtEveryCall({.setUp = twoNames, .work = save, .check = check, .limit = 399})
                .call;
        ASSERT_NE(now.find('\0'), std::string::npos);
        const std::string copy = BeforeSaveCopy(user);
        if (markless) {
            EXPECT_EQ(fs::path(copy).parent_path(), fs::path(user).parent_path());
            EXPECT_TRUE(copy.starts_with(user + ".") && copy.ends_with(".before-save") &&
                        copy.size() == user.size() + 29)
                << copy;
        } else {
            EXPECT_EQ(copy, user + ".before-save");
        }
        EXPECT_TRUE(ReadText(copy) == older);
        // Without marks nothing ties the copy to the last save: named with
        // its time, as one that may be older.
        const std::string named =
            markless ? "; a copy of its text before a save, made " + CopyTime(copy) + ", is in " +
                           FoundFileName(copy) + ", and may be older than the file's last save"
                     : "; the text before the save is in " + FoundFileName(copy);
        const std::string refused = "Not a Valid Cal File (" + ZeroBytesReason(now) + named + ")";
        f.host.messages.clear();
        EXPECT_TRUE(LoadDefaultCal(f.s, f.services));
        EXPECT_EQ(f.host.MessageTexts(), std::vector<std::string>{refused});
        EXPECT_EQ(f.s.calKit.Port[1].KitName, "program");
        f.host.messages.clear();
        f.host.fileAnswers = {other};
        LoadCal_Click(f.s, f.services);
        EXPECT_EQ(f.host.MessageTexts(), std::vector<std::string>{refused});
        EXPECT_EQ(f.s.calKit.Port[1].KitName, "program");
        if (!markless) continue;
        // Killed again at that call while the file is cut short: still named.
        test::RunKilledAt(call, save);
        now = ReadText(user);
        if (now.find('\0') != std::string::npos) {
            EXPECT_EQ(BeforeSaveCopy(other), copy);
            EXPECT_TRUE(ReadText(copy) == older);
        }
        // A whole save leaves no copy.
        f.host.messages.clear();
        f.host.fileAnswers = {user};
        SaveCal_Click(f.s, f.services);
        EXPECT_TRUE(f.host.messages.empty());
        EXPECT_FALSE(fs::exists(copy));
    }
}

TEST(LoadDefaultCal, NeitherFileGivesTheDefaultsWithOneChannel) {
    FolderFixture f;
    f.s.display.DisplayLayout = "all";
    EXPECT_TRUE(LoadDefaultCal(f.s, f.services));
    EXPECT_EQ(f.host.messages.back().caption, "VNA Initialisation");
    EXPECT_EQ(f.host.messages.back().icon, MsgIcon::Information);
    EXPECT_TRUE(f.s.display.Channel[1].Active);
    EXPECT_FALSE(f.s.display.Channel[2].Active);
    EXPECT_EQ(f.s.display.DisplayLayout, "one");
    EXPECT_TRUE(f.services.Called("RedrawGraphs:keep"));
}

TEST(LoadDefaultCal, DemoDataSets) {
    for (int set : {1, 2, 3, 4, 0, 9}) {
        FolderFixture f;
        f.s.usbLink.DemoModeOn = true;
        f.s.demoState.DemoSet = std::int16_t(set);
        for (int i = 1; i <= 4; ++i)
            WriteText(f.s.paths.DemoPath + "DefCal" + std::to_string(i) + ".cal",
                      f.CalFile(0, ("demo " + std::to_string(i)).c_str()));
        EXPECT_TRUE(LoadDefaultCal(f.s, f.services));
        EXPECT_EQ(f.s.calKit.Port[1].KitName,
                  "demo " + std::to_string(set >= 1 && set <= 3 ? set : 4));
    }
}

// Without the demonstration's files the program ends saying which folder
// it looked in, shown printably however the folder is named.
TEST(LoadDefaultCal, MissingDemoFilesNameTheirFolderPrintably) {
    FolderFixture f;
    f.s.usbLink.DemoModeOn = true;
    f.s.demoState.DemoSet = 1;
    f.s.paths.DemoPath = f.program.str() + "/Demo\x1b[31m\n/";
    EXPECT_FALSE(LoadDefaultCal(f.s, f.services));
    EXPECT_EQ(f.LastMessage(), "No demo mode '" + ShownFileName(f.program.str() + "/Demo?[31m?/") +
                                   "' files found. Check and re-install program if "
                                   "necessary.'");
    EXPECT_TRUE(f.host.endRequested);
}

TEST(LoadDefaultCal, LevelDifferentFromTheCalibrationsIsMarked) {
    FolderFixture f;
    WriteText(f.s.paths.UserDataPath + "DefCal.cal", f.CalFile(-10));
    LoadDefaultCal(f.s, f.services);
    EXPECT_EQ(f.host.panels[3], "S11 Cal?");
}

TEST(SaveDefaultCal, WritesTheStateAndMakesItsFolder) {
    FolderFixture f;
    f.s.calKit.Port[1].KitName = "saved";
    fs::remove_all(f.s.paths.UserDataDir);
    SaveDefaultCal(f.s, f.services);
    EXPECT_TRUE(f.services.Called("SaveMarkerPoints"));
    EXPECT_EQ(ReadText(f.s.paths.UserDataPath + "DefCal.cal"), CalFileText(f.s));
    EXPECT_TRUE(f.host.messages.empty());
}

TEST(LoadCal, RefusedDuringASweepAndSilentOnCancel) {
    FolderFixture f;
    f.s.sweepControl.SweepIdle = false;
    LoadCal_Click(f.s, f.services);
    EXPECT_EQ(f.LastMessage(), "Stop sweep first");
    EXPECT_EQ(f.host.messages.back().caption, "Load Cal");
    f.s.sweepControl.SweepIdle = true;
    f.host.messages.clear();
    LoadCal_Click(f.s, f.services); // the dialog answers "" (cancelled)
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_TRUE(f.services.calls.empty());
}

TEST(LoadCal, ACalibrationFile) {
    FolderFixture f;
    const std::string path = f.s.paths.UserDataPath + "mine.cal";
    WriteText(path, f.CalFile(0, "chosen"));
    f.host.fileAnswers = {path};
    f.s.sweepControl.Timer1Ticks = 3;
    LoadCal_Click(f.s, f.services);
    EXPECT_TRUE(f.host.messages.empty());
    EXPECT_EQ(f.s.windows.Calibration.Text.at(4), "chosen");
    EXPECT_TRUE(f.services.Called("SetDefaultScheme"));
    EXPECT_TRUE(f.services.Called("LoadFreqSweep"));
    EXPECT_FALSE(f.services.Called("ParkSource"));
    EXPECT_TRUE(f.services.Called("MarkersSetLoad"));
    EXPECT_EQ(f.s.sweepControl.Timer1Ticks, 4);
}

// Load Cal and Status of a calibration file cut short before any of its
// section lines: refused with the reason, the calibration in use kept whole
// (its terms, the back-up an interpolation starts from, its plan, its kits),
// nothing sent to the instrument.
TEST(LoadCal, AFileCutShortIsRefusedAndTheCalibrationInUseStays) {
    FolderFixture source;
    source.s.calibration.CalDone = source.s.calibration.Cal12Term = true;
    source.s.sweepPlan.SweepLoaded = true;
    source.s.calKit.Port[1].KitName = "file";
    for (int k = 0; k < source.s.sweepPlan.NumPoints; ++k) {
        source.s.errorTerms.EtfRe[k] = source.s.backupTerms.EtfRe[k] = 0.1;
        source.s.errorTerms.EdfRe[k] = source.s.backupTerms.EdfRe[k] = 0.01;
    }
    source.s.calibration.BackupPoints = source.s.sweepPlan.NumPoints;
    const std::string path = source.s.paths.UserDataPath + "cut.cal";
    for (const std::string& head : CutsAtEverySection(CalFileText(source.s))) {
        SCOPED_TRACE(head.size());
        FolderFixture f;
        f.s.calibration.CalDone = f.s.calibration.CalS21 = true;
        f.s.calKit.Port[1].KitName = "in use";
        for (int k = 0; k < f.s.sweepPlan.NumPoints; ++k)
            f.s.errorTerms.EtfRe[k] = f.s.backupTerms.EtfRe[k] = 0.7; // a 3 dB pad's thru
        const Session& s = f.s;
        const auto terms = s.errorTerms.EtfRe;
        const auto backup = s.backupTerms.EtfRe;
        const int points = s.sweepPlan.NumPoints;
        WriteText(path, head);
        f.host.fileAnswers = {path};
        LoadCal_Click(f.s, f.services);
        EXPECT_EQ(f.LastMessage(), std::string("Not a Valid Cal File (") + kCutShortFile + ")");
        EXPECT_EQ(f.host.messages.back().caption, "Load Cal");
        EXPECT_EQ(s.errorTerms.EtfRe, terms);
        EXPECT_EQ(s.backupTerms.EtfRe, backup);
        EXPECT_EQ(s.sweepPlan.NumPoints, points);
        EXPECT_TRUE(s.calibration.CalS21);
        EXPECT_FALSE(s.calibration.Cal12Term);
        EXPECT_EQ(s.calKit.Port[1].KitName, "in use");
        EXPECT_FALSE(f.services.Called("LoadFreqSweep"));
    }
}

// Two saves of one file, the second longer, and a copy of the start of one
// and the rest of the other as another program copying the file while a
// save rewrote it in place leaves it, cut at any line and at every byte of
// the check and around every section line, either way round: Load Cal and
// Status refuses each copy that is neither save, the calibration in use
// kept, and loads each that is one.
TEST(LoadCal, ACopyOfTwoSavesMixedIsRefusedWhereverItWasCut) {
    FolderFixture f;
    const std::string older = f.CalFile(0, "Kit A");
    const std::string newer = f.CalFile(-20, "A kit whose name is longer than the first");
    const std::string path = f.s.paths.UserDataPath + "mixed.cal";
    int refused = 0;
    for (const auto& [start, rest] : {std::pair{newer, older}, std::pair{older, newer}}) {
        for (const std::size_t cut : MixCuts(start, rest)) {
            const std::string mix = start.substr(0, cut) + rest.substr(cut);
            const std::string kit = mix == older ? "Kit A" : mix == newer ? "A kit whose" : "";
            SCOPED_TRACE(cut);
            f.s.calKit.Port[1].KitName = "in use";
            f.host.messages.clear();
            WriteText(path, mix);
            f.host.fileAnswers = {path};
            LoadCal_Click(f.s, f.services);
            if (kit.empty()) {
                ASSERT_EQ(f.host.messages.size(), 1u);
                EXPECT_EQ(f.host.messages[0].text.rfind("Not a Valid Cal File (", 0), 0u)
                    << f.host.messages[0].text;
                EXPECT_EQ(f.s.calKit.Port[1].KitName, "in use");
                ++refused;
            } else {
                EXPECT_TRUE(f.host.messages.empty());
                EXPECT_EQ(f.s.calKit.Port[1].KitName.rfind(kit, 0), 0u);
            }
        }
    }
    EXPECT_GT(refused, 200);
}

// A calibration whose check's header was edited by hand (a letter lost or
// added, a blank inside, brackets of another kind, bytes after it), its
// values line kept, is refused by Load Cal and Status as a damaged check,
// the calibration in use kept. A kit name of the user's near the header is
// followed by another item, no check: the file loads, as saved and with
// its check deleted.
TEST(LoadCal, AnEditedCheckHeaderIsRefusedAndAKitNameLikeItLoads) {
    FolderFixture f;
    const std::string text = f.CalFile(0, "Kit A");
    const std::size_t header = text.find("\r\n") + 2;
    ASSERT_EQ(text.compare(header, 13, "\"[textcheck]\""), 0);
    const std::string path = f.s.paths.UserDataPath + "edited.cal";
    const auto load = [&](const std::string& fileText) {
        f.s.calKit.Port[1].KitName = "in use";
        f.host.messages.clear();
        WriteText(path, fileText);
        f.host.fileAnswers = {path};
        LoadCal_Click(f.s, f.services);
    };
    for (const char* line : {"\"[textchek]\"", "\"[texttcheck]\"", "\"[ textcheck]\"",
                             "\"(textcheck)\"", "\"[textcheck]\"x"}) {
        SCOPED_TRACE(line);
        const std::string edited = text.substr(0, header) + line + text.substr(header + 13);
        load(edited);
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_EQ(f.LastMessage(), "Not a Valid Cal File (" + TextCheckFailure(edited) + ")");
        EXPECT_EQ(TextCheckFailure(edited).rfind("the check saved with the file is damaged: ", 0),
                  0u);
        EXPECT_EQ(f.s.calKit.Port[1].KitName, "in use");
    }
    for (const char* name : {"[textchek]", "(textcheck)", "[textcheck] of mine"}) {
        const std::string own = f.CalFile(0, name);
        for (const std::string& variant : {own, WithoutTextCheck(own)}) {
            SCOPED_TRACE(variant.substr(0, 40));
            load(variant);
            EXPECT_TRUE(f.host.messages.empty()) << f.LastMessage();
            EXPECT_EQ(f.s.calKit.Port[1].KitName, name);
        }
    }
}

// The name in the box is shown printably: an escape sequence reaches no
// terminal or log, and a byte that is not UTF-8 is shown as '?'.
TEST(LoadCal, AMissingFileShowsWhy) {
    const struct {
        std::string name, shown;
    } cases[] = {
        {"none.cal", "none.cal"},
        {"esc\x1b[31mred\xE9\n.cal", "esc?[31mred??.cal"},
    };
    for (const auto& c : cases) {
        FolderFixture f;
        f.host.fileAnswers = {f.s.paths.UserDataPath + c.name};
        LoadCal_Click(f.s, f.services);
        EXPECT_EQ(f.LastMessage(), "Cannot read " +
                                       ShownFileName(f.s.paths.UserDataPath + c.shown) +
                                       ": File not found");
        EXPECT_EQ(f.host.messages.back().caption, "Load Cal");
        EXPECT_EQ(f.host.messages.back().icon, MsgIcon::Exclamation);
    }
}

TEST(LoadCal, InDemoModeTheNextDemonstrationIsLoaded) {
    FolderFixture f;
    f.s.usbLink.DemoModeOn = true;
    f.s.demoState.DemoSet = 4;
    WriteText(f.s.paths.DemoPath + "DefCal1.cal", f.CalFile(0, "demo 1"));
    f.host.fileAnswers = {"/whatever/the/user/chose.cal"};
    LoadCal_Click(f.s, f.services);
    EXPECT_EQ(f.host.messages.front().text,
              "Currently running in demo mode, so alternative demo will be loaded.\n\n"
              "\"chose.cal\" was not read. Demonstration 1 (attenuator) comes instead, with its "
              "own calibration and display settings.");
    EXPECT_EQ(f.s.demoState.DemoSet, 1);
    EXPECT_TRUE(f.services.Called("DemoReset"));
    EXPECT_EQ(f.s.calKit.Port[1].KitName, "demo 1");
}

TEST(LoadCal, AStatusFileKeepsTheCalibration) {
    FolderFixture f;
    WriteText(f.s.paths.UserDataPath + "DefCal.cal", f.CalFile());
    LoadDefaultCal(f.s, f.services);
    f.s.display.Channel[2].Format = "Smith";
    const std::string status = StatusFileText(f.s);
    f.s.display.Channel[2].Format = "Phase";
    WriteText(f.s.paths.UserDataPath + "a.sta", status);
    f.host.panels[3] = "Port 1 Overload!";
    f.host.fileAnswers = {f.s.paths.UserDataPath + "a.sta"};
    LoadCal_Click(f.s, f.services);
    EXPECT_EQ(f.s.display.Channel[2].Format, "Smith");
    EXPECT_TRUE(f.s.calibration.CalS11);
    EXPECT_EQ(f.host.panels[3], "S11 Cal");
}

TEST(SaveCommands, WriteTheChosenFileAndReportFailures) {
    FolderFixture f;
    const std::string cal = f.s.paths.UserDataPath + "out.cal";
    const std::string sta = f.s.paths.UserDataPath + "out.sta";
    f.host.fileAnswers = {cal, sta, f.s.paths.UserDataPath + "no/such/folder.cal"};
    SaveCal_Click(f.s, f.services);
    SaveStatus_Click(f.s, f.services);
    EXPECT_EQ(ReadText(cal), CalFileText(f.s));
    EXPECT_EQ(ReadText(sta), StatusFileText(f.s));
    EXPECT_TRUE(f.host.messages.empty());
    SaveCal_Click(f.s, f.services);
    EXPECT_EQ(f.LastMessage(), "Cannot write " +
                                   ShownFileName(f.s.paths.UserDataPath + "no/such/folder.cal") +
                                   ": Path not found");
    EXPECT_EQ(f.host.messages.back().caption, "Save Cal");
    // Neither save is refused while a loop runs.
    f.s.sweepControl.SweepIdle = false;
    f.host.fileAnswers = {cal};
    SaveCal_Click(f.s, f.services);
    EXPECT_EQ(f.host.messages.size(), 1u);
}

// Save Cal leaves a file of the user's own by the name of the copy a save in
// place keeps, "<file>.before-save", byte for byte: saving a new file, one
// replaced beside and one saved in place (a file of two names).
TEST(SaveCommands, LeaveTheUsersFileOfTheCopysName) {
    FolderFixture f;
    const std::string cal = f.s.paths.UserDataPath + "out.cal", notes = cal + ".before-save";
    WriteText(notes, "notes\n");
    for (const char* what : {"a new file", "replaced beside", "in place"}) {
        SCOPED_TRACE(what);
        if (std::string_view(what) == "in place")
            fs::create_hard_link(cal, f.s.paths.UserDataPath + "bench.cal");
        f.host.fileAnswers = {cal};
        SaveCal_Click(f.s, f.services);
        EXPECT_TRUE(f.host.messages.empty());
        EXPECT_EQ(ReadText(cal), CalFileText(f.s));
        EXPECT_EQ(ReadText(notes), "notes\n");
    }
}

// Save Cal over a calibration its group may write but not read (0620), by a
// member of that group who is not its owner, so in place: no copy of its
// text can be made, so the save says so and leaves the file byte for byte,
// and no copy is left.
TEST(SaveCommands, ACalibrationTheUserMayWriteButNotReadIsLeftAsItWas) {
    if (::geteuid() != 0) GTEST_SKIP() << "another user's file and a group of theirs need root";
    const uid_t owner = 65534, sharer = 1234;
    const gid_t group = 4321;
    FolderFixture f;
    fs::permissions(f.home.str(), fs::perms(0755));
    const std::string shared = f.home.str() + "/shared", cal = shared + "/bench.cal";
    fs::create_directories(shared);
    ASSERT_EQ(::chown(shared.c_str(), 0, group), 0);
    fs::permissions(shared, fs::perms(0775));
    const std::string older = f.CalFile(-10, "theirs");
    WriteText(cal, older);
    ASSERT_EQ(::chown(cal.c_str(), owner, group), 0);
    fs::permissions(cal, fs::perms(0620));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = test::ForkTied();
    if (child == 0) {
        ::close(fds[0]);
        if (!BecomeMemberOf(sharer, group)) ::_exit(100);
        f.host.fileAnswers = {cal};
        SaveCal_Click(f.s, f.services);
        const std::string said = f.host.messages.empty() ? "" : f.host.messages[0].text;
        ::_exit(::write(fds[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(said, "Cannot save " + ShownFileName(cal) +
                        ": a new copy of it could not be given its owner, group, access list and "
                        "attributes, and no copy of its text could be made first (it may be "
                        "written but not read): it was left as it was");
    EXPECT_TRUE(ReadText(cal) == older);
    for (const auto& e : fs::recursive_directory_iterator(f.home.str()))
        EXPECT_FALSE(e.path().string().ends_with(".before-save")) << e.path();
}

// ---- Exit, close box, restart, view log ------------------------------------

TEST(Exit, AnsweredNoKeepsRunning) {
    FolderFixture f;
    f.host.msgAnswers = {MsgResult::No};
    Exit_Click(f.s, f.services);
    EXPECT_EQ(f.host.messages[0].text, "Close Program and Exit?");
    EXPECT_EQ(f.host.messages[0].caption, "VeskVNA 2 Control Exit");
    EXPECT_TRUE(f.host.TimerEnabled(TimerId::Timer1));
    EXPECT_FALSE(f.host.endRequested);
    EXPECT_FALSE(f.s.sweepControl.ExitRequested);
}

TEST(Exit, WhenIdleSavesLogsAndEnds) {
    for (bool demo : {false, true}) {
        FolderFixture f;
        f.s.usbLink.DemoModeOn = demo;
        f.s.instrumentInfo.InstrumentSerial = 42;
        f.host.panels[5] = "Sweep Off";
        Exit_Click(f.s, f.services);
        EXPECT_TRUE(f.host.endRequested);
        EXPECT_TRUE(f.host.WindowVisible(kShuttingDownWindow));
        EXPECT_EQ(f.services.Called("CloseUSB"), !demo);
        EXPECT_EQ(fs::exists(f.s.paths.UserDataPath + "DefCal.cal"), !demo);
        const auto lines = Lines(ReadText(f.s.paths.DiagnosticPath + "0042-logfile.txt"));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Shut down. Sweep Off. ", 0), 0u);
    }
}

TEST(Exit, DuringASweepEndsOnlyAfterTheSweep) {
    FolderFixture f;
    f.s.calibration.CalS11 = true;
    bool endedDuringLoop = true;
    f.services.loop = [&] {
        f.s.sweepControl.SweepRunning = true;
        Exit_Click(f.s, f.services);
        endedDuringLoop = f.host.endRequested;
        EXPECT_FALSE(f.s.sweepControl.SweepRunning);
        f.s.sweepControl.SweepIdle = true; // the loop finishes its sweep
    };
    StartMeasurement_Click(f.s, f.services);
    EXPECT_FALSE(endedDuringLoop);
    EXPECT_TRUE(f.host.endRequested);
    EXPECT_FALSE(f.host.WindowVisible(kShuttingDownWindow));
    EXPECT_TRUE(fs::exists(f.s.paths.UserDataPath + "DefCal.cal"));
}

TEST(CloseBox, AsksOutsideDemoModeAndSavesNothing) {
    FolderFixture f;
    f.host.msgAnswers = {MsgResult::No};
    EXPECT_TRUE(Form_QueryUnload(f.s, f.services));
    EXPECT_EQ(f.host.messages[0].text,
              "This will exit the program without saving the current calibration. Continue? ");
    EXPECT_FALSE(f.host.endRequested);
    EXPECT_FALSE(Form_QueryUnload(f.s, f.services)); // Yes
    EXPECT_TRUE(f.services.Called("CloseUSB"));
    EXPECT_TRUE(f.host.endRequested);
    EXPECT_FALSE(fs::exists(f.s.paths.UserDataPath + "DefCal.cal"));
    EXPECT_FALSE(fs::exists(f.s.paths.DiagnosticDir + "/0000-logfile.txt"));

    FolderFixture demo;
    demo.s.usbLink.DemoModeOn = true;
    EXPECT_FALSE(Form_QueryUnload(demo.s, demo.services));
    EXPECT_TRUE(demo.host.messages.empty());
}

TEST(CloseBox, DuringASweepTheLoopEndsBeforeTheLinkCloses) {
    FolderFixture f;
    f.s.usbLink.DemoModeOn = true;
    f.s.calibration.Cal12Term = true;
    f.services.loop = [&] {
        f.s.sweepControl.SweepRunning = true;
        EXPECT_TRUE(Form_QueryUnload(f.s, f.services)); // the window waits for the loop
        EXPECT_FALSE(f.s.sweepControl.SweepRunning);
        EXPECT_FALSE(f.services.Called("CloseUSB"));
        f.s.sweepControl.SweepIdle = true;
    };
    StartMeasurement_Click(f.s, f.services);
    EXPECT_TRUE(f.services.Called("CloseUSB"));
    EXPECT_TRUE(f.host.endRequested);
}

TEST(ReStart, RefusalsAndCancel) {
    FolderFixture f;
    f.s.usbLink.DemoModeOn = true;
    ReStart_Click(f.s, f.services);
    EXPECT_EQ(f.LastMessage(), "This function is not available in demo mode.");
    EXPECT_EQ(f.host.messages.back().caption, "");

    FolderFixture g;
    g.host.msgAnswers = {MsgResult::Yes, MsgResult::Cancel};
    ReStart_Click(g.s, g.services);
    EXPECT_EQ(g.host.messages[1].text,
              "Disconnect and re-connect the USB lead. Click OK when Ready");
    EXPECT_TRUE(g.host.TimerEnabled(TimerId::Timer1));
    EXPECT_TRUE(g.host.TimerEnabled(TimerId::Timer2));
    EXPECT_FALSE(g.services.Called("CloseUSB"));
}

TEST(ReStart, RunsTheStartUpAgainOnceNoLoopIsActive) {
    FolderFixture f;
    f.s.calibration.CalS11 = true;
    f.host.msgAnswers = {MsgResult::Yes, MsgResult::OK};
    bool restartedDuringLoop = true;
    f.services.loop = [&] {
        f.s.sweepControl.SweepRunning = true;
        ReStart_Click(f.s, f.services);
        restartedDuringLoop = f.services.Called("CloseUSB");
        EXPECT_FALSE(f.s.sweepControl.SweepRunning);
        f.s.sweepControl.SweepIdle = true;
    };
    f.host.msgAnswers.push_back(MsgResult::Abort); // the start-up's search finds nothing
    f.services.openAnswers = {"Open Failed"};
    StartMeasurement_Click(f.s, f.services);
    EXPECT_FALSE(restartedDuringLoop);
    EXPECT_TRUE(f.s.form1.RestartFlag);
    EXPECT_TRUE(f.services.Called("CloseUSB"));
    EXPECT_TRUE(f.services.Called("OpenUSB:VeskVNA Series Analyzer"));
}

TEST(ViewLog, OpensTheSystemLog) {
    FolderFixture f;
    f.s.instrumentInfo.InstrumentSerial = 123;
    ViewLog_Click(f.s, f.services);
    EXPECT_TRUE(f.services.Called("ShellOpen:" + f.s.paths.UserDataPath + "0123-logfile.txt"));
}

// ---- Menus that open other windows ----------------------------------------

// The states a guard is tried in; every one but NoMemories has the four
// memories the comparison needs.
enum class State { Idle, Sweeping, Demo, NoPlan, UnknownThru, NoCal, ZoOn, NoMemories };
constexpr State kStates[] = {State::Idle,        State::Sweeping, State::Demo, State::NoPlan,
                             State::UnknownThru, State::NoCal,    State::ZoOn, State::NoMemories};

const char* StateName(State state) {
    constexpr const char* names[] = {"Idle",        "Sweeping", "Demo", "NoPlan",
                                     "UnknownThru", "NoCal",    "ZoOn", "NoMemories"};
    return names[int(state)];
}

void SetState(Session& s, State state) {
    s.sweepPlan.SweepLoaded = state != State::NoPlan;
    s.sweepControl.SweepIdle = state != State::Sweeping;
    s.usbLink.DemoModeOn = state == State::Demo;
    s.zo.ConvertZoOn = state == State::ZoOn;
    s.calibration.CalS21 = state != State::NoCal && state != State::UnknownThru;
    s.calibration.Cal12Term = s.calibration.CalUnknownThru = state == State::UnknownThru;
    for (int ch = 1; ch <= 4; ++ch) {
        s.display.Channel[ch].MemValid = state != State::NoMemories;
        s.display.Channel[ch].MemParam = kSParamNames[std::size_t(ch - 1)];
    }
}

// The row whose menu item or button is `item`.
const WindowRow& OpenedBy(std::string_view item) {
    for (const WindowRow& row : WindowRows())
        if (row.opener.item && item == row.opener.item) return row;
    throw std::logic_error("no row is opened by " + std::string(item));
}

// What choosing a row's opener does in a state: the refusal's text and
// caption, or (text "") the window opens; nullptr: the sweep stops first and
// opens the window when it ends.
struct Outcome {
    const char* message;
    const char* caption;
};

Outcome Expected(const WindowRow& row, State state) {
    const Outcome opens{"", ""};
    const char* caption = row.guardCaption;
    const bool sweeping = state == State::Sweeping;
    switch (row.guard) {
    case WindowGuard::None:
    case WindowGuard::SetUpButton:
    case WindowGuard::SetUpButtonTimerOff:
        return opens;
    case WindowGuard::ZoConversionOff:
        if (state == State::ZoOn)
            return {"Switch off System Zo Conversion (Enhancement) before loading data.", caption};
        return opens;
    case WindowGuard::SweepIdle:
    case WindowGuard::Idle:
        return sweeping ? Outcome{"Stop Sweep First", caption} : opens;
    case WindowGuard::IdleWithPlan:
        if (sweeping) return {"Stop Measurement First", caption};
        return state == State::NoPlan ? Outcome{"Set Sweep First", caption} : opens;
    case WindowGuard::NoDemoIdle:
        if (state == State::Demo) return {"This function is not available in demo mode.", ""};
        return sweeping ? Outcome{"Stop Sweep First", caption} : opens;
    case WindowGuard::IdleWithS21Cal:
    case WindowGuard::IdleWithS21CalNamed:
        if (sweeping) return {"Stop Sweep First", caption};
        if (state == State::UnknownThru && row.guard == WindowGuard::IdleWithS21CalNamed)
            return {"No S21 Calibration (Unknown Thru' cal not supported)", caption};
        if (state == State::NoCal || state == State::UnknownThru)
            return {"No S21 Calibration", caption};
        return opens;
    case WindowGuard::FourMemories:
        if (state == State::NoMemories)
            return {"This utility requires display 1 (top left) to be set to S11, display 2 (top "
                    "right) to S21, display 3 to S12 and 4 to S22, each with its memory holding "
                    "that parameter: the memories of displays 1, 2, 3 and 4 are empty. Store the "
                    "reference in them with Memory > Store Data, or load it with Load "
                    "Measurements > Load to memory.",
                    ""};
        return opens;
    case WindowGuard::AfterSweep:
        return sweeping ? Outcome{nullptr, nullptr} : opens;
    }
    return opens;
}

// Every row a menu item or button opens, in every state: its guard refuses
// with its text under the row's caption, or its window opens as the row says
// (modal or not), or the calibration waits for the sweep to stop.
TEST(Menus, EveryRowsGuardAndWindow) {
    for (const WindowRow& row : WindowRows()) {
        if (row.opener.by == WindowOpener::By::Program) continue;
        for (const State state : kStates) {
            SCOPED_TRACE(RowText(row) + " in state " + StateName(state));
            FolderFixture f;
            SetState(f.s, state);
            OpenWindow(f.s, f.services, row);
            const Outcome expected = Expected(row, state);
            if (!expected.message) {
                EXPECT_TRUE(f.host.messages.empty());
                EXPECT_TRUE(f.services.calls.empty());
                EXPECT_TRUE(f.s.sweepControl.OpenCalAfterStop);
            } else if (*expected.message) {
                ASSERT_EQ(f.host.messages.size(), 1u);
                EXPECT_EQ(f.host.messages[0].text, expected.message);
                EXPECT_EQ(f.host.messages[0].caption, expected.caption);
                EXPECT_TRUE(f.services.calls.empty());
            } else {
                EXPECT_TRUE(f.host.messages.empty());
                EXPECT_EQ(f.services.calls,
                          std::vector<std::string>{
                              std::string(row.modal ? "ShowModal:" : "ShowModeless:") + row.name});
            }
            // A set-up button is lit as its window opens.
            if (row.opener.by == WindowOpener::By::Button && expected.message &&
                !*expected.message) {
                EXPECT_EQ(ButtonColour(f.s, row.opener.item), f.s.colourScheme.ColHighlight);
            }
        }
    }
}

// The menus' guards and windows as the program has them, by item.
TEST(Menus, GuardsAndWindows) {
    struct Case {
        const char* item;
        State state;
        const char* message; // "" when the window opens
        const char* caption;
        const char* opened;
    };
    const Case cases[] = {
        {"SaveMeasurements", State::Sweeping, "", "", "ShowModal:SaveMeas"},
        {"LoadMeasFile", State::ZoOn,
         "Switch off System Zo Conversion (Enhancement) before loading data.", "Load Data", ""},
        {"LoadMeasFile", State::Idle, "", "", "ShowModeless:LoadMeas"},
        {"HardwareID", State::Sweeping, "Stop Sweep First", "VNA Hardware Info", ""},
        {"HardwareID", State::Idle, "", "", "ShowModeless:HardwareInfo"},
        {"Diagnostics", State::Sweeping, "Stop Measurement First", "Diagnostic Tests", ""},
        {"Diagnostics", State::NoPlan, "Set Sweep First", "Diagnostic Tests", ""},
        {"Diagnostics", State::Idle, "", "", "ShowModal:DiagnosticsTests"},
        {"SaveEEPROM", State::Demo, "This function is not available in demo mode.", "", ""},
        {"SaveEEPROM", State::Sweeping, "Stop Sweep First", "BackUp EEPROM", ""},
        {"RestoreEEPROM", State::Idle, "", "", "ShowModal:EepromRest"},
        {"SigGen", State::Sweeping, "Stop Sweep First", "Signal Generator", ""},
        {"SigGen", State::Idle, "", "", "ShowModal:FreqGen"},
        {"SigGenUtility", State::Sweeping, "Stop Sweep First", "Signal Generator", ""},
        {"SigGenUtility", State::Idle, "", "", "ShowModal:FreqGen2"},
        {"P1dB", State::UnknownThru, "No S21 Calibration (Unknown Thru' cal not supported)",
         "P1dB Test", ""},
        {"P1dB", State::NoCal, "No S21 Calibration", "P1dB Test", ""},
        {"P1dB", State::Idle, "", "", "ShowModal:P1dBForm"},
        {"AMtoPMConversion", State::UnknownThru, "No S21 Calibration", "AM to PM Test", ""},
        {"AMtoPMConversion", State::Sweeping, "Stop Sweep First", "AM to PM Test", ""},
        {"CompareData", State::NoMemories,
         "This utility requires display 1 (top left) to be set to S11, display 2 (top right) to "
         "S21, display 3 to S12 and 4 to S22, each with its memory holding that parameter: the "
         "memories of displays 1, 2, 3 and 4 are empty. Store the reference in them with Memory > "
         "Store Data, or load it with Load Measurements > Load to memory.",
         "", ""},
        {"CalKit", State::Sweeping, "", "", "ShowModeless:CalKitForm"},
        {"SetColour", State::Sweeping, "", "", "ShowModeless:Colours"},
        {"SetDisplay", State::Sweeping, "", "", "ShowModeless:DisplayPara"},
        {"Cursors", State::Idle, "", "", "ShowModeless:MarkersSet"},
        {"SetCal", State::Idle, "", "", "ShowModal:Calibration"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        FolderFixture f;
        SetState(f.s, c.state);
        OpenWindow(f.s, f.services, OpenedBy(c.item));
        if (*c.message) {
            ASSERT_EQ(f.host.messages.size(), 1u);
            EXPECT_EQ(f.host.messages[0].text, c.message);
            EXPECT_EQ(f.host.messages[0].caption, c.caption);
            EXPECT_TRUE(f.services.calls.empty());
        } else {
            EXPECT_TRUE(f.host.messages.empty());
            EXPECT_EQ(f.services.calls, std::vector<std::string>{c.opened});
        }
    }
}

TEST(Menus, SetUpButtonsHighlightAndCalibrationWaitsForTheSweep) {
    FolderFixture f;
    OpenWindow(f.s, f.services, OpenedBy("SetDisplay"));
    EXPECT_FALSE(f.host.TimerEnabled(TimerId::Timer1));
    EXPECT_EQ(ButtonColour(f.s, "SetDisplay"), f.s.colourScheme.ColHighlight);
    f.s.sweepControl.SweepIdle = false;
    f.s.sweepControl.SweepRunning = true;
    OpenWindow(f.s, f.services, OpenedBy("SetCal"));
    EXPECT_FALSE(f.s.sweepControl.SweepRunning);
    EXPECT_TRUE(f.s.sweepControl.OpenCalAfterStop);
    EXPECT_FALSE(f.services.Called("ShowModal:Calibration"));
    EXPECT_EQ(ButtonColour(f.s, "StopMeasurement"), f.s.colourScheme.ColHighlight);
}

TEST(Menus, CompareDataNeedsTheFourMemories) {
    FolderFixture f;
    const char* params[] = {"", "S11", "S21", "S12", "S22"};
    for (int ch = 1; ch <= 4; ++ch)
        f.s.display.Channel[ch].MemParam = params[ch];
    OpenWindow(f.s, f.services, OpenedBy("CompareData")); // right parameters, no memories
    EXPECT_EQ(f.host.messages.size(), 1u);
    for (int ch = 1; ch <= 4; ++ch)
        f.s.display.Channel[ch].MemValid = true;
    OpenWindow(f.s, f.services, OpenedBy("CompareData"));
    EXPECT_TRUE(f.services.Called("ShowModeless:CompareDataForm"));
}

TEST(Menus, AboutAndUsersGuide) {
    FolderFixture f;
    About_Click(f.s, f.services);
    EXPECT_EQ(f.host.messages[0].caption, "VeskVNA 2 Control");
    EXPECT_EQ(f.host.messages[0].text.rfind("VeskVNA 2 Control\rV2.11 Feb 19\r", 0), 0u);
    // A missing guide is told in the guide's error box.
    UsersGuide_Click(f.s, f.services);
    EXPECT_FALSE(f.services.Called("ShellOpen:" + f.program.str() + "/UsersManual.pdf"));
    EXPECT_EQ(f.host.messages.back().caption, "Users Manual");
    EXPECT_EQ(f.host.messages.back().icon, MsgIcon::Exclamation);
    WriteText(f.program.str() + "/UsersManual.pdf", "%PDF-1.4\n");
    UsersGuide_Click(f.s, f.services);
    EXPECT_TRUE(f.services.Called("ShellOpen:" + f.program.str() + "/UsersManual.pdf"));
}

// Compare Data's refusal keeps its words and says what the memories miss,
// display by display: the displays may show S11 to S22 as asked, and still
// the memories are what it compares with.
TEST(Menus, CompareDataSaysWhichMemoriesItMisses) {
    const std::string opening =
        "This utility requires display 1 (top left) to be set to S11, display 2 (top right) to "
        "S21, display 3 to S12 and 4 to S22, each with its memory holding that parameter: ";
    const std::string closing = ". Store the reference in them with Memory > Store Data, or load "
                                "it with Load Measurements > Load to memory.";
    struct Memory {
        bool valid;
        const char* param;
    };
    const struct Case {
        const char* what;
        std::array<Memory, 4> memories;
        std::string missing; // "" where the window opens
    } cases[] = {
        {"displays set as asked, no memories",
         {{{false, ""}, {false, ""}, {false, ""}, {false, ""}}},
         "the memories of displays 1, 2, 3 and 4 are empty"},
        {"one memory empty",
         {{{true, "S11"}, {true, "S21"}, {false, "S12"}, {true, "S22"}}},
         "the memory of display 3 is empty"},
        {"a memory held without its parameter",
         {{{true, "S11"}, {true, ""}, {true, "S12"}, {true, "S22"}}},
         "the memory of display 2 is empty"},
        {"memories of other parameters",
         {{{true, "S11"}, {true, "S12"}, {true, "S12"}, {true, "S21"}}},
         "display 2's memory holds S12, display 4's memory holds S21"},
        {"empty and other",
         {{{false, ""}, {true, "S21"}, {false, ""}, {true, "S11"}}},
         "the memories of displays 1 and 3 are empty, display 4's memory holds S11"},
        {"the four memories", {{{true, "S11"}, {true, "S21"}, {true, "S12"}, {true, "S22"}}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FolderFixture f;
        const char* shown[] = {"S11", "S21", "S12", "S22"};
        for (int ch = 1; ch <= 4; ++ch) {
            DisplayRecord& d = f.s.display.Channel[ch];
            d.Parameter = shown[ch - 1];
            d.MemValid = c.memories[std::size_t(ch - 1)].valid;
            d.MemParam = c.memories[std::size_t(ch - 1)].param;
        }
        OpenWindow(f.s, f.services, OpenedBy("CompareData"));
        if (c.missing.empty()) {
            EXPECT_TRUE(f.host.messages.empty());
            EXPECT_TRUE(f.services.Called("ShowModeless:CompareDataForm"));
            continue;
        }
        ASSERT_EQ(f.host.messages.size(), 1u);
        EXPECT_EQ(f.host.messages[0].text, opening + c.missing + closing);
        EXPECT_EQ(f.host.messages[0].caption, "");
        EXPECT_TRUE(f.services.calls.empty());
    }
}

} // namespace
} // namespace vesk::test
