#pragma once

#include "core/records/SweepState.h"
#include "siggen/SigGenState.h"

namespace vesk {

struct Session;

inline constexpr const char* kSigGenCaption = "Signal Gen";
inline constexpr const char* kDemoRefusal = "This function is not available in demo mode.";

// The CW output range of the signal generator (Hz). The automation library's
// copy stops at the plan's top.
inline constexpr double kSigGenMinHz = 300e3;
inline constexpr double kSigGenMaxHz = 6.02e9;
inline constexpr double kServerSigGenMaxHz = kPlanTopHz;
// Output level range (dBm), and the most the source gives above 4 GHz.
inline constexpr float kSigGenMinLevel = -20.0f;
inline constexpr float kSigGenMaxLevel = 6.0f;

// The LO offset (LO minus RF, Hz) of a CW output at f: below 3 GHz the LO
// is parked far above, at 6.02 GHz (6.0 GHz in the automation library), from
// 3 GHz on far below, at 10 MHz, so it never lands near the output.
double SigGenLoOffset(double hz, bool server);

// In demo mode the recordings answer the analyser's sweeps alone, so a
// generator command would do nothing: true, after the box kDemoRefusal
// (no caption of its own), on the desktop in demo mode.
bool SigGenRefusedInDemo(Session& session);

// The window's events. The automation library's copy (the session's link
// flavour is Server) has no demo refusal, leaves Timer1 alone, stops at
// 6.01 GHz, parks the LO at 6.0 GHz and does not keep the low-frequency flag
// of plan point 0 around its upload.
// Load: SigGenActive; the window's state stays as it was.
void FreqGen_Load(Session& session, FreqGenState& window);
// "Apply": reads the frequency and level boxes, corrects them into range,
// writes the level into Port1Level and starts CW output at the CW point.
void FreqGen_Apply(Session& session, FreqGenState& window);
// The on/off button: off reprograms the CW point with the output switched off.
void FreqGen_OnOff(Session& session, FreqGenState& window);
// "Close": the output keeps running; Timer1 runs again.
void FreqGen_Close(Session& session, FreqGenState& window);

} // namespace vesk
