#pragma once

namespace vesk {

struct Session;
class AppServices;

// Connects what the lower layers show in the main window's records: the
// settings commands' echoes (trigger buttons, dwell, level and settling
// boxes) and the loops' STOP handler and calibration window.
void ConnectMainWindow(Session& session, AppServices& services);

} // namespace vesk
