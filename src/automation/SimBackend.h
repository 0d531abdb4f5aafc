#pragma once

// The test build's backend: every client thread gets its own virtual
// instrument on its own manual clock, so the library is driven end to end
// without hardware and without waiting.

#include "automation/ServerBackend.h"
#include "core/Clock.h"
#include "instrument/FtDriver.h"
#include "sim/VirtualInstrument.h"

#include <string>

namespace vesk {

class SimBackend final : public ServerBackend {
public:
    SimBackend() = default;
    Clock& clock() override { return clock_; }
    FtDriver* driver() override { return &vi_; }
    ManualClock& manualClock() { return clock_; }
    sim::VirtualInstrument& instrument() { return vi_; }

    // Puts standards or a device on the ports, by a short description:
    // "load", "short", "open", "thru", one-port names joined by ","
    // (port 1 first, e.g. "load,short"), "attenuator:<dB>", "line:<ps>",
    // "open-ports" (nothing connected). False for a description it does not know.
    bool Connect(const std::string& what);

private:
    ManualClock clock_;
    sim::VirtualInstrument vi_{clock_};
};

// The calling thread's virtual instrument (its state is made when missing).
SimBackend& ThreadSimBackend();

} // namespace vesk
