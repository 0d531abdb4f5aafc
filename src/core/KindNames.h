#pragma once

// A list of names for an enumeration's kinds (units, layouts, S-parameters),
// indexed by the kind: built from rows that each name their kind, so that
// the list and the enumeration cannot agree by order alone.

#include <array>
#include <cstddef>

namespace vesk {

template <class Kind> struct KindName {
    Kind kind;
    const char* name;
};

// The names of Kind in its order. A row out of its kind's place, or a list
// that has not one row per kind (Kind::Last, the enumeration's last kind,
// counts them), fails to build.
template <class Kind, std::size_t N>
consteval std::array<const char*, N> KindNames(const KindName<Kind> (&rows)[N]) {
    static_assert(N == std::size_t(Kind::Last) + 1, "one name per kind");
    std::array<const char*, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        if (rows[i].kind != Kind(i)) throw "a name out of its kind's place";
        names[i] = rows[i].name;
    }
    return names;
}

} // namespace vesk
