#pragma once

// The check a text the program writes carries of itself: a copy of a file
// taken while a save wrote it in place, without the save's lock, can hold
// the start of one text and the rest of another with no zero byte between,
// and read as whole. Every calibration, status and kit file the program
// writes therefore carries two lines of its own:
//
//   "[textcheck]"
//   <length>,<crc>
//
// A calibration or status file carries them as its second and third lines,
// after the header: at the same place in every text of its kind, so a copy
// of one text's start and another's rest holds one text's check whole
// wherever it was cut (or, cut inside the two lines, a mix of two checks
// whose values match neither text). A kit file, whose readers take its
// items from its first line on, carries them before its last line "EOF".
// Files of earlier builds carry them before "[calkit]" (calibration) or
// "EOF" (status); they are read wherever they stand at the start of a line.
//
// <length> and <crc> are the number of bytes of the file without these two
// lines and their CRC-32, both as decimal digits (leading zeros allowed),
// counted as a reader sees the text: a line end, CR LF, LF or CR alone,
// counts as one LF; the blanks (spaces, tabs) before a line end, a UTF-8
// byte order mark before the first line and whatever follows the last
// line's content (its line end, blanks, blank lines, the end-of-file byte
// 0x1A some editors add) are not counted. A reader passes all of these
// over, so two texts alike but for them read alike. Lines holding nothing
// but blanks, which the readers pass over too, are not counted either (the
// writers write none): a text whose line ends a second conversion doubled
// ("\r\r\n") or turned round ("\n\r") has one between every two lines,
// also between the check's two lines, and matches its check as before. A
// reader that knows no such section passes its lines over as items of a
// section it does not know; a file without it (an earlier one, one made by
// hand or by another program) is read as ever.
//
// A line that is plainly the check's header, damaged ("[textcheck]" without
// its quotes, in other letter case, with blanks inside, with brackets of
// another kind, with one character lost, added or changed, or with bytes
// after it), followed by a line of two numbers, is a damaged check, never
// taken for none: the file has been edited. Quotes, blanks, letter case and
// the kind of brackets are not counted as characters: a quote and a letter
// lost, or a blank and a letter, are one character off, and damaged; two
// letters or brackets lost, added or changed are no longer plainly the
// header. A line like it followed by anything else (a label or a kit name
// of the user's) is no check.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

class WorkCrew;

// The check section's header, a text item.
inline constexpr std::string_view kTextCheckHeader = "[textcheck]";

// The check section as a calibration or status file's writer first puts it
// after the header line, its values zeros of the width they are written in:
// FillTextCheck then writes them.
inline constexpr std::string_view kTextCheckSpace = "\"[textcheck]\"\r\n0000000000,0000000000\r\n";

// CRC-32 as zlib, PNG and Ethernet have it (polynomial 0x04C11DB7, bits
// reflected, initial value and final exclusive-or 0xFFFFFFFF) of `bytes`,
// carried on from `crc`, the CRC of the bytes before them (0 for none):
// Crc32("123456789") is 0xCBF43926.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

// Writes the values of the check section that stands in `text` at `at` as
// kTextCheckSpace: they cover every byte of the text but the section's.
// A large text is counted by `crew`'s threads where one is given.
void FillTextCheck(std::string& text, std::size_t at, WorkCrew* crew = nullptr);

// Puts the check section into `text` at `at`, the start of a line: its two
// lines cover every byte of the text but their own.
void InsertTextCheck(std::string& text, std::size_t at, WorkCrew* crew = nullptr);

// Why `text` is not the text its check section was written for: "" where
// it matches, or where it carries no section. A section damaged (its values
// line garbled or beyond range, the section glued to the end of another
// line, or its header damaged as above) is no match.
std::string TextCheckFailure(std::string_view text, WorkCrew* crew = nullptr);

} // namespace vesk
