#pragma once

#include <memory>

namespace vesk {

class Clock;
class FtDriver;

// What one client thread's server state talks through: the millisecond clock
// and the USB bridge. The shipped library makes the real bridge on the
// steady clock; the test build of the library makes a virtual instrument on
// a manual clock instead. Which one is decided when the library is linked.
class ServerBackend {
public:
    virtual ~ServerBackend() = default;
    virtual Clock& clock() = 0;
    virtual FtDriver* driver() = 0;
};

// Made once per client thread, when the thread's state is first needed.
std::unique_ptr<ServerBackend> MakeServerBackend();

} // namespace vesk
