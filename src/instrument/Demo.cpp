#include "instrument/Demo.h"

#include "core/PointArrays.h"
#include "core/WindowNames.h"
#include "core/records/ColourSchemeState.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "instrument/DemoState.h"
#include "session/Session.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace vesk {

namespace {

// Two-port sweeps carry 64 bytes per point; plans hold up to 10,001 points.
constexpr std::int32_t kDemoSweepBytesPerPoint = 64;

bool IsSeparator(int c) {
    return c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Skips commas and line ends; answers the next character without taking it.
int SkipSeparators(std::streambuf& sb) {
    int c = sb.sgetc();
    while (c != std::char_traits<char>::eof() && IsSeparator(c))
        c = sb.snextc();
    return c;
}

// Appends `count` numbers from the file to `out`, one byte each. False when
// the file ends first or holds something other than a number 0 to 255; the
// file is never read past its end.
bool ReadNumbers(std::ifstream& file, std::int32_t count, std::string& out) {
    std::streambuf* sb = file.rdbuf();
    if (sb == nullptr) return false;
    out.reserve(out.size() + static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        int c = SkipSeparators(*sb);
        int value = 0;
        int digits = 0;
        while (c >= '0' && c <= '9') {
            value = value * 10 + (c - '0');
            if (value > 255) return false;
            ++digits;
            c = sb->snextc();
        }
        if (digits == 0) return false; // the end, or not a number
        if (c != std::char_traits<char>::eof() && !IsSeparator(c)) return false;
        out.push_back(static_cast<char>(value));
    }
    return true;
}

// Whether only separators remain.
bool AtEnd(std::ifstream& file) {
    std::streambuf* sb = file.rdbuf();
    return sb == nullptr || SkipSeparators(*sb) == std::char_traits<char>::eof();
}

std::string FolderOf(DemoState& d) {
    if (d.DemoPath.empty()) d.DemoPath = DefaultDemoPath();
    return d.DemoPath;
}

std::string PathOf(DemoState& d, const std::string& name) {
    return (std::filesystem::path(FolderOf(d)) / name).string();
}

bool Open(std::ifstream& file, const std::string& path) {
    file.close();
    file.clear();
    file.open(path, std::ios::in | std::ios::binary);
    return file.is_open();
}

void ClearBuffer(DemoState& d) {
    d.DemoByteCount = 0;
    d.DemoReadPos = 0;
    d.DemoBuffer.clear();
}

void CloseEeprom(DemoState& d) {
    d.EepromFile.close();
    d.DemoEepromFileOpen = false;
}

void CloseSweep(DemoState& d) {
    d.SweepFile.close();
    d.DemoSweepFileOpen = false;
}

// A file missing or damaged: tell the user once, close everything and let
// the program end in order. Nothing is answered from here on.
std::string Fail(Session& s) {
    DemoState& d = s.demoState;
    CloseEeprom(d);
    CloseSweep(d);
    ClearBuffer(d);
    if (!d.DemoFailed) {
        d.DemoFailed = true;
        s.host.MsgBox(DemoFailMessage(FolderOf(d)), {}, MsgButtons::OK, MsgIcon::None);
        s.host.EndProgram();
    }
    return "Error";
}

// Starts a reply of `count` bytes.
void BeginReply(DemoState& d, std::int32_t count) {
    d.DemoBuffer.clear();
    d.DemoByteCount = count;
    d.DemoReadPos = 1;
}

// Reads a reply from a file kept open across commands, reopening it from
// its start when an earlier reply took it to its end.
bool ReplyFromOpenFile(DemoState& d, std::ifstream& file, bool& open, const std::string& path,
                       std::int32_t count) {
    if (!open) {
        if (!Open(file, path)) return false;
        open = true;
    }
    if (!ReadNumbers(file, count, d.DemoBuffer)) return false;
    if (AtEnd(file)) {
        file.close();
        open = false;
    }
    return true;
}

} // namespace

std::string DemoSweepFileName(std::int32_t demoSet, std::int32_t bandwidthIndex) {
    static constexpr std::array<const char*, 11> kBandwidthNames{
        "140k", "70k", "35k", "15k", "10k", "5k", "1k", "500", "100", "50", "10"};
    if (demoSet < 1 || demoSet > 4) return {};
    if (bandwidthIndex < 0 || bandwidthIndex >= int(kBandwidthNames.size())) return {};
    return "Demo_dat" + std::to_string(demoSet) + "_" +
           kBandwidthNames[static_cast<std::size_t>(bandwidthIndex)] + ".dat";
}

std::string DemoFailMessage(const std::string& demoPath) {
    return "Unexpected erorr encountered. Check folder " + ShownFileName(demoPath) +
           " isSupport installed. Program will close";
}

std::string DefaultDemoPath() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    std::filesystem::path folder = ec ? std::filesystem::current_path(ec) : exe.parent_path();
    std::string path = (folder / "Demo").string();
    return path + "/";
}

void DemoInit(Session& session) {
    DemoState& d = session.demoState;
    ClearBuffer(d);
    CloseEeprom(d);
    CloseSweep(d);
    d.DemoFailed = false;
    FolderOf(d);
}

void DemoReset(Session& session) {
    DemoState& d = session.demoState;
    ClearBuffer(d);
    CloseSweep(d);
}

std::string DemoSend(Session& session, const std::string& command) {
    DemoState& d = session.demoState;
    if (command.empty()) return "Error";
    if (d.DemoFailed) return "Error";

    switch (command[0]) {
    case 'P': {
        // The image holds the EEPROM reads of a start-up in the order the
        // start-up makes them, so the address is not looked at.
        const std::int32_t count = command.size() > 1 ? static_cast<unsigned char>(command[1]) : 0;
        BeginReply(d, count);
        if (!ReplyFromOpenFile(d, d.EepromFile, d.DemoEepromFileOpen, PathOf(d, kDemoEepromFile),
                               count))
            return Fail(session);
        return "OK";
    }
    case 'V': {
        BeginReply(d, 3);
        std::ifstream file;
        if (!Open(file, PathOf(d, kDemoVersionFile)) || !ReadNumbers(file, 3, d.DemoBuffer))
            return Fail(session);
        return "OK";
    }
    case 'A': {
        const std::int32_t points = session.sweepPlan.NumPoints;
        if (points > kMaxPlanPoints) return Fail(session);
        const std::int32_t count = points > 0 ? points * kDemoSweepBytesPerPoint : 0;
        BeginReply(d, count);
        // The file is chosen when it is opened: a bandwidth change while it
        // is open goes on replaying it.
        std::string path;
        if (!d.DemoSweepFileOpen) {
            const std::string name = DemoSweepFileName(d.DemoSet, session.sweepPlan.BandwidthIndex);
            if (name.empty()) return Fail(session);
            path = PathOf(d, name);
        }
        if (!ReplyFromOpenFile(d, d.SweepFile, d.DemoSweepFileOpen, path, count))
            return Fail(session);
        return "OK";
    }
    case 'O':
        BeginReply(d, 2);
        d.DemoBuffer = "XX";
        return "OK";
    default:
        // Sweeps in one direction, receiver snapshots and every setting go
        // unanswered; a caller waiting for a reply meets its own deadline.
        ClearBuffer(d);
        return "OK";
    }
}

std::string DemoRead(Session& session, std::int32_t count) {
    DemoState& d = session.demoState;
    if (d.DemoByteCount <= 0 || count <= 0) return {};
    const std::int64_t start = d.DemoReadPos - 1;
    const std::int64_t pending = static_cast<std::int64_t>(d.DemoBuffer.size()) - start;
    const std::int64_t take = std::max<std::int64_t>(0, std::min<std::int64_t>(count, pending));
    std::string out =
        d.DemoBuffer.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(take));
    const std::int64_t next = static_cast<std::int64_t>(d.DemoReadPos) + count;
    if (next > d.DemoByteCount)
        ClearBuffer(d);
    else
        d.DemoReadPos = static_cast<std::int32_t>(next);
    return out;
}

std::int32_t DemoQueueCount(Session& session) {
    const DemoState& d = session.demoState;
    if (d.DemoByteCount <= 0) return 0;
    return d.DemoByteCount - d.DemoReadPos + 1;
}

std::string DemoPurge(Session& session) {
    ClearBuffer(session.demoState);
    return "OK";
}

std::string DemoEmulator::DemoSend(const std::string& command) {
    return vesk::DemoSend(session_, command);
}
std::string DemoEmulator::DemoRead(std::int32_t count) {
    return vesk::DemoRead(session_, count);
}
std::int32_t DemoEmulator::DemoQueueCount() {
    return vesk::DemoQueueCount(session_);
}
std::string DemoEmulator::DemoPurge() {
    return vesk::DemoPurge(session_);
}

void DemoSelectLoad(Session& session) {
    DemoSelectState& w = session.demoSelect;
    session.demoState.DemoChoice[0] = 2;
    const std::int32_t back = session.colourScheme.ColBackground;
    w.BackColor = back;
    w.Frame1BackColor = back;
    for (int i = 1; i <= 4; ++i)
        w.OptionBackColor[static_cast<std::size_t>(i)] = back;
    w.Command1BackColor = session.colourScheme.ColButton;
}

void DemoSelectSetOption(DemoSelectState& state, int n) {
    if (n < 1 || n > 4) return;
    for (int i = 1; i <= 4; ++i)
        state.OptionValue[static_cast<std::size_t>(i)] = i == n;
}

void DemoSelectCommand1Click(Session& session) {
    DemoSelectState& w = session.demoSelect;
    for (int i = 1; i <= 4; ++i)
        if (w.OptionValue[static_cast<std::size_t>(i)])
            session.demoState.DemoChoice[0] = static_cast<std::int16_t>(i);
    session.host.HideWindow(kDemoSelect);
}

} // namespace vesk
