#pragma once

#include "core/Errors.h"

#include <cstdint>
#include <string>
#include <variant>

namespace vesk {

// An argument of the automation class: empty, a Boolean, a whole number, a
// floating-point number or a text. Each method converts it where it uses it,
// and a conversion that cannot be made raises run-time error 13 "Type
// mismatch" (an integer beyond its range, and a text that is a number beyond
// the double range, raise 6 "Overflow").
//
// Text to number reads the whole text (blanks at both ends allowed) as a
// decimal number with '.' as the point, whatever the process locale says;
// "True"/"False" are not numbers. Booleans convert to -1 and 0, and numbers
// to text by the general number form (no leading blank, '.' as the point).
class Variant {
public:
    Variant() = default;
    Variant(bool b) : v_(b) {}
    Variant(int i) : v_(static_cast<std::int64_t>(i)) {}
    Variant(std::int64_t i) : v_(i) {}
    Variant(float f) : v_(static_cast<double>(f)), single_(true) {}
    Variant(double d) : v_(d) {}
    Variant(const char* s) : v_(std::string(s)) {}
    Variant(std::string s) : v_(std::move(s)) {}

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(v_); }
    bool IsText() const { return std::holds_alternative<std::string>(v_); }

    std::string ToText() const;
    double ToDouble() const;
    float ToSingle() const;
    // Nearest, halves to even; Overflow outside the type's range.
    std::int16_t ToInt16() const;
    // Numbers: non-zero is true; texts "True"/"False" (any case) or a number.
    bool ToBool() const;

    // The value's text as the leading-number reading sees it (0 when none).
    double LeadingNumber() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string> v_;
    bool single_ = false; // a Single: its text keeps 7 digits
};

} // namespace vesk
