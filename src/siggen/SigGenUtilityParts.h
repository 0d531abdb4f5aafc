#pragma once

// The parts of the signal generator utility (siggen/SigGenUtility.h) that its
// files share, for those files alone: each part is described where it is
// defined.
//   SigGenUtility.cpp       the window's events and the operations others use
//   SigGenUtilityCommon.cpp limits, boxes, option groups, plan-memory writes, level checks
//   SigGenCW.cpp            the CW output's frequency (in its limits), phase and level, the close
//   SigGenModulation.cpp    the FM and AM lists
//   SigGenLists.cpp         frequency, level, phase and complex sweeps and hops, and the
//                           checks of their entries
//   SigGenPlanReaders.cpp   the plan files
//   SigGenAutomation.cpp    the automation library's eight operations

#include "siggen/SigGenPlanFile.h"
#include "siggen/SigGenUtilityState.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

struct Session;

namespace sigutil {

inline constexpr double kListIfOffsetHz = 1337500; // LO above each list entry, as in a sweep
inline constexpr const char* kPlanFilter = "All Files (*.*)|*.*|data_files(*.dat)|*.dat|";
inline constexpr const char* kDwellBox = "Dwell time must be between 26 and 65500 us.";
inline constexpr const char* kMaxLevelBox = "Maximum level is +3 dBm above 4GHz";
inline constexpr int kMinDwellUs = 26, kMaxDwellUs = 65500;

// The limits that differ between the desktop window and the automation
// library's copy.
struct Limits {
    double setFreqMaxHz; // Set frequency and its steps
    const char* setFreqBox;
    double levelFreqMaxHz; // Set level, its steps and FM
    const char* levelFreqBox;
    float levelMax;          // level entry
    double sweepStartMaxMHz; // MHz, the frames' frequency limits
    double sweepStopMaxMHz;
    double hopMaxMHz;
    double levelHopMaxMHz;
    double levelSweepMaxMHz;
    double amMaxMHz;
    double planFrequencyMaxMHz;
    bool waitAck; // after each plan-memory write
};

// SigGenUtilityCommon.cpp
bool IsServer(const Session& s);
const Limits& LimitsOf(const Session& s);
void Timer1(Session& s, bool on);
void Box(Session& s, const std::string& text);
void SigGenBox(Session& s, const std::string& text);
std::string MHzText(double hz);
std::int32_t WholeAbs(const std::string& text);
void StopsNormal(FreqGen2State& w, std::initializer_list<int> commands);
void StopBold(FreqGen2State& w, int bold, std::initializer_list<int> normal);
void MarkSelected(FreqGen2State& w, int n);
void SelectOption(Session& s, FreqGen2State& w, int n);
void ClearCheck(Session& s, FreqGen2State& w, int n);
void PlanWrite(Session& s, std::int32_t address, const std::string& data);
std::string Word2(std::int32_t v);
float LevelEntry(Session& s, FreqGen2State& w, int box, double hz, float max);
float HeldLevel(float level, double hz);
void FreeRunTriggers(Session& s, FreqGen2State& w);

// SigGenCW.cpp
double SetFrequencyLimits(Session& s, double hz, double maxHz, const char* maxBox);
void SetFrequency(Session& s, FreqGen2State& w);
void FrequencyStep(Session& s, FreqGen2State& w, bool up);
void SetPhase(Session& s, FreqGen2State& w);
void PhaseStep(Session& s, FreqGen2State& w, bool up);
double LevelFrequency(Session& s, FreqGen2State& w, double hz);
void SetLevel(Session& s, FreqGen2State& w);
void LevelStep(Session& s, FreqGen2State& w, bool up);
void Close(Session& s, FreqGen2State& w, bool titleBar);

// SigGenModulation.cpp
void DropFreqPlanBoxes(FreqGen2State& w);
void DropLevelPlanBoxes(FreqGen2State& w);
void FMStart(Session& s, FreqGen2State& w, int n, int code, const char* status);
void AMStart(Session& s, FreqGen2State& w, int n, int code, const char* status);
void ModulationOff(Session& s, FreqGen2State& w, bool am);

// SigGenLists.cpp
std::string ListRefusal(const std::vector<double>& hz, std::size_t n,
                        const std::vector<std::int32_t>& lines = {});
void ModulationShownOff(FreqGen2State& w);
void ListStarted(FreqGen2State& w);
void FreqSweepStart(Session& s, FreqGen2State& w);
void FreqHopStart(Session& s, FreqGen2State& w);
void FreqListStop(Session& s, FreqGen2State& w, bool sweep);
void LevelHopStart(Session& s, FreqGen2State& w);
void LevelSweepStart(Session& s, FreqGen2State& w);
void LevelListStop(Session& s, FreqGen2State& w, bool sweep);
void PhaseHopStart(Session& s, FreqGen2State& w);
void PhaseHopStop(Session& s, FreqGen2State& w);
void ComplexStart(Session& s, FreqGen2State& w);
void ComplexStop(Session& s, FreqGen2State& w);

// SigGenPlanReaders.cpp
struct ReaderTexts {
    const char* tooFew; // "" reads silently
    const char* error;
};
std::optional<std::string> ReadText(const std::string& path, std::string* failure = nullptr);
std::optional<SigGenPlan> ReadPlan(Session& s, const std::string& path, SigGenPlanKind kind,
                                   const SigGenPlanHeader& held, const ReaderTexts& texts);
std::vector<float> Floats(const std::vector<double>& v);
SigGenPlanHeader HeldFreqPlan(const SigGenUtilityState& st);
SigGenPlanHeader HeldLevelPlan(const SigGenUtilityState& st);
void TakeFreqPlan(SigGenUtilityState& st, const SigGenPlan& plan);
void TakeLevelPlan(SigGenUtilityState& st, const SigGenPlan& plan);

} // namespace sigutil
} // namespace vesk
