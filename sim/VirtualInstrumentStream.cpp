// The firmware's time and queues: the bytes the host sent, parsed into
// commands, and the replies on their way back.

#include "sim/VirtualInstrument.h"

#include <algorithm>

namespace vesk::sim {

// ---------------------------------------------------------------------------
// Time and queues.

void VirtualInstrument::Pump() {
    // Each pass handles whichever comes first, the running sweep's next event or the next command
    // start. A tie goes to the sweep. The loop stops once both lie after now, and then the replies
    // due by now are delivered.
    const long long now = NowUs();
    for (;;) {
        const long long ts = (sweep_.active && !sweep_.waiting) ? sweep_.nextUs : kNever;
        const long long tc = NextCommandStart();
        const long long t = std::min(ts, tc);
        if (t > now) break;
        if (ts <= tc)
            SweepEvent();
        else
            ProcessCommand(tc);
    }
    Deliver(now);
}

void VirtualInstrument::Deliver(long long nowUs) {
    while (!pending_.empty() && pending_.front().atUs <= nowUs) {
        // What the instrument sends while the bridge is gone or re-enumerating is lost.
        const Chunk& c = pending_.front();
        // Each due chunk is popped either way. It reaches rx_ only if the bridge is plugged in and
        // the chunk was sent at or after absentUntilUs_.
        if (plugged_ && c.atUs >= absentUntilUs_)
            rx_.insert(rx_.end(), c.bytes.begin(), c.bytes.end());
        pending_.pop_front();
    }
}

long long VirtualInstrument::NextEventUs() {
    // The earliest of the oldest pending reply, the running sweep's next event and the next
    // command start. kNever means nothing is scheduled.
    long long t = pending_.empty() ? kNever : pending_.front().atUs;
    if (sweep_.active && !sweep_.waiting) t = std::min(t, sweep_.nextUs);
    return std::min(t, NextCommandStart());
}

long long VirtualInstrument::NextCommandStart() {
    if (in_.empty()) return kNever;
    const Parsed p = ParseFront();
    if (p.kind == Parsed::Kind::Incomplete) return kNever;
    // A command starts when its last byte has arrived. Unknown bytes also get a start time, so
    // they get consumed.
    const long long arrival = in_[p.length - 1].atUs;
    if (sweep_.active) {
        // Between points the firmware only looks for an abort, and for the
        // manual trigger it waits for.
        if (p.kind == Parsed::Kind::Complete) {
            const char c = static_cast<char>(in_[0].b);
            if (c == 'O') return arrival;
            // 'D' passes only while the sweep waits for a trigger and trigger mode is 4. Unknown
            // and other bytes wait until the sweep ends.
            if (c == 'D' && sweep_.waiting && trigger_ == 4) return arrival;
        }
        return kNever;
    }
    // When idle, a command also waits until the firmware is no longer busy.
    return std::max(arrival, busyUntilUs_);
}

// Sizes the command at the front of in_. Incomplete means wait for more bytes. Unknown gives how
// many bytes to discard. Complete gives the command's full length, and need reports Incomplete
// until that many bytes are there.
VirtualInstrument::Parsed VirtualInstrument::ParseFront() const {
    const std::size_t n = in_.size();
    auto at = [&](std::size_t i) { return in_[i].b; };
    auto need = [&](std::size_t len) {
        Parsed p;
        p.kind = n >= len ? Parsed::Kind::Complete : Parsed::Kind::Incomplete;
        p.length = len;
        return p;
    };
    auto unknown = [](std::size_t len) {
        Parsed p;
        p.kind = Parsed::Kind::Unknown;
        p.length = len;
        return p;
    };
    auto more = [] { return Parsed{}; };
    switch (static_cast<char>(at(0))) {
    case 'Q':
    case 'H':
    case 'V':
    case 'T':
    case 'I':
    case 'F':
    case 'A':
    case 'O':
    case 'D':
        return need(1);
    case 'P':
        return need(4);
    case 'B':
    case 'W':
        // Byte 1 is the payload count, so a count of 3 makes an 8-byte command.
        return n < 2 ? more() : need(5 + std::size_t{at(1)});
    case 'E':
        if (n < 2) return more();
        // 'E' must be followed by 'E', with the count in byte 2. Otherwise only the first 'E' is
        // discarded.
        if (at(1) != 'E') return unknown(1);
        return n < 3 ? more() : need(5 + std::size_t{at(2)});
    case 'N': {
        std::size_t points = 0;
        for (const auto& s : Segments())
            points += static_cast<std::size_t>(s.points);
        // The length follows the segment table as it stands when parsed: 3 bytes per plan point
        // plus 2, so 10 points need 32 bytes.
        return need(2 + 3 * points);
    }
    case 'X':
        return need(8);
    case '*': {
        static constexpr char kRest[] = "IDN?";
        for (std::size_t i = 1; i < 5; ++i) {
            if (n <= i) return more();
            // A mismatch anywhere in "IDN?" discards only the '*'.
            if (at(i) != static_cast<std::uint8_t>(kRest[i - 1])) return unknown(1);
        }
        return need(5);
    }
    case 'Y': {
        if (n < 2) return more();
        switch (static_cast<char>(at(1))) {
        case 'A':
        case 'T':
        case 'W':
        case 'Z':
            return need(3);
        case 'd':
            // The version's first three characters are compared as text. Below "1.7", 'Yd' is two
            // unknown bytes.
            return opt_.version.substr(0, 3) >= "1.7" ? need(3) : unknown(2);
        case '9':
            // The length of 'Y9' depends on whether afterYA_ is set.
            return afterYA_ ? need(3) : need(2);
        case '6':
        case 'I':
            return need(5);
        case 'U':
        case 'E':
        case 'e':
        case 'L':
        case 'M':
            return need(2);
        case 'N':
        case 'Q':
            return need(4);
        case 'K':
            return need(8);
        case 'B':
        case 'D':
            return need(9);
        case 'R': {
            static constexpr std::uint8_t kConfig[4] = {0x00, 0x48, 0x47, 0x50};
            for (std::size_t i = 0; i < 4; ++i) {
                if (n <= 2 + i) return more();
                // The 'YR' form is 10 bytes only when the four following bytes match kConfig. Any
                // mismatch makes it the 8-byte form.
                if (at(2 + i) != kConfig[i]) return need(8); // the phase hop
            }
            return need(10);
        }
        case '0':
        case '2': {
            // 'Y0' must be followed by 'Y1' and 'Y2' by 'Y3'. Otherwise two bytes are unknown.
            const char second = at(1) == '0' ? '1' : '3';
            if (n < 3) return more();
            if (at(2) != 'Y') return unknown(2);
            if (n < 4) return more();
            return at(3) == static_cast<std::uint8_t>(second) ? need(4) : unknown(2);
        }
        default:
            return unknown(2);
        }
    }
    default:
        return unknown(1);
    }
}

void VirtualInstrument::Emit(long long atUs, std::string bytes, bool ack) {
    // Each stream fault is one-shot and cleared when used. A dropped ack uses up only dropAck_, so
    // a pending cut or garble hits the next reply.
    if (ack && dropAck_) {
        dropAck_ = false;
        return;
    }
    if (cutNext_ >= 0) {
        // cutNext_ of 0 empties the reply, and Queue then drops it.
        if (static_cast<long long>(bytes.size()) > cutNext_)
            bytes.resize(static_cast<std::size_t>(cutNext_));
        cutNext_ = -1;
    }
    if (garbleNext_ > 0) {
        // Only the first garbleNext_ bytes are XORed with 0xA5.
        for (std::size_t i = 0; i < bytes.size() && i < garbleNext_; ++i)
            bytes[i] ^= '\xA5';
        garbleNext_ = 0;
    }
    Queue(atUs, bytes);
}

void VirtualInstrument::EmitSweep(long long atUs, std::string bytes) {
    // The budget covers the whole sweep stream, not one reading. Once it reaches zero, later
    // readings are cut to nothing and Queue drops them. A budget of -1 means no limit.
    if (sweep_.budget >= 0) {
        if (static_cast<long long>(bytes.size()) > sweep_.budget)
            bytes.resize(static_cast<std::size_t>(sweep_.budget));
        sweep_.budget -= static_cast<long long>(bytes.size());
    }
    // The garble count runs down across readings, so it can span several of them.
    for (std::size_t i = 0; i < bytes.size() && sweep_.garble > 0; ++i, --sweep_.garble)
        bytes[i] ^= '\xA5';
    Queue(atUs, bytes);
}

void VirtualInstrument::Queue(long long atUs, const std::string& bytes) {
    if (silent_ || bytes.empty()) return;
    // Times never go backwards, so pending_ stays in delivery order. Deliver relies on this when
    // it checks only the front.
    atUs = std::max(atUs, lastChunkUs_);
    lastChunkUs_ = atUs;
    pending_.push_back({atUs, bytes});
}

} // namespace vesk::sim
