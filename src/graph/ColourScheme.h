#pragma once

#include "core/records/ColourSchemeState.h"

#include <cstdint>

namespace vesk {

// True when the value names a system colour rather than an RGB colour.
constexpr bool IsSystemColour(std::int32_t colour) {
    return colour < 0;
}

} // namespace vesk
