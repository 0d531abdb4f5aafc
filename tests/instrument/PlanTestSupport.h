#pragma once

#include "instrument/PlanState.h"
#include "instrument/SynthPlan.h"

#include <cmath>
#include <string>

namespace vesk::test {

// VCO tables shaped like a factory calibration: 128 sub-bands falling evenly
// from 3.1 GHz to 1.45 GHz, slightly different per table so a test can tell
// which table was searched.
inline VCOCalTables MakeVCOTables() {
    VCOCalTables t;
    for (int i = 0; i < 128; ++i) {
        const double f = 3.1e9 - i * (1.65e9 / 127);
        t.VCOCalRF8[i] = f;
        t.VCOCalRF5[i] = f + 1e6;
        t.VCOCalLO8[i] = f + 2e6;
        t.VCOCalLO5[i] = f + 3e6;
    }
    return t;
}

// Table index behind a sub-band value (index \ 32) x 16384 + (index mod 32) x 256.
inline int SubBandIndex(double value) {
    const int v = static_cast<int>(value);
    return (v / 16384) * 32 + (v % 16384) / 256;
}

// The output frequency a synthesiser's words lock to, read back the way the
// instrument does: VCO = (N + fraction / 2^24) x reference / R, then undone
// through the band's multiplier (or the mixing of bands 9 to 11).
inline double DecodeSynthHz(const PlanWords& w, int first, int band) {
    const double r = (w[first] - 16) / 256;
    const double n = (w[first + 1] - 24) / 256;
    const double fraction = (w[first + 6] - 32) / 256;
    const double vco = (n + fraction / 16777216.0) * (kReferenceHz / r);
    static constexpr double kMult[] = {0, 0.5, 0.5, 1, 2, 4, 8, 16, 32, 8, 8, 8};
    return band >= 9 ? kReferenceHz - vco / 8 : vco / kMult[band];
}

inline std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values)
        s += static_cast<char>(v);
    return s;
}

} // namespace vesk::test

namespace vesk::test {

// A factory level table: every record the same, 36 entries from +15 dBm
// down in 1 dB steps, DAC 900 falling by 15 an entry, attenuator code rising
// every fourth entry.
inline std::string MakeLevelCalData(int records = 129) {
    std::string data;
    for (int k = 1; k <= records; ++k) {
        for (int j = 1; j <= 36; ++j) {
            const int hundredths = 1500 - 100 * (j - 1);
            const int magnitude = hundredths < 0 ? -hundredths : hundredths;
            const int dac = 900 - 15 * (j - 1);
            data += static_cast<char>(((magnitude >> 8) & 0x7F) | (hundredths < 0 ? 0x80 : 0));
            data += static_cast<char>(magnitude & 0xFF);
            data += static_cast<char>((dac >> 8) & 0xFF);
            data += static_cast<char>(dac & 0xFF);
            data += static_cast<char>((j - 1) / 4);
        }
    }
    return data;
}

} // namespace vesk::test
