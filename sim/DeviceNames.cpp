#include "sim/DeviceNames.h"

#include "core/NumberText.h"

#include <optional>
#include <sstream>
#include <vector>

namespace vesk::sim {

namespace {

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string item; std::getline(in, item, sep);)
        out.push_back(item);
    // A separator at the end leaves an empty last field, which no name takes.
    if (!s.empty() && s.back() == sep) out.emplace_back();
    return out;
}

// The numbers after "<name>:", each one number all of it; none when a field
// is not, or when there are fewer than `least` or more than `most`.
std::optional<std::vector<double>> Numbers(const std::vector<std::string>& fields,
                                           std::size_t least, std::size_t most) {
    if (fields.size() < 1 + least || fields.size() > 1 + most) return std::nullopt;
    std::vector<double> out;
    for (std::size_t k = 1; k < fields.size(); ++k) {
        const std::optional<double> v = ParseNumber(fields[k]);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

OnePortPtr OnePortNamed(const std::string& name) {
    if (name == "load") return KitLoad(0.0);
    if (name == "short") return KitShort(DefaultKit());
    if (name == "open") return KitOpen(DefaultKit());
    const std::vector<std::string> fields = Split(name, ':');
    // 0 ohm is a short; below it the reflection has no value at -50 ohm.
    if (fields.size() == 2 && fields[0] == "resistor")
        if (const auto ohms = Numbers(fields, 1, 1); ohms && (*ohms)[0] >= 0)
            return Resistor((*ohms)[0]);
    return nullptr;
}

// A negative value is no element; nor is 0 where it would be a short to
// ground or an open in the series arm (the model would divide by 0). 0 ohm or
// 0 nH in series and 0 pF to ground are a thru.
DutPtr LumpedElement(const std::string& kind, double value) {
    const bool zeroIsThru = kind == "series-r" || kind == "series-l" || kind == "shunt-c";
    if (!(value > 0 || (value == 0 && zeroIsThru))) return nullptr;
    using K = LadderElement::Kind;
    LadderElement e;
    if (kind == "series-r" || kind == "shunt-r") {
        e.kind = kind == "series-r" ? K::SeriesR : K::ShuntR;
        e.r = value;
    } else if (kind == "series-l" || kind == "shunt-l") {
        e.kind = kind == "series-l" ? K::SeriesL : K::ShuntL;
        e.l = value * 1e-9;
    } else if (kind == "series-c" || kind == "shunt-c") {
        e.kind = kind == "series-c" ? K::SeriesC : K::ShuntC;
        e.c = value * 1e-12;
    } else {
        return nullptr;
    }
    return Ladder({e});
}

DutPtr TwoPortNamed(const std::string& what) {
    if (what == "thru") return Thru();
    if (what == "open-ports") return Connect(OpenConnector(), OpenConnector());
    if (what == "stepped-line") return DemoSteppedLine();
    if (what == "mismatched-pad") return DemoDevice(1);
    if (what == "bandpass") return DemoDevice(2);
    if (what == "lowpass") return DemoDevice(3);
    if (what == "amplifier") return MakeAmplifier();
    const std::vector<std::string> fields = Split(what, ':');
    if (fields.size() < 2) return nullptr;
    const std::string& kind = fields[0];
    if (kind == "attenuator") {
        const auto v = Numbers(fields, 1, 1);
        return v ? Attenuator((*v)[0]) : nullptr;
    }
    if (kind == "line") {
        const auto v = Numbers(fields, 1, 3);
        if (!v) return nullptr;
        const double delay = (*v)[0] * 1e-12;
        // The matched lossless line is the exact delay, with no reflection
        // left by the chain-matrix arithmetic.
        if (v->size() == 1) return Thru(delay);
        if (!((*v)[1] > 0)) return nullptr;
        return Line({(*v)[1], delay, v->size() == 3 ? (*v)[2] : 0.0});
    }
    if (const auto v = Numbers(fields, 1, 1)) return LumpedElement(kind, (*v)[0]);
    return nullptr;
}

} // namespace

DutPtr DeviceNamed(const std::string& what) {
    if (DutPtr two = TwoPortNamed(what)) return two;
    const std::vector<std::string> ports = Split(what, ',');
    if (ports.empty() || ports.size() > 2) return nullptr;
    OnePortPtr p1 = OnePortNamed(ports[0]);
    OnePortPtr p2 = ports.size() == 2 ? OnePortNamed(ports[1]) : nullptr;
    if (!p1 || (ports.size() == 2 && !p2)) return nullptr;
    return Connect(p1, p2);
}

} // namespace vesk::sim
