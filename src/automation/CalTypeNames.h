#pragma once

// The calibration types a script names to MeasCal and AppCal.

#include "calibration/CalibrationStore.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace vesk::ops {

// Each type's name, upper case: "ALL" calibrates with two kits, "ALLN" with
// one kit and its defined thru, "ALLUT" with one kit and an unknown thru.
inline constexpr std::array<std::pair<std::string_view, CalType>, 6> kCalTypeNames{{
    {"S11", CalType::S11},
    {"S21", CalType::S21},
    {"S11+S21", CalType::S11S21},
    {"ALL", CalType::Insertable},
    {"ALLN", CalType::OneKit},
    {"ALLUT", CalType::UnknownThru},
}};
// The refusal of a name that is none of them.
inline constexpr const char* kCalTypes = "not S11, S21, S11+S21, ALL, ALLN or ALLUT";

// The type a name names, given upper case as the callers make a script's
// text; nothing for any other text.
inline std::optional<CalType> CalTypeOf(std::string_view upper) {
    for (const auto& [name, type] : kCalTypeNames)
        if (upper == name) return type;
    return std::nullopt;
}

} // namespace vesk::ops
