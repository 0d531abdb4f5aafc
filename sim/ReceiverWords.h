#pragma once

#include "sim/SimTypes.h"

#include <array>
#include <cstdint>
#include <string>

namespace vesk::sim {

// How the instrument reports a receiver reading.
//
// Normally as a pair of signed 32-bit words, least significant byte first:
// the real and the imaginary part of the demodulated IF, summed over the
// samples of one reading. With n samples per reading at the IF bandwidth in
// force, a reading v (receiver units) is sent as v x n / 3.125e-5 (the ADC's
// 8.192 V over 2^18 counts), so that dividing by n x 262144 / 8.192 gives v
// back whatever the bandwidth.
//
// At points flagged for raw samples (at or below 900 kHz, where the IF filter
// cannot separate the tones) it sends 32 raw IF samples instead, each scaled
// like a word with the sample count of the bandwidth but at least 4, for the
// program to filter and demodulate itself. The IF tone there completes one
// period every 8 samples; the instrument sets its amplitude and phase so that
// the program's demodulation (17-tap Blackman low-pass at 0.13 of the sample
// rate, the two last periods folded, quadrature sums over the period) yields
// the same value as the word path. A constant offset cancels in it.

// Samples per reading of IF bandwidth index 0 (140 kHz) to 10 (10 Hz).
int SamplesPerReading(int bandwidthIndex);

// The 8 bytes of one reading as a word pair.
std::string EncodeWordPair(Cd v, int bandwidthIndex);

// Noise-free samples (receiver units) whose demodulation is v.
std::array<double, 32> RawSamplesFor(Cd v);
// The 128 bytes of a raw sample block.
std::string EncodeRawBlock(const std::array<double, 32>& samples, int bandwidthIndex);
// The program's demodulation of 32 samples (receiver units).
Cd DemodulateRawSamples(const std::array<double, 32>& samples);
// The rms noise of the demodulated value per unit rms of independent sample
// noise; dividing a wanted output noise by it gives the sample noise.
double RawNoiseGain();

// A signed 32-bit word, least significant byte first.
void AppendWord(std::string& out, std::int32_t w);
// A reading scaled to a word and limited to the 32-bit range.
std::int32_t ToWord(double v, int samples);

} // namespace vesk::sim
