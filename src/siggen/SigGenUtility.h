#pragma once

// The signal generator utility ("FreqGen2", "Signal generator utility"): the
// CW output with its frequency, phase and level steps, FM and AM lists,
// frequency sweeps and hops, level sweeps and hops, the phase hop, the
// complex (phase and level) sweep and the plan files they may take their
// lists from. Everything is instrument traffic; nothing is measured.
//
// The automation library carries a copy of the window (the session's link
// flavour Server) with its own limits (6.08 GHz, +10 dBm), no Timer1, no
// acknowledgement waits after its plan-memory writes, and eight operations
// that take their values as arguments (the Go... functions and two plan
// readers below), which no method of the library calls.

#include "siggen/SigGenPlanFile.h"
#include "siggen/SigGenUtilityState.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

struct Session;

// Plan memory of the lists: entries from word 1024, one-point plans 14 words
// apart, complex records 4 apart; the band-change list from 130080.
inline constexpr std::int32_t kSigGenListAddress = 1024;
inline constexpr std::int32_t kSigGenListSpacing = 14;
inline constexpr std::int32_t kBandChangeAddress = 130080;

// --- Window events ---------------------------------------------------------
void FreqGen2_Load(Session& s, FreqGen2State& w);
// A click on CommandN (1 to 22), OptionN (1 to 12) or CheckN (1 to 3; the
// box's new tick given).
void FreqGen2_Command(Session& s, FreqGen2State& w, int n);
void FreqGen2_Option(Session& s, FreqGen2State& w, int n);
void FreqGen2_Check(Session& s, FreqGen2State& w, int n, bool ticked);
// The title-bar close: the window stays loaded, the lists are stopped and
// the main plan re-programmed.
void FreqGen2_QueryUnload(Session& s, FreqGen2State& w);

// Used by the other operations.
// The CW point at hz and levelDbm (written into Port1Level), then the ready
// check and "YI"; Port1Level gets keptPort1Level back when the instrument
// answered. False, with "No Response", when it did not.
bool ProgramCWPointTo(Session& s, double hz, float levelDbm, double keptPort1Level);
void RestoreCW(Session& s, FreqGen2State& w);
// The band number of a list frequency (6 from 4 GHz down to 0 below 300 kHz).
std::int32_t SigGenBand(double hz);
void LoadBandChangeList(Session& s, FreqGen2State& w);
// The phase word of p degrees (16384 = 360) at a CW frequency in MHz: above
// 125 MHz divided by the band factor of the output divider.
std::int32_t SigGenPhaseWord(double degrees, double cwMHz);
// The levels of one AM period of n points (dBm), at carrier P dBm, depth m %.
std::vector<float> AMLevels(double hz, float carrierDbm, float depthPercent, int n);

// Plan files: read `path` ("" asks with the file dialog) into the state when
// it is a valid plan of the reader's kind; a failed read leaves the state's
// plan as it was. The boxes are the window's ("Too few sweep points." ...).
bool ReadFreqPlan(Session& s, FreqGen2State& w, const std::string& path = {});
bool ReadLevelPlan(Session& s, FreqGen2State& w, const std::string& path = {});
bool ReadComplexPlan(Session& s, FreqGen2State& w, const std::string& path);

// --- The automation library's copy: its eight operations ------------------
bool ReadFreqPlan2(Session& s, FreqGen2State& w, const std::string& path);
std::string GoSigGenFHop(Session& s, FreqGen2State& w, double f1MHz, double f2MHz, float level,
                         std::int32_t dwellUs, const std::string& onOff);
std::string GoSigGenPhHop(Session& s, FreqGen2State& w, std::int32_t phase1, std::int32_t phase2,
                          std::int32_t dwellUs, const std::string& onOff);
std::string GoSigGenLevelHop(Session& s, FreqGen2State& w, double fMHz, float level1, float level2,
                             std::int32_t dwellUs, const std::string& onOff);
std::string GoSigGenFreqSweep(Session& s, FreqGen2State& w, const std::string& onOff);
std::string GoSigGenLevSweep(Session& s, FreqGen2State& w, const std::string& onOff);
std::string GoSigGenCplxSweep(Session& s, FreqGen2State& w, const std::string& onOff);
// Its silent level-plan reader (no dialog, no boxes).
bool ReadLevelPlanFile(Session& s, FreqGen2State& w, const std::string& path);

} // namespace vesk
