// The diagnostic self-test against the virtual instrument: a cable between
// the ports for the level tests, then open ports for the crosstalk.

#include "service/Diagnostics.h"
#include "siggen/SigGenBench.h"

#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "instrument/Commands.h"
#include "instrument/Levels.h"
#include "instrument/PlanState.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/UsbLink.h"
#include "siggen/SigGenState.h"
#include "sim/Dut.h"
#include "support/FullDisk.h"
#include "support/PipeWatchdog.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>

namespace vesk::test {
namespace {

using ::testing::ElementsAre;

// A host whose message boxes can act on the instrument, as the user does
// when told to connect or remove the cable.
class DiagHost : public FakeHost {
public:
    std::function<void(const std::string&)> onMessage;
    MsgResult MsgBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                     MsgIcon icon) override {
        if (onMessage) onMessage(text);
        return FakeHost::MsgBox(text, caption, buttons, icon);
    }
};

class DiagnosticsTest : public ::testing::Test {
protected:
    DiagnosticsTest() : vi(clock, sim::HardwareModel::Realistic()), session(host, clock) {
        session.usbLink.driver = &vi;
        EXPECT_EQ(OpenUSB(session, "VeskVNA Series Analyzer"), "OK");
        session.usbLink.InstrumentFound = true;
        ResetSynthState(session.synthesiserTables.synth);
        SendSynthConfig(session);
        EXPECT_EQ(ReadVCOCalTables(session), 0);
        EXPECT_EQ(ReadFactoryData(session), 0);
        InitFilterTables(session.receiverFilter);
        session.paths.DiagnosticDir = dir.str() + "/Diagnostic";
        session.paths.DiagnosticPath = session.paths.DiagnosticDir + "/";
        session.instrumentInfo.InstrumentSerial = 1234;
        host.panels[5] = "Sweep Off";
        host.onMessage = [this](const std::string& text) {
            if (text == "Connect Port1 to Port2 with Low Loss Cable") vi.SetDut(sim::Thru());
            if (text == "Remove Connection from Port1 to Port2")
                vi.SetDut(sim::Connect(sim::OpenConnector(), sim::OpenConnector()));
        };
    }
    std::string Log() {
        std::ifstream in(session.paths.DiagnosticPath + "1234-logfile.txt", std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    void Run() {
        DiagnosticsTests_Start(session, window,
                               [] { return DateTimeStamp{"13/12/2026", "15:00:00"}; });
    }

    ManualClock clock;
    DiagHost host;
    sim::VirtualInstrument vi;
    Session session;
    TempDir dir;
    DiagnosticsTestsState window;
};

TEST_F(DiagnosticsTest, AHealthyInstrumentPassesAndTheRunIsLogged) {
    session.sweepPlan.Port1Level = 2.5;
    Run();
    EXPECT_EQ(window.Text1, "OK");
    EXPECT_EQ(window.Text3, " OK");
    EXPECT_EQ(window.Text4, " OK");
    EXPECT_EQ(window.Text5, " OK");
    EXPECT_EQ(window.ProgressBar1, 100);
    EXPECT_FALSE(window.Running);
    EXPECT_EQ(host.beepCount, 2);
    // The crosstalk ran at the level rounded to a whole dBm, halves to even.
    EXPECT_EQ(session.sweepPlan.Port1Level, 2);
    EXPECT_EQ(Log(), "Diagnostics Tests Started. Sweep Off. 13/12/2026        15:00:00\r\n"
                     "Synth Range: OK\r\n"
                     "Test Levels:  OK\r\n"
                     "RX Levels:  OK\r\n"
                     "RX xTalk:  OK\r\n");
}

// The log is appended to only where its path names a plain file: a named
// pipe there is not waited on, a device is never written (the full device
// would answer "Disk full" had it been) and a folder not written into. The
// run ends with its rows filled and says why its lines were not logged.
TEST_F(DiagnosticsTest, ALogPathThatIsNoPlainFileIsSaidAndTheRunEnds) {
    namespace fs = std::filesystem;
    const std::string log = session.paths.DiagnosticPath + "1234-logfile.txt";
    fs::create_directories(session.paths.DiagnosticDir);
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* kind;
    };
    const Case cases[] = {
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }, "a named pipe"},
        {"a link to the full device", [&] { fs::create_symlink("/dev/full", log); }, "a device"},
        {"a folder", [&] { fs::create_directory(log); }, "a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(log);
        c.make();
        host.messages.clear();
        bool logged = true;
        EXPECT_FALSE(WaitedOnPipeAsWriter(log, [&] {
            logged = DiagnosticsTests_Start(session, window, [] { return DateTimeStamp{}; });
        }));
        EXPECT_FALSE(logged);
        EXPECT_EQ(window.Text5, " OK");
        ASSERT_FALSE(host.messages.empty());
        EXPECT_EQ(host.messages.back().text, "Cannot write " + ShownFileName(log) + ": it is " +
                                                 c.kind + ", not a plain file");
        EXPECT_EQ(host.messages.back().caption, "Diagnostics");
        EXPECT_FALSE(window.Running);
    }
}

// A disk that fills during the log's write keeps what it took, once: the
// append is tried again only where its folder was missing, never after a
// write that failed part way, which would leave the lines in the log twice.
TEST_F(DiagnosticsTest, ALogWriteCutShortByAFullDiskIsNotMadeAgain) {
    std::filesystem::create_directories(session.paths.DiagnosticDir);
    const std::string log = session.paths.DiagnosticPath + "1234-logfile.txt";
    {
        std::ofstream(log, std::ios::binary) << "earlier\r\n";
    }
    bool logged = true;
    {
        FullDisk disk;
        logged = DiagnosticsTests_Start(session, window,
                                        [] { return DateTimeStamp{"13/12/2026", "15:00:00"}; });
        EXPECT_TRUE(disk.Hit());
    }
    EXPECT_FALSE(logged);
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().text, "Cannot write " + ShownFileName(log) + ": Disk full");
    const std::string text = Log();
    EXPECT_EQ(text.rfind("earlier\r\nDiagnostics Tests Started. ", 0), 0u) << text;
    EXPECT_EQ(text.find("Diagnostics Tests Started. ", 10), std::string::npos) << text;
}

TEST_F(DiagnosticsTest, ALevelStepOutsideThreeDecibelsByMoreThanTwoAndAHalfFails) {
    struct Case {
        double attenuationDb; // switched in after the -8 dBm step
        const char* row;
    };
    // The -5 dBm step then rises 3 dB minus the attenuation; the -2 dBm step
    // rises 3 dB again.
    for (const Case& c : {Case{3.2, "> Limit (-5dBm)"}, Case{1.5, " OK"}, Case{0.0, " OK"}}) {
        SCOPED_TRACE(c.attenuationDb);
        host.onDoEvents = [&] {
            if (window.ProgressBar1 == 55) vi.SetDut(sim::Attenuator(c.attenuationDb));
        };
        Run();
        EXPECT_EQ(window.Text3, c.row);
    }
}

TEST_F(DiagnosticsTest, ReceiverAndCrosstalkRowsKeepTheLastFailure) {
    struct Case {
        std::function<bool(double)> leaks; // where the open ports leak -40 dB
        const char* row;
    };
    const Case cases[] = {
        {[](double hz) { return hz < 10e6; }, "> Limit (3MHz)"},
        {[](double hz) { return hz > 5e9; }, "> Limit (6GHz)"},
        {[](double hz) { return hz < 2e9; }, "> Limit (1GHz)"},
    };
    for (const Case& c : cases) {
        host.onMessage = [&](const std::string& text) {
            if (text == "Connect Port1 to Port2 with Low Loss Cable")
                vi.SetDut(sim::Attenuator(10)); // every measured reading 10 dB low
            if (text == "Remove Connection from Port1 to Port2")
                vi.SetDut(sim::FromFunction([&](double hz) {
                    sim::SMatrix s;
                    if (c.leaks(hz)) s.s21 = s.s12 = 0.01;
                    return s;
                }));
        };
        Run();
        EXPECT_EQ(window.Text5, c.row);
        EXPECT_EQ(window.Text4, "> Limit (6GHz)"); // the last failing frequency
        EXPECT_NE(Log().find(std::string("RX xTalk: ") + c.row + "\r\n"), std::string::npos);
    }
}

TEST_F(DiagnosticsTest, AnInstrumentThatFallsSilentFailsEveryRowAfterIt) {
    // Silent from the cable prompt on: no level, receiver or crosstalk step
    // may pass on readings that never came.
    host.onMessage = [this](const std::string& text) {
        if (text == "Connect Port1 to Port2 with Low Loss Cable") vi.InjectSilence();
    };
    Run();
    EXPECT_EQ(window.Text1, "OK");
    EXPECT_EQ(window.Text3, "> Limit (-2dBm)");
    EXPECT_EQ(window.Text4, "> Limit (REF, 6GHz)");
    EXPECT_EQ(window.Text5, "> Limit (6GHz)");
    EXPECT_NE(Log().find("RX xTalk: > Limit (6GHz)\r\n"), std::string::npos);
    EXPECT_GT(host.doEventsCount, 100); // a turn after every step of the scan too
}

TEST_F(DiagnosticsTest, TheScanStopsAtTheFirstFrequencyThatDoesNotLock) {
    vi.PowerCycle(); // synthesisers not configured: nothing locks
    vi.ClearLogs();
    Run();
    EXPECT_EQ(window.Text1, "3: RF & LO Lock Failure (150MHz)");
    vi.Sync();
    const auto& log = vi.CommandLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), CmdStatus()), 1);
    EXPECT_NE(window.Text3, " -"); // the level tests still ran
    EXPECT_NE(window.Text5, " -");
}

TEST_F(DiagnosticsTest, TheAutomationCopyScansToEightGigahertzAndLogsItsOwnWay) {
    session.usbLink.flavour = LinkFlavour::Server;
    session.usbLink.UsbOpen = true;
    session.paths.UserDataDir = dir.str() + "/User";
    session.paths.UserDataPath = session.paths.UserDataDir + "/";
    host.timers[TimerId::Timer1] = false;
    vi.ClearLogs();
    EXPECT_TRUE(DiagnosticsTests_Start(session, window));
    vi.Sync();
    const auto& log = vi.CommandLog();
    // 300 kHz, 50.3 MHz ... 7950.3 MHz: 160 steps, each asked with "Y9".
    EXPECT_EQ(std::count(log.begin(), log.end(), CmdLockStatus()), 160);
    EXPECT_EQ(std::count(log.begin(), log.end(), CmdStatus()), 0);
    EXPECT_EQ(window.Text1, "OK");
    EXPECT_EQ(window.Text3, " OK");
    EXPECT_EQ(window.Text4, " OK");
    EXPECT_EQ(window.Text5, " OK");
    EXPECT_EQ(window.Text6, " OK");
    EXPECT_FALSE(host.TimerEnabled(TimerId::Timer1));
    std::ifstream in(session.paths.UserDataPath + "1234-log.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "Diagnostics Tests Started. Synth Range: OK\r\n"
                          "Test Levels: " +
                              window.Text3 +
                              "\r\n"
                              "RX Levels: " +
                              window.Text4 +
                              "\r\n"
                              "RX xTalk: " +
                              window.Text5 +
                              "\r\n"
                              "dc Offset:  OK\r\n");
}

TEST(DiagnosticsTexts, LockCodesAndTheirRowTexts) {
    struct Case {
        std::int32_t status, code;
    };
    for (const Case& c : {Case{7, 0}, Case{5, 1}, Case{2, 2}, Case{0, 3}, Case{128, 3}, Case{1, 4},
                          Case{255, 4}, Case{-1, 4}})
        EXPECT_EQ(LockCodeOfStatus(c.status), c.code) << c.status;
    EXPECT_EQ(SynthRangeText(0, 2450e6), "OK");
    EXPECT_EQ(SynthRangeText(1, 2450e6), "1: RF Lock Failure (2450MHz)");
    EXPECT_EQ(SynthRangeText(2, 1000.3e6), "2: LO Lock Failure (1000.3MHz)");
    EXPECT_EQ(SynthRangeText(15, 150e6), "15: RF ALC and synth lock failure (150MHz)");
    EXPECT_EQ(LockFailureText(16), "");
    EXPECT_NEAR(ReceiverLevelDb(0, 0), -220, 1e-9);
    EXPECT_NEAR(ReceiverLevelDb(0.6, 0.8), 0, 1e-12);
}

TEST_F(DiagnosticsTest, DemoModeShowsOKWithoutTrafficOrLog) {
    session.usbLink.DemoModeOn = true;
    vi.ClearLogs();
    Run();
    EXPECT_EQ(window.Text1, "OK");
    EXPECT_EQ(window.Text3, "OK");
    EXPECT_EQ(window.Text4, "OK");
    EXPECT_EQ(window.Text5, "OK");
    EXPECT_TRUE(vi.CommandLog().empty());
    EXPECT_FALSE(std::filesystem::exists(session.paths.DiagnosticDir));
}

TEST_F(DiagnosticsTest, OptionsSetCorrectionsAndTheReturnFlag) {
    DiagnosticsTests_Corrections(session, window, false);
    EXPECT_TRUE(session.hardwareCorrections.HardwareCorrectionsOff);
    DiagnosticsTests_Corrections(session, window, true);
    EXPECT_FALSE(session.hardwareCorrections.HardwareCorrectionsOff);
    DiagnosticsTests_ReturnToStart(session, window, true);
    EXPECT_EQ(session.sweepPlan.SweepOptions[1], 1);
    DiagnosticsTests_ReturnToStart(session, window, false);
    EXPECT_EQ(session.sweepPlan.SweepOptions[1], 0);
    EXPECT_EQ(host.messages.size(), 2u);
}

TEST_F(DiagnosticsTest, ALoadedSweepPlanStaysLoaded) {
    auto& p = session.sweepPlan;
    p.StartFreq = 300e3;
    p.StepFreq = 1e6;
    p.NumPoints = 101;
    ASSERT_TRUE(LoadFreqSweep(session));
    ASSERT_EQ(p.LowFreqFlags[0], 1);
    Run();
    EXPECT_TRUE(p.SweepLoaded);
    EXPECT_EQ(p.LowFreqFlags[0], 1);
}

} // namespace
} // namespace vesk::test
