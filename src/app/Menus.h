#pragma once

// The main window's menu items and set-up buttons that open the windows of
// other subsystems, each behind its guard.

namespace vesk {

struct Session;
class AppServices;

void SaveMeasurements_Click(Session& session, AppServices& services);
void LoadMeasFile_Click(Session& session, AppServices& services);
void CalKit_Click(Session& session, AppServices& services);
void SetColour_Click(Session& session, AppServices& services);
void HardwareID_Click(Session& session, AppServices& services);
void Diagnostics_Click(Session& session, AppServices& services);
void SaveEEPROM_Click(Session& session, AppServices& services);
void RestoreEEPROM_Click(Session& session, AppServices& services);
void SigGen_Click(Session& session, AppServices& services);
void SigGenUtility_Click(Session& session, AppServices& services); // "Signal Generator Utility"
void P1dB_Click(Session& session, AppServices& services);
void AMtoPMConversion_Click(Session& session, AppServices& services);
void CompareData_Click(Session& session, AppServices& services);
void UsersGuide_Click(Session& session, AppServices& services);
void About_Click(Session& session, AppServices& services);

void SetCal_Click(Session& session, AppServices& services);
void SetDisplay_Click(Session& session, AppServices& services);
void SetEnhancement_Click(Session& session, AppServices& services);
void SetMemory_Click(Session& session, AppServices& services);
void SetDomain_Click(Session& session, AppServices& services);
void Cursors_Click(Session& session, AppServices& services);
void LimiLines_Click(Session& session, AppServices& services);

// The About box's text.
inline constexpr const char* kAboutText =
    "VeskVNA 2 Control\rV2.11 Feb 19\rVeskworks\rLinux desktop edition";

} // namespace vesk
