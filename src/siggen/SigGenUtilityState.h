#pragma once

#include "core/ControlArray.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

template <std::size_t N> constexpr std::array<bool, N> MakeAllTrue() {
    std::array<bool, N> a{};
    a.fill(true);
    return a;
}

// The window's lists and plan-file values.
struct SigGenUtilityState {
    bool ListRunning = false; // a list was started: closing re-programs the main plan
    bool ModulationOn = false;
    bool FreqPlanLoaded = false, LevelPlanLoaded = false, ComplexPlanLoaded = false;
    std::vector<double> PlanFrequencies; // Hz
    std::int32_t PlanPoints = 0;
    float PlanLevel = 0;
    std::int32_t PlanDwell = 0;
    std::vector<float> PlanLevels;
    std::int32_t LevelPlanPoints = 0;
    double LevelPlanFrequency = 0;
    std::int32_t LevelPlanDwell = 0;
    std::vector<float> ComplexPhases, ComplexLevels;
    std::int32_t ComplexPlanPoints = 0;
    double ComplexPlanFrequency = 0;
    std::int32_t ComplexPlanDwell = 0;
};

// The window's controls, by their numbers: Text1 .. Text24, Option1 ..
// Option12 (FM 1-3, sweep trigger 4-6, level-sweep trigger 7-9, AM 10-12),
// Check1 .. Check3, the Stop buttons' bold captions by command number, and
// the two status panels.
struct FreqGen2State {
    // Text1 .. Text24, by what each box holds (MHz, deg, dBm, kHz, us, %).
    enum TextBox : int {
        FrequencyBox = 1,
        FrequencyStepBox = 2,
        PhaseBox = 3,
        PhaseStepBox = 4,
        LevelBox = 5,
        LevelStepBox = 6,
        DeviationBox = 7,
        SweepStartBox = 8,
        SweepStopBox = 9,
        SweepStepBox = 10,
        SweepDwellBox = 11,
        HopFrequency1Box = 12,
        HopFrequency2Box = 13,
        HopDwellBox = 14,
        PhaseHopStepBox = 15,
        PhaseHopDwellBox = 16,
        HopLevel1Box = 17,
        HopLevel2Box = 18,
        LevelHopDwellBox = 19,
        LevelSweepStartBox = 20,
        LevelSweepStopBox = 21,
        LevelSweepStepBox = 22,
        LevelSweepDwellBox = 23,
        AmDepthBox = 24,
    };
    // Option1 .. Option12, three to a group.
    enum OptionButton : int {
        FmOff = 1,
        Fm400Hz = 2,
        Fm1kHz = 3,
        SweepFreeRun = 4,
        SweepRising = 5,
        SweepFalling = 6,
        LevelFreeRun = 7,
        LevelRising = 8,
        LevelFalling = 9,
        AmOff = 10,
        Am400Hz = 11,
        Am1kHz = 12,
    };
    // Check1 .. Check3 "Get plan from file" of the two sweeps and the complex sweep.
    enum PlanCheck : int { FreqPlanFile = 1, LevelPlanFile = 2, ComplexPlanFile = 3 };

    Controls<TextBox, std::string, 25> Text{
        "",         "1000.00", "10.00", "0.00",     "10.00",    "0.0", "0.5", "10.0", "1000.000",
        "2000.000", "10.00",   "100",   "1000.000", "1010.000", "100", "45",  "100",  "0.0",
        "-10.0",    "100",     "0.0",   "-10.0",    "1.0",      "100", "50"};
    Controls<TextBox, bool, 25> TextEnabled{MakeAllTrue<25>()};
    Controls<OptionButton, bool, 13> Option{false, true,  false, false, true,  false, false,
                                            true,  false, false, true,  false, false};
    Controls<PlanCheck, bool, 4> Check{};
    // Command1 .. Command22; the lists' Stop buttons are bold while their
    // list runs.
    enum CommandButton : int {
        SetFrequencyButton = 1,
        FrequencyUpButton = 2,
        FrequencyDownButton = 3,
        SetPhaseButton = 4,
        PhaseUpButton = 5,
        PhaseDownButton = 6,
        SetLevelButton = 7,
        LevelUpButton = 8,
        LevelDownButton = 9,
        CloseButton = 10,
        FreqSweepStartButton = 11,
        FreqSweepStopButton = 12,
        FreqHopStartButton = 13,
        FreqHopStopButton = 14,
        PhaseHopStartButton = 15,
        PhaseHopStopButton = 16,
        LevelHopStartButton = 17,
        LevelHopStopButton = 18,
        LevelSweepStartButton = 19,
        LevelSweepStopButton = 20,
        ComplexStartButton = 21,
        ComplexStopButton = 22,
    };
    Controls<CommandButton, bool, 23> StopBold{};
    std::string Panel1 = "Status: CW";
    std::string Panel2 = "Trg: Free run";
    SigGenUtilityState state;
};

} // namespace vesk
