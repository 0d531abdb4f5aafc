#pragma once

// How the check of a text (core/saveload/TextCheck.h) counts it: the bytes a reader
// sees (a line end one LF, no blanks before it), their number and CRC-32.
// A file of 23 MB is counted twice in a save and its load, so the counting
// runs on what the processor offers: 64 or 16 bytes a step where a step
// holds content and CR LFs only, the bytes kept handed to libdeflate's
// CRC-32, which folds them by carry-less multiplication where the processor
// has it. Every way gives the same values; the plain one, a byte at a time
// and zlib's CRC, runs on any processor.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vesk {

class WorkCrew;

namespace textcheck {

// CRC-32 as zlib's crc32(crc, bytes, n) gives it.
using CrcFunction = std::uint32_t (*)(std::uint32_t crc, const unsigned char* bytes, std::size_t n);

// Copies the counted bytes of whole steps of `text` from `at` on to `out`
// while each step is one the way takes on its own (no CR alone, no blank
// before a line end or another blank) and lies, with the byte after it,
// inside [at, end) and the text, but for at most `steps` steps. Answers the
// bytes copied and moves `at` past the steps taken. `out` has room for the
// copied bytes and one step more.
using StepFunction = std::size_t (*)(std::string_view text, std::size_t& at, std::size_t end,
                                     char* out, std::size_t steps);

struct Way {
    const char* name;
    CrcFunction crc;
    StepFunction steps; // null: every byte by the plain counting
    std::size_t stepBytes;
};

// The ways this processor runs, the fastest first (the program's); the
// last, plain C++ and zlib, runs on any.
const std::vector<Way>& Ways();

struct Count {
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
};

// Where the bytes a check covers end: after the last line's content, not
// counting what may follow it (its line end, blanks, blank lines, 0x1A).
std::size_t CoveredEnd(std::string_view text);

// The check's values of `text` from `start` to CoveredEnd, without
// [hole, holeEnd): counted `way`, in pieces of a megabyte on `crew`'s
// threads where there is a crew.
Count CountText(std::string_view text, std::size_t start, std::size_t hole, std::size_t holeEnd,
                WorkCrew* crew, const Way& way = Ways().front());

} // namespace textcheck
} // namespace vesk
