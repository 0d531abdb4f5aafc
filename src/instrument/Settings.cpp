/*
 * Sends single instrument settings (trigger mode, IF bandwidth, extra synthesiser settling, CW
 * dwell, direction, source point) and reads receiver word pairs back. Each setting is copied into
 * SweepPlan only after the instrument acknowledges it, and a failure shows "No Response" under a
 * caption chosen per setting. On the desktop flavour the periodic Timer1 is paused around the
 * exchanges and restored afterwards; the server flavour skips the timer and the status panel.
 * Receiver reads decode their words at the plan's BandwidthIndex, so SetBandwidth must have
 * succeeded for the scaling to match the instrument.
 */
#include "instrument/Settings.h"

#include "core/Bytes.h"
#include "core/Complex.h"
#include "core/NumberText.h"
#include "core/NumericFlavour.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

bool SettingsOnServer(const Session& s) {
    return s.usbLink.flavour == LinkFlavour::Server;
}

// The server flavour has no Timer1, so both enabling and disabling do nothing there.
void PeriodicTimer(Session& s, bool on) {
    if (!SettingsOnServer(s)) s.host.SetTimerEnabled(TimerId::Timer1, on);
}

void NoResponse(Session& s, const char* caption) {
    s.host.MsgBox("No Response", caption, MsgButtons::OK, MsgIcon::Critical);
}

const char* BandwidthCaption(const Session& s) {
    return SettingsOnServer(s) ? "Bandwidth set" : "Set bandwidth";
}

void Echo(const std::function<void(const std::string&)>& hook, const std::string& text) {
    if (hook) hook(text);
}

// The eight receiver words of a "YU" snapshot, or as many as came.
std::string ReadSnapshotWords(Session& s) {
    std::string words;
    // Eight reads of 4 bytes each make 32 bytes when every read is complete.
    for (int w = 0; w < kReceiverWords; ++w)
        words += ReadUSB(s, kReceiverWordBytes);
    return words;
}

// Word pair p (0 = a0 ... 3 = b3) of a snapshot, decoded at the bandwidth in
// force. Missing bytes count as 0.
bool DecodePair(const Session& s, const std::string& words, int p, double& re, double& im) {
    // Each pair takes 8 bytes. Example: pair 3 starts at byte 24 and uses bytes 24 to 31.
    const std::size_t at = static_cast<std::size_t>(p) * 2 * kReceiverWordBytes;
    auto word = [&](std::size_t offset) {
        // An offset past the end gives an empty word, which the decoder pads with zeros and
        // reports as incomplete.
        return offset < words.size() ? words.substr(offset, kReceiverWordBytes) : std::string{};
    };
    return DecodeReceiverIQ(word(at), word(at + kReceiverWordBytes), s.sweepPlan.BandwidthIndex, 1,
                            re, im);
}

} // namespace

bool SetTriggerMode(Session& session) {
    SweepPlan& plan = session.sweepPlan;
    // On the desktop, the timer is stopped and stale input purged before a short settling delay of
    // 20 on the session clock.
    if (!SettingsOnServer(session)) {
        PeriodicTimer(session, false);
        PurgeUSB(session);
        Delay(session.clock, 20);
    }
    CheckInstrument(session);
    if (session.usbLink.NoResponse) {
        NoResponse(session, "Trigger mode");
        // The timer is re-enabled on every return path.
        PeriodicTimer(session, true);
        return false;
    }
    const bool acked = SendAcked(session, CmdTriggerMode(plan.TriggerMode));
    if (acked) {
        // InstrumentTriggerMode follows only acknowledged changes, so it always reflects what the
        // instrument holds.
        plan.InstrumentTriggerMode = plan.TriggerMode;
        if (!SettingsOnServer(session) && session.instrumentEcho.UpdateTrigButtons)
            session.instrumentEcho.UpdateTrigButtons();
    } else {
        NoResponse(session, "Trigger mode");
    }
    PeriodicTimer(session, true);
    return acked;
}

bool SetBandwidth(Session& session, std::int32_t index) {
    SweepPlan& plan = session.sweepPlan;
    CheckInstrument(session);
    if (session.usbLink.NoResponse) {
        NoResponse(session, BandwidthCaption(session));
        return false;
    }
    // An index outside 0 to 10 sends nothing but still returns true, and a loaded plan's segment
    // table is rewritten at the old index.
    if (index >= 0 && index < kBandwidthCount) {
        if (!SendAcked(session, CmdBandwidth(index))) {
            NoResponse(session, BandwidthCaption(session));
            return false;
        }
        plan.BandwidthIndex = index;
        if (!SettingsOnServer(session)) session.host.SetStatusPanel(8, BandwidthOf(index).text);
    }
    // A loaded plan is measured at the new bandwidth without sending its
    // points again: only its segment table changes.
    if (plan.SweepLoaded) {
        SetSegment(session, 1, 1, plan.NumPoints, 0,
                   static_cast<std::int16_t>(plan.BandwidthIndex));
        // The result is not checked: a missing "*" here still leaves SetBandwidth returning true.
        SendSweepSegments(session);
    }
    return true;
}

bool SetExtraSettling(Session& session, std::int32_t settling) {
    // Firmware that the version reply does not mark as having settling is left alone, and the call
    // reports success.
    const std::string version = SendRead(session, CmdVersion(), kVersionReplyBytes);
    if (!FirmwareHasSettling(version)) return true;
    // Example: a request of 300 is sent as 255, and -5 is sent as 0.
    settling = std::clamp(settling, 0, 255);
    if (!SendAcked(session, CmdSettling(settling))) {
        NoResponse(session, BandwidthCaption(session));
        return false;
    }
    session.sweepPlan.ExtraSynthSettling = static_cast<std::int16_t>(settling);
    Echo(session.instrumentEcho.EnhanceSettlingText, GeneralNumber(settling));
    return true;
}

bool SetBandwidth(Session& session) {
    SweepPlan& plan = session.sweepPlan;
    // On the server, the settling step is never sent.
    if (SettingsOnServer(session)) return SetBandwidth(session, plan.BandwidthRequest);
    PeriodicTimer(session, false);
    bool ok = SetBandwidth(session, plan.BandwidthRequest);
    // Settling is sent only after the bandwidth was acknowledged.
    if (ok) ok = SetExtraSettling(session, plan.ExtraSynthSettling);
    PeriodicTimer(session, true);
    return ok;
}

bool SetCWMode(Session& session, bool on, float ms) {
    SweepPlan& plan = session.sweepPlan;
    // The earlier timer state is restored at the end rather than forced on.
    const bool timerWasOn = session.host.TimerEnabled(TimerId::Timer1);
    PeriodicTimer(session, false);

    // When CW mode is off, the dwell sent is 10000 µs.
    std::int32_t dwellUs = 10000;
    if (on) {
        ms = std::clamp(ms, kMinCWTimeMs, kMaxCWTimeMs);
        // Whole microseconds, halves to even.
        dwellUs = CLng(static_cast<double>(ms * 1000.0f));
    } else {
        ms = kCWOffTimeMs;
    }
    const bool acked = SendAcked(session, CmdCWMode(on, dwellUs));
    if (acked) {
        plan.CWMode = on;
        plan.CWTime = ms;
    } else {
        NoResponse(session, "CW mode");
    }
    if (!SettingsOnServer(session)) session.host.SetTimerEnabled(TimerId::Timer1, timerWasOn);

    // After a failed send, CWTime keeps its old value, so the echoed text and CWTimeRequest fall
    // back to what the instrument still holds.
    const std::string text = GeneralNumber(static_cast<float>(plan.CWTime));
    Echo(session.instrumentEcho.CalDwellText, text);
    Echo(session.instrumentEcho.EnhanceDwellText, text);
    plan.CWTimeRequest = plan.CWTime;
    return acked;
}

void CWTimeForCal(Session& session) {
    SweepPlan& plan = session.sweepPlan;
    if (!plan.CWMode) return;
    // The current dwell is saved so that CWTimeRestore can send it back after calibration.
    plan.SavedCWTime = plan.CWTime;
    SetCWMode(session, true, kCalCWTimeMs);
}

void CWTimeRestore(Session& session) {
    SweepPlan& plan = session.sweepPlan;
    if (!plan.CWMode) return;
    plan.CWTime = plan.SavedCWTime;
    SetCWMode(session, true, static_cast<float>(plan.SavedCWTime));
}

void SetDirection(Session& session, const std::string& direction) {
    if (!LinkConnected(session)) return;
    // Any text other than "Reverse" sends the forward command.
    SendUSB(session, direction == "Reverse" ? CmdReverse() : CmdForward());
}

void ParkSource(Session& session) {
    const SweepPlan& plan = session.sweepPlan;
    if (!plan.SweepLoaded || !LinkConnected(session)) return;
    std::int32_t point = 1;
    // Example: 101 points give CLng(67.33) = 67. With 1 point, 0.67 rounds to 1, and 0 points are
    // held at 1 by the max.
    if (!plan.CWMode) point = std::max<std::int32_t>(CLng(plan.NumPoints / 1.5), 1);
    SendUSB(session, CmdSourcePoint(point));
}

bool ReadReceiverRef(Session& session, double& re, double& im) {
    // The server reads only the reference pair, 8 bytes, instead of the full snapshot.
    if (SettingsOnServer(session)) {
        SendUSB(session, CmdRefReceivers());
        std::string pair = ReadUSB(session, kReceiverWordBytes);
        pair += ReadUSB(session, kReceiverWordBytes);
        return DecodePair(session, pair, 0, re, im);
    }
    SendUSB(session, CmdReceiverSnapshot());
    return DecodePair(session, ReadSnapshotWords(session), 0, re, im);
}

bool ReadReceiverMeas(Session& session, double& re, double& im) {
    if (SettingsOnServer(session)) {
        SendUSB(session, CmdMeasSelect());
        SendUSB(session, CmdMeasReceivers());
        std::string pair = ReadUSB(session, kReceiverWordBytes);
        pair += ReadUSB(session, kReceiverWordBytes);
        return DecodePair(session, pair, 0, re, im);
    }
    SendUSB(session, CmdReceiverSnapshot());
    // On the desktop, the measurement receiver is pair 3 of the snapshot.
    return DecodePair(session, ReadSnapshotWords(session), 3, re, im);
}

bool ReadReceiverRatio(Session& session, double& re, double& im, double& magnitude) {
    SendUSB(session, CmdReceiverSnapshot());
    const std::string words = ReadSnapshotWords(session);
    double aRe = 0, aIm = 0, bRe = 0, bIm = 0;
    bool complete = DecodePair(session, words, 0, aRe, aIm);
    // DecodePair is called before the &&, so pair 3 is always decoded even when pair 0 came short.
    complete = DecodePair(session, words, 3, bRe, bIm) && complete;
    CDiv(bRe, bIm, aRe, aIm, re, im,
         SettingsOnServer(session) ? NumericFlavour::Server : NumericFlavour::Desktop);
    // The magnitude is that of pair 3 alone, not of the ratio.
    magnitude = Magnitude(bRe, bIm);
    return complete;
}

} // namespace vesk
