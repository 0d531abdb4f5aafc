#pragma once

// Each window's own name, written once: its view's objectName, the name the
// host shows, hides and refreshes it by and the desktop registers it under,
// its row of the colour scheme, and what the procedures and the tests ask
// for. (A window's caption is another text, its view's windowTitle.)

namespace vesk {

// The main window.
inline constexpr char kForm1[] = "Form1";

// Calibration: the calibration window, its step windows, the kits.
inline constexpr char kCalibration[] = "Calibration";
inline constexpr char kMatchCal[] = "MatchCal";
inline constexpr char kShortCal[] = "ShortCal";
inline constexpr char kOpenCal[] = "OpenCal";
inline constexpr char kThruCalForm[] = "ThruCalForm";
inline constexpr char kIsoInfo[] = "Iso_Info";
inline constexpr char kCalKitForm[] = "CalKitForm";
inline constexpr char kNewCalKit[] = "NewCalKit";
inline constexpr char kTdrFreqSettings[] = "TDR_Freq_settings";

// The set-up windows.
inline constexpr char kDisplayPara[] = "DisplayPara";
inline constexpr char kEnhancePara[] = "EnhancePara";
inline constexpr char kMemoryPara[] = "MemoryPara";
inline constexpr char kMarkersSet[] = "MarkersSet";
inline constexpr char kNewLimitsSet[] = "NewLimitsSet";
inline constexpr char kTdrOpts[] = "TDR_Opts";

// The graph's windows.
inline constexpr char kAdjMarkers[] = "AdjMarkers";
inline constexpr char kColours[] = "Colours";
inline constexpr char kLabelGraphics[] = "LabelGraphics";

// The files' windows.
inline constexpr char kSaveMeas[] = "SaveMeas";
inline constexpr char kLoadMeas[] = "LoadMeas";
inline constexpr char kCompareDataForm[] = "CompareDataForm";
inline constexpr char kP1dBForm[] = "P1dBForm";
inline constexpr char kAMtoPM[] = "AMtoPM";

// The signal generator, service and EEPROM windows.
inline constexpr char kFreqGen[] = "FreqGen";
inline constexpr char kFreqGen2[] = "FreqGen2";
inline constexpr char kHardwareInfo[] = "HardwareInfo";
inline constexpr char kDiagnosticsTests[] = "DiagnosticsTests";
inline constexpr char kEepromBk[] = "EepromBk";
inline constexpr char kEepromRest[] = "EepromRest";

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

} // namespace vesk
