#pragma once

#include "core/KindNames.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

// The four S-parameters, in the order the measurement files and the
// automation library number them.
enum class SParam : std::uint8_t { S11, S21, S12, S22, Last = S22 };

// The four, in SParam's order.
inline constexpr std::array kSParams{SParam::S11, SParam::S21, SParam::S12, SParam::S22};

// The parameters' names, in SParam's order: the one list every other list of
// them (a window's, a file's columns, a report's sections) is built from.
inline constexpr auto kSParamNames = KindNames<SParam>(
    {{SParam::S11, "S11"}, {SParam::S21, "S21"}, {SParam::S12, "S12"}, {SParam::S22, "S22"}});

inline constexpr const char* SParamName(SParam p) {
    return kSParamNames[static_cast<std::size_t>(p)];
}

// The parameter a channel, file or client names: "S11", "S21", "S12" or
// "S22" exactly as written; nothing for any other text. The one parser of
// the names.
inline std::optional<SParam> SParamOf(std::string_view name) {
    for (std::size_t i = 0; i < kSParamNames.size(); ++i)
        if (name == kSParamNames[i]) return static_cast<SParam>(i);
    return std::nullopt;
}

// Whether a parameter is a reflection (S11, S22) rather than a transmission.
constexpr bool IsReflection(SParam p) {
    return p == SParam::S11 || p == SParam::S22;
}

// The same of a parameter by name (SParamOf); false for a text that names
// none of the four.
inline bool IsReflection(std::string_view name) {
    const std::optional<SParam> p = SParamOf(name);
    return p && IsReflection(*p);
}

} // namespace vesk
