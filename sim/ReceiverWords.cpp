#include "sim/ReceiverWords.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::sim {

namespace {

// 262144 / 8.192 is 32000 counts per receiver unit for each sample summed.
constexpr double kCountsPerUnit = 262144.0 / 8.192;

struct RawMap {
    std::array<double, 17> h{};
    // Samples a cos + b sin of the IF tone -> (I, Q): [I; Q] = m [a; b].
    double m[2][2]{};
    // Inverse of m, so a wanted (I, Q) can be mapped back to the cos and sin amplitudes that
    // produce it.
    double inv[2][2]{};
    double noiseGain = 0;
};

std::array<double, 17> FirTaps() {
    std::array<double, 17> h{};
    double sum = 0;
    for (int i = 0; i <= 16; ++i) {
        const int c = i - 8;
        // The taps form a windowed sinc centred on tap 8. The centre tap takes the limit of sin(w
        // c)/c as c goes to 0.
        double v = c == 0 ? 0.816814089 : std::sin(0.816814089 * c) / c;
        // A Blackman window tapers the sinc toward the ends.
        v *= 0.42 - 0.5 * std::cos(6.2831853 * i / 16) + 0.08 * std::cos(12.5663706 * i / 16);
        h[i] = v;
        sum += v;
    }
    // Normalising to a tap sum of 1 gives the filter unit gain at DC.
    for (auto& v : h)
        v /= sum;
    return h;
}

Cd Demodulate(const std::array<double, 17>& h, const std::array<double, 32>& s) {
    std::array<double, 32> y{};
    // Output starts at sample 16, the first where all 17 taps fall inside the block. Only the last
    // 16 filtered samples are used.
    for (int i = 16; i < 32; ++i) {
        double acc = 0;
        for (int j = 0; j <= 16; ++j)
            acc += s[i - j] * h[j];
        y[i] = acc;
    }
    std::array<double, 8> z{};
    for (int k = 0; k < 8; ++k)
        z[k] = y[16 + k] + y[24 + k];
    const double i = (z[0] + z[1]) + (z[2] + z[3]) - (z[4] + z[5]) - (z[6] + z[7]);
    const double q = (z[2] + z[3]) - (z[6] + z[7]) - (z[0] + z[1]) + (z[4] + z[5]);
    return {i, q};
}

const RawMap& Map() {
    // A function-local static, built on first use and shared by all later calls.
    static const RawMap map = [] {
        RawMap r;
        r.h = FirTaps();
        std::array<double, 32> c{}, s{};
        for (int k = 0; k < 32; ++k) {
            c[k] = std::cos(kTwoPi * k / 8.0);
            s[k] = std::sin(kTwoPi * k / 8.0);
        }
        const Cd vc = Demodulate(r.h, c), vs = Demodulate(r.h, s);
        r.m[0][0] = vc.real();
        r.m[1][0] = vc.imag();
        r.m[0][1] = vs.real();
        r.m[1][1] = vs.imag();
        // The determinant of the response to a pure cosine and a pure sine must be non-zero for
        // the inverse to exist.
        const double det = r.m[0][0] * r.m[1][1] - r.m[0][1] * r.m[1][0];
        r.inv[0][0] = r.m[1][1] / det;
        r.inv[0][1] = -r.m[0][1] / det;
        r.inv[1][0] = -r.m[1][0] / det;
        r.inv[1][1] = r.m[0][0] / det;
        // Noise gain: the rms of I for unit independent noise on every sample.
        double g2 = 0;
        for (int k = 0; k < 32; ++k) {
            std::array<double, 32> e{};
            e[k] = 1.0;
            g2 += std::norm(Demodulate(r.h, e));
        }
        r.noiseGain = std::sqrt(g2 / 2.0); // per component of the complex value
        return r;
    }();
    return map;
}

} // namespace

int SamplesPerReading(int bandwidthIndex) {
    static constexpr int kSamples[11] = {1, 2, 4, 8, 12, 24, 120, 240, 1200, 2400, 12000};
    // Out-of-range indices are clamped to the ends of the table, so index 12 reads 12000 samples.
    return kSamples[std::clamp(bandwidthIndex, 0, 10)];
}

void AppendWord(std::string& out, std::int32_t w) {
    const auto u = static_cast<std::uint32_t>(w);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((u >> (8 * i)) & 0xFF));
}

std::int32_t ToWord(double v, int samples) {
    // The count scales with the number of samples summed. For example, v = 1 at 120 samples gives
    // 3840000 counts. The result is clamped to the int32 range rather than wrapping.
    const double c = std::round(v * samples * kCountsPerUnit);
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(c, lo, hi));
}

std::string EncodeWordPair(Cd v, int bandwidthIndex) {
    const int n = SamplesPerReading(bandwidthIndex);
    std::string out;
    AppendWord(out, ToWord(v.real(), n));
    AppendWord(out, ToWord(v.imag(), n));
    return out;
}

std::array<double, 32> RawSamplesFor(Cd v) {
    const RawMap& m = Map();
    const double a = m.inv[0][0] * v.real() + m.inv[0][1] * v.imag();
    const double b = m.inv[1][0] * v.real() + m.inv[1][1] * v.imag();
    std::array<double, 32> s{};
    for (int k = 0; k < 32; ++k)
        s[k] = a * std::cos(kTwoPi * k / 8.0) + b * std::sin(kTwoPi * k / 8.0);
    return s;
}

std::string EncodeRawBlock(const std::array<double, 32>& samples, int bandwidthIndex) {
    // The raw block uses at least index 2, four samples, as its scaling even at the two narrower
    // settings.
    const int n = SamplesPerReading(std::max(bandwidthIndex, 2));
    std::string out;
    for (double s : samples)
        AppendWord(out, ToWord(s, n));
    return out;
}

Cd DemodulateRawSamples(const std::array<double, 32>& samples) {
    // Runs the same filter and correlation as the map was built with, so RawSamplesFor(v)
    // demodulates back to v.
    return Demodulate(Map().h, samples);
}

double RawNoiseGain() {
    return Map().noiseGain;
}

} // namespace vesk::sim
