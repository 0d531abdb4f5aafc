// The settings a trace was measured under, compared with those in force.
#include "automation/MeasureConditions.h"

#include "automation/ServerOps.h"
#include "core/NumberText.h"
#include "core/records/CalState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"

namespace vesk {

namespace {

// "1000 to 2000 MHz, 101 points", "CW at 2000 MHz, 11 points", "none".
std::string PlanText(const StepPlan& p) {
    // A plan with no points reads "none" before any frequency is worked out, so the last-point
    // formula below never runs with points - 1 negative.
    if (p.points == 0) return "none";
    const std::string points = ", " + GeneralNumber(p.points) + " points";
    if (p.cw) return "CW at " + GeneralNumber(p.start / 1e6) + " MHz" + points;
    // The stop shown is the last point, start + step x (points - 1): a start of 1e9 Hz, a step of
    // 1e7 Hz and 101 points give "1000 to 2000 MHz, 101 points".
    return GeneralNumber(p.start / 1e6) + " to " +
           GeneralNumber((p.start + p.step * (p.points - 1)) / 1e6) + " MHz" + points;
}

std::string CalText(const MeasureConditions& c) {
    // An uncalibrated state reads "none" without its plan, whatever calPlan holds.
    if (c.calType == "UnCal") return "none";
    return c.calType + " made on " + PlanText(c.calPlan);
}

// "75 ohm", "75 ohm by an external match".
std::string ZoText(const MeasureConditions& c) {
    return GeneralNumber(c.zo) + " ohm" + (c.externalMatch ? " by an external match" : "");
}

std::string NetworksText(const MeasureConditions& c) {
    return c.deembedOn ? "on" : "off";
}

// "<what> (<then> then; <now> now)".
std::string Changed(const std::string& what, const std::string& then, const std::string& now) {
    return what + " (" + then + " then; " + now + " now)";
}

} // namespace

// Phrases are appended in a fixed order: plan, CW dwell, level, then either the averaging alone
// (receivers) or calibration, planes, impedance and networks (corrected values).
std::vector<std::string> DifferingConditions(const MeasureConditions& then,
                                             const MeasureConditions& now, MeasuredValues values) {
    std::vector<std::string> out;
    // The defaulted == compares start, step, points and cw together, so a change in any of them
    // gives one phrase.
    if (!(then.plan == now.plan))
        out.push_back(Changed("the plan", PlanText(then.plan), PlanText(now.plan)));
    // Read in CW mode, a point's x is its time: its number times the dwell.
    if (then.plan == now.plan && now.plan.cw && then.cwTime != now.cwTime)
        out.push_back(Changed("the CW dwell time", GeneralNumber(then.cwTime) + " ms",
                              GeneralNumber(now.cwTime) + " ms"));
    if (then.level != now.level)
        out.push_back(Changed("the port-1 level", GeneralNumber(then.level) + " dBm",
                              GeneralNumber(now.level) + " dBm"));
    // The receivers' values are raw, so the calibration, planes, impedance and networks cannot
    // change them; only for these values is the averaging reported.
    if (values == MeasuredValues::Receivers) {
        if (then.averages != now.averages)
            out.push_back(Changed("the sweeps averaged", "AVER " + GeneralNumber(then.averages),
                                  "AVER " + GeneralNumber(now.averages)));
        // Returning here keeps the corrected-value checks below out of a receivers' list.
        return out;
    }
    // Without a calibration then and now nothing was corrected either way.
    if (then.calibration != now.calibration && (then.calType != "UnCal" || now.calType != "UnCal"))
        out.push_back(then.calType == now.calType && then.calPlan == now.calPlan &&
                              now.calType != "UnCal"
                          ? "the calibration (another " + CalText(now) + " now)"
                          : Changed("the calibration", CalText(then), CalText(now)));
    // The names are in the order of the planes array, S11, S21, S12, S22, so index i names the
    // plane that differs.
    static constexpr const char* kPlaneNames[4] = {
        "the S11 reference plane", "the S21 reference plane", "the S12 reference plane",
        "the S22 reference plane"};
    for (std::size_t i = 0; i < 4; ++i)
        if (then.planes[i] != now.planes[i])
            // As a Single: S21's and S12's planes are stored as one.
            out.push_back(Changed(kPlaneNames[i],
                                  GeneralNumber(static_cast<float>(then.planes[i])) + " m",
                                  GeneralNumber(static_cast<float>(now.planes[i])) + " m"));
    // Either the impedance or the external match changing yields a single phrase, since both
    // decide what the values are referenced to.
    if (then.zo != now.zo || then.externalMatch != now.externalMatch)
        out.push_back(Changed("the system impedance", ZoText(then), ZoText(now)));
    // A switch on or off is reported as such; with it on both times, a differing network serial
    // means other networks were loaded; with it off, the serial is ignored.
    if (then.deembedOn != now.deembedOn)
        out.push_back(Changed("the embedding networks", NetworksText(then), NetworksText(now)));
    else if (now.deembedOn && then.networks != now.networks)
        out.push_back("the embedding networks (others loaded since)");
    return out;
}

std::string JoinConditions(const std::vector<std::string>& differing) {
    std::string text;
    for (const std::string& d : differing)
        text += (text.empty() ? "" : ", ") + d;
    return text;
}

// The calibration and network serials come from the caller; every other field is read from the
// session.
MeasureConditions ConditionsInForce(const Session& s, std::uint64_t calibration,
                                    std::uint64_t networks) {
    MeasureConditions c;
    const SweepPlan& p = s.sweepPlan;
    c.plan = CurrentPlan(s);
    const CalibrationState& cal = s.calibration;
    c.calibration = calibration;
    c.calType = ops::CalTypeName(cal);
    // The calibration's plan is always recorded as swept (cw false), from the backup start, step
    // and points.
    c.calPlan = {cal.BackupStart, cal.BackupStep, cal.BackupPoints, false};
    c.level = static_cast<float>(p.Port1Level);
    const ReferencePlanes& r = s.refPlanes;
    c.planes = {r.RefPlaneS11, r.RefPlaneS21, r.RefPlaneS12, r.RefPlaneS22};
    // With no conversion on, the values stay referenced to 50 ohm whatever SysZo holds.
    c.zo = s.zo.ConvertZoOn ? s.zo.SysZo : 50.0f;
    // An external match counts only while the conversion is on.
    c.externalMatch = s.zo.ConvertZoOn && s.zo.ExternalZoMatch;
    c.averages = p.AverageCount;
    c.cwTime = p.CWTime;
    c.deembedOn = s.embedding.DeembedOn;
    c.networks = networks;
    return c;
}

} // namespace vesk
