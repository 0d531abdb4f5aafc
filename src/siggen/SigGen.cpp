#include "siggen/SigGen.h"

#include "core/Host.h"
#include "core/NumberText.h"
#include "core/SigGenWindowNames.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/Levels.h"
#include "instrument/PlanUpload.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "siggen/SigGenState.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr double kRoundingHz = 100;           // the entry is rounded to 100 Hz
constexpr double kCWStepHz = 1000;            // step of the one-point plan (unused by it)
constexpr double kLoHighBandHz = 3e9;         // from here on the LO sits below
constexpr double kLoLowParkHz = 1e7;          // the LO from 3 GHz on
constexpr double kOffPointHz = 6e9;           // the switched-off point: RF 6 GHz ...
constexpr double kOffLoOffsetHz = -5.9e9;     // ... LO at 100 MHz
constexpr float kOutputOffLevelDbm = -100.0f; // marks the point's RF output as off

bool IsServerLink(const Session& session) {
    return session.usbLink.flavour == LinkFlavour::Server;
}

// Uploads the one-point plan at the CW point, keeping the measurement plan's
// low-frequency flag of point 0 (the upload computes its own) on the desktop,
// then runs the ready check and starts the output. False, with "No
// Response", when the instrument did not take the point or does not answer:
// the output is then not started.
bool ProgramCWPoint(Session& session, double hz, double loOffsetHz, float levelDbm) {
    auto& flags = session.sweepPlan.LowFreqFlags;
    const std::int16_t keptFlag = flags[0];
    const std::string upload =
        LoadFreqPlan(session, kCWPointAddress, 1, hz, kCWStepHz, loOffsetHz, levelDbm);
    if (!IsServerLink(session)) flags[0] = keptFlag;

    if (upload == "OK") CheckInstrument(session);
    if (upload != "OK" || session.usbLink.NoResponse) {
        session.host.MsgBox("No Response", kSigGenCaption, MsgButtons::OK, MsgIcon::Critical);
        return false;
    }
    SendUSB(session, CmdOutputPoint(kCWPointAddress));
    return true;
}

} // namespace

bool SigGenRefusedInDemo(Session& session) {
    if (IsServerLink(session) || !session.usbLink.DemoModeOn) return false;
    session.host.MsgBox(kDemoRefusal, "", MsgButtons::OK);
    return true;
}

double SigGenLoOffset(double hz, bool server) {
    if (hz < kLoHighBandHz) return (server ? 6e9 : 6.02e9) - hz;
    return -(hz - kLoLowParkHz);
}

void FreqGen_Load(Session& session, FreqGenState&) {
    // Nothing is sent: the on/off button keeps reading "OFF" until an output
    // has been switched on.
    session.sweepControl.SigGenActive = true;
}

void FreqGen_Apply(Session& session, FreqGenState& window) {
    Host& host = session.host;
    if (SigGenRefusedInDemo(session)) return;
    const bool server = IsServerLink(session);
    if (!server) host.SetTimerEnabled(TimerId::Timer1, false);

    double f = Int(Val(window.Text1) * 1e6 / kRoundingHz + 0.5) * kRoundingHz;
    if (f < kSigGenMinHz) {
        host.MsgBox("Value < 0.3MHz not allowed", kSigGenCaption, MsgButtons::OK,
                    MsgIcon::Exclamation);
        f = kSigGenMinHz;
    }
    if (!server && f > kSigGenMaxHz) {
        host.MsgBox("Max frequency value exceeded", kSigGenCaption, MsgButtons::OK,
                    MsgIcon::Exclamation);
        f = kSigGenMaxHz;
    } else if (server && f > kServerSigGenMaxHz) {
        host.MsgBox("Value > 6.01 GHz not allowed", kSigGenCaption, MsgButtons::OK,
                    MsgIcon::Exclamation);
        f = kServerSigGenMaxHz;
    }
    window.Text1 = Format(f / 1e6, "###0.0000");

    // Val gives +-infinity for an absurd entry; the limits catch it.
    float level = static_cast<float>(RoundHalfEven(Val(window.Text2), 1));
    level = std::clamp(level, kSigGenMinLevel, kSigGenMaxLevel);
    // Above 4 GHz the source gives at most +3 dBm.
    if (level > kHighBandMaxLevel && f > kHighBandHz) {
        host.MsgBox("Maximum level is +3 dBm above 4GHz", "", MsgButtons::OK);
        level = static_cast<float>(kHighBandMaxLevel);
    }
    session.sweepPlan.Port1Level = level;
    window.Text2 = GeneralNumber(level);

    if (ProgramCWPoint(session, f, SigGenLoOffset(f, server), level)) {
        window.Command3Caption = "ON";
        window.OutputOn = 1;
    }
}

void FreqGen_OnOff(Session& session, FreqGenState& window) {
    if (SigGenRefusedInDemo(session)) return;
    if (window.OutputOn == 1) {
        window.OutputOn = 0;
        window.Command3Caption = "OFF";
        ProgramCWPoint(session, kOffPointHz, kOffLoOffsetHz, kOutputOffLevelDbm);
        return;
    }
    window.OutputOn = 1;
    window.Command3Caption = "ON";
    FreqGen_Apply(session, window);
}

void FreqGen_Close(Session& session, FreqGenState&) {
    session.sweepControl.SigGenActive = false;
    if (!IsServerLink(session)) session.host.SetTimerEnabled(TimerId::Timer1, true);
    session.host.HideWindow(kFreqGen);
}

} // namespace vesk
