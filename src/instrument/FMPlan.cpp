/*
 * Turns one FM sweep point into the synthesiser bytes of an FMPointRecord, and separately moves an
 * LO frequency off known spurs. CalcFMRegisters takes an RF band row by the modulation's centre
 * frequency and an LO band row by the LO frequency, each from a table ordered by falling
 * frequency. It scales the point and LO frequencies into 31-bit words, writes each as four bytes
 * with PutWord, then builds the two band-code bytes from the rows and flags. SynthState carries
 * the previous point's band numbers, so points must pass through one state in sweep order for the
 * band-rise flag to mean anything.
 */
#include "instrument/FMPlan.h"

#include "instrument/PlanState.h"
#include "instrument/SynthPlan.h"

#include <cmath>
#include <string>

namespace vesk {

namespace {

// One row of a band table; rows run from the highest lowerHz down, so the first row a frequency
// reaches is its band.
struct FMBand {
    double lowerHz; // from this frequency up to the row above
    double factor;  // frequency word units per Hz
    std::int16_t code;
    std::int16_t band; // 0 to 2
};

// No row lies between 3 MHz and 125 MHz, so a 50 MHz centre falls to the 3 MHz row: factor 10,
// code 128, band 1.
constexpr std::array<FMBand, 10> kFMRfBands{{
    {5.6e9, 0.05, 0, 2},
    {4e9, 0.05, 16, 2},
    {2e9, 0.1, 32, 2},
    {1e9, 0.2, 48, 2},
    {500e6, 0.4, 64, 2},
    {250e6, 0.8, 80, 2},
    {125e6, 1.6, 96, 2},
    {3e6, 10, 128, 1},
    {1e6, 10, 160, 1},
    {kMinSynthHz, 10, 176, 1},
}};

constexpr std::array<FMBand, 12> kFMLoBands{{
    {5.6e9, 0.05, 0, 2},
    {4e9, 0.05, 16, 2},
    {2e9, 0.1, 32, 2},
    {1e9, 0.2, 48, 2},
    {500e6, 0.4, 64, 2},
    {250e6, 0.8, 80, 2},
    {125e6, 1.6, 96, 2},
    {62.5e6, 3.2, 112, 2},
    {4.15e6, 10, 128, 1},
    {4.05e6, 10, 144, 1},
    {1e6, 10, 160, 0},
    {kMinSynthHz, 10, 176, 0},
}};

template <std::size_t N>
const FMBand& FindFMBand(const std::array<FMBand, N>& rows, double hz, const char* which) {
    // The negated test also refuses NaN, which compares false both ways.
    if (!(hz >= kMinSynthHz && hz <= kMaxSynthHz))
        throw SynthRangeError(std::string(which) + " frequency " + HzText(hz) +
                              " Hz is outside the FM synthesiser range (300 kHz to 10 GHz)");
    // Example: 750 MHz first reaches the 500 MHz row, giving factor 0.4, code 64 and band 2.
    for (const FMBand& row : rows)
        if (hz >= row.lowerHz) return row;
    return rows.back(); // unreachable: the last row starts at the range's lower end
}

std::uint32_t FrequencyWord(double hz, double factor, const char* which) {
    // Example: 1 GHz with factor 0.2 gives word 200000000; negative, NaN and values of 2^31 or
    // more are refused.
    const double w = std::nearbyint(hz * factor);
    if (!(w >= 0 && w < 2147483648.0))
        throw SynthRangeError(std::string(which) + " frequency word for " + HzText(hz) +
                              " Hz does not fit in 31 bits");
    return static_cast<std::uint32_t>(w);
}

// Example: 200000000 (0x0BEBC200) is stored as 11, 235, 194, 0.
void PutWord(FMPointRecord& record, int first, std::uint32_t w) {
    record[first] = static_cast<std::int16_t>((w >> 24) & 0xFF);
    record[first + 1] = static_cast<std::int16_t>((w >> 16) & 0xFF);
    record[first + 2] = static_cast<std::int16_t>((w >> 8) & 0xFF);
    record[first + 3] = static_cast<std::int16_t>(w & 0xFF);
}

} // namespace

void CalcFMRegisters(SynthState& state, double centreHz, double pointHz, double loHz,
                     double /*unused*/, FMPointRecord& record) {
    const double u = pointHz;
    // Everything that can be refused is checked before state or record move.
    const FMBand& rf = FindFMBand(kFMRfBands, centreHz, "FM centre");
    const FMBand& lo = FindFMBand(kFMLoBands, loHz, "FM LO");
    // The RF word scales the point's own frequency by the centre's band factor, so every point of
    // one period shares one factor.
    const std::uint32_t rfWord = FrequencyWord(u, rf.factor, "FM RF");
    const std::uint32_t loWord = FrequencyWord(loHz, lo.factor, "FM LO");

    // Saved before the new bands are written, for the band-rise test below.
    state.RfBandPrev = state.RfBand;
    state.LoBandPrev = state.LoBand;

    PutWord(record, 1, rfWord);
    state.RfBand = rf.band;
    PutWord(record, 8, loWord);
    state.LoBand = lo.band;
    std::int16_t loCode = lo.code;

    // Round 4.1 MHz the LO runs in its narrow band whatever its frequency.
    if (u >= 4.05e6 && u <= 4.15e6) {
        loCode = 144;
        state.LoBand = 1;
    }

    std::int16_t flag = 0;
    // Flag 4 takes precedence over 12: code 144 and the windows near 2, 4 and 8 MHz get 4 even
    // when a band also rose.
    if (loCode == 144 || (u > 2e6 && u < 2.1e6) || (u > 3.9e6 && u < 4.3e6) ||
        (u > 8e6 && u < 8.4e6))
        flag = 4;
    else if (state.RfBand > state.RfBandPrev || state.LoBand > state.LoBandPrev)
        flag = 12; // a band rose: the instrument settles longer
    // Example: RF code 96 with a band rise gives 96 | 12 = 108.
    record[5] = static_cast<std::int16_t>(rf.code | flag);
    record[12] = loCode;

    // In the low RF band, bit 0 marks the RF byte, and the LO byte gets bit 0 for LO band 0 or 1,
    // otherwise bit 1.
    if (state.RfBand <= 1) {
        record[5] = static_cast<std::int16_t>(record[5] | 0x01);
        record[12] = static_cast<std::int16_t>(record[12] | (state.LoBand <= 1 ? 0x01 : 0x02));
    }
}

// Example: a point at 1026000 Hz is 800 Hz above the 1025200 spur, inside a 2000 Hz window, so
// loHz drops by 7000.
void FMSpurAvoid(double pointHz, double& loHz, double windowHz) {
    constexpr std::array<double, 10> kSpurs{1025200,  1366800,  1640000,  23768600, 30324500,
                                            33058000, 47537200, 51636800, 60793800, 62304000};
    for (double s : kSpurs) {
        const double d = pointHz - s;
        if (std::fabs(d) <= windowHz) {
            loHz = d > 0 ? loHz - 7000 : loHz + 7000;
            return;
        }
    }
}

} // namespace vesk
