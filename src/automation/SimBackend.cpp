#include "automation/SimBackend.h"

#include "automation/ServerState.h"
#include "core/NumberText.h"
#include "sim/Dut.h"

#include <optional>
#include <sstream>
#include <vector>

namespace vesk {

namespace {

sim::OnePortPtr OnePortNamed(const std::string& name) {
    const sim::KitStandardParams kit = sim::DefaultKit();
    if (name == "load") return sim::KitLoad(0.0);
    if (name == "short") return sim::KitShort(kit);
    if (name == "open") return sim::KitOpen(kit);
    return nullptr;
}

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, sep);)
        out.push_back(item);
    return out;
}

} // namespace

bool SimBackend::Connect(const std::string& what) {
    if (what == "thru") {
        vi_.SetDut(sim::Thru());
        return true;
    }
    if (what == "open-ports") {
        vi_.SetDut(sim::Connect(sim::OpenConnector(), sim::OpenConnector()));
        return true;
    }
    // The value after the colon is one number, all of it: "line:abc" or
    // "attenuator:" is no device (read as 0 it would be a flush thru).
    if (what.rfind("attenuator:", 0) == 0) {
        const std::optional<double> dB = ParseNumber(what.substr(11));
        if (!dB) return false;
        vi_.SetDut(sim::Attenuator(*dB));
        return true;
    }
    if (what.rfind("line:", 0) == 0) {
        const std::optional<double> ps = ParseNumber(what.substr(5));
        if (!ps) return false;
        vi_.SetDut(sim::Thru(*ps * 1e-12));
        return true;
    }
    const std::vector<std::string> ports = Split(what, ',');
    if (ports.empty() || ports.size() > 2) return false;
    sim::OnePortPtr p1 = OnePortNamed(ports[0]);
    sim::OnePortPtr p2 = ports.size() == 2 ? OnePortNamed(ports[1]) : nullptr;
    if (!p1 || (ports.size() == 2 && !p2)) return false;
    vi_.SetDut(sim::Connect(p1, p2));
    return true;
}

std::unique_ptr<ServerBackend> MakeServerBackend() {
    return std::make_unique<SimBackend>();
}

SimBackend& ThreadSimBackend() {
    return static_cast<SimBackend&>(ThreadServerState().backend());
}

} // namespace vesk
