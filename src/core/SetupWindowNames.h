#pragma once

// The set-up windows' own names (see core/WindowNames.h for what a window's
// name is).

namespace vesk {

inline constexpr char kDisplayPara[] = "DisplayPara";
inline constexpr char kEnhancePara[] = "EnhancePara";
inline constexpr char kMemoryPara[] = "MemoryPara";
inline constexpr char kMarkersSet[] = "MarkersSet";
inline constexpr char kNewLimitsSet[] = "NewLimitsSet";
inline constexpr char kTdrOpts[] = "TDR_Opts";

} // namespace vesk
