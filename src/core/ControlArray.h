#pragma once

// A view keeps a window's numbered controls (Check1 .. Check6 as check_[1] ..
// check_[6]) in an array whose size comes from the record that holds those
// controls' values, never from a count written a second time: a view and a
// record that disagree fail to build instead of one of them being written
// past its end.

#include <array>
#include <cstddef>
#include <tuple>

namespace vesk {

// The controls numbered as the record's array numbers their values:
// ControlsOf<QCheckBox, decltype(LabelState::Check)> for LabelState::Check.
template <class Control, class RecordArray>
using ControlsOf = std::array<Control*, std::tuple_size_v<RecordArray>>;

// A group the record keeps as the number of its selected control (0 none):
// controls 1 .. Last, element 0 unused.
template <class Control, int Last>
using NumberedControls = std::array<Control*, std::size_t(Last) + 1>;

// Whether a list of names, captions or positions has one entry per control
// of Controls (an array type): a view that builds its controls from a list
// asserts this, so that the list and the array share one count.
template <class Controls, class Entry, std::size_t N>
constexpr bool OneEntryPerControl(const Entry (&)[N]) {
    return N == std::tuple_size_v<Controls>;
}

} // namespace vesk
