#pragma once

// Cal kit files (*.kit) and standard data files (*.dat).
//
// Both are plain text of comma-separated items, each record ending with
// CR LF: texts and flags between double quotes, numbers in plain decimal or
// exponent notation with a period. Frequencies are written in MHz and held
// in Hz.
//
// A kit file, record by record:
//   "name"
//   "True" | "False"                     male standards
//   short offset (m, single), short delay (s), open offset (m, single),
//     open delay (s), C0, C1, C2, C3     open capacitance polynomial
//   L                                    short inductance (H)
//   short loss, open loss                Gohm/s
//   "True" | "False"  + 201 load rows    MHz, re, im
//   "True" | "False"  + 201 thru rows    MHz, S11 re, im, S21, S12, S22
//   "True" | "False"  + 201 short rows, then 201 open rows
//   EOF                                  bare letters
// A kit whose thru block is followed directly by EOF has no short/open data.
//
// A standard data file is 201 records of 3 items (load, short, open) or 9
// items (thru), all single precision, with no header or end marker; items
// may be spread over lines in any way.

#include "calibration/CalibrationStore.h"
#include "core/Host.h"
#include "core/records/CalKitState.h"
#include "core/saveload/FileRead.h"

#include <array>
#include <string>
#include <string_view>

namespace vesk {

struct Session;

// What a reader does with a thru block: port-2 kits bring no thru, so their
// readers pass over its 201 lines without converting them.
enum class ThruBlock { Read, Skip };

// The text of a kit file. A double quote in the name would end the name
// early on reading, so it is written as an apostrophe.
std::string KitFileText(const KitFile& kit);
// Parses a kit file's text; a UTF-8 byte order mark before its first line
// is passed over. Throws RuntimeError on a damaged file: "Type mismatch",
// "Overflow", or "Invalid property value" for a value beyond what it can
// mean (see core/FileValues.h); for a file that ends before its items do
// (an item missing, or its last one cut through, with no line end after
// it), or before the "EOF" every writer ends a kit with (its short/open
// tables followed by nothing more than a start of the check's lines and of
// "EOF", or its flag "False" by a start of the check's lines: a kit that
// ends with that flag loses nothing and loads), kCutShortFile
// (core/saveload/FileErrors.h), for a text holding a zero byte `ZeroBytesReason`,
// and for one that does not match the check it carries `TextCheckFailure`
// (core/saveload/TextCheck.h), each with the number of "Input past end of file".
// Nothing after the short/open block (or the EOF that stands in for it) is
// read but that check, which KitFileText writes before "EOF".

KitFile ParseKitFile(std::string_view text, ThruBlock thru = ThruBlock::Read);

// The same on disk. Both throw RuntimeError (a file not found, not
// readable or writable, or a damaged file as above; one cut short names the
// copy an interrupted save left, `BeforeSaveNote`). The readers here take
// the file whole (`ReadFileContents`: a path that is no regular file is
// refused unread) and ask `stop`, when given, during a long read.
KitFile ReadKitFile(const std::string& path, ThruBlock thru = ThruBlock::Read,
                    const FileReadStop& stop = {});
void WriteKitFile(const std::string& path, const KitFile& kit);

// The 201 records of a standard data file: frequency in Hz (the MHz item
// scaled in single precision), then the values. Records after the 201st are
// ignored; fewer than 201 throw "Input past end of file", values beyond what
// they can mean (core/FileValues.h) "Invalid property value".
StandardTable ParseStandardData(std::string_view text);
ThruTable ParseThruData(std::string_view text);
StandardTable ReadStandardDataFile(const std::string& path, const FileReadStop& stop = {});
ThruTable ReadThruDataFile(const std::string& path, const FileReadStop& stop = {});

// What the load and thru data files of the automation library's SetKit
// hold, as its help and its refusals say.
inline constexpr const char* kLoadDataForm =
    "a load data file holds 201 rows of MHz, real, imaginary, parted by commas";
inline constexpr const char* kThruDataForm =
    "a thru data file holds 201 rows of MHz and the real and imaginary parts of S11, S21, "
    "S12 and S22, parted by commas";
// The same files read for SetKit, which must hold their 201 rows and no
// more: values beyond the 201st row would be rows dropped from the table.
// Text after the rows that is no row (an "EOF" line, a comment) ends them
// and is passed over, `after` (when given) saying so: "the text after its
// 201 rows is not read: \"EOF\" (line 202)"; rows after such text are
// refused. Items may still be spread over lines in any way. A failure's
// description names where it stands and what the file should hold:
// "\"abc\" is not a number (line 7); a load data file holds ...", "the file
// ends after 150 of its 201 rows (line 150); ...", "the file holds 401 rows,
// not 201 (row 202 on line 202); ...", and, in a file laid out a row to a
// line, "line 7 holds 2 values where a row holds 3; ...".
StandardTable ParseLoadDataNamingFaults(std::string_view text, std::string* after = nullptr);
ThruTable ParseThruDataNamingFaults(std::string_view text, std::string* after = nullptr);
StandardTable ReadLoadDataFileNamingFaults(const std::string& path, const FileReadStop& stop = {},
                                           std::string* after = nullptr);
ThruTable ReadThruDataFileNamingFaults(const std::string& path, const FileReadStop& stop = {},
                                       std::string* after = nullptr);

// Puts a kit file's values into one port of the kit in use. The load flag
// becomes LoadDataOn (a set flag also sets LoadDataAvail and brings the load
// table); a short/open flag in the file becomes ShortOpenDataAvail and
// ShortOpenDataOn, and with the tables the offsets are derived from them
// (delays stay as read) and C0 to C3, L and both losses become 0. Tables the
// file does not carry keep their contents. Throws RuntimeError "Division by
// zero", before changing anything, when a derivation's two rows share a
// frequency.
void ApplyKitFileToPort(const KitFile& kit, CalKitPortData& port);

// Reads a kit file into port 1 or 2 of the kit in use. The whole file is
// read and checked before anything changes, so a damaged file leaves the
// kit in use as it was; the failure is shown with the error's description,
// an exclamation icon and the title "Check kit data. P1 Load kit" (P2 for
// port 2), and false is returned. Only port 1 takes the thru table
// (ThruDataOn follows the file's thru flag); port 2 leaves it alone.
bool LoadKitIntoPort(Session& session, int port, const std::string& path);

} // namespace vesk
