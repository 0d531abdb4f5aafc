#pragma once

// The calibration's working records, in core since the state files read
// the kit paths as well as the calibration.

#include "core/ControlArray.h"
#include "core/MovingAver.h"
#include "core/PointArrays.h"
#include "core/records/CalKitState.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    // Raw transmissions that become terms only when Apply Cal solves: the
    // thru (tracking) and the isolation step's leakage (crosstalk). The load
    // steps' leakage is StdLoadS21/StdLoadS12 below.
    RatioArray StdThruS21, StdThruS12, StdIsoS21, StdIsoS12;
    // Leakage: the transmission while reflection standards terminate the
    // ports (a pair names the port-1 standard first).
    RatioArray StdOpenS21, StdShortS21, StdShortOpenS21, StdOpenShortS21, StdLoadS21,
        StdLoadShortS21, StdShortLoadS21;
    RatioArray StdOpenS12, StdShortS12, StdShortOpenS12, StdOpenShortS12, StdLoadS12,
        StdLoadShortS12, StdShortLoadS12;
};

using StandardTable = std::array<StandardTableRow, kStandardTableRows>;
using ThruTable = std::array<ThruTableRow, kStandardTableRows>;

// Everything one kit file holds.
struct KitFile {
    std::string Name = "New kit";
    bool Male = true;
    float ShortOffset = 0;                 // m
    double ShortDelay = 0;                 // s
    float OpenOffset = 0;                  // m
    double OpenDelay = 0;                  // s
    double C0 = 0, C1 = 0, C2 = 0, C3 = 0; // F, F/Hz, F/Hz^2, F/Hz^3
    double L = 0;                          // H
    double ShortLoss = 0, OpenLoss = 0;    // Gohm/s
    bool LoadData = false;
    StandardTable LoadTable{};
    bool ThruData = false;
    ThruTable Thru{};
    // The short/open flag; absent in a kit whose thru block is followed
    // directly by EOF.
    bool ShortOpenFlagRead = false;
    bool ShortOpenData = false;
    StandardTable ShortTable{}, OpenTable{};
};

// "NewCalKit" ("Cal Kit Editor"): a kit of its own, edited in boxes and
// saved as a kit file; the kit in use is never changed.
struct KitEditorState {
    bool Loaded = false;
    // Text1 name; Text2 open offset and Text11 short offset (mm); Text12 open
    // and Text13 short loss (Gohm/s); Text4..Text7 C0..C3; Text3 L (pH);
    // Text8 thru length (mm), Text9 thru loss (Gohm/s), Text10 loss
    // frequency (GHz) of the ideal thru model.
    enum TextBox : int {
        NameBox = 1,
        OpenOffsetBox = 2,
        InductanceBox = 3,
        C0Box = 4,
        C1Box = 5,
        C2Box = 6,
        C3Box = 7,
        ThruLengthBox = 8,
        ThruLossBox = 9,
        LossFreqBox = 10,
        ShortOffsetBox = 11,
        OpenLossBox = 12,
        ShortLossBox = 13,
    };
    Controls<TextBox, std::string, 14> Text{"",    "New kit", "0.0", "",  "0.0", "0.0", "0.0",
                                            "0.0", "5",       "2.0", "1", "0.0", "0.0", "0.0"};
    int SexOption = 2; // Option1 "Female", Option2 "Male"
    static constexpr int kSexOptions = 2;
    enum SexButton : int { FemaleOption = 1, MaleOption = 2 };
    // Check1 load data, Check2 thru data, Check3 "Use ideal Thru model",
    // Check4 short/open data.
    enum CheckBox : int {
        LoadDataCheck = 1,
        ThruDataCheck = 2,
        IdealThruCheck = 3,
        ShortOpenDataCheck = 4,
    };
    Controls<CheckBox, int, 5> Check{};
    KitFile EditorKit; // the values and the four tables
    bool LoadDataKept = false, ThruDataKept = false, ShortOpenDataKept = false;
    // The last Calculate: (GHz, dB) per row.
    std::vector<std::pair<double, double>> ThruLossPlot;
};

// "TDR_Freq_settings" ("TDR Sweep settings"): a harmonic sweep for the
// time-domain transform, start = step and stop = points x start.
struct TdrFreqSettingsState {
    int PointsOption = 2; // Option1 "512", Option2 "1024", Option3 "2048", Option4 "4096"
    static constexpr int kPointsOptions = 4;
    enum PointsButton : int {
        Points512Option = 1,
        Points1024Option = 2,
        Points2048Option = 3,
        Points4096Option = 4,
    };
    // Text1 start (MHz), Text2 stop (MHz), Text3 effective dielectric
    // constant, Text4 range (ns), Text5 distance to a reflection (m), Text6
    // resolution (ps).
    enum TextBox : int {
        StartBox = 1,
        StopBox = 2,
        DielectricBox = 3,
        RangeBox = 4,
        DistanceBox = 5,
        ResolutionBox = 6,
    };
    // The results are those "Calculate range" gives for the boxes' plan
    // (5.859375 MHz up, 1024 points, in air), so the window opens with the
    // figures of the plan it shows.
    Controls<TextBox, std::string, 7> Text{"",        "5.859375", "6000.0", "1.0",
                                           "170.667", "25.583",   "83.33"};
    double CalcStartFreq = 0, CalcStopFreq = 0; // Hz
    int CalcPoints = 0;
    bool RangeCalculated = false;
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
    // What the steps measured since the last Apply Cal (set when a step ends
    // without being abandoned): the thru, the isolation step (and whether it
    // was the enhanced one) and the leakage of a load step. Apply Cal builds
    // the crosstalk in force from these alone.
    bool ThruMeasured = false, IsoMeasured = false, IsoEnhanced = false, LoadLeakMeasured = false;
    // One moving average per averaged quantity of a step; created on first use.
    std::optional<MovingAver> CalAver1, CalAver2, CalAver3, CalAver4;
    // Where Apply Cal reaches things of higher layers: the "Cal complete: "
    // log line and the step buttons of the window. Unset ones do nothing.
    std::function<void()> WriteCalCompleteLog;
    std::function<void()> ResetCalStepButtons;
    // The calibration window was hidden (Close, the close box, Apply Cal):
    // the main window shows its "Sweep and Calibration" button again.
    std::function<void()> CalibrationClosed;
    // Shows a step window ("MatchCal", "ShortCal", "OpenCal", "ThruCalForm",
    // "TDR_Freq_settings", "Iso_Info") modally; returns when it is closed.
    std::function<void(const std::string&)> ShowModal;
    // The main window's display buttons follow DisplayMode.
    std::function<void()> UpdateDisplayButtons;
    // A step has started or ended: the windows on the screen show it at once
    // (the step runs inside its button's click).
    std::function<void()> StepStateChanged;

    TdrFreqSettingsState TdrFreqSettings;
    // The kit window: its load has run, and the kit files last chosen with
    // "Load P1 Kit" and "Load P2 Kit" (read again by every Apply).
    bool KitFormLoaded = false;
    std::string KitPathP1, KitPathP2;
    KitEditorState KitEditor;
};

} // namespace vesk
