// The apply phase of a load of a calibration or status file: once every
// value is read and checked, the dialogs, the status bar and the instrument
// are brought in line with them.
#include "app/AppServices.h"
#include "app/RunControl.h"
#include "app/StateFileReaderParts.h"
#include "app/StateFiles.h"

#include "core/DisplayChoices.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "measure/TraceFormats.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace vesk {

namespace {

// The span and step of the time axis; a plan of one point or no span has
// neither, and the load fails there.
void ComputeTimeAxis(Session& s) {
    const SweepPlan& p = s.sweepPlan;
    TimeDomainSettings& t = s.timeDomain;
    const double span = statefile::TimeAxisSpan(p);
    if (span == 0) throw RuntimeError::DivisionByZero("ReadCalStatusFile");
    // The span is the channel's time range in nanoseconds: 201 points over a 1 GHz span give 200 /
    // 1e9 / 1e-9 = 200.
    t.TdSpan = float(double(p.NumPoints - 1) / span / 1e-9);
    // CheckValues already refuses a zero span and fewer than two points, so these throws only
    // guard a direct call; this one must stay before the division below.
    if (p.NumPoints - 1 == 0) throw RuntimeError::DivisionByZero("ReadCalStatusFile");
    t.TdStep = (t.TdStop - t.TdStart) / (p.NumPoints - 1);
}

} // namespace

namespace statefile {

double TimeAxisSpan(const SweepPlan& p) {
    // Where stop equals start, the points times their step stand in: 101 points 1 MHz apart give a
    // span of 100 MHz.
    if (p.StopFreq != p.StartFreq) return p.StopFreq - p.StartFreq;
    return p.StepFreq * (p.NumPoints - 1);
}

// Port 1 and port 2 write to different box indices of the kit form; the ternaries pick them.
void Reader::ApplyKitPort(int port) {
    CalKitPortData& k = s_.calKit.Port[port];
    CalKitFormState& f = s_.windows.CalKitForm;
    const bool one = port == 1;
    if (one)
        f.Port1SexOption = k.KitMale ? 2 : 1;
    else
        f.Port2SexOption = k.KitMale ? 4 : 3;
    // The offsets are shown times 1000: an offset of 0.005 shows as "5.000".
    f.Text.at(one ? 16 : 17) = Format(double(k.ShortOffset) * 1000, "#0.000");
    f.Text.at(one ? 2 : 8) = Format(double(k.OpenOffset) * 1000, "#0.000");
    // The delay is the offset divided by the speed of light in m/s.
    k.ShortDelay = double(k.ShortOffset) / kSpeedOfLight;
    k.OpenDelay = double(k.OpenOffset) / kSpeedOfLight;
    // On the server the delays are rounded through single precision and kept as doubles.
    if (!desktop_) {
        k.ShortDelay = float(k.ShortDelay);
        k.OpenDelay = float(k.OpenDelay);
    }
    f.Text.at(one ? 18 : 21) = Format(k.OpenLoss, "#0.00");
    f.Text.at(one ? 19 : 20) = Format(k.ShortLoss, "#0.00");
    const int c0 = one ? 4 : 9;
    // Each capacitance term is shown scaled by its own power of ten: a C0 of 25e-15 shows as
    // "25.00".
    f.Text.at(c0) = Format(k.C0 / 1e-15, "#0.00");
    f.Text.at(c0 + 1) = Format(k.C1 / 1e-27, "#0.00");
    f.Text.at(c0 + 2) = Format(k.C2 / 1e-36, "#0.00");
    f.Text.at(c0 + 3) = Format(k.C3 / 1e-45, "#0.00");
    f.Text.at(one ? 13 : 14) = Format(k.ShortL / 1e-12, "#0.00");
    // The box is ticked only when load data exists and is switched on.
    f.Check.at(one ? 1 : 2) = k.LoadDataAvail && k.LoadDataOn ? 1 : 0;
}

void Reader::ApplyPlanBoxes() {
    const SweepPlan& p = s_.sweepPlan;
    CalibrationWindowState& cal = s_.windows.Calibration;
    int entry = -1;
    // The loop keeps the last index matching the point count; a count not in kSweepPoints leaves
    // the combo unchanged.
    for (int i = 0; i < int(kSweepPoints.size()); ++i)
        if (kSweepPoints[std::size_t(i)] == p.NumPoints) entry = i;
    if (entry >= 0) cal.PntsCombo = entry;
    // Only kHz and MHz units refill the boxes; a start of 1.5e6 Hz in kHz shows "1500.0", and any
    // other unit leaves them as they were.
    if (p.FreqUnit == 1000) {
        cal.Text.at(1) = Format(p.StartFreq / 1000, "#######.0");
        cal.Text.at(2) = Format(p.StopFreq / 1000, "#######.0");
        cal.Text.at(3) = Format(p.StepFreq / 1000, "#######0.0");
    } else if (p.FreqUnit == 1000000) {
        cal.Text.at(1) = Format(p.StartFreq / 1000000, "###0.0000");
        cal.Text.at(2) = Format(p.StopFreq / 1000000, "###0.0000");
        cal.Text.at(3) = Format(p.StepFreq / 1000000, "###0.0000");
    }
}

void Reader::ApplyCWMode() {
    SweepPlan& p = s_.sweepPlan;
    CalibrationWindowState& cal = s_.windows.Calibration;
    // With CW on, the dwell time reaches the service as a float; with CW off, 10 is passed.
    if (p.CWMode) {
        svc_.SetCWMode(true, float(p.CWTime));
        cal.Text7Enabled = true;
        cal.Check.at(2) = 1;
        if (desktop_) s_.host.SetStatusPanel(6, " CW");
    } else {
        svc_.SetCWMode(false, 10);
        cal.Text7Enabled = false;
        cal.Check.at(2) = 0;
    }
}

void Reader::ApplySysZo() {
    ZoConversion& zo = s_.zo;
    // An impedance outside 10 to 200 ohms, or not whole, becomes 50. A NaN also becomes 50,
    // because only the floor comparison holds for it. So 75 is kept and turns conversion on, while
    // 75.5 becomes 50 with conversion off.
    if (zo.SysZo < 10 || zo.SysZo > 200 || zo.SysZo != std::floor(zo.SysZo)) zo.SysZo = 50;
    zo.ConvertZoOn = zo.SysZo != 50;
    // The server keeps the corrected values but has no enhancement dialog to fill.
    if (!desktop_) return;
    EnhanceParaState& e = s_.windows.EnhancePara;
    e.Check.at(3) = zo.ConvertZoOn ? 1 : 0;
    e.Text.at(1) = Format(zo.SysZo, "##0");
    e.Check.at(4) = zo.ExternalZoMatch ? 1 : 0;
}

// What both flavours apply of the calibration and the kits: the isolation
// option, the thru flag, both ports' kit names and kits, and the unknown-thru
// type with its hardware correction factors.
void Reader::ApplyCalibrationAndKits() {
    const SweepPlan& p = s_.sweepPlan;
    CalibrationState& c = s_.calibration;
    CalibrationWindowState& cal = s_.windows.Calibration;
    CalKitFormState& kitForm = s_.windows.CalKitForm;
    // Any other method leaves the box as it was; the desktop cleared it before this call.
    if (c.IsolationMethod == 1) {
        cal.Check.at(3) = 1;
        cal.IsoCalEnabled = false;
    }
    // ThruCalDone is worked out again only for a completed calibration; otherwise the value read
    // stays.
    if (c.CalDone) c.ThruCalDone = c.CalS21 || c.Cal12Term || c.CalS11S21;

    kitForm.Text.at(1) = s_.calKit.Port[1].KitName;
    cal.Text.at(4) = s_.calKit.Port[1].KitName;
    // Port 1's kit is shown before the calibration type is chosen, port 2's after.
    ApplyKitPort(1);
    kitForm.Text.at(3) = s_.calKit.Port[2].KitName;
    cal.Text.at(5) = s_.calKit.Port[2].KitName;
    if (c.CalUnknownThru) {
        cal.CalTypeOption = 9;
        // The hardware corrections are interpolated onto the plan just loaded: its start, step and
        // point count.
        svc_.InterpolateHwCorrections(p.StartFreq, p.StepFreq, p.NumPoints);
    }
    // A one-kit calibration is saved with the measurement mode "Alln".
    else if (c.Cal12Term && CalMeasModeOf(c.MeasMode) == CalMeasMode::Alln)
        cal.CalTypeOption = 7;
    ApplyKitPort(2);
}

void Reader::ApplyDesktop() {
    SweepPlan& p = s_.sweepPlan;
    SweepControl& sc = s_.sweepControl;
    CalibrationWindowState& cal = s_.windows.Calibration;
    EnhanceParaState& enh = s_.windows.EnhancePara;

    cal.Check.at(3) = 0;
    ApplyCalibrationAndKits();

    enh.InputSmoothing = Format(p.SmoothingPercent, "#0");
    enh.InputAverages = Format(p.AverageCount, "#0");
    // Smoothing is switched off after every load, whatever the file held.
    p.SmoothingOn = false;
    enh.ListDwell = p.BandwidthIndex;
    // The requested bandwidth mirrors the index read before SetBandwidth acts on it.
    p.BandwidthRequest = p.BandwidthIndex;
    svc_.SetBandwidth();
    enh.Text.at(2) = Format(float(p.Port1Level), "#0.0");
    cal.Text.at(6) = enh.Text.at(2);

    enh.SmoothAper = Format(SmoothingAperture(p.SmoothingPercent, p.NumPoints), "##0");

    p.AverageRequest = p.AverageCount;
    // Averaging is first forced off and reset, then switched on only for more than one average; a
    // count of 1 leaves it off.
    sc.AverageOff = true;
    sc.AverageOn = false;
    sc.AverageChangePending = true;
    svc_.ResetAveraging();
    enh.InputAverages = Format(p.AverageCount, "##0");
    if (p.AverageCount > 1) {
        sc.AverageOn = true;
        sc.AverageOff = false;
    }

    UpdateDisplayButtons(s_);
    // ActiveChannel counts from 1, the selector from 0.
    s_.windows.DisplayPara.ActChSel = s_.display.ActiveChannel - 1;
    for (int ch = 1; ch <= 4; ++ch)
        ApplyDisplayRecord(s_, ch);
    // The fields now hold channel 4's settings: show the selected channel's
    // again, so that the dialog's Apply cannot write them into another one.
    svc_.RestoreDisplay();

    // The marker points are saved around UpdateActiveChannelLabels, so whatever that call does to
    // them is undone.
    std::array<std::int16_t, 8> points{};
    for (int i = 0; i < 8; ++i)
        points[i] = s_.markers.MarkerSettings[i].Point;
    svc_.UpdateActiveChannelLabels();
    for (int i = 0; i < 8; ++i)
        s_.markers.MarkerSettings[i].Point = points[i];

    ApplyPlanBoxes();

    TimeDomainSettings& t = s_.timeDomain;
    TdrOptsState& tdr = s_.windows.TDR_Opts;
    // A termination or window name not listed leaves the option as it was.
    if (t.TdTermination == "Short")
        tdr.TerminationOption = 8;
    else if (t.TdTermination == "Open")
        tdr.TerminationOption = 7;
    else if (t.TdTermination == "Auto")
        tdr.TerminationOption = 6;
    if (t.TdWindow == "Rect")
        tdr.WindowOption = 1;
    else if (t.TdWindow == "RaisedCos")
        tdr.WindowOption = 2;
    else if (t.TdWindow == "KaiserB") {
        tdr.WindowOption = 3;
        tdr.Text.at(4) = Format(t.KaiserBeta, "##");
    }
    // A throw here reaches Run, which gives the session back its saved records.
    ComputeTimeAxis(s_);
    tdr.Text.at(1) = GeneralNumber(t.TdStart);
    tdr.Text.at(2) = GeneralNumber(t.TdStop);

    svc_.LimitsReLoad();

    const ReferencePlanes& r = s_.refPlanes;
    struct UnitEntry {
        const char* unit;
        int entry;
        double divisor;
    };
    // Each divisor turns the distance into the unit shown: a distance of 0.05 in "cm" shows
    // "5.000". The "ns" and "ps" divisors are the distance light covers in one of those units.
    for (const UnitEntry& u : {UnitEntry{"cm", 0, 0.01}, UnitEntry{"mm", 1, 0.001},
                               UnitEntry{"ns", 2, 0.299792458}, UnitEntry{"ps", 3, 0.000299792458}})
        if (r.RefPlaneUnit == u.unit) {
            enh.ListRefPlaneInput = u.entry;
            enh.TimeInput = Format(r.RefPlaneDistance / u.divisor, "###0.000");
        }
    // The shown value is divided by the square root of the effective dielectric: "5.000" with 4
    // becomes 2.5. An unmatched unit keeps the earlier text and still divides it.
    enh.TimeInput = GeneralNumber(Val(enh.TimeInput) / std::sqrt(double(r.EffDielectric)));
    enh.Text.at(4) = Format(r.EffDielectric, "#0.00");

    ApplyCWMode();
    s_.host.SetStatusPanel(7, "Pts: " + std::to_string(p.NumPoints));
    ApplySysZo();
    // The span and centre are derived last: 1 MHz to 1 GHz gives a span of 999 MHz and a centre of
    // 500.5 MHz.
    p.SpanFreq = p.StopFreq - p.StartFreq;
    p.CentreFreq = p.StartFreq + (p.StopFreq - p.StartFreq) / 2;
}

// Same order as the desktop apply, without the enhancement, display, marker, time-domain and
// reference-plane dialogs. The bandwidth is set by index.
void Reader::ApplyServer() {
    SweepPlan& p = s_.sweepPlan;
    CalibrationWindowState& cal = s_.windows.Calibration;
    ApplyCalibrationAndKits();
    p.BandwidthRequest = p.BandwidthIndex;
    svc_.SetBandwidthIndex(p.BandwidthIndex);
    cal.Text.at(6) = Format(float(p.Port1Level), "#0.0");
    p.AverageRequest = p.AverageCount;
    svc_.ResetAveraging();
    ApplyPlanBoxes();
    ComputeTimeAxis(s_);
    ApplyCWMode();
    ApplySysZo();
    p.SpanFreq = p.StopFreq - p.StartFreq;
    p.CentreFreq = p.StartFreq + (p.StopFreq - p.StartFreq) / 2;
}

} // namespace statefile

int SmoothingAperture(int percent, int points) {
    // The product is taken in double, then floored; at least 1 results. Even values above 3 drop
    // to the odd one below: 10% of 201 gives 20, then 19; 1% of 51 gives 0, then 1; 2 stays 2.
    int aperture = int(std::floor(double(percent) * points / 100));
    if (aperture < 1) aperture = 1;
    if (aperture > 3 && aperture % 2 == 0) --aperture;
    return aperture;
}

void ApplyDisplayRecord(Session& s, int channel) {
    const DisplayRecord& d = s.display.Channel[channel];
    DisplayParaState& w = s.windows.DisplayPara;
    // The display window's lists are the units in UnitsKind's order and the
    // parameters in SParam's, its layout buttons in LayoutKind's.
    if (const std::optional<UnitsKind> u = UnitsOf(d.Units)) w.ListUnits = int(*u);
    if (const std::optional<SParam> p = SParamOf(d.Parameter)) w.ListParameters = int(*p);
    const int i = GraphTypeEntry(d.Format, GraphTypeLookup::FileReader);
    if (i >= 0) w.ListGraphType = i;
    w.REFinput = GeneralNumber(d.RefValue);
    w.SensInput = GeneralNumber(d.Scale);
    // A reference position outside 0 to 9 fails the load rather than being clamped.
    if (d.RefPos < 0 || d.RefPos > 9) ThrowInvalidPropertyValue();
    w.ListRefPos = d.RefPos;
    const std::optional<LayoutKind> layout = LayoutOf(s.display.DisplayLayout);
    // An unknown layout selects 0; known ones are shifted up by one.
    w.LayoutOption = layout ? int(*layout) + 1 : 0;
}

} // namespace vesk
