#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace vesk {

// The program's folders. The "...Path" forms end with a slash, the "...Dir"
// forms are the same folders without it.
struct AppPaths {
    std::string UserDataPath, UserDataDir;     // <documents folder>/Veskworks/VeskVNA2
    std::string DiagnosticPath, DiagnosticDir; // its Diagnostic folder
    std::string CalKitPath, CalKitDir;         // its CalKits folder
    std::string ProgramPath, ProgramDir;       // the folder of the running program
    std::string DemoPath, DemoDir;             // its Demo folder
};

// What the instrument said about itself at start-up.
struct InstrumentInfo {
    // 0 means the instrument did not identify itself. The identity field holds
    // up to five digits, so 32 bits: serials above 32767 are ordinary serials.
    std::int32_t InstrumentSerial = 0;
    std::string SerialText; // "AB123/01234", status panel 1
    std::string FirmwareVersion = "0.0";
    // Set once the start-up has initialised the instrument, before the
    // factory tables are read.
    bool InstrumentReady = false;
};

// The main window's own state: what its buttons show, the flags kept in the
// window itself, and the graph's text-entry keys.
struct Form1State {
    // Command buttons shown in the highlight colour, by control name
    // ("StartMeasurement", "SetCal", ...); the others show the button colour.
    std::map<std::string, bool> ButtonHighlighted;
    // Auto, +Ext, -Ext and Manual are disabled from START until STOP.
    bool TriggerButtonsEnabled = true;
    bool RestartFlag = false; // set once Re-Start Program has run
    // Re-Start or the close box chosen while a loop ran: carried out once the
    // loop has returned to START.
    bool RestartRequested = false;
    bool CloseRequested = false;
    bool SmoothDeferred = false; // smoothing switched on mid-sweep without a recompute
    std::string LogFileName;     // the log (or state file) being written
    // The text of the state file last saved or loaded, kept for its room: a
    // large calibration file is tens of megabytes, and fresh memory costs far
    // more to touch than memory already held.
    std::string StateFileText;
    // Screen height / 11520 and width / 15360 twips, as computed (no floor);
    // on a scaled display (device pixel ratio r) a factor below 1 is raised
    // towards 1 as far as r times it, so that the graph's fonts, which it
    // sizes by element 0, keep their share of the window.
    std::array<float, 2> ScreenScale{1.0f, 1.0f};
    // The same factors floored at 1: the window never shrinks below its
    // design size. Element 0 vertical, element 1 horizontal.
    std::array<float, 2> GeometryScale{1.0f, 1.0f};
    // The graph's text entry: caret phase and the last keys of PicGraph.
    std::int32_t CursorBlink = 0;
    std::int16_t LastKeyAscii = 0, LastKeyCode = 0;
};

} // namespace vesk
