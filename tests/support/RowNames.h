#pragma once

// The test name of a row of a parameterised test: `base(row)`, with "_2",
// "_3", ... in table order on a name an earlier row already gives, so that
// every row runs and fails alone by a name of its own.

#include <cstddef>
#include <string>
#include <vector>

namespace vesk::test {

template <class Row, class Base>
std::string UniqueRowName(const std::vector<Row>& rows, std::size_t index, Base base) {
    const std::string name = base(rows[index]);
    int repeats = 0;
    for (std::size_t k = 0; k < index; ++k)
        if (base(rows[k]) == name) ++repeats;
    return repeats == 0 ? name : name + "_" + std::to_string(repeats + 1);
}

} // namespace vesk::test
