#pragma once

// What the set-up windows share: the parameter names, the reference plane of
// a parameter and the way a set-up window gives its main-window button back.

#include "core/SParams.h"

#include <array>
#include <functional>
#include <string>

namespace vesk {

struct Session;
struct ReferencePlanes;

// The display window's list of parameters: SParam's order.
inline constexpr const std::array<const char*, 4>& kParameterNames = kSParamNames;

// Entry of a text in a list of names, -1 when absent.
template <std::size_t N>
int NameIndex(const std::array<const char*, N>& names, const std::string& text) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == names[i]) return static_cast<int>(i);
    return -1;
}

// The stored length (m) and delay (s) of a parameter's reference plane;
// null for a name that is none of the four.
double* PlaneLength(ReferencePlanes& planes, const std::string& parameter);
double* PlaneDelay(ReferencePlanes& planes, const std::string& parameter);

// The enhancement dialog's plane entry shows the active channel's plane in
// mm as the physical length (divided by the square root of the effective
// dielectric constant); RefPlaneDistance and RefPlaneDelay take that plane.
void ShowActivePlaneInEnhance(Session& session);

// A set-up window hides itself and its main-window button loses its
// highlight.
void HideSetUpWindow(Session& session, const char* window, const char* button);

// The number of plan points the arrays hold (1 to 10001).
int PlanPoints(const Session& session);
// The points of a limit segment from startHz to stopHz in CW mode, where
// every point is measured at the plan's start frequency, cwHz (in the
// precision the window holds the segment's ends in): all of them when the
// segment holds it, none (last below first) otherwise.
struct SegmentPoints {
    int first = 1, last = 0;
};
SegmentPoints CWSegmentPoints(const Session& session, double startHz, double stopHz, double cwHz);
// The limit windows' refusal of a plan of several points without a step (a
// calibration file saved before any plan was set): no point can be found
// for a segment's ends.
inline constexpr const char* kNoStepText = "Sweep plan has no frequency step";

} // namespace vesk

namespace vesk {

// Opens a document of the program folder ("ZoConversion.pdf",
// "UsersManual.pdf") with `open`; a missing one, or a failure to open it,
// shows the description in an exclamation box captioned "Users Manual".
void OpenProgramDocument(Session& session, const std::string& file,
                         const std::function<void(const std::string&)>& open);

} // namespace vesk
