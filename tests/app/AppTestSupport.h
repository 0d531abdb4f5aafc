/*
 * Stands in for the other subsystems the main window calls. FakeServices records each call as a
 * string in `calls` and answers link reads and instrument checks from queues a test fills
 * beforehand, with a fixed answer once a queue is empty. Sweep measurements run the test's `loop`
 * hook and modal windows its `onModal` hook. AppFixture builds a Session over a FakeHost and a
 * ManualClock, and the fake services over the same host. The free helpers read and write files as
 * raw bytes and split or join texts on CR LF, so tests can compare files line by line.
 */
#pragma once

#include "app/AppServices.h"
#include "app/StateFiles.h"

#include "core/Clock.h"
#include "instrument/Levels.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "support/FakeHost.h"
#include "support/TempDir.h"

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vesk::test {

// The other subsystems as the main window sees them: every call is recorded
// by name ("SendUSB:H", "MeasureAll", "ShowModal:Calibration"), the link's
// answers are scripted.
class FakeServices : public AppServices {
public:
    explicit FakeServices(Host& host) : AppServices(host) {}

    std::vector<std::string> calls;
    std::deque<std::string> openAnswers; // OpenUSB answers; empty: "OK"
    std::deque<std::string> readReplies; // ReadUSB answers; empty: ""
    std::deque<bool> noResponse;         // CheckInstrument answers; empty: false
    std::string home, programDir;
    // Runs in place of a sweep loop (to press STOP, Exit ... in the middle).
    std::function<void()> loop;
    // Runs when a modal window is shown.
    std::function<void(const std::string&)> onModal;

    // Each scripted answer is used once, front first; once the queue is empty every open returns
    // "OK".
    std::string OpenUSB(const std::string& d) override {
        calls.push_back("OpenUSB:" + d);
        if (openAnswers.empty()) return "OK";
        auto a = openAnswers.front();
        openAnswers.pop_front();
        return a;
    }
    std::string CloseUSB() override {
        Call("CloseUSB");
        return "OK";
    }
    std::string PurgeUSB() override {
        Call("PurgeUSB");
        return "OK";
    }
    // The command's bytes are part of the record, so a test matches the exact bytes sent, as in
    // "SendUSB:H".
    std::string SendUSB(const Command& c) override {
        Call("SendUSB:" + c.Bytes());
        return "OK";
    }
    std::string ReadUSB(std::int32_t n) override {
        Call("ReadUSB:" + std::to_string(n));
        if (readReplies.empty()) return {};
        auto a = readReplies.front();
        readReplies.pop_front();
        return a;
    }
    // A queued true is used once; an empty queue answers false, so the instrument is taken to
    // respond.
    bool CheckInstrument() override {
        Call("CheckInstrument");
        if (noResponse.empty()) return false;
        bool a = noResponse.front();
        noResponse.pop_front();
        return a;
    }
    bool WaitAck() override {
        Call("WaitAck");
        return true;
    }
    void DemoInit() override { Call("DemoInit"); }
    void DemoReset() override { Call("DemoReset"); }
    void ResetSynthState() override { Call("ResetSynthState"); }
    void SendSynthConfig() override { Call("SendSynthConfig"); }
    void ReadVCOCalTables() override { Call("ReadVCOCalTables"); }
    void ReadFactoryData() override { Call("ReadFactoryData"); }
    void InitFilterTables() override { Call("InitFilterTables"); }
    void SetTriggerMode() override { Call("SetTriggerMode"); }
    void SetBandwidth() override { Call("SetBandwidth"); }
    void SetBandwidthIndex(std::int32_t i) override {
        Call("SetBandwidthIndex:" + std::to_string(i));
    }
    // The stream prints the flag as 1 or 0 and the float in its shortest default form: on with 2.5
    // ms records "SetCWMode:1:2.5".
    void SetCWMode(bool on, float ms) override {
        std::ostringstream o;
        o << "SetCWMode:" << on << ":" << ms;
        Call(o.str());
    }
    void ParkSource() override { Call("ParkSource"); }
    void LoadFreqSweep() override { Call("LoadFreqSweep"); }
    void MeasureS11() override { RunLoop("MeasureS11"); }
    void MeasureS21() override { RunLoop("MeasureS21"); }
    void MeasureS11S21() override { RunLoop("MeasureS11S21"); }
    void MeasureAll() override { RunLoop("MeasureAll"); }
    void ResetAveraging() override { Call("ResetAveraging"); }
    // Only the point count is recorded; the two frequencies are dropped.
    void InterpolateHwCorrections(double, double, std::int32_t n) override {
        Call("InterpolateHwCorrections:" + std::to_string(n));
    }
    void RedrawGraphs(bool keep) override {
        Call(keep ? "RedrawGraphs:keep" : "RedrawGraphs:place");
    }
    void ResetMarkerTraces() override { Call("ResetMarkerTraces"); }
    void SaveMarkerPoints() override { Call("SaveMarkerPoints"); }
    void UpdateActiveChannelLabels() override { Call("UpdateActiveChannelLabels"); }
    void SetDefaultScheme() override { Call("SetDefaultScheme"); }
    void SetCalButtons() override { Call("SetCalButtons"); }
    void LimitsReLoad() override { Call("LimitsReLoad"); }
    void MarkersSetLoad() override { Call("MarkersSetLoad"); }
    void RestoreDisplay() override { Call("RestoreDisplay"); }
    // The window is recorded before the hook runs, so a hook that looks at `calls` already sees
    // it.
    void ShowModal(const std::string& w) override {
        Call("ShowModal:" + w);
        if (onModal) onModal(w);
    }
    void ShowModeless(const std::string& w) override { Call("ShowModeless:" + w); }
    void ShellOpen(const std::string& p) override { Call("ShellOpen:" + p); }
    std::string HomeFolder() override { return home; }
    std::string ProgramFolder() override { return programDir; }

    bool Called(const std::string& name) const {
        for (auto& c : calls)
            if (c == name) return true;
        return false;
    }
    // Counts whole-string matches only: "SendUSB" never counts "SendUSB:H".
    int Count(const std::string& name) const {
        int n = 0;
        for (auto& c : calls)
            n += c == name;
        return n;
    }

private:
    void Call(const std::string& c) { calls.push_back(c); }
    // The measurement's name is recorded before the hook runs, so every call the hook causes
    // follows it in `calls`.
    void RunLoop(const std::string& name) {
        Call(name);
        if (loop) loop();
    }
};

// A session with a scripted host and services on a manual clock.
struct AppFixture {
    FakeHost host;
    ManualClock clock;
    // Members are built in declaration order: host and clock exist before the session takes them,
    // and `s` binds only after `session` is set.
    std::unique_ptr<Session> session = std::make_unique<Session>(host, clock);
    FakeServices services{host};
    Session& s = *session;

    // An empty string when no message has been shown.
    std::string LastMessage() const {
        return host.messages.empty() ? std::string{} : host.messages.back().text;
    }
};

// Binary mode keeps CR LF as written, so line counts and comparisons see the file's own bytes.
inline std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream o;
    o << f.rdbuf();
    return o.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

// Counts CR LF pairs only: "a\r\nb" gives 1, since a lone LF and a last line without an end are
// not counted.
inline int CountLines(const std::string& text) {
    int n = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        n += text[i] == '\r' && text[i + 1] == '\n';
    return n;
}

// The lines of a file, without their CR LF.
inline std::vector<std::string> Lines(const std::string& text) {
    // Text after the last CR LF is dropped: "a\r\nb" gives {"a"}; `++i` steps over the LF just
    // matched.
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '\r' && text[i + 1] == '\n') {
            out.push_back(text.substr(start, i - start));
            start = i + 2;
            ++i;
        }
    return out;
}

// "" when the texts agree, else the first line where they differ.
inline std::string FirstDifference(const std::string& a, const std::string& b) {
    // A side that runs out shows as "<end>"; text after the last CR LF is dropped by Lines, so
    // only the final whole-text comparison catches a difference there.
    const auto la = Lines(a), lb = Lines(b);
    for (std::size_t i = 0; i < la.size() || i < lb.size(); ++i) {
        const std::string x = i < la.size() ? la[i] : "<end>", y = i < lb.size() ? lb[i] : "<end>";
        if (x != y) return "line " + std::to_string(i + 1) + ": " + x + " | " + y;
    }
    return a == b ? "" : "line ends differ";
}

// Every line gets CR LF, the last too, so JoinLines(Lines(t)) gives t back whenever t ends with CR
// LF.
inline std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (auto& l : lines)
        out += l + "\r\n";
    return out;
}

} // namespace vesk::test
