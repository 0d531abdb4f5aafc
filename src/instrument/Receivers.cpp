#include "instrument/Receivers.h"

#include "core/Bytes.h"
#include "instrument/Commands.h"
#include "instrument/UsbLink.h"

#include <cmath>

namespace vesk {
namespace {

// A word of exactly four bytes; a short one is padded with zero bytes so
// nothing is read past what arrived.
std::int32_t WordValue(const std::string& bytes, std::size_t offset, bool& complete) {
    if (offset <= bytes.size() &&
        bytes.size() - offset >= static_cast<std::size_t>(kReceiverWordBytes)) {
        // The usual whole word, taken in place: every point decodes sixteen.
        return ReceiverWord(reinterpret_cast<const unsigned char*>(bytes.data()) + offset);
    }
    std::string word =
        offset < bytes.size() ? bytes.substr(offset, kReceiverWordBytes) : std::string{};
    if (word.size() < static_cast<std::size_t>(kReceiverWordBytes)) {
        complete = false;
        word.resize(kReceiverWordBytes, '\0');
    }
    return BytesToLong(word);
}

} // namespace

const BandwidthEntry& BandwidthOf(std::int32_t index) {
    if (index < 0 || index >= kBandwidthCount) return BandwidthTable[0];
    return BandwidthTable[static_cast<std::size_t>(index)];
}

std::int32_t BandwidthIndexOfHz(std::int32_t hz) {
    for (int k = 0; k < kBandwidthCount; ++k)
        if (BandwidthTable[static_cast<std::size_t>(k)].hz == hz) return k;
    return -1;
}

bool DecodeReceiverIQ(const std::string& realWord, const std::string& imagWord,
                      std::int32_t bandwidthIndex, double divisor, double& i, double& q) {
    bool complete = true;
    const std::int32_t samples = BandwidthOf(bandwidthIndex).samples;
    i = ReceiverReading(WordValue(realWord, 0, complete), divisor, samples);
    q = ReceiverReading(WordValue(imagWord, 0, complete), divisor, samples);
    return complete;
}

std::string ReadRawBlock(Session& session) {
    std::string block;
    for (int k = 0; k < 4; ++k)
        block += ReadUSB(session, kRawBlockBytes / 4);
    if (block.size() != static_cast<std::size_t>(kRawBlockBytes))
        block += ReadUSB(session, kRawBlockBytes - static_cast<std::int32_t>(block.size()));
    return block;
}

bool ProcessRawSamples(const FirCoeffArray& fir, const std::string& block,
                       std::int32_t bandwidthIndex, std::int32_t /*unused*/, double& i, double& q) {
    // 140 and 70 kHz sum fewer samples than a raw block carries; the block
    // is scaled as at 35 kHz.
    const std::int32_t index = bandwidthIndex < kBandwidth35kHz ? kBandwidth35kHz : bandwidthIndex;
    const std::int32_t samples = BandwidthOf(index).samples;

    bool complete = block.size() >= static_cast<std::size_t>(kRawBlockBytes);
    std::array<double, 32> s{};
    for (std::size_t k = 0; k < 16; ++k) {
        s[2 * k] = ReceiverReading(WordValue(block, 8 * k, complete), 1.0, samples);
        s[2 * k + 1] = ReceiverReading(WordValue(block, 8 * k + 4, complete), 1.0, samples);
    }

    std::array<double, 32> y{};
    for (std::size_t n = 16; n < 32; ++n) {
        double acc = 0;
        for (std::size_t j = 0; j < static_cast<std::size_t>(kFirTaps); ++j)
            acc += s[n - j] * fir[j];
        y[n] = acc;
    }
    // The IF repeats every 8 samples: fold the two periods, then take the
    // quadrature sums.
    std::array<double, 8> z{};
    for (std::size_t k = 0; k < 8; ++k)
        z[k] = y[16 + k] + y[24 + k];
    i = (z[0] + z[1]) + (z[2] + z[3]) - (z[4] + z[5]) - (z[6] + z[7]);
    q = (z[2] + z[3]) - (z[6] + z[7]) - (z[0] + z[1]) + (z[4] + z[5]);
    return complete;
}

void InitFilterTables(ReceiverFilter& filter) {
    constexpr double kCutoff = 0.816814089; // rad per sample: 0.13 of the sample rate
    FirCoeffArray& h = filter.FIRCoeffs;
    double sum = 0;
    for (int n = 0; n < kFirTaps; ++n) {
        const double c = n - 8;
        double v = c == 0 ? kCutoff : std::sin(kCutoff * c) / c;
        v *= 0.42 - 0.5 * std::cos(6.2831853 * n / 16) + 0.08 * std::cos(12.5663706 * n / 16);
        h[static_cast<std::size_t>(n)] = v;
        sum += v;
    }
    for (double& v : h)
        v /= sum;
    filter.Ready = true;
}

} // namespace vesk
