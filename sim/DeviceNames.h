#pragma once

#include "sim/Dut.h"

#include <string>

namespace vesk::sim {

// The devices a script or a test puts on the virtual instrument's ports by a
// short description, in lower case exactly as written (the automation
// library's test build and its guide use the same names):
//
// One-ports, on port 1 with nothing on port 2, or two of them joined by ","
// (port 1 first, "load,short"):
//   "load", "short", "open"    the standards of the default kit record;
//   "resistor:<ohm>"           a resistor of that value to ground.
// Two-ports:
//   "thru"                     a flush thru;
//   "line:<ps>"                a matched lossless line of that delay;
//   "line:<ps>:<ohm>"          a lossless line of that delay and impedance;
//   "line:<ps>:<ohm>:<dB>"     the same with a loss of <dB> at 1 GHz, growing
//                              as the square root of frequency (skin effect);
//   "stepped-line"             50, 25, 75 and 50 ohm sections of 0.5 ns each
//                              (0.05 dB at 1 GHz each);
//   "attenuator:<dB>"          a matched pad of that loss;
//   "mismatched-pad"           a 10 dB pad between 48 and 52 ohm line stubs
//                              of 60 ps (0.02 dB at 1 GHz), 120 ps through;
//   "bandpass"                 5th-order 0.1 dB Chebyshev band-pass filter,
//                              1 GHz centre, 200 MHz wide, inductors of Q 150;
//   "lowpass"                  7th-order 0.1 dB Chebyshev low-pass filter,
//                              1.5 GHz cut-off, inductors of Q 120;
//   "series-r:<ohm>", "shunt-r:<ohm>", "series-l:<nH>", "shunt-l:<nH>",
//   "series-c:<pF>", "shunt-c:<pF>"
//                              one lumped element in the series arm or to
//                              ground (a ladder of one element);
//   "amplifier"                15 dB gain, 1 dB compression at +10 dBm out,
//                              5 degrees AM-to-PM there, 0.4 ns, input match
//                              0.1 - j0.05, output match 0.08 + j0.06, 40 dB
//                              reverse isolation (AmplifierParams' defaults);
//   "open-ports"               nothing connected.
// A value after a colon is one number, all of it ("line:abc", "attenuator:"
// and "line:1,2" are no device). nullptr for a description it does not know.
DutPtr DeviceNamed(const std::string& what);

} // namespace vesk::sim
