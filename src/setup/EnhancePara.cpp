/*
 * Loads the enhancement dialog's boxes from the sweep plan, the reference planes and the channel
 * records, then copies the edited boxes back through ApplyEnhance's numbered steps. Each step
 * clamps its box and writes the held value back as text, so the dialog shows what was stored. When
 * the sweep is idle, at the moment ApplyEnhance starts, the averaging, CW dwell, bandwidth and
 * level changes go to the instrument at once. Otherwise they are flagged pending in SweepControl
 * for the running loop to pick up. The reference-plane box holds a length divided by the square
 * root of the dielectric constant; Apply multiplies it back and converts the result to metres and
 * a delay.
 */
#include "setup/EnhancePara.h"

#include "core/NumberText.h"
#include "core/SetupWindowNames.h"
#include "core/WindowNames.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/WindowState.h"
#include "instrument/Levels.h"
#include "instrument/Settings.h"
#include "measure/SweepLoops.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/SetupCommon.h"
#include "setup/SystemZo.h"

#include <algorithm>
#include <cmath>

namespace vesk {

using enum EnhanceParaState::TextBox;
using enum EnhanceParaState::CheckBox;
using enum EnhanceParaState::DeembedButton;

namespace {

constexpr double kLightSpeed = 299792458; // m/s

// A box's leading number held to a range; entries far beyond it (even
// beyond 16 bits) simply land on the nearer end.
double Clamped(double v, double lo, double hi) {
    // An unreadable entry takes the lower end.
    if (std::isnan(v)) return lo;
    return std::clamp(v, lo, hi);
}

// The highest-numbered channel flagged active, 0 for none.
int FlaggedActiveChannel(const Session& s) {
    // With several channels flagged, the last one found wins.
    int active = 0;
    for (int c = 1; c <= 4; ++c)
        if (s.display.Channel[c].Active) active = c;
    return active;
}

} // namespace

// Example: 5 % of 201 points is floor(10.05) = 10, which is even and above 3, so the aperture is
// 9. An aperture of 2 stays 2.
int SmoothingPoints(int percent, int points) {
    int a = static_cast<int>(std::floor(double(percent) * points / 100));
    if (a < 1) a = 1;
    if (a > 3 && a % 2 == 0) --a;
    return a;
}

void EnhanceParaLoad(Session& s) {
    EnhanceParaState& w = s.windows.EnhancePara;
    // Runs once; later showings keep what the user typed.
    if (w.Loaded) return;
    w.Loaded = true;
    SweepPlan& p = s.sweepPlan;
    w.InputSmoothing = Format(p.SmoothingPercent, "#0");
    w.SmoothAper = Format(SmoothingPoints(p.SmoothingPercent, p.NumPoints), "##0");
    // A zero count would show as 0 averages, so it is raised to 1.
    if (p.AverageCount == 0) p.AverageCount = 1;
    w.InputAverages = Format(p.AverageCount, "#0");
    w.ListDwell = 0;
    w.ListRefPlaneInput = 1;
    // The design texts of the boxes nobody has written yet.
    const std::array<const char*, 6> design{"", "Text1", "0.0", "10", "1.0", "0"};
    // Index 0 has no design text and is skipped; only empty boxes are filled.
    for (std::size_t i = 1; i < design.size(); ++i)
        if (w.Text.at(i).empty()) w.Text.at(i) = design[i];
    ReferencePlanes& r = s.refPlanes;
    if (int c = FlaggedActiveChannel(s)) {
        // The stored length, in metres, is shown in mm, matching list entry 1.
        if (const double* length = PlaneLength(r, s.display.Channel[c].Parameter))
            w.TimeInput = Format(*length * 1000, "###0.000");
    }
    // Avoids a division by zero in the next line.
    if (r.EffDielectric == 0) r.EffDielectric = 1;
    w.TimeInput = GeneralNumber(Val(w.TimeInput) / std::sqrt(double(r.EffDielectric)));
    w.DeembedOption = DeembedOffOption;
    w.Check[Port1NetworkCheck] = w.Check[Port2NetworkCheck] = 0;
    s.embedding.DeembedOn = false;
}

void ApplyEnhance(Session& s) {
    EnhanceParaState& w = s.windows.EnhancePara;
    SweepPlan& p = s.sweepPlan;
    SweepControl& sc = s.sweepControl;
    // Read once, so every step follows the same choice between sending now and flagging pending.
    const bool idle = sc.SweepIdle;

    // 1. Averages.
    p.AverageRequest =
        static_cast<std::int32_t>(Clamped(RoundHalfEven(Val(w.InputAverages)), 1, 255));
    w.InputAverages = Format(p.AverageRequest, "##0");
    // A new count matters only while averaging is on; an idle sweep restarts the average with it.
    if (p.AverageRequest != p.AverageCount && sc.AverageOn) {
        if (idle) {
            p.AverageCount = p.AverageRequest;
            ResetAveraging(s);
        } else {
            sc.AverageChangePending = true;
        }
    }

    // 2. CW dwell, in CW mode only.
    if (p.CWMode) {
        const float t = static_cast<float>(
            Clamped(RoundHalfEven(static_cast<float>(Val(w.Text[CWDwellBox])), 1), 0.5, 65));
        // Compared as floats, so a value that only differs beyond float precision counts as
        // unchanged.
        if (t != static_cast<float>(p.CWTime)) {
            if (idle) SetCWMode(s, true, t);
            p.CWTimeRequest = t;
            w.Text[CWDwellBox] = GeneralNumber(t);
        }
    }

    // 3. Smoothing.
    p.SmoothingPercent = static_cast<std::int16_t>(Clamped(Int(Val(w.InputSmoothing)), 0, 10));
    w.InputSmoothing = Format(p.SmoothingPercent, "#0");
    w.SmoothAper = Format(SmoothingPoints(p.SmoothingPercent, p.NumPoints), "##0");

    // 4. Extra synthesiser settling (ms).
    p.ExtraSynthSettling =
        static_cast<std::int16_t>(Clamped(Int(Val(w.Text[SettlingBox])), 0, 255));
    w.Text[SettlingBox] = GeneralNumber(p.ExtraSynthSettling);

    // 5. IF bandwidth: sent on every Apply when no loop runs.
    if (w.ListDwell >= 0 && w.ListDwell < int(kBandwidthNames.size()))
        p.BandwidthRequest = w.ListDwell;
    if (idle)
        SetBandwidth(s);
    else
        sc.BandwidthChangePending = true;

    // 6. Port-1 level (dBm).
    if (Val(w.Text[LevelBox]) < -20) w.Text[LevelBox] = "-20";
    if (p.StartFreq > 4e9) {
        if (Val(w.Text[LevelBox]) > 3) w.Text[LevelBox] = "3";
    } else if (Val(w.Text[LevelBox]) > 6) {
        w.Text[LevelBox] = "6";
    }
    const float level = static_cast<float>(Val(w.Text[LevelBox]));
    if (level != static_cast<float>(p.Port1Level)) {
        // Rounded to one decimal; the status panel and the box show the same value.
        p.Port1Level = RoundHalfEven(level, 1);
        w.Text[LevelBox] = Format(static_cast<float>(p.Port1Level), "#0.0");
        s.host.SetStatusPanel(4, "P1 Level: " + Format(static_cast<float>(p.Port1Level), "#0.0") +
                                     "dBm");
        if (idle) {
            SetPort1Level(s, p.LevelRequest);
            sc.LevelChangePending = false;
        } else {
            sc.LevelChangePending = true;
        }
    }

    // 7. Reference plane of the active channel's parameter. A unit typed
    // into the list that is none of its entries keeps the unit in force.
    ReferencePlanes& r = s.refPlanes;
    if (w.ListRefPlaneInput >= 0 && w.ListRefPlaneInput < int(kRefPlaneUnitNames.size()))
        r.RefPlaneUnit = kRefPlaneUnitNames[std::size_t(w.ListRefPlaneInput)];
    r.EffDielectric = static_cast<float>(Clamped(Val(w.Text[DielectricBox]), 1, 50));
    w.Text[DielectricBox] = Format(r.EffDielectric, "#0.00");
    // Example: 10 in mm with a dielectric constant of 4 gives 10 × 2 × 0.001 = 0.02 m. For ns, 1
    // gives about 0.2998 m.
    double distance = static_cast<float>(Val(w.TimeInput) * std::sqrt(double(r.EffDielectric)));
    if (distance != 0) {
        if (r.RefPlaneUnit == "cm")
            distance *= 0.01;
        else if (r.RefPlaneUnit == "mm")
            distance *= 0.001;
        else if (r.RefPlaneUnit == "ns")
            distance *= kLightSpeed * 1e-9;
        else if (r.RefPlaneUnit == "ps")
            distance *= kLightSpeed * 1e-12;
    }
    r.RefPlaneDistance = static_cast<float>(distance);
    // The delay is the distance over the speed of light.
    r.RefPlaneDelay = static_cast<float>(r.RefPlaneDistance / kLightSpeed);
    // Stored only when the active channel's parameter has a plane of its own.
    if (int c = FlaggedActiveChannel(s)) {
        const std::string& param = s.display.Channel[c].Parameter;
        if (double* length = PlaneLength(r, param)) {
            *length = r.RefPlaneDistance;
            *PlaneDelay(r, param) = r.RefPlaneDelay;
        }
    }

    // 8. The progress window while the change waits for the loop, or while
    // a large plan is converted.
    bool shown2 = false;
    // A plan of over 2000 points uses the second window, which is hidden again at the end of this
    // call.
    if (sc.AverageChangePending || sc.LevelChangePending || p.NumPoints > 2001) {
        if (p.NumPoints > 2000) {
            s.host.ShowWindow(kUpdating2Window);
            shown2 = true;
        } else {
            s.host.ShowWindow(kUpdatingWindow); // the sweep loop hides it
        }
    }

    // 9. The calibration window's level box.
    s.windows.Calibration.Text[CalibrationWindowState::LevelBox] =
        Format(static_cast<float>(p.Port1Level), "#0.0");

    // 10. System impedance; 11. the redraw.
    if (ApplySystemZo(s) == ZoStepResult::Continue) s.host.RedrawGraphs(true);
    if (shown2) s.host.HideWindow(kUpdating2Window);
}

void DeembedOn_Click(Session& s) {
    EmbeddingNetworks& e = s.embedding;
    e.DeembedOn = true;
    s.windows.EnhancePara.DeembedOption = DeembedOnOption;
    // De-embedding with no network loaded is refused and turned back off through DeembedOff_Click.
    if (!e.Port1NetworkLoaded && !e.Port2NetworkLoaded) {
        s.host.MsgBox("No embedding networks loaded", "Measurement enhancement", MsgButtons::OK,
                      MsgIcon::Exclamation);
        DeembedOff_Click(s);
    }
}

void DeembedOff_Click(Session& s) {
    s.embedding.DeembedOn = false;
    s.windows.EnhancePara.DeembedOption = DeembedOffOption;
}

void CloseEnhancePara(Session& s) {
    HideSetUpWindow(s, kEnhancePara, "SetEnhancement");
}

} // namespace vesk
