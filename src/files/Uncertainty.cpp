/*
 * Reads measurement-uncertainty tables from text files and answers lookups against them. LoadFile
 * asks the host for a file name, reads the text with a 16 MiB cap and hands it to
 * ReadUncertaintyText. That function walks the items with UncertaintyItems, reads each block
 * through ReadBlock, and stores the blocks from index 1 in either the instrument tables or the
 * reference tables. File names and button highlights are set only after the whole text has been
 * read. The four public lookups pass one table and its count to Lookup, which takes the first
 * block whose frequency and dB ranges hold the point.
 */
#include "files/Uncertainty.h"

#include "files/FileIo.h"

#include "core/Complex.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/FilesState.h"
#include "session/Session.h"

#include <cmath>
#include <string>

namespace vesk {

namespace {

// Shown for any UncertaintyFormatError, with an empty caption and no icon; other errors show their
// own description.
constexpr const char* kFormatMessage =
    "Error reading uncertainty file. Check file content. Unable to continue.";

// Items of the program's comma-separated input: leading blanks skipped; a
// text item ends at a comma or a line end, a number also at a blank.
class UncertaintyItems {
public:
    explicit UncertaintyItems(std::string_view text) : text_(text) {}

    // True when nothing but blanks and line ends is left.
    bool AtEnd() {
        // Unlike Text and Number, this also passes over line ends, so empty lines between blocks
        // are skipped here.
        while (pos_ < text_.size() && IsSpace(text_[pos_]))
            ++pos_;
        return pos_ >= text_.size();
    }

    std::string Text() {
        SkipBlanks();
        // This is how a block cut short by the end of the text fails: the RuntimeError reaches
        // LoadFile's second handler.
        if (pos_ >= text_.size()) throw PastEnd();
        const std::size_t start = pos_;
        while (pos_ < text_.size() && !IsEnd(text_[pos_]))
            ++pos_;
        std::string item(text_.substr(start, pos_ - start));
        // Trailing blanks are trimmed so that "[FREQ]  ," still matches its tag.
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t'))
            item.pop_back();
        ConsumeTerminator();
        return item;
    }

    double Number() {
        SkipBlanks();
        if (pos_ >= text_.size()) throw PastEnd();
        const std::size_t start = pos_;
        // A blank also ends a number, so "1.5 2" gives 1.5 and then 2, and "1.5  ,2" gives the
        // same two values once the blanks and the comma are consumed.
        while (pos_ < text_.size() && !IsEnd(text_[pos_]) && text_[pos_] != ' ' &&
               text_[pos_] != '\t')
            ++pos_;
        const double v = Val(text_.substr(start, pos_ - start));
        SkipBlanks();
        ConsumeTerminator();
        return v;
    }

private:
    static RuntimeError PastEnd() {
        return {ErrorNumber::InputPastEnd, "CompareData", "Input past end of file"};
    }
    static bool IsEnd(char c) { return c == ',' || c == '\r' || c == '\n'; }
    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    void SkipBlanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
    }
    void ConsumeTerminator() {
        if (pos_ >= text_.size()) return;
        // CR LF counts as one terminator; a lone CR or LF also ends the item.
        if (text_[pos_] == '\r') {
            ++pos_;
            if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        } else if (text_[pos_] == ',' || text_[pos_] == '\n') {
            ++pos_;
        }
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

void ExpectTag(UncertaintyItems& items, const char* tag) {
    if (items.Text() != tag) throw UncertaintyFormatError{};
}

UncertaintyRecord ReadBlock(UncertaintyItems& items) {
    UncertaintyRecord r;
    // The tags and values come in a fixed order. For example,
    // "[RANGEDB],-40,0,[FREQ],1,1000,[MAGDB],0.1,[PHASE],1" gives -40 to 0 dB, 1e6 to 1e9 Hz, UMag
    // 0.1 and UPh 1.
    ExpectTag(items, "[RANGEDB]");
    r.RangeLoDb = static_cast<float>(items.Number());
    r.RangeHiDb = static_cast<float>(items.Number());
    ExpectTag(items, "[FREQ]");
    // The file gives MHz and the table holds Hz.
    r.FreqMinHz = items.Number() * 1e6;
    r.FreqMaxHz = items.Number() * 1e6;
    ExpectTag(items, "[MAGDB]");
    // Read as text because the item is either the tag [POLY] or the fixed magnitude uncertainty
    // itself, converted with Val below.
    const std::string mag = items.Text();
    r.IsPoly = mag == "[POLY]";
    if (r.IsPoly)
        for (float& c : r.MagCoef)
            c = static_cast<float>(items.Number());
    else
        r.UMag = static_cast<float>(Val(mag));
    ExpectTag(items, "[PHASE]");
    if (r.IsPoly)
        for (float& d : r.PhCoef)
            d = static_cast<float>(items.Number());
    else
        r.UPh = static_cast<float>(items.Number());
    return r;
}

void Lookup(const UncertaintyTables::Table& table, int count, double f, double re, double im,
            float& uMag, float& uPh) {
    // These values are returned when no block holds the point.
    uMag = 200;
    uPh = 360;
    // Entries are 1-based. The count is also capped at kMaxBlocks, so a stored count larger than
    // the table is never read past.
    for (int i = 1; i <= count && i <= UncertaintyTables::kMaxBlocks; ++i) {
        const UncertaintyRecord& r = table[std::size_t(i)];
        // Bounds are included. The first matching block wins, so the order of blocks in the file
        // sets their priority.
        if (f < r.FreqMinHz || f > r.FreqMaxHz) continue;
        const float x = static_cast<float>(LogMagDb(re, im));
        if (x < r.RangeLoDb || x > r.RangeHiDb) continue;
        if (r.IsPoly) {
            // The curve is quadratic in the dB level, with the linear term on |x|. For example, x
            // = -20 with coefficients 0.1, 0.01 and 0.001 gives 0.1 + 0.2 + 0.4 = 0.7.
            const float ax = std::fabs(x), x2 = x * x;
            uMag = r.MagCoef[0] + r.MagCoef[1] * ax + r.MagCoef[2] * x2;
            uPh = r.PhCoef[0] + r.PhCoef[1] * ax + r.PhCoef[2] * x2;
        } else {
            uMag = r.UMag;
            uPh = r.UPh;
        }
        return;
    }
}

void LoadFile(Session& s, UncertaintyKind kind) {
    UncertaintyTables& t = s.files.Uncertainty;
    const bool instrument = kind == UncertaintyKind::Instrument;
    const char* caption = instrument ? "Load uncertainty" : "Load Ref uncertainty";
    const std::string name =
        s.host.OpenFileDialog(caption, kUncertaintyFilter, 2, s.paths.CalKitDir);
    // An empty name leaves the tables, names and captions as they were.
    if (name.empty()) return;
    try {
        // A table of a few hundred lines is some kB: 16 MiB is no such table.
        constexpr std::size_t kTableCap = std::size_t(16) << 20; // bytes
        const std::string text = ReadTextFile(name, kTableCap);
        std::string& shownName = instrument ? t.InstFileName : t.RefFileName;
        if (instrument) {
            // The instrument table is marked unloaded before parsing, so a parse that throws
            // leaves it unloaded.
            t.InstTableLoaded = false;
            t.Command1Caption = "Select file holding data";
        }
        // A file read in part is no file loaded: its blocks stay, its name does not.
        shownName.clear();
        ReadUncertaintyText(text, t, kind);
        (instrument ? t.Command1Highlighted : t.Command2Highlighted) = true;
        if (instrument) t.InstTableLoaded = true;
        // Only the part after the last '/' is shown, so "/cal/kit1.dat" shows "kit1.dat".
        const std::size_t slash = name.find_last_of('/');
        shownName = slash == std::string::npos ? name : name.substr(slash + 1);
    } catch (const UncertaintyFormatError&) {
        s.host.MsgBox(kFormatMessage, "", MsgButtons::OK, MsgIcon::None);
    } catch (const RuntimeError& e) {
        s.host.MsgBox(e.description, caption, MsgButtons::OK, MsgIcon::Exclamation);
    }
}

} // namespace

// Items other than the two block tags are skipped one at a time, so stray text between blocks is
// ignored. Each count is set right after its block is stored, so a later throw leaves every count
// matching the blocks actually written. Entries left from an earlier, longer file remain in the
// table beyond the new count, but lookups never reach them.
void ReadUncertaintyText(std::string_view text, UncertaintyTables& t, UncertaintyKind kind) {
    const bool instrument = kind == UncertaintyKind::Instrument;
    UncertaintyTables::Table& refl = instrument ? t.InstReflTable : t.RefReflTable;
    UncertaintyTables::Table& trans = instrument ? t.InstTransTable : t.RefTransTable;
    std::int16_t& reflCount = instrument ? t.InstReflCount : t.RefReflCount;
    std::int16_t& transCount = instrument ? t.InstTransCount : t.RefTransCount;
    int nextRefl = 1, nextTrans = 1;
    UncertaintyItems items(text);
    while (!items.AtEnd()) {
        const std::string item = items.Text();
        const bool isRefl = item == "[REFLECTION]";
        if (!isRefl && item != "[TRANSMISSION]") continue;
        const UncertaintyRecord r = ReadBlock(items);
        int& next = isRefl ? nextRefl : nextTrans;
        // The check runs before the store, so the table is never written past kMaxBlocks.
        if (next > UncertaintyTables::kMaxBlocks)
            throw RuntimeError(ErrorNumber::SubscriptOutOfRange, "CompareData",
                               "Subscript out of range");
        (isRefl ? refl : trans)[std::size_t(next)] = r;
        (isRefl ? reflCount : transCount) = static_cast<std::int16_t>(next);
        ++next;
    }
}

void LoadUncertainty(Session& s) {
    LoadFile(s, UncertaintyKind::Instrument);
}

void LoadRefUncertainty(Session& s) {
    LoadFile(s, UncertaintyKind::Reference);
}

// Each of the four lookups only picks one table and its count for Lookup.
void InstReflUncert(const UncertaintyTables& t, double f, double re, double im, float& uMag,
                    float& uPh) {
    Lookup(t.InstReflTable, t.InstReflCount, f, re, im, uMag, uPh);
}

void InstTransUncert(const UncertaintyTables& t, double f, double re, double im, float& uMag,
                     float& uPh) {
    Lookup(t.InstTransTable, t.InstTransCount, f, re, im, uMag, uPh);
}

void RefReflUncert(const UncertaintyTables& t, double f, double re, double im, float& uMag,
                   float& uPh) {
    Lookup(t.RefReflTable, t.RefReflCount, f, re, im, uMag, uPh);
}

void RefTransUncert(const UncertaintyTables& t, double f, double re, double im, float& uMag,
                    float& uPh) {
    Lookup(t.RefTransTable, t.RefTransCount, f, re, im, uMag, uPh);
}

} // namespace vesk
