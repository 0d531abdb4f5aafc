#include "setup/SetupCommon.h"

#include "core/AppState.h"
#include "core/EnhanceState.h"
#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/SweepState.h"
#include "core/TraceState.h"
#include "core/WindowState.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

namespace vesk {

double* PlaneLength(ReferencePlanes& r, const std::string& p) {
    if (p == "S11") return &r.RefPlaneS11;
    if (p == "S21") return &r.RefPlaneS21;
    if (p == "S12") return &r.RefPlaneS12;
    if (p == "S22") return &r.RefPlaneS22;
    return nullptr;
}

double* PlaneDelay(ReferencePlanes& r, const std::string& p) {
    if (p == "S11") return &r.RefDelayS11;
    if (p == "S21") return &r.RefDelayS21;
    if (p == "S12") return &r.RefDelayS12;
    if (p == "S22") return &r.RefDelayS22;
    return nullptr;
}

void ShowActivePlaneInEnhance(Session& s) {
    const int channel = std::clamp<int>(s.display.ActiveChannel, 1, 4);
    const std::string& p = s.display.Channel[channel].Parameter;
    ReferencePlanes& r = s.refPlanes;
    double* length = PlaneLength(r, p);
    if (!length) return;
    EnhanceParaState& e = s.windows.EnhancePara;
    e.ListRefPlaneInput = 1; // "mm"
    e.TimeInput = Format(*length * 1000, "###0.000");
    r.RefPlaneDistance = *length;
    r.RefPlaneDelay = *PlaneDelay(r, p);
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

} // namespace vesk

namespace vesk {

void OpenProgramDocument(Session& s, const std::string& file,
                         const std::function<void(const std::string&)>& open) {
    const std::string path = s.paths.ProgramDir + "/" + file;
    try {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(path, ec))
            throw std::runtime_error("File not found: " + path);
        if (open) open(path);
    } catch (const std::exception& e) {
        s.host.MsgBox(e.what(), "Users Manual", MsgButtons::OK, MsgIcon::Exclamation);
    }
}

} // namespace vesk
