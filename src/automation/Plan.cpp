// The sweep plan and the acquisition settings.
#include "automation/ServerOps.h"

#include "automation/KeywordTable.h"
#include "calibration/CalBackup.h"
#include "core/NumberText.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/Levels.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "session/WindowStates.h"
#include "setup/NetworkLoader.h"

#include <cmath>
#include <optional>
#include <vector>

namespace vesk::ops {

namespace {

constexpr const char* kInvalid = "Error (invalid value)";
constexpr const char* kCWModeStays =
    "the plan is set, but CW mode stays on (FND, InitVar or a calibration file saved without it "
    "ends it): ";

// What a plan set in CW mode is: a swept plan's points each at its own
// frequency, one dwell time after another; a plan of the CW step's points
// at the CW frequency.
std::string CWModeStays(const SweepPlan& p) {
    if (!SweptInCWMode(p))
        return std::string(kCWModeStays) +
               "its points, 10 Hz apart as a CW plan's, are read one dwell time apart, x in "
               "seconds";
    return std::string(kCWModeStays) + "the instrument sweeps " + PlanSpanText(p) + ", " +
           GeneralNumber(p.NumPoints) + " points in steps of " + GeneralNumber(p.StepFreq / 1e6) +
           " MHz, one dwell time after another, each corrected and read at its own frequency, x "
           "in Hz";
}
// SetEnhance "TDP"'s value as it is taken: the field after the window is
// always there, beta after KAISERB; after the other windows it is not read
// (a beta there is taken as no beta, as the windows have none).
constexpr const char* kTdpForm =
    "\"mode,[ohm,]window,beta\", the mode AUTO, SHORT, OPEN or RES, ohm after RES only, the "
    "window RECT, RAISEDCOS or KAISERB, beta 1 to 10 after KAISERB and not read after the others, "
    "as in \"AUTO,RECT,\", \"RES,75,RECT,\" or \"AUTO,KAISERB,6\"";

// A last frequency (Hz) past the plan's top by the binary rounding of start
// + step x (points - 1) alone: it reads as the top in 15 digits.
bool AboveTopByRoundingAlone(double hz) {
    return GeneralNumber(hz / 1e6) == GeneralNumber(kPlanTopMHz);
}

// A plan's last frequency (Hz) past the plan's top, in MHz and said so; one
// past it by rounding alone is written with 17 digits and the rounding named.
std::string AboveTop(double hz) {
    const std::string above = " MHz, above " + GeneralNumber(kPlanTopMHz) + " MHz";
    if (!AboveTopByRoundingAlone(hz)) return GeneralNumber(hz / 1e6) + above;
    return GeneralNumber(hz / 1e6, 17) + above +
           " by the binary rounding of the step alone (a step a little smaller keeps it within)";
}

std::string Trim(const std::string& s) {
    const auto a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// What a plan upload may change, kept so a failed upload changes nothing.
struct PlanSnapshot {
    SweepPlan plan;
    CalibrationState cal;
    ErrorTermSet terms;
    HardwareCorrections hw;
    CalibrationWindowState window;
    explicit PlanSnapshot(const Session& s)
        : plan(s.sweepPlan), cal(s.calibration), terms(s.errorTerms), hw(s.hardwareCorrections),
          window(s.windows.Calibration) {}
    void Restore(Session& s) const {
        s.sweepPlan = plan;
        s.calibration = cal;
        s.errorTerms = terms;
        s.hardwareCorrections = hw;
        s.windows.Calibration = window;
        // The instrument holds some part of the new plan now.
        s.sweepPlan.SweepLoaded = false;
    }
};

void ShowPlanInWindow(Session& s) {
    CalibrationWindowState& w = s.windows.Calibration;
    const SweepPlan& p = s.sweepPlan;
    s.sweepPlan.FreqUnit = 1e6;
    w.Text[CalibrationWindowState::StartBox] = Format(p.StartFreq / 1e6, "###0.0000");
    w.Text[CalibrationWindowState::StopBox] = Format(p.StopFreq / 1e6, "###0.0000");
    w.Text[CalibrationWindowState::StepBox] = Format(p.StepFreq / 1e6, "###0.0000");
    // The library's list stops at 9001: a plan of 10001 points leaves the
    // window's entry as it was.
    for (int e = 0; e + 1 < static_cast<int>(kSweepPoints.size()); ++e)
        if (kSweepPoints[std::size_t(e)] == p.NumPoints) w.PntsCombo = e;
}

// A number in a field of SetEnhance's k, as a 32-bit float: a field that is
// none fails the call as an argument that is none does, naming k and the
// field: k = "nan,5": t1 = "nan": not a number (Type mismatch).
float FieldNumber(const Variant& k, const char* field, const std::string& text) {
    try {
        return NumberArgument<float>(field, Variant(text));
    } catch (const RuntimeError& e) {
        throw RuntimeError(e.number, e.source, ArgumentRefused("k", k, e.description));
    }
}

} // namespace

std::string SetFreqPlan(ServerState& st, const Variant& Fstart, const Variant& Fstep,
                        const Variant& i, const Variant& P, const Variant& b) {
    Session& s = st.session;
    // Each argument as a number, in the order given: the first that is not
    // one (or overflows its type) is the one the answer refuses.
    const struct {
        const char* name;
        const Variant& value;
    } args[] = {{"Fstart", Fstart}, {"Fstep", Fstep}, {"i", i}, {"P", P}, {"b", b}};
    double number[5] = {};
    std::int16_t n = 0;
    float level = 0;
    for (int k = 0; k < 5; ++k) {
        try {
            number[k] = NumberArgument<double>(args[k].name, args[k].value);
            if (!std::isfinite(number[k]))
                return Refuse(st, kInvalid,
                              ArgumentRefused(args[k].name, args[k].value, kNotFinite));
            if (k == 2) n = NumberArgument<std::int16_t>("i", i);
            if (k == 3) level = NumberArgument<float>("P", P);
        } catch (const RuntimeError& e) {
            return Refuse(st, kInvalid, e.description);
        }
    }
    const double fs = number[0], fst = number[1], pts = number[2], bw = number[4];
    // The point count is rounded (halves to even); the stop is that of the
    // count as given.
    const double start = fs * 1e6, step = fst * 1e6, stop = (fs + fst * (pts - 1)) * 1e6;
    auto refused = [&](int k, const std::string& reason) {
        return Refuse(st, kInvalid, ArgumentRefused(args[k].name, args[k].value, reason));
    };
    const std::string span = "from " + GeneralNumber(fs) + " MHz in steps of " +
                             GeneralNumber(fst) + " MHz, the stop frequency would be ";
    const std::string stopText = GeneralNumber(stop / 1e6) + " MHz";
    // The answer is the same whichever rule is broken; the reason blames the
    // argument to change. The start's and the count's own ranges come before
    // the rules of the stop, which either out of range would break too; with
    // the start in range, a stop at or above the start is at or above 0.3 MHz.
    if (!(start >= 300e3)) return refused(0, "below 0.3 MHz");
    if (!(start <= 6e9)) return refused(0, "above 6000 MHz");
    if (n < 2 || n > 10001) return refused(2, "not 2 to 10001 points");
    if (!(stop >= start)) return refused(fst < 0 ? 1 : 2, span + stopText + ", below the start");
    if (!(stop <= kPlanTopHz)) {
        // Fewer points end lower, unless even the second point lies above
        // the top, or the step's binary rounding alone lifts the stop: then
        // the step is the one to change.
        const bool stepAbove = !((fs + fst) * 1e6 <= kPlanTopHz) || AboveTopByRoundingAlone(stop);
        return refused(stepAbove ? 1 : 2, span + AboveTop(stop));
    }
    // A count rounded up sweeps past the stop checked above: its last point
    // must lie within the instrument's range too. It is worked out as the stop
    // is, so a whole count ending exactly at the top is not refused for an
    // ulp that start + step * (n - 1) would add.
    if (const double last = (fs + fst * (n - 1)) * 1e6; n > pts && !(last <= kPlanTopHz))
        return refused(2, "rounded to " + std::to_string(n) + " points, the last point would be " +
                              AboveTop(last));
    if (!(step >= 10)) return refused(1, "below 10 Hz (0.00001 MHz)");
    if (!(level >= -20) || !(level <= 6)) return refused(3, "outside -20 to 6 dBm");
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st, kInvalid);
    if (!(bw >= 10) || !(bw <= 140000)) return refused(4, "outside 10 to 140000 Hz");

    // The upload is not cut by a stop: the instrument would hold half a plan.
    // A stop asked for meanwhile ends the call once the new plan is in force.
    const HeldStops held(st);
    const PlanSnapshot before(s);
    SweepPlan& p = s.sweepPlan;
    CalibrationState& c = s.calibration;
    p.StartFreq = start;
    p.StopFreq = stop;
    p.StepFreq = step;
    p.NumPoints = n;
    p.Port1Level = level;
    // The span boxes' texts are also the reason of the answer: its "OK"
    // kept the calibration's own plan, not the one asked for.
    std::string spanBoxes;
    if (!c.CalDone) {
        const std::int32_t index = bw == static_cast<std::int32_t>(bw)
                                       ? BandwidthIndexOfHz(static_cast<std::int32_t>(bw))
                                       : -1;
        if (index >= 0 && !SetBandwidth(s, index)) {
            before.Restore(s);
            return Refuse(st, "No Response",
                          "the instrument did not answer the bandwidth command; the plan is as "
                          "it was");
        }
    } else {
        c.CalInterpolated = true;
        const auto outsideSpan = [&](const char* text) {
            s.host.MsgBox(text, {}, MsgButtons::OK, MsgIcon::None);
            spanBoxes += (spanBoxes.empty() ? "" : "; ") + std::string(text);
            c.CalInterpolated = false;
            RestoreTerms(s);
        };
        if (p.StartFreq < c.BackupStart)
            outsideSpan("Start frequency outside existing calibration span. Calibration values "
                        "will be restored");
        if (p.StopFreq > c.BackupStop)
            outsideSpan("Stop frequency outside existing calibration span. Calibration values "
                        "will be restored");
        const bool spanMessage = !spanBoxes.empty();
        if (c.CalInterpolated) {
            if (c.BackupPoints != p.NumPoints || p.StartFreq != c.BackupStart ||
                p.StopFreq != c.BackupStop) {
                AllNewTerms(s);
            } else {
                c.CalInterpolated = false;
                RestoreTerms(s);
            }
        }
        if (spanMessage) {
            p.StartFreq = c.BackupStart;
            p.StopFreq = c.BackupStop;
            p.StepFreq = c.BackupStep;
            p.NumPoints = c.BackupPoints;
            ShowPlanInWindow(s);
        }
    }
    if (!LoadFreqSweep(s)) {
        before.Restore(s);
        return Refuse(st, "No Response",
                      "the instrument did not answer while the plan was loaded; the plan is as it "
                      "was, and the instrument must be given one again");
    }
    p.SweepLoaded = true;
    s.windows.Calibration.Text[CalibrationWindowState::LevelBox] =
        Format(static_cast<float>(p.Port1Level), "#0.0");
    st.refusal = spanBoxes;
    // The plan is taken, but a plan does not end CW mode: the answer stays
    // "OK", and the reason says what a script did not ask for.
    if (p.CWMode && st.refusal.empty()) st.refusal = CWModeStays(p);
    return "OK";
}

Variant SetCWmode(ServerState& st, const Variant& f, const Variant& i, const Variant& U,
                  const Variant& T) {
    Session& s = st.session;
    // The checks are written so NaN fails them too.
    auto refused = [&](const char* answer, const char* name, const Variant& value, double v,
                       const std::string& reason) {
        return Variant(Refuse(
            st, answer, ArgumentRefused(name, value, std::isfinite(v) ? reason : kNotFinite)));
    };
    const double mhz = NumberArgument<double>("f", f), freq = mhz * 1e6;
    if (!(freq >= 300e3 && freq <= 8.1e9))
        return refused("Invalid Frq parameter", "f", f, mhz, "outside 0.3 to 8100 MHz");
    const std::int32_t points = NumberArgument<std::int32_t>("i", i);
    if (points < 2 || points > 10001)
        return refused("Invalid steps parameter", "i", i, points, "not 2 to 10001 points");
    const float dwell = NumberArgument<float>("T", T);
    if (!(dwell >= 0.5f && dwell <= 65.0f))
        return refused("Invalid time parameter", "T", T, dwell, "outside 0.5 to 65 ms");
    const float level = NumberArgument<float>("U", U);
    if (!(level >= -20.0f && level <= 6.0f))
        return refused("Invalid power parameter", "U", U, level, "outside -20 to 6 dBm");
    // Without an open link the upload would go through the ready check's
    // reopen to an instrument this thread does not hold.
    if (!HasInstrument(st)) return Variant(RefuseWithoutInstrument(st));
    // A calibration corrects a CW point with its terms at the CW frequency,
    // interpolated from the plan it was made on as a swept plan inside its
    // span is; a frequency outside that span has no terms to take. The CW
    // points are uploaded 10 Hz apart, so the last lies 10 Hz x (i - 1)
    // above f: those past the span's end take the terms of its end (at most
    // 100 kHz off, where terms of a swept calibration do not move and those
    // of one made on a CW plan are of the same frequency).
    CalibrationState& c = s.calibration;
    const double last = freq + kCWStepHz * (points - 1);
    if (c.CalDone) {
        // Its ends are its first and last points; a frequency that reads as
        // one of them in 15 digits, as a script writes it, is that end.
        const double calLast = c.BackupStart + c.BackupStep * (c.BackupPoints - 1);
        const auto sameMHz = [](double a, double b) {
            return GeneralNumber(a / 1e6) == GeneralNumber(b / 1e6);
        };
        const bool inside = (freq >= c.BackupStart || sameMHz(freq, c.BackupStart)) &&
                            (freq <= calLast || sameMHz(freq, calLast));
        if (!inside)
            return refused("Invalid Frq parameter", "f", f, mhz,
                           "outside the span the calibration in force was made on, " +
                               GeneralNumber(c.BackupStart / 1e6) + " to " +
                               GeneralNumber(calLast / 1e6) +
                               " MHz, so its points could not be corrected (a calibration that "
                               "spans it, or InitVar to end this one, first); the plan is as it "
                               "was");
    }
    SweepPlan& p = s.sweepPlan;
    p.StartFreq = freq;
    p.StepFreq = kCWStepHz;
    // The stop is the last point uploaded: a stop left from the plan before
    // could equal the start, and a calibration file saved so would not load
    // (its time axis divides by the span).
    p.StopFreq = last;
    p.NumPoints = points;
    p.Port1Level = level;
    if (c.CalDone) {
        // Its points are 10 Hz apart for the upload alone.
        if (c.BackupStart == p.StartFreq && c.BackupStep == p.StepFreq &&
            c.BackupPoints == p.NumPoints) {
            c.CalInterpolated = false;
            RestoreTerms(s);
        } else {
            c.CalInterpolated = true;
            AllNewTermsHeldInSpan(s);
        }
    }
    LoadFreqSweep(s);
    SetCWMode(s, true, dwell);
    return Variant("OK");
}

std::string SetTrig(ServerState& st, const std::string& para) {
    Session& s = st.session;
    std::int32_t mode = 0;
    if (para == "Free")
        mode = 0;
    else if (para == "Positive")
        mode = 1;
    else if (para == "Negative")
        mode = 2;
    else
        return Refuse(
            st, "Invalid argument",
            ArgumentRefused("para", para, "not Free, Positive or Negative, written exactly so"));
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st, "No Response");
    const std::int32_t before = s.sweepPlan.TriggerMode;
    s.sweepPlan.TriggerMode = mode;
    if (!SetTriggerMode(s)) {
        s.sweepPlan.TriggerMode = before;
        return Refuse(st, "No Response",
                      "the instrument did not answer the trigger command; the mode is as it was");
    }
    return "OK";
}

std::string SetRXQ(ServerState& st) {
    Session& s = st.session;
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st, "No Response");
    if (CheckInstrument(s) == "E")
        return Refuse(st, "No Response", "the instrument did not answer its ready check");
    if (!s.sweepPlan.SweepLoaded)
        return Refuse(st, "No sweep set",
                      "no plan is loaded in the instrument (SetFreqPlan or SetCWmode first)");
    SendUSB(s, s.calibration.Cal12Term ? CmdSetupTwoPort() : CmdSetupOneDirection());
    return "OK";
}

namespace {

// SetEnhance's keywords, each a setter of what k gives it; a setter runs with
// an instrument open and answers as the method does.
using EnhanceSetter = std::string (*)(ServerState& st, const Variant& para, const Variant& k);

// The value refused, and why.
std::string RefusedK(ServerState& st, const Variant& k, const char* answer,
                     const std::string& reason) {
    return Refuse(st, answer, ArgumentRefused("k", k, reason));
}

std::string SetAverages(ServerState& st, const Variant&, const Variant& k) {
    Session& s = st.session;
    const std::int16_t n = NumberArgument<std::int16_t>("k", k);
    if (n < 1 || n > 254) return RefusedK(st, k, "Error", "AVER takes 1 to 254 averages");
    s.sweepPlan.AverageCount = n;
    s.sweepPlan.AverageWasReset = true;
    s.sweepControl.AverageChangePending = false;
    return "OK";
}

std::string SetDielectric(ServerState& st, const Variant&, const Variant& k) {
    const double v = k.LeadingNumber();
    const bool ok = v >= 1 && v <= 50;
    st.session.refPlanes.EffDielectric = ok ? static_cast<float>(v) : 1.0f;
    if (!ok && !std::isfinite(v))
        return RefusedK(st, k, "Error",
                        std::string(kNotFinite) + "; the dielectric constant is 1 now");
    if (!ok)
        return RefusedK(st, k, "Error",
                        "EFFD takes a dielectric constant of 1 to 50 (read as " + GeneralNumber(v) +
                            "); it is 1 now");
    return "OK";
}

std::string SetSmoothing(ServerState& st, const Variant&, const Variant& k) {
    SweepPlan& p = st.session.sweepPlan;
    const float v = NumberArgument<float>("k", k);
    if (!std::isfinite(v)) return RefusedK(st, k, "Error", kNotFinite);
    if (!(v >= 0 && v <= 10)) return RefusedK(st, k, "Error", "SMOO takes 0 to 10 percent");
    p.SmoothingPercent = CInt(v);
    p.SmoothingOn = p.SmoothingPercent > 0;
    return "OK";
}

std::string SetIfBandwidth(ServerState& st, const Variant&, const Variant& k) {
    const std::int32_t index = BandwidthIndexOfHz(NumberArgument<std::int32_t>("k", k));
    if (index < 0)
        return RefusedK(st, k, "Invalid parameter",
                        "BW takes 10, 50, 100, 500, 1000, 5000, 10000, 15000, 35000, 70000 or "
                        "140000 Hz");
    SetBandwidth(st.session, index);
    return "OK";
}

std::string SetSynthDwell(ServerState& st, const Variant&, const Variant& k) {
    const std::int16_t v = NumberArgument<std::int16_t>("k", k);
    if (v < 0 || v >= 256) return RefusedK(st, k, "Invalid parameter", "SYNDWELL takes 0 to 255");
    SetExtraSettling(st.session, v);
    return "OK";
}

std::string SetPort1Power(ServerState& st, const Variant& para, const Variant& k) {
    SweepPlan& p = st.session.sweepPlan;
    if (!p.SweepLoaded)
        return Refuse(st, "Error",
                      ArgumentRefused("para", para,
                                      "POWR needs a plan loaded in the instrument "
                                      "(SetFreqPlan first)"));
    const float v = NumberArgument<float>("k", k);
    if (!std::isfinite(v)) return RefusedK(st, k, "Error", kNotFinite);
    if (v > 6 && p.StartFreq > 3e9)
        return RefusedK(st, k, "Error", "above 6 dBm, and the plan starts above 3000 MHz");
    if (!(v >= -20 && v <= 10)) return RefusedK(st, k, "Error", "POWR takes -20 to 10 dBm");
    p.Port1Level = v;
    SetPort1Level(st.session, 1);
    // The plan's points hold the level now, unless the instrument did not
    // answer: the next sweep then loads the plan again at it.
    if (!st.session.usbLink.NoResponse) st.loadedLevel = v;
    return "OK";
}

// The file is read without a dialog; a failed read keeps the port's arrays
// but marks the network as not loaded.
std::string ReadEmbeddingNetwork(ServerState& st, int port, const Variant& k) {
    Session& s = st.session;
    const std::string file = k.ToText();
    const std::optional<std::string> failure = ReadNetworkFile(s, port, file, st.ReadStop());
    (port == 0 ? s.embedding.Port1NetworkLoaded : s.embedding.Port2NetworkLoaded) = !failure;
    // The port's arrays may have changed, whether read whole or not.
    ++st.traces.networkSerial;
    if (failure) return Refuse(st, "Error", FileRefused(file, *failure));
    return "OK";
}

std::string SetTimeSpan(ServerState& st, const Variant&, const Variant& k) {
    const std::vector<std::string> f = SplitCommas(k.ToText());
    if (f.size() != 2)
        return RefusedK(st, k, "Error",
                        "TDTIME takes two times in ns, \"t1,t2\", not " + std::to_string(f.size()) +
                            (f.size() == 1 ? " field" : " fields"));
    const float t1 = FieldNumber(k, "t1", f[0]), t2 = FieldNumber(k, "t2", f[1]);
    if (!(t2 > t1))
        return RefusedK(st, k, "Error",
                        "t2 (" + GeneralNumber(t2) + " ns) is not above t1 (" + GeneralNumber(t1) +
                            " ns)");
    if (t1 < -5)
        return RefusedK(st, k, "Error", "t1 (" + GeneralNumber(t1) + " ns) is below -5 ns");
    if (t2 - t1 > 166.667f)
        return RefusedK(st, k, "Error",
                        "the span t2 - t1 (" + GeneralNumber(t2 - t1) + " ns) is above 166.667 ns");
    TimeDomainSettings& td = st.session.timeDomain;
    td.TdStart = t1;
    td.TdStop = t2;
    td.TdStep = static_cast<float>((t2 - t1) / 1023);
    MarkDerivedStale(st);
    return "OK";
}

std::string SetTimeDomainProcessing(ServerState& st, const Variant&, const Variant& k) {
    const std::vector<std::string> f = SplitCommas(k.ToText());
    // The mode is looked at first, so "FOO,RECT" is refused for its mode;
    // a count refused shows the form, where a missing comma goes.
    auto countRefused = [&] {
        return RefusedK(st, k, "Error",
                        "TDP takes 3 to 5 comma-separated fields, not " + std::to_string(f.size()) +
                            ": " + kTdpForm);
    };
    if (f.empty()) return countRefused();
    const std::string m = Upper(Trim(f[0]));
    std::string mode;
    if (m == "AUTO")
        mode = "Auto";
    else if (m == "SHORT")
        mode = "Short";
    else if (m == "OPEN")
        mode = "Open";
    else if (m == "RES")
        mode = "Res";
    else
        return RefusedK(st, k, "Error",
                        "the mode " + Quoted(f[0]) + " is not AUTO, SHORT, OPEN or RES");
    if (f.size() < 3 || f.size() > 5) return countRefused();
    float resistance = 0;
    std::size_t w = 1;
    if (mode == "Res") {
        resistance = FieldNumber(k, "resistance", f[1]);
        if (!(resistance >= 0) || std::isinf(resistance))
            return RefusedK(st, k, "Error",
                            "the resistance " + Quoted(f[1]) +
                                " is not a finite number of 0 ohm or more");
        w = 2;
    }
    const std::string wu = Upper(f[w]);
    std::string window;
    if (wu == "RECT")
        window = "Rect";
    else if (wu == "RAISEDCOS")
        window = "RaisedCos";
    else if (wu == "KAISERB")
        window = "KaiserB";
    else
        return RefusedK(st, k, "Error",
                        "the window " + Quoted(f[w]) + " is not RECT, RAISEDCOS or KAISERB");
    float beta = 0;
    if (window == "KaiserB") {
        if (w + 1 >= f.size()) throw RuntimeError::SubscriptOutOfRange("SetEnhance");
        beta = FieldNumber(k, "beta", f[w + 1]);
        if (!(beta >= 1 && beta <= 10))
            return RefusedK(st, k, "Error", "beta " + Quoted(f[w + 1]) + " is not 1 to 10");
    }
    TimeDomainSettings& td = st.session.timeDomain;
    td.TdTermination = mode;
    td.TdWindow = window;
    td.TdTermResistance = resistance;
    td.KaiserBeta = CInt(beta);
    MarkDerivedStale(st);
    return "OK";
}

// In the order an unknown keyword's refusal lists them.
constexpr auto kEnhanceKeywords = std::to_array<KeywordRow<EnhanceSetter>>({
    {"AVER", SetAverages},
    {"EFFD", SetDielectric},
    {"SMOO", SetSmoothing},
    {"BW", SetIfBandwidth},
    {"SYNDWELL", SetSynthDwell},
    {"POWR", SetPort1Power},
    {"DEM1", [](ServerState& st, const Variant&,
                const Variant& k) { return ReadEmbeddingNetwork(st, 0, k); }},
    {"DEM2", [](ServerState& st, const Variant&,
                const Variant& k) { return ReadEmbeddingNetwork(st, 1, k); }},
    {"APPLYDEM",
     [](ServerState& st, const Variant&, const Variant& k) -> std::string {
         st.session.embedding.DeembedOn = Upper(k.ToText()) == "ON";
         return "OK";
     }},
    {"TDTIME", SetTimeSpan},
    {"TDP", SetTimeDomainProcessing},
});
static_assert(KeywordsDistinct(kEnhanceKeywords), "two SetEnhance rows share a keyword");

} // namespace

std::string SetEnhance(ServerState& st, const Variant& para, const Variant& k) {
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st);
    if (const auto* row = FindKeyword(kEnhanceKeywords, Upper(para.ToText())))
        return row->handler(st, para, k);
    return Refuse(st, "Error",
                  ArgumentRefused("para", para, "not " + KeywordAlternatives(kEnhanceKeywords)));
}

std::vector<std::string> EnhanceKeywords() {
    return KeywordList(kEnhanceKeywords);
}

} // namespace vesk::ops
