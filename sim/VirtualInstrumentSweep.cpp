// The virtual firmware's sweeps, point by point, and the receivers' readings.

#include "sim/VirtualInstrument.h"

#include "sim/FirmwareTiming.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vesk::sim {

// ---------------------------------------------------------------------------
// Sweeps.

void VirtualInstrument::Arm(long long t, bool twoPort) {
    const int segCount = plan_[0];
    // Segments caps the count anyway. This only records that the table claimed more.
    if (segCount > kMaxSegments)
        anomalies_.push_back("segment table of " + std::to_string(segCount) + " segments");
    auto refs = PlanRefs();
    // The stream's faults belong to the sweep even when nothing is sent.
    const long long budget = cutNext_;
    const std::size_t garble = garbleNext_;
    cutNext_ = -1;
    garbleNext_ = 0;
    if (refs.empty()) {
        anomalies_.push_back("sweep requested without a segment table");
        return;
    }
    sweep_ = Sweep{};
    sweep_.active = true;
    sweep_.twoPort = twoPort;
    sweep_.points = std::move(refs);
    sweep_.budget = budget;
    sweep_.garble = garble;
    // Trigger mode 0 starts at once. Any other mode arms and waits, and NextCommandStart lets a
    // 'D' through only in mode 4.
    if (trigger_ == 0)
        StartSweep(t);
    else
        sweep_.waiting = true;
}

void VirtualInstrument::StartSweep(long long t) {
    sweep_.waiting = false;
    sweep_.next = 0;
    sweep_.phase = 0;
    // The first event, point 0's forward reading, falls after its full phase-0 duration.
    sweep_.nextUs = t + PointDurationUs(0, 0);
}

long long VirtualInstrument::PointDurationUs(std::size_t k, int phase) const {
    const PointRef& ref = sweep_.points[k];
    const PlanRecord rec = RecordAt(ref.address);
    // Bit 1 of b59 selects the 512-byte transfer over the 32-byte one.
    const long long bytes = (rec.b59 & 0x02) ? 512 : 32;
    const long long reading = MeasureUs(ref.bandwidthIndex) + bytes * kTransferPerByteUs;
    // The reverse phase of a two-port point only switches, with no new settling.
    if (phase == 1) return kSwitchUs + reading;
    // In CW mode the dwell replaces all settling. Otherwise settling is the base time, plus
    // extraSettling_ units (2 adds 2 * kExtraSettleUnitUs), plus band settling when bit 0 of b56
    // is set.
    const long long settle = cwMode_ ? dwellUs_
                                     : kSettleUs + extraSettling_ * kExtraSettleUnitUs +
                                           ((rec.b56 & 0x01) ? kBandSettleUs : 0);
    return settle + reading;
}

void VirtualInstrument::SweepEvent() {
    const long long t = sweep_.nextUs;
    const PointRef ref = sweep_.points[sweep_.next];
    if (sweep_.phase == 0) {
        sweep_.rec = RecordAt(ref.address);
        std::vector<std::string> faults;
        // Only the forward phase loads the record into the live registers. The reverse phase
        // reuses sweep_.cur from the same point.
        ApplyRecord(regs_, sweep_.rec,
                    sweep_.next == 0 ? LoadMode::SweepFirst : LoadMode::SweepNext, faults);
        sweep_.cur = Realise(regs_, sweep_.rec, hw_, synthConfigured_);
        sweep_.cur.faults.insert(sweep_.cur.faults.begin(), faults.begin(), faults.end());
        EmitSweep(t, MeasureRecord(sweep_.cur, Direction::Forward, ref.bandwidthIndex));
        if (sweep_.twoPort) {
            sweep_.phase = 1;
            sweep_.nextUs = t + PointDurationUs(sweep_.next, 1);
            return;
        }
    } else {
        EmitSweep(t, MeasureRecord(sweep_.cur, Direction::Reverse, ref.bandwidthIndex));
        sweep_.phase = 0;
    }
    ++sweep_.next;
    // The sweep ends right after the last reading, with no further duration added.
    if (sweep_.next == sweep_.points.size())
        FinishSweep(t);
    else
        sweep_.nextUs = t + PointDurationUs(sweep_.next, 0);
}

void VirtualInstrument::FinishSweep(long long t) {
    sweep_.active = false;
    // Queued commands cannot start before the sweep's end.
    busyUntilUs_ = std::max(busyUntilUs_, t);
    if (returnToStart_)
        SelectPoint(sweep_.points.front().address);
    else
        current_ = Current{sweep_.points.back().address, sweep_.cur};
}

// ---------------------------------------------------------------------------
// Receivers.

Cd VirtualInstrument::Gaussian(double rms) {
    if (rms <= 0) return {};
    // rms is the complex magnitude, so each component gets rms/√2. A non-positive rms gives zero.
    std::normal_distribution<double> g(0.0, rms / std::sqrt(2.0));
    const double re = g(rng_);
    return {re, g(rng_)};
}

VirtualInstrument::Readings
VirtualInstrument::Measure(const RealisedPoint& p, Direction dir, int bandwidthIndex, bool raw,
                           std::array<std::array<double, 32>, 4>* samples) {
    Readings r{};
    // Without output, both locks and a valid IF, the readings start at zero and carry noise only.
    const bool signal = p.outputOn && p.rfLocked && p.loLocked && p.ifValid;
    if (signal) {
        const HardwareTerms terms = hw_.TermsAt(p.rfHz);
        // dBm converted to an amplitude: 0 dBm gives 1 and 20 dBm gives 10. Dividing by the
        // coupling magnitude offsets the path loss, and each reading gets a new random source
        // phase.
        const double amplitude = std::sqrt(std::pow(10.0, p.levelDbm / 10.0));
        const double coupling = std::abs(dir == Direction::Forward ? terms.e10 : terms.e23);
        std::uniform_real_distribution<double> phase(0.0, kTwoPi);
        const Cd source = std::polar(amplitude / coupling, phase(rng_));
        const Waves w = SolveWaves(terms, *dut_, p.rfHz, dir, source);
        r.v[0] = w.a0;
        r.v[1] = w.a3;
        r.v[2] = w.b0;
        r.v[3] = w.b3;
        if (p.ifInverted)
            for (auto& v : r.v)
                v = std::conj(v);
    }
    // Averaging scales noise by 1/√samples, so 100 samples cut it to a tenth.
    const double n = SamplesPerReading(bandwidthIndex);
    const double noise = hw_.noiseRms / std::sqrt(n);
    const double trace = hw_.traceNoise / std::sqrt(n);
    for (int k = 0; k < 4; ++k) {
        // Trace noise is multiplicative. Additive noise goes into the value only in non-raw mode,
        // while raw mode adds it per sample below.
        Cd v = r.v[k] * (1.0 + Gaussian(trace));
        if (!raw) v += Gaussian(noise);
        const double m = std::abs(v);
        // Clipping limits the magnitude and keeps the phase.
        if (m > hw_.receiverClip) v *= hw_.receiverClip / m;
        r.v[k] = v;
        if (raw && samples) {
            auto s = RawSamplesFor(v);
            // The per-sample noise is set so that, after RawNoiseGain, it matches the averaged
            // noise.
            const double perSample = noise / std::sqrt(2.0) / RawNoiseGain();
            std::normal_distribution<double> g(0.0, 1.0);
            for (auto& x : s)
                x += hw_.adcOffset + (perSample > 0 ? perSample * g(rng_) : 0.0);
            (*samples)[k] = s;
        }
    }
    return r;
}

std::string VirtualInstrument::MeasureRecord(const RealisedPoint& p, Direction dir,
                                             int bandwidthIndex) {
    std::string out;
    if (p.rawSamples) {
        std::array<std::array<double, 32>, 4> s{};
        Measure(p, dir, bandwidthIndex, true, &s);
        // Raw mode sends four blocks of 32 samples and normal mode four word pairs. Both follow
        // the a0, a3, b0, b3 order.
        for (const auto& block : s)
            out += EncodeRawBlock(block, bandwidthIndex);
    } else {
        const Readings r = Measure(p, dir, bandwidthIndex, false, nullptr);
        for (const Cd& v : r.v)
            out += EncodeWordPair(v, bandwidthIndex);
    }
    return out;
}

} // namespace vesk::sim
