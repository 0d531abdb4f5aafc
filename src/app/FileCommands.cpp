/*
 * Loads and saves calibration and status files for the File menu, and the DefCal.cal state read at
 * start-up. Each load or save borrows the session's kept state-file text through KeptText. A load
 * reads the whole file into that text and hands it to ReadCalStatusFile. Only when that answers
 * Loaded does ShowLoadedState bring the status panels, the instrument plan and the calibration
 * window in line. Saves build the text with CalFileText or StatusFileText and write it with
 * WriteFileReplacing. Failures come back as non-empty message strings or exceptions and are shown
 * in a message box.
 */
#include "app/FileCommands.h"

#include "app/AppServices.h"
#include "app/Defaults.h"
#include "app/Paths.h"
#include "app/RunControl.h"
#include "app/StateFiles.h"

#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "instrument/DemoState.h"
#include "instrument/Levels.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <exception>

namespace vesk {

std::string StepPanelText(const Session& s) {
    const SweepPlan& p = s.sweepPlan;
    if (p.CWMode) return " CW";
    // StepFreq is compared in Hz: 59997000 is above 100000 and gives "59.9970 MHz", while 50000
    // gives "50.0000 kHz".
    if (p.StepFreq > 100000) return Format(p.StepFreq / 1000000, "###0.0000") + " MHz";
    return Format(p.StepFreq / 1000, "###0.0000") + " kHz";
}

void ShowLoadedState(Session& s, AppServices& services, bool park, bool scheme) {
    services.RedrawGraphs(false);
    if (scheme) services.SetDefaultScheme();
    if (s.sweepPlan.SweepLoaded) {
        // Timer1 is held off while the sweep plan is sent and the source is optionally parked,
        // then restarted. Panel 6 is refreshed only when the loaded state carried a sweep plan.
        s.host.SetTimerEnabled(TimerId::Timer1, false);
        services.LoadFreqSweep();
        if (park) services.ParkSource();
        s.host.SetTimerEnabled(TimerId::Timer1, true);
        s.host.SetStatusPanel(6, StepPanelText(s));
    }
    s.host.SetStatusPanel(4, "P1 Level: " + Format(float(s.sweepPlan.Port1Level), "#0") + "dBm");
    const CalibrationState& c = s.calibration;
    CalibrationWindowState& cal = s.windows.Calibration;
    // A "?" is appended to the calibration type in panel 3 when port 1's level differs from the
    // calibration level or the calibration was interpolated.
    const bool doubtful =
        LevelDiffersFromCal(s.sweepPlan.Port1Level, c.CalLevel) || c.CalInterpolated;
    auto show = [&](const char* text, int option) {
        s.host.SetStatusPanel(3, std::string(text) + (doubtful ? "?" : ""));
        cal.CalTypeOption = option;
    };
    // Each show call overwrites panel 3 and CalTypeOption, so when several flags are set the last
    // test wins. For example, Cal12Term together with CalS11S21 shows "S11+S21 Cal" with option 6.
    if (c.Cal12Term) {
        if (c.CalUnknownThru)
            show("12 Term Cal (U/T)", 9);
        else
            // "Alln" marks the one-kit (defined thru) type; older files say "All".
            show("12 Term Cal", CalMeasModeOf(c.MeasMode) == CalMeasMode::Alln ? 7 : 5);
    }
    if (c.CalS11) show("S11 Cal", 3);
    if (c.CalS21) show("S21 Cal", 4);
    if (c.CalS11S21) show("S11+S21 Cal", 6);
    services.SetCalButtons();
}

namespace {

// Lends the kept state-file text, with its room, to one save or load and
// takes it back afterwards: while a load runs the text is its own, so nothing
// the load changes in the session can reach the text being read.
class KeptText {
public:
    // The swap moves the text and its capacity in constant time and leaves the session's field
    // empty while in use. The destructor swaps it back even when an exception unwinds, so the room
    // is kept for the next save or load.
    explicit KeptText(Session& s) : s_(s) { text.swap(s_.form1.StateFileText); }
    ~KeptText() { s_.form1.StateFileText.swap(text); }
    KeptText(const KeptText&) = delete;
    KeptText& operator=(const KeptText&) = delete;
    std::string text;

private:
    Session& s_;
};

std::string DemoCalFile(const Session& s, int set) {
    // A set outside 1 to 3 reads file 4: set 0 gives "DefCal4.cal".
    return s.paths.DemoPath + "DefCal" + std::to_string(set >= 1 && set <= 3 ? set : 4) + ".cal";
}

// Reads and shows one DefCal file; false when it could not be opened, its
// header was refused, or the refresh failed.
bool TryLoadDefault(Session& s, AppServices& services, const std::string& path) {
    try {
        KeptText kept(s);
        std::string& text = kept.text;
        // ReadWholeFile answers an empty string on success and a message otherwise.
        if (!ReadWholeFile(path, text).empty()) return false;
        s.host.DoEvents();
        // A file refused by its header or damaged further on leaves the
        // state as it was: the next copy is tried.
        if (ReadCalStatusFile(s, services, text, AppFlavour::Desktop, {}, path) !=
            LoadOutcome::Loaded)
            return false;
        ShowLoadedState(s, services, true, false);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// The user's file, or the demo set's file in demo mode, is tried first, then the program folder's
// DefCal.cal. In demo mode, failing both ends the program.
bool LoadDefaultCal(Session& s, AppServices& services) {
    const bool demo = s.usbLink.DemoModeOn;
    const std::string first =
        demo ? DemoCalFile(s, s.demoState.DemoSet) : s.paths.UserDataPath + "DefCal.cal";
    if (TryLoadDefault(s, services, first)) return true;
    if (TryLoadDefault(s, services, s.paths.ProgramPath + "DefCal.cal")) return true;
    if (demo) {
        s.host.MsgBox("No demo mode '" + ShownFileName(s.paths.DemoPath) +
                      "' files found. Check and re-install program if necessary.'");
        s.host.EndProgram();
        return false;
    }
    s.host.MsgBox("Last Cal Not Found (DefCal.cal file missing or corrupt). Carry out a "
                  "calibration and display set up first.",
                  "VNA Initialisation", MsgButtons::OK, MsgIcon::Information);
    // With no usable file, the defaults are applied and a single-channel layout on channel 1 is
    // shown.
    InitialiseDefaults(s, services);
    s.display.Channel[1].Active = true;
    s.display.ActiveChannel = 1;
    s.display.DisplayLayout = "one";
    services.RedrawGraphs(true);
    return true;
}

void SaveDefaultCal(Session& s, AppServices& services) {
    s.form1.LogFileName = s.paths.UserDataPath + "DefCal.cal";
    services.SaveMarkerPoints();
    KeptText kept(s);
    std::string& text = kept.text;
    CalFileText(s, text);
    // If the first write fails, the user data folder may be missing. It is created and the write
    // is tried once more.
    if (WriteFileReplacing(s.form1.LogFileName, text).empty()) return;
    MakeFolder(s.paths.UserDataDir);
    std::string failure = WriteFileReplacing(s.form1.LogFileName, text);
    // The old DefCal.cal is still whole; the user learns that this state
    // was not kept.
    if (!failure.empty()) s.host.MsgBox(failure, "Save Cal", MsgButtons::OK, MsgIcon::Exclamation);
}

std::string DemoInsteadText(const std::string& chosen, int set) {
    static const char* const kDemonstrations[] = {
        "attenuator", "band-pass filter", "low-pass filter", "stepped impedance line, time domain"};
    // A set outside 1 to 4 is shown as 4, which keeps shown - 1 a valid index into the four names.
    const int shown = set >= 1 && set <= 4 ? set : 4;
    // Only the part after the last '/' is shown: "a/b/x.cal" gives "x.cal".
    const std::size_t slash = chosen.find_last_of('/');
    const std::string name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    // The demonstration answers from its recordings alone, so a file of the
    // user's could not be shown with it; the user learns that it was left.
    return "Currently running in demo mode, so alternative demo will be loaded.\n\n\"" +
           ShownFileName(name) + "\" was not read. Demonstration " + std::to_string(shown) + " (" +
           kDemonstrations[shown - 1] +
           ") comes instead, with its own calibration and display settings.";
}

void LoadCal_Click(Session& s, AppServices& services) {
    // Loading is refused unless the sweep is idle and not running.
    if (!s.sweepControl.SweepIdle || s.sweepControl.SweepRunning) {
        s.host.MsgBox("Stop sweep first", "Load Cal", MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    try {
        std::string path = services.OpenFileDialog(kLoadCalFilter, 2, s.paths.UserDataDir);
        if (path.empty()) return; // cancelled
        services.SetBusyPointer(true);
        if (s.usbLink.DemoModeOn) {
            const int set = s.demoState.DemoSet;
            // Demo sets cycle on each load: 1 goes to 2, 3 goes to 4, and 4 or any other value
            // goes to 1.
            const int next = set >= 1 && set <= 3 ? set + 1 : 1;
            s.host.MsgBox(DemoInsteadText(path, next));
            s.demoState.DemoSet = std::int16_t(next);
            path = DemoCalFile(s, next);
            services.DemoReset();
        }
        KeptText kept(s);
        std::string& text = kept.text;
        std::string failure = ReadWholeFile(path, text);
        // A read failure is thrown so the catch below shows it under "Load Cal".
        if (!failure.empty()) throw std::runtime_error(failure);
        // A refused file has changed nothing and has said why.
        if (ReadCalStatusFile(s, services, text, AppFlavour::Desktop, {}, path) !=
            LoadOutcome::Loaded) {
            // The pointer is reset here because this early return skips the reset at the end of
            // the method.
            services.SetBusyPointer(false);
            return;
        }
        ShowLoadedState(s, services, false, true);
        s.windows.Calibration.Text[CalibrationWindowState::Port1KitBox] = s.calKit.Port[1].KitName;
        s.windows.Calibration.Text[CalibrationWindowState::Port2KitBox] = s.calKit.Port[2].KitName;
        services.MarkersSetLoad();
        Timer1_Timer(s);
    } catch (const std::exception& e) {
        s.host.MsgBox(e.what(), "Load Cal", MsgButtons::OK, MsgIcon::Exclamation);
    }
    // Reached after both success and a caught error. The cancel return above never set the busy
    // pointer.
    services.SetBusyPointer(false);
}

namespace {
// Shared by Save Cal and Save Status: calFile chooses CalFileText over StatusFileText, and any
// failure is shown under the given caption.
void SaveWith(Session& s, AppServices& services, const char* filter, const char* caption,
              bool calFile) {
    try {
        const std::string path = services.SaveFileDialog(filter, 2, s.paths.UserDataDir);
        if (path.empty()) return; // cancelled
        // Called before the text is built, in the same order SaveDefaultCal uses.
        services.SaveMarkerPoints();
        KeptText kept(s);
        std::string& text = kept.text;
        if (calFile)
            CalFileText(s, text);
        else
            text = StatusFileText(s);
        std::string failure = WriteFileReplacing(path, text);
        if (!failure.empty()) throw std::runtime_error(failure);
    } catch (const std::exception& e) {
        s.host.MsgBox(e.what(), caption, MsgButtons::OK, MsgIcon::Exclamation);
    }
}
} // namespace

void SaveCal_Click(Session& s, AppServices& services) {
    SaveWith(s, services, kSaveCalFilter, "Save Cal", true);
}

void SaveStatus_Click(Session& s, AppServices& services) {
    SaveWith(s, services, kSaveStatusFilter, "Save Status", false);
}

} // namespace vesk
