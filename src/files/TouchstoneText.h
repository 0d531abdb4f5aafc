#pragma once

// The text of a Touchstone 1.x file, as every reader of the program takes it
// apart: the measurement-file reader and the embedding-network loader share
// this one tokenizer so that a file one of them takes the other takes too.
//
// What it accepts:
//  - lines ended by LF, CR LF or CR, the last one with or without a line end;
//  - a UTF-8 byte order mark before the first line; a text that begins with
//    a UTF-16 one (either byte order) is refused as such;
//  - "!" starts a comment, on a line of its own or after the values, anywhere
//    (also after the data); blank lines anywhere;
//  - one option line, "#" followed by keywords in any case and any order,
//    each optional: a unit of kTouchstoneUnits (default GHZ), the parameter
//    S, Y, Z, H or G (default S), the format MA, DB or RI (default MA) and
//    "R" with the reference impedance in ohm (default 50). Lines before it
//    that are not data are skipped; later option lines are ignored;
//  - data rows of a frequency and values separated by any run of blanks or
//    tabs; numbers in the forms C's number reading takes (leading "+",
//    ".5", "5.", exponents, hexadecimal "0x1p-3"), but never infinities or
//    NaN: such a row is refused;
//  - one- and two-port data alone: a file whose rows hold the matrix of
//    three ports or more (a line for each of its rows, the first with the
//    frequency) is refused naming its ports, as is one that opens with
//    Touchstone 2's "[Version]" keyword, naming its version; a file named
//    as one of more ports (".s4p") is refused by its readers
//    (MultiPortNameFailure). A two-port row is one line: rows whose eight
//    values go on over the lines after them, as a larger matrix's do, are
//    refused for that, naming the first row's line;
//  - frequencies that rise from row to row. A two-port file may be followed
//    by a noise-parameter block, whose first frequency is not above the last
//    one of the S-parameters: it ends the data. Any other frequency that does
//    not rise is refused (the interpolation the readers run needs distinct
//    points), as is a row whose value count differs from the first row's.
//
// Failures are described in a short text for the reader's message box; no
// exceptions are thrown here. No Qt, no locale: "." is the decimal point on
// every machine.

#include <array>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

class WorkCrew;

// Threads kept, per thread that reads files, for the parts of a large file
// (its lines' numbers, its conversions, its splines) that can be done side
// by side.
WorkCrew& FileCrew();

enum class TouchstoneFormat { MA, DB, RI };

// The frequency units an option line names, and the Hz each stands for. An
// unknown option that ends in "HZ" is refused with this list.
struct TouchstoneUnit {
    std::string_view name;
    double hz;
};
inline constexpr std::array<TouchstoneUnit, 4> kTouchstoneUnits = {
    {{"HZ", 1}, {"KHZ", 1e3}, {"MHZ", 1e6}, {"GHZ", 1e9}}};

// What the option line says, with the defaults for fields it leaves out.
struct TouchstoneOptions {
    double scale = 1e9;   // Hz per unit of the file's frequencies
    char parameter = 'S'; // 'S', 'Y', 'Z', 'H' or 'G'
    TouchstoneFormat format = TouchstoneFormat::MA;
    double impedance = 50; // reference impedance, ohm (finite, above 0)
};

// Reads an option line (starting with "#"; a "!" comment after it is
// allowed). Answers the failure's description, or nothing on success.
std::optional<std::string> ParseTouchstoneOptions(std::string_view line, TouchstoneOptions& out);

// A number as C's number reading takes a whole item: optional sign ("+"
// included), decimal digits with a point and an exponent, or hexadecimal
// ("0x1.8p3"). Nothing for anything else, for a number beyond the double
// range and for infinities and NaN.
std::optional<double> ParseTouchstoneNumber(std::string_view item);

// The lines of a text, one at a time, without their line ends (LF, CR LF or
// CR; the last line may have none). From a text in memory, or from a file
// read in blocks so that memory stays bounded by the longest line however
// large the file is.
class TextLines {
public:
    explicit TextLines(std::string_view text) : data_(text), eof_(true) {}
    // The file must stay open while lines are read; it is not closed here.
    explicit TextLines(std::FILE* file) : file_(file) {}
    TextLines(const TextLines&) = delete;
    TextLines& operator=(const TextLines&) = delete;

    // The next line, valid until the next call; false at the end of the text
    // or when the file fails (ReadError() tells which), after the whole lines
    // read before the failure.
    bool Next(std::string_view& line);
    // The number (from 1) of the line Next returned last.
    long LineNumber() const { return lineNumber_; }
    // errno of a failed file read, or EFBIG for a line longer than kMaxLine;
    // 0 when the text simply ended.
    int ReadError() const { return readError_; }

    // Bytes held for a file's text: a block, or the longest line seen.
    std::size_t HeldBytes() const { return buffer_.capacity(); }

    static constexpr std::size_t kMaxLine = 1 << 20; // bytes
    static constexpr std::size_t kBlock = 1 << 16;   // bytes read at a time

private:
    bool Refill();

    std::FILE* file_ = nullptr;
    std::vector<char> buffer_; // the file's bytes not yet returned (file only)
    std::string_view data_;    // what is left to split
    const char* lf_ = nullptr; // the next LF in data_, its end when none, or unknown
    bool eof_ = false;
    bool skipLf_ = false; // the last line ended in CR: a LF that follows belongs to it
    long lineNumber_ = 0;
    int readError_ = 0;
};

// One data row: the frequency in Hz (already scaled) and its values in file
// order. Only the first kMaxValues values are kept; `count` counts them all.
struct TouchstoneRow {
    static constexpr int kMaxValues = 8;
    double frequency = 0;
    int count = 0;
    std::array<double, kMaxValues> values{};
    long line = 0; // line number in the file
};

// Walks a Touchstone text: the option line first, then the data rows in order.
//
//   TextLines lines(text);
//   TouchstoneScanner scan(lines);
//   if (!scan.ReadOptionLine()) fail(scan.Error());
//   TouchstoneRow row;
//   while (scan.NextRow(row)) keep(row);
//   if (!scan.Error().empty()) fail(scan.Error());
//
// The data lines are taken from the text in batches on the calling thread,
// then the numbers of a batch of kParallelLines lines or more are read side
// by side; the rows, their checks and the first failure still come in file
// order, exactly as if read one line at a time. Lines after the end of the
// data may have been read from the file, but nothing found in them is
// reported. A batch's memory is the scanner's, given back when it goes.
class TouchstoneScanner {
public:
    // How a data line of few items is read. `Loose`: split at any run of
    // blanks and tabs, "100 0.5 0" a one-port row. `TwoPortFile`, for a file
    // named as a two-port one (".s2p"), whose rows hold four value pairs: a
    // line that splits at its single blanks into three items or fewer
    // ("100 0.5 0", no tab in it) is refused; two blanks between its items,
    // as the program's own writer parts a file of S11 alone, or tabs, read
    // as usual.
    enum class ShortLines { Loose, TwoPortFile };
    explicit TouchstoneScanner(TextLines& lines, ShortLines shortLines = ShortLines::Loose)
        : lines_(lines), shortLines_(shortLines) {}
    TouchstoneScanner(const TouchstoneScanner&) = delete;
    TouchstoneScanner& operator=(const TouchstoneScanner&) = delete;

    // Finds the option line and reads it. False (with Error()) when the text
    // ends before one, or it is malformed.
    bool ReadOptionLine();
    const TouchstoneOptions& Options() const { return options_; }

    // The next data row. False at the end of the data (end of the text, or
    // the start of a noise-parameter block) and on a failure, when Error()
    // is not empty.
    bool NextRow(TouchstoneRow& row);

    // What went wrong, for the user; empty while nothing did.
    const std::string& Error() const { return error_; }
    // True when the data ended at a noise-parameter block.
    bool NoiseBlock() const { return noise_; }
    // True when the data failed at a row whose frequency is the one of the
    // row before.
    bool RepeatedFrequency() const { return repeated_; }
    // The ports of a file whose rows hold a matrix of more than two ports
    // (the data then failed, Error() naming them); 0 otherwise.
    int Ports() const { return ports_; }
    // The lines' ReadError() when a failed read of the text ended the data
    // (Error() then describes it); 0 otherwise, also when the file failed
    // only after the data had ended.
    int ReadError() const { return readError_; }

    // Data lines taken from the text at a time (fewer when their text
    // reaches kBatchBytes first), the batch size from which their numbers
    // are read side by side, and the lines of each part then.
    static constexpr std::size_t kBatchLines = 16384;
    static constexpr std::size_t kBatchBytes = 2 << 20;
    static constexpr std::size_t kParallelLines = 1024;
    static constexpr std::size_t kPartLines = 256;

private:
    // Where a data line's text stands in the batch's text.
    struct BatchLine {
        std::size_t offset, size;
        long number;
    };

    bool Fail(std::string description);
    bool LineFailed();
    // Fails, naming the ports, and answers true when `values` a frequency
    // are the matrix of more than two ports.
    bool PortsFailed(long values);
    // Fails where the row of line `line`, of `numbers` numbers, is a two-port
    // row going on over the lines read from `from` on (their numbers make
    // its nine), naming the line and how many numbers it holds; `lines` is
    // how many it goes on over, or 0 to count them so.
    bool SplitRowFailed(long line, long numbers, std::size_t from, int lines = 0);
    void ReadBatch();
    // Reads a data line's items into `row`; false, with the failure's
    // description, when they are not a row.
    static bool ReadLine(std::string_view content, long number, double scale, TouchstoneRow& row,
                         std::string& failure);

    TextLines& lines_;
    ShortLines shortLines_;
    TouchstoneOptions options_;
    std::string error_;
    bool ended_ = false;
    bool noise_ = false;
    bool repeated_ = false;
    int readError_ = 0;
    int rows_ = 0;
    int firstCount_ = 0;
    long firstLine_ = 0; // the line of the first row
    int ports_ = 0;
    float lastFrequency_ = 0; // as the readers store it (single precision)

    // The batch under way: its lines' text back to back, where each stands,
    // and the rows read from them.
    std::vector<char> text_;
    std::vector<BatchLine> batch_;
    std::vector<TouchstoneRow> readings_;
    std::size_t usable_ = 0; // rows of the batch before its first failure
    std::size_t next_ = 0;   // the next of them to hand out
    // The failure that follows them, when one does.
    bool batchFailed_ = false;
    std::string failure_;
    std::exception_ptr thrown_; // out of memory while describing it
    bool linesEnded_ = false;   // the text ended (or failed) after the batch
};

// Turns one row of Z, Y, H or G parameters, normalised to the reference
// impedance as the format has them, into S-parameters for that reference,
// in place. `values` holds real and imaginary parts in file order (11, 21,
// 12, 22 for two ports, one pair for one port). False, with the values
// unchanged, when the row has no S-parameters (H and G of one port, a
// singular matrix). S-parameters are left as they are.
bool ToScattering(char parameter, int ports, double* values);

// The text of a number for a failure description ("1e+303" stays readable).
std::string TouchstoneNumberText(double v);

// The message a failed load of a Touchstone file shows: the readers' opening
// "Invalid data. Check data is in Touchstone format.", a space, and what
// failed (its first letter raised to a capital), so that a pipe or a file
// over the size limit is named as such rather than blamed on the data.
std::string TouchstoneLoadFailure(const std::string& description);
// Why a file named as a Touchstone file of more than two ports (".s3p",
// ".S4P", any "sNp" with N of 3 or more) cannot be loaded; nothing for any
// other name.
std::optional<std::string> MultiPortNameFailure(std::string_view path);
// What a file of more than `limit` data rows fails with.
std::string TooManyRowsText(int limit);

// Why a Touchstone text was refused: the zero bytes it holds, when it holds
// any (what a save cut short or a copy taken during a save leaves; no
// Touchstone text holds one), as other files' readers name them; otherwise
// `description`, what the reading found.
std::string TouchstoneTextFailure(std::string_view text, std::string description);

} // namespace vesk
