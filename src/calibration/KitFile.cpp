#include "calibration/KitFile.h"

#include "calibration/CalibrationStore.h"
#include "calibration/KitValues.h"
#include "core/Errors.h"
#include "core/FileValues.h"
#include "core/NumberText.h"
#include "core/records/CalKitState.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileRead.h"
#include "core/saveload/FileReplace.h"
#include "core/saveload/TextCheck.h"
#include "session/Session.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <unistd.h>

namespace vesk {

namespace {

constexpr const char* kSource = "CalKit";

[[noreturn]] void ThrowPastEnd() {
    throw RuntimeError(ErrorNumber::InputPastEnd, kSource, "Input past end of file");
}
[[noreturn]] void ThrowMismatch() {
    throw RuntimeError(ErrorNumber::TypeMismatch, kSource, "Type mismatch");
}

// A value beyond what it can mean (see core/FileValues.h).
void RequireSane(bool sane) {
    if (!sane)
        throw RuntimeError(ErrorNumber::InvalidPropertyValue, kSource, "Invalid property value");
}

// Takes a file's text apart into items: an item ends at a comma or a line
// end, a quoted item loses its quotes and may hold commas, an unquoted one
// loses the blanks around it. Line ends carry no meaning beyond ending an
// item, so records may be spread over lines in any way.
class KitItems {
public:
    // A byte order mark an editor put before the first line is no part of it.
    explicit KitItems(std::string_view text) : text_(text), pos_(ByteOrderMarkSize(text)) {}

    std::string_view Next() {
        if (!inLine_) SkipBlankLines();
        if (pos_ >= text_.size() && !inLine_) ThrowPastEnd();
        SkipBlanks();
        item_ = pos_;
        std::string_view item;
        if (pos_ < text_.size() && text_[pos_] == '"') {
            const std::size_t close = text_.find('"', pos_ + 1);
            const std::size_t end = close == std::string_view::npos ? text_.size() : close;
            item = text_.substr(pos_ + 1, end - pos_ - 1);
            pos_ = end;
            // Anything between the closing quote and the separator is dropped.
            while (pos_ < text_.size() && !IsSeparator(text_[pos_]))
                ++pos_;
        } else {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && !IsSeparator(text_[pos_]))
                ++pos_;
            item = Trim(text_.substr(start, pos_ - start));
        }
        // After a comma one more item follows on this line (empty when the
        // comma ends the line).
        inLine_ = pos_ < text_.size() && text_[pos_] == ',';
        if (inLine_)
            ++pos_;
        else
            SkipLineEnd();
        last_ = item;
        return item;
    }

    // Skips n lines unread, from where the reader stands; blank lines hold
    // no items and are not counted.
    void SkipLines(int n) {
        for (int i = 0; i < n; ++i) {
            SkipBlankLines();
            if (pos_ >= text_.size()) ThrowPastEnd();
            while (pos_ < text_.size() && !IsLineEnd(text_[pos_]))
                ++pos_;
            SkipLineEnd();
        }
        inLine_ = false;
    }

    // Where the item read last begins, and the item.
    std::size_t ItemOffset() const { return item_; }
    std::string_view LastItem() const { return last_; }
    // Where the reader stands: past the item read last and its line end.
    std::size_t Offset() const { return pos_; }

    // Whether nothing but blanks and line ends is left.
    bool AtEnd() const {
        return text_.find_first_not_of(" \t\r\n", pos_) == std::string_view::npos;
    }

    double Number() {
        const std::optional<double> v = ParseNumber(Next());
        if (!v) ThrowMismatch();
        return *v;
    }
    float Single() {
        const double v = Number();
        if (std::fabs(v) > FLT_MAX) throw RuntimeError::Overflow(kSource);
        return static_cast<float>(v);
    }
    bool Flag() { return FlagOf(Next()); }

    static bool FlagOf(std::string_view item) {
        auto equalsNoCase = [item](std::string_view word) {
            if (item.size() != word.size()) return false;
            for (std::size_t i = 0; i < word.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(item[i])) != word[i]) return false;
            return true;
        };
        // The automation library writes its flags as #TRUE# and #FALSE#.
        if (equalsNoCase("true") || equalsNoCase("#true#")) return true;
        if (equalsNoCase("false") || equalsNoCase("#false#")) return false;
        const std::optional<double> v = ParseNumber(item);
        if (!v) ThrowMismatch();
        return *v != 0;
    }

private:
    static bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
    static bool IsSeparator(char c) { return c == ',' || IsLineEnd(c); }
    static std::string_view Trim(std::string_view s) {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    }
    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
    }
    void SkipLineEnd() {
        if (pos_ < text_.size() && text_[pos_] == '\r') ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    }
    // Blank lines hold no items.
    void SkipBlankLines() {
        for (;;) {
            std::size_t p = pos_;
            while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t'))
                ++p;
            if (p >= text_.size()) pos_ = p;
            if (p >= text_.size() || !IsLineEnd(text_[p])) return;
            pos_ = p;
            SkipLineEnd();
        }
    }

    std::string_view text_;
    std::size_t pos_;
    std::size_t item_ = 0;
    std::string_view last_;
    bool inLine_ = false; // a comma ended the last item
};

// Whether `item` is the start of an item a writer writes, cut through: a
// flag's word or "EOF" cut short, or a number cut before its last digit
// (empty, "-", "1.", "1.5E-"). A whole word of another kind ("eof", "Yes")
// is not.
bool CutThroughItem(std::string_view item) {
    const auto startsNoCase = [item](std::string_view word) {
        if (item.size() >= word.size()) return false;
        for (std::size_t i = 0; i < item.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(item[i])) !=
                std::tolower(static_cast<unsigned char>(word[i])))
                return false;
        return true;
    };
    for (std::string_view word : {"True", "False", "#TRUE#", "#FALSE#"})
        if (startsNoCase(word)) return true;
    if (item.size() < 3 && std::string_view("EOF").starts_with(item)) return true;
    // A number's parts in their order, each optional: sign, digits, point,
    // digits, exponent mark, its sign, digits.
    std::size_t p = 0;
    const auto digits = [&] {
        while (p < item.size() && item[p] >= '0' && item[p] <= '9')
            ++p;
    };
    if (p < item.size() && (item[p] == '+' || item[p] == '-')) ++p;
    digits();
    if (p < item.size() && item[p] == '.') ++p;
    digits();
    if (p < item.size() && (item[p] == 'e' || item[p] == 'E')) {
        ++p;
        if (p < item.size() && (item[p] == '+' || item[p] == '-')) ++p;
        digits();
    }
    return p == item.size();
}

// Whether `rest`, what follows the items a reader takes of a kit whose
// short/open flag it read, is what a writer writes there cut short before
// "EOF" ends it: a start of the check's two lines and "EOF" (a copy or a
// save broken off, the check begun no longer able to tell the text from a
// mix of two). Where the items end in a table's number (`afterNumber`),
// which a cut may have left as a shorter one, so is nothing or a start of
// "EOF"; after a short/open flag "False", a whole word past which no reader
// reads, nothing is lost, and a kit ending there or in a start of the "EOF"
// an earlier build wrote next loads as ever. Anything else after the items
// (a line of the user's own in place of "EOF") is read past as ever.
bool EndsBeforeEof(std::string_view rest, bool afterNumber) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    const auto skipSpace = [&] {
        while (!rest.empty() && isSpace(rest.front()))
            rest.remove_prefix(1);
    };
    // Blanks, line ends and the end-of-file byte (0x1A) after the last line
    // are no part of it.
    const std::size_t last = rest.find_last_not_of(" \t\r\n\x1A");
    rest = last == std::string_view::npos ? std::string_view() : rest.substr(0, last + 1);
    skipSpace();
    constexpr std::string_view kEof = "EOF", kHeader = "\"[textcheck]\"";
    const auto cutOf = [](std::string_view text, std::string_view whole) {
        return text.size() < whole.size() && whole.starts_with(text);
    };
    if (rest.empty() || cutOf(rest, kEof)) return afterNumber;
    if (cutOf(rest, kHeader)) return true;
    if (!rest.starts_with(kHeader)) return false;
    rest.remove_prefix(kHeader.size());
    if (rest.empty()) return true;
    if (!isSpace(rest.front())) return false;
    skipSpace();
    // The values line, digits and a comma, whole or cut through.
    const std::size_t end = rest.find_first_not_of("0123456789,");
    const std::string_view values = rest.substr(0, end);
    if (std::count(values.begin(), values.end(), ',') > 1) return false;
    if (end == std::string_view::npos) return true;
    if (!isSpace(rest[end])) return false;
    rest.remove_prefix(end);
    skipSpace();
    return rest.empty() || cutOf(rest, kEof);
}

// A table frequency: MHz in the file, Hz in memory.
constexpr double kHzPerMHz = 1'000'000;

void ReadRows(KitItems& in, StandardTable& table) {
    for (StandardTableRow& r : table) {
        r.Freq = in.Number() * kHzPerMHz;
        r.Re = in.Single();
        r.Im = in.Single();
    }
}

void ReadThruRows(KitItems& in, ThruTable& table) {
    for (ThruTableRow& r : table) {
        r.Freq = in.Number() * kHzPerMHz;
        for (float& v : r.Values)
            v = in.Single();
    }
}

// A standard data file holds singles only: the frequency is scaled to Hz in
// single precision (6000.3 MHz is held to the nearest 512 Hz).
double SingleHz(KitItems& in) {
    return static_cast<float>(double(in.Single()) * kHzPerMHz);
}

class Line {
public:
    explicit Line(std::string& out) : out_(out) {}
    Line& Text(std::string_view t) {
        Sep();
        out_ += '"';
        for (char c : t)
            out_ += c == '"' ? '\'' : c;
        out_ += '"';
        return *this;
    }
    Line& Flag(bool v) { return Text(v ? "True" : "False"); }
    Line& Single(float v) {
        Sep();
        out_ += GeneralNumber(FileSingle(v));
        return *this;
    }
    Line& Double(double v) {
        Sep();
        out_ += GeneralNumber(FileDouble(v));
        return *this;
    }
    void End() {
        out_ += "\r\n";
        started_ = false;
    }

private:
    void Sep() {
        if (started_) out_ += ',';
        started_ = true;
    }
    std::string& out_;
    bool started_ = false;
};

void WriteRows(std::string& out, const StandardTable& table) {
    for (const StandardTableRow& r : table) {
        Line line(out);
        line.Double(r.Freq / kHzPerMHz).Single(r.Re).Single(r.Im).End();
    }
}

// A kit file's four tables of 201 rows are some 60 kB, a standard data
// file's one table less: 16 MiB is no kit or standard data file.
constexpr std::size_t kKitFileCap = std::size_t(16) << 20; // bytes

std::string ReadWholeFile(const std::string& path, const FileReadStop& stop) {
    std::string text;
    const FileReadOutcome read = ReadFileContents(path, text, kKitFileCap, stop);
    if (read.error != 0)
        throw RuntimeError(read.error == ENOENT ? ErrorNumber::FileNotFound
                                                : ErrorNumber::PathFileAccess,
                           kSource, DescribeReadFailure(path, read));
    return text;
}

} // namespace

std::string KitFileText(const KitFile& kit) {
    std::string out;
    Line(out).Text(kit.Name).End();
    Line(out).Flag(kit.Male).End();
    Line(out)
        .Single(kit.ShortOffset)
        .Double(kit.ShortDelay)
        .Single(kit.OpenOffset)
        .Double(kit.OpenDelay)
        .Double(kit.C0)
        .Double(kit.C1)
        .Double(kit.C2)
        .Double(kit.C3)
        .End();
    Line(out).Double(kit.L).End();
    Line(out).Double(kit.ShortLoss).Double(kit.OpenLoss).End();
    Line(out).Flag(kit.LoadData).End();
    if (kit.LoadData) WriteRows(out, kit.LoadTable);
    Line(out).Flag(kit.ThruData).End();
    if (kit.ThruData) {
        for (const ThruTableRow& r : kit.Thru) {
            Line line(out);
            line.Double(r.Freq / kHzPerMHz);
            for (float v : r.Values)
                line.Single(v);
            line.End();
        }
    }
    Line(out).Flag(kit.ShortOpenData).End();
    if (kit.ShortOpenData) {
        WriteRows(out, kit.ShortTable);
        WriteRows(out, kit.OpenTable);
    }
    // Every kit reader stops after the short/open block: the check between
    // it and "EOF" is read by none of them.
    const std::size_t checkAt = out.size();
    out += "EOF\r\n";
    InsertTextCheck(out, checkAt);
    return out;
}

namespace {

// The items of a kit file up to its short/open block, or the EOF that
// stands in for it.
void ReadKitItems(KitItems& in, KitFile& kit, ThruBlock thru) {
    kit.Name = std::string(in.Next());
    kit.Male = in.Flag();
    kit.ShortOffset = in.Single();
    kit.ShortDelay = in.Number();
    kit.OpenOffset = in.Single();
    kit.OpenDelay = in.Number();
    kit.C0 = in.Number();
    kit.C1 = in.Number();
    kit.C2 = in.Number();
    kit.C3 = in.Number();
    kit.L = in.Number();
    kit.ShortLoss = in.Number();
    kit.OpenLoss = in.Number();
    kit.LoadData = in.Flag();
    if (kit.LoadData) ReadRows(in, kit.LoadTable);
    const bool thruFlag = in.Flag();
    if (thruFlag && thru == ThruBlock::Read) {
        kit.ThruData = true;
        ReadThruRows(in, kit.Thru);
    } else if (thruFlag) {
        in.SkipLines(kStandardTableRows);
    }
    const std::string_view next = in.Next();
    if (next != "EOF") {
        kit.ShortOpenFlagRead = true;
        kit.ShortOpenData = KitItems::FlagOf(next);
        if (kit.ShortOpenData) {
            ReadRows(in, kit.ShortTable);
            ReadRows(in, kit.OpenTable);
        }
    }
}

} // namespace

KitFile ParseKitFile(std::string_view text, ThruBlock thru) {
    // Zeros would read as items of a table; no kit file holds one.
    if (const std::string zeros = ZeroBytesReason(text); !zeros.empty())
        throw RuntimeError(ErrorNumber::InputPastEnd, kSource, zeros);
    // The start of one save's text and the rest of another's; refused before
    // its items are named, unless the text is plainly cut short.
    const std::string mixed = TextCheckFailure(text);
    KitItems in(text);
    KitFile kit;
    try {
        ReadKitItems(in, kit, thru);
    } catch (const RuntimeError& e) {
        if (!mixed.empty()) throw RuntimeError(ErrorNumber::InputPastEnd, kSource, mixed);
        // Where an interrupted copy ended: an item missing, or the file's
        // last item cut through (a flag or a number cut short reads as
        // another type), with no line end after it, or with one after the
        // start of what a writer writes ("Tr", "-", "1.5E-", "EO").
        const bool cutThrough =
            e.number == ErrorNumber::TypeMismatch && in.AtEnd() && !text.empty() &&
            ((text.back() != '\n' && text.back() != '\r') || CutThroughItem(in.LastItem()));
        if (e.number == ErrorNumber::InputPastEnd || cutThrough)
            throw RuntimeError(ErrorNumber::InputPastEnd, kSource, kCutShortFile);
        // An item that is no value of its type, named by its line.
        if (e.number == ErrorNumber::TypeMismatch || e.number == ErrorNumber::Overflow)
            throw RuntimeError(e.number, kSource,
                               e.description + " (line " +
                                   std::to_string(LineOfOffset(text, in.ItemOffset())) + ")");
        throw;
    }
    // Every writer ends a kit with "EOF"; EndsBeforeEof says where a kit
    // without it has been cut short. A kit whose "EOF" stands in for the
    // short/open block has it.
    if (kit.ShortOpenFlagRead && EndsBeforeEof(text.substr(in.Offset()), kit.ShortOpenData))
        throw RuntimeError(ErrorNumber::InputPastEnd, kSource, kCutShortFile);
    if (!mixed.empty()) throw RuntimeError(ErrorNumber::InputPastEnd, kSource, mixed);
    RequireSane(SaneSingle(kit.ShortOffset) && SaneSingle(kit.OpenOffset));
    for (double v : {kit.ShortDelay, kit.OpenDelay, kit.C0, kit.C1, kit.C2, kit.C3, kit.L,
                     kit.ShortLoss, kit.OpenLoss})
        RequireSane(SaneDouble(v));
    // Tables not carried stay zero, which passes.
    RequireSane(SaneTable(kit.LoadTable) && SaneTable(kit.Thru) && SaneTable(kit.ShortTable) &&
                SaneTable(kit.OpenTable));
    return kit;
}

KitFile ReadKitFile(const std::string& path, ThruBlock thru, const FileReadStop& stop) {
    const std::string text = ReadWholeFile(path, stop);
    try {
        return ParseKitFile(text, thru);
    } catch (const RuntimeError& e) {
        // Cut short: where an interrupted save left the kit it replaced.
        if (e.number != ErrorNumber::InputPastEnd) throw;
        // Only a copy that reads as a kit: another file at a copy's name is not one.
        const std::string note = BeforeSaveNote(path, [thru](std::string_view copy) {
            try {
                ParseKitFile(copy, thru);
                return true;
            } catch (const RuntimeError&) {
                return false;
            }
        });
        throw RuntimeError(e.number, e.source, e.description + note);
    }
}

void WriteKitFile(const std::string& path, const KitFile& kit) {
    // A failure half-way leaves the old kit whole.
    const SaveOutcome saved = ReplaceFileContents(path, KitFileText(kit));
    const int err = saved.error;
    if (err == 0) return;
    const bool full = err == ENOSPC || err == EDQUOT;
    // A kit being written in place may be damaged: that is said, with the file.
    const std::string text = full || saved.inPlace ? DescribeSaveFailure(saved)
                                                   : "Cannot write " + ShownFileName(saved.file) +
                                                         ": Path/File access error";
    throw RuntimeError(full ? ErrorNumber::DiskFull : ErrorNumber::PathFileAccess, kSource, text);
}

namespace {

void ReadStandardRow(KitItems& in, StandardTableRow& r) {
    r.Freq = SingleHz(in);
    r.Re = in.Single();
    r.Im = in.Single();
}

void ReadThruRow(KitItems& in, ThruTableRow& r) {
    r.Freq = SingleHz(in);
    for (float& v : r.Values)
        v = in.Single();
}

// Why a data file's text failed to read as a table, `rows` of its rows read
// whole: where it stands, then what such a file holds (`form`).
std::string DataFileFailure(std::string_view text, const KitItems& in, std::size_t rows,
                            const RuntimeError& e, const char* form) {
    const auto lineOf = [&](std::size_t offset) {
        return "line " + std::to_string(LineOfOffset(text, offset));
    };
    std::string where;
    if (e.number == ErrorNumber::InputPastEnd) {
        const std::size_t last = text.find_last_not_of(" \t\r\n");
        where = "the file ends after " + std::to_string(rows) + " of its " +
                std::to_string(kStandardTableRows) + " rows (" +
                lineOf(last == std::string_view::npos ? 0 : last) + ")";
    } else if (e.number == ErrorNumber::TypeMismatch || e.number == ErrorNumber::Overflow) {
        constexpr std::size_t kShown = 20; // characters of a bad item shown
        std::string_view item = text.substr(std::min(in.ItemOffset(), text.size()));
        item = item.substr(0, item.find_first_of(",\r\n"));
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.remove_suffix(1);
        std::string shown =
            "\"" + PrintableText(item.substr(0, kShown)) + (item.size() > kShown ? "...\"" : "\"");
        where = shown +
                (e.number == ErrorNumber::TypeMismatch ? " is not a number ("
                                                       : " is beyond a 32-bit float (") +
                lineOf(in.ItemOffset()) + ")";
    } else {
        where = "its frequencies do not rise from row to row, or a value lies beyond " +
                GeneralNumber(kFileSingleLimit) + " in size (" + e.description + ")";
    }
    return where + "; " + form;
}

// The rows of a standard or thru data file. With `form`, what such a file
// holds, a failure names where it stands and the form; without it, it
// carries the run-time error's own words.
template <class Table, class ReadRow>
Table ParseDataTable(std::string_view text, const char* form, ReadRow readRow) {
    KitItems in(text);
    Table table{};
    std::size_t rows = 0;
    try {
        for (auto& r : table) {
            readRow(in, r);
            ++rows;
        }
        RequireSane(SaneTable(table));
    } catch (const RuntimeError& e) {
        if (form == nullptr) throw;
        throw RuntimeError(e.number, kSource, DataFileFailure(text, in, rows, e, form));
    }
    return table;
}

} // namespace

StandardTable ParseStandardData(std::string_view text) {
    return ParseDataTable<StandardTable>(text, nullptr, ReadStandardRow);
}

ThruTable ParseThruData(std::string_view text) {
    return ParseDataTable<ThruTable>(text, nullptr, ReadThruRow);
}

StandardTable ReadStandardDataFile(const std::string& path, const FileReadStop& stop) {
    return ParseStandardData(ReadWholeFile(path, stop));
}

ThruTable ReadThruDataFile(const std::string& path, const FileReadStop& stop) {
    return ParseThruData(ReadWholeFile(path, stop));
}

StandardTable ReadLoadDataFileNamingFaults(const std::string& path, const FileReadStop& stop) {
    return ParseDataTable<StandardTable>(ReadWholeFile(path, stop), kLoadDataForm, ReadStandardRow);
}

ThruTable ReadThruDataFileNamingFaults(const std::string& path, const FileReadStop& stop) {
    return ParseDataTable<ThruTable>(ReadWholeFile(path, stop), kThruDataForm, ReadThruRow);
}

void ApplyKitFileToPort(const KitFile& kit, CalKitPortData& port) {
    // Derive first so that a failure leaves the port untouched.
    std::optional<float> shortOffset, openOffset;
    const bool shortOpen = kit.ShortOpenFlagRead && kit.ShortOpenData;
    if (shortOpen) {
        shortOffset = ShortOffsetFromTable(kit.ShortTable);
        openOffset = OpenOffsetFromTable(kit.OpenTable);
        if (!shortOffset || !openOffset) throw RuntimeError::DivisionByZero(kSource);
    }
    port.KitName = kit.Name;
    port.KitMale = kit.Male;
    port.ShortOffset = kit.ShortOffset;
    port.ShortDelay = kit.ShortDelay;
    port.OpenOffset = kit.OpenOffset;
    port.OpenDelay = kit.OpenDelay;
    port.C0 = kit.C0;
    port.C1 = kit.C1;
    port.C2 = kit.C2;
    port.C3 = kit.C3;
    port.ShortL = kit.L;
    port.ShortLoss = kit.ShortLoss;
    port.OpenLoss = kit.OpenLoss;
    port.LoadDataOn = kit.LoadData;
    if (kit.LoadData) {
        port.LoadTable = kit.LoadTable;
        port.LoadDataAvail = true;
    }
    port.ShortOpenDataOn = false;
    if (kit.ShortOpenFlagRead) port.ShortOpenDataAvail = kit.ShortOpenData;
    if (shortOpen) {
        port.ShortTable = kit.ShortTable;
        port.OpenTable = kit.OpenTable;
        port.ShortOpenDataOn = true;
        port.ShortOffset = *shortOffset;
        port.OpenOffset = *openOffset;
        port.ShortLoss = port.OpenLoss = port.ShortL = 0;
        port.C0 = port.C1 = port.C2 = port.C3 = 0;
    }
}

bool LoadKitIntoPort(Session& session, int port, const std::string& path) {
    const bool port1 = port == 1;
    try {
        const KitFile kit = ReadKitFile(path, port1 ? ThruBlock::Read : ThruBlock::Skip);
        CalKitPortData next = session.calKit.Port[port1 ? 1 : 2];
        ApplyKitFileToPort(kit, next);
        session.calKit.Port[port1 ? 1 : 2] = std::move(next);
        if (port1) {
            session.calKit.ThruDataOn = kit.ThruData;
            if (kit.ThruData) session.calKit.ThruTable = kit.Thru;
        }
        return true;
    } catch (const RuntimeError& e) {
        session.host.MsgBox(e.description,
                            port1 ? "Check kit data. P1 Load kit" : "Check kit data. P2 Load kit",
                            MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
}

} // namespace vesk
