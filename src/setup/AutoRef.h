#pragma once

#include <optional>
#include <string>

namespace vesk {

struct Session;

// The enhancement dialog's "Auto Ref": sets the reference plane of the
// active channel's S-parameter from the mean group delay of its corrected
// data over the last sweep (halved for a reflection). Works only from a
// plane of zero; refusals are shown as messages.
void AutoRef(Session& session);

// The automation server's "AUTO" reference plane for a parameter named
// "S11", "S21", "S12" or "S22" (any case): stores the plane that removes the
// phase slope of its last sweep, that is the plane in force plus the
// mean-delay length still measured (that length halved for S11 and S22),
// whatever the effective dielectric constant. Returns the new length in m, 0
// for an unknown name (nothing stored), or empty without a calibration ("No
// Cal").
// Plans above kServerAutoRefPoints throw RuntimeError 9 before storing.
inline constexpr int kServerAutoRefPoints = 1024;
std::optional<float> AutoRefParameter(Session& session, std::string param);

} // namespace vesk
