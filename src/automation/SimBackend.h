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
    // one-ports "load", "short", "open", "resistor:<ohm>" (on port 1, or two
    // joined by ",", port 1 first: "load,short"); two-ports "thru",
    // "line:<ps>" (matched, lossless), "line:<ps>:<ohm>" and
    // "line:<ps>:<ohm>:<dB at 1 GHz>", "stepped-line", "attenuator:<dB>",
    // "mismatched-pad", "bandpass", "lowpass", one lumped element
    // "series-r:<ohm>", "shunt-r:<ohm>", "series-l:<nH>", "shunt-l:<nH>",
    // "series-c:<pF>", "shunt-c:<pF>", "amplifier"; "open-ports" (nothing
    // connected). What each is: sim/DeviceNames.h. False for a description
    // it does not know.
    bool Connect(const std::string& what);

private:
    ManualClock clock_;
    sim::VirtualInstrument vi_{clock_};
};

// The calling thread's virtual instrument (its state is made when missing).
SimBackend& ThreadSimBackend();

} // namespace vesk
