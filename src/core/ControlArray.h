#pragma once

// A view keeps a window's numbered controls (Check1 .. Check6 as check_[1] ..
// check_[6]) in an array whose size comes from the record that holds those
// controls' values, never from a count written a second time: a view and a
// record that disagree fail to build instead of one of them being written
// past its end.

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

namespace vesk {

// A record's numbered controls' values (Text7 as Text[7], element 0 unused
// where the window has no control 0), indexed by the record's enumeration of
// that array: Check[UncorrectedCheck] reads the check box, while a text box's
// name, another window's name or a bare number does not compile. The views
// and the state files, which walk a window's controls in their numbers'
// order, read and write them by number through at() or by iteration.
template <class Name, class T, std::size_t N> struct Controls {
    static_assert(std::is_enum_v<Name>, "controls are indexed by their record's enumeration");
    using value_type = T;
    using iterator = typename std::array<T, N>::iterator;
    using const_iterator = typename std::array<T, N>::const_iterator;
    // The array itself, for a view that binds one routine to two windows'
    // arrays of one shape (files/ui/AmpTestWindows.h) and a test comparing
    // the whole array.
    std::array<T, N> values;

    constexpr T& operator[](Name name) { return values[std::size_t(name)]; }
    constexpr const T& operator[](Name name) const { return values[std::size_t(name)]; }
    // Control n by its number (the views and the state files); a name goes
    // through [] instead.
    constexpr T& at(std::size_t n) { return values.at(n); }
    constexpr const T& at(std::size_t n) const { return values.at(n); }
    template <class E>
        requires std::is_enum_v<E>
    void at(E) = delete;
    template <class E>
        requires std::is_enum_v<E>
    void at(E) const = delete;

    static constexpr std::size_t size() { return N; }
    constexpr auto begin() { return values.begin(); }
    constexpr auto end() { return values.end(); }
    constexpr auto begin() const { return values.begin(); }
    constexpr auto end() const { return values.end(); }
    constexpr void fill(const T& v) { values.fill(v); }
    friend constexpr bool operator==(const Controls&, const Controls&) = default;
};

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

// Controls count as their array does (ControlsOf, OneEntryPerControl).
template <class Name, class T, std::size_t N>
struct std::tuple_size<vesk::Controls<Name, T, N>> : std::integral_constant<std::size_t, N> {};
