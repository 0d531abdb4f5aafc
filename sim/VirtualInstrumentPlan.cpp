// The virtual firmware's plan memory: the segment table, the point records
// and the point the source sits on.

#include "sim/VirtualInstrument.h"

#include "sim/FirmwareTiming.h"

#include <algorithm>
#include <utility>

namespace vesk::sim {

// ---------------------------------------------------------------------------
// Plan memory.

std::uint8_t VirtualInstrument::PlanByte(std::uint64_t byteAddress) const {
    // Bytes past the end of plan memory read as zero, so RecordAt and PlanBytes can be given any
    // address without going out of bounds.
    return byteAddress < plan_.size() ? plan_[byteAddress] : 0;
}

void VirtualInstrument::WritePlan(std::uint32_t wordAddress, const std::string& data) {
    // Plan addresses count 16-bit words, so word 10 starts at byte 20. An overlong write is still
    // done in part: bytes that fit are stored, the rest are dropped, and a single anomaly is
    // recorded.
    const std::uint64_t at = 2ull * wordAddress;
    if (at + data.size() > plan_.size())
        anomalies_.push_back("plan write beyond plan memory at word " +
                             std::to_string(wordAddress));
    for (std::size_t i = 0; i < data.size(); ++i)
        if (at + i < plan_.size()) plan_[at + i] = static_cast<std::uint8_t>(data[i]);
}

PlanRecord VirtualInstrument::RecordAt(std::uint32_t wordAddress) const {
    // A record runs off the end of memory only as zero bytes, so ParseRecord always gets
    // kPlanRecordBytes bytes.
    std::uint8_t b[kPlanRecordBytes];
    for (std::uint32_t i = 0; i < kPlanRecordBytes; ++i)
        b[i] = PlanByte(2ull * wordAddress + i);
    return ParseRecord(b);
}

std::vector<SegmentInfo> VirtualInstrument::Segments() const {
    std::vector<SegmentInfo> out;
    // Byte 0 holds the segment count, capped at kMaxSegments. Seven-byte entries follow from byte
    // 1, so entry 2 occupies bytes 15 to 21.
    const int n = std::min<int>(plan_[0], kMaxSegments);
    for (int i = 0; i < n; ++i) {
        const std::size_t b = 1 + 7 * static_cast<std::size_t>(i);
        SegmentInfo s;
        // The address is 24-bit big-endian and the point count is 16-bit big-endian. The bandwidth
        // index is clamped to at most 10.
        s.address =
            (std::uint32_t{plan_[b]} << 16) | (std::uint32_t{plan_[b + 1]} << 8) | plan_[b + 2];
        s.points = (plan_[b + 3] << 8) | plan_[b + 4];
        s.mode = plan_[b + 5];
        s.bandwidthIndex = std::min<int>(plan_[b + 6], 10);
        out.push_back(s);
    }
    return out;
}

// A segment's points are consecutive records kPlanRecordWords apart from its address. Each ref
// takes its segment's bandwidth index.
std::vector<VirtualInstrument::PointRef> VirtualInstrument::PlanRefs() const {
    std::vector<PointRef> refs;
    for (const auto& s : Segments())
        for (int k = 0; k < s.points; ++k)
            refs.push_back(
                {s.address + kPlanRecordWords * static_cast<std::uint32_t>(k), s.bandwidthIndex});
    return refs;
}

// Point numbers are 1-based and run on across segments in table order. With segments of 3 and 5
// points, point 5 is found after before reaches 3, at the second segment's address plus
// kPlanRecordWords. Point 0, negative numbers and numbers past the total give nullopt.
std::optional<std::uint32_t> VirtualInstrument::PointAddress(int pointNumber) const {
    int before = 0;
    for (const auto& s : Segments()) {
        if (pointNumber >= before + 1 && pointNumber <= before + s.points)
            return s.address +
                   kPlanRecordWords * static_cast<std::uint32_t>(pointNumber - before - 1);
        before += s.points;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> VirtualInstrument::PlanBytes(std::uint32_t wordAddress,
                                                       std::size_t count) const {
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = PlanByte(2ull * wordAddress + i);
    return out;
}

void VirtualInstrument::SelectPoint(std::uint32_t wordAddress) {
    const PlanRecord rec = RecordAt(wordAddress);
    std::vector<std::string> faults;
    // Loading into regs_ changes the live register state that later sweeps build on. Register
    // faults go ahead of the realisation faults.
    ApplyRecord(regs_, rec, LoadMode::Full, faults);
    RealisedPoint p = Realise(regs_, rec, hw_, synthConfigured_);
    p.faults.insert(p.faults.begin(), faults.begin(), faults.end());
    current_ = Current{wordAddress, std::move(p)};
}

std::vector<PlanPointInfo> VirtualInstrument::PlanPoints() const {
    std::vector<PlanPointInfo> out;
    // A fresh local RegisterState leaves the live registers untouched. The first record loads as
    // SweepFirst and the others as SweepNext, so each point is realised on the state the previous
    // one left, as in SweepEvent.
    RegisterState s;
    const auto refs = PlanRefs();
    for (std::size_t k = 0; k < refs.size(); ++k) {
        const PlanRecord rec = RecordAt(refs[k].address);
        std::vector<std::string> faults;
        ApplyRecord(s, rec, k == 0 ? LoadMode::SweepFirst : LoadMode::SweepNext, faults);
        PlanPointInfo info;
        info.index = static_cast<int>(k);
        info.address = refs[k].address;
        info.bandwidthIndex = refs[k].bandwidthIndex;
        info.point = Realise(s, rec, hw_, synthConfigured_);
        info.point.faults.insert(info.point.faults.begin(), faults.begin(), faults.end());
        out.push_back(std::move(info));
    }
    return out;
}

std::vector<double> VirtualInstrument::PlanFrequencies() const {
    std::vector<double> f;
    // Gives one RF frequency per plan point, in plan order.
    for (const auto& p : PlanPoints())
        f.push_back(p.point.rfHz);
    return f;
}

PlanPointInfo VirtualInstrument::DecodePoint(std::uint32_t wordAddress) const {
    // Decodes from a fresh register state with a Full load, so earlier points have no effect. The
    // bandwidth is the instrument's current one, not the segment's, and the index keeps its
    // default.
    RegisterState s;
    std::vector<std::string> faults;
    const PlanRecord rec = RecordAt(wordAddress);
    ApplyRecord(s, rec, LoadMode::Full, faults);
    PlanPointInfo info;
    info.address = wordAddress;
    info.bandwidthIndex = bandwidth_;
    info.point = Realise(s, rec, hw_, synthConfigured_);
    info.point.faults.insert(info.point.faults.begin(), faults.begin(), faults.end());
    return info;
}

InstrumentStatus VirtualInstrument::Status() const {
    InstrumentStatus s;
    s.triggerMode = trigger_;
    s.bandwidthIndex = bandwidth_;
    s.cwMode = cwMode_;
    s.dwellUs = dwellUs_;
    s.extraSettling = extraSettling_;
    s.reverse = reverse_;
    s.listMode = listMode_;
    s.returnToStart = returnToStart_;
    s.setup = setup_;
    s.synthConfigured = synthConfigured_;
    // A waiting active sweep is armed and a non-waiting one is running. An inactive sweep is
    // neither.
    s.sweepArmed = sweep_.active && sweep_.waiting;
    s.sweepRunning = sweep_.active && !sweep_.waiting;
    if (current_) {
        PlanPointInfo info;
        info.address = current_->address;
        // The current point is reported with the instrument-wide bandwidth, not its segment's.
        info.bandwidthIndex = bandwidth_;
        info.point = current_->point;
        s.current = info;
    }
    return s;
}

} // namespace vesk::sim
