#pragma once

// The graph's windows' own names (see core/WindowNames.h for what a window's
// name is).

namespace vesk {

inline constexpr char kAdjMarkers[] = "AdjMarkers";
inline constexpr char kColours[] = "Colours";
inline constexpr char kLabelGraphics[] = "LabelGraphics";

} // namespace vesk
