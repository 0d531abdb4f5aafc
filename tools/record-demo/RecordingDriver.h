#pragma once

#include "instrument/FtDriver.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// A driver that passes every call on to another driver and keeps a
// transcript of the traffic, so that the replies the program really reads
// can be stored as they came.
//
// The transcript is a list of exchanges: the bytes written since the
// previous read, then the bytes read before the next write. The program
// writes a command and reads its whole reply before it sends the next one
// that has a reply, so an exchange's reply belongs to the command at the
// end of its written bytes; commands without a reply ("YE", "W" ... "*"
// already read) sit in front of it. Bytes purged unread are not in the
// transcript: the program never saw them.
class RecordingDriver final : public FtDriver {
public:
    struct Exchange {
        std::string sent;
        std::string received;
    };

    explicit RecordingDriver(FtDriver& inner) : inner_(inner) {}

    FtStatus OpenEx(const std::string& nameOrSerial, FtOpenBy how, FtHandle& handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus Read(FtHandle handle, void* buffer, std::uint32_t count,
                  std::uint32_t& returned) override;
    FtStatus Write(FtHandle handle, const void* buffer, std::uint32_t count,
                   std::uint32_t& written) override;
    FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus SetUSBParameters(FtHandle handle, std::uint32_t inSize,
                              std::uint32_t outSize) override;
    FtStatus SetLatencyTimer(FtHandle handle, std::uint8_t ms) override;
    FtStatus SetFlowControl(FtHandle handle, std::uint16_t mode, std::uint8_t xon,
                            std::uint8_t xoff) override;
    FtStatus GetQueueStatus(FtHandle handle, std::uint32_t& count) override;
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override;
    FtStatus CyclePort(FtHandle handle) override;

    const std::vector<Exchange>& Exchanges() const { return exchanges_; }
    // Forgets the transcript so far (the next write starts a new exchange).
    void ClearTranscript();

    // An EEPROM read and its reply.
    struct EepromRead {
        std::uint32_t address = 0;
        std::string bytes;
    };
    // The exchanges whose written bytes end with an EEPROM read ("P", count,
    // address high, address low) and which read exactly `count` bytes, in
    // order.
    std::vector<EepromRead> EepromReads() const;
    // The replies of the exchanges that wrote exactly `command` and read
    // exactly `length` bytes.
    std::vector<std::string> RepliesTo(const std::string& command, std::size_t length) const;
    // The replies of the exchanges whose written bytes end with the one-letter
    // command `letter` (commands without replies may come before it) and
    // which read exactly `length` bytes.
    std::vector<std::string> RepliesEndingWith(char letter, std::size_t length) const;

private:
    FtDriver& inner_;
    std::vector<Exchange> exchanges_;
    bool replyStarted_ = false; // the last exchange has read bytes
};

} // namespace vesk
