/*
 * Writes two diagnostic dumps to text files: the calibration error terms and the raw receiver
 * readings of one two-port sweep. CalTermsText, ReceiverDataKeyText and ReceiverDataPointText only
 * build text with PrintLine. The two window handlers ask the user first, pick a file through the
 * host's save dialog and write it with ReplaceFileContents, reporting a failed write through
 * DescribeSaveFailure. Both handlers return at once while the diagnostics window's Running flag is
 * set, so neither runs during a test run.
 */
#include "service/DiagnosticDumps.h"

#include "core/Bytes.h"
#include "core/Host.h"
#include "core/PointArrays.h"
#include "core/PrintLine.h"
#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"
#include "instrument/Commands.h"
#include "instrument/UsbLink.h"
#include "measure/PointReaders.h"
#include "service/Diagnostics.h"
#include "session/Session.h"
#include "siggen/SigGen.h"
#include "siggen/SigGenState.h"

#include <array>
#include <filesystem>
#include <utility>
#include <vector>

namespace vesk {
namespace {

// Shown both when a calibration is missing and when the sweep plan has no points.
constexpr const char* kNoCalibration = "No calibration!";
constexpr const char* kUnexpectedError = "Unexpected error. Aborting.";
constexpr int kRelaySettleMs = 500; // after "YE" switches the relays

using Term = std::pair<const PlanArray<double>*, const PlanArray<double>*>;

// Writes one line for point k. It puts each term's real value and then its imaginary value, with a
// zone break before every term after the first. A 12-term block therefore gives 24 numbers in 12
// zones, and a block of three terms gives 6 numbers in 3 zones.
void AppendTermLine(PrintLine& line, const std::vector<Term>& terms, std::size_t k) {
    for (std::size_t t = 0; t < terms.size(); ++t) {
        if (t > 0) line.ZoneBreak();
        line.Number((*terms[t].first)[k]).Number((*terms[t].second)[k]);
    }
    line.EndLine();
}

// The Diagnostic folder, created when it is missing. "" or why it failed.
std::string EnterDiagnosticFolder(const Session& session) {
    const std::string& folder = session.paths.DiagnosticDir;
    std::error_code ec;
    // An empty path fails at once, without touching the file system.
    if (folder.empty()) return "Path not found";
    if (std::filesystem::is_directory(folder, ec)) return {};
    // The folder is created together with any missing parents. Only this call's error text reaches
    // the message.
    std::filesystem::create_directories(folder, ec);
    return ec ? "Path not found: " + ShownFileName(folder) + " (" + ec.message() + ")"
              : std::string{};
}

} // namespace

std::string CalTermsText(const CalibrationState& cal, const ErrorTermSet& e, std::int32_t points) {
    PrintLine out;
    for (const char* key : {"Key: Real and imaginary components, terms marked ' are reverse terms",
                            "ED = Forward directivity ", "ERT = Forward reflection tracking",
                            "ES = Forward source match", "EX = Forward isolation",
                            "ETT = Forward transmission tracking", "EL = Forward load match"})
        out.Item(key).EndLine();

    // Each Term pairs the real and imaginary arrays of one error term. The f names are forward
    // terms and the r names are reverse terms.
    const Term edf{&e.EdfRe, &e.EdfIm}, erf{&e.ErfRe, &e.ErfIm}, esf{&e.EsfRe, &e.EsfIm},
        exf{&e.ExfRe, &e.ExfIm}, etf{&e.EtfRe, &e.EtfIm}, elf{&e.ElfRe, &e.ElfIm},
        edr{&e.EdrRe, &e.EdrIm}, err{&e.ErrRe, &e.ErrIm}, esr{&e.EsrRe, &e.EsrIm},
        exr{&e.ExrRe, &e.ExrIm}, etr{&e.EtrRe, &e.EtrIm}, elr{&e.ElrRe, &e.ElrIm};
    struct Block {
        bool inForce;
        const char* heading;
        std::vector<Term> terms;
    };
    // The blocks are written in this order, each only when its flag is set. When several flags are
    // set, the file holds several blocks one after another.
    const Block blocks[] = {
        {cal.Cal12Term,
         "EDr EDi   ERTr  ERTi  ESr  ESi  EXr  EXi  ETTr  ETTi  ELr  ELi EDr' EDi'   ERTr'  ERTi'  "
         "ESr'  ESi'  EXr'  EXi'  ETTr'  ETTi'  ELr'  ELi'",
         {edf, erf, esf, exf, etf, elf, edr, err, esr, exr, etr, elr}},
        {cal.CalS21, "EXr  EXi  ETTr  ETTi", {exf, etf}},
        {cal.CalS11S21,
         "EDr EDi   ERTr  ERTi  ESr  ESi  EXr  EXi  ETTr  ETTi",
         {edf, erf, esf, exf, etf}},
        {cal.CalS11, "EDr EDi   ERTr  ERTi  ESr  ESi", {edf, erf, esf}},
    };
    // The count is clamped to kMaxPlanPoints so the arrays are never read past the plan's size. A
    // count of 0 or less still writes the key lines and the headings, but no data rows.
    const std::int32_t n = std::min(points, static_cast<std::int32_t>(kMaxPlanPoints));
    for (const Block& block : blocks) {
        if (!block.inForce) continue;
        out.Item(block.heading).EndLine();
        for (std::int32_t k = 0; k < n; ++k)
            AppendTermLine(out, block.terms, static_cast<std::size_t>(k));
    }
    return out.Str();
}

std::string ReceiverDataKeyText() {
    PrintLine out;
    for (const char* key :
         {"Key: Real and imaginary components, terms marked ' are reverse terms",
          "a0 = Forward port1 reference ", "b0 = Forward port1 reflection",
          "a3 = Forward port2 refernce", "b3 = Forward port2 reflection",
          "a0' = Reverse port1 reference ", "b0' = Reverse port1 reflection",
          "a3' = Reverse port2 refernce", "b3' = Reverse port2 reflection", " ",
          "Two lines of data for each frequency point in the sweep plan as follows", " ",
          "Frequency (MHz) a0r, a0i,  b0r,  b0i,  a3r,  a3i,  b3r,  b3i [this line contains the "
          "frequency plus the forward terms]",
          "a0'r, a0'i,  b0'r,  b0'i,  a3'r,  a3'i,  b3'r,  b3'i [this line contains the reverse "
          "terms]",
          " "})
        out.Item(key).EndLine();
    return out.Str();
}

std::string ReceiverDataPointText(double mhz, const std::array<double, 16>& rx) {
    PrintLine out;
    // The frequency sits alone in the first zone. The eight forward values follow it without zone
    // breaks, and the reverse values go on a second line with no frequency.
    out.Number(mhz).ZoneBreak();
    for (std::size_t i = 0; i < 8; ++i)
        out.Number(rx[i]);
    out.EndLine();
    for (std::size_t i = 8; i < 16; ++i)
        out.Number(rx[i]);
    out.EndLine();
    return out.Str();
}

void DiagnosticsTests_CalTerms(Session& session, DiagnosticsTestsState& window) {
    if (window.Running) return;
    Host& host = session.host;
    const bool server = session.usbLink.flavour == LinkFlavour::Server;
    std::string question =
        server ? "This will save a copy of the current calibration terms to your hard disk. "
                 "Continue?"
               : "This will save a copy of the current calibration terms (12-term cal) to your "
                 "hard disk. Continue?";
    // The terms in force in demo mode are the demonstration's: the file is no
    // record of an instrument, as the other windows say of what they show.
    if (!server && session.usbLink.DemoModeOn)
        question = "Demo mode: the calibration terms are the demonstration's, not an "
                   "instrument's.\n\n" +
                   question;
    if (host.MsgBox(question, "", MsgButtons::YesNo) != MsgResult::Yes) return;
    const std::int32_t points = session.sweepPlan.NumPoints;
    // A plan with no points has nothing to dump, and the user is told there is no calibration.
    if (points < 1) {
        host.MsgBox(kNoCalibration, "", MsgButtons::OK);
        return;
    }
    // The library's copy starts in the user data folder, as it is, and
    // always writes the 12-term layout.
    CalibrationState layout = session.calibration;
    // The server's dump replaces the session's flags with a default state that has Cal12Term set.
    // Its file therefore holds the 12-term block whatever calibration is in force.
    if (server) {
        layout = CalibrationState{};
        layout.Cal12Term = true;
    }
    // The server saves into its user data folder without preparing the Diagnostic folder. The
    // desktop stops before the dialog when the folder cannot be made.
    std::string failure = server ? std::string{} : EnterDiagnosticFolder(session);
    std::string name;
    if (failure.empty()) {
        name = host.SaveFileDialog("Save Cal terms", kDumpFileFilter, 2,
                                   server ? session.paths.UserDataDir : session.paths.DiagnosticDir,
                                   "");
        if (!name.empty())
            failure = DescribeSaveFailure(
                ReplaceFileContents(name, CalTermsText(layout, session.errorTerms, points)));
    }
    if (!failure.empty())
        host.MsgBox(failure, kSaveCalTermsCaption, MsgButtons::OK, MsgIcon::Exclamation);
    // The window closes after a failure or a cancelled dialog. After a successful save it stays
    // open.
    if (!failure.empty() || name.empty()) host.HideWindow(kDiagnosticsTests);
}

void DiagnosticsTests_ReceiverData(Session& session, DiagnosticsTestsState& window) {
    if (window.Running) return;
    Host& host = session.host;
    // The recordings hold no receiver words to capture: refused before the
    // user is asked to save anything, as every window refuses in demo mode.
    if (session.usbLink.DemoModeOn) {
        host.MsgBox(kDemoRefusal, "", MsgButtons::OK);
        return;
    }
    if (host.MsgBox("This will perform a sweep and save a copy of the measured output from all 4 "
                    "receivers to your hard disk. Continue?",
                    "", MsgButtons::YesNo) != MsgResult::Yes)
        return;
    const SweepPlan& plan = session.sweepPlan;
    if (plan.NumPoints < 1) {
        host.MsgBox(kNoCalibration, "", MsgButtons::OK);
        return;
    }

    const auto aborted = [&] { host.MsgBox(kUnexpectedError, "", MsgButtons::OK); };
    // A file that cannot be written says so, naming it.
    const auto unsaved = [&](const SaveOutcome& outcome) {
        host.MsgBox(DescribeSaveFailure(outcome), kReceiverDataCaption, MsgButtons::OK,
                    MsgIcon::Exclamation);
    };
    // A folder that cannot be made ends the run with the generic error, not the folder's own
    // failure text.
    if (!EnterDiagnosticFolder(session).empty()) return aborted();
    const std::string name = host.SaveFileDialog(kReceiverDataCaption, kDumpFileFilter, 2,
                                                 session.paths.DiagnosticDir, "");
    // A cancelled save dialog also counts as an unexpected error and aborts the run.
    if (name.empty()) return aborted();
    // Gathered whole and saved at the end, so a sweep that stops part way
    // leaves an existing file as it was rather than a file of some points;
    // whether the file can be written is found before anything is sent.
    if (const SaveOutcome check = CheckSaveable(name); check.error != 0) return unsaved(check);
    std::string text = ReceiverDataKeyText();

    // The relays switch to two-port first and get 500 ms to settle. The sweep is started only
    // after the user confirms.
    SendUSB(session, CmdSetupTwoPort());
    Delay(session.clock, kRelaySettleMs);
    host.MsgBox("Click to perform sweep and capture results", "", MsgButtons::OK);
    SendUSB(session, CmdSweepTwoPort());
    // The loop is clamped like the plan arrays it indexes: LowFreqFlags is read 0-based by j.
    const std::int32_t points = std::min(plan.NumPoints, static_cast<std::int32_t>(kMaxPlanPoints));
    for (std::int32_t j = 0; j < points; ++j) {
        std::array<double, 16> rx{};
        // A point that does not come would leave zeros in the file as if
        // measured, and every later point waits out its own time-outs.
        if (!ReadPointRaw(session, rx, plan.BandwidthIndex,
                          plan.LowFreqFlags[static_cast<std::size_t>(j)]))
            return aborted();
        // FreqOfPoint counts points from 1, hence j + 1. Hz divided by 1e6 gives MHz, so a 50e6 Hz
        // point is printed as 50.
        text += ReceiverDataPointText(plan.FreqOfPoint(j + 1) / 1e6, rx);
    }
    // A failed write is reported, and the text gathered in memory is lost.
    if (const SaveOutcome saved = ReplaceFileContents(name, text); saved.error != 0) unsaved(saved);
}

} // namespace vesk
