// The failures the library reports instead of answering success, and the
// behaviour it keeps sound where a naive copy would not.
#include "AutomationFixture.h"

#include "app/StateFiles.h"

#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"
#include "sim/FactoryEeprom.h"
#include "support/FullDisk.h"
#include "support/PipeWatchdog.h"
#include "support/TiedChild.h"
#include "support/UnixSocket.h"

#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vesk::test {
namespace {

class FaultsTest : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        OpenWithPlan();
    }
};

TEST_F(FaultsTest, MeasCalReportsAFailedStepAndKeepsNothingOfIt) {
    // Cancel at the prompt.
    scriptedAnswers = {static_cast<int>(MsgResult::Cancel)};
    EXPECT_EQ(vna.MeasCal("S11", "OPEN"), "Error");
    EXPECT_FALSE(State().steps.OpenStepDone);
    // The instrument falls silent.
    Vi().InjectSilence(true);
    EXPECT_EQ(vna.MeasCal("S11", "LOAD"), "Error");
    EXPECT_EQ(vna.MeasCal("ALL", "THRU"), "Error");
    Vi().InjectSilence(false);
    EXPECT_FALSE(State().steps.LoadStepDone || State().steps.ThruStepDone);
    // A reply cut in the middle of the sweep.
    Vi().CutNextReply(100);
    EXPECT_EQ(vna.MeasCal("S11", "SHORT"), "Error");
    EXPECT_FALSE(State().steps.ShortStepDone);
    EXPECT_EQ(vna.AppCal("S11"), "Error (incomplete cal)");
    // After all that the steps work and the calibration is sound.
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    const sim::DutPtr dut = sim::Connect(sim::Resistor(75));
    Vi().SetDut(dut);
    ASSERT_EQ(vna.Measure("S11"), "OK");
    EXPECT_LT(WorstError("S11", dut), 2e-3);
}

TEST_F(FaultsTest, AFailedStepLeavesACalibrationInForceUntouched) {
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    // Every error term and flag, as the calibration file holds them.
    const std::string before = CalFileText(State().session, AppFlavour::Server);
    for (const char* step : {"THRU", "ISOLATION"}) {
        SCOPED_TRACE(step);
        Vi().CutNextReply(50);
        EXPECT_EQ(vna.MeasCal("S21", step), "Error");
        EXPECT_EQ(vna.LastRefusal(), std::string(step) +
                                         " of S21 was not measured: the instrument's readings "
                                         "were cut short; measure the standard again");
        EXPECT_EQ(CalFileText(State().session, AppFlavour::Server), before);
    }
}

TEST_F(FaultsTest, AppCalOfAnUnknownTypeKeepsTheSteps) {
    for (const char* s : {"OPEN", "SHORT", "LOAD"})
        ASSERT_EQ(vna.MeasCal("S11", s), "OK");
    EXPECT_EQ(vna.AppCal("S12"), "Error");
    EXPECT_EQ(vna.LastRefusal(), "caltype = \"S12\": not S11, S21, S11+S21, ALL, ALLN or ALLUT");
    EXPECT_EQ(vna.GetInfo("CALTYPE"), "UnCal");
    EXPECT_EQ(vna.AppCal("S11"), "OK");
}

TEST_F(FaultsTest, StandardsFromAnotherPlanAreNotSolvedTogether) {
    ASSERT_EQ(vna.MeasCal("S11", "OPEN"), "OK");
    ASSERT_EQ(vna.SetFreqPlan(100, 50, 51, -5, 15000), "OK");
    ASSERT_EQ(vna.MeasCal("S11", "SHORT"), "OK");
    ASSERT_EQ(vna.MeasCal("S11", "LOAD"), "OK");
    EXPECT_EQ(vna.AppCal("S11"), "Error (incomplete cal)");
    EXPECT_EQ(vna.LastRefusal(), "the S11 calibration lacks the step(s) OPEN");
    ASSERT_EQ(vna.MeasCal("S11", "OPEN"), "OK"); // measured again on this plan
    EXPECT_EQ(vna.AppCal("S11"), "OK");
}

TEST_F(FaultsTest, SilentInstrumentFailsPlanAndTrigger) {
    const std::string plan = vna.GetInfo("FREQPLAN");
    Vi().InjectSilence(true);
    EXPECT_EQ(vna.SetFreqPlan(100, 1, 101, 0, 1000), "No Response");
    EXPECT_EQ(vna.LastRefusal(), "the instrument did not answer the bandwidth command; the plan "
                                 "is as it was");
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), plan);
    EXPECT_FALSE(State().session.sweepPlan.SweepLoaded);
    EXPECT_EQ(vna.SetTrig("Negative"), "No Response");
    EXPECT_EQ(vna.LastRefusal(),
              "the instrument did not answer the trigger command; the mode is as it was");
    EXPECT_EQ(vna.GetInfo("TRIG"), "0");
    EXPECT_EQ(vna.SetRXQ(), "No Response");
    EXPECT_EQ(vna.LastRefusal(), "the instrument did not answer its ready check");
    Vi().InjectSilence(false);
    EXPECT_EQ(vna.SetRXQ(), "No sweep set");
    EXPECT_EQ(vna.SetFreqPlan(100, 1, 101, 0, 1000), "OK");
    EXPECT_EQ(vna.SetRXQ(), "OK");
}

TEST_F(FaultsTest, DamagedOrMissingCalibrationFilesChangeNothing) {
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    const std::string file = home.File("good.cal");
    ASSERT_EQ(vna.SaveCal(file), "OK");
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string cut = home.File("cut.cal");
    std::ofstream(cut, std::ios::binary) << text.substr(0, text.size() / 3);
    ASSERT_EQ(vna.SetFreqPlan(100, 50, 51, -5, 15000), "OK");
    const std::string plan = vna.GetInfo("FREQPLAN");
    // A file that breaks off and one that cannot be opened (missing, or a
    // folder) fail alike, through either method, and each sets the error
    // flag; the reason names the file, and what failed or that it was cut
    // short.
    const std::string folder = home.File("folder.cal"), missing = home.File("missing.cal");
    std::filesystem::create_directories(folder);
    const std::pair<std::string, std::string> files[] = {
        {cut, "Cannot load " + ShownFileName(cut) + ": " + kCutShortFile},
        {missing, "Cannot read " + ShownFileName(missing) + ": File not found"},
        {folder, "Cannot read " + ShownFileName(folder) + ": it is a folder, not a plain file"}};
    for (const auto& [name, reason] : files)
        for (bool select : {false, true}) {
            SCOPED_TRACE(name + (select ? " SelectCal" : " LoadCal"));
            EXPECT_EQ(vna.ResetErr(), "OK");
            EXPECT_EQ(select ? vna.SelectCal(name) : vna.LoadCal(name), "Error");
            EXPECT_EQ(vna.LastRefusal(), reason);
            EXPECT_EQ(vna.GetInfo("ERRFLAG"), "Error");
            EXPECT_EQ(vna.GetInfo("FREQPLAN"), plan);
            EXPECT_EQ(vna.GetInfo("CALTYPE"), "S11");
        }
    EXPECT_EQ(vna.ResetErr(), "OK");
    EXPECT_EQ(vna.GetInfo("ERRFLAG"), "OK");
    EXPECT_EQ(vna.SaveCal(home.File("no/such/folder/x.cal")), "Error reading data");
    EXPECT_EQ(vna.LastRefusal(), "Cannot write " +
                                     ShownFileName(home.File("no/such/folder/x.cal")) +
                                     ": Path not found");
}

// The run-time error a call ends with, as "<number> <description>".
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const RuntimeError& e) {
        return std::to_string(ClientNumber(e.number)) + " " + e.description;
    }
    return "no error";
}

// A save onto what is not a plain file is refused and leaves it as it is;
// a pipe that nobody reads is not waited on.
TEST_F(FaultsTest, SavesRefuseAPipeAndAFolderAndLeaveThem) {
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    const std::string pipe = home.File("pipe.cal"), folder = home.File("folder.kit");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    std::filesystem::create_directory(folder);
    EXPECT_EQ(vna.SaveCal(pipe), "Error reading data");
    EXPECT_EQ(ErrorOf([&] { vna.SaveKit(pipe, 1); }),
              "75 Cannot save " + ShownFileName(pipe) + ": it is a named pipe, not a plain file");
    EXPECT_EQ(vna.SaveCal(folder), "Error reading data");
    EXPECT_EQ(ErrorOf([&] { vna.SaveKit(folder, 1); }),
              "75 Cannot save " + ShownFileName(folder) + ": it is a folder, not a plain file");
    struct stat st{};
    ASSERT_EQ(::stat(pipe.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// A save made in the file itself (its folder may not be written: the
// child runs as `nobody` where the tests run as root). A disk full wherever
// the copy of the old text made first is tried: SaveKit fails with error 75,
// the file as it was. A disk that cuts the save short once the file is being
// written: SaveKit fails saying the file may be incomplete and where the old
// kit is, whole; SaveCal answers its failure, and LoadCal refuses what is
// left, naming the copy. The copy goes to the home folder where it is the
// user's (else, as `nobody`, to a folder of the user's own in the temporary
// folder); the first failure names each place tried.
TEST_F(FaultsTest, AnInPlaceSaveCutShortSaysTheFileMayBeIncomplete) {
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    const std::filesystem::path locked = dir.path() / "locked";
    const std::filesystem::path home = dir.path() / "home", temp = dir.path() / "tmp";
    std::filesystem::create_directory(locked);
    std::filesystem::create_directory(home);
    std::filesystem::create_directory(temp);
    std::filesystem::permissions(temp, std::filesystem::perms(01777));
    const std::string file = (locked / "port1.kit").string();
    // A calibration file's text: a load names only a copy of the kind it reads.
    const std::string oldText = "\"calfile04\"\r\n\"EOF\"\r\n";
    std::ofstream(file, std::ios::binary) << oldText;
    ::chmod(file.c_str(), 0666);
    // The saving user's own: a copy of another's file goes beside it alone.
    if (::geteuid() == 0) ::chown(file.c_str(), 65534, 65534);
    std::filesystem::permissions(locked, std::filesystem::perms(0555));
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // Gone with the test, should it be ended first (its time limit).
    const pid_t child = ForkTied();
    if (child == 0) {
        ::close(fds[0]);
        if (::geteuid() == 0 && !BecomeNobody()) ::_exit(1);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("TMPDIR", temp.c_str(), 1);
        std::string report;
        {
            // Full wherever the copy is tried.
            const FullDisk disk(0, FullDisk::Stays);
            report = ErrorOf([&] { vna.SaveKit(file, 1); });
            if (!disk.Hit()) report += " (no write failed)";
        }
        std::ifstream kept(file, std::ios::binary);
        report += "\n" + std::string(std::istreambuf_iterator<char>(kept), {});
        {
            const FullDisk disk(1); // the copy's write goes through
            report += "\n" + ErrorOf([&] { vna.SaveKit(file, 1); });
            if (!disk.Hit()) report += " (no write failed)";
        }
        const std::string copy = BeforeSaveCopy(file);
        std::ifstream old(copy, std::ios::binary);
        report += "\n" + copy + "\n" + std::string(std::istreambuf_iterator<char>(old), {});
        {
            const FullDisk disk(1);
            report += "\n" + vna.SaveCal(file);
        }
        report += "\n" + vna.LoadCal(file);
        report += "\n" + vna.LastRefusal();
        const bool sent = ::write(fds[1], report.data(), report.size()) == ssize_t(report.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::filesystem::permissions(locked, std::filesystem::perms(0755));
    const std::string cannot = "75 Cannot save " + ShownFileName(file) + ": the folder " +
                               ShownFileName(locked.string()) + " cannot be written, and ";
    const std::size_t copyAt = report.find("\n/");
    ASSERT_NE(copyAt, std::string::npos) << report;
    const std::string copy = report.substr(copyAt + 1, report.find('\n', copyAt + 1) - copyAt - 1);
    EXPECT_EQ(copy.substr(copy.size() - std::string(".before-save").size()), ".before-save");
    // LoadCal of the file the save left refuses it, naming the copy.
    const std::string loadRefused = report.substr(report.rfind('\n') + 1);
    EXPECT_EQ(loadRefused.rfind("Cannot load " + ShownFileName(file) +
                                    ": the file holds zero bytes from byte ",
                                0),
              0u)
        << loadRefused;
    EXPECT_EQ(loadRefused.substr(loadRefused.find(';')),
              "; the text before the save is in " + FoundFileName(copy));
    // Each place tried: as `nobody`, the home folder is another's; else it
    // is the user's, and the disk is full there too.
    const bool root = ::geteuid() == 0;
    const std::string tried = "in " + ShownFileName(locked.string()) + ": Permission denied; in " +
                              ShownFileName(home.string()) +
                              (root ? ": Permission denied" : ": Disk full") + "; in " +
                              ShownFileName(temp.string()) + ": Disk full";
    EXPECT_EQ(report, cannot + "no copy of its text could be made first (" + tried +
                          "): it was left as it was\n" + oldText + "\n" + cannot +
                          "writing the file itself failed (Disk full): it may be incomplete; the "
                          "text before the save is in " +
                          FoundFileName(copy) + "\n" + copy + "\n" + oldText +
                          "\nError reading data\nError\n" + loadRefused);
    // Away from the file's folder, in one others may enter: its owner's alone.
    struct stat kept{};
    ASSERT_EQ(::lstat(copy.c_str(), &kept), 0);
    EXPECT_EQ(std::filesystem::path(copy).parent_path().parent_path(), root ? temp : dir.path());
    EXPECT_EQ(kept.st_mode & 07777, mode_t(0600));
    std::filesystem::remove(copy);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A calibration file of two names (`ln`, a backup tree of hard links) on a
// file system that cannot reserve room ahead (ramfs, as NFS before 4.2 and
// many FUSE file systems): SaveCal saves it in place all the same, both names
// then hold the new calibration, and LoadCal by the other name takes it.
TEST_F(FaultsTest, SaveCalKeepsBothNamesWhereNoRoomCanBeReserved) {
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    TempDir dir;
    const std::filesystem::path disk = dir.path() / "ramfs";
    std::filesystem::create_directory(disk);
    if (::mount("ramfs", disk.c_str(), "ramfs", 0, "mode=0755") != 0)
        GTEST_SKIP() << "mounting a ramfs: " << std::strerror(errno);
    const std::string file = (disk / "DefCal.cal").string(), other = (disk / "bench.cal").string();
    std::ofstream(file, std::ios::binary) << "\"calfile04\"\r\n\"EOF\"\r\n";
    std::filesystem::create_hard_link(file, other);
    EXPECT_EQ(vna.SaveCal(file), "OK");
    EXPECT_EQ(State().refusal, "");
    struct stat st{};
    EXPECT_EQ(::stat(other.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    std::ifstream in(other, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GT(text.size(), 1000u);
    EXPECT_TRUE(EndsWithLastLine(text));
    EXPECT_EQ(vna.LoadCal(other), "OK");
    EXPECT_EQ(vna.GetInfo("CALTYPE"), "S21");
    ::umount2(disk.c_str(), MNT_DETACH);
}

// A path that is no regular file given to each load of a file: a pipe
// nobody writes, the endless zero device, a socket, a folder. Each load is
// refused at once and changes nothing; LoadCal answers the failure with the
// file, SelectCal shows it in its box.
TEST_F(FaultsTest, LoadsOfWhatIsNoRegularFileAreRefusedAndChangeNothing) {
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    ASSERT_EQ(vna.SetKit("Held", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "False", "", "False", ""),
              "OK");
    const std::string pipe = home.File("pipe.cal"), folder = home.File("folder.cal");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    const std::string socketPath = home.File("socket.cal");
    const int sock = BoundUnixSocket(socketPath);
    ASSERT_GE(sock, 0) << socketPath << ": " << std::strerror(errno);
    const auto state = [&] {
        std::string all;
        for (const char* key : {"FREQPLAN", "CALTYPE", "CALKIT1", "CALKIT2"})
            all += vna.GetInfo(key) + "\n";
        return all;
    };
    const std::string before = state();
    const struct {
        std::string path, failure;
    } paths[] = {{pipe, "it is a named pipe, not a plain file"},
                 {"/dev/zero", "it is a device, not a plain file"},
                 {socketPath, "it is a socket, not a plain file"},
                 {folder, "it is a folder, not a plain file"}};
    for (const auto& p : paths) {
        const std::string reason = "Cannot read " + ShownFileName(p.path) + ": " + p.failure;
        const struct {
            const char* call;
            std::function<std::string()> load;
            std::string answer;
        } loads[] = {
            {"LoadCal", [&] { return vna.LoadCal(p.path); }, "Error"},
            {"SelectCal", [&] { return vna.SelectCal(p.path); }, "Error"},
            {"SelectKit", [&] { return vna.SelectKit(p.path, 1); }, "Error"},
            {"SetKit",
             [&] {
                 return vna.SetKit("New", "Female", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, "True", p.path,
                                   "False", "");
             },
             "Error"},
            {"SetEnhance DEM1", [&] { return vna.SetEnhance("DEM1", p.path); }, "Error"},
        };
        for (const auto& l : loads) {
            SCOPED_TRACE(std::string(l.call) + " " + p.path);
            State().host.ClearMessages();
            std::string answer;
            EXPECT_FALSE(WaitedOnPipe(pipe, [&] { answer = l.load(); }));
            EXPECT_EQ(answer, l.answer);
            if (std::string(l.call) == "LoadCal" || std::string(l.call) == "SelectCal") {
                EXPECT_EQ(vna.LastRefusal(), reason);
            }
            EXPECT_EQ(state(), before);
            if (std::string(l.call) == "SelectCal") {
                ASSERT_EQ(State().host.Messages().size(), 1u);
                EXPECT_EQ(State().host.Messages()[0].text, "Error (" + reason + ")");
                EXPECT_EQ(State().host.Messages()[0].caption, "Load Cal");
            }
        }
    }
    EXPECT_EQ(vna.GetInfo("DEM1"), "Not loaded");
    ::close(sock);
}

TEST_F(FaultsTest, MeasureTimeOutAbortsAndTheNextMeasureIsClean) {
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    Vi().SetDut(sim::Connect(sim::Resistor(75)));
    Vi().CutNextReply(300);
    const std::int64_t t0 = Sim().manualClock().NowMs();
    EXPECT_EQ(vna.Measure("S11"), "No Response (measure S11)");
    // The time-out counts from the last point: 250 ms x 3 + 10 ms x 51 after it.
    EXPECT_LT(Sim().manualClock().NowMs() - t0, 4000);
    const sim::DutPtr dut = sim::Connect(sim::Resistor(20));
    Vi().SetDut(dut);
    ASSERT_EQ(vna.Measure("S11"), "OK");
    EXPECT_LT(WorstError("S11", dut), 2e-3);
    // Unplugged: every Measure answers its time-out text and returns.
    Vi().Unplug();
    EXPECT_EQ(vna.Measure("S11"), "No Response (measure S11)");
    EXPECT_EQ(vna.LastRefusal(), "the instrument sent no point for 1260 ms; 0 of 51 points of "
                                 "sweep 1 were read, the rest keep their old values");
}

// Both reasons' way out, taken: a calibration made by MeasCal and AppCal, of
// any type, lets RAW measure.
TEST_F(FaultsTest, MeasureKeywordsAgainstTheCalibration) {
    EXPECT_EQ(vna.Measure("S11"), "No cal");
    EXPECT_EQ(vna.LastRefusal(), "no calibration is in force (LoadCal, SelectCal, or MeasCal and "
                                 "AppCal first; a RAW measurement needs one too, of any type)");
    EXPECT_EQ(vna.Measure("RAW"), "No Calibration (Measure All)");
    EXPECT_EQ(vna.LastRefusal(), "no calibration is done, and a RAW measurement needs one, of any "
                                 "type (LoadCal, SelectCal, or MeasCal and AppCal first)");
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    const std::vector<std::pair<std::string, std::string>> cases = {{"S21", "No valid cal"},
                                                                    {"S22", "No valid cal"},
                                                                    {"ALL", "No valid cal"},
                                                                    {"S11+S21", "No valid cal"},
                                                                    {"s11", "OK"},
                                                                    {"XYZ", "OK"},
                                                                    {"RAW", "OK"}};
    for (const auto& [key, want] : cases)
        EXPECT_EQ(vna.Measure(key), want) << key;
    // The RAW measurement filled the receivers; the next one is normal again.
    EXPECT_NE(vna.GetData("RAWDATA", "", 2).find(", "), std::string::npos);
    EXPECT_FALSE(State().dll.RawMode);
    EXPECT_NE(Numbers(vna.GetData("RAWDATA", "", 2))[1], 0);
}

TEST_F(FaultsTest, AveragedMeasurementTakesItsSweeps) {
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    ASSERT_EQ(vna.SetEnhance("AVER", 4), "OK");
    Vi().ClearLogs();
    ASSERT_EQ(vna.Measure("S11"), "OK");
    int sweeps = 0;
    for (const std::string& c : Vi().CommandLog())
        sweeps += c == "F";
    EXPECT_EQ(sweeps, 4);
}

TEST_F(FaultsTest, StopRequestEndsAMeasurementEarly) {
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    ASSERT_EQ(vna.SetEnhance("AVER", 50), "OK");
    int yields = 0;
    State().host.onYield = [&, inner = State().host.onYield] {
        if (++yields == 10) vna.RequestStop();
        inner();
    };
    try {
        vna.Measure("S11");
        FAIL() << "not stopped";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number, ErrorNumber::UserInterrupt);
    }
    EXPECT_TRUE(State().session.sweepControl.SweepIdle);
    ASSERT_EQ(vna.SetEnhance("AVER", 1), "OK");
    EXPECT_EQ(vna.Measure("S11"), "OK");
}

TEST_F(FaultsTest, EmptyUnknownThruAnswerCancelsTheCalibration) {
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    const ErrorTermSet before = State().session.errorTerms;
    rejectThruEstimate = true;
    inputAnswers = {""};
    EXPECT_EQ(Calibrate("ALLUT", {"LOADP1SHORTP2", "LOADP2SHORTP1", "SHORTP1OPENP2",
                                  "OPENP1SHORTP2", "THRU"}),
              "Error");
    EXPECT_EQ(inputPrompts.size(), 1u);
    EXPECT_EQ(vna.GetInfo("CALTYPE"), "S11");
    EXPECT_EQ(State().session.errorTerms.EdfRe, before.EdfRe);
}

const std::vector<std::string> kUnknownThruSteps = {"LOADP1SHORTP2", "LOADP2SHORTP1",
                                                    "SHORTP1OPENP2", "OPENP1SHORTP2", "THRU"};

// A length of 0 (a flush thru, as a person would type it) is asked for
// again and again: a stop request from another thread ends the box with
// error 18, and the boxes kept stay bounded.
TEST_F(FaultsTest, StopRequestEndsAnInputBoxThatRepeats) {
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    rejectThruEstimate = true;
    constexpr int kAsked = 15000;
    std::atomic<int> asked{0};
    // Two answers the box refuses, in turn: the same one given again would
    // end the call at once.
    vna.SetInputCallback([&](const std::string&, const std::string&, std::string& answer) {
        answer = asked % 2 ? "0" : "00";
        ++asked;
        return 1;
    });
    for (const std::string& step : kUnknownThruSteps)
        ASSERT_EQ(vna.MeasCal("ALLUT", step), "OK");
    vna.ClearMessages();
    std::thread stopper([&] {
        while (asked < kAsked)
            std::this_thread::yield();
        vna.RequestStop();
    });
    EXPECT_EQ(ErrorNumberOf([&] { vna.AppCal("ALLUT"); }), 18);
    stopper.join();
    const HeadlessHost& host = State().host;
    ASSERT_EQ(host.Messages().size(), HeadlessHost::kKeptMessages);
    // Every length box (and the estimate's box, when there was one) counted.
    const std::size_t shown = host.Messages().size() + host.DroppedMessages();
    EXPECT_GE(shown, static_cast<std::size_t>(asked));
    EXPECT_LE(shown, static_cast<std::size_t>(asked) + 1);
    EXPECT_EQ(host.Messages().back().text, "Enter your unknown through appx. length (mm):");
    EXPECT_EQ(vna.GetInfo("CALTYPE"), "S11");
    // The next call runs as usual.
    EXPECT_EQ(vna.DLLVer(), "V1.5 Feb 2019");
    vna.ClearMessages();
    EXPECT_EQ(host.Messages().size() + host.DroppedMessages(), 0u);
}

// A callback that ends the call (kEndCall, or RequestStop from inside it):
// its box is answered as Cancel, so the step is abandoned, and the call
// fails with error 18 instead of answering "OK".
TEST_F(FaultsTest, ACallbackEndsTheCallThatShowedItsBox) {
    struct Case {
        const char* how;
        std::function<int()> end;
    };
    const std::vector<Case> cases = {
        {"kEndCall", [] { return VeskVNA_2::kEndCall; }},
        {"RequestStop",
         [this] {
             vna.RequestStop();
             return static_cast<int>(MsgResult::OK);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        vna.SetMessageCallback([&](const std::string& text, const std::string&, int, int) {
            if (text.rfind("Short Circuit on Ports 1 and 2", 0) == 0) return c.end();
            Sim().Connect(StandardsFor(text));
            return -1;
        });
        State().steps = {};
        EXPECT_EQ(ErrorNumberOf([&] { vna.MeasCal("ALL", "SHORT"); }), 18);
        EXPECT_FALSE(State().steps.ShortStepDone);
        EXPECT_EQ(vna.MeasCal("ALL", "LOAD"), "OK");
        EXPECT_TRUE(State().steps.LoadStepDone);
    }
    // The input box the same way: the length box is cancelled.
    vna.SetMessageCallback([](const std::string& text, const std::string&, int, int) {
        if (text.rfind("The estimated unknown through", 0) == 0)
            return static_cast<int>(MsgResult::No);
        if (const std::string what = StandardsFor(text); !what.empty()) Sim().Connect(what);
        return -1;
    });
    const std::vector<Case> inputCases = {
        {"kEndCall", [] { return VeskVNA_2::kEndCall; }},
        // The answer it gives after asking to stop is not used.
        {"RequestStop",
         [this] {
             vna.RequestStop();
             return 1;
         }},
    };
    for (const Case& c : inputCases) {
        SCOPED_TRACE(c.how);
        vna.SetInputCallback([&](const std::string&, const std::string&, std::string& answer) {
            answer = "25";
            return c.end();
        });
        for (const std::string& step : kUnknownThruSteps)
            ASSERT_EQ(vna.MeasCal("ALLUT", step), "OK");
        EXPECT_EQ(ErrorNumberOf([&] { vna.AppCal("ALLUT"); }), 18);
        EXPECT_EQ(vna.GetInfo("CALTYPE"), "UnCal");
    }
}

TEST_F(FaultsTest, KitDefinitionsChangeNothingOnAFailure) {
    const std::string load = home.File("load.dat");
    {
        std::ofstream out(load, std::ios::binary);
        for (int r = 0; r < 201; ++r)
            out << (1 + r * 30) << ",0.01,0\r\n";
    }
    EXPECT_EQ(
        vna.SetKit("K1", "Male", 1.5, 2, 1e-15, 0, 0, 0, 10, 0, 0, 1, "True", load, "False", ""),
        "OK");
    const CalKitPortData& k = State().session.calKit.Port[1];
    EXPECT_FLOAT_EQ(k.ShortOffset, 0.0015f);
    EXPECT_FLOAT_EQ(k.OpenOffset, 0.002f);
    EXPECT_DOUBLE_EQ(k.ShortL, 1e-11);
    EXPECT_TRUE(k.LoadDataOn);
    EXPECT_EQ(vna.GetInfo("CALKIT1"), "K1");
    // A bad number, a bad flag and a missing file each leave the kit as it was.
    EXPECT_EQ(vna.SetKit("K2", "Female", "x", 2, 0, 0, 0, 0, 0, 0, 0, 1, "False", "", "False", ""),
              "Error");
    EXPECT_EQ(vna.SetKit("K2", "Female", 1, 2, 0, 0, 0, 0, 0, 0, 0, 1, "maybe", "", "False", ""),
              "Error");
    EXPECT_EQ(vna.SetKit("K2", "Female", 1, 2, 0, 0, 0, 0, 0, 0, 0, 1, "True",
                         home.File("none.dat"), "False", ""),
              "Error");
    EXPECT_EQ(vna.GetInfo("CALKIT1"), "K1");
    EXPECT_EQ(vna.GetInfo("KITSEX1"), "Male");
    // Saved and loaded back, on either port.
    for (std::int16_t port : {1, 2}) {
        const std::string kit = home.File("k" + std::to_string(port) + ".kit");
        ASSERT_EQ(vna.SaveKit(kit, 1), "OK");
        EXPECT_EQ(vna.SelectKit(kit, port), "OK");
        EXPECT_EQ(vna.GetInfo("CALKIT" + std::to_string(port)), "K1");
        EXPECT_EQ(vna.GetInfo("KITSHORTOFF" + std::to_string(port)).substr(0, 7), "0.0015,");
    }
    EXPECT_EQ(vna.SelectKit(home.File("none.kit"), 1), "Error");
    EXPECT_THROW(vna.SaveKit(home.File("no/such/dir/k.kit"), 1), RuntimeError);
}

TEST_F(FaultsTest, RealisedOutputLevelFollowsTheFactoryTable) {
    // The plan's level bytes must give the asked level at the port, to the
    // table's resolution.
    for (double level : {-5.0, -12.0, 0.0}) {
        ASSERT_EQ(vna.SetFreqPlan(100, 100, 50, level, 15000), "OK");
        for (const sim::PlanPointInfo& p : Vi().PlanPoints())
            EXPECT_NEAR(p.point.levelDbm, level, 0.25) << p.point.rfHz << " at " << level;
    }
}

TEST_F(FaultsTest, APlanWrittenOverByOnePointIsLoadedAgainBeforeTheNextMeasure) {
    // SetSigGen's point (plan word 130064) lies in the records of a plan of
    // more than 4326 points: point 4328 of this one. Without the plan sent
    // again that point reads noise, at the plan's level or another.
    ASSERT_EQ(vna.SetFreqPlan(1000, 10, 101, -5, 15000), "OK");
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    ASSERT_EQ(vna.SetFreqPlan(1000, 0.02, 5001, -5, 15000), "OK");
    const sim::DutPtr thru = sim::Thru();
    Vi().SetDut(thru);
    for (double level : {-5.0, -10.0}) {
        SCOPED_TRACE(level);
        ASSERT_EQ(vna.SetSigGen("CW", 1000, level), "OK");
        EXPECT_FALSE(State().session.sweepPlan.SweepLoaded);
        ASSERT_EQ(vna.Measure("S21"), "OK");
        EXPECT_TRUE(State().session.sweepPlan.SweepLoaded);
        EXPECT_LT(WorstError("S21", thru), 3e-3);
    }
}

TEST_F(FaultsTest, APlanLoadedKeepsDeembeddingAsTheScriptSetIt) {
    // De-embedding switched on before any network is read stays on through
    // every call that loads the plan again (a plan, the calibration
    // window closed unused), so that the networks read next are applied.
    const std::string network = home.File("network.s2p");
    {
        std::ofstream out(network, std::ios::binary);
        out << "# MHZ S RI R 50\n";
        for (int mhz = 10; mhz <= 8100; mhz += 10)
            out << mhz << " 0 0 0.5 0 0.5 0 0 0\n";
    }
    ASSERT_EQ(vna.SetEnhance("APPLYDEM", "ON"), "OK");
    ASSERT_EQ(vna.SetFreqPlan(100, 10, 51, -5, 15000), "OK");
    EXPECT_EQ(vna.GetInfo("APPLYDEM"), "On");
    ASSERT_EQ(vna.SelectCal("?"), "OK");
    EXPECT_EQ(vna.GetInfo("APPLYDEM"), "On");
    ASSERT_EQ(Calibrate("ALL", {"LOAD", "SHORT", "OPEN", "THRU"}), "OK");
    ASSERT_EQ(vna.SetEnhance("APPLYDEM", "ON"), "OK");
    ASSERT_EQ(vna.SetFreqPlan(150, 5, 51, -5, 15000), "OK");
    ASSERT_EQ(vna.SetEnhance("DEM1", network), "OK");
    EXPECT_EQ(vna.GetInfo("APPLYDEM"), "On");
    // A 6 dB pad taken off port 1: a thru reads +6 dB.
    Vi().SetDut(sim::Thru());
    ASSERT_EQ(vna.Measure("ALL"), "OK");
    const std::vector<double> re = Numbers(vna.GetData("S21", "REAL", 0));
    const std::vector<double> im = Numbers(vna.GetData("S21", "IMAG", 0));
    for (std::size_t k = 1; k < re.size(); k += 2)
        EXPECT_NEAR(std::abs(cd(re[k], im[k])), 2.0, 2e-2) << re[k - 1];
}

TEST_F(FaultsTest, AmplifierTestsRemotely) {
    EXPECT_EQ(vna.DoP1dBMeas(), "No cal");
    EXPECT_EQ(vna.DoAMPMMeas(0), "No calibration (AM to PM)");
    EXPECT_EQ(vna.DoAMPMMeas(-60.01), "Invalid level (AM to PM)");
    EXPECT_EQ(vna.DoP1dBCal(0, 0, 1000), "Error"); // no S21 calibration
    EXPECT_THROW(vna.DoP1dBCal("x", 0, 1000), RuntimeError);
    EXPECT_THROW(vna.DoAMPMCal(0, "x", 1000), RuntimeError);
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    EXPECT_EQ(vna.DoAMPMCal(0, 0, 6080.001), "Error");
    EXPECT_EQ(vna.DoP1dBCal(0, 0, 0.2999), "Error (invalid freq)");
    Vi().SetDut(sim::Thru());
    ASSERT_EQ(vna.DoP1dBCal(0, 0, 1000), "OK");
    ASSERT_EQ(vna.DoAMPMCal(0, 0, 1000), "OK");
    Vi().SetDut(sim::Attenuator(10));
    const std::string p1dB = vna.DoP1dBMeas();
    EXPECT_FALSE(p1dB.empty());
    EXPECT_NE(p1dB.rfind("No", 0), 0u) << p1dB;
    const std::string ampm = vna.DoAMPMMeas(-10);
    EXPECT_NEAR(Val(ampm), 0, 0.5) << ampm; // a linear attenuator: no AM-to-PM
    // An Ftest below 0 tests the whole plan, as 0 does: a pair per point.
    Vi().SetDut(sim::Thru());
    ASSERT_EQ(vna.DoP1dBCal(0, 0, -5), "OK");
    Vi().SetDut(sim::Attenuator(10));
    const std::string wholePlan = vna.DoP1dBMeas();
    EXPECT_EQ(std::count(wholePlan.begin(), wholePlan.end(), ','), 2 * 51) << wholePlan;
    // Silence: a failure text, never an empty answer.
    Vi().InjectSilence(true);
    const std::string silent = vna.DoAMPMMeas(-10);
    EXPECT_EQ(silent, "No Response (AM to PM)");
    EXPECT_EQ(vna.LastRefusal(), "the instrument did not answer");
    EXPECT_EQ(vna.DoP1dBCal(0, 0, 1000), "Error");
    EXPECT_EQ(vna.LastRefusal(), "the instrument did not answer");
}

} // namespace
} // namespace vesk::test
