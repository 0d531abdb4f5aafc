// What the signal generator utility's files share: its limits, boxes,
// option groups, plan-memory writes and the checks of levels.

#include "siggen/SigGenUtility.h"
#include "siggen/SigGenUtilityParts.h"

#include "core/Host.h"
#include "core/NumberText.h"
#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileRead.h"
#include "instrument/Commands.h"
#include "instrument/FMPlan.h"
#include "instrument/Levels.h"
#include "instrument/PlanState.h"
#include "instrument/PlanUpload.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "siggen/SigGen.h"
#include "siggen/SigGenUtilityState.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vesk {

using enum FreqGen2State::TextBox;
using enum FreqGen2State::OptionButton;
using enum FreqGen2State::PlanCheck;
using enum FreqGen2State::CommandButton;

namespace sigutil {

bool IsServer(const Session& s) {
    return s.usbLink.flavour == LinkFlavour::Server;
}

const Limits& LimitsOf(const Session& s) {
    static const Limits desktop{.setFreqMaxHz = kPlanTopHz,
                                .setFreqBox = "Value > 6.01GHz not allowed",
                                .levelFreqMaxHz = 8.192e9,
                                .levelFreqBox = "Value > 8.192GHz not allowed",
                                .levelMax = 6.0f,
                                .sweepStartMaxMHz = 8190,
                                .sweepStopMaxMHz = 8192,
                                .hopMaxMHz = 8192,
                                .levelHopMaxMHz = 8192,
                                .levelSweepMaxMHz = 8190,
                                .amMaxMHz = 8192,
                                .planFrequencyMaxMHz = 8192,
                                .waitAck = true};
    static const Limits server{.setFreqMaxHz = kArgumentTopHz,
                               .setFreqBox = "Value > 6.08 GHz not allowed",
                               .levelFreqMaxHz = kArgumentTopHz,
                               .levelFreqBox = "Value > 6.08 GHz not allowed",
                               .levelMax = 10.0f,
                               .sweepStartMaxMHz = kArgumentTopMHz,
                               .sweepStopMaxMHz = kArgumentTopMHz,
                               .hopMaxMHz = kArgumentTopMHz,
                               .levelHopMaxMHz = kArgumentTopMHz,
                               .levelSweepMaxMHz = kArgumentTopMHz,
                               .amMaxMHz = kArgumentTopMHz,
                               .planFrequencyMaxMHz = kArgumentTopMHz,
                               .waitAck = false};
    return IsServer(s) ? server : desktop;
}

void Timer1(Session& s, bool on) {
    if (!IsServer(s)) s.host.SetTimerEnabled(TimerId::Timer1, on);
}

void Box(Session& s, const std::string& text) {
    s.host.MsgBox(text, "", MsgButtons::OK);
}

void SigGenBox(Session& s, const std::string& text) {
    s.host.MsgBox(text, kSigGenCaption, MsgButtons::OK, MsgIcon::Exclamation);
}

std::string MHzText(double hz) {
    return Format(hz / 1e6, "###0.00000");
}

// A whole number from a box, its size held where a 32-bit field cannot
// overflow.
std::int32_t WholeAbs(const std::string& text) {
    return CLng(std::min(std::abs(Val(text)), 1e9));
}

void StopsNormal(FreqGen2State& w, std::initializer_list<int> commands) {
    for (int c : commands)
        w.StopBold.at(std::size_t(c)) = false;
}

void StopBold(FreqGen2State& w, int bold, std::initializer_list<int> normal) {
    StopsNormal(w, normal);
    w.StopBold.at(std::size_t(bold)) = true;
}

namespace {

// The first option of the group an option belongs to: FM, the two trigger
// frames and AM, three buttons each.
int GroupFirst(int n) {
    return n <= Fm1kHz         ? FmOff
           : n <= SweepFalling ? SweepFreeRun
           : n <= LevelFalling ? LevelFreeRun
                               : AmOff;
}

} // namespace

void MarkSelected(FreqGen2State& w, int n) {
    const int first = GroupFirst(n);
    for (int k = first; k < first + 3; ++k)
        w.Option.at(std::size_t(k)) = k == n;
}

// Selecting an option from code runs its handler when it was not selected,
// as a click would.
void SelectOption(Session& s, FreqGen2State& w, int n) {
    if (w.Option.at(std::size_t(n))) return;
    FreqGen2_Option(s, w, n);
}

void ClearCheck(Session& s, FreqGen2State& w, int n) {
    if (!w.Check.at(std::size_t(n))) return;
    FreqGen2_Check(s, w, n, false);
}

namespace {

// Plan-memory writes that do not go through the plan upload: a loaded
// measurement plan they reach is no longer in the instrument.
void NotePlanWrite(Session& s, std::int32_t address, std::int32_t bytes) {
    SweepPlan& plan = s.sweepPlan;
    const std::int64_t loadedEnd =
        kPlanStartAddress + std::int64_t{kPlanWordsPerPoint} * s.synthesiserTables.LoadedPlanPoints;
    if (plan.SweepLoaded && address < loadedEnd && address + (bytes + 1) / 2 > kPlanStartAddress) {
        plan.SweepLoaded = false;
        plan.SweepOverwritten = true;
    }
}

} // namespace

void PlanWrite(Session& s, std::int32_t address, const std::string& data) {
    NotePlanWrite(s, address, static_cast<std::int32_t>(data.size()));
    SendUSB(s, CmdPlanWrite(address, data));
    if (LimitsOf(s).waitAck) WaitAck(s);
}

std::string Word2(std::int32_t v) {
    return Bytes2(v & 0xFFFF);
}

// The level entry of the CW handlers: rounded to 0.1 dB, -20 to the
// window's maximum, +3 dBm above 4 GHz with its box; shown back "#0.0".
float LevelEntry(Session& s, FreqGen2State& w, int box, double hz, float max) {
    float level = RoundHalfEven(static_cast<float>(Val(w.Text.at(std::size_t(box)))), 1);
    level = std::clamp(level, -20.0f, max);
    if (level > kHighBandMaxLevel && hz > kHighBandHz) {
        Box(s, kMaxLevelBox);
        level = static_cast<float>(kHighBandMaxLevel);
    }
    w.Text.at(std::size_t(box)) = Format(level, "#0.0");
    return level;
}

// The instrument's level range at hz, without a box.
float HeldLevel(float level, double hz) {
    level = std::clamp(level, -20.0f, 6.0f);
    return hz > kHighBandHz ? std::min(level, static_cast<float>(kHighBandMaxLevel)) : level;
}

void FreeRunTriggers(Session& s, FreqGen2State& w) {
    s.sweepPlan.TriggerMode = kTriggerFree;
    SetTriggerMode(s);
    SelectOption(s, w, SweepFreeRun);
    SelectOption(s, w, LevelFreeRun);
}

} // namespace sigutil
} // namespace vesk
