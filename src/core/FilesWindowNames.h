#pragma once

// The files' windows' own names (see core/WindowNames.h for what a window's
// name is).

namespace vesk {

inline constexpr char kSaveMeas[] = "SaveMeas";
inline constexpr char kLoadMeas[] = "LoadMeas";
inline constexpr char kCompareDataForm[] = "CompareDataForm";
inline constexpr char kP1dBForm[] = "P1dBForm";
inline constexpr char kAMtoPM[] = "AMtoPM";

} // namespace vesk
