// The test library's descriptions of devices (VeskControl2Sim_Connect), each
// reaching the model of sim/ it names, with its values; and the texts that
// are no device, which leave the device connected as it was.
#include "automation/SimBackend.h"
#include "sim/Dut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vesk::test {
namespace {

using sim::Cd;
using sim::SMatrix;

// Pairs a description text with the model built straight from sim/, which the tests hold up
// against what Connect puts on the ports.
struct NamedDevice {
    std::string what;
    sim::DutPtr model;
};

// Builds a one-element ladder in which only the field its kind uses is non-zero; for example
// "series-r:25" gives SeriesR with r = 25 and l = c = 0.
sim::DutPtr Element(sim::LadderElement::Kind kind, double l, double c, double r) {
    sim::LadderElement e;
    e.kind = kind;
    e.l = l;
    e.c = c;
    e.r = r;
    return sim::Ladder({e});
}

// Each model is built the way its text should resolve: lengths are in picoseconds (line:100 is
// 100e-12 s), and "series-r:0" and "shunt-c:0" expect a plain thru, since a zero series resistor
// or a zero shunt capacitor leaves the path unchanged.
std::vector<NamedDevice> Devices() {
    using K = sim::LadderElement::Kind;
    const sim::KitStandardParams kit = sim::DefaultKit();
    return {
        {"load", sim::Connect(sim::KitLoad(0.0))},
        {"short", sim::Connect(sim::KitShort(kit))},
        {"open", sim::Connect(sim::KitOpen(kit))},
        {"resistor:75", sim::Connect(sim::Resistor(75))},
        {"resistor:0", sim::Connect(sim::Resistor(0))},
        {"load,short", sim::Connect(sim::KitLoad(0.0), sim::KitShort(kit))},
        {"resistor:25,open", sim::Connect(sim::Resistor(25), sim::KitOpen(kit))},
        {"thru", sim::Thru()},
        {"line:100", sim::Thru(100e-12)},
        {"line:500:75", sim::Line({75, 500e-12, 0})},
        {"line:1000:50:0.5", sim::Line({50, 1000e-12, 0.5})},
        {"stepped-line",
         sim::SteppedLine(
             {{50, 0.5e-9, 0.05}, {25, 0.5e-9, 0.05}, {75, 0.5e-9, 0.05}, {50, 0.5e-9, 0.05}})},
        {"attenuator:20", sim::Attenuator(20)},
        {"mismatched-pad",
         sim::Cascade(sim::Cascade(sim::Line({48, 60e-12, 0.02}), sim::Attenuator(10, 120e-12)),
                      sim::Line({52, 60e-12, 0.02}))},
        {"bandpass", sim::BandpassFilter(5, 1e9, 200e6, 0.1, 150)},
        {"lowpass", sim::LowpassFilter(7, 1.5e9, 0.1, 120)},
        {"series-r:25", Element(K::SeriesR, 0, 0, 25)},
        {"shunt-r:100", Element(K::ShuntR, 0, 0, 100)},
        {"series-l:5", Element(K::SeriesL, 5e-9, 0, 0)},
        {"shunt-l:12", Element(K::ShuntL, 12e-9, 0, 0)},
        {"series-c:2.2", Element(K::SeriesC, 0, 2.2e-12, 0)},
        {"shunt-c:1.5", Element(K::ShuntC, 0, 1.5e-12, 0)},
        {"series-r:0", sim::Thru()},
        {"shunt-c:0", sim::Thru()},
        {"amplifier", sim::MakeAmplifier()},
        {"open-ports", sim::Connect(sim::OpenConnector(), sim::OpenConnector())},
    };
}

// Sums the magnitudes of the four S-parameter differences, so it is zero only when all four agree
// and a 1e-15 bound asks for practically identical results.
double Distance(const SMatrix& a, const SMatrix& b) {
    return std::abs(a.s11 - b.s11) + std::abs(a.s21 - b.s21) + std::abs(a.s12 - b.s12) +
           std::abs(a.s22 - b.s22);
}

TEST(SimConnectNames, EachDescriptionPutsItsModelOnThePorts) {
    // Minus infinity as both drive levels, which the third check expects to give the small-signal
    // answer At(hz).
    const double none = -std::numeric_limits<double>::infinity();
    for (const NamedDevice& d : Devices()) {
        SCOPED_TRACE(d.what);
        ASSERT_TRUE(ThreadSimBackend().Connect(d.what));
        // The device now on the instrument, compared with the model at six frequencies from 300
        // kHz to 6 GHz.
        const sim::DutPtr& on = ThreadSimBackend().instrument().Device();
        ASSERT_NE(on, nullptr);
        EXPECT_EQ(on->IsLinear(), d.model->IsLinear());
        for (double hz : {300e3, 50e6, 1e9, 1.4e9, 3e9, 6e9}) {
            // Small signal, and driven at the amplifier's 1 dB compression
            // point (a linear device answers the same).
            EXPECT_LT(Distance(on->At(hz), d.model->At(hz)), 1e-15) << hz;
            // The -4 matches the amplifier's input P1dB checked in the next test.
            EXPECT_LT(Distance(on->AtDrive(hz, -4, -10), d.model->AtDrive(hz, -4, -10)), 1e-15)
                << hz;
            EXPECT_LT(Distance(on->AtDrive(hz, none, none), d.model->At(hz)), 1e-15) << hz;
        }
    }
}

// What the descriptions are, told by the values they give: the figures the
// guide names for them.
TEST(SimConnectNames, TheDevicesAreWhatTheGuideSays) {
    // EXPECT rather than ASSERT, since the lambda must return a value.
    auto at = [](const std::string& what, double hz) {
        EXPECT_TRUE(ThreadSimBackend().Connect(what)) << what;
        return ThreadSimBackend().instrument().Device()->At(hz);
    };
    // 20 log10 of the magnitude: a magnitude of 0.1 gives -20 dB.
    auto db = [](Cd x) { return 20 * std::log10(std::abs(x)); };
    // (75 - 50) / (75 + 50) = 0.2.
    EXPECT_NEAR(at("resistor:75", 1e9).s11.real(), 0.2, 1e-15);
    EXPECT_EQ(at("resistor:75", 1e9).s22, Cd(1.0, 0.0)); // nothing on port 2
    // A 75 ohm line of a quarter wave (500 ps at 500 MHz) shows 75^2 / 50.
    const Cd quarter = at("line:500:75", 500e6).s11;
    // Worked: (112.5 - 50) / (112.5 + 50) = 62.5 / 162.5, about 0.385.
    EXPECT_NEAR(std::abs(quarter - Cd((112.5 - 50) / (112.5 + 50), 0)), 0, 1e-12);
    EXPECT_NEAR(db(at("line:1000:50:0.5", 1e9).s21), -0.5, 1e-12);
    // Four times the frequency doubles the loss in dB, so the loss here grows as the square root
    // of frequency.
    EXPECT_NEAR(db(at("line:1000:50:0.5", 4e9).s21), -1.0, 1e-12);
    // A 10 dB pad between 48 and 52 ohm lines passes about 10 dB, yet the next check expects it to
    // reflect visibly.
    EXPECT_NEAR(db(at("mismatched-pad", 1e9).s21), -10, 0.1);
    EXPECT_GT(std::abs(at("mismatched-pad", 1e9).s11), 0.01);
    // The inductors' Q costs the band-pass filter about 1 dB at its centre.
    EXPECT_NEAR(db(at("bandpass", 1e9).s21), -1, 0.5);
    // 600 MHz lies 400 MHz below the 1 GHz centre, twice the 200 MHz bandwidth.
    EXPECT_LT(db(at("bandpass", 600e6).s21), -40);
    EXPECT_NEAR(db(at("lowpass", 1e9).s21), 0, 0.5);
    EXPECT_LT(db(at("lowpass", 3e9).s21), -40);
    // A 25 ohm resistor in series: S11 = 25 / 125, S21 = 100 / 125.
    EXPECT_NEAR(std::abs(at("series-r:25", 1e9).s11 - 0.2), 0, 1e-12);
    EXPECT_NEAR(std::abs(at("series-r:25", 1e9).s21 - 0.8), 0, 1e-12);
    const SMatrix amp = at("amplifier", 1e9);
    EXPECT_NEAR(db(amp.s21), 15, 1e-9);
    EXPECT_NEAR(db(amp.s12), -40, 1e-9);
    // The cast relies on "amplifier" putting a sim::Amplifier on the ports.
    const auto& model =
        static_cast<const sim::Amplifier&>(*ThreadSimBackend().instrument().Device());
    EXPECT_NEAR(model.InputP1dB(), -4, 0.5);
}

TEST(SimConnectNames, TextsThatAreNoDeviceLeaveTheOneConnected) {
    // A known device first, so each rejected text can be checked against it by pointer identity.
    ASSERT_TRUE(ThreadSimBackend().Connect("attenuator:20"));
    const sim::DutPtr before = ThreadSimBackend().instrument().Device();
    for (const char* what : {"",           "Load",           "load,",        "load,load,load",
                             "resistor",   "resistor:",      "resistor:-50", "resistor:x",
                             "line:100:",  "line:100:0",     "line:100:-50", "line:1:2:3:4",
                             "line:1,2",   "stepped-line:2", "amplifier:10", "bandpass,load",
                             "series-r",   "series-r:-1",    "shunt-r:0",    "shunt-l:0",
                             "series-c:0", "series-x:10",    "shunt-c:1:2",  "open-ports,"}) {
        // Rejected: wrong case, stray commas, a third port, missing, negative or non-numeric
        // values, zeros that shunt-r, shunt-l and series-c refuse, extra fields, unknown kinds and
        // arguments to devices that take none.
        EXPECT_FALSE(ThreadSimBackend().Connect(what)) << what;
        // The same pointer: a rejected text must not rebuild the device, even an equal one.
        EXPECT_EQ(ThreadSimBackend().instrument().Device(), before) << what;
    }
}

} // namespace
} // namespace vesk::test
