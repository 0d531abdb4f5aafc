#pragma once

#include "instrument/Identity.h"

#include <string>

namespace vesk {

struct Session;

inline constexpr const char* kHardwareInfoCaption = "Hardware Info";
// Reads the 15 identity records and the firmware version from the
// instrument into session.windows.HardwareInfo.Text1 (Form_Load and
// "Refresh"). Does nothing in demo mode, where the start-up wrote the text.
// A silent instrument after any record shows "No Response" and leaves the
// text as it was; Timer1 runs again either way. True when the text was
// rewritten.
bool HardwareInfo_Refresh(Session& session);
// "Close".
void HardwareInfo_Close(Session& session);
// What the window says beside the records: in demo mode that they are the
// demonstration's and that Refresh reads nothing; empty otherwise.
std::string HardwareInfoNote(const Session& session);

} // namespace vesk
