#pragma once

#include "core/MovingAver.h"
#include "core/PointArrays.h"

#include <functional>
#include <optional>

namespace vesk {

// One complex raw ratio per plan point, real and imaginary parts apart.
struct RatioArray {
    PlanArray<double> Re = MakePlanArray<double>(), Im = MakePlanArray<double>();
};

// The averaged raw ratios of every measured calibration standard, as the
// point readers deliver them (S11 = b0/a0, S21 = b3/a0 forward; S22 = b3'/a3',
// S12 = b0'/a3' reverse). Never cleared: a step overwrites the points of the
// plan in force and leaves the rest as they were.
struct StandardData {
    // Reflections of the one-port standards.
    RatioArray StdLoadP1, StdLoadP2, StdShortP1, StdShortP2, StdOpenP1, StdOpenP2;
    RatioArray StdThruS11, StdThruS22; // with the thru connected
    RatioArray StdIsoS11, StdIsoS22;   // during the two-port isolation step
    // Leakage: the transmission while reflection standards terminate the
    // ports (a pair names the port-1 standard first).
    RatioArray StdOpenS21, StdShortS21, StdShortOpenS21, StdOpenShortS21, StdLoadS21,
        StdLoadShortS21, StdShortLoadS21;
    RatioArray StdOpenS12, StdShortS12, StdShortOpenS12, StdOpenShortS12, StdLoadS12,
        StdLoadShortS12, StdShortLoadS12;
};

// The calibration types of the calibration window's option buttons (the
// window record's CalTypeOption holds the option's number).
enum class CalType {
    S11,         // Option3 "S11"
    S21,         // Option4 "S21"
    S11S21,      // Option6 "S11 + S21"
    Insertable,  // Option5 "Insertable DUT(2 cal kits)"
    OneKit,      // Option7 "Non-insertable DUT (1 cal kit)"
    UnknownThru, // Option9 "Non-insertable DUT (unknown thru cal)"
};

// What the calibration window keeps besides its controls: the measured
// standards, the step flags and the moving averages of the steps.
struct CalibrationStore {
    StandardData Std;
    // Steps measured since the last reset of the step buttons.
    bool LoadDone = false, ShortDone = false, OpenDone = false, IsoDone = false, ThruDone = false;
    bool CalStepActive = false;     // a step is running (Apply Cal then aborts it)
    bool AbortCalRequested = false; // the running step is abandoned
    bool CalCommsError = false;     // a point record came short during a step
    bool ZoWarningDue = false;
    // One moving average per averaged quantity of a step; created on first use.
    std::optional<MovingAver> CalAver1, CalAver2, CalAver3, CalAver4;
    // Where Apply Cal reaches things of higher layers: the "Cal complete: "
    // log line and the step buttons of the window. Unset ones do nothing.
    std::function<void()> WriteCalCompleteLog;
    std::function<void()> ResetCalStepButtons;
};

} // namespace vesk
