#pragma once

#include <array>
#include <string>

namespace vesk {

struct Session;

// "TDR_Freq_settings" ("TDR Sweep settings"): a harmonic sweep for the
// time-domain transform, start = step and stop = points x start.
struct TdrFreqSettingsState {
    int PointsOption = 2; // Option1 "512", Option2 "1024", Option3 "2048", Option4 "4096"
    // Text1 start (MHz), Text2 stop (MHz), Text3 effective dielectric
    // constant, Text4 range (ns), Text5 distance (m), Text6 resolution (ps).
    std::array<std::string, 7> Text{"", "5.859375", "6000.0", "1.0", "125.0", "37.475", "122.0"};
    double CalcStartFreq = 0, CalcStopFreq = 0; // Hz
    int CalcPoints = 0;
    bool RangeCalculated = false;
};

// "Calculate range": the plan from the start and the point count, with the
// time range (also into TdSpan), the distance and the resolution.
void TdrCalculateRange(Session& session);
// "Apply parameters to calibration window": the last calculated plan into
// the calibration window's plan boxes and point list (nothing is applied).
void TdrApplyToCalibration(Session& session);
// "Exit" and the close box: "TDR Opts" shows the button colour again.
void TdrExit(Session& session);

} // namespace vesk
