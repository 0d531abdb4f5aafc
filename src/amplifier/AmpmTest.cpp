/*
 * Measures the AM-to-PM coefficient at one sweep-plan point, driven by the window's buttons or by
 * the automation library's entries. Calibrate and RemAMPMCal run AMPMPowerSweep with the thru
 * connected, which fills ThruPhase. Start and RemAMPMMeas run it with the device connected, which
 * fills DutPhase, GainDb and raw OutputPower. EvaluateAmpm then converts OutputPower to dBm
 * through the factory compression table, computes the per-level slopes and reads the coefficient
 * out at the chosen input power. All state lives in s.files.Ampm: CalMade and CalPoint tie a
 * calibration to the point measured later. The buttons stop the periodic timer while they work and
 * restart it on every path after stopping it.
 */
#include "amplifier/AmpmTest.h"

#include "amplifier/AmpTestCommon.h"

#include "core/Complex.h"
#include "core/FilesWindowNames.h"
#include "core/NumberText.h"
#include "core/PrintLine.h"
#include "core/Regression.h"
#include "core/records/AmpTestState.h"
#include "core/records/CalState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/Levels.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace vesk {

using enum AmToPmState::TextBox;

namespace {

constexpr const char* kTestCaption = "AM to PM Test";

// The buttons, the evaluation and the automation entries all share this one record.
AmToPmState& State(Session& s) {
    return s.files.Ampm;
}

// The plan point of the typed frequency into TestPoint, the box rewritten
// with its frequency. False (after the box) when refused; a plan-range
// refusal leaves the refused point in TestPoint.
bool TakeTestPoint(Session& s, const char* highCaption) {
    AmToPmState& t = State(s);
    const SweepPlan& plan = s.sweepPlan;
    const bool server = AmpTestServer(s);
    const double mhz = Val(t.Text[FrequencyBox]);
    // The limit depends on the host: kPlanTopMHz in the automation library's windows, a fixed 6020
    // MHz on the desktop. A value equal to the limit passes.
    if (mhz > (server ? kPlanTopMHz : 6020)) {
        s.host.MsgBox(server ? "Max Freq is " + Format(kPlanTopMHz, "0") + " MHz"
                             : "Max Freq exceeded",
                      highCaption, MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    const auto point = TestPointOf(mhz, plan);
    if (!point) {
        // The refused index is rounded the same way TestPointOf rounds. With StartFreq 1 MHz and
        // StepFreq 1 MHz, a typed 0.2 MHz gives floor(-0.8 + 0.5) = -1. A plan with no step leaves
        // TestPoint as it was.
        if (plan.StepFreq != 0)
            t.TestPoint = std::floor((mhz * 1e6 - plan.StartFreq) / plan.StepFreq + 0.5);
        s.host.MsgBox(kOutsideCalRange, kTestCaption, MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    t.TestPoint = *point;
    // The box is rewritten with the point's own frequency, and the result file later reads its
    // frequency from this box.
    t.Text[FrequencyBox] = PointFrequencyText(*point, plan);
    return true;
}

void TakeAttenuations(AmToPmState& t) {
    t.InputAttenuation = TakeAttenuation(t.Text[InputAttBox]);
    t.OutputAttenuation = TakeAttenuation(t.Text[OutputAttBox]);
}

// Gives level k's input power at the device. It is in dBm only after EvaluateAmpm has converted
// OutputPower; before that, OutputPower holds receiver magnitudes.
std::array<double, kAmpmLevels> InputPowers(const AmToPmState& t) {
    std::array<double, kAmpmLevels> pin{};
    for (std::size_t k = 0; k < pin.size(); ++k)
        pin[k] = AmpmInputPower(t.OutputPower[k], t.GainDb[k], t.InputAttenuation);
    return pin;
}

void DrawPlot(AmToPmState& t) {
    const auto pin = InputPowers(t);
    // The starting extremes lie outside any expected value, so the first point sets both. Walking
    // from the last level back to level 0 orders the line by rising drive.
    double yMin = 100, yMax = -100, xMin = 100, xMax = -100;
    AmpPlotLine line{"", kPlotBlue, {}};
    for (int k = kAmpmLevels - 1; k >= 0; --k) {
        const auto i = std::size_t(k);
        yMin = std::min(yMin, t.AmpmSlope[i]);
        yMax = std::max(yMax, t.AmpmSlope[i]);
        xMin = std::min(xMin, pin[i]);
        xMax = std::max(xMax, pin[i]);
        line.Points.push_back({pin[i], t.AmpmSlope[i]});
    }
    AmpPlot plot;
    plot.XCaption = "Pin (dBm)";
    plot.YCaption = "(deg/dB)";
    plot.XMin = PlotLowerLimit(xMin);
    plot.XMax = PlotUpperLimit(xMax);
    plot.YMin = PlotLowerLimit(yMin);
    plot.YMax = PlotUpperLimit(yMax);
    plot.Lines = {line};
    t.Plot = std::move(plot);
}

void NoResponseBox(Session& s) {
    s.host.MsgBox("No Response", "AM-PM Test", MsgButtons::OK, MsgIcon::Critical);
}

} // namespace

double WrapDegrees(double deg) {
    // std::fmod keeps the sign of deg, leaving a value in (-360, 360); one correction then brings
    // it into (-180, 180]. For example, 350 becomes -10, -190 becomes 170 and -180 becomes 180.
    deg = std::fmod(deg, 360.0);
    if (deg > 180) deg -= 360;
    if (deg <= -180) deg += 360;
    return deg;
}

std::array<double, kAmpmLevels> AmpmSlopes(const std::array<double, kAmpmLevels>& outputDbm,
                                           const std::array<double, kAmpmLevels>& dutPhase,
                                           const std::array<double, kAmpmLevels>& thruPhase) {
    std::array<double, kAmpmLevels> slope{};
    // Each slope needs the level two below it, so the loop stops two short of the end. Level k is
    // driven at -k dB. Example: DUT phases 30 and 28, thru phases 5 and 5, outputs -10 and -12 dBm
    // give 2 / 2 = 1 deg/dB.
    for (std::size_t k = 0; k + 2 < slope.size(); ++k) {
        // Each phase is read in -180 to +180 degrees: a step across that
        // boundary would otherwise count a whole turn.
        const double dPhase = WrapDegrees(WrapDegrees(dutPhase[k] - dutPhase[k + 2]) -
                                          WrapDegrees(thruPhase[k] - thruPhase[k + 2]));
        const double dP = outputDbm[k] - outputDbm[k + 2];
        // When the power changes by 1e-6 dB or less, the code multiplies dPhase by 1e6 instead of
        // dividing. The result is a large finite value with the sign of dPhase.
        slope[k] = std::fabs(dP) > 1e-6 ? dPhase / dP : dPhase * 1e6;
    }
    // The last two levels have no level two below them, so they repeat slope[18].
    slope[19] = slope[20] = slope[18];
    return slope;
}

double AmpmInputPower(double outputDbm, double gainDb, double inputAttenuation) {
    return outputDbm - gainDb - inputAttenuation;
}

double AmpmReadoutAt(double x, const std::array<double, kAmpmLevels>& inputPower,
                     const std::array<double, kAmpmLevels>& slope) {
    // best starts at 1000 dB so that any ordinary input power is nearer. n stays 0 only when no
    // distance beats 1000.
    double best = 1000;
    int n = 0;
    // From the lowest drive up: a tie keeps the lower drive level.
    for (int k = kAmpmLevels - 1; k >= 0; --k) {
        const double d = std::fabs(inputPower[std::size_t(k)] - x);
        if (d < best) {
            best = d;
            n = k;
        }
    }
    RegressionObject reg;
    reg.SetDegree(2);
    // The fit uses up to two levels on each side of n, cut at the ends: n = 0 fits levels 0 to 2,
    // and n = 10 fits levels 8 to 12. The quadratic is evaluated at x itself, not at the nearest
    // level.
    for (int k = std::max(0, n - 2); k <= std::min(kAmpmLevels - 1, n + 2); ++k)
        reg.XYAdd(inputPower[std::size_t(k)], slope[std::size_t(k)]);
    return reg.Coeff(2) * x * x + reg.Coeff(1) * x + reg.Coeff(0);
}

bool AMPMPowerSweep(Session& s, int point, bool calMode) {
    AmToPmState& t = State(s);
    SweepPlan& plan = s.sweepPlan;
    // The error terms are indexed from 0, while the instrument numbers its points from 1.
    const int p = point - 1;
    AmpPeriodicTimer(s, false);
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        NoResponseBox(s);
        return false;
    }
    // The level in force is saved so it can be restored after the sweep and on every failure.
    t.SavedPort1Level = static_cast<float>(plan.Port1Level);
    if (!AmpTestServer(s)) s.host.SetStatusPanel(5, s.sweepPlan.SweepStatusText);
    const ErrorTermSet& e = s.errorTerms;
    // This restores only the plan's Port1Level. Levels not yet reached keep their previous
    // readings, so callers treat false as no result.
    auto failed = [&] {
        NoResponseBox(s);
        plan.Port1Level = t.SavedPort1Level;
        return false;
    };
    for (int k = 0; k < kAmpmLevels; ++k) {
        const auto i = std::size_t(k);
        // Level k drives port 1 at -k dB, so index 0 is the highest drive.
        plan.Port1Level = -k;
        SetPointLevel(s, p);
        AmpPeriodicTimer(s, false);
        CheckInstrument(s);
        if (s.usbLink.NoResponse) return failed();
        SendUSB(s, CmdSourcePoint(point));
        CheckInstrument(s);
        if (s.usbLink.NoResponse) return failed();
        SetDirection(s, "Forward");
        double ratioRe = 0, ratioIm = 0, magnitude = 0;
        ReadReceiverRatio(s, ratioRe, ratioIm, magnitude);
        double re = 0, im = 0;
        ThruCorrect(ratioRe, ratioIm, e.ExfRe[p], e.ExfIm[p], e.EtfRe[p], e.EtfIm[p], re, im);
        t.GainDb[i] = LogMagDb(re, im);
        // OutputPower stays as receiver magnitude x 10000, the unit that kPort2OverloadLimit and
        // AbsolutePowerDbm use. EvaluateAmpm later converts it in place.
        t.OutputPower[i] = 10000 * magnitude;
        (calMode ? t.ThruPhase : t.DutPhase)[i] = PhaseDeg(re, im);
        if (t.OutputPower[i] > kPort2OverloadLimit) AmpOverloadIndication(s);
    }
    // After the last level, the saved level is set again and the source is returned to the point.
    // If the instrument is silent here, the function still returns false, even though every level
    // was read.
    plan.Port1Level = t.SavedPort1Level;
    SetPointLevel(s, p);
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        NoResponseBox(s);
        return false;
    }
    SendUSB(s, CmdSourcePoint(point));
    return true;
}

std::optional<std::string> EvaluateAmpm(Session& s, double x) {
    AmToPmState& t = State(s);
    const auto table = DecodeCompressionTable(GetCompressionCalData(s));
    // The table is decoded afresh on each call. Both failures return before any state changes.
    if (!table) return std::string("I/O File Error");
    const SweepPlan& plan = s.sweepPlan;
    // Past the table's last record there is no scale to divide by.
    const auto entry = CompressionRecordAt(*table, t.TestPoint * plan.StepFreq + plan.StartFreq);
    if (!entry) return std::string(kOutsideCalRange);
    // The conversion happens in place, so OutputPower must hold the raw readings of a fresh sweep.
    // A second run on the same sweep would treat dBm values as raw readings.
    for (double& out : t.OutputPower)
        out = AbsolutePowerDbm(out, *entry);
    t.AmpmSlope = AmpmSlopes(t.OutputPower, t.DutPhase, t.ThruPhase);
    t.AmpmReadout = AmpmReadoutAt(x, InputPowers(t), t.AmpmSlope);
    return std::nullopt;
}

void AMtoPM_Load(Session& s) {
    AmToPmState& t = State(s);
    const SweepPlan& plan = s.sweepPlan;
    t.Loaded = true;
    t.Text[TitleBox] = "AM-PM Test";
    // The default is the plan's middle point: 201 points give floor(100.5 + 0.5) = 101 steps above
    // StartFreq.
    t.Text[FrequencyBox] =
        Format((std::floor(plan.NumPoints / 2.0 + 0.5) * plan.StepFreq + plan.StartFreq) / 1e6,
               "###0.0000");
    t.Text[InputAttBox] = t.Text[OutputAttBox] = Format(0.0, "#0.0");
    t.Text[ReadoutPowerBox] = Format(-6.0, "#0.00");
    t.Text[ReadoutBox] = Format(0.0, "#0.00");
    t.Command5Caption = "Calibrate";
    t.CalMade = false;
    // A CalPoint of -1 matches no TestPoint, so a measurement taken before any calibration counts
    // as being at another point.
    t.CalPoint = -1;
    t.Plot = AmpPlot{};
    t.Plot.XCaption = "Pin (dBm)";
    t.Plot.YCaption = "(deg/dB)";
}

void AMtoPM_Unload(Session& s) {
    State(s).Loaded = false;
    s.host.HideWindow(kAMtoPM);
}

void AmpmCalibrate_Click(Session& s) {
    AmToPmState& t = State(s);
    if (RefusedInDemo(s)) return;
    AmpPeriodicTimer(s, false);
    // A refused frequency restarts the timer before returning, and every later exit restarts it as
    // well.
    if (!TakeTestPoint(s, "AM to PM Calibration")) return AmpPeriodicTimer(s, true);
    // The star is removed before the sweep and comes back only when the sweep completes.
    t.Command5Caption = "Calibrate";
    TakeAttenuations(t);
    s.host.MsgBox("Connect through (exclude DUT and IN/OUT attenuators)", kTestCaption,
                  MsgButtons::OK, MsgIcon::Information);
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        NoResponseBox(s);
        return AmpPeriodicTimer(s, true);
    }
    // TestPoint is 0-based, while the instrument numbers points from 1.
    const int point = static_cast<int>(t.TestPoint) + 1;
    SendUSB(s, CmdSourcePoint(point));
    // A readout of 100 means no readout. It keeps that value when the sweep or the evaluation
    // fails.
    t.AmpmReadout = 100.0;
    const bool answered = AMPMPowerSweep(s, point, true);
    AmpPeriodicTimer(s, true);
    if (!answered) {
        // The thru phases are part new, part old: no calibration stands.
        t.CalMade = false;
        return;
    }
    t.CalMade = true;
    t.CalPoint = static_cast<std::int16_t>(t.TestPoint);
    t.Command5Caption = "Calibrate*";
}

void AmpmStart_Click(Session& s) {
    AmToPmState& t = State(s);
    if (RefusedInDemo(s)) return;
    AmpPeriodicTimer(s, false);
    auto stop = [&] { AmpPeriodicTimer(s, true); };
    // The missing-calibration question comes before the frequency is read. The wrong-frequency
    // question comes after, because it needs TestPoint.
    if (!t.CalMade &&
        s.host.MsgBox("Cal Not Done. Continue?", kTestCaption, MsgButtons::YesNo) == MsgResult::No)
        return stop();
    if (!TakeTestPoint(s, kTestCaption)) return stop();
    if (t.CalMade && t.TestPoint != t.CalPoint &&
        s.host.MsgBox("Cal Not at Correct Freq. Continue?", kTestCaption, MsgButtons::YesNo) ==
            MsgResult::No)
        return stop();
    TakeAttenuations(t);
    s.host.MsgBox("Connect DUT", kTestCaption, MsgButtons::OK, MsgIcon::Information);
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        NoResponseBox(s);
        return stop();
    }
    const int point = static_cast<int>(t.TestPoint) + 1;
    SendUSB(s, CmdSourcePoint(point));
    t.AmpmReadout = 100.0;
    // A sweep cut short holds old readings at its later levels: nothing to evaluate.
    if (!AMPMPowerSweep(s, point, false)) return stop();
    const double x = Val(t.Text[ReadoutPowerBox]);
    if (const auto failure = EvaluateAmpm(s, x)) {
        s.host.MsgBox(*failure, kTestCaption, MsgButtons::OK, MsgIcon::Critical);
        return stop();
    }
    DrawPlot(t);
    const auto pin = InputPowers(t);
    // A measurement at a point other than the calibrated one also clears CalMade and the caption's
    // star, so the next Start asks about calibration again.
    const bool elsewhere = t.TestPoint != t.CalPoint;
    // pin[20] (drive -20 dB) is taken as the low end and pin[0] as the high end. With inputs
    // spanning -25 to -5 dBm, x = -3 is flagged with a trailing question mark.
    t.ReadoutFlagged = x < pin[20] || x > pin[0] || elsewhere;
    if (elsewhere) {
        t.CalMade = false;
        t.Command5Caption = "Calibrate";
    }
    t.Text[ReadoutBox] = Format(t.AmpmReadout, "#0.00") + (t.ReadoutFlagged ? " ?" : "");
    stop();
}

void AmpmClose_Click(Session& s) {
    s.host.HideWindow(kAMtoPM);
}

std::string AmpmResultText(const Session& s, const DateTimeStamp& stamp) {
    const AmToPmState& t = s.files.Ampm;
    // The table rows run from level 20 up to level 0, the order of rising drive. The frequency
    // line re-reads the box that TakeTestPoint rewrote.
    std::string out = ResultFileHeading(t.Text[TitleBox], stamp);
    out += "Test Frequency (MHz)=" + Format(Val(t.Text[FrequencyBox]), "###0.0000") + "\r\n";
    out += "Measured AM to PM (deg/dB)=" + Format(t.AmpmReadout, "#0.00") +
           (t.ReadoutFlagged ? " ?" : "") +
           " at Pin= " + Format(Val(t.Text[ReadoutPowerBox]), "#0.00") + " dBm\r\n";
    out += "\r\n";
    out += "  Pin(dBm)   AM to PM (deg/dB)\r\n";
    const auto pin = InputPowers(t);
    for (int k = kAmpmLevels - 1; k >= 0; --k) {
        PrintLine line;
        line.Item(Format(pin[std::size_t(k)], "#0.00")).ZoneBreak();
        line.Item(Format(t.AmpmSlope[std::size_t(k)], "#0.00"));
        out += line.Line();
    }
    return out;
}

void AmpmSave_Click(Session& s, const DateTimeStamp& stamp) {
    if (RefusedInDemo(s)) return;
    SaveResultFile(s, AmpmResultText(s, stamp), "Save AM to PM");
}

} // namespace vesk

namespace vesk {

std::string RemAMPMCal(Session& s, float loss1, float loss2, double ftestMhz) {
    AmToPmState& t = State(s);
    const SweepPlan& plan = s.sweepPlan;
    // Written so NaN fails too.
    if (!(ftestMhz >= 0.3 && ftestMhz <= kArgumentTopMHz)) return "Error";
    // TestPoint is written before its range test. A refused frequency therefore stays in it, and
    // RemAMPMMeas's comparison with CalPoint later rejects it.
    t.TestPoint = std::floor((ftestMhz * 1e6 - plan.StartFreq) / plan.StepFreq + 0.5);
    // Written so NaN (a plan without a step) fails too.
    if (!(t.TestPoint >= 0 && t.TestPoint <= plan.NumPoints - 1)) return "Error";
    // Each attenuation is rounded half to even at 2 decimals, so 3.125 gives 3.12.
    t.InputAttenuation = RoundHalfEven(double(loss1), 2);
    t.OutputAttenuation = RoundHalfEven(double(loss2), 2);
    s.host.MsgBox("Connect through (exclude DUT and IN/OUT attenuators)", kTestCaption,
                  MsgButtons::OK, MsgIcon::Information);
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        s.host.MsgBox("No Response", "AM-PM Cal", MsgButtons::OK, MsgIcon::Critical);
        return "Error";
    }
    const int point = static_cast<int>(t.TestPoint) + 1;
    SendUSB(s, CmdSourcePoint(point));
    t.AmpmReadout = 100.0;
    // A sweep cut short clears CalMade, just as Calibrate does in the window.
    if (!AMPMPowerSweep(s, point, true)) {
        t.CalMade = false;
        return "Error";
    }
    t.CalMade = true;
    t.CalPoint = static_cast<std::int16_t>(t.TestPoint);
    return "OK";
}

std::string RemAMPMMeas(Session& s, float ptest) {
    AmToPmState& t = State(s);
    // The test is written so that NaN fails too; both ends of the range are included.
    if (!(ptest >= -60 && ptest <= 30)) return "Invalid level (AM to PM)";
    if (!t.CalMade) return "No calibration (AM to PM)";
    // TestPoint can move after calibration, through a refused RemAMPMCal or through the window's
    // own buttons.
    if (t.TestPoint != t.CalPoint) return "No valid cal (AM to PM)";
    s.host.MsgBox("Connect DUT", kTestCaption, MsgButtons::OK, MsgIcon::Information);
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        NoResponseBox(s);
        return "";
    }
    const int point = static_cast<int>(t.TestPoint) + 1;
    SendUSB(s, CmdSourcePoint(point));
    t.AmpmReadout = 100.0;
    if (!AMPMPowerSweep(s, point, false)) return "";
    // The level as the client wrote it (-6.3 is used as -6.3, not as the
    // nearest 32-bit value widened).
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, ptest);
    // x starts as the widened float and keeps that value if parsing fails. The round trip through
    // the float's shortest text gives -6.3 rather than -6.30000019.
    double x = ptest;
    std::from_chars(digits, written.ptr, x);
    if (const auto failure = EvaluateAmpm(s, x)) {
        s.host.MsgBox(*failure, kTestCaption, MsgButtons::OK, MsgIcon::Critical);
        return "";
    }
    return GeneralNumber(t.AmpmReadout);
}

} // namespace vesk
