#pragma once

// "EnhancePara" ("Enhancement Set Up"): averaging, smoothing, IF bandwidth,
// port-1 level, CW dwell, extra settling, the reference plane of the active
// channel, de-embedding and the system impedance. Works on the window's
// record (WindowStates::EnhancePara); Apply copies it into the shared
// records and sends the instrument settings at once when no loop runs.

#include <array>

namespace vesk {

struct Session;

inline constexpr std::array<const char*, 11> kBandwidthNames{
    "140kHz", "70kHz", "35kHz", "15kHz", "10kHz", "5kHz", "1kHz", "500Hz", "100Hz", "50Hz", "10Hz"};
inline constexpr std::array<const char*, 4> kRefPlaneUnitNames{"cm", "mm", "ns", "ps"};

// The load (once): boxes from the records, first bandwidth, "mm", the active
// channel's plane, de-embedding off.
void EnhanceParaLoad(Session& session);
// "Apply", in its fixed order of steps.
void ApplyEnhance(Session& session);
// "De-embed on" (Option1) and "De-embed off" (Option2).
void DeembedOn_Click(Session& session);
void DeembedOff_Click(Session& session);
// "Close" and the close box: hidden, SetEnhancement unhighlighted.
void CloseEnhancePara(Session& session);
// The aperture of the trace smoothing in points for a percentage of the
// plan: at least 1, an even aperture above 3 one less.
int SmoothingPoints(int percent, int points);

} // namespace vesk
