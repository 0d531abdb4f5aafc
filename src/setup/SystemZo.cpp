#include "setup/SystemZo.h"

#include "core/Matrix2.h"
#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <array>
#include <cmath>
#include <optional>

namespace vesk {

using enum EnhanceParaState::TextBox;
using enum EnhanceParaState::CheckBox;

namespace {

// A two-port set in the order S11, S12, S21, S22, each real then imaginary.
using SSet = std::array<double, 8>;

constexpr double kMissing = 1e-6; // stands in for a parameter that is not measured

// Index of a parameter in an SSet (and in MemorySParams), or -1.
int ParamIndex(const std::string& parameter) {
    // By SParam: S11, S21, S12, S22.
    constexpr int kSetIndex[] = {0, 2, 1, 3};
    const std::optional<SParam> p = SParamOf(parameter);
    return p ? kSetIndex[static_cast<int>(*p)] : -1;
}

SSet Convert(float zFrom, float zTo, const SSet& s) {
    SSet r{};
    ConvertToSystemZo(zFrom, zTo, s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], r[0], r[1], r[2],
                      r[3], r[4], r[5], r[6], r[7]);
    return r;
}

SSet MissingSet() {
    return {kMissing, 0, kMissing, 0, kMissing, 0, kMissing, 0};
}

std::array<PlanArray<double>*, 8> CorrectedArrays(MeasuredSParams& m) {
    return {&m.CorrS11Re, &m.CorrS11Im, &m.CorrS12Re, &m.CorrS12Im,
            &m.CorrS21Re, &m.CorrS21Im, &m.CorrS22Re, &m.CorrS22Im};
}

// Converts every memory channel's trace at point p on its own: the memory's
// S-parameter set gives the other three parameters, the channel's trace its
// own. Two channels of the same parameter keep their own traces. Entries of
// the memory set that a channel shows take its converted value (the later
// channel's when two show one); the others are left as they are.
void ConvertMemoryTraces(Session& s, int p, float zFrom, float zTo, bool updateMemorySet) {
    SSet memorySet;
    for (int i = 0; i < 8; ++i)
        memorySet[i] = s.traces.MemorySParams[i][p - 1];
    SSet updated = memorySet;
    for (int c = 1; c <= 4; ++c) {
        const auto& ch = s.display.Channel[c];
        int k = ParamIndex(ch.Parameter);
        if (!ch.MemValid || k < 0) continue;
        SSet set = memorySet;
        set[2 * k] = s.traces.MemoryData(c, p, 1);
        set[2 * k + 1] = s.traces.MemoryData(c, p, 2);
        set = Convert(zFrom, zTo, set);
        s.traces.MemoryData(c, p, 1) = set[2 * k];
        s.traces.MemoryData(c, p, 2) = set[2 * k + 1];
        updated[2 * k] = set[2 * k];
        updated[2 * k + 1] = set[2 * k + 1];
    }
    if (updateMemorySet)
        for (int i = 0; i < 8; ++i)
            s.traces.MemorySParams[i][p - 1] = updated[i];
}

int PointCount(const Session& s) {
    int n = s.sweepPlan.NumPoints;
    return n < 0 ? 0 : (n > kMaxPlanPoints ? kMaxPlanPoints : n);
}

// The corrected parameters at point p from zFrom to zTo; those not in
// `measured` (S11, S12, S21, S22) enter as 1e-6.
void ConvertCorrectedPoint(Session& s, int p, float zFrom, float zTo,
                           const std::array<bool, 4>& measured) {
    auto corr = CorrectedArrays(s.measured);
    SSet set = MissingSet();
    for (int k = 0; k < 4; ++k)
        if (measured[k]) {
            set[2 * k] = (*corr[2 * k])[p - 1];
            set[2 * k + 1] = (*corr[2 * k + 1])[p - 1];
        }
    set = Convert(zFrom, zTo, set);
    for (int i = 0; i < 8; ++i)
        (*corr[i])[p - 1] = set[i];
}

constexpr std::array<bool, 4> kAllHeld{true, true, true, true};

// Back to 50 ohm: every corrected parameter as held, memory traces from the
// memory set with the channels' traces in place; the memory set is kept.
void ConvertHeldBackTo50(Session& s, float zFrom) {
    for (int p = 1; p <= PointCount(s); ++p) {
        ConvertCorrectedPoint(s, p, zFrom, 50, kAllHeld);
        ConvertMemoryTraces(s, p, zFrom, 50, false);
    }
    s.measured.ConvertedZo = 50;
}

// From zFrom to zTo as a sweep under zTo converts: the corrected data back
// to 50 ohm with every parameter as the last conversion left it, then on
// with the measured parameters of the calibration in force, the rest as
// 1e-6. Converting straight from one impedance to another with those 1e-6
// again would leave S21 of a response calibration several percent from what
// a sweep gives. Each memory trace is converted on its own.
void ConvertHeld(Session& s, float zFrom, float zTo) {
    const auto& cal = s.calibration;
    std::array<bool, 4> measured = kAllHeld;
    if (cal.CalS11)
        measured = {true, false, false, false};
    else if (cal.CalS21)
        measured = {false, false, true, false};
    else if (cal.CalS11S21)
        measured = {true, false, true, false};

    for (int p = 1; p <= PointCount(s); ++p) {
        if (zFrom != 50) ConvertCorrectedPoint(s, p, zFrom, 50, kAllHeld);
        ConvertCorrectedPoint(s, p, 50, zTo, measured);
        ConvertMemoryTraces(s, p, zFrom, zTo, true);
    }
    s.measured.ConvertedZo = zTo;
}

void SwitchOff(Session& s) {
    auto& w = s.windows.EnhancePara;
    w.Check[ConvertZoCheck] = 0;
    w.Check[ExternalMatchCheck] = 0;
    s.zo.SysZo = 50;
    s.zo.ConvertZoOn = false;
    s.zo.ExternalZoMatch = false;
}

// The impedance the held data are referred to now: the one they were
// converted to, which a loaded file's setting (or an external match the
// sweep measured through) need not be.
float HeldDataZo(const Session& s) {
    return s.measured.ConvertedZo;
}

void ShowInvalid(Session& s) {
    s.host.MsgBox("Invalid System Impedance (valid range is 10 < Zsys < 200)", "Enhancement Set",
                  MsgButtons::OK, MsgIcon::Information);
}

} // namespace

ZoStepResult ApplySystemZo(Session& session) {
    auto& w = session.windows.EnhancePara;
    auto& zo = session.zo;
    const bool c3 = w.Check[ConvertZoCheck] == 1;
    const bool c4 = w.Check[ExternalMatchCheck] == 1;
    const double typed = std::floor(Val(w.Text[ZoBox]));
    const bool valid = typed >= 10 && typed <= 200; // NaN and infinities fail too
    const float z = valid ? static_cast<float>(typed) : 0.0f;

    if (!c3 || c4) {
        if (c3 && !valid) {
            ShowInvalid(session);
            return ZoStepResult::EndApply;
        }
        zo.ConvertZoOn = c3;
        if (HeldDataZo(session) != 50) ConvertHeldBackTo50(session, HeldDataZo(session));
        if (c3) {
            zo.SysZo = z;
            zo.ExternalZoMatch = c4;
        } else {
            zo.SysZo = 50;
            w.Check[ExternalMatchCheck] = 0;
            zo.ExternalZoMatch = false;
        }
        if (zo.SysZo == 50) SwitchOff(session);
        return ZoStepResult::Continue;
    }

    if (!valid) {
        ShowInvalid(session);
        zo.ConvertZoOn = false;
        w.Check[ConvertZoCheck] = 0;
        return ZoStepResult::EndApply;
    }
    if (z == 50) {
        // Typing 50 switches the conversion off like unchecking the box does,
        // so the held data go back to 50 ohm too and the redraw shows them.
        if (HeldDataZo(session) != 50) ConvertHeldBackTo50(session, HeldDataZo(session));
        SwitchOff(session);
        w.Text[ZoBox] = Format(zo.SysZo, "##0");
        return ZoStepResult::Continue;
    }
    if (!session.calibration.Cal12Term)
        session.host.MsgBox(
            "Not all s-parameters are available, so default values will be used for missing data",
            "System Zo Conversion", MsgButtons::OK, MsgIcon::Information);
    const float from = HeldDataZo(session);
    if (z != from) ConvertHeld(session, from, z);
    zo.ConvertZoOn = true;
    zo.SysZo = z;
    zo.ExternalZoMatch = false;
    w.Text[ZoBox] = Format(zo.SysZo, "##0");
    return ZoStepResult::Continue;
}

} // namespace vesk
