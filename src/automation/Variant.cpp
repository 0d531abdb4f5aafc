#include "automation/Variant.h"

#include "core/NumberText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace vesk {

namespace {

std::string UpperVariantText(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Whether a trimmed text is written as one decimal number, as ParseNumber
// reads one: a sign, digits with at most one '.', at least one digit, then
// 'E' or 'e', a sign and at least one digit.
bool WrittenAsNumber(const std::string& t) {
    std::size_t k = 0;
    auto digits = [&] {
        const std::size_t from = k;
        while (k < t.size() && std::isdigit(static_cast<unsigned char>(t[k])))
            ++k;
        return k - from;
    };
    if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
    std::size_t mantissa = digits();
    if (k < t.size() && t[k] == '.') {
        ++k;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (k < t.size() && (t[k] == 'E' || t[k] == 'e')) {
        ++k;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) ++k;
        if (digits() == 0) return false;
    }
    return k == t.size();
}

// A text that is exactly one decimal number. ParseNumber is locale-free and
// takes only '.' as the point; an empty text is refused as well, and a
// number beyond the double range ("1e400") overflows.
double TextNumber(const std::string& text) {
    const std::string t = Trimmed(text);
    if (const auto v = ParseNumber(t); v && !t.empty()) return *v;
    if (WrittenAsNumber(t)) throw RuntimeError::Overflow("Variant");
    throw RuntimeError::TypeMismatch("Variant");
}

} // namespace

std::string Variant::ToText() const {
    if (std::holds_alternative<std::monostate>(v_)) return {};
    if (const bool* b = std::get_if<bool>(&v_)) return *b ? "True" : "False";
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return GeneralNumber(*i);
    if (const double* d = std::get_if<double>(&v_))
        return single_ ? GeneralNumber(static_cast<float>(*d)) : GeneralNumber(*d);
    return std::get<std::string>(v_);
}

double Variant::ToDouble() const {
    if (std::holds_alternative<std::monostate>(v_)) return 0;
    if (const bool* b = std::get_if<bool>(&v_)) return *b ? -1 : 0;
    if (const auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (const double* d = std::get_if<double>(&v_)) return *d;
    return TextNumber(std::get<std::string>(v_));
}

float Variant::ToSingle() const {
    const double d = ToDouble();
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        throw RuntimeError::Overflow("Variant");
    return static_cast<float>(d);
}

std::int16_t Variant::ToInt16() const {
    return CInt(ToDouble());
}

bool Variant::ToBool() const {
    if (const auto* s = std::get_if<std::string>(&v_)) {
        const std::string u = UpperVariantText(Trimmed(*s));
        if (u == "TRUE" || u == "#TRUE#") return true;
        if (u == "FALSE" || u == "#FALSE#") return false;
        return TextNumber(*s) != 0;
    }
    return ToDouble() != 0;
}

double Variant::LeadingNumber() const {
    if (const auto* s = std::get_if<std::string>(&v_)) return Val(*s);
    return ToDouble();
}

} // namespace vesk
