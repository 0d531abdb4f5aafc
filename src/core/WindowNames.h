#pragma once

// Each window's own name, written once: its view's objectName, the name the
// host shows, hides and refreshes it by and the desktop registers it under,
// its row of the colour scheme, and what the procedures and the tests ask
// for. (A window's caption is another text, its view's windowTitle.)
//
// A subsystem's windows have their names in a header of their own beside
// this one (core/CalibrationWindowNames.h, core/SetupWindowNames.h,
// core/GraphWindowNames.h, core/FilesWindowNames.h, core/SigGenWindowNames.h),
// so that a new window rebuilds what reads its subsystem's names, not what
// reads any window's. They sit in core because the menus (app), the colour
// scheme (graph) and the progress windows (instrument) read the names of
// windows above them. This one holds the main window's name and those of
// the windows several layers show.

namespace vesk {

// The main window.
inline constexpr char kForm1[] = "Form1";

// Start-up: the demonstration choice and the factory data's progress
// ("Loading factory data").
inline constexpr char kDemoSelect[] = "DemoSelect";
inline constexpr char kEepromData[] = "EEPROMdata";

// The message windows without code of their own, named by their texts (the
// colour scheme's rows "Updating" and "Updating2" are the first two): shown
// and hidden by the sweep loop, the run control, the enhancement window and
// the shutdown.
inline constexpr char kUpdatingWindow[] = "Updating at end of sweep";
inline constexpr char kUpdating2Window[] = "Updating, please wait";
inline constexpr char kShuttingDownWindow[] = "Shutting Down. Please Wait.";
inline constexpr char kSweepStoppingWindow[] = "Stopping the current sweep - please wait";

} // namespace vesk
