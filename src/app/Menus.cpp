#include "app/Menus.h"

#include "app/AppServices.h"
#include "app/RunControl.h"

#include "core/AppState.h"
#include "core/CalState.h"
#include "core/CalibrationWindowNames.h"
#include "core/DisplayState.h"
#include "core/EnhanceState.h"
#include "core/FileErrors.h"
#include "core/FilesWindowNames.h"
#include "core/GraphWindowNames.h"
#include "core/SParams.h"
#include "core/SetupWindowNames.h"
#include "core/SigGenWindowNames.h"
#include "core/SweepState.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"

#include <exception>
#include <filesystem>
#include <stdexcept>

namespace vesk {

namespace {

bool Idle(const Session& s) {
    return s.sweepControl.SweepIdle && !s.sweepControl.SweepRunning;
}

void Refuse(Session& s, const char* text, const char* caption) {
    s.host.MsgBox(text, caption, MsgButtons::OK, MsgIcon::Exclamation);
}

// An S21 calibration the amplifier tests can use.
bool HasS21Cal(const Session& s) {
    const CalibrationState& c = s.calibration;
    return c.CalS21 || (c.Cal12Term && !c.CalUnknownThru) || c.CalS11S21;
}

void OpenSetUp(Session& s, AppServices& services, const char* button, const char* window) {
    SetButtonColour(s, button, true);
    services.ShowModeless(window);
}

} // namespace

void SaveMeasurements_Click(Session&, AppServices& services) {
    services.ShowModal(kSaveMeas);
}

void LoadMeasFile_Click(Session& s, AppServices& services) {
    if (s.zo.ConvertZoOn) {
        s.host.MsgBox("Switch off System Zo Conversion (Enhancement) before loading data.",
                      "Load Data", MsgButtons::OK, MsgIcon::Information);
        return;
    }
    services.ShowModeless(kLoadMeas);
}

void CalKit_Click(Session&, AppServices& services) {
    services.ShowModeless(kCalKitForm);
}

void SetColour_Click(Session&, AppServices& services) {
    services.ShowModeless(kColours);
}

void HardwareID_Click(Session& s, AppServices& services) {
    if (!s.sweepControl.SweepIdle) return Refuse(s, "Stop Sweep First", "VNA Hardware Info");
    services.ShowModeless(kHardwareInfo);
}

void Diagnostics_Click(Session& s, AppServices& services) {
    if (!Idle(s)) return Refuse(s, "Stop Measurement First", "Diagnostic Tests");
    if (!s.sweepPlan.SweepLoaded) return Refuse(s, "Set Sweep First", "Diagnostic Tests");
    services.ShowModal(kDiagnosticsTests);
}

namespace {
void Eeprom(Session& s, AppServices& services, const char* caption, const char* window) {
    if (s.usbLink.DemoModeOn) {
        s.host.MsgBox("This function is not available in demo mode.");
        return;
    }
    if (!Idle(s)) return Refuse(s, "Stop Sweep First", caption);
    services.ShowModal(window);
}
} // namespace

void SaveEEPROM_Click(Session& s, AppServices& services) {
    Eeprom(s, services, "BackUp EEPROM", kEepromBk);
}

void RestoreEEPROM_Click(Session& s, AppServices& services) {
    Eeprom(s, services, "Restore EEPROM", kEepromRest);
}

void SigGen_Click(Session& s, AppServices& services) {
    if (!Idle(s)) return Refuse(s, "Stop Sweep First", "Signal Generator");
    services.ShowModal(kFreqGen);
}

// The signal generator utility, with the guard of the signal generator.
void SigGenUtility_Click(Session& s, AppServices& services) {
    if (!Idle(s)) return Refuse(s, "Stop Sweep First", "Signal Generator");
    services.ShowModal(kFreqGen2);
}

void P1dB_Click(Session& s, AppServices& services) {
    if (!Idle(s)) return Refuse(s, "Stop Sweep First", "P1dB Test");
    if (!HasS21Cal(s))
        return Refuse(s,
                      s.calibration.CalUnknownThru
                          ? "No S21 Calibration (Unknown Thru' cal not supported)"
                          : "No S21 Calibration",
                      "P1dB Test");
    services.ShowModal(kP1dBForm);
}

void AMtoPMConversion_Click(Session& s, AppServices& services) {
    if (!Idle(s)) return Refuse(s, "Stop Sweep First", "AM to PM Test");
    if (!HasS21Cal(s)) return Refuse(s, "No S21 Calibration", "AM to PM Test");
    services.ShowModal(kAMtoPM);
}

void CompareData_Click(Session& s, AppServices& services) {
    for (int ch = 1; ch <= 4; ++ch) {
        const DisplayRecord& d = s.display.Channel[ch];
        if (!d.MemValid || d.MemParam != kSParamNames[std::size_t(ch - 1)]) {
            s.host.MsgBox("This utility requires display 1 (top left) to be set to S11, display 2 "
                          "(top right) to S21, display 3 to S12 and 4 to S22");
            return;
        }
    }
    services.ShowModeless(kCompareDataForm);
}

void UsersGuide_Click(Session& s, AppServices& services) {
    const std::string path = s.paths.ProgramDir + "/UsersManual.pdf";
    try {
        // The desktop opens any path without complaint: a missing guide is
        // told here.
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            throw std::runtime_error("File not found: " + ShownFileName(path));
        services.ShellOpen(path);
    } catch (const std::exception& e) {
        s.host.MsgBox(e.what(), "Users Manual", MsgButtons::OK, MsgIcon::Exclamation);
    }
}

void About_Click(Session& s, AppServices&) {
    s.host.MsgBox(kAboutText, "VeskVNA 2 Control", MsgButtons::OK, MsgIcon::Information);
}

void SetCal_Click(Session& s, AppServices& services) {
    if (Idle(s)) {
        SetButtonColour(s, "SetCal", true);
        services.ShowModal(kCalibration);
        return;
    }
    // Stop the loop as STOP does; it opens the calibration window when it ends.
    s.sweepControl.SweepRunning = false;
    s.form1.TriggerButtonsEnabled = true;
    SetButtonColour(s, "StartMeasurement", false);
    SetButtonColour(s, "StopMeasurement", true);
    SetButtonColour(s, "SetCal", true);
    s.sweepControl.OpenCalAfterStop = true;
}

void SetDisplay_Click(Session& s, AppServices& services) {
    s.host.SetTimerEnabled(TimerId::Timer1, false);
    OpenSetUp(s, services, "SetDisplay", kDisplayPara);
}

void SetEnhancement_Click(Session& s, AppServices& services) {
    OpenSetUp(s, services, "SetEnhancement", kEnhancePara);
}

void SetMemory_Click(Session& s, AppServices& services) {
    OpenSetUp(s, services, "SetMemory", kMemoryPara);
}

void SetDomain_Click(Session& s, AppServices& services) {
    OpenSetUp(s, services, "SetDomain", kTdrOpts);
}

void Cursors_Click(Session& s, AppServices& services) {
    OpenSetUp(s, services, "Cursors", kMarkersSet);
}

void LimiLines_Click(Session& s, AppServices& services) {
    OpenSetUp(s, services, "LimiLines", kNewLimitsSet);
}

} // namespace vesk
