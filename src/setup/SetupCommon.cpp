/*
 * Helpers shared by the set-up windows. They pick a parameter's stored reference-plane length or
 * delay and show the active channel's plane in the enhancement dialog. They also hide a window and
 * its button's highlight, clamp the plan's point count, find a CW segment's points and open a
 * program-folder document, with a message on failure.
 */
#include "setup/SetupCommon.h"

#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/SParams.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/WindowState.h"
#include "core/saveload/FileErrors.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace vesk {

namespace {

// The member of a parameter's plane among four (in SParam's order), null for
// a name that is none of the four.
double* PlaneOf(const std::string& p, const std::array<double*, 4>& planes) {
    // The four pointers must follow SParam's order, because the enum's value indexes them; both
    // callers pass S11, S21, S12, S22.
    const std::optional<SParam> param = SParamOf(p);
    return param ? planes[static_cast<std::size_t>(*param)] : nullptr;
}

} // namespace

double* PlaneLength(ReferencePlanes& r, const std::string& p) {
    return PlaneOf(p, {&r.RefPlaneS11, &r.RefPlaneS21, &r.RefPlaneS12, &r.RefPlaneS22});
}

double* PlaneDelay(ReferencePlanes& r, const std::string& p) {
    return PlaneOf(p, {&r.RefDelayS11, &r.RefDelayS21, &r.RefDelayS12, &r.RefDelayS22});
}

void ShowActivePlaneInEnhance(Session& s) {
    const int channel = std::clamp<int>(s.display.ActiveChannel, 1, 4);
    const std::string& p = s.display.Channel[channel].Parameter;
    ReferencePlanes& r = s.refPlanes;
    double* length = PlaneLength(r, p);
    if (!length) return;
    EnhanceParaState& e = s.windows.EnhancePara;
    e.ListRefPlaneInput = 1; // "mm"
    // The length passes through text at three decimals before the dielectric divides it: 0.03 m
    // with a constant of 4 gives 30.000 mm, then 15.
    e.TimeInput = Format(*length * 1000, "###0.000");
    r.RefPlaneDistance = *length;
    r.RefPlaneDelay = *PlaneDelay(r, p);
    // A constant of zero, below zero or NaN counts as 1, so the division stays finite.
    const double dielectric = r.EffDielectric > 0 ? r.EffDielectric : 1.0f;
    e.TimeInput = GeneralNumber(Val(e.TimeInput) / std::sqrt(dielectric));
}

void HideSetUpWindow(Session& s, const char* window, const char* button) {
    s.form1.ButtonHighlighted[button] = false;
    s.host.HideWindow(window);
}

int PlanPoints(const Session& s) {
    return std::clamp<int>(s.sweepPlan.NumPoints, 1, kMaxPlanPoints);
}

SegmentPoints CWSegmentPoints(const Session& s, double startHz, double stopHz, double cwHz) {
    // Both ends are inclusive: a segment ending exactly at cwHz takes every point.
    if (startHz <= cwHz && cwHz <= stopHz) return {1, PlanPoints(s)};
    return {};
}

} // namespace vesk

namespace vesk {

void OpenProgramDocument(Session& s, const std::string& file,
                         const std::function<void(const std::string&)>& open) {
    const std::string path = s.paths.ProgramDir + "/" + file;
    try {
        std::error_code ec;
        // The error_code form reports a filesystem error as not a regular file instead of
        // throwing.
        if (!std::filesystem::is_regular_file(path, ec))
            throw std::runtime_error("File not found: " + ShownFileName(path));
        if (open) open(path);
    } catch (const std::exception& e) {
        s.host.MsgBox(e.what(), "Users Manual", MsgButtons::OK, MsgIcon::Exclamation);
    }
}

} // namespace vesk
