#pragma once

// The signal generator, service and EEPROM windows' own names (see
// core/WindowNames.h for what a window's name is).

namespace vesk {

inline constexpr char kFreqGen[] = "FreqGen";
inline constexpr char kFreqGen2[] = "FreqGen2";
inline constexpr char kHardwareInfo[] = "HardwareInfo";
inline constexpr char kDiagnosticsTests[] = "DiagnosticsTests";
inline constexpr char kEepromBk[] = "EepromBk";
inline constexpr char kEepromRest[] = "EepromRest";

} // namespace vesk
