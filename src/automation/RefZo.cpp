// Reference planes and reference impedance.
#include "automation/ServerOps.h"

#include "core/Matrix2.h"
#include "core/NumberText.h"
#include "core/NumericFlavour.h"
#include "core/SParams.h"
#include "core/records/CalState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "setup/AutoRef.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace vesk::ops {

namespace {

constexpr double kRefZoLightSpeed = 299792458; // m/s

// Renormalises every plan point of the corrected set from one impedance to
// another; parameters a calibration does not measure enter as 1e-6.
void ConvertAll(Session& s, float from, float to, bool s11, bool s21, bool s12, bool s22) {
    MeasuredSParams& m = s.measured;
    for (int k = 0; k < s.sweepPlan.NumPoints; ++k) {
        auto re = [&](bool on, const PlanArray<double>& a) { return on ? a[k] : 1e-6; };
        auto im = [&](bool on, const PlanArray<double>& a) { return on ? a[k] : 0.0; };
        ConvertToSystemZo(
            from, to, re(s11, m.CorrS11Re), im(s11, m.CorrS11Im), re(s12, m.CorrS12Re),
            im(s12, m.CorrS12Im), re(s21, m.CorrS21Re), im(s21, m.CorrS21Im), re(s22, m.CorrS22Re),
            im(s22, m.CorrS22Im), m.CorrS11Re[k], m.CorrS11Im[k], m.CorrS12Re[k], m.CorrS12Im[k],
            m.CorrS21Re[k], m.CorrS21Im[k], m.CorrS22Re[k], m.CorrS22Im[k], NumericFlavour::Server);
    }
}

// A parameter's reference plane (m) and its delay (s).
std::pair<double*, double*> PlaneAndDelay(ReferencePlanes& r, SParam p) {
    switch (p) {
    case SParam::S11:
        return {&r.RefPlaneS11, &r.RefDelayS11};
    case SParam::S21:
        return {&r.RefPlaneS21, &r.RefDelayS21};
    case SParam::S12:
        return {&r.RefPlaneS12, &r.RefDelayS12};
    case SParam::S22:
        break;
    }
    return {&r.RefPlaneS22, &r.RefDelayS22};
}

} // namespace

std::string SetRef(ServerState& st, const Variant& para, const Variant& k) {
    // The argument a run-time error comes from: para is converted first.
    const char* converting = "para";
    try {
        Session& s = st.session;
        ReferencePlanes& r = s.refPlanes;
        const std::string key = Upper(para.ToText());
        const std::optional<SParam> param = SParamOf(key);
        if (!param)
            return Refuse(st, "Error", ArgumentRefused("para", para, "not S11, S21, S12 or S22"));
        converting = "k";
        const auto [refPlane, refDelay] = PlaneAndDelay(r, *param);
        const bool single = !IsReflection(*param); // transmission planes are Singles
        const double root = std::sqrt(double(r.EffDielectric));
        const std::string text = k.ToText();
        if (text == "?") {
            const double stored = single ? double(static_cast<float>(*refPlane)) : *refPlane;
            const std::string written =
                single ? GeneralNumber(static_cast<float>(stored)) : GeneralNumber(stored);
            return GeneralNumber(Val(written) / root);
        }
        if (Upper(text) == "AUTO") {
            // The plane is fitted to the parameter's corrected trace: one
            // the calibration does not measure, or one not measured since
            // the plan or the calibration was set, has no slope to give.
            const CalibrationState& c = s.calibration;
            if (AnyCalibration(c) && !CalMeasures(c, *param))
                return Refuse(st, "Error",
                              ArgumentRefused("para", para,
                                              "not measured by the calibration in force (" +
                                                  CalTypeName(c) +
                                                  "), so AUTO has nothing to fit"));
            if (AnyCalibration(c) && !st.traces.Measured[Slot(*param)])
                return Refuse(st, "Error",
                              std::string("nothing measured to fit ") + st.traces.unmeasuredSince +
                                  ": Measure first");
            // The slope is added to the plane in force: a trace measured
            // with another plane (or under other settings) would add its own.
            if (const std::string other = MeasuredUnderOther(st, *param);
                AnyCalibration(c) && !other.empty())
                return Refuse(st, "Error",
                              "nothing to fit: " + other + ": Measure first, with them in force");
            // Every point of a CW plan is at one frequency: no slope to fit.
            if (AnyCalibration(c) && CWPlan(s.sweepPlan))
                return Refuse(st, "Error",
                              "CW mode: every point is at one frequency, so AUTO has no phase "
                              "slope to fit (a swept plan, SetFreqPlan after FND or InitVar, has "
                              "one)");
            // A trace combined with its memory is fitted as it stands: a
            // trace divided by a thru's gives the plane of what the thru
            // stood in for. The reason a read of it carries comes with it.
            const std::string note = TraceReadNote(st, *param);
            const auto plane = AutoRefParameter(s, key);
            if (!plane)
                return Refuse(st, "No Cal",
                              "no calibration is in force: AUTO takes the plane from the "
                              "corrected data");
            if (!note.empty())
                return Refuse(st, GeneralNumber(*plane), note + "; that is the trace fitted");
            return GeneralNumber(*plane);
        }
        float v = 0;
        try {
            v = NumberArgument<float>("k", k);
        } catch (const RuntimeError& e) {
            return Refuse(st, "Error", e.description);
        }
        if (!(v > -10 && v < 10))
            return Refuse(st, "Error",
                          ArgumentRefused("k", k,
                                          std::isfinite(v)
                                              ? "not between -10 and 10 m (both excluded)"
                                              : kNotFinite));
        double value = double(v) * root;
        if (single) value = static_cast<float>(value);
        *refPlane = value;
        *refDelay = value / kRefZoLightSpeed;
        return "0";
    } catch (const RuntimeError& e) {
        return Refuse(st, "Error",
                      ArgumentRefused(converting, converting[0] == 'k' ? k : para, e.description));
    }
}

std::string SetSysZo(ServerState& st, std::int16_t zo, const Variant& ExMatch) {
    try {
        if (!(zo > 10 && zo < 200))
            return Refuse(st, "Error",
                          ArgumentRefused("SysZo", Variant(int(zo)), "outside 11 to 199 ohm"));
        bool external = false;
        try {
            external = BoolArgument("ExMatch", ExMatch);
        } catch (const RuntimeError& e) {
            return Refuse(st, "Error", e.description);
        }
        Session& s = st.session;
        ZoConversion& z = s.zo;
        const CalibrationState& c = s.calibration;
        DllTraceBuffers& t = st.traces;
        // The corrected traces are converted in place to the impedance a
        // Measure under the new setting refers them to (none under an
        // external match, which presents it); the memory is not. They start
        // from the impedance they hold, not the one in force, which a loaded
        // file may have set: back to 50 ohm with all four arrays as the last
        // conversion left them, then on as a Measure converts, parameters
        // the calibration does not measure entering as 1e-6. Converting from
        // one impedance to another with those 1e-6 again would leave S21
        // several percent from what a Measure gives.
        const float target = zo != 50 && !external ? float(zo) : 50.0f;
        if (t.convertedZo != target) {
            // A trace combined with its memory is no S-parameter: the
            // measured trace under it (kept at its first combination) is
            // what converts, and what the others convert with; the
            // combination stays as made, read with its reason until the
            // impedance is back. The two are swapped before the conversion
            // and back after it. Where RESTORE's copy is that measured trace
            // (one combination to undo), it takes the converted one; a copy
            // that is itself a combination stays as made too.
            const auto swapMeasured = [&] {
                for (const SParam p : kSParams)
                    if (!t.maths[Slot(p)].empty()) {
                        const auto a = s.measured.Corrected(p);
                        const std::size_t i = Slot(p);
                        std::swap_ranges(t.underMaths[2 * i].begin(), t.underMaths[2 * i].end(),
                                         a.re->begin());
                        std::swap_ranges(t.underMaths[2 * i + 1].begin(),
                                         t.underMaths[2 * i + 1].end(), a.im->begin());
                    }
            };
            swapMeasured();
            if (t.convertedZo != 50) ConvertAll(s, t.convertedZo, 50, 1, 1, 1, 1);
            if (target != 50) {
                const bool all = !c.CalS11 && !c.CalS21 && !c.CalS11S21;
                ConvertAll(s, 50, target, all || c.CalS11 || c.CalS11S21,
                           all || c.CalS21 || c.CalS11S21, all, all);
            }
            swapMeasured();
            for (const SParam p : kSParams) {
                const std::size_t i = Slot(p);
                if (t.maths[i].size() == 1 && t.restorable[i]) {
                    std::copy(t.underMaths[2 * i].begin(), t.underMaths[2 * i].end(),
                              t.MathSave[2 * i].begin());
                    std::copy(t.underMaths[2 * i + 1].begin(), t.underMaths[2 * i + 1].end(),
                              t.MathSave[2 * i + 1].begin());
                }
            }
            t.convertedZo = target;
            // Traces measured through an external match stay named as such:
            // converted, they are not what a Measure without it gives.
            if (!t.under.externalMatch) t.under.zo = target;
        }
        z.SysZo = zo;
        z.ConvertZoOn = zo != 50;
        z.ExternalZoMatch = zo != 50 && external;
        MarkDerivedStale(st);
        return "OK";
    } catch (const RuntimeError& e) {
        return Refuse(st, "Error", e.description);
    }
}

std::string ZConversion(ServerState& st, const Variant& ZoOld, const Variant& ZoNew,
                        const double a[8]) {
    static constexpr const char* kParts[8] = {"A11R", "A11I", "A21R", "A21I",
                                              "A12R", "A12I", "A22R", "A22I"};
    std::string overflows;
    try {
        float zo[2] = {};
        const Variant* given[2] = {&ZoOld, &ZoNew};
        for (int i = 0; i < 2; ++i) {
            const char* name = i == 0 ? "ZoOld" : "ZoNew";
            try {
                zo[i] = NumberArgument<float>(name, *given[i]);
            } catch (const RuntimeError& e) {
                return Refuse(st, "Error", e.description);
            }
            if (!std::isfinite(zo[i]))
                return Refuse(st, "Error", ArgumentRefused(name, *given[i], kNotFinite));
        }
        const float from = zo[0], to = zo[1];
        for (int i = 0; i < 8; ++i)
            if (!std::isfinite(a[i]))
                return Refuse(st, "Error", ArgumentRefused(kParts[i], Variant(a[i]), kNotFinite));
        // The reflection of the new impedance in the old divides by their sum.
        if (double(from) + double(to) == 0)
            return Refuse(st, "Error",
                          ArgumentRefused("ZoNew", ZoNew,
                                          "ZoOld + ZoNew is 0 ohm, and the conversion divides by "
                                          "it"));
        overflows = "A11R to A22I: the conversion of these S-parameters from " +
                    GeneralNumber(from) + " to " + GeneralNumber(to) +
                    " ohm divides by 0 or overflows (Overflow)";
        // Seen from a reference of 0 ohm every set is a short (in a new one
        // of 0 ohm, too), so the S-parameters are not the ones to change.
        const bool zeroOhm = from == 0 || to == 0;
        const char* zeroName = from == 0 ? "ZoOld" : "ZoNew";
        const Variant& zeroGiven = from == 0 ? ZoOld : ZoNew;
        if (zeroOhm)
            overflows = ArgumentRefused(zeroName, zeroGiven,
                                        "0 ohm is no reference impedance: the conversion of "
                                        "these S-parameters divides by 0 (Overflow)");
        double r[8] = {};
        // In: S11, S21, S12, S22 (real, imaginary each).
        ConvertToSystemZo(from, to, a[0], a[1], a[4], a[5], a[2], a[3], a[6], a[7], r[0], r[1],
                          r[4], r[5], r[2], r[3], r[6], r[7], NumericFlavour::Server);
        std::string out;
        for (int i = 0; i < 8; ++i) {
            // Values so large the conversion overflows give no answer either.
            if (!std::isfinite(r[i])) return Refuse(st, "Error", overflows);
            out += (i ? "," : "") + GeneralNumber(r[i]);
        }
        // The numbers stand; they are those of every set (S11 and S22 1 into
        // 0 ohm, -1 out of it), so the answer says why.
        if (zeroOhm)
            return Refuse(st, std::move(out),
                          ArgumentRefused(zeroName, zeroGiven,
                                          "0 ohm is no reference impedance: the answer is the "
                                          "same whatever the S-parameters"));
        return out;
    } catch (const RuntimeError& e) {
        // The conversion's divisor is 0 for this set (an active one).
        return Refuse(st, "Error", overflows.empty() ? e.description : overflows);
    }
}

} // namespace vesk::ops
