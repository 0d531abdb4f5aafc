#include "service/Diagnostics.h"

#include "core/Bytes.h"
#include "core/Host.h"
#include "core/NumberText.h"
#include "core/PrintLine.h"
#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileAppend.h"
#include "instrument/Commands.h"
#include "instrument/PlanUpload.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "siggen/SigGenState.h"

#include <array>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <optional>

namespace vesk {
namespace {

constexpr const char* kDiagnosticsCaption = "Diagnostics";
constexpr double kLevelTestHz = 50e6;
constexpr double kReceiverLimitDb = 6.0; // allowed distance from the expected level
constexpr double kLevelStepDb = 3.0;     // between two test-level steps
constexpr double kLevelStepToleranceDb = 2.5;
constexpr int kSynthSettleMs = 4;
constexpr int kServerSynthSettleMs = 2;

struct ReceiverLimit {
    double hz;
    double measDb;
    const char* measText;
    double refDb;
    const char* refText;
};
// Port-1 level 0 dBm, low-loss cable between the ports. The automation
// library's copy tests up to 8 GHz with its own receiver reads.
constexpr std::array<ReceiverLimit, 4> kReceiverLimits{{
    {1e6, -2.3, "> Limit (1MHz)", -6.1, "> Limit (REF, 1MHz)"},
    {1e9, 0.7, "> Limit (1GHz)", -2.4, "> Limit (REF, 1GHz)"},
    {3e9, -0.4, "> Limit (3GHz)", -2.4, "> Limit (REF, 3GHz)"},
    {6e9, 0.9, "> Limit (6GHz)", -0.5, "> Limit (REF, 6GHz)"},
}};
constexpr std::array<ReceiverLimit, 4> kServerReceiverLimits{{
    {1e6, -1.6, "> Limit (1MHz)", -5.5, "> Limit (REF, 1MHz)"},
    {1e9, 0.7, "> Limit (1GHz)", -2.5, "> Limit (REF, 1GHz)"},
    {3e9, 0.8, "> Limit (3GHz)", -1.3, "> Limit (REF, 3GHz)"},
    {8e9, -5.1, "> Limit (8GHz)", -6.5, "> Limit (REF, 8GHz)"},
}};

struct CrosstalkLimit {
    double hz;
    double maxDb;
    const char* text;
};
// Nothing connected between the ports.
constexpr std::array<CrosstalkLimit, 4> kCrosstalkLimits{{
    {3e6, -70, "> Limit (3MHz)"},
    {1e9, -70, "> Limit (1GHz)"},
    {3e9, -70, "> Limit (3GHz)"},
    {6e9, -60, "> Limit (6GHz)"},
}};
constexpr std::array<CrosstalkLimit, 4> kServerCrosstalkLimits{{
    {3e6, -70, "> Limit (3MHz)"},
    {1e9, -70, "> Limit (1GHz)"},
    {3e9, -70, "> Limit (3GHz)"},
    {8e9, -60, "> Limit (8GHz)"},
}};

bool DiagnosticsOnServer(const Session& session) {
    return session.usbLink.flavour == LinkFlavour::Server;
}

// A receiver level, or nothing when the reading did not arrive whole: a
// silent receiver reads as -220 dB, which would pass the crosstalk limits.
std::optional<double> MeasuredDb(Session& session) {
    double re = 0, im = 0;
    if (!ReadReceiverMeas(session, re, im)) return std::nullopt;
    return ReceiverLevelDb(re, im);
}

std::optional<double> ReferenceDb(Session& session) {
    double re = 0, im = 0;
    if (!ReadReceiverRef(session, re, im)) return std::nullopt;
    return ReceiverLevelDb(re, im);
}

// The ready check of a level step: true when the instrument answered.
bool Ready(Session& session) {
    CheckInstrument(session);
    return !session.usbLink.NoResponse;
}

void SetProgress(Session& session, DiagnosticsTestsState& window, std::int32_t percent) {
    window.ProgressBar1 = percent;
    session.host.SetProgress(kDiagnosticsTests, percent, 100);
}

// The automation library has no main window and so no Timer1.
void Timer1Off(Session& session) {
    if (!DiagnosticsOnServer(session)) session.host.SetTimerEnabled(TimerId::Timer1, false);
}

// Appends to `file`; when its folder is missing, creates `folder` and tries
// once more (never after a write that failed part way, which would leave
// the lines twice). A file that cannot be written to is said, and the run
// goes on without its log lines.
bool AppendWithFolder(Session& session, const std::string& file, const std::string& folder,
                      const std::string& text) {
    AppendOutcome outcome = AppendFileText(file, text);
    if (AppendFoundNoFolder(outcome)) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        outcome = AppendFileText(file, text);
    }
    const std::string failure = DescribeAppendFailure(file, outcome);
    if (failure.empty()) return true;
    session.host.MsgBox(failure, kDiagnosticsCaption, MsgButtons::OK, MsgIcon::Exclamation);
    return false;
}

// The automation library's log: "<serial>-log.txt" in the user data folder,
// the run's lines following the start text on its own line.
bool AppendServerLog(Session& session, const DiagnosticsTestsState& window) {
    PrintLine log;
    log.Item("Diagnostics Tests Started. ");
    log.Item("Synth Range: ").Item(window.Text1).EndLine();
    log.Item("Test Levels: ").Item(window.Text3).EndLine();
    log.Item("RX Levels: ").Item(window.Text4).EndLine();
    log.Item("RX xTalk: ").Item(window.Text5).EndLine();
    log.Item("dc Offset: ").Item(window.Text6).EndLine();
    const AppPaths& paths = session.paths;
    const std::string file =
        paths.UserDataPath + Format(session.instrumentInfo.InstrumentSerial, "0000") + "-log.txt";
    return AppendWithFolder(session, file, paths.UserDataDir, log.Str());
}

bool AppendDiagnosticLog(Session& session, const DiagnosticsTestsState& window,
                         const DateTimeStamp& stamp) {
    PrintLine log;
    log.Item("Diagnostics Tests Started. ")
        .Item(session.host.StatusPanel(5))
        .Item(". ")
        .Item(stamp.date)
        .ZoneBreak()
        .Item(stamp.time)
        .EndLine();
    log.Item("Synth Range: ").Item(window.Text1).EndLine();
    log.Item("Test Levels: ").Item(window.Text3).EndLine();
    log.Item("RX Levels: ").Item(window.Text4).EndLine();
    log.Item("RX xTalk: ").Item(window.Text5).EndLine();

    const AppPaths& paths = session.paths;
    const std::string file = paths.DiagnosticPath +
                             Format(session.instrumentInfo.InstrumentSerial, "0000") +
                             "-logfile.txt";
    return AppendWithFolder(session, file, paths.DiagnosticDir, log.Str());
}

// Clears the running flag on every way out of a run.
struct RunningGuard {
    bool& flag;
    explicit RunningGuard(bool& f) : flag(f) { flag = true; }
    ~RunningGuard() { flag = false; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;
};

} // namespace

std::string LockFailureText(std::int32_t code) {
    static constexpr std::array<const char*, 16> texts{
        "",
        ": RF Lock Failure (",
        ": LO Lock Failure (",
        ": RF & LO Lock Failure (",
        ": RF ALC lock failure (",
        ": RF ALC and RF lock failure (",
        ": RF ALC and LO lock failure (",
        ": RF ALC and synth lock failure (",
        ": LO ALC lock failure (",
        ": LO ALC and RF lock failure (",
        ": LO ALC and LO lock failure (",
        ": LO ALC and synth lock failure (",
        ": RF & LO ALC lock failure (",
        ": ALC and RF lock failure (",
        ": ALC and LO lock failure (",
        ": RF ALC and synth lock failure (",
    };
    return code >= 1 && code <= 15 ? texts[static_cast<std::size_t>(code)] : "";
}

std::string SynthRangeText(std::int32_t code, double failingHz) {
    if (code == 0) return "OK";
    return GeneralNumber(code) + LockFailureText(code) + GeneralNumber(failingHz / 1e6) + "MHz)";
}

std::int32_t LockCodeOfStatus(std::int32_t statusByte) {
    switch (statusByte) {
    case 7:
        return 0;
    case 5:
        return 1;
    case 2:
        return 2;
    case 0:
    case 128:
        return 3;
    default:
        return 4;
    }
}

double ReceiverLevelDb(double re, double im) {
    return 20 * std::log10(std::max(std::hypot(re, im), 1e-11));
}

namespace {

// The automation library's copy uses the signal generator's CW point and
// does not keep the flag.
std::int32_t TestPointAddress(const Session& session) {
    return DiagnosticsOnServer(session) ? kCWPointAddress : kDiagnosticPointAddress;
}

void LoadTestPoint(Session& session, double hz, float levelDbm) {
    auto& flags = session.sweepPlan.LowFreqFlags;
    const std::int16_t keptFlag = flags[0];
    LoadFreqPlan(session, TestPointAddress(session), 1, hz, 1000, kTestPointLoOffsetHz, levelDbm);
    if (!DiagnosticsOnServer(session)) flags[0] = keptFlag;
}

} // namespace

void SetTestPoint(Session& session, double hz, float levelDbm) {
    LoadTestPoint(session, hz, levelDbm);
    SendUSB(session, CmdOutputPoint(TestPointAddress(session)));
}

std::int32_t LockStatus(Session& session) {
    CheckInstrument(session);
    if (session.usbLink.NoResponse) {
        session.host.MsgBox("No Response", kSynthTestCaption, MsgButtons::OK, MsgIcon::Critical);
        return 0;
    }
    if (DiagnosticsOnServer(session)) {
        // The library's query answers the code itself; a missing byte is
        // no code at all.
        const std::string code = SendRead(session, CmdLockStatus(), kStatusReplyBytes);
        return code.empty() ? 256 : static_cast<std::uint8_t>(code[0]);
    }
    SendRead(session, CmdVoltages(), kVoltagesReplyBytes);
    const std::string status = SendRead(session, CmdStatus(), kStatusReplyBytes);
    return LockCodeOfStatus(status.empty() ? -1 : static_cast<std::uint8_t>(status[0]));
}

std::int32_t SynthTestStep(Session& session, double hz) {
    LoadTestPoint(session, hz, 0.0f);
    CheckInstrument(session);
    if (session.usbLink.NoResponse) {
        session.host.MsgBox("No Response", kSynthTestCaption, MsgButtons::OK, MsgIcon::Critical);
        return 0;
    }
    SendUSB(session, CmdOutputPoint(TestPointAddress(session)));
    Delay(session.clock, DiagnosticsOnServer(session) ? kServerSynthSettleMs : kSynthSettleMs);
    return LockStatus(session);
}

void DiagnosticsTests_Load(Session& session, DiagnosticsTestsState&) {
    Timer1Off(session);
}

void DiagnosticsTests_Close(Session& session, DiagnosticsTestsState& window) {
    if (window.Running) return;
    if (!DiagnosticsOnServer(session)) session.host.SetTimerEnabled(TimerId::Timer1, true);
    session.host.HideWindow(kDiagnosticsTests);
}

bool DiagnosticsTests_Start(Session& session, DiagnosticsTestsState& window,
                            const std::function<DateTimeStamp()>& stamp) {
    if (window.Running) return false;
    RunningGuard running(window.Running);
    Host& host = session.host;
    auto& port1Level = session.sweepPlan.Port1Level;
    const bool server = DiagnosticsOnServer(session);

    window.Text1 = window.Text3 = window.Text4 = window.Text5 = " -";
    if (server) window.Text6 = " -";
    // A new run starts its bar from nothing.
    SetProgress(session, window, 0);
    if (!server && session.usbLink.DemoModeOn) {
        // A quarter of the bar for each of the four rows.
        std::int32_t percent = 0;
        for (std::string* row : {&window.Text1, &window.Text3, &window.Text4, &window.Text5}) {
            Delay(session.clock, 500);
            *row = "OK";
            SetProgress(session, window, percent += 25);
            host.DoEvents();
        }
        // The rows read as a passed test: say that none was run.
        host.MsgBox("Demo mode: these results are simulated. No instrument is connected, so "
                    "nothing was tested.",
                    kDiagnosticsCaption, MsgButtons::OK, MsgIcon::Information);
        return false;
    }

    // Synthesiser range: 150 MHz to 6 GHz in 50 MHz steps (the library:
    // 300 kHz to 7950.3 MHz), up to the first frequency that does not lock.
    std::int32_t code = 0;
    double failingHz = 0;
    const double firstHz = server ? 300e3 : 150e6, lastHz = server ? 8e9 : 6e9;
    for (int step = 0; code == 0; ++step) {
        const double hz = firstHz + 50e6 * step;
        if (hz > lastHz) break;
        failingHz = hz;
        code = SynthTestStep(session, hz);
        host.DoEvents();
    }
    // The library's codes above 15 name nothing and leave the row as it is.
    if (code <= 15) window.Text1 = SynthRangeText(code, failingHz);

    host.Beep();
    host.MsgBox("Connect Port1 to Port2 with Low Loss Cable", kDiagnosticsCaption, MsgButtons::OK,
                MsgIcon::Information);

    // Test signal levels: 3 dB steps from -20 dBm to -2 dBm at 50 MHz.
    // A step the instrument did not answer fails, whatever its reading.
    auto levelFailure = [](int level) { return "> Limit (" + Format(level, "#0") + "dBm)"; };
    const double rememberedLevel = port1Level;
    port1Level = -20;
    Timer1Off(session);
    const bool firstReady = Ready(session);
    SetTestPoint(session, kLevelTestHz, -20.0f);
    std::optional<double> previous = MeasuredDb(session);
    window.Text3 = firstReady && previous ? " OK" : levelFailure(-20);
    SetProgress(session, window, 5);
    host.DoEvents();
    for (int level = -17; level <= -2; level += 3) {
        port1Level = level;
        SetTestPoint(session, kLevelTestHz, static_cast<float>(level));
        Timer1Off(session);
        const bool ready = Ready(session);
        const std::optional<double> reading = MeasuredDb(session);
        if (!ready || !reading || !previous ||
            std::abs(*reading - *previous - kLevelStepDb) > kLevelStepToleranceDb)
            window.Text3 = levelFailure(level);
        previous = reading;
        SetProgress(session, window, (level + 19) * 5);
        host.DoEvents();
    }

    port1Level = rememberedLevel;
    SetTestPoint(session, kLevelTestHz, static_cast<float>(rememberedLevel));
    Timer1Off(session);
    CheckInstrument(session);
    SetProgress(session, window, 95);
    const double crosstalkLevel = RoundHalfEven(rememberedLevel, 0);
    port1Level = 0;
    SetTestPoint(session, kLevelTestHz, 0.0f);
    Timer1Off(session);
    window.Text4 = " OK";
    SetProgress(session, window, 100);

    // Receiver levels through the cable at 0 dBm.
    for (const ReceiverLimit& limit : server ? kServerReceiverLimits : kReceiverLimits) {
        SetTestPoint(session, limit.hz, 0.0f);
        const std::optional<double> meas = MeasuredDb(session);
        if (!meas || std::abs(*meas - limit.measDb) > kReceiverLimitDb)
            window.Text4 = limit.measText;
        const std::optional<double> ref = ReferenceDb(session);
        if (!ref || std::abs(*ref - limit.refDb) > kReceiverLimitDb) window.Text4 = limit.refText;
        host.DoEvents();
    }

    port1Level = crosstalkLevel;
    SetTestPoint(session, kLevelTestHz, static_cast<float>(crosstalkLevel));
    Timer1Off(session);
    CheckInstrument(session);
    host.Beep();
    host.MsgBox("Remove Connection from Port1 to Port2", kDiagnosticsCaption, MsgButtons::OK,
                MsgIcon::Information);

    // Crosstalk with the ports open.
    window.Text5 = " OK";
    for (const CrosstalkLimit& limit : server ? kServerCrosstalkLimits : kCrosstalkLimits) {
        SetTestPoint(session, limit.hz, static_cast<float>(crosstalkLevel));
        const std::optional<double> leak = MeasuredDb(session);
        if (!leak || *leak > limit.maxDb) window.Text5 = limit.text;
        host.DoEvents();
    }

    if (server) {
        window.Text6 = " OK";
        return AppendServerLog(session, window);
    }
    return AppendDiagnosticLog(session, window, stamp ? stamp() : NowDateTimeStamp());
}

void DiagnosticsTests_Corrections(Session& session, DiagnosticsTestsState& window, bool on) {
    window.Option1 = on;
    session.hardwareCorrections.HardwareCorrectionsOff = !on;
}

void DiagnosticsTests_ReturnToStart(Session& session, DiagnosticsTestsState& window, bool yes) {
    window.Option3 = yes;
    session.sweepPlan.SweepOptions[SweepPlan::ReturnToStartOption] = yes ? 1 : 0;
    session.host.MsgBox("You will need to generate the sweep plan again for changes to take effect",
                        "", MsgButtons::OK);
}

} // namespace vesk
