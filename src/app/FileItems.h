#pragma once

// The item syntax of the calibration and status files: comma-separated items,
// texts and flags in double quotes, numbers in plain decimal with a point,
// every line ended by CR LF. FileLineWriter builds such text; ItemReader takes
// it apart again as a stream of items in which line breaks carry no meaning.

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// The run-time errors a damaged file raises while it is read, with their
// usual descriptions.
[[noreturn]] void ThrowTypeMismatch();
[[noreturn]] void ThrowInputPastEnd();
[[noreturn]] void ThrowInvalidPropertyValue();
[[noreturn]] void ThrowSubscriptOutOfRange();

// Builds the text of a file. The text goes into `out` as it is written; the
// writer keeps spare room at its end while it works and trims it when it is
// destroyed (or at Finish).
class FileLineWriter {
public:
    explicit FileLineWriter(std::string& out);
    ~FileLineWriter() { Finish(); }
    FileLineWriter(const FileLineWriter&) = delete;
    FileLineWriter& operator=(const FileLineWriter&) = delete;

    // A text item, quoted. The text must not hold a double quote (entry
    // points keep them out); one that does is written with the quote
    // replaced by an apostrophe so the file still reads back.
    FileLineWriter& Text(std::string_view text);
    // "True" or "False".
    FileLineWriter& Flag(bool value);
    FileLineWriter& Int(long long value);
    // A single: at most 7 significant digits. Numbers are kept within what
    // the readers accept (core/FileValues.h: beyond it the nearer limit).
    FileLineWriter& Single(float value);
    // A double: at most 15 significant digits, kept within the same.
    FileLineWriter& Double(double value);
    // Ends the line with CR LF.
    FileLineWriter& EndLine();
    // Whole lines written by another writer, CR LFs included.
    FileLineWriter& Lines(std::string_view lines);

    // A whole line holding one item.
    FileLineWriter& TextLine(std::string_view text) { return Text(text).EndLine(); }
    FileLineWriter& FlagLine(bool value) { return Flag(value).EndLine(); }
    FileLineWriter& IntLine(long long value) { return Int(value).EndLine(); }
    FileLineWriter& SingleLine(float value) { return Single(value).EndLine(); }
    FileLineWriter& DoubleLine(double value) { return Double(value).EndLine(); }
    FileLineWriter& DoublePair(double a, double b) { return Double(a).Double(b).EndLine(); }

    // The characters written so far: where the next line will begin.
    std::size_t Size() const { return length_; }

    // Trims the spare room; nothing may be written afterwards.
    void Finish();

private:
    // Room for n more characters and a separator.
    char* Room(std::size_t n) {
        n += 2;
        if (length_ + n > out_.size()) Grow(n);
        return out_.data() + length_;
    }
    void Grow(std::size_t n);
    void Separator(char*& p) {
        if (lineStarted_) *p++ = ',';
        lineStarted_ = true;
    }
    std::string& out_;
    std::size_t length_; // characters written; out_ is longer while writing
    bool lineStarted_ = false;
    bool finished_ = false;
};

// Reads the items of a file held in memory. An item ends at a comma or at the
// end of a line; a quoted item loses its quotes and may hold commas; an
// unquoted one loses the blanks around it. Blank lines hold no items.
class ItemReader {
public:
    explicit ItemReader(std::string_view text) : text_(text) {}

    // True when no item is left.
    bool AtEnd();
    // The next item as text; throws "Input past end of file" at the end.
    std::string_view NextRaw();
    std::string Text() { return std::string(NextRaw()); }
    // "True"/"False" in any letter case, or a number (0 false, else true).
    bool Flag();
    // Numbers; a text that is not one number throws "Type mismatch", a value
    // outside the type "Overflow". Integers are rounded halves to even.
    std::int16_t Int16();
    std::int32_t Int32();
    float Single();
    double Double();

    // Flag, number and text conversions of an item already read.
    static bool FlagOf(std::string_view item);
    static double NumberOf(std::string_view item);

    // For reading a run of lines in parts: the offsets in the text at which
    // parts of `rows` rows of `linesPerRow` lines each begin (cuts[0] is the
    // next item, part i ends where part i + 1 begins, cuts[parts] after the
    // last row's LF), the rows split as FileRunStart splits them. Every
    // cut but the first follows an LF, and no item spans a line end, so the
    // parts' items in order are the items the text holds there. False when
    // the text ends first or an empty item is pending.
    bool RowCuts(int rows, int linesPerRow, int parts, std::size_t* cuts);
    // A reader of the text from `begin` to `end`.
    ItemReader Part(std::size_t begin, std::size_t end) const {
        return ItemReader(text_.substr(begin, end - begin));
    }
    // Goes on reading at `offset`, the start of a line.
    void MoveTo(std::size_t offset) { pos_ = offset; }
    // Where in the text the next item (or the blanks before it) begins.
    std::size_t Offset() const { return pos_; }
    // Where the item a conversion failed on begins (that of the last item
    // read as text, or of a number too large for a single).
    std::size_t ItemOffset() const { return item_; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t item_ = 0;
    bool pendingEmpty_ = false; // a comma ended the last item: one more item follows on this line
};

} // namespace vesk
