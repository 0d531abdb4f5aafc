/*
 * Connects a described simulated device to the virtual instrument, and makes or fetches the
 * per-thread simulated backend.
 */
#include "automation/SimBackend.h"

#include "automation/ServerState.h"
#include "sim/DeviceNames.h"

namespace vesk {

bool SimBackend::Connect(const std::string& what) {
    sim::DutPtr device = sim::DeviceNamed(what);
    // An unknown description leaves the instrument's device unchanged.
    if (!device) return false;
    vi_.SetDut(std::move(device));
    return true;
}

std::unique_ptr<ServerBackend> MakeServerBackend() {
    return std::make_unique<SimBackend>();
}

SimBackend& ThreadSimBackend() {
    return static_cast<SimBackend&>(ThreadServerState().backend());
}

} // namespace vesk
