#pragma once

#include "core/PointArrays.h"

#include <array>
#include <cstdint>
#include <string>

namespace vesk {

// The default plan: 101 points from 300 kHz to 6 GHz. What follows from its
// ends and points is worked out from them, so that changing one changes all.
inline constexpr int kDefaultPoints = 101;
inline constexpr double kDefaultStartHz = 300e3;
inline constexpr double kDefaultStopHz = 6e9;
inline constexpr double kDefaultSpanHz = kDefaultStopHz - kDefaultStartHz;
inline constexpr double kDefaultCentreHz = (kDefaultStartHz + kDefaultStopHz) / 2;
inline constexpr double kDefaultStepHz = kDefaultSpanHz / (kDefaultPoints - 1);

// The top of the instrument's range (Hz, and in MHz where its texts and
// boxes count in MHz). No plan's point lies above kPlanTopHz: the stop of a
// plan the automation library sets, the time domain's plan, the amplifier
// tests' frequency and the signal generator's CW output stop there. The
// automation library takes a single frequency as an argument up to
// kArgumentTopHz (a point to find, a test frequency, the signal generator's
// outputs and plan entries); the plan in force or the output's own range then
// bound it further.
inline constexpr double kPlanTopHz = 6.01e9;
inline constexpr double kPlanTopMHz = kPlanTopHz / 1e6;
inline constexpr double kArgumentTopHz = 6.08e9;
inline constexpr double kArgumentTopMHz = kArgumentTopHz / 1e6;

// The point counts a plan is chosen from: the calibration window's list
// (PntsCombo), entries 0 to 18; the four time-domain counts show "(TD)" there.
inline constexpr std::array<int, 19> kSweepPoints = {51,   101,  201,  401,  512,  801,  1001,
                                                     1024, 2001, 2048, 3001, 4001, 4096, 5001,
                                                     6001, 7001, 8001, 9001, 10001};

// The plan and acquisition settings. Frequencies in Hz, levels in dBm.
struct SweepPlan {
    // The frequency of point `pointFrom1` (Hz): point 1 is StartFreq, each
    // next one StepFreq above. A 0-based index i is point i + 1.
    double FreqOfPoint(std::int32_t pointFrom1) const {
        return StartFreq + (pointFrom1 - 1) * StepFreq;
    }

    double StartFreq = kDefaultStartHz;
    double StopFreq = kDefaultStopHz;
    double StepFreq = 0;
    double CentreFreq = 0;
    double SpanFreq = 0;
    std::int32_t NumPoints = kDefaultPoints; // 1 to 10,001
    double Port1Level = 0;
    bool CWMode = false;
    double CWTime = 0.5;             // dwell per point, 0.5 to 65 ms
    std::int32_t BandwidthIndex = 0; // 0 (140 kHz) to 10 (10 Hz)
    std::int32_t AverageCount = 1;   // 1 to 255
    std::int32_t TriggerMode = 0;    // 0 auto, 1 +ext, 2 -ext, 4 manual
    std::int32_t InstrumentTriggerMode = 0;
    double FreqUnit = 1e6;    // entry unit: 1e6 for MHz, 1e3 for kHz
    bool SweepLoaded = false; // the instrument holds this plan
    bool AverageWasReset = false;
    bool SmoothingOn = false;
    std::int16_t SmoothingPercent = 0; // aperture, 0 to 10 % of the points
    std::int16_t LevelSetting2 = 0;
    std::int16_t ExtraSynthSettling = 0; // 0 to 255
    // Requests that a running loop applies between two sweeps.
    std::int32_t AverageRequest = 1;   // averages asked for, 1 to 255
    double CWTimeRequest = 0.5;        // dwell asked for, ms
    std::int32_t BandwidthRequest = 0; // IF bandwidth index asked for, 0 to 10
    double SavedCWTime = 0.5;          // dwell in force before a calibration step, ms
    std::int16_t LevelRequest = 1;     // argument of the next port-1 level command
    // Per plan point: non-zero where the point lies at or below 900 kHz, so
    // its receivers arrive as raw sample blocks.
    PlanArray<std::int16_t> LowFreqFlags = MakePlanArray<std::int16_t>();
    // Sent after every plan upload: element 0 with "YA" (always 0 here),
    // element 1 with "Y9" (1 = return to the plan's start after each sweep).
    std::array<std::int16_t, 2> SweepOptions{};
    enum SweepOptionIndex : std::size_t { SweepOptionYA = 0, ReturnToStartOption = 1 };
    // A single-point upload (signal generator, diagnostics) wrote into the
    // plan memory of the loaded plan; SweepLoaded was cleared with it and the
    // plan must be loaded again before it is measured.
    bool SweepOverwritten = false;
    std::string SweepStatusText = "Sweep Off";
    // Whether the points lie a step apart, so a frequency's point and a
    // phase slope can be worked out: not before the first plan (step 0),
    // nor on a one-point plan.
    bool HasStep() const { return StepFreq > 0; }
};

// Run-time flags of the loops and the main window.
struct SweepControl {
    bool SweepRunning = false;
    bool SweepIdle = true;
    // Points of the current sweep already processed (the index of the next
    // point to read): the S11 loop's, the S21 loop's, and the S11+S21 and
    // two-port loops'.
    std::int32_t S11PointIndex = 0, S21PointIndex = 0, PointIndex = 0;
    // The Average button: AverageOff while it is off, AverageOn while
    // averaging is switched on (always opposite).
    bool AverageOff = true, AverageOn = false;
    // Changes asked for while a loop runs, applied between two sweeps.
    bool AverageChangePending = false, AverageOffPending = false;
    bool BandwidthChangePending = false, LevelChangePending = false;
    bool OpenCalAfterStop = false; // open the calibration window when the loop ends
    bool PeriodicTick = false;     // raised by Timer1, cleared after each sweep
    bool RedrawDue = false;        // raised by Timer4 every 300 ms while sweeping
    bool ExitRequested = false;    // Exit was chosen while a loop ran
    bool SigGenActive = false;     // the signal generator left Timer1 off
    std::int16_t Timer1Ticks = 0;  // Timer1 ticks since the defaults (10 s, then 60 s)
    bool TextEntryActive = false;  // text is being typed onto the graph
};

inline constexpr int kMaxPoints = kMaxPlanPoints;

} // namespace vesk
