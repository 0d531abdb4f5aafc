/*
 * Finds the output power at which an amplifier's gain has fallen 1 dB below its small-signal gain,
 * at one typed frequency or at every sweep-plan point. LevelSweep steps the port-1 level down 1 dB
 * at a time and reads the thru-corrected forward transmission once per level. A calibration stores
 * that reading per level and point in the thru table; a measurement divides by the stored entry to
 * get gain and keeps the raw port-2 magnitude. MeasP1dBPoint fits the sweep with FitP1dB and
 * converts the result to dBm through the factory compression table. Start and the automation
 * entries loop over points and store gain and P1dB per point. All state lives in s.files.P1dB, and
 * the point loops advance TestPoint past each point, so callers step it back before comparing with
 * CalPoint.
 */
#include "amplifier/P1dBTest.h"

#include "amplifier/AmpTestCommon.h"
#include "files/FileIo.h"

#include "core/Bytes.h"
#include "core/Complex.h"
#include "core/Errors.h"
#include "core/FilesWindowNames.h"
#include "core/NumberText.h"
#include "core/PrintLine.h"
#include "core/Regression.h"
#include "core/records/AmpTestState.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/Levels.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vesk {

using enum P1dBState::TextBox;
using enum P1dBState::CheckBox;

namespace {

constexpr const char* kTestCaption = "P1dB Test";

// The buttons, the sweeps and the automation entries all share this one record.
P1dBState& State(Session& s) {
    return s.files.P1dB;
}

void NoResponseBox(Session& s, const char* caption) {
    s.host.MsgBox("No Response", caption, MsgButtons::OK, MsgIcon::Critical);
}

// Sent before any sweep: without a plan in the instrument every level
// command would refuse on its own, once per level.
bool PlanLoaded(Session& s) {
    if (s.sweepPlan.SweepLoaded) return true;
    s.host.MsgBox("Sweep Not Set", "Port1 Level Set", MsgButtons::OK, MsgIcon::Exclamation);
    return false;
}

// The source level of plan point p (0-based) sent straight to the
// instrument, without the ready check that would show a second box.
void SendPointLevel(Session& s, int p) {
    const SweepPlan& plan = s.sweepPlan;
    const double f = plan.FreqOfPoint(p + 1);
    SendUSB(s, CmdPointLevel(p + 1));
    // LevelBytes turns the point's level at frequency f into the bytes that the level command
    // carries.
    SendUSB(s, CmdLevelBytes(LevelBytes(s, f, PointLevel(plan.Port1Level, f))));
}

// Steps the source through the levels at plan point p (0-based) and reads
// the port-2 receiver once per level: into the thru table when calibrating,
// into GainDb and OutputPower when measuring. False when the instrument fell
// silent: the box is shown and the level in force before is sent back.
bool LevelSweep(Session& s, int p, bool calibrating) {
    P1dBState& t = State(s);
    SweepPlan& plan = s.sweepPlan;
    if (!PlanLoaded(s)) return false;
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        NoResponseBox(s, kTestCaption);
        return false;
    }
    // The level in force is saved so it can be restored after the sweep and on every failure.
    t.SavedPort1Level = static_cast<float>(plan.Port1Level);
    if (!AmpTestServer(s)) s.host.SetStatusPanel(5, s.sweepPlan.SweepStatusText);
    const ErrorTermSet& e = s.errorTerms;
    // The desktop sweeps kP1dBLevels levels starting at +3 dB; the automation library's windows
    // sweep 21 levels starting at 0 dB. Both step down 1 dB at a time.
    const int levels = P1dBLevelCount(s), top = P1dBTopLevel(s);
    // This restores Port1Level and sends it straight to the instrument with SendPointLevel. Levels
    // not yet reached keep their earlier readings or thru values.
    auto failed = [&] {
        NoResponseBox(s, kTestCaption);
        plan.Port1Level = t.SavedPort1Level;
        SendPointLevel(s, p);
        return false;
    };
    for (int k = 0; k < levels; ++k) {
        plan.Port1Level = top - k;
        SetPointLevel(s, p);
        // The level command switches the periodic timer on; a measurement
        // keeps it off while it reads.
        if (!calibrating) AmpPeriodicTimer(s, false);
        CheckInstrument(s);
        if (s.usbLink.NoResponse) return failed();
        SendUSB(s, CmdSourcePoint(p + 1));
        Delay(s.clock, 1);
        CheckInstrument(s);
        if (s.usbLink.NoResponse) return failed();
        SetDirection(s, "Forward");
        double ratioRe = 0, ratioIm = 0, magnitude = 0;
        ReadReceiverRatio(s, ratioRe, ratioIm, magnitude);
        double re = 0, im = 0;
        ThruCorrect(ratioRe, ratioIm, e.ExfRe[p], e.ExfIm[p], e.EtfRe[p], e.EtfIm[p], re, im);
        // This is the thru slot of level k at point p. Calibration stores the corrected
        // transmission here, and measurement divides by it.
        std::array<float, 2>& thru = t.Thru(k, p);
        if (calibrating) {
            thru = {static_cast<float>(re), static_cast<float>(im)};
            continue;
        }
        double sRe = 0, sIm = 0;
        // The result is the device's transmission relative to the thru at the same level. A slot
        // that Load set to 1 + 0j leaves the reading unchanged.
        CDiv(re, im, thru[0], thru[1], sRe, sIm);
        t.GainDb[std::size_t(k)] = LogMagDb(sRe, sIm);
        // OutputPower stays as raw receiver magnitude x 10000, the unit of kPort2OverloadLimit.
        // MeasP1dBPoint converts it to dBm after the fit.
        t.OutputPower[std::size_t(k)] = magnitude * 10000;
        if (t.OutputPower[std::size_t(k)] > kPort2OverloadLimit) AmpOverloadIndication(s);
    }
    // If the instrument is silent after every level has been read, the function still returns
    // false.
    plan.Port1Level = t.SavedPort1Level;
    SetPointLevel(s, p);
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        NoResponseBox(s, kTestCaption);
        return false;
    }
    SendUSB(s, CmdSourcePoint(p + 1));
    return true;
}

// When a file check is ticked, each point takes its own attenuation from that file's table;
// otherwise the box's single value applies.
double PointInputAttenuation(const P1dBState& t, int p) {
    return t.Check[InputFileCheck] ? t.InputAttenuationTable[std::size_t(p)] : t.InputAttenuation;
}
double PointOutputAttenuation(const P1dBState& t, int p) {
    return t.Check[OutputFileCheck] ? t.OutputAttenuationTable[std::size_t(p)]
                                    : t.OutputAttenuation;
}
// Device gain adds both attenuations back: 10 dB measured with 3 dB in and 6 dB out gives 19 dB.
double PointDeviceGain(const P1dBState& t, int p) {
    return t.PointGain[std::size_t(p)] + PointInputAttenuation(t, p) + PointOutputAttenuation(t, p);
}

// Both plots: device gain (blue) and a power (red) against x, the vertical
// range round both, a legend of the two names.
struct TwoLinePlot {
    AmpPlotLine gain{"Gain", kPlotBlue, {}}, power;
    // The starting extremes lie outside any expected value, so the first Add sets the vertical
    // range.
    double yMin = 100, yMax = -100;
    explicit TwoLinePlot(const char* powerName) : power{powerName, kPlotRed, {}} {}
    void Add(double x, double g, double p) {
        // Each point widens the vertical range to cover both of its values, so one range holds
        // gain and power together.
        yMin = std::min({yMin, g, p});
        yMax = std::max({yMax, g, p});
        gain.Points.push_back({x, g});
        power.Points.push_back({x, p});
    }
    AmpPlot Finish(const char* xCaption, double xMin, double xMax) {
        AmpPlot plot;
        plot.XMin = xMin;
        plot.XMax = xMax;
        plot.YMin = PlotLowerLimit(yMin);
        plot.YMax = PlotUpperLimit(yMax);
        plot.XCaption = xCaption;
        plot.YCaption = "(dB/dBm)";
        plot.Lines = {gain, power};
        plot.ShowNames = true;
        return plot;
    }
};

void DrawLevelPlot(Session& s) {
    P1dBState& t = State(s);
    const int levels = P1dBLevelCount(s);
    TwoLinePlot plot("Pout");
    // The loop runs from the last level to level 0, which is the order of rising drive.
    for (int k = levels - 1; k >= 0; --k) {
        const auto i = std::size_t(k);
        plot.Add(P1dBInputPower(t.OutputPower[i], t.GainDb[i], t.InputAttenuation),
                 P1dBDeviceGain(t.GainDb[i], t.InputAttenuation, t.OutputAttenuation),
                 P1dBOutputPower(t.OutputPower[i], t.OutputAttenuation));
    }
    // The horizontal range follows the drive levels, not the data. Example: desktop top level 3,
    // input attenuation 10 dB and cable loss 0.5 dB give shift 10.5, XMin = PlotLowerLimit(-31.5)
    // = -33 and XMax = PlotUpperLimit(-7.5) = -7.
    const double shift = t.InputAttenuation + t.CableLoss;
    t.Plot = plot.Finish("Pin (dBm)", PlotLowerLimit(-21 - shift),
                         PlotUpperLimit(P1dBTopLevel(s) - shift));
}

// The frequency plot of a sweep-plan run, and its best point in the boxes.
void DrawFrequencyPlot(Session& s) {
    P1dBState& t = State(s);
    const SweepPlan& plan = s.sweepPlan;
    TwoLinePlot plot("P1dB");
    // best starts at 0, so only a point whose P1dB is above 0 dBm can become the best. On a tie,
    // the earlier point stays.
    double best = 0;
    int bestPoint = -1;
    for (int p = 0; p < plan.NumPoints; ++p) {
        const double level = t.PointP1dB[std::size_t(p)];
        plot.Add((p * plan.StepFreq + plan.StartFreq) / 1e6, PointDeviceGain(t, p), level);
        if (level > best) {
            best = level;
            bestPoint = p;
        }
    }
    t.Plot =
        plot.Finish("Freq (MHz)", plan.StartFreq / 1e6, static_cast<float>(plan.StopFreq / 1e6));
    // If no point is above 0 dBm, both result boxes show 0.00 and the frequency box keeps its
    // text.
    if (bestPoint < 0) {
        t.Text[P1dBBox] = t.Text[GainBox] = "0.00";
        return;
    }
    t.Text[FrequencyBox] = PointFrequencyText(bestPoint, plan);
    t.Text[P1dBBox] = Format(best, "#0.00");
    t.Text[GainBox] = Format(PointDeviceGain(t, bestPoint), "#0.00");
}

void Progress(Session& s, int i, int count) {
    P1dBState& t = State(s);
    // Progress is the whole part of the percentage done: point 1 of 3 gives 33.
    t.ProgressBar1 = static_cast<int>(Int(double(i) / count * 100));
    s.host.SetProgress(kP1dBForm, t.ProgressBar1, 100);
}

// Thru calibration of `count` points from TestPoint on. True when every
// point answered.
bool CalibratePoints(Session& s, int count, bool progress) {
    P1dBState& t = State(s);
    bool everyPoint = true;
    // A point that fails does not stop the loop. TestPoint advances either way and ends one past
    // the last point, so callers step it back.
    for (int i = 1; i <= count; ++i) {
        SendUSB(s, CmdSourcePoint(t.TestPoint + 1));
        if (!CalP1dBPoint(s, t.TestPoint + 1, t.InputAttenuation, t.OutputAttenuation, t.CableLoss))
            everyPoint = false;
        ++t.TestPoint;
        if (progress) Progress(s, i, count);
        s.host.DoEvents();
    }
    return everyPoint;
}

// Reads the typed test frequency into TestPoint. Answers false (after its
// box) when it is too high or outside the plan.
bool TakeTestPoint(Session& s, double maxMhz, const std::string& tooHigh, const char* highCaption,
                   const char* rangeCaption) {
    P1dBState& t = State(s);
    const double mhz = Val(t.Text[FrequencyBox]);
    if (mhz > maxMhz) {
        s.host.MsgBox(tooHigh, highCaption, MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    const auto point = TestPointOf(mhz, s.sweepPlan);
    if (!point) {
        s.host.MsgBox(kOutsideCalRange, rangeCaption, MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    // TestPoint changes only here, after both tests have passed; either refusal leaves it as it
    // was.
    t.TestPoint = *point;
    t.Text[FrequencyBox] = PointFrequencyText(*point, s.sweepPlan);
    return true;
}

void TakeAttenuations(P1dBState& t) {
    t.InputAttenuation = TakeAttenuation(t.Text[InputAttBox]);
    t.OutputAttenuation = TakeAttenuation(t.Text[OutputAttBox]);
    // CableLoss is stored as a float but is rounded the same way as the attenuations.
    t.CableLoss = static_cast<float>(TakeAttenuation(t.Text[CableLossBox]));
}

} // namespace

// The automation library's windows sweep 21 levels; the desktop sweeps kP1dBLevels.
int P1dBLevelCount(const Session& s) {
    return AmpTestServer(s) ? 21 : kP1dBLevels;
}

int P1dBTopLevel(const Session& s) {
    return AmpTestServer(s) ? 0 : 3;
}

P1dBFit FitP1dB(std::span<const double> gainDb, std::span<const double> outputPower) {
    P1dBFit fit;
    const int n = static_cast<int>(std::min(gainDb.size(), outputPower.size()));
    // An empty input returns the default fit.
    if (n == 0) return fit;
    // Gss, the small-signal gain, is taken from the last level, the one with the lowest drive.
    fit.Gss = static_cast<float>(gainDb[std::size_t(n - 1)]);
    const double gss = fit.Gss;
    // off(k) is how far level k's compression below Gss is from 1 dB. Example: Gss 20 with gains
    // 19.2, 18.9 and 18.5 at levels 2, 1 and 0 gives off values 0.2, 0.1 and 0.5, so Best is level
    // 1.
    auto off = [&](int k) { return std::fabs(1 - (gss - gainDb[std::size_t(k)])); };
    int b = n - 1;
    // Only a strictly closer level replaces the best: of equally close
    // levels the lowest source level stays.
    for (int i = n - 2; i >= 0; --i)
        if (off(b) > off(i)) b = i;
    fit.Best = b;
    // The fit is marked uncertain when even the best level is compressed by less than 0.5 dB.
    fit.Uncertain = (gss - gainDb[std::size_t(b)]) < 0.5;
    RegressionObject reg;
    reg.SetDegree(2);
    // Output power is fitted against gain over up to two levels on each side of Best, cut at the
    // ends, and the fit is evaluated at the gain 1 dB below Gss.
    for (int i = std::max(b - 2, 0); i <= std::min(b + 2, n - 1); ++i)
        reg.XYAdd(gainDb[std::size_t(i)], outputPower[std::size_t(i)]);
    const double c0 = reg.Coeff(0), c1 = reg.Coeff(1), c2 = reg.Coeff(2);
    const double x = gss - 1;
    // V is divided by 10 here. MeasP1dBPoint multiplies it by 10 again before AbsolutePowerDbm,
    // which expects magnitude x 10000.
    fit.V = (c2 * x * x + c1 * x + c0) / 10;
    return fit;
}

double P1dBInputPower(double outputDbm, double gainDb, double inputAttenuation) {
    return outputDbm - gainDb - inputAttenuation;
}

double P1dBDeviceGain(double gainDb, double inputAttenuation, double outputAttenuation) {
    return gainDb + inputAttenuation + outputAttenuation;
}

double P1dBOutputPower(double outputDbm, double outputAttenuation) {
    return outputDbm + outputAttenuation;
}

bool CalP1dBPoint(Session& s, int point, double, double, float) {
    // A thru sweep does not use the attenuations or the cable loss.
    return LevelSweep(s, point - 1, true);
}

bool MeasP1dBPoint(Session& s, int point, double inputAttenuation, double outputAttenuation,
                   float cableLoss, float& gain, double& p1dB) {
    P1dBState& t = State(s);
    (void)cableLoss; // it only widens the level plot, through the state
    if (!LevelSweep(s, point - 1, false)) return false;
    const int levels = P1dBLevelCount(s);
    const P1dBFit fit = FitP1dB(std::span<const double>(t.GainDb.data(), std::size_t(levels)),
                                std::span<const double>(t.OutputPower.data(), std::size_t(levels)));
    // gain is set before the table is read. A table failure therefore still returns the fitted
    // gain, but leaves p1dB as the caller set it.
    gain = fit.Gss;
    t.P1dBUncertain = fit.Uncertain;

    const auto table = DecodeCompressionTable(GetCompressionCalData(s));
    if (!table) {
        s.host.MsgBox("I/O File Error", kTestCaption, MsgButtons::OK, MsgIcon::Critical);
        return false;
    }
    const SweepPlan& plan = s.sweepPlan;
    // Plan mode uses the point's frequency. Single-point mode uses the frequency box, which
    // TakeTestPoint or RemP1dBMeas wrote.
    const double f =
        t.Check[CalPlanCheck] ? plan.FreqOfPoint(point) : Val(t.Text[FrequencyBox]) * 1e6;
    // Above the table's last record there is no scale to divide by.
    const auto entry = CompressionRecordAt(*table, f);
    if (!entry) {
        s.host.MsgBox(kOutsideCalRange, kTestCaption, MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    // Adding the output attenuation to the fitted output power in dBm gives P1dB at the device's
    // output.
    p1dB = AbsolutePowerDbm(fit.V * 10, *entry) + outputAttenuation;
    // OutputPower is converted in place for the level plot and the result file, so it must hold
    // the raw readings of a fresh sweep.
    for (int k = levels - 1; k >= 0; --k)
        t.OutputPower[std::size_t(k)] = AbsolutePowerDbm(t.OutputPower[std::size_t(k)], *entry);
    (void)inputAttenuation;
    // Only a single-point run draws the level plot; a plan run draws its frequency plot once, at
    // the end.
    if (!t.Check[CalPlanCheck]) DrawLevelPlot(s);
    return true;
}

void P1dBForm_Load(Session& s) {
    P1dBState& t = State(s);
    const SweepPlan& plan = s.sweepPlan;
    t.Loaded = true;
    t.Text[FrequencyBox] = Format(
        (Int(plan.NumPoints / 2.0 + 0.5) * plan.StepFreq + plan.StartFreq) / 1e6, "###0.0000");
    t.Text[InputAttBox] = t.Text[OutputAttBox] = t.Text[CableLossBox] = Format(0.0, "#0.0");
    t.Text[P1dBBox] = t.Text[GainBox] = Format(-99.0, "#0.00");
    t.Text[TitleBox] = "P1dB Test";
    // Only point 0 gets a unit thru, and it gets one at every level.
    for (int k = 0; k < P1dBLevelCount(s); ++k)
        t.Thru(k, 0) = {1.0f, 0.0f};
    t.CalMade = false;
    t.Command5Caption = "Calibrate";
    t.TextEnabled.fill(true);
    t.Check = {};
    // The file-format note is shown again, once, after each load.
    t.AttNoteShown = false;
    t.ProgressBar1 = 0;
    t.Plot = AmpPlot{};
}

void P1dBForm_Unload(Session& s) {
    State(s).Loaded = false;
    s.host.HideWindow(kP1dBForm);
}

void P1dBCheck1_Click(Session& s, bool ticked) {
    P1dBState& t = State(s);
    t.Check[CalPlanCheck] = ticked;
    // Plan mode does not read the frequency box, so it greys it out.
    t.TextEnabled[FrequencyBox] = !ticked;
}

int ReadAttenuationText(const std::string& text, int points, std::vector<float>& table) {
    std::size_t at = 0;
    auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    // One item as the comma-separated input reads a number: leading blanks
    // and line ends skipped, ended by a comma, a blank or a line end.
    auto next = [&]() -> double {
        while (at < text.size() && (isBlank(text[at]) || text[at] == '\r' || text[at] == '\n'))
            ++at;
        if (at >= text.size())
            throw RuntimeError(ErrorNumber::InputPastEnd, "P1dBForm", "Input past end of file");
        const std::size_t start = at;
        while (at < text.size() && !isBlank(text[at]) && text[at] != ',' && text[at] != '\r' &&
               text[at] != '\n')
            ++at;
        const std::string_view item(text.data() + start, at - start);
        while (at < text.size() && isBlank(text[at]))
            ++at;
        if (at < text.size() && text[at] == ',') ++at;
        // An empty item, such as one between two commas, reads as 0.
        if (item.empty()) return 0;
        const auto v = ParseNumber(item);
        // Text that is not a number raises a type mismatch.
        if (!v) throw RuntimeError::TypeMismatch("P1dBForm");
        return *v;
    };
    // Each point takes three items: frequency, magnitude and phase. A line reading 100.0, -3.2, 0
    // stores 3.2 dB.
    int suspect = 0;
    for (int i = 1; i <= points; ++i) {
        next(); // frequency, not compared with the plan
        const double m = std::fabs(next());
        next(); // phase
        // A magnitude above 60 dB is counted and skipped, so that point keeps its previous table
        // value.
        if (m > 60) {
            ++suspect;
            continue;
        }
        table[std::size_t(i - 1)] = static_cast<float>(m);
    }
    return suspect;
}

void P1dBReadFromFile_Click(Session& s, int box, bool ticked) {
    P1dBState& t = State(s);
    const auto b = std::size_t(box);
    // Each file check greys the attenuation box it reads for.
    const P1dBState::TextBox attBox = box == InputFileCheck ? InputAttBox : OutputAttBox;
    t.Check.at(b) = ticked;
    if (!ticked) {
        t.TextEnabled[attBox] = true;
        return;
    }
    if (!t.AttNoteShown) {
        s.host.MsgBox("Note: data file must match (number of points and frequency) sweep plan "
                      "exactly.");
        t.AttNoteShown = true;
    }
    // Any box other than InputFileCheck reads into the output table.
    std::vector<float>& table =
        box == InputFileCheck ? t.InputAttenuationTable : t.OutputAttenuationTable;
    auto clear = [&] {
        t.Check.at(b) = false;
        t.TextEnabled[attBox] = true;
    };
    try {
        const std::string name =
            s.host.OpenFileDialog("Read from file", kAmpResultFilter, 2, s.paths.UserDataDir);
        // Cancel clears the check and re-enables the box, so the box's single value applies again.
        if (name.empty()) return clear();
        // A value a plan point, 10,001 at most, is some 200 kB: 16 MiB is no
        // attenuation file.
        constexpr std::size_t kAttenuationCap = std::size_t(16) << 20; // bytes
        const std::string text = ReadTextFile(name, kAttenuationCap);
        // The file is read into a copy. The inner handler keeps the entries read before a failure
        // and passes the error on.
        std::vector<float> read = table;
        int suspect = 0;
        try {
            suspect = ReadAttenuationText(text, s.sweepPlan.NumPoints, read);
        } catch (...) {
            table = read; // the entries read before the failure stay
            throw;
        }
        table = read;
        if (suspect > 0) s.host.MsgBox("Suspect attenuation value (>60 dB). Check file data.");
        // Only a complete read greys the box, which hands the per-point values over to the file.
        t.TextEnabled[attBox] = false;
    } catch (const RuntimeError& e) {
        // A RuntimeError raised inside the try unticks the check, so the table's contents go
        // unused.
        clear();
        s.host.MsgBox(e.description, "Read AttIn", MsgButtons::OK, MsgIcon::Exclamation);
    }
}

void P1dBCalibrate_Click(Session& s) {
    P1dBState& t = State(s);
    const CalibrationState& cal = s.calibration;
    if (RefusedInDemo(s)) return;
    AmpPeriodicTimer(s, false);
    auto stop = [&](const char* text) {
        if (text) s.host.MsgBox(text);
        AmpPeriodicTimer(s, true);
    };
    // An Unknown-Thru calibration is refused first. Otherwise an S21 or a full 12-term calibration
    // is required.
    if (cal.CalUnknownThru)
        return stop("This utility cannot run with the current calibration (Unknown-Thru). Please "
                    "carry out a valid S21 or full calibration (not Unknown Thru). Aborting.");
    if (!cal.CalS21 && !cal.Cal12Term)
        return stop("This utility requires valid S21 or full calibration (not Unknown-Thru). "
                    "Aborting.");
    const bool sweepMode = t.Check[CalPlanCheck];
    // The limits on point count and bandwidth apply only in plan mode.
    if (sweepMode && s.sweepPlan.NumPoints > 201)
        return stop("This utility only supports up to 201 measurement points. Change your sweep "
                    "plan.");
    if (sweepMode && s.sweepPlan.BandwidthIndex > kBandwidth1kHz)
        return stop("This utility only supports bandwidths of 1kHz or higher. Adjust the "
                    "measurement bandwidth.");
    // Single-point mode limits the typed frequency to 6020 MHz on both hosts.
    if (!sweepMode && !TakeTestPoint(s, 6020, "Max Freq exceeded", kTestCaption, "P1dB Calibrate"))
        return stop(nullptr);
    t.Command5Caption = "Calibrate";
    // The old calibration is dropped before the sweep and returns only if every point answers.
    t.CalMade = false;
    TakeAttenuations(t);
    if (!PlanLoaded(s)) return stop(nullptr);
    s.host.MsgBox("Connect through (exclude DUT and IN/OUT attenuators)", "P1dB Calibration",
                  MsgButtons::OK, MsgIcon::Information);
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        NoResponseBox(s, "P1dB Calibrate.");
        return stop(nullptr);
    }
    // Plan mode calibrates every point starting at 0; single-point mode calibrates only TestPoint.
    const int count = sweepMode ? s.sweepPlan.NumPoints : 1;
    if (sweepMode) t.TestPoint = 0;
    Progress(s, 0, 1);
    const bool everyPoint = CalibratePoints(s, count, true);
    AmpPeriodicTimer(s, true);
    // A point that did not answer holds part of an old thru: no calibration.
    if (everyPoint) {
        t.Command5Caption = "Calibrate*";
        t.CalMade = true;
    }
    // CalibratePoints left TestPoint one past the calibrated point. Plan mode leaves CalPoint
    // unchanged.
    if (!sweepMode) t.CalPoint = t.TestPoint - 1;
}

void P1dBStart_Click(Session& s) {
    P1dBState& t = State(s);
    const bool server = AmpTestServer(s);
    if (RefusedInDemo(s)) return;
    AmpPeriodicTimer(s, false);
    auto stop = [&] { AmpPeriodicTimer(s, true); };
    const bool sweepMode = t.Check[CalPlanCheck];
    // The automation library's windows accept up to 8192 MHz; the desktop accepts up to
    // kPlanTopMHz.
    const double maxMhz = server ? 8192 : kPlanTopMHz;
    if (!sweepMode && !TakeTestPoint(s, maxMhz, "Max Freq is " + Format(maxMhz, "0") + " MHz",
                                     kTestCaption, kTestCaption))
        return stop();
    if (!t.CalMade &&
        s.host.MsgBox("Cal Not Done. Continue?", kTestCaption, MsgButtons::YesNo) == MsgResult::No)
        return stop();
    // For a calibration made at another point, the desktop refuses and the automation library's
    // windows ask the user.
    if (!sweepMode && t.CalMade && t.CalPoint != t.TestPoint) {
        if (!server) {
            s.host.MsgBox("Cal Not at Correct Freq. Unable to continue");
            return stop();
        }
        if (s.host.MsgBox("Cal Not at Correct Freq. Continue?", kTestCaption, MsgButtons::YesNo) ==
            MsgResult::No)
            return stop();
    }
    TakeAttenuations(t);
    if (!PlanLoaded(s)) return stop();
    s.host.MsgBox("Connect DUT", kTestCaption, MsgButtons::OK, MsgIcon::Information);
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        NoResponseBox(s, kTestCaption);
        return stop();
    }
    const int count = sweepMode ? s.sweepPlan.NumPoints : 1;
    if (sweepMode) t.TestPoint = 0;
    Progress(s, 0, 1);
    for (int i = 1; i <= count; ++i) {
        SendUSB(s, CmdSourcePoint(t.TestPoint + 1));
        // gain and p1dB keep -99 and 100 when MeasP1dBPoint fails before setting them. The loop
        // continues whatever MeasP1dBPoint returns.
        float gain = -99;
        double p1dB = 100;
        if (sweepMode) {
            // In plan mode the file values overwrite the single attenuation fields point by point,
            // so afterwards those fields hold the last point's values.
            if (t.Check[InputFileCheck])
                t.InputAttenuation = t.InputAttenuationTable[std::size_t(i - 1)];
            if (t.Check[OutputFileCheck])
                t.OutputAttenuation = t.OutputAttenuationTable[std::size_t(i - 1)];
        }
        MeasP1dBPoint(s, t.TestPoint + 1, t.InputAttenuation, t.OutputAttenuation, t.CableLoss,
                      gain, p1dB);
        t.Text[P1dBBox] = Format(p1dB, "#0.00") + (t.P1dBUncertain ? " ?" : "");
        // The gain box shows the device gain, with both attenuations added back.
        t.Text[GainBox] = Format(gain + t.InputAttenuation + t.OutputAttenuation, "#0.00");
        ++t.TestPoint;
        Progress(s, i, count);
        s.host.DoEvents();
        // In plan mode, entry i - 1 is the plan point; single-point mode writes entry 0.
        t.PointGain[std::size_t(i - 1)] = gain;
        t.PointP1dB[std::size_t(i - 1)] = p1dB;
        t.LastP1dB = p1dB;
    }
    if (sweepMode) DrawFrequencyPlot(s);
    stop();
}

std::string P1dBResultText(const Session& s, const DateTimeStamp& stamp) {
    const P1dBState& t = s.files.P1dB;
    std::string out = ResultFileHeading(t.Text[TitleBox], stamp);
    // Single-point mode writes the level table, with rows from the lowest drive up. Plan mode
    // writes one row per plan point.
    if (!t.Check[CalPlanCheck]) {
        out += "Test Frequency (MHz)=" + Format(Val(t.Text[FrequencyBox]), "###0.0000") + "\r\n";
        out += "Measured P1dB (dBm)=" + Format(t.LastP1dB, "#0.00") +
               (t.P1dBUncertain ? " ?" : "") + "\r\n";
        out += "\r\n";
        out += "  Pin(dBm)   Gain(dB)    Pout(dBm)\r\n";
        for (int k = P1dBLevelCount(s) - 1; k >= 0; --k) {
            const auto i = std::size_t(k);
            PrintLine line;
            line.Item(Format(P1dBInputPower(t.OutputPower[i], t.GainDb[i], t.InputAttenuation),
                             "#0.00"))
                .ZoneBreak();
            line.Item(Format(P1dBDeviceGain(t.GainDb[i], t.InputAttenuation, t.OutputAttenuation),
                             "#0.00"))
                .ZoneBreak();
            line.Item(Format(P1dBOutputPower(t.OutputPower[i], t.OutputAttenuation), "#0.00"));
            out += line.Line();
        }
        return out;
    }
    out += "Frequency(MHz)  Gain(dB)   P1dB(dBm)\r\n";
    const SweepPlan& plan = s.sweepPlan;
    for (int p = 0; p < plan.NumPoints; ++p) {
        PrintLine line;
        // The frequency is rounded to 3 decimals through Format and Val, then printed as a number.
        // The other two columns start at fixed tabs 18 and 29.
        line.Number(Val(Format(plan.FreqOfPoint(p + 1) / 1e6, "###0.000")));
        line.Tab(18).Item(Format(PointDeviceGain(t, p), "#0.0"));
        line.Tab(29).Item(Format(t.PointP1dB[std::size_t(p)], "#0.0"));
        out += line.Line();
    }
    return out;
}

void P1dBSave_Click(Session& s, const DateTimeStamp& stamp) {
    if (RefusedInDemo(s)) return;
    SaveResultFile(s, P1dBResultText(s, stamp), "Save P1dB");
}

void P1dBClose_Click(Session& s) {
    s.host.HideWindow(kP1dBForm);
}

} // namespace vesk

namespace vesk {

std::string RemP1dBCal(Session& s, float loss1, float loss2, double ftestMhz) {
    P1dBState& t = State(s);
    const CalibrationState& cal = s.calibration;
    // If the window was never loaded, Load's defaults are applied first so the state holds them.
    if (!t.Loaded) P1dBForm_Load(s);
    if (cal.CalUnknownThru) {
        s.host.MsgBox("This utility cannot run with the current calibration (Unknown-Thru). "
                      "Please carry out a valid S21 or full calibration (not Unknown Thru). "
                      "Aborting.");
        return "Error";
    }
    if (!cal.CalS21 && !cal.Cal12Term) {
        s.host.MsgBox("This utility requires valid S21 or full calibration (not Unknown-Thru). "
                      "Aborting.");
        return "Error";
    }
    const SweepPlan& plan = s.sweepPlan;
    // Not finite is no frequency, nor the whole plan (0 or below).
    if (!std::isfinite(ftestMhz)) return "Error (invalid freq)";
    // A positive frequency calibrates one point; 0 or below calibrates the whole plan.
    t.RemoteSinglePoint = ftestMhz > 0;
    if (t.RemoteSinglePoint) {
        if (ftestMhz > kArgumentTopMHz || ftestMhz < 0.3) return "Error (invalid freq)";
        const double point = std::floor((ftestMhz * 1e6 - plan.StartFreq) / plan.StepFreq + 0.5);
        // The 16-bit range is tested before the cast. TestPoint is written before the plan test,
        // so a point outside the plan stays in it.
        if (!(point >= -32768 && point <= 32767)) return "Error (freq outside current cal span)";
        t.TestPoint = static_cast<std::int32_t>(point);
        if (!(point >= 0 && point <= plan.NumPoints - 1))
            return "Error (freq outside current cal span)";
    }
    t.CalMade = false;
    // Both attenuations are rounded half to even at 2 decimals, so 3.125 gives 3.12. The
    // automation entries always use a cable loss of 0.
    t.InputAttenuation = RoundHalfEven(double(loss1), 2);
    t.OutputAttenuation = RoundHalfEven(double(loss2), 2);
    t.CableLoss = 0;
    s.host.MsgBox("Connect through (exclude DUT and IN/OUT attenuators)", "P1dB Calibration",
                  MsgButtons::OK, MsgIcon::Information);
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        NoResponseBox(s, "P1dB Calibrate");
        return "Error";
    }
    const int count = t.RemoteSinglePoint ? 1 : plan.NumPoints;
    if (!t.RemoteSinglePoint) t.TestPoint = 0;
    const bool everyPoint = CalibratePoints(s, count, false);
    // As in the window: a point that did not answer leaves no calibration.
    t.CalMade = everyPoint;
    // Single-point mode steps TestPoint back to the calibrated point. Plan mode leaves it at
    // NumPoints, which then becomes CalPoint.
    if (t.RemoteSinglePoint) --t.TestPoint;
    t.CalPoint = t.TestPoint;
    // The function answers OK once the sweep has run, whether or not every point answered; CalMade
    // records that outcome.
    return "OK";
}

std::string RemP1dBMeas(Session& s) {
    P1dBState& t = State(s);
    if (!t.Loaded) P1dBForm_Load(s);
    if (!t.CalMade) return "No cal";
    // Only single-point mode compares the measured point with the calibrated one.
    if (t.RemoteSinglePoint && t.CalPoint != t.TestPoint) return "No valid cal";
    s.host.MsgBox("Connect DUT", kTestCaption, MsgButtons::OK, MsgIcon::Information);
    CheckInstrument(s);
    // A silent instrument returns this text and shows no box.
    if (s.usbLink.NoResponse) return "No Response (P1dB Test)";
    const SweepPlan& plan = s.sweepPlan;
    int count = 1;
    if (t.RemoteSinglePoint) {
        // Unticking the plan check makes MeasP1dBPoint read the frequency from the box, which is
        // written here with 3 decimals. Plan mode ticks the check instead and starts at point 0.
        P1dBCheck1_Click(s, false);
        t.Text[FrequencyBox] =
            Format((t.TestPoint * plan.StepFreq + plan.StartFreq) / 1e6, "#0.000");
    } else {
        t.TestPoint = 0;
        P1dBCheck1_Click(s, true);
        count = plan.NumPoints;
    }
    std::string result;
    for (int i = 1; i <= count; ++i) {
        SendUSB(s, CmdSourcePoint(t.TestPoint + 1));
        float gain = -99;
        double p1dB = 100;
        MeasP1dBPoint(s, t.TestPoint + 1, t.InputAttenuation, t.OutputAttenuation, t.CableLoss,
                      gain, p1dB);
        // A single-point result is P1dB, with a question mark when uncertain. A plan result lists
        // frequency and P1dB pairs, each followed by a comma and a space, including the last.
        if (t.RemoteSinglePoint)
            result = Format(p1dB, "#0.00") + (t.P1dBUncertain ? " ?" : "");
        else
            result += Format(plan.FreqOfPoint(t.TestPoint + 1) / 1e6, "###0.000") + ", " +
                      Format(p1dB, "#0.00") + ", ";
        ++t.TestPoint;
        s.host.DoEvents();
        t.PointGain[std::size_t(i - 1)] = gain;
        t.PointP1dB[std::size_t(i - 1)] = p1dB;
        t.LastP1dB = p1dB;
    }
    // CalMade is set whatever the points answered, and TestPoint is stepped back to the last point
    // measured.
    t.CalMade = true;
    t.TestPoint -= 1;
    return result;
}

} // namespace vesk
