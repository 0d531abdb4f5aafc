#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>

namespace vesk {

struct Session;

// The IF bandwidths, by index 0 (widest) to 10: the status-bar text, the
// bandwidth in Hz, and how many samples the instrument sums into one reading
// (which sets the scaling of its receiver words).
struct BandwidthEntry {
    const char* text;
    std::int32_t hz;
    std::int32_t samples;
};
inline constexpr int kBandwidthCount = 11;
inline constexpr std::array<BandwidthEntry, kBandwidthCount> BandwidthTable{{
    {"BW: 140kHz", 140000, 1},
    {"BW: 70kHz", 70000, 2},
    {"BW: 35kHz", 35000, 4},
    {"BW: 15kHz", 15000, 8},
    {"BW: 10kHz", 10000, 12},
    {"BW: 5kHz", 5000, 24},
    {"BW: 1kHz", 1000, 120},
    {"BW: 500Hz", 500, 240},
    {"BW: 100Hz", 100, 1200},
    {"BW: 50Hz", 50, 2400},
    {"BW: 10Hz", 10, 12000},
}};

// The indices the code compares with; the wider bandwidths have the lower.
inline constexpr std::int32_t kBandwidth35kHz = 2;
inline constexpr std::int32_t kBandwidth1kHz = 6;
static_assert(BandwidthTable[kBandwidth35kHz].hz == 35000 &&
              BandwidthTable[kBandwidth1kHz].hz == 1000);

// The entry of an index, or of index 0 outside 0 to 10 (no caller passes
// one; a bad index must not read outside the table).
const BandwidthEntry& BandwidthOf(std::int32_t index);
// The index of a bandwidth given in Hz; -1 when it is none of the eleven.
std::int32_t BandwidthIndexOfHz(std::int32_t hz);

// Receiver word scale: a reading of 262144 at one sample per reading is 8.192.
inline constexpr double kReceiverFullScale = 8.192;
inline constexpr double kReceiverWordScale = 262144.0;

// The low-pass filter for raw sample blocks: 17 taps, made once.
inline constexpr int kFirTaps = 17;
using FirCoeffArray = std::array<double, kFirTaps>;
struct ReceiverFilter {
    FirCoeffArray FIRCoeffs{};
    bool Ready = false; // InitFilterTables has run
};

// A whole receiver word as it came: 4 bytes, least significant first.
inline std::int32_t ReceiverWord(const unsigned char* b) {
    return std::bit_cast<std::int32_t>(
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
}

// A receiver word's reading: the word over the samples summed into it (and
// the caller's divisor), on the full scale. Inline: sixteen words a point.
inline double ReceiverReading(std::int32_t word, double divisor, std::int32_t samples) {
    return static_cast<double>(word) / (divisor * samples) * kReceiverFullScale /
           kReceiverWordScale;
}

// One receiver word pair (4 bytes each, least significant first) into I and
// Q. Answers false when a word came short; its missing bytes count as 0.
bool DecodeReceiverIQ(const std::string& realWord, const std::string& imagWord,
                      std::int32_t bandwidthIndex, double divisor, double& i, double& q);

// One raw sample block of 128 bytes as read from the link (four reads of 32,
// then one more for any bytes missing). May come back short.
std::string ReadRawBlock(Session& session);

// Filters and demodulates one raw sample block into I and Q. Blocks are
// scaled as at index 2 at least. `unused` is kept for the callers' argument
// lists. Answers false when the block is short; its missing bytes count as 0.
bool ProcessRawSamples(const FirCoeffArray& fir, const std::string& block,
                       std::int32_t bandwidthIndex, std::int32_t unused, double& i, double& q);

// Fills the filter: a windowed-sinc low-pass at 0.13 of the sample rate
// (Blackman window), normalised to unit gain at DC.
void InitFilterTables(ReceiverFilter& filter);

} // namespace vesk
