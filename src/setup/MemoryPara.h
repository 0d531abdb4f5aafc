#pragma once

// "MemoryPara" ("Memory Set Up"): stores a channel's corrected measurement as
// its memory trace, chooses the memory maths, erases the memory and holds the
// trace-hold choice. Works on WindowStates::MemoryPara and DisplaySettings.

namespace vesk {

struct Session;

// The load (once): "Off" under "Trace Hold".
void MemoryParaLoad(Session& session);
// The math options show the memory maths in force, which a calibration or
// status file may have set since a math option was clicked: none where it
// has no value. Run as the window is shown or refreshed.
void ShowMemoryMathInForce(Session& session);
// "Store Data". Answers false after "No Channel Selected.".
bool StoreData(Session& session);
// A math option: 1 "Data + Memory", 2 "Data - Memory", 3 "Data / Memory".
void MemoryMath_Click(Session& session, int option);
// "Erase All": no memory shown or valid, display mode "Data", hold "Off"
// (the main window then shows its display buttons again).
void EraseAllMemory(Session& session);
// A trace-hold option: 0 "Off", 1 "Max ", 2 "Min".
void SelectHold(Session& session, int hold);
// "Close Window" and the close box: hidden, SetMemory unhighlighted; Timer1
// is left as it is.
void CloseMemoryPara(Session& session);

} // namespace vesk
