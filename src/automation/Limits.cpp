// The limit tables of the four parameters and their test (SetLimits,
// TestLimits).
#include "automation/ServerOps.h"
#include "automation/TraceReads.h"

#include "core/NumberText.h"
#include "core/records/SweepState.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace vesk::ops {

namespace {
// The limit table of a parameter: 1 S11, 2 S21, 3 S22, 4 S12.
int LimitTable(SParam param) {
    switch (param) {
    case SParam::S11:
        return 1;
    case SParam::S21:
        return 2;
    case SParam::S12:
        return 4;
    case SParam::S22:
        break;
    }
    return 3;
}

// An argument of the limits as a number, false (with the call's refusal
// set) when it is not a finite one.
template <class T>
bool LimitNumber(ServerState& st, const char* name, const Variant& value, T& out) {
    try {
        out = NumberArgument<T>(name, value);
    } catch (const RuntimeError& e) {
        st.refusal = e.description;
        return false;
    }
    if (std::isfinite(out)) return true;
    st.refusal = ArgumentRefused(name, value, kNotFinite);
    return false;
}

// The segments of a parameter a refused SetLimits reset: "segment 3 was
// reset by its refused SetLimits (<why>)", joined by "; "; empty for none.
std::string RefusedSegments(const ServerState& st, SParam param) {
    std::string text;
    for (int i = 1; i <= 8; ++i) {
        const std::string& why = st.limits.refused[LimitTable(param)][i];
        if (why.empty()) continue;
        text += (text.empty() ? "" : "; ") + std::string("segment ") + std::to_string(i) +
                " was reset by its refused SetLimits (" + why + ")";
    }
    return text;
}

// Why a limit test covered no point: no segment of the parameter set, or
// none over the points tested (first to last, Hz; `any` false for none).
std::string NoPointTested(const ServerState& st, SParam param, double firstHz, double lastHz,
                          bool any) {
    const std::string name = SParamName(param);
    std::string segments;
    for (int i = 1; i <= 8; ++i) {
        const DllLimitSegment& seg = st.limits.LimitSeg[LimitTable(param)][i];
        if (seg.LowFreq == 0 && seg.HighFreq == 0) continue;
        segments += (segments.empty() ? "" : ", ") + std::to_string(i) + ": " +
                    GeneralNumber(seg.LowFreq / 1e6) + " to " + GeneralNumber(seg.HighFreq / 1e6) +
                    " MHz" + (seg.LowFreq > seg.HighFreq ? ", its ends reversed" : "");
    }
    const std::string refused = RefusedSegments(st, param);
    const std::string after = refused.empty() ? "" : "; " + refused;
    if (segments.empty())
        return "no limit segment of " + name + " is set (SetLimits first); nothing was tested" +
               after;
    const std::string points = !any ? ""
                               : firstHz == lastHz
                                   ? ", at " + GeneralNumber(firstHz / 1e6) + " MHz"
                                   : ", from " + GeneralNumber(firstHz / 1e6) + " to " +
                                         GeneralNumber(lastHz / 1e6) + " MHz";
    return "none of the limit segments of " + name + " (" + segments + ") covers a point tested" +
           points + "; nothing was tested" + after;
}

} // namespace

std::string SetLimits(ServerState& st, std::int16_t Segment, const std::string& para,
                      const Variant& FreqLow, const Variant& FreqHigh, const Variant& min,
                      const Variant& max) {
    try {
        if (Segment < 1 || Segment > 8)
            return Refuse(st, "Error",
                          ArgumentRefused("Segment", Variant(int(Segment)), "not 1 to 8"));
        const std::optional<SParam> param = SParamOf(Upper(para));
        const std::string low = FreqLow.ToText();
        if (!param) return Refuse(st, "Error", ArgumentRefused("para", para, kFourParams));
        DllLimitSegment& seg = st.limits.LimitSeg[LimitTable(*param)][Segment];
        std::string& refused = st.limits.refused[LimitTable(*param)][Segment];
        if (low == "?")
            return GeneralNumber(seg.LowFreq) + "," + GeneralNumber(seg.HighFreq) + "," +
                   GeneralNumber(seg.MinLimit) + "," + GeneralNumber(seg.MaxLimit);
        constexpr DllLimitSegment kReset{0, 0, 400, -400};
        if (Upper(low) == "RESET") {
            seg = kReset;
            refused.clear();
            return "OK";
        }
        // A refused segment is reset rather than left as it was: a script
        // that does not read the answer would otherwise test against the
        // limits it meant to replace. Its TestLimits names it.
        const auto refuse = [&](std::string why) {
            seg = kReset;
            refused = why;
            return Refuse(st, "Error",
                          why + "; segment " + std::to_string(Segment) + " of " +
                              SParamName(*param) +
                              " is reset, no limit before it left in force (TestLimits of " +
                              SParamName(*param) + " names it until it is set again)");
        };
        // A limit or an end that is not finite would pass or fail every
        // point. The limits are taken in either order: a minimum above the
        // maximum fails every point it covers.
        DllLimitSegment next;
        double lowMHz = 0, highMHz = 0;
        if (!LimitNumber(st, "FreqLow", FreqLow, lowMHz) ||
            !LimitNumber(st, "FreqHigh", FreqHigh, highMHz) ||
            !LimitNumber(st, "min", min, next.MinLimit) ||
            !LimitNumber(st, "max", max, next.MaxLimit))
            return refuse(st.refusal);
        next.LowFreq = lowMHz * 1e6;
        next.HighFreq = highMHz * 1e6;
        if (!std::isfinite(next.LowFreq) || !std::isfinite(next.HighFreq))
            return refuse(ArgumentRefused(std::isfinite(next.LowFreq) ? "FreqHigh" : "FreqLow",
                                          std::isfinite(next.LowFreq) ? FreqHigh : FreqLow,
                                          "beyond the range of frequencies"));
        seg = next;
        refused.clear();
        // Ends reversed are stored as given; the segment covers no point,
        // and a test it alone would cover answers "Pass" saying so.
        if (next.LowFreq > next.HighFreq)
            return Refuse(st, "OK",
                          ArgumentRefused("FreqLow", FreqLow,
                                          "above FreqHigh (" + GeneralNumber(highMHz) +
                                              " MHz): the ends are reversed, so the segment "
                                              "covers no point and TestLimits tests nothing "
                                              "against it"));
        return "OK";
    } catch (const RuntimeError& e) {
        return Refuse(st, "Error", e.description);
    }
}

std::string TestLimits(ServerState& st, const std::string& para, const Variant& FreqLow,
                       const Variant& FreqHigh, const Variant& MeasType) {
    try {
        const SweepPlan& plan = st.session.sweepPlan;
        double lowMHz = 0, highMHz = 0;
        if (!LimitNumber(st, "FreqLow", FreqLow, lowMHz) ||
            !LimitNumber(st, "FreqHigh", FreqHigh, highMHz))
            return "Error";
        const double fl = lowMHz * 1e6, fh = highMHz * 1e6;
        if (!std::isfinite(fl) || !std::isfinite(fh))
            return Refuse(st, "Error",
                          ArgumentRefused(std::isfinite(fl) ? "FreqHigh" : "FreqLow",
                                          std::isfinite(fl) ? FreqHigh : FreqLow,
                                          "beyond the range of frequencies"));
        if (fl >= fh && fl != 0)
            return Refuse(st, "Error",
                          ArgumentRefused("FreqLow", FreqLow,
                                          "not below FreqHigh (" + GeneralNumber(highMHz) +
                                              " MHz); 0 tests the whole plan"));
        double b = 1, e = plan.NumPoints;
        if (fl != 0) {
            if (!plan.HasStep())
                return Refuse(st, "Error", ArgumentRefused("FreqLow", FreqLow, kNoPlanStep));
            b = PointOf(plan, fl);
            e = PointOf(plan, fh);
        }
        const std::string p = Upper(para);
        const std::optional<SParam> param = SParamOf(p);
        if (!param) return Refuse(st, "Error", ArgumentRefused("para", para, kFourParams));
        const int table = LimitTable(*param);
        const std::string type = Upper(MeasType.ToText());
        // The query of a point beyond the plan answers "Error", and so does
        // every point of an unknown format.
        auto refused = [&](int k) {
            if (k > plan.NumPoints)
                return Refuse(
                    st, "Error",
                    ArgumentRefused("FreqHigh", FreqHigh,
                                    "beyond the plan's last point, " + PlanLastPointText(plan)));
            return Refuse(st, "Error", ItemRefusal(st, p, type));
        };
        std::string violations;
        // The frequencies (Hz) of the first and last points tested, and how
        // many of them a segment covers.
        double firstHz = 0, lastHz = 0;
        int covered = 0, tested = 0;
        // How many of the points tested each segment covers.
        std::array<int, 9> segmentCovers{};
        // A point below the plan is asked as the whole trace, of which only
        // the first value is used: that of point 1, asked once, so the run
        // costs what the plan does whatever FreqLow is.
        std::string beforePlan;
        for (double kd = b; kd <= e; ++kd) {
            // Only the first point can be beyond a whole number: a later
            // one beyond the plan was refused before.
            if (kd < -32768 || kd > 32767)
                return Refuse(
                    st, "Error",
                    ArgumentRefused("FreqLow", FreqLow, "its point number overflows (Overflow)"));
            const int k = static_cast<int>(kd);
            // Each point is tested, and a violation written, at one
            // frequency: its plan's, f + (k - 1) x step; a CW plan's points
            // lie 10 Hz apart there, as uploaded.
            const double f = plan.FreqOfPoint(k);
            if (k < 1 && beforePlan.empty()) beforePlan = GetDataText(st, p, type, 1);
            const std::string text =
                k < 1 ? beforePlan : GetDataText(st, p, type, static_cast<std::int16_t>(k));
            if (text == "Error") return refused(k);
            const std::vector<std::string> fl2 = SplitCommas(text);
            if (fl2.size() < 2) return refused(k);
            const std::string valueText = fl2[1];
            const float value = static_cast<float>(Val(valueText));
            if (valueText.find("Error") != std::string::npos) return refused(k);
            if (kd == b) firstHz = f;
            lastHz = f;
            ++tested;
            bool isCovered = false;
            for (int i = 1; i <= 8; ++i) {
                const DllLimitSegment& seg = st.limits.LimitSeg[table][i];
                if (f < seg.LowFreq || f > seg.HighFreq) continue;
                isCovered = true;
                ++segmentCovers[std::size_t(i)];
                if (value > seg.MaxLimit)
                    violations += GeneralNumber(f) + " MaxLimit =" + GeneralNumber(seg.MaxLimit) +
                                  " Actual =" + valueText + " ";
                if (value < seg.MinLimit)
                    violations += GeneralNumber(f) + " MinLimit =" + GeneralNumber(seg.MinLimit) +
                                  " Actual =" + valueText + " ";
            }
            covered += isCovered;
        }
        // A test that no segment covers a point of passes whatever the
        // trace holds: "Pass", saying that nothing was tested, so a typo in
        // the script (another parameter's segments, a frequency in Hz for
        // MHz) is seen in plain mode by its reason, and strict mode raises.
        if (covered == 0) {
            Refuse(st, "Pass", NoPointTested(st, *param, firstHz, lastHz, e >= b));
            NoteSweptInCWMode(st);
            return "Pass";
        }
        // A trace that holds no measurement under the settings in force
        // would pass or fail a device never measured so. Asked after the
        // arguments, so a wrong one is named first.
        if (const std::string why = Unmeasured(st, *param); !why.empty())
            return Refuse(st, "Error", why + "; nothing was tested");
        // The answer stands with the segments set; one a refused SetLimits
        // reset tests nothing, which is said (after a read's own reason).
        if (const std::string refused = RefusedSegments(st, *param); !refused.empty())
            NoteUnmeasured(st, std::string(SParamName(*param)) + " limit " + refused +
                                   ", and tests nothing");
        // A CW plan's points are one frequency to the instrument, 10 Hz
        // apart to the test: a segment that covers some of them and not
        // the others is said, so a segment set at the CW frequency alone
        // is not taken for a test of every point.
        if (CWPlan(plan)) {
            std::string partly;
            for (int i = 1; i <= 8; ++i) {
                const int n = segmentCovers[std::size_t(i)];
                if (n == 0 || n == tested) continue;
                const DllLimitSegment& seg = st.limits.LimitSeg[table][i];
                partly += (partly.empty() ? "" : ", ") + std::string("segment ") +
                          std::to_string(i) + " (" + GeneralNumber(seg.LowFreq / 1e6) + " to " +
                          GeneralNumber(seg.HighFreq / 1e6) + " MHz) covers " + std::to_string(n) +
                          " of them";
            }
            if (!partly.empty()) {
                const std::string note =
                    "the CW plan's " + std::to_string(tested) + " points tested lie 10 Hz apart, " +
                    GeneralNumber(firstHz / 1e6) + " to " + GeneralNumber(lastHz / 1e6) +
                    " MHz, each tested at its own frequency: " + std::string(SParamName(*param)) +
                    " " + partly + " (a segment that spans them all tests every point)";
                st.refusal = st.refusal.empty() ? note : st.refusal + "; " + note;
            }
        }
        NoteSweptInCWMode(st);
        return violations.empty() ? "Pass" : violations;
    } catch (const RuntimeError& e) {
        return Refuse(st, "Error", e.description);
    }
}

} // namespace vesk::ops
