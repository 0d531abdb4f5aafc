/*
 * Puts a session back to its start-up values. InitialiseDefaults resets the sweep plan and sweep
 * control first, then the calibration and corrections, then the display, traces, limits, markers
 * and colours, and finally both ports' calibration-kit data. The order matters because the
 * correction defaults copy the plan's freshly reset step frequency into the back-up step. The
 * flavour changes a few values and steps: only the desktop clears text entry, refreshes the
 * display buttons and window colours, then fills the calibration-kit window through
 * ShowCalKitSettings and sets up Timer6; the automation library returns once the kit data is
 * reset.
 */
#include "app/Defaults.h"

#include "app/AppServices.h"
#include "app/RunControl.h"

#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/ColourSchemeState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/Commands.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>

namespace vesk {

namespace {

void Fill(PlanArray<double>& a, double v) {
    std::fill(a.begin(), a.end(), v);
}

void ClearErrorTerms(ErrorTermSet& e) {
    // The 36 arrays of the twelve-term model, crosstalk as measured and the
    // enhanced-isolation coefficients; the unknown-thru boxes stay.
    for (PlanArray<double>* a :
         {&e.EdfRe,   &e.EdfIm,   &e.ErfRe,   &e.ErfIm,   &e.EsfRe,   &e.EsfIm,
          &e.ExfRe,   &e.ExfIm,   &e.EtfRe,   &e.EtfIm,   &e.EdrRe,   &e.EdrIm,
          &e.ErrRe,   &e.ErrIm,   &e.EsrRe,   &e.EsrIm,   &e.ExrRe,   &e.ExrIm,
          &e.EtrRe,   &e.EtrIm,   &e.ElfRe,   &e.ElfIm,   &e.ElrRe,   &e.ElrIm,
          &e.Exf0Re,  &e.Exf0Im,  &e.Exr0Re,  &e.Exr0Im,  &e.ExfK1Re, &e.ExfK1Im,
          &e.ExrK1Re, &e.ExrK1Im, &e.ExfK2Re, &e.ExfK2Im, &e.ExrK2Re, &e.ExrK2Im})
        Fill(*a, 0.0);
}

// Resets one port's kit to the "Default" kit with zero offsets, delays and losses, fixed C0 to C3
// coefficients, and no load data; male is true for port 1 and false for port 2.
void DefaultKitPort(CalKitPortData& k, bool male) {
    k.KitName = "Default";
    k.KitMale = male;
    k.OpenOffset = k.ShortOffset = 0;
    k.OpenDelay = k.ShortDelay = 0;
    k.OpenLoss = k.ShortLoss = 0;
    k.C0 = 2.5e-15;
    k.C1 = 2.9e-25;
    k.C2 = -1e-35;
    k.C3 = 2.4e-46;
    k.LoadDataOn = k.LoadDataAvail = false;
    k.LoadTable.fill(StandardTableRow{});
    // The short inductance and the short/open tables keep their values.
}

// The plan and the sweep's control.
void DefaultSweep(Session& s, bool desktop) {
    SweepPlan& p = s.sweepPlan;
    p.NumPoints = kDefaultPoints;
    p.FreqUnit = 1e6;
    p.StartFreq = kDefaultStartHz;
    p.StopFreq = kDefaultStopHz;
    p.CentreFreq = kDefaultCentreHz;
    p.SpanFreq = kDefaultSpanHz;
    p.StepFreq = kDefaultStepHz;
    p.CWMode = false;
    // CWTime and the pending CWTimeRequest are set together, so no change is left waiting to be
    // applied.
    p.CWTime = p.CWTimeRequest = 2;
    p.Port1Level = 0;
    p.LevelSetting2 = 0;
    p.LevelRequest = 1;
    p.BandwidthIndex = p.BandwidthRequest = 0;
    p.AverageCount = 1;
    p.TriggerMode = p.InstrumentTriggerMode = kTriggerFree;
    p.SmoothingOn = false;
    p.SmoothingPercent = 0;
    p.ExtraSynthSettling = 0;
    p.SweepOptions = {0, 0};
    p.SweepLoaded = false;

    SweepControl& sc = s.sweepControl;
    sc.SweepRunning = false;
    sc.SweepIdle = true;
    sc.ExitRequested = false;
    sc.SigGenActive = false;
    sc.PeriodicTick = false;
    sc.Timer1Ticks = 0;
    sc.RedrawDue = false;
    if (desktop) sc.TextEntryActive = false;
}

// The calibration and what corrects the measurements: the error terms, the
// corrected parameters, the impedance, the reference planes, the
// de-embedding networks and the time domain. The back-up step is the plan's.
void DefaultCorrections(Session& s, bool desktop) {
    const SweepPlan& p = s.sweepPlan;
    CalibrationState& c = s.calibration;
    c.CalDone = c.CalS11 = c.CalS21 = c.CalS11S21 = c.Cal12Term = false;
    // The desktop starts with isolation method 0 and the automation library with method 1.
    c.IsolationMethod = desktop ? 0 : 1;
    c.CalInterpolated = false;
    c.MeasMode = "both";
    c.BackupStart = 3000000.0;
    c.BackupStop = 3000000000.0;
    // Reads the plan's step, which DefaultSweep has just reset, so this function must run after
    // it.
    c.BackupStep = p.StepFreq;

    ClearErrorTerms(s.errorTerms);

    MeasuredSParams& m = s.measured;
    // Corrected S11 and S22 start at 0.000001 + j0 rather than exactly zero; S21 and S12 start at
    // zero.
    Fill(m.CorrS11Re, 0.000001);
    Fill(m.CorrS11Im, 0);
    Fill(m.CorrS22Re, 0.000001);
    Fill(m.CorrS22Im, 0);
    Fill(m.CorrS21Re, 0);
    Fill(m.CorrS21Im, 0);
    Fill(m.CorrS12Re, 0);
    Fill(m.CorrS12Im, 0);

    s.hardwareCorrections.HardwareCorrectionsOff = false;

    s.zo.SysZo = 50;
    s.zo.ConvertZoOn = false;

    ReferencePlanes& r = s.refPlanes;
    r.RefPlaneUnit = "mm";
    r.EffDielectric = 1;
    r.RefPlaneDistance = r.RefPlaneDelay = 0;
    r.RefPlaneS11 = r.RefDelayS11 = r.RefPlaneS21 = r.RefDelayS21 = 0;
    r.RefPlaneS12 = r.RefDelayS12 = r.RefPlaneS22 = r.RefDelayS22 = 0;

    EmbeddingNetworks& em = s.embedding;
    em.DeembedOn = false;
    // Each port's eight network arrays are filled with 1.0 at indices 2 and 4 and with 0
    // elsewhere.
    for (auto* net : {&em.Port1Network, &em.Port2Network})
        for (int i = 0; i < 8; ++i)
            Fill((*net)[i], i == 2 || i == 4 ? 1.0 : 0.0);

    TimeDomainSettings& td = s.timeDomain;
    td.TdStart = -5;
    td.TdStop = 57.5;
    // The step puts exactly 1023 steps between start and stop: -5 + 1023 × 62.5/1023 = 57.5.
    td.TdStep = 62.5 / 1023;
    td.TdWindow = "Rect";
    td.TdTermination = "Auto";
}

// The display, the traces, the limits, the markers and the colours.
void DefaultDisplay(Session& s, bool desktop) {
    DisplaySettings& d = s.display;
    // Only channels 1 to 4 are reset; index 0 of Channel is not touched.
    for (int ch = 1; ch <= 4; ++ch) {
        DisplayRecord& rec = d.Channel[ch];
        rec.Units = "dB";
        rec.RefValue = 0;
        rec.RefPos = 4;
        rec.Scale = 10;
        rec.Parameter = "S11";
        rec.Format = "LogMag";
        rec.Active = false;
        rec.MemValid = false;
        rec.LimitsOn = false;
    }
    d.ActiveChannel = 1;
    d.ShowAxisValues = false;
    d.DisplayMode = "Data";
    // Display buttons are refreshed only on the desktop, since the automation library has no main
    // window.
    if (desktop) UpdateDisplayButtons(s);
    d.AltMarkerReadout.fill(0);
    d.LabelHistory.fill(" ");

    TraceData& t = s.traces;
    for (int ch = 1; ch <= 4; ++ch)
        for (int k = 1; k <= kMaxPlanPoints; ++k) {
            // Every channel and plan point starts displaying 1 + j0.
            t.DisplayComplex(ch, k, 1) = 1;
            t.DisplayComplex(ch, k, 2) = 0;
        }
    for (int i = 0; i < 8; ++i)
        Fill(t.MemorySParams[i], i % 2 == 0 ? 0.000001 : 0.0);

    LimitSettings& l = s.limits;
    for (int ch = 1; ch <= 4; ++ch)
        for (int k = 1; k <= kMaxPlanPoints; ++k) {
            // Entry 1 is set to 1000 and entry 2 to -1000 for each point, so the limits start far
            // apart.
            l.LimitData(ch, k, 1) = 1000;
            l.LimitData(ch, k, 2) = -1000;
        }
    l.LimitsOn = l.LimitsAlarm = l.LimitFailed = false;
    for (int ch = 1; ch <= 4; ++ch)
        l.LimitFailGraph[ch] = false;

    s.markers.ShowMarkerTable = false;
    for (Marker& mk : s.markers.MarkerSettings)
        mk.Enabled = mk.Delta = mk.Reference = false;

    ColourScheme& col = s.colourScheme;
    // A default-constructed scheme supplies the start-up colours; the three window colours are
    // copied only on the desktop.
    const ColourScheme fresh;
    col.ColGraphBack = fresh.ColGraphBack;
    col.ColGrid = fresh.ColGrid;
    col.ColData = fresh.ColData;
    col.ColMemory = fresh.ColMemory;
    col.ColText = fresh.ColText;
    col.ColOutline = fresh.ColOutline;
    col.ColLimit = fresh.ColLimit;
    if (desktop) {
        col.ColBackground = fresh.ColBackground;
        col.ColButton = fresh.ColButton;
        col.ColHighlight = fresh.ColHighlight;
    }
    col.PrintDefaultColours = true;
}

} // namespace

void InitialiseDefaults(Session& s, AppServices& services, AppFlavour flavour) {
    const bool desktop = flavour == AppFlavour::Desktop;

    DefaultSweep(s, desktop);
    DefaultCorrections(s, desktop);
    DefaultDisplay(s, desktop);

    CalKitPort& kit = s.calKit;
    DefaultKitPort(kit.Port[1], true);
    DefaultKitPort(kit.Port[2], false);
    kit.ThruDataOn = false;
    kit.ThruTable.fill(ThruTableRow{});

    // The automation library stops here; it has no calibration-kit window or timer.
    if (!desktop) return;
    ShowCalKitSettings(s);
    // Timer6 gets a 1000 ms interval but is left disabled.
    s.host.SetTimerInterval(TimerId::Timer6, 1000);
    s.host.SetTimerEnabled(TimerId::Timer6, false);
    s.timeDomain.TdReady = true;
    s.host.DoEvents();
    (void)services;
}

// Copies both ports' kit data into the text boxes and options of the calibration-kit window, then
// the kit names into the calibration window.
void ShowCalKitSettings(Session& s) {
    CalKitFormState& f = s.windows.CalKitForm;
    const CalKitPortData& k1 = s.calKit.Port[1];
    const CalKitPortData& k2 = s.calKit.Port[2];
    f.Text[CalKitFormState::Port1KitBox] = k1.KitName;
    f.Port1SexOption =
        k1.KitMale ? CalKitFormState::Port1MaleOption : CalKitFormState::Port1FemaleOption;
    f.Text[CalKitFormState::Port2KitBox] = k2.KitName;
    // The port-2 option shows what KitMale2 holds.
    f.Port2SexOption =
        k2.KitMale ? CalKitFormState::Port2MaleOption : CalKitFormState::Port2FemaleOption;
    // The stored offset is multiplied by 1000 before being shown with three decimals.
    f.Text[CalKitFormState::Port1OpenOffsetBox] = Format(double(k1.OpenOffset) * 1000, "#0.000");
    f.Text[CalKitFormState::Port2OpenOffsetBox] = Format(double(k2.OpenOffset) * 1000, "#0.000");
    // Each coefficient is divided by its own power of ten before formatting, for example the
    // default C1 gives 2.9e-25 / 1e-27 = 290, shown as "2.9E+02", and C0 gives "2.5E+00".
    auto coefficients = [&](const CalKitPortData& k, int first) {
        f.Text.at(first) = Format(k.C0 / 1e-15, "#0.0E+00");
        f.Text.at(first + 1) = Format(k.C1 / 1e-27, "#0.0E+00");
        f.Text.at(first + 2) = Format(k.C2 / 1e-36, "#0.0E+00");
        f.Text.at(first + 3) = Format(k.C3 / 1e-45, "#0.0E+00");
    };
    coefficients(k1, CalKitFormState::Port1C0Box);
    coefficients(k2, CalKitFormState::Port2C0Box);
    // A load box is ticked only when load data is both available and switched on.
    f.Check[CalKitFormState::Port1LoadCheck] = k1.LoadDataAvail && k1.LoadDataOn ? 1 : 0;
    f.Check[CalKitFormState::Port2LoadCheck] = k2.LoadDataAvail && k2.LoadDataOn ? 1 : 0;
    f.Check[CalKitFormState::ThruCheck] = s.calKit.ThruDataOn ? 1 : 0;
    CalibrationWindowState& cal = s.windows.Calibration;
    cal.Text[CalibrationWindowState::Port2KitBox] = k2.KitName;
    cal.Text[CalibrationWindowState::Port1KitBox] = k1.KitName;
}

} // namespace vesk
