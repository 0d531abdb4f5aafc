/*
 * Forwards every driver call to the inner driver unchanged and, for Read and Write only, appends
 * the bytes actually moved to a transcript of exchanges. A write after any read opens a new
 * exchange, so each exchange holds one run of sent bytes and the reply read after it. EepromReads,
 * RepliesTo and RepliesEndingWith then pick replies out of that transcript by the sent bytes and
 * the reply length.
 */
#include "RecordingDriver.h"
#include "instrument/FtDriver.h"

namespace vesk {

FtStatus RecordingDriver::OpenEx(const std::string& nameOrSerial, FtOpenBy how, FtHandle& handle) {
    return inner_.OpenEx(nameOrSerial, how, handle);
}

FtStatus RecordingDriver::Close(FtHandle handle) {
    return inner_.Close(handle);
}

FtStatus RecordingDriver::Read(FtHandle handle, void* buffer, std::uint32_t count,
                               std::uint32_t& returned) {
    // Zeroed first, so a failing inner read that leaves it untouched records nothing.
    returned = 0;
    const FtStatus status = inner_.Read(handle, buffer, count, returned);
    // Only a count within the buffer's size is appended; a read before any write gets an exchange
    // with nothing sent.
    if (returned > 0 && returned <= count) {
        if (exchanges_.empty()) exchanges_.emplace_back();
        exchanges_.back().received.append(static_cast<const char*>(buffer), returned);
        replyStarted_ = true;
    }
    return status;
}

FtStatus RecordingDriver::Write(FtHandle handle, const void* buffer, std::uint32_t count,
                                std::uint32_t& written) {
    written = 0;
    const FtStatus status = inner_.Write(handle, buffer, count, written);
    if (written > 0 && written <= count) {
        // A write right after read bytes starts a new exchange; writes with no read between them
        // join the same sent bytes, so "YE" then "A" give sent "YEA".
        if (exchanges_.empty() || replyStarted_) exchanges_.emplace_back();
        exchanges_.back().sent.append(static_cast<const char*>(buffer), written);
        replyStarted_ = false;
    }
    return status;
}

FtStatus RecordingDriver::SetTimeouts(FtHandle handle, std::uint32_t readMs,
                                      std::uint32_t writeMs) {
    return inner_.SetTimeouts(handle, readMs, writeMs);
}

FtStatus RecordingDriver::SetUSBParameters(FtHandle handle, std::uint32_t inSize,
                                           std::uint32_t outSize) {
    return inner_.SetUSBParameters(handle, inSize, outSize);
}

FtStatus RecordingDriver::SetLatencyTimer(FtHandle handle, std::uint8_t ms) {
    return inner_.SetLatencyTimer(handle, ms);
}

FtStatus RecordingDriver::SetFlowControl(FtHandle handle, std::uint16_t mode, std::uint8_t xon,
                                         std::uint8_t xoff) {
    return inner_.SetFlowControl(handle, mode, xon, xoff);
}

FtStatus RecordingDriver::GetQueueStatus(FtHandle handle, std::uint32_t& count) {
    return inner_.GetQueueStatus(handle, count);
}

FtStatus RecordingDriver::Purge(FtHandle handle, std::uint32_t mask) {
    return inner_.Purge(handle, mask);
}

FtStatus RecordingDriver::CyclePort(FtHandle handle) {
    return inner_.CyclePort(handle);
}

void RecordingDriver::ClearTranscript() {
    exchanges_.clear();
    replyStarted_ = false;
}

std::vector<RecordingDriver::EepromRead> RecordingDriver::EepromReads() const {
    std::vector<EepromRead> out;
    for (const Exchange& e : exchanges_) {
        const std::string& s = e.sent;
        // The last four sent bytes must be 'P', count, address high, address low: for example 'P',
        // 16, 1, 2 asks 16 bytes at address 1 * 256 + 2 = 258.
        if (s.size() < 4 || s[s.size() - 4] != 'P') continue;
        const auto count = static_cast<unsigned char>(s[s.size() - 3]);
        // A zero count or a reply of any other length is skipped, not reported.
        if (count == 0 || e.received.size() != count) continue;
        const auto hi = static_cast<unsigned char>(s[s.size() - 2]);
        const auto lo = static_cast<unsigned char>(s[s.size() - 1]);
        out.push_back({static_cast<std::uint32_t>(hi * 256 + lo), e.received});
    }
    return out;
}

std::vector<std::string> RecordingDriver::RepliesTo(const std::string& command,
                                                    std::size_t length) const {
    std::vector<std::string> out;
    for (const Exchange& e : exchanges_)
        if (e.sent == command && e.received.size() == length) out.push_back(e.received);
    return out;
}

std::vector<std::string> RecordingDriver::RepliesEndingWith(char letter, std::size_t length) const {
    std::vector<std::string> out;
    // An exchange with nothing sent, from a read before any write, never matches.
    for (const Exchange& e : exchanges_)
        if (!e.sent.empty() && e.sent.back() == letter && e.received.size() == length)
            out.push_back(e.received);
    return out;
}

} // namespace vesk
