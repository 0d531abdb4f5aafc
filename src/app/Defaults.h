#pragma once

#include "app/AppFlavour.h"

namespace vesk {

struct Session;
class AppServices;

// Every setting to its start-up value. Runs at every start-up before the
// folders and the instrument, and whenever no saved state can be loaded.
// The library's flavour starts with enhanced isolation and touches no window.
void InitialiseDefaults(Session& session, AppServices& services,
                        AppFlavour flavour = AppFlavour::Desktop);

// Copies the cal kits into the cal-kit dialog and the kit names into the
// calibration window.
void ShowCalKitSettings(Session& session);

} // namespace vesk
