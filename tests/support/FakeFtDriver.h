#pragma once

#include "core/Clock.h"
#include "instrument/FtDriver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vesk::test {

// A scripted USB bridge. Bytes the instrument "sends" wait in `incoming`;
// a read that finds nothing waits out the read time-out on the ManualClock,
// so a silent instrument costs test time, never wall time. Exchanges can be
// scripted (a reply queued when a command has been written), and faults
// injected: failing opens, configuration steps, writes at a given byte,
// short writes, read errors.
class FakeFtDriver : public FtDriver {
public:
    explicit FakeFtDriver(ManualClock& clock) : clock_(clock) {}

    // --- What the instrument sends -------------------------------------
    std::string incoming; // waiting to be read, in order
    void Queue(const std::string& bytes) { incoming += bytes; }
    // Bytes that arrive late: each read time-out makes the next entry
    // available (after the timed-out read has returned).
    std::deque<std::string> lateBytes;

    // A scripted exchange: once the bytes written since the last matched
    // exchange end with `command`, `reply` is queued. Taken in order.
    struct Exchange {
        std::string command, reply;
    };
    std::deque<Exchange> script;
    void Expect(const std::string& command, const std::string& reply) {
        script.push_back({command, reply});
    }
    // Replies to every "Q" written as its own write (a per-byte desktop
    // write, or the library's one-byte command) with this letter; "" = silent.
    std::string readyReply;
    // Called for every write call after the bytes were recorded.
    std::function<void(FakeFtDriver&, const std::string&)> onWrite;

    // --- Faults ----------------------------------------------------------
    // The descriptions and serial numbers the attached instrument answers
    // to; an open by any other name finds no device.
    std::set<std::string> names{"VeskVNA Series Analyzer", "VeskVNA Q6", "VK1234"};
    // Results of successive OpenEx calls (Ok when the queue is empty).
    std::deque<FtStatus> openResults;
    // A second open while a handle is open fails, as the real bridge does.
    bool refuseSecondOpen = true;
    FtStatus setTimeoutsResult = FtStatus::Ok;
    FtStatus setUsbParametersResult = FtStatus::Ok;
    FtStatus setLatencyResult = FtStatus::Ok;
    FtStatus setFlowResult = FtStatus::Ok;
    std::deque<FtStatus> closeResults; // Ok when empty
    FtStatus cyclePortResult = FtStatus::Ok;
    std::deque<FtStatus> purgeResults; // Ok when empty
    FtStatus queueStatusResult = FtStatus::Ok;
    // Write attempts of the byte at this stream position (0-based, counting
    // bytes actually taken) fail this many times.
    std::map<std::size_t, int> writeFailures;
    // Same, but the call answers Ok having moved no byte.
    std::map<std::size_t, int> shortWrites;
    // Results of successive Read calls that find data (Ok when empty). With
    // IoError the bytes still arrive; any other status returns none.
    std::deque<FtStatus> readResults;

    // --- Record ----------------------------------------------------------
    std::string written;             // every byte taken, in order
    std::vector<std::string> writes; // one entry per successful write call
    std::vector<std::string> calls;  // "OpenEx:<name>:<how>", "Close", ...
    int readCalls = 0;
    int timeouts = 0;
    std::uint32_t readTimeoutMs = 0, writeTimeoutMs = 0;
    std::uint32_t inSize = 0, outSize = 0;
    std::uint8_t latency = 0;
    std::uint16_t flow = 0xFFFF;
    std::uint8_t xon = 0, xoff = 0;
    std::set<FtHandle> open;
    FtHandle lastHandle = 0;

    int Count(const std::string& callPrefix) const {
        int n = 0;
        for (auto& c : calls)
            if (c.rfind(callPrefix, 0) == 0) ++n;
        return n;
    }

    // --- FtDriver ----------------------------------------------------------
    FtStatus OpenEx(const std::string& name, FtOpenBy how, FtHandle& handle) override {
        calls.push_back("OpenEx:" + name + ":" +
                        (how == FtOpenBy::Description ? "desc" : "serial"));
        FtStatus st = FtStatus::Ok;
        if (!openResults.empty()) {
            st = openResults.front();
            openResults.pop_front();
        }
        if (st == FtStatus::Ok && !names.count(name)) st = FtStatus::DeviceNotFound;
        if (st == FtStatus::Ok && refuseSecondOpen && !open.empty()) st = FtStatus::DeviceNotOpened;
        if (st != FtStatus::Ok) return st;
        handle = ++lastHandle;
        open.insert(handle);
        return FtStatus::Ok;
    }
    FtStatus Close(FtHandle handle) override {
        calls.push_back("Close");
        FtStatus st = Pop(closeResults);
        if (st != FtStatus::Ok) return st;
        if (open.erase(handle) == 0) return FtStatus::InvalidHandle;
        return FtStatus::Ok;
    }
    FtStatus Read(FtHandle handle, void* buffer, std::uint32_t count,
                  std::uint32_t& returned) override {
        ++readCalls;
        returned = 0;
        if (!open.count(handle)) {
            calls.push_back("Read:badhandle");
            return FtStatus::InvalidHandle;
        }
        FtStatus st = FtStatus::Ok;
        if (!incoming.empty() && !readResults.empty()) {
            st = readResults.front();
            readResults.pop_front();
            // An I/O error status still hands over the bytes; others none.
            if (st != FtStatus::Ok && st != FtStatus::IoError) return st;
        }
        const std::uint32_t n = std::min<std::uint32_t>(count, incoming.size());
        std::memcpy(buffer, incoming.data(), n);
        incoming.erase(0, n);
        returned = n;
        if (n < count) {
            // The bridge waits out its time-out for the bytes that never came.
            ++timeouts;
            clock_.Advance(readTimeoutMs);
            if (!lateBytes.empty()) {
                incoming += lateBytes.front();
                lateBytes.pop_front();
            }
        }
        return st;
    }
    FtStatus Write(FtHandle handle, const void* buffer, std::uint32_t count,
                   std::uint32_t& writtenCount) override {
        writtenCount = 0;
        if (!open.count(handle)) {
            calls.push_back("Write:badhandle");
            return FtStatus::InvalidHandle;
        }
        const std::size_t pos = written.size();
        if (auto it = writeFailures.find(pos); it != writeFailures.end() && it->second > 0) {
            --it->second;
            calls.push_back("Write:fail@" + std::to_string(pos));
            return FtStatus::IoError;
        }
        if (auto it = shortWrites.find(pos); it != shortWrites.end() && it->second > 0) {
            --it->second;
            calls.push_back("Write:short@" + std::to_string(pos));
            return FtStatus::Ok;
        }
        const std::string bytes(static_cast<const char*>(buffer), count);
        written += bytes;
        writes.push_back(bytes);
        writtenCount = count;
        sinceMatch_ += bytes;
        if (!script.empty() && EndsWith(sinceMatch_, script.front().command)) {
            incoming += script.front().reply;
            script.pop_front();
            sinceMatch_.clear();
        } else if (bytes == "Q" && !readyReply.empty()) {
            incoming += readyReply;
        }
        if (onWrite) onWrite(*this, bytes);
        return FtStatus::Ok;
    }
    FtStatus SetTimeouts(FtHandle, std::uint32_t readMs, std::uint32_t writeMs) override {
        calls.push_back("SetTimeouts");
        if (setTimeoutsResult == FtStatus::Ok) {
            readTimeoutMs = readMs;
            writeTimeoutMs = writeMs;
        }
        return setTimeoutsResult;
    }
    FtStatus SetUSBParameters(FtHandle, std::uint32_t in, std::uint32_t out) override {
        calls.push_back("SetUSBParameters");
        if (setUsbParametersResult == FtStatus::Ok) {
            inSize = in;
            outSize = out;
        }
        return setUsbParametersResult;
    }
    FtStatus SetLatencyTimer(FtHandle, std::uint8_t ms) override {
        calls.push_back("SetLatencyTimer");
        if (setLatencyResult == FtStatus::Ok) latency = ms;
        return setLatencyResult;
    }
    FtStatus SetFlowControl(FtHandle, std::uint16_t mode, std::uint8_t on,
                            std::uint8_t off) override {
        calls.push_back("SetFlowControl");
        if (setFlowResult == FtStatus::Ok) {
            flow = mode;
            xon = on;
            xoff = off;
        }
        return setFlowResult;
    }
    FtStatus GetQueueStatus(FtHandle, std::uint32_t& count) override {
        if (queueStatusResult != FtStatus::Ok) return queueStatusResult;
        count = static_cast<std::uint32_t>(incoming.size());
        return FtStatus::Ok;
    }
    FtStatus Purge(FtHandle, std::uint32_t mask) override {
        calls.push_back("Purge:" + std::to_string(mask));
        FtStatus st = Pop(purgeResults);
        if (st == FtStatus::Ok && (mask & kFtPurgeRx)) incoming.clear();
        return st;
    }
    FtStatus CyclePort(FtHandle) override {
        calls.push_back("CyclePort");
        return cyclePortResult;
    }

private:
    static FtStatus Pop(std::deque<FtStatus>& q) {
        if (q.empty()) return FtStatus::Ok;
        FtStatus st = q.front();
        q.pop_front();
        return st;
    }
    static bool EndsWith(const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    }

    ManualClock& clock_;
    std::string sinceMatch_;
};

} // namespace vesk::test
