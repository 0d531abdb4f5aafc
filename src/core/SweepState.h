#pragma once

#include "core/PointArrays.h"

#include <cstdint>
#include <string>

namespace vesk {

// The plan and acquisition settings. Frequencies in Hz, levels in dBm.
struct SweepPlan {
    double StartFreq = 300e3;
    double StopFreq = 6e9;
    double StepFreq = 0;
    double CentreFreq = 0;
    double SpanFreq = 0;
    std::int32_t NumPoints = 101; // 1 to 10,001
    double Port1Level = 0;
    bool CWMode = false;
    double CWTime = 0.5;            // dwell per point, 0.5 to 65 ms
    std::int32_t BandwidthIndex = 0; // 0 (140 kHz) to 10 (10 Hz)
    std::int32_t AverageCount = 1;   // 1 to 255
    std::int32_t TriggerMode = 0;    // 0 auto, 1 +ext, 2 -ext, 4 manual
    std::int32_t InstrumentTriggerMode = 0;
    double FreqUnit = 1e6;           // entry unit: 1e6 for MHz, 1e3 for kHz
    bool SweepLoaded = false;        // the instrument holds this plan
    bool AverageWasReset = false;
    bool SmoothingOn = false;
    std::int16_t SmoothingPercent = 0; // aperture, 0 to 10 % of the points
    std::int16_t LevelSetting2 = 0;
    std::int16_t ExtraSynthSettling = 0; // 0 to 255
    std::string SweepStatusText = "Sweep Off";
};

// Run-time flags of the loops and the main window.
struct SweepControl {
    bool SweepRunning = false;
    bool SweepIdle = true;
};

inline constexpr int kMaxPoints = kMaxPlanPoints;

} // namespace vesk
