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
#include <vector>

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

// The items of a row: MHz, real, imaginary; MHz and S11, S21, S12, S22 as
// real and imaginary parts.
constexpr std::size_t kStandardRowValues = 3, kThruRowValues = 9;

// Each reads one record and returns where its first item begins.
std::size_t ReadStandardRow(KitItems& in, StandardTableRow& r) {
    r.Freq = SingleHz(in);
    const std::size_t at = in.ItemOffset();
    r.Re = in.Single();
    r.Im = in.Single();
    return at;
}

std::size_t ReadThruRow(KitItems& in, ThruTableRow& r) {
    r.Freq = SingleHz(in);
    const std::size_t at = in.ItemOffset();
    for (float& v : r.Values)
        v = in.Single();
    return at;
}

// The values of a row but its frequency.
bool SaneValues(const StandardTableRow& r) {
    return SaneSingle(r.Re) && SaneSingle(r.Im);
}
bool SaneValues(const ThruTableRow& r) {
    return std::all_of(r.Values.begin(), r.Values.end(), [](float v) { return SaneSingle(v); });
}

// How a data file's text is laid out in lines: the items on each line that
// holds any (lines ended by LF, CR LF or CR as LineOfOffset counts them),
// with the line's number and where it begins.
struct LineItems {
    long line;
    std::size_t offset;
    std::size_t items;
};

std::vector<LineItems> ItemsPerLine(std::string_view text) {
    std::vector<LineItems> out;
    long line = 1;
    std::size_t begin = ByteOrderMarkSize(text);
    while (begin <= text.size()) {
        std::size_t end = begin;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const std::string_view body = text.substr(begin, end - begin);
        if (body.find_first_not_of(" \t\x1A") != std::string_view::npos)
            out.push_back(
                {line, begin, std::size_t(std::count(body.begin(), body.end(), ',')) + 1});
        if (end >= text.size()) break;
        end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
        begin = end;
        ++line;
    }
    return out;
}

// A file laid out a row to a line (most of its lines hold one row's
// `values`) whose line before `before` holds another count: a value missing
// or one too many there. Empty when the file is laid out otherwise, as its
// items may be (all on one line, one to a line), or every line holds a row.
std::string LineOfAnotherCount(std::string_view text, std::size_t before, std::size_t values) {
    const std::vector<LineItems> lines = ItemsPerLine(text);
    const auto whole = std::count_if(lines.begin(), lines.end(),
                                     [values](const LineItems& l) { return l.items == values; });
    if (2 * std::size_t(whole) <= lines.size()) return {};
    for (const LineItems& l : lines) {
        if (l.offset >= before) break;
        if (l.items != values)
            return "line " + std::to_string(l.line) + " holds " + std::to_string(l.items) +
                   (l.items == 1 ? " value" : " values") + " where a row holds " +
                   std::to_string(values);
    }
    return {};
}

// Whether the line that begins `line` holds `values` items, each a number.
bool IsRowOfValues(std::string_view line, std::size_t values) {
    line = line.substr(0, line.find_first_of("\r\n"));
    for (std::size_t k = 0; k < values; ++k) {
        const std::size_t comma = line.find(',');
        if ((comma == std::string_view::npos) != (k + 1 == values)) return false;
        std::string_view item = line.substr(0, comma);
        const std::size_t begin = item.find_first_not_of(" \t\x1A");
        const std::size_t end = item.find_last_not_of(" \t\x1A");
        if (begin == std::string_view::npos || !ParseNumber(item.substr(begin, end - begin + 1)))
            return false;
        line.remove_prefix(comma == std::string_view::npos ? line.size() : comma + 1);
    }
    return true;
}

// The item read last, quoted as it stands (its first 20 characters).
std::string QuotedItem(std::string_view text, const KitItems& in) {
    constexpr std::size_t kShown = 20; // characters of a bad item shown
    std::string_view item = text.substr(std::min(in.ItemOffset(), text.size()));
    item = item.substr(0, item.find_first_of(",\r\n"));
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
        item.remove_suffix(1);
    return "\"" + PrintableText(item.substr(0, kShown)) + (item.size() > kShown ? "...\"" : "\"");
}

// The rows of a standard or thru data file. Without `form` (what such a
// file holds) a failure carries the run-time error's own words, and what
// follows the 201st row is not read. With it, a failure names where it
// stands and the form, and the file holds its 201 rows and no more: after
// them text that is no row ("EOF", a comment) is passed over, `after`
// saying what was, but values are refused (the rows going on).
template <class Table, std::size_t kValues, class ReadRow>
Table ParseDataTable(std::string_view text, const char* form, ReadRow readRow,
                     std::string* after = nullptr) {
    KitItems in(text);
    Table table{};
    std::array<std::size_t, kStandardTableRows> rowAt{};
    std::size_t rows = 0;
    const auto lineOf = [&](std::size_t offset) {
        return "line " + std::to_string(LineOfOffset(text, offset));
    };
    const auto refuse = [&](const RuntimeError& e, std::size_t before, const std::string& where) {
        const std::string line = LineOfAnotherCount(text, before, kValues);
        throw RuntimeError(e.number, kSource, (line.empty() ? where : line) + "; " + form);
    };
    try {
        for (auto& r : table) {
            const std::size_t at = readRow(in, r);
            rowAt[rows++] = at;
        }
        RequireSane(SaneTable(table));
    } catch (const RuntimeError& e) {
        if (form == nullptr) throw;
        if (e.number == ErrorNumber::TypeMismatch || e.number == ErrorNumber::Overflow) {
            const std::string item = QuotedItem(text, in);
            throw RuntimeError(e.number, kSource,
                               (item == "\"\"" ? std::string("a value is missing")
                                               : item + (e.number == ErrorNumber::TypeMismatch
                                                             ? " is not a number"
                                                             : " is beyond a 32-bit float")) +
                                   " (" + lineOf(in.ItemOffset()) + "); " + form);
        }
        if (e.number == ErrorNumber::InputPastEnd) {
            const std::size_t last = text.find_last_not_of(" \t\r\n\x1A");
            refuse(e, text.size(),
                   "the file ends after " + std::to_string(rows) + " of its " +
                       std::to_string(kStandardTableRows) + " rows (" +
                       lineOf(last == std::string_view::npos ? 0 : last) + ")");
        }
        // The first row that breaks what a table may hold (core/FileValues.h).
        for (std::size_t k = 0; k < table.size(); ++k) {
            const double f = table[k].Freq;
            std::string why;
            const auto mhz = [](double hz) {
                return GeneralNumber(float(hz / kHzPerMHz)) + " MHz";
            };
            if (!(f >= 0 && f <= kMaxTableHz))
                why = "its frequency, " + mhz(f) + ", is not 0 to " + mhz(kMaxTableHz);
            else if (!SaneValues(table[k]))
                why = "a value lies beyond " + GeneralNumber(kFileSingleLimit) + " in size";
            else if (k > 0 && !(f - table[k - 1].Freq >= kMinTableStepHz))
                why = "its frequency, " + mhz(f) + ", is not above that of the row before, " +
                      mhz(table[k - 1].Freq) + " (the frequencies rise from row to row)";
            if (!why.empty())
                refuse(e, rowAt[k] + 1,
                       "row " + std::to_string(k + 1) + " (" + lineOf(rowAt[k]) + "): " + why);
        }
        throw RuntimeError(e.number, kSource, e.description + "; " + form);
    }
    // Values after the 201st row would be more rows of the same table, cut
    // off: the file is not what a script meant to give. Text there that is
    // no row (an "EOF" line, a comment) ends the rows, as a kit file's EOF
    // ends its tables: it is passed over and named, unless rows follow it.
    // Blanks, line ends and an end-of-file byte (0x1A) are no part of a file.
    const auto more = [&] {
        return text.find_first_not_of(" \t\r\n\x1A", in.Offset()) != std::string_view::npos;
    };
    if (form != nullptr && more()) {
        std::size_t extra = 0, firstAt = 0;
        bool numbers = true;
        while (more() && numbers) {
            numbers = ParseNumber(in.Next()).has_value();
            if (extra++ == 0) firstAt = in.ItemOffset();
        }
        const RuntimeError refused(ErrorNumber::TypeMismatch, kSource, "");
        const std::string rowsText = std::to_string(kStandardTableRows) + " rows";
        if (extra == 1 && !numbers) {
            const std::string item = QuotedItem(text, in);
            const long first = LineOfOffset(text, firstAt);
            long last = first;
            for (const LineItems& l : ItemsPerLine(text)) {
                if (l.line <= first) continue;
                last = l.line;
                if (l.items == kValues && IsRowOfValues(text.substr(l.offset), kValues))
                    refuse(refused, firstAt,
                           "rows go on after its " + rowsText + " and " + item + " (" +
                               lineOf(firstAt) + "): a row on line " + std::to_string(l.line));
            }
            if (after != nullptr)
                *after = "the text after its " + rowsText + " is not read: " + item + " (" +
                         (last == first
                              ? "line " + std::to_string(first)
                              : "lines " + std::to_string(first) + " to " + std::to_string(last)) +
                         ")";
            return table;
        }
        const std::string what = numbers && extra % kValues == 0
                                     ? "the file holds " +
                                           std::to_string(kStandardTableRows + extra / kValues) +
                                           " rows, not " + std::to_string(kStandardTableRows)
                                     : "more follows its " + rowsText;
        refuse(refused, firstAt,
               what + " (row " + std::to_string(kStandardTableRows + 1) + " on " + lineOf(firstAt) +
                   ")");
    }
    return table;
}

} // namespace

StandardTable ParseStandardData(std::string_view text) {
    return ParseDataTable<StandardTable, kStandardRowValues>(text, nullptr, ReadStandardRow);
}

ThruTable ParseThruData(std::string_view text) {
    return ParseDataTable<ThruTable, kThruRowValues>(text, nullptr, ReadThruRow);
}

StandardTable ReadStandardDataFile(const std::string& path, const FileReadStop& stop) {
    return ParseStandardData(ReadWholeFile(path, stop));
}

ThruTable ReadThruDataFile(const std::string& path, const FileReadStop& stop) {
    return ParseThruData(ReadWholeFile(path, stop));
}

StandardTable ParseLoadDataNamingFaults(std::string_view text, std::string* after) {
    return ParseDataTable<StandardTable, kStandardRowValues>(text, kLoadDataForm, ReadStandardRow,
                                                             after);
}

ThruTable ParseThruDataNamingFaults(std::string_view text, std::string* after) {
    return ParseDataTable<ThruTable, kThruRowValues>(text, kThruDataForm, ReadThruRow, after);
}

StandardTable ReadLoadDataFileNamingFaults(const std::string& path, const FileReadStop& stop,
                                           std::string* after) {
    return ParseLoadDataNamingFaults(ReadWholeFile(path, stop), after);
}

ThruTable ReadThruDataFileNamingFaults(const std::string& path, const FileReadStop& stop,
                                       std::string* after) {
    return ParseThruDataNamingFaults(ReadWholeFile(path, stop), after);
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
