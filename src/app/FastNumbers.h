#pragma once

// The numbers of the state files are written and read by the millions (a
// 10,001-point calibration holds about 1.6 million), so the writer and the
// reader use these equivalents of GeneralNumber and ParseNumber: the same
// text and the same values, several times faster. Whatever they cannot
// decide with certainty they hand to the NumberText functions themselves.

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Room a number's text can take (the writer copies in fixed-size pieces
// past the end of what counts).
inline constexpr int kMaxNumberChars = 48;

// Writes GeneralNumber(v, maxDigits) at p (kMaxNumberChars of room) and
// answers the end of what was written.
char* WriteGeneralNumber(char* p, double v, int maxDigits = 15);
char* WriteGeneralNumber(char* p, float v);

// Appends GeneralNumber(v, maxDigits) (maxDigits 1 to 17).
void AppendGeneralNumber(std::string& out, double v, int maxDigits = 15);
// Appends GeneralNumber(v) of a single (7 digits).
void AppendGeneralNumber(std::string& out, float v);

// Reads a number in the plain form the writer uses from p onwards: on
// success p is moved past it. False (p unmoved) for anything else, which
// ParseNumber then decides.
bool ParsePlainNumber(const char*& p, const char* end, double& value);

// ParseNumber(text).
std::optional<double> ParseNumberFast(std::string_view text);

} // namespace vesk
