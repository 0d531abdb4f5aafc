// Reading the methods' arguments, and the words that say why a call was
// refused.
#include "automation/ServerOps.h"

#include "core/NumberText.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

namespace vesk::ops {

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> out;
    std::string item;
    std::stringstream in(text);
    while (std::getline(in, item, ','))
        out.push_back(item);
    if (!text.empty() && text.back() == ',') out.emplace_back();
    return out;
}

std::string Refuse(ServerState& st, std::string answer, std::string why) {
    st.refusal = std::move(why);
    return answer;
}

namespace {

// The most of a value a reason quotes (bytes): with the reason's own words
// it stays well within the 1,024 bytes callers commonly read it into. A file
// name is shown as every reason shows one (ShownFileName).
constexpr std::size_t kQuotedBytes = 64;

// `text` cut to its first `most` bytes (never inside a UTF-8 character)
// followed by "...", or as it is when it is not longer.
std::string Shortened(const std::string& text, bool& cut, std::size_t most = kQuotedBytes) {
    cut = text.size() > most;
    if (!cut) return text;
    return std::string(Utf8Prefix(text, most)) + "...";
}

std::string LengthNote(const std::string& text) {
    return " (" + std::to_string(text.size()) + " bytes)";
}

// Every occurrence of the name `part` in `text` shown as a reason shows a
// name: printable, and a long one shortened.
void ShowWithin(std::string& text, const std::string& part) {
    const std::string shown = ShownFileName(part);
    if (part.empty() || shown == part) return;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + shown.size()))
        text.replace(at, part.size(), shown);
}

} // namespace

std::string Quoted(const std::string& text) {
    bool cut = false;
    // Shown as a file name is (ShownFileName): a byte that is not UTF-8, or
    // a control character, as '?', never copied raw into the caller's text.
    // The part kept is far shorter than what ShownFileName would cut.
    const std::string shown = ShownFileName(Shortened(text, cut));
    return "\"" + shown + "\"" + (cut ? LengthNote(text) : std::string{});
}

std::string ArgumentRefused(const std::string& name, const Variant& value,
                            const std::string& reason) {
    // A number's text is short: only texts can be long. An empty value (a C
    // caller's VC2_EMPTY) has no text of its own to show.
    const std::string shown = value.IsText()    ? Quoted(value.ToText())
                              : value.IsEmpty() ? std::string("(empty)")
                                                : value.ToText();
    return name + " = " + shown + ": " + reason;
}

std::string OutsideArgumentRange() {
    return "outside 0.3 to " + GeneralNumber(kArgumentTopMHz) + " MHz";
}

namespace {

[[noreturn]] void ArgumentFails(ErrorNumber number, const std::string& name, const Variant& value,
                                const std::string& rule) {
    const char* usual = number == ErrorNumber::Overflow ? "Overflow" : "Type mismatch";
    throw RuntimeError(number, "VeskControl2",
                       ArgumentRefused(name, value, rule + " (" + usual + ")"));
}

double DoubleArgument(const std::string& name, const Variant& value) {
    try {
        return value.ToDouble();
    } catch (const RuntimeError& e) {
        ArgumentFails(e.number, name, value,
                      e.number == ErrorNumber::Overflow ? "beyond a 64-bit float" : "not a number");
    }
}

// Rounded half to even by `convert` (CInt, CLng), which refuses what its
// type cannot hold.
template <class T>
T WholeArgument(const std::string& name, const Variant& value, T (*convert)(double),
                const char* rule) {
    const double d = DoubleArgument(name, value);
    if (!std::isfinite(d)) ArgumentFails(ErrorNumber::Overflow, name, value, kNotFinite);
    try {
        return convert(d);
    } catch (const RuntimeError&) {
        ArgumentFails(ErrorNumber::Overflow, name, value, rule);
    }
}

} // namespace

template <> double NumberArgument<double>(const std::string& name, const Variant& value) {
    return DoubleArgument(name, value);
}

template <> float NumberArgument<float>(const std::string& name, const Variant& value) {
    const double d = DoubleArgument(name, value);
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        ArgumentFails(ErrorNumber::Overflow, name, value,
                      "outside -3.402823E+38 to 3.402823E+38, a 32-bit float");
    return static_cast<float>(d);
}

template <>
std::int16_t NumberArgument<std::int16_t>(const std::string& name, const Variant& value) {
    return WholeArgument<std::int16_t>(name, value, CInt,
                                       "outside -32768 to 32767, a 16-bit whole number");
}

template <>
std::int32_t NumberArgument<std::int32_t>(const std::string& name, const Variant& value) {
    return WholeArgument<std::int32_t>(name, value, CLng,
                                       "outside -2147483648 to 2147483647, a 32-bit whole number");
}

bool BoolArgument(const std::string& name, const Variant& value) {
    bool truth = false;
    try {
        truth = value.ToBool();
    } catch (const RuntimeError& e) {
        // A text that is a number beyond a double ("1e400") is named so.
        ArgumentFails(e.number, name, value,
                      e.number == ErrorNumber::Overflow ? "beyond a 64-bit float"
                                                        : "not True, False or a number");
    }
    // NaN compares unequal to 0, so it would read as true: a truth value is
    // refused where a number would be.
    if (!value.IsText() && !std::isfinite(value.ToDouble()))
        ArgumentFails(ErrorNumber::Overflow, name, value, kNotFinite);
    return truth;
}

std::string FileRefused(const std::string& file, const std::string& failure, const char* verb) {
    std::string why = failure.rfind("Cannot ", 0) == 0 ? failure
                                                       : "Cannot " + std::string(verb) + " " +
                                                             ShownFileName(file) + ": " + failure;
    // An empty name would leave "Cannot read : File not found": it is shown
    // quoted, as a value is.
    if (const std::size_t name = why.find(' ', 7);
        file.empty() && name != std::string::npos && why.compare(name, 3, " : ") == 0)
        why.insert(name + 1, "\"\"");
    // The name first: its folder is a part of it. A copy a note names is
    // named whole, as the user must find it (CopyNoteAt).
    const std::size_t note = std::min(CopyNoteAt(why), why.size());
    std::string shown = why.substr(0, note);
    ShowWithin(shown, file);
    ShowWithin(shown, std::filesystem::path(file).parent_path().string());
    return shown + why.substr(note);
}

std::string RefuseWithoutInstrument(ServerState& st, std::string answer) {
    return Refuse(st, std::move(answer), "no instrument is open (FND first)");
}

std::string PlanLastPointText(const SweepPlan& p) {
    return GeneralNumber(p.FreqOfPoint(p.NumPoints) / 1e6) + " MHz";
}

std::string PlanSpanText(const SweepPlan& p) {
    return GeneralNumber(p.StartFreq / 1e6) + " to " + PlanLastPointText(p);
}

} // namespace vesk::ops
