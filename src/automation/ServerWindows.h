#pragma once

// The windows the library can show: modal, on the client's own thread. The
// shipped library shows the desktop program's Qt windows; the test build of
// the library, and any process without a display, shows none, and the
// methods then answer at once as if the window had been closed unused.

#include <memory>
#include <string>

namespace vesk {

class ServerState;

// Windows are named as on the desktop (core/WindowNames.h), and this one of
// the library's own.
// The library's own: load or save the calibration through file dialogs.
inline constexpr const char* kSaveLoadWindow = "SaveLoad";

class ServerWindows {
public:
    virtual ~ServerWindows() = default;
    // Shows the named window modally and returns when it is closed: true.
    // False at once when no window can be shown here.
    virtual bool ShowModal(const std::string& name) = 0;
};

// Made once per client thread with its state; which kind is decided when the
// library is linked.
std::unique_ptr<ServerWindows> MakeServerWindows(ServerState& state);

} // namespace vesk
