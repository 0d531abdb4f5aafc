#pragma once

// Numbers as text, the way every file, box, label and automation answer of
// this program writes and reads them. All of it is locale-free: the decimal
// separator is always '.', whatever the C or C++ locale says, because stored
// files must read back identically on every machine.
//
// Three renderings of a number without a pattern:
//   GeneralNumber  "0.3", "-2.5", "10", "1E-05", "1.5E+20"  (no leading blank)
//   StrNumber      " .3", "-2.5", " 10", " 1E-05"            (blank for the sign,
//                                                              no zero before the point)
//   PrintNumber    " .3 ", "-2.5 ", " 10 "                   (StrNumber and one blank after;
//                                                              the form of item-by-item text files)
// Doubles keep at most 15 significant digits, singles (float) 7, integers all
// their digits. Exponent form (mantissa, 'E', sign, at least two digits) is used
// when the decimal exponent is below -4 or not below the digit count.
//
// Format(value, pattern) writes by a picture pattern ("###0.0000", "#0.0#",
// "0.00#E-#", "0000" ...); Val(text) reads the leading number of a text.

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Integer arguments other than bool; they get their own overloads so that a
// plain int never has to choose between the float and double forms.
template <typename T>
concept IntegerValue = std::integral<T> && !std::same_as<T, bool>;

namespace detail {
std::string GeneralInteger(long long v);
std::string FormatInteger(long long v, std::string_view pattern);
} // namespace detail

// ---- Numbers without a pattern ---------------------------------------------

// Shortest text of v rounded to maxDigits significant digits (1 to 17; 15 for
// a Double), trailing zeros dropped, no point for whole values, a minus sign
// when negative and no sign otherwise. Zero (also -0) is "0". NaN and the
// infinities, which no measurement should produce, come out as "NaN", "Inf"
// and "-Inf".
std::string GeneralNumber(double v, int maxDigits = 15);
// A single keeps 7 significant digits: 0.1f gives "0.1" (widened to double
// and given 15 digits it would be "0.100000001490116").
std::string GeneralNumber(float v);
template <IntegerValue T> std::string GeneralNumber(T v) {
    return detail::GeneralInteger(static_cast<long long>(v));
}

// GeneralNumber with a blank in place of the sign for values that are not
// negative and no zero before the point below 1 in size: 10 -> " 10",
// -2.5 -> "-2.5", 0.3 -> " .3", -0.5 -> "-.5".
std::string StrNumber(double v, int maxDigits = 15);
std::string StrNumber(float v);
template <IntegerValue T> std::string StrNumber(T v) {
    std::string s = GeneralNumber(v);
    return s.front() == '-' ? s : " " + s;
}

// StrNumber followed by one blank: the form a number takes when written as a
// number (not as formatted text) into a text file. 0.3 -> " .3 ".
std::string PrintNumber(double v, int maxDigits = 15);
std::string PrintNumber(float v);
template <IntegerValue T> std::string PrintNumber(T v) {
    return StrNumber(v) + " ";
}

// ---- Picture patterns ------------------------------------------------------

// Writes value by a picture pattern:
//  - "0" a digit always shown, "#" a digit shown only when significant (no
//    leading zeros; "#" decimals dropped when zero). All integer digits are
//    always written; the number of "0"s from the first "0" before the point on
//    sets the minimum ("0000": 7 -> "0007"; "##": 0 -> "", "#.0": 0.5 -> ".5").
//  - "." the decimal point, kept even when every "#" decimal drops
//    (5 with "#0.##" gives "5.").
//  - "E-"/"E+" (or "e-"/"e+") after the mantissa: scientific form. The
//    mantissa has as many integer digits as the pattern has "0"s before the
//    point (at least one). The exponent has as many digits as it needs and at
//    least as many as the "0"s after the sign; "E+" always writes its sign,
//    "E-" only a minus ("0.00#E-#": 25 -> "2.50E1", "0.0000E-00": 123.4 ->
//    "1.2340E02", "#0.0E+00": 1.5 -> "1.5E+00").
//  - Other characters before or after the number are written as they stand
//    ("*0.00": 1.5 -> "*1.50"; "#0.0 MHz"), as are characters after a
//    backslash or inside double quotes. A comma among the integer placeholders
//    is ignored: there are no thousands separators. An empty pattern gives
//    GeneralNumber.
//  - A minus sign goes directly in front of the digits of a negative number,
//    unless every digit shown is zero (-0.001 with "#0.00" is "0.00", not
//    "-0.00").
// Rounding: the value is first taken as its general text (15 significant
// digits for a double, 7 for a float) and that decimal text is rounded to the
// last place the pattern shows, halves away from zero. So 0.125 with "#0.00"
// is "0.13" and 2.675 is "2.68", as anyone reading the value expects, even
// though neither is exactly representable in binary; and a float 2.35f with
// "#0.0" is "2.4" (its 7-digit text is 2.35), where the same float widened to
// double (2.34999990463257) gives "2.3".
std::string Format(double value, std::string_view pattern);
std::string Format(float value, std::string_view pattern);
template <IntegerValue T> std::string Format(T value, std::string_view pattern) {
    return detail::FormatInteger(static_cast<long long>(value), pattern);
}

// ---- Reading numbers -------------------------------------------------------

// The leading number of a text: blanks and tabs anywhere in the text are
// ignored; the longest beginning of what remains that forms a decimal number
// (optional "+" or "-", digits with at most one ".", at least one digit, then
// optionally "E" or "e", an optional sign and at least one digit) is the value;
// a text without one gives 0. "12abc" -> 12, "-.5" -> -0.5, "1.2.3" -> 1.2,
// "1 000" -> 1000, "2e3x" -> 2000, "5e" -> 5, "" -> 0. A magnitude beyond the
// double range gives +/-infinity (never an error: boxes are read with this and
// then limited); one too small gives 0.
double Val(std::string_view text);

// Strict reading of a whole item, as a file reader needs it: after removing
// blanks and tabs at both ends the text must be exactly one decimal number as
// Val reads it (".5" and "0.5" alike, "1E-05", "-2.5E+20"). Anything else, and
// a number beyond the double range, gives no value.
std::optional<double> ParseNumber(std::string_view text);

// ---- Rounding --------------------------------------------------------------

// x rounded to `decimals` places (negative: to tens, hundreds ...), halves to
// even, decided on the value's decimal text (15 significant digits) so that
// the decimal the user sees is what gets rounded: 2.25 -> 2.2, 2.35 -> 2.4,
// 2.5 -> 2 at 0 places. A value that already has no more places is returned
// unchanged; NaN and infinities pass through.
double RoundHalfEven(double x, int decimals = 0);
// The same on a single's 7-digit text, with a single result.
float RoundHalfEven(float x, int decimals = 0);

// Conversion to a 16-bit integer: nearest, halves to even (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2), on the exact binary value. Outside -32768 to 32767 after
// rounding (32767.5 included) or NaN: throws RuntimeError 6 "Overflow".
std::int16_t CInt(double x);
// The same to a 32-bit integer (-2147483648 to 2147483647).
std::int32_t CLng(double x);
// The largest whole number not above x (Int(-2.5) = -3).
double Int(double x);
// x without its fractional part, towards zero (Fix(-2.5) = -2).
double Fix(double x);

// ---- Cutting text ----------------------------------------------------------

// The first `most` bytes of a UTF-8 text, fewer when the cut would fall
// inside a character (it moves back to that character's first byte); the
// whole text when it is not longer.
std::string_view Utf8Prefix(std::string_view text, std::size_t most);

// File text as a message quotes it: each byte other than printable ASCII
// (a control character, an escape, a NUL, any byte from 0x7F up) as '?', so
// that a quote can neither end a C caller's text early nor reach a terminal
// or a log as a control sequence.
std::string PrintableText(std::string_view text);

// Items as a message lists them: "a", "a and b", "a, b and c".
std::string ListText(const std::vector<std::string>& items);

} // namespace vesk
