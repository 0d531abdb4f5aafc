// Reader of the calibration and status files: header check, a loop over the
// item stream that reads every section it recognises, and what a load that
// fails answers. Its other parts are listed in app/StateFileReaderParts.h.
#include "app/AppServices.h"
#include "app/Defaults.h"
#include "app/FileItems.h"
#include "app/StateFileReaderParts.h"
#include "app/StateFiles.h"

#include "core/Errors.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"
#include "core/saveload/TextCheck.h"
#include "session/Session.h"

#include <exception>
#include <new>
#include <string>

namespace vesk {

namespace {

constexpr const char* kSectionHeaders[] = {
    "[sweepplan]",       "[calibration]", "[enhancement]", "[extrasynthsettling]",
    "[systemimpedance]", "[TDR]",         "[errorterms]",  "[displaydata]",
    "[markers]",         "[limits]",      "[display]",     "[interpolation]",
    "[calkit]"};

// Ends the section loop by a StopAsked when the stop check, asked once per
// kFileReadChunk of text passed, answers true or throws (kept in stopped_).
struct StopAsked {};

// The first item of a file, looked at no further than this many bytes: a
// header is a dozen characters, and a file of another kind may begin with a
// line of any length.
constexpr std::size_t kHeaderScan = 64;
// The most of a refused first item an answer carries (bytes).
constexpr std::size_t kHeaderShown = 32;

// A refused first item as an answer shows it: its start, with anything but
// printable ASCII as '?'.
std::string ShownHeader(std::string_view item) {
    return PrintableText(item.substr(0, kHeaderShown));
}

} // namespace

namespace statefile {

bool IsSectionHeader(std::string_view item) {
    for (const char* h : kSectionHeaders)
        if (item == h) return true;
    return false;
}

std::optional<std::string_view> Reader::Ahead() const {
    ItemReader ahead = in_;
    if (ahead.AtEnd()) return std::nullopt;
    return ahead.NextRaw();
}

bool Reader::AtSectionEnd() const {
    const std::optional<std::string_view> item = Ahead();
    return !item || IsSectionHeader(*item) || *item == "EOF";
}

void Reader::AskStop() {
    if (!stop_ || in_.Offset() < nextStop_) return;
    nextStop_ = in_.Offset() + kFileReadChunk;
    try {
        if (!stop_()) return;
    } catch (...) {
        stopped_ = std::current_exception();
    }
    throw StopAsked{};
}

LoadOutcome Reader::Run() {
    std::string failure;
    bool outOfMemory = false;
    std::string_view first;
    if (!in_.AtEnd()) {
        ItemReader bounded(text_.substr(in_.Offset(), kHeaderScan));
        first = bounded.NextRaw();
    }
    bool accepted = first == kCalFileHeader || (desktop_ && first == kStatusFileHeader);
    // The whole item must be the header, also where blanks run past the
    // bytes looked at.
    if (accepted) {
        const std::string_view whole = in_.NextRaw();
        accepted = whole == first;
        if (!accepted) first = whole;
    }
    // A zero byte in the first line is where a save or a copy broke off (a
    // file of zeros from its start, a header cut through), not a file of
    // another kind: it is refused as cut short below, with the copy's note.
    const bool zeroInFirstLine =
        text_.substr(0, text_.find_first_of("\r\n")).find('\0') != std::string_view::npos;
    if (!accepted && !zeroInFirstLine) {
        header = ShownHeader(first);
        if (desktop_)
            s_.host.MsgBox("Not a Valid Cal File (invalid header)", "Load Cal", MsgButtons::OK,
                           MsgIcon::Exclamation);
        return LoadOutcome::InvalidHeader;
    }
    if (accepted) header = std::string(first);
    statusFile_ = accepted && header == kStatusFileHeader;

    // Refused before anything is taken: a file cut short would otherwise load
    // the sections it still holds over the state in use and keep the rest,
    // and zeros would pass as unknown items.
    const std::string cutShort = CutShortReason(text_, &crew_);
    LoadScratch& saved = TakeLoadScratch(svc_, s_);
    try {
        if (!cutShort.empty()) {
            // Only a copy of a file of the kind this load reads.
            auto ofKind = [this](std::string_view copy) {
                return StateFileHeaderFirst(copy, desktop_);
            };
            const std::string note = file.empty() ? std::string() : BeforeSaveNote(file, ofKind);
            throw RuntimeError(ErrorNumber::Described, "", cutShort + note);
        }
        // A status file holds no point count: one saved with another plan
        // size would be read out of step, so it is refused before anything
        // is taken from it.
        if (statusFile_ && StatusPointCountMismatch(failure))
            throw RuntimeError(ErrorNumber::Described, "", failure);
        while (!in_.AtEnd()) {
            AskStop();
            std::string_view item = in_.NextRaw();
            if (IsSectionHeader(item)) {
                ReadSection(item);
            } else if (!desktop_ && item == kCalFileExtraHeader) {
                extra[0] = in_.Int32();
                extra[1] = in_.Int32();
            }
        }
        // Everything is read and checked before the dialogs, the status bar
        // and the instrument are told of it.
        CheckValues();
        OwnTermsAsBackup();
        if (desktop_)
            ApplyDesktop();
        else
            ApplyServer();
        return LoadOutcome::Loaded;
    } catch (const StopAsked&) {
        RestoreLoadScratch(saved, s_);
        if (stopped_) std::rethrow_exception(stopped_);
        return LoadOutcome::Stopped;
    } catch (const RuntimeError& e) {
        failure = e.description;
        // An item that is no value of its type is named by its line, as the
        // file's text stands.
        if (e.number == ErrorNumber::TypeMismatch || e.number == ErrorNumber::Overflow) {
            const std::string line = std::to_string(LineOfOffset(text_, in_.ItemOffset()));
            reason = "a value on line " + line + " cannot be read (" + failure + ")";
            failure += ", line " + line;
        } else if (e.number == ErrorNumber::Described) {
            reason = failure;
        } else {
            reason = "it holds a value that cannot be used (" + failure + ")";
        }
    } catch (const std::bad_alloc&) {
        // Not the file's fault: the library passes it on (its answer is
        // error 7, "Out of memory"), the desktop names it.
        outOfMemory = true;
        failure = "Out of memory";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    RestoreLoadScratch(saved, s_);
    if (outOfMemory && !desktop_) throw std::bad_alloc();

    if (!desktop_) {
        s_.host.MsgBox("Error reading last status data. Using default settings.",
                       "VNA Initialisation", MsgButtons::OK, MsgIcon::Information);
        // The message promises the defaults: give them.
        InitialiseDefaults(s_, svc_, AppFlavour::Server);
        return LoadOutcome::FailedReset;
    }
    s_.host.MsgBox("Not a Valid Cal File (" + failure + ")", "Load Cal", MsgButtons::OK,
                   MsgIcon::Exclamation);
    return LoadOutcome::Failed;
}

bool Reader::StatusPointCountMismatch(std::string& description) {
    ItemReader scan = in_;
    while (!scan.AtEnd())
        if (scan.NextRaw() == "[displaydata]") break;
    if (scan.AtEnd()) return false;
    long items = 0;
    while (!scan.AtEnd()) {
        std::string_view item = scan.NextRaw();
        if (IsSectionHeader(item) || item == "EOF") break;
        ++items;
    }
    // Per channel: units, three numbers, parameter, format, Active and
    // LimitsOn, then an upper and a lower limit per point.
    const long n = s_.sweepPlan.NumPoints;
    if (items == 4 * (8 + 2 * n)) return false;
    const long extra = items - 32;
    if (extra > 0 && extra % 8 == 0)
        description = "status file saved for " + std::to_string(extra / 8) + " points, " +
                      std::to_string(n) + " points in use";
    else
        description = "status file limit data damaged";
    return true;
}

} // namespace statefile

bool EndsWithLastLine(std::string_view text) {
    // Blanks, blank lines and the end-of-file byte (0x1A, Ctrl-Z, which some
    // editors add) may follow the last line.
    const std::size_t end = text.find_last_not_of(" \t\r\n\x1A");
    if (end == std::string_view::npos) return false;
    const std::size_t start = text.find_last_of("\r\n", end);
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    ItemReader last(text.substr(from, end + 1 - from));
    return last.NextRaw() == "EOF" && last.AtEnd();
}

bool StateFileHeaderFirst(std::string_view text, bool status) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    ItemReader first(text.substr(0, kHeaderScan));
    if (first.AtEnd()) return false;
    const std::string_view item = first.NextRaw();
    return item == kCalFileHeader || (status && item == kStatusFileHeader);
}

std::string CutShortReason(std::string_view text, WorkCrew* crew) {
    if (std::string zeros = ZeroBytesReason(text); !zeros.empty()) return zeros;
    if (!EndsWithLastLine(text)) return kCutShortFile;
    return TextCheckFailure(text, crew);
}

LoadOutcome ReadCalStatusFile(Session& session, AppServices& services, std::string_view contents,
                              AppFlavour flavour, const FileReadStop& stop,
                              const std::string& file) {
    statefile::Reader reader(session, services, contents, flavour, stop);
    reader.file = file;
    return reader.Run();
}

std::string ServerReadCalFile(Session& session, AppServices& services, const std::string& path,
                              bool& errFlag) {
    CalFileExtraValues ignored{};
    return ServerReadCalFile(session, services, path, errFlag, ignored);
}

std::string ServerReadCalFile(Session& session, AppServices& services, const std::string& path,
                              bool& errFlag, CalFileExtraValues& extra) {
    std::string text;
    std::string failure = ReadWholeFile(path, text);
    if (!failure.empty()) {
        // A file that cannot be opened fails like a damaged one.
        session.host.MsgBox("Error reading last status data. Using default settings.",
                            "VNA Initialisation", MsgButtons::OK, MsgIcon::Information);
        InitialiseDefaults(session, services, AppFlavour::Server);
        errFlag = true;
        return "OK";
    }
    return ServerReadCalText(session, services, text, errFlag, extra);
}

std::string ServerReadCalText(Session& session, AppServices& services, std::string_view text,
                              bool& errFlag, CalFileExtraValues& extra, const FileReadStop& stop,
                              std::string* reason) {
    statefile::Reader reader(session, services, text, AppFlavour::Server, stop);
    reader.extra = extra;
    LoadOutcome outcome = reader.Run();
    if (reason != nullptr) *reason = reader.reason;
    if (outcome == LoadOutcome::Loaded) extra = reader.extra;
    if (outcome == LoadOutcome::InvalidHeader) return "Error (type)" + reader.header;
    if (outcome == LoadOutcome::Stopped) return "Error";
    if (outcome != LoadOutcome::Loaded) errFlag = true;
    return "OK";
}

} // namespace vesk
