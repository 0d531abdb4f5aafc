#pragma once

// The File menu's load and save of calibration and status files, and the
// state carried from one run to the next in DefCal.cal.

#include <string>

namespace vesk {

struct Session;
class AppServices;

// Restores the last state at start-up (the demonstration's state in demo
// mode), from the program folder's copy when the user's cannot be used, and
// the defaults when neither can. False when the program is ending (demo mode
// without its files).
bool LoadDefaultCal(Session& session, AppServices& services);
// Saves the state in force as the user's DefCal.cal.
void SaveDefaultCal(Session& session, AppServices& services);

// What Load Cal and Status says in demo mode: the file chosen (a path) is
// left unread and demonstration `set` (1 to 4) comes instead.
std::string DemoInsteadText(const std::string& chosen, int set);

void LoadCal_Click(Session& session, AppServices& services);
void SaveCal_Click(Session& session, AppServices& services);
void SaveStatus_Click(Session& session, AppServices& services);

// Brings the main window, the instrument and the calibration window in line
// with a state just loaded. park: rest the source after sending the plan;
// scheme: recolour the windows.
void ShowLoadedState(Session& session, AppServices& services, bool park, bool scheme);

// The frequency step as status panel 6 shows it: " CW", "59.9970 MHz" or
// "50.0000 kHz".
std::string StepPanelText(const Session& session);

inline constexpr const char* kLoadCalFilter =
    "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|sta_files(*.sta)|*.sta|";
inline constexpr const char* kSaveCalFilter = "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|";
inline constexpr const char* kSaveStatusFilter = "All Files (*.*)|*.*|sta_files(*.sta)|*.sta|";

} // namespace vesk
