#pragma once

// The calibration's windows' own names (see core/WindowNames.h for what a
// window's name is): the calibration window, its step windows, the kits.

namespace vesk {

inline constexpr char kCalibration[] = "Calibration";
inline constexpr char kMatchCal[] = "MatchCal";
inline constexpr char kShortCal[] = "ShortCal";
inline constexpr char kOpenCal[] = "OpenCal";
inline constexpr char kThruCalForm[] = "ThruCalForm";
inline constexpr char kIsoInfo[] = "Iso_Info";
inline constexpr char kCalKitForm[] = "CalKitForm";
inline constexpr char kNewCalKit[] = "NewCalKit";
inline constexpr char kTdrFreqSettings[] = "TDR_Freq_settings";

} // namespace vesk
