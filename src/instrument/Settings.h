#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vesk {

struct Session;

// Where the settings commands show what they set, in windows that live in
// higher layers (the main window's trigger buttons, the calibration window's
// dwell and level boxes, the enhancement dialog's dwell and settling boxes).
// The composition root connects the ones its deliverable has; an unconnected
// one does nothing.
struct InstrumentEcho {
    std::function<void()> UpdateTrigButtons;
    std::function<void(const std::string&)> CalDwellText;        // calibration window Text7
    std::function<void(const std::string&)> EnhanceDwellText;    // enhancement dialog Text3
    std::function<void(const std::string&)> EnhanceSettlingText; // enhancement dialog Text5
    std::function<void(const std::string&)> CalLevelText;        // calibration window level box
    // A new plan is in force: what was resampled onto the old one follows.
    std::function<void()> PlanLoaded;
};

// Dwell limits of the fixed-dwell (CW) mode, ms, and the dwell used while
// a calibration standard is measured.
inline constexpr float kMinCWTimeMs = 0.5f;
inline constexpr float kMaxCWTimeMs = 65.0f;
inline constexpr float kCWOffTimeMs = 10.0f;
inline constexpr float kCalCWTimeMs = 0.7f;

// Each acknowledged setting answers whether the instrument acknowledged it.
// A failed ready check shows "No Response" with the operation's caption; a
// missing acknowledgement does too, and then the value in force stays as it
// was (the instrument cannot be assumed to have taken it).

// Sends TriggerMode ("YT").
bool SetTriggerMode(Session& session);
// Desktop: sends BandwidthRequest ("YW"), re-sends the segment table of a
// loaded plan, then the extra settling ("Yd", firmware 1.7 on). The library
// has only the first half, with BandwidthRequest.
bool SetBandwidth(Session& session);
// The first half with an explicit index 0 to 10 (the library's form).
bool SetBandwidth(Session& session, std::int32_t index);
// The second half: "V", and on firmware 1.7 or later "Yd" with the settling
// held to 0 to 255.
bool SetExtraSettling(Session& session, std::int32_t settling);
// Fixed-dwell mode on (dwell held to 0.5 to 65 ms) or off (10 ms).
bool SetCWMode(Session& session, bool on, float ms);
// A short dwell around a calibration standard's sweeps, in CW mode only.
void CWTimeForCal(Session& session);
void CWTimeRestore(Session& session);
// "YM" for exactly "Reverse", else "YL".
void SetDirection(Session& session, const std::string& direction);
// Rests the source about two thirds into the plan (point 1 in CW mode).
void ParkSource(Session& session);

// One-shot receiver readings of the current point. Each answers false when
// the reply came short (its missing bytes count as 0).
bool ReadReceiverRef(Session& session, double& re, double& im);
bool ReadReceiverMeas(Session& session, double& re, double& im);
// Measured / reference, and the measured receiver's magnitude.
bool ReadReceiverRatio(Session& session, double& re, double& im, double& magnitude);

} // namespace vesk
