// The truth the Python tests hold the library's corrected numbers against,
// from the virtual instrument's own models, never from the library:
//
//   device_truth LEVEL DEVICE...     frequencies in Hz on standard input
//
// For each frequency (one per line) it writes
//   terms HZ   the twelve error terms of the instrument's hardware (Edf Esf Erf
//              Exf Elf Etf Edr Esr Err Exr Elr Etr) and its crosstalk's
//              dependence on the raw reflections (Exf0 ExfK1 ExfK2 Exr0 ExrK1
//              ExrK2), each as real and imaginary part;
// and for each device, named as VeskControl2Sim_Connect names it,
//   DEVICE HZ  its S11 S21 S12 S22 as driven at port-1 level LEVEL (dBm into
//              a matched load: S11 and S21 as the forward sweep drives it,
//              S12 and S22 as the reverse one does; a linear device's own),
//              then the receivers' ratios without noise, forward S11m = b0/a0,
//              S21m = b3/a0, reverse S22m = b3/a3, S12m = b0/a3.
// Last, "noise RMS TRACE" (the receivers' noise at one sample per reading,
// absolute and relative) and "samples N0 ... N10" (the samples of a reading
// at each IF bandwidth, 140 kHz to 10 Hz).
#include "sim/DeviceNames.h"
#include "sim/HardwareModel.h"
#include "sim/ReceiverWords.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

using vesk::sim::Cd;

void Put(Cd x) {
    std::printf(" %.17g %.17g", x.real(), x.imag());
}

double Dbm(Cd wave) {
    const double p = std::norm(wave);
    return p > 0 ? 10.0 * std::log10(p) : -INFINITY;
}

} // namespace

int main(int argc, char** argv) {
    using namespace vesk::sim;
    if (argc < 2) {
        std::fprintf(stderr, "usage: device_truth LEVEL DEVICE... < frequencies\n");
        return 2;
    }
    const double level = std::atof(argv[1]);
    std::vector<std::pair<std::string, DutPtr>> devices;
    for (int k = 2; k < argc; ++k) {
        DutPtr d = DeviceNamed(argv[k]);
        if (!d) {
            std::fprintf(stderr, "no device: %s\n", argv[k]);
            return 2;
        }
        devices.emplace_back(argv[k], d);
    }
    const HardwareModel hw = HardwareModel::Realistic();
    for (double hz; std::cin >> hz;) {
        const HardwareTerms t = hw.TermsAt(hz);
        const TwelveTerm e = TwelveTermTruth(t);
        const EnhancedIsolationTruth x = EnhancedIsolationTerms(t);
        std::printf("terms %.17g", hz);
        for (Cd v : {e.Edf, e.Esf, e.Erf, e.Exf, e.Elf, e.Etf, e.Edr, e.Esr, e.Err, e.Exr, e.Elr,
                     e.Etr, x.Exf0, x.ExfK1, x.ExfK2, x.Exr0, x.ExrK1, x.ExrK2})
            Put(v);
        std::printf("\n");
        // The source as the instrument levels it: a matched load would
        // receive LEVEL (its reading at the reference receiver, phase 0).
        const double amplitude = std::sqrt(std::pow(10.0, level / 10.0));
        for (const auto& [name, dut] : devices) {
            const Waves f =
                SolveWaves(t, *dut, hz, Direction::Forward, amplitude / std::abs(t.e10));
            const Waves r =
                SolveWaves(t, *dut, hz, Direction::Reverse, amplitude / std::abs(t.e23));
            const SMatrix sf = dut->AtDrive(hz, Dbm(f.a1), Dbm(f.a2));
            const SMatrix sr = dut->AtDrive(hz, Dbm(r.a1), Dbm(r.a2));
            std::printf("%s %.17g", name.c_str(), hz);
            for (Cd v : {sf.s11, sf.s21, sr.s12, sr.s22, f.b0 / f.a0, f.b3 / f.a0, r.b3 / r.a3,
                         r.b0 / r.a3})
                Put(v);
            std::printf("\n");
        }
    }
    std::printf("noise %.17g %.17g\nsamples", hw.noiseRms, hw.traceNoise);
    for (int k = 0; k <= 10; ++k)
        std::printf(" %d", SamplesPerReading(k));
    std::printf("\n");
    return 0;
}
