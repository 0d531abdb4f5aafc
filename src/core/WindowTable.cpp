/*
 * Holds the table of windows, one row per window: its name, caption, the desktop source file that
 * makes its view, and optionally the menu item or button that opens it, whether it is modal, a
 * guard with its caption, and how the colour scheme paints it. WindowRows builds the list once, on
 * its first call, and every lookup goes through it. FindWindowRow scans it by name, RowOfWindow
 * turns a miss into an exception, and WindowCaption and RowText read a found row. The names come
 * from the window-name headers in core, so each name is written only once.
 */
#include "core/WindowTable.h"

#include "core/CalibrationWindowNames.h"
#include "core/FilesWindowNames.h"
#include "core/GraphWindowNames.h"
#include "core/SetupWindowNames.h"
#include "core/SigGenWindowNames.h"
#include "core/WindowNames.h"

#include <stdexcept>

namespace vesk {

namespace {

// The subsystems' desktops, which make the views and register them.
constexpr const char* kAppDesktop = "app/ui/DesktopProgram.cpp";
// Shared by every row whose view a subsystem's desktop makes; Form1's row names its own file
// instead of the application desktop.
constexpr const char* kCalibrationDesktop = "calibration/ui/CalibrationDesktop.cpp";
constexpr const char* kFilesDesktop = "files/ui/FilesDesktop.cpp";
constexpr const char* kGraphDesktop = "graph/ui/GraphDesktop.cpp";
constexpr const char* kSetupDesktop = "setup/ui/SetupDesktop.cpp";
constexpr const char* kSigGenDesktop = "siggen/ui/SigGenDesktop.cpp";

using G = WindowGuard;
using R = SchemeRule;

} // namespace

// The vector is a function-local static, so it is built on the first call (thread-safe since
// C++11), never changed afterwards, and the span it returns stays valid for the whole program.
// Fields a row leaves out keep WindowRow's defaults. The order of the rows is the colour scheme's
// order, with the two unpainted rows placed at the end, so a new window's row belongs at its place
// in that order rather than being appended.
std::span<const WindowRow> WindowRows() {
    // In the colour scheme's order. The trigger button and the comparison's
    // paging buttons keep the standard look whatever colour they are given.
    static const std::vector<WindowRow> rows{
        {.name = kForm1,
         .caption = "VeskVNA2 Control",
         .madeIn = "app/ui/Form1.cpp",
         .paint = {.keep = {"TrigButton"}}},
        {.name = kAdjMarkers, .caption = "Trace Markers", .madeIn = kGraphDesktop},
        {.name = kAMtoPM,
         .caption = "AM to PM Utility",
         .madeIn = kFilesDesktop,
         .opener = MenuItem("Utilities", "AMtoPMConversion", "AM to PM", 'A', "P1dB"),
         .modal = true,
         .guard = G::IdleWithS21Cal,
         .guardCaption = "AM to PM Test"},
        {.name = kCalibration,
         .caption = "Calibration",
         .madeIn = kCalibrationDesktop,
         .opener = Button("SetCal"),
         .modal = true,
         .guard = G::AfterSweep},
        {.name = kThruCalForm,
         .caption = "Through Cal (unknown thru calibration)",
         .madeIn = kCalibrationDesktop,
         .modal = true},
        {.name = kShortCal,
         .caption = "Short/Open Cal",
         .madeIn = kCalibrationDesktop,
         .modal = true,
         .paint = {.rule = R::MeasuringButtonsOnly}},
        {.name = kMatchCal,
         .caption = "Load Cal",
         .madeIn = kCalibrationDesktop,
         .modal = true,
         .paint = {.rule = R::MeasuringButtonsOnly}},
        {.name = kCalKitForm,
         .caption = "Calibration Kit Parameters",
         .madeIn = kCalibrationDesktop,
         .opener = MenuItem("ToolItems", "CalKit", "Calibration Kit", 'C', "")},
        {.name = kColours,
         .caption = "Set Main Display Colours",
         .madeIn = kGraphDesktop,
         .opener = MenuItem("ToolItems", "SetColour", "Colour Scheme", 'o', "CalKit")},
        {.name = kCompareDataForm,
         .caption = "Compare data",
         .madeIn = kFilesDesktop,
         .opener = MenuItem("Utilities", "CompareData", "Compare Data", 'C', "AMtoPMConversion"),
         .guard = G::FourMemories,
         .paint = {.keep = {"Page up", "Page down"}}},
        {.name = kLoadMeas,
         .caption = "Load Touchstone Data",
         .madeIn = kFilesDesktop,
         .opener = MenuItem("Files", "LoadMeasFile", "Load Measurements", 'o', "SaveMeasurements"),
         .guard = G::ZoConversionOff,
         .guardCaption = "Load Data"},
        {.name = kDemoSelect,
         .caption = "Select Demo",
         .madeIn = kAppDesktop,
         .modal = true,
         .paint = {.keep = {"4: Stepped impedance line  (time domain)"}}},
        {.name = kDiagnosticsTests,
         .caption = "Hardware Diagnostics",
         .madeIn = kSigGenDesktop,
         .opener = MenuItem("ToolItems", "Diagnostics", "Diagnostic Tests", 'D', "HardwareID"),
         .modal = true,
         .guard = G::IdleWithPlan,
         .guardCaption = "Diagnostic Tests"},
        {.name = kDisplayPara,
         .caption = "Display Set Up",
         .madeIn = kSetupDesktop,
         .opener = Button("SetDisplay"),
         .guard = G::SetUpButtonTimerOff},
        {.name = kEepromBk,
         .caption = "EEPROM Back Up",
         .madeIn = kSigGenDesktop,
         .opener = MenuItem("ToolItems", "SaveEEPROM", "Back Up EEPROM", 'B', "Diagnostics"),
         .modal = true,
         .guard = G::NoDemoIdle,
         .guardCaption = "BackUp EEPROM"},
        {.name = kEepromRest,
         .caption = "Restore EEPROM",
         .madeIn = kSigGenDesktop,
         .opener = MenuItem("ToolItems", "RestoreEEPROM", "Restore EEPROM", 'R', "SaveEEPROM"),
         .modal = true,
         .guard = G::NoDemoIdle,
         .guardCaption = "Restore EEPROM"},
        {.name = kEnhancePara,
         .caption = "Enhancement Set Up",
         .madeIn = kSetupDesktop,
         .opener = Button("SetEnhancement"),
         .guard = G::SetUpButton,
         .paint = {.keep = {"Eff dielectric"}}},
        {.name = kFreqGen,
         .caption = "Signal Generator",
         .madeIn = kSigGenDesktop,
         .opener = MenuItem("Utilities", "SigGen", "Signal Generator", 'S', ""),
         .modal = true,
         .guard = G::Idle,
         .guardCaption = "Signal Generator"},
        {.name = kHardwareInfo,
         .caption = "Hardware Information",
         .madeIn = kSigGenDesktop,
         .opener = MenuItem("ToolItems", "HardwareID", "Hardware ID", 'H', "SetColour"),
         .guard = G::SweepIdle,
         .guardCaption = "VNA Hardware Info"},
        {.name = kIsoInfo,
         .caption = "Enhanced isolation cal information",
         .madeIn = kCalibrationDesktop,
         .modal = true},
        {.name = kLabelGraphics, .caption = "Add Label", .madeIn = kGraphDesktop},
        {.name = kMarkersSet,
         .caption = "Markers Set Up",
         .madeIn = kSetupDesktop,
         .opener = Button("Cursors"),
         .guard = G::SetUpButton},
        {.name = kMemoryPara,
         .caption = "Memory Set Up",
         .madeIn = kSetupDesktop,
         .opener = Button("SetMemory"),
         .guard = G::SetUpButton},
        {.name = kNewCalKit,
         .caption = "Cal Kit Editor",
         .madeIn = kCalibrationDesktop,
         .paint = {.background = {"NTGraph1"}}},
        {.name = kNewLimitsSet,
         .caption = "Limit Lines Set Up",
         .madeIn = kSetupDesktop,
         .opener = Button("LimiLines"),
         .guard = G::SetUpButton,
         .paint = {.background = {"SSTab1"}}},
        {.name = kOpenCal,
         .caption = "Open Calibration",
         .madeIn = kCalibrationDesktop,
         .modal = true},
        {.name = kP1dBForm,
         .caption = "P1dB Utility",
         .madeIn = kFilesDesktop,
         .opener = MenuItem("Utilities", "P1dB", "Gain Compression", 'G', "SigGenUtility"),
         .modal = true,
         .guard = G::IdleWithS21CalNamed,
         .guardCaption = "P1dB Test"},
        {.name = kSaveMeas,
         .caption = "Save Measurements",
         .madeIn = kFilesDesktop,
         .opener = MenuItem("Files", "SaveMeasurements", "Save Measurements", 'M', "UserLabel"),
         .modal = true},
        {.name = kShuttingDownWindow,
         .caption = "Closing",
         .madeIn = kAppDesktop,
         .paint = {.rule = R::WindowAndFrameOnly, .schemeName = "ShuttingDown"}},
        {.name = kSweepStoppingWindow,
         .caption = "Sweep Stopping",
         .madeIn = kAppDesktop,
         .paint = {.rule = R::WindowAndFrameOnly, .schemeName = "SweepStopping"}},
        {.name = kTdrFreqSettings,
         .caption = "TDR Sweep settings",
         .madeIn = kCalibrationDesktop,
         .modal = true},
        {.name = kTdrOpts,
         .caption = "Time Domain Options",
         .madeIn = kSetupDesktop,
         .opener = Button("SetDomain"),
         .guard = G::SetUpButton},
        {.name = kUpdatingWindow,
         .caption = "Enhancement Update",
         .madeIn = kAppDesktop,
         .paint = {.rule = R::WindowAndFrameOnly, .schemeName = "Updating"}},
        {.name = kUpdating2Window,
         .caption = "Enhancement Updating",
         .madeIn = kAppDesktop,
         .paint = {.rule = R::WindowAndFrameOnly, .schemeName = "Updating2"}},
        // The colour scheme leaves these two alone.
        {.name = kFreqGen2,
         .caption = "Signal generator utility",
         .madeIn = kSigGenDesktop,
         .opener =
             MenuItem("Utilities", "SigGenUtility", "Signal Generator Utility", 'U', "SigGen"),
         .modal = true,
         .guard = G::Idle,
         .guardCaption = "Signal Generator",
         .paint = {.painted = false}},
        {.name = kEepromData,
         .caption = "Initialising",
         .madeIn = kAppDesktop,
         .paint = {.painted = false}},
    };
    // Converts the static vector into a span over its storage; no rows are copied.
    return rows;
}

// A linear scan that compares the text of each name (the string_view against the row's character
// pointer), not its address, so any equal string finds the row. The first match wins, so if two
// rows had the same name the later one would never be found. A hit returns a pointer into the
// static table that never dangles; a miss returns nullptr.
const WindowRow* FindWindowRow(std::string_view name) {
    for (const WindowRow& row : WindowRows())
        if (name == row.name) return &row;
    return nullptr;
}

// For callers that require the window to have a row. A name missing from the table is treated as a
// programming error and thrown as std::logic_error, not reported as a failure the program can
// recover from.
const WindowRow& RowOfWindow(std::string_view name) {
    if (const WindowRow* row = FindWindowRow(name)) return *row;
    // The message names both the window and the table's file (kWindowTableFile), so the fix is to
    // add the row there.
    throw std::logic_error("the window \"" + std::string(name) + "\" has no row in " +
                           kWindowTableFile);
}

// Throws just as RowOfWindow does for an unknown name. The pointer it returns belongs to the
// static row, so callers may keep it.
const char* WindowCaption(std::string_view name) {
    return RowOfWindow(name).caption;
}

// Describes a row for messages; for Form1 it reads: the window "Form1" (a row of …), ending with
// the text of kWindowTableFile and a closing parenthesis.
std::string RowText(const WindowRow& row) {
    return std::string("the window \"") + row.name + "\" (a row of " + kWindowTableFile + ")";
}

} // namespace vesk
