#pragma once

// The display's choices that DisplaySettings keeps by name (the state files,
// the windows and the automation library read and write the names): for each
// one list of its names, in the order of the window list or option buttons
// that offer it, and one parser. The code compares the enumeration a parser
// gives, never a name; a name no list holds parses to nothing.

#include "core/KindNames.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk {

// A channel's units (DisplayRecord::Units), in the display window's list order.
enum class UnitsKind : std::uint8_t { Ps, Ns, Us, U, MilliU, Db, Deg, Last = Deg };
inline constexpr auto kUnitNames = KindNames<UnitsKind>({{UnitsKind::Ps, "ps"},
                                                         {UnitsKind::Ns, "ns"},
                                                         {UnitsKind::Us, "us"},
                                                         {UnitsKind::U, "U"},
                                                         {UnitsKind::MilliU, "mU"},
                                                         {UnitsKind::Db, "dB"},
                                                         {UnitsKind::Deg, "deg"}});

// The panes shown (DisplaySettings::DisplayLayout), in the order of the
// display window's layout buttons.
enum class LayoutKind : std::uint8_t { All, One, OneTwo, ThreeFour, Last = ThreeFour };
inline constexpr auto kLayoutNames = KindNames<LayoutKind>({{LayoutKind::All, "all"},
                                                            {LayoutKind::One, "one"},
                                                            {LayoutKind::OneTwo, "one-two"},
                                                            {LayoutKind::ThreeFour, "three-four"}});

// The display channels a layout shows: first to last, 1 to 4.
struct LayoutSpan {
    int first, last;
};
constexpr LayoutSpan LayoutChannels(LayoutKind layout) {
    switch (layout) {
    case LayoutKind::One:
        return {1, 1};
    case LayoutKind::OneTwo:
        return {1, 2};
    case LayoutKind::ThreeFour:
        return {3, 4};
    case LayoutKind::All:
        break;
    }
    return {1, 4};
}

// What the graph shows of a memory (DisplaySettings::DisplayMode): the data
// alone, the data beside the memory trace, or the data after memory maths.
enum class DisplayModeKind : std::uint8_t { Data, DataPlus, MemoryPlus, Last = MemoryPlus };
inline constexpr auto kDisplayModeNames =
    KindNames<DisplayModeKind>({{DisplayModeKind::Data, "Data"},
                                {DisplayModeKind::DataPlus, "Data+"},
                                {DisplayModeKind::MemoryPlus, "Memory+"}});

// The memory maths (DisplaySettings::MemoryMath), in the order of the memory
// window's maths buttons.
enum class MemoryMathKind : std::uint8_t { Plus, Subtract, Divide, Last = Divide };
inline constexpr auto kMemoryMathNames =
    KindNames<MemoryMathKind>({{MemoryMathKind::Plus, "Plus"},
                               {MemoryMathKind::Subtract, "Subtract"},
                               {MemoryMathKind::Divide, "Divide"}});

// The choice a name names in `names`, exactly as written.
template <class Kind, std::size_t N>
constexpr std::optional<Kind> ChoiceOf(const std::array<const char*, N>& names,
                                       std::string_view name) {
    for (std::size_t i = 0; i < N; ++i)
        if (name == names[i]) return static_cast<Kind>(i);
    return std::nullopt;
}

constexpr std::optional<UnitsKind> UnitsOf(std::string_view name) {
    return ChoiceOf<UnitsKind>(kUnitNames, name);
}
constexpr std::optional<LayoutKind> LayoutOf(std::string_view name) {
    return ChoiceOf<LayoutKind>(kLayoutNames, name);
}
constexpr std::optional<DisplayModeKind> DisplayModeOf(std::string_view name) {
    return ChoiceOf<DisplayModeKind>(kDisplayModeNames, name);
}
constexpr std::optional<MemoryMathKind> MemoryMathOf(std::string_view name) {
    return ChoiceOf<MemoryMathKind>(kMemoryMathNames, name);
}

} // namespace vesk
