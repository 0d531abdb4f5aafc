#pragma once

// The check a text the program writes carries of itself: a copy of a file
// taken while a save wrote it in place, without the save's lock, can hold
// the start of one text and the rest of another with no zero byte between,
// and read as whole. Every calibration, status and kit file the program
// writes therefore carries, before its last line, two lines of its own:
//
//   "[textcheck]"
//   <length>,<crc>
//
// <length> is the number of bytes of the file without these two lines, up
// to the end of its last line's content, carriage returns not counted, and
// <crc> the CRC-32 of those bytes in their order, both as decimal digits: a
// file whose line ends were converted (CR LF to LF or back) passes. What may follow the last line
// of any file the program reads (its line end, blanks, blank lines, the end-of-file byte 0x1A some
// editors add) is not counted. A reader that knows no such section passes its lines over as items
// of a section it does not know; a file without it (an earlier one, one made by hand or by another
// program) is read as ever.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// The check section's header, a text item.
inline constexpr std::string_view kTextCheckHeader = "[textcheck]";

// CRC-32 as zlib, PNG and Ethernet have it (polynomial 0x04C11DB7, bits
// reflected, initial value and final exclusive-or 0xFFFFFFFF) of `bytes`,
// carried on from `crc`, the CRC of the bytes before them (0 for none):
// Crc32("123456789") is 0xCBF43926.
std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0);

// Puts the check section into `text` at `at`, the start of a line: its two
// lines cover every byte of the text but their own.
void InsertTextCheck(std::string& text, std::size_t at);

// Why `text` is not the text its check section was written for: "" where
// it matches, or where it carries no section.
std::string TextCheckFailure(std::string_view text);

} // namespace vesk
