#pragma once

#include <array>
#include <string>

namespace vesk {

struct Session;

inline constexpr const char* kHardwareInfoWindow = "HardwareInfo";
inline constexpr const char* kHardwareInfoCaption = "Hardware Info";
// Identity record 1 of the Q6 model (with its trailing blank) and the name
// it is shown as.
inline constexpr const char* kQ6ModelRecord = "VK24-10-07 ";
inline constexpr const char* kQ6ModelName = "VeskVNA Q6";

// The identity records as read, indexed 1 to 15 (element 0 unused); record
// 10 holds the firmware's version reply.
using IdentityRecords = std::array<std::string, 16>;

// The Hardware Information text: 13 lines, each ended by CR LF, the records
// shown byte for byte (a short record only shortens its own line). Record 1
// is shown as the model name when it is the Q6 drawing number.
std::string HardwareIdentityText(const IdentityRecords& records);

// Reads the 15 identity records and the firmware version from the
// instrument into session.windows.HardwareInfo.Text1 (Form_Load and
// "Refresh"). Does nothing in demo mode, where the start-up wrote the text.
// A silent instrument after any record shows "No Response" and leaves the
// text as it was; Timer1 runs again either way. True when the text was
// rewritten.
bool HardwareInfo_Refresh(Session& session);
// "Close".
void HardwareInfo_Close(Session& session);

} // namespace vesk
