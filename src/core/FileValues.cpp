/*
 * Checks a calibration kit's numbers, as read from a file, against the limits set in FileValues.h.
 * Scalars go through SaneSingle or SaneDouble, and both table row types share one frequency check.
 */
#include "core/FileValues.h"

namespace vesk {

namespace {

template <class Row> bool SaneFrequencies(const std::array<Row, kStandardTableRows>& table) {
    bool holdsData = false;
    for (const Row& row : table) {
        // The range test is negated so that a NaN frequency fails too, since both comparisons are
        // false for NaN.
        if (!(row.Freq >= 0 && row.Freq <= kMaxTableHz)) return false;
        holdsData = holdsData || row.Freq != 0;
    }
    // A table never filled holds zeros only, and is never interpolated.
    if (!holdsData) return true;
    // From the second row on, each frequency must exceed the previous one by at least
    // kMinTableStepHz. Rows at 1000 and 1001 Hz pass; rows at 1000 and 1000.5 Hz, a falling pair,
    // or a NaN step all fail.
    for (int r = 1; r < kStandardTableRows; ++r)
        if (!(table[r].Freq - table[r - 1].Freq >= kMinTableStepHz)) return false;
    return true;
}

} // namespace

bool SaneTable(const std::array<StandardTableRow, kStandardTableRows>& table) {
    for (const StandardTableRow& row : table)
        if (!SaneSingle(row.Re) || !SaneSingle(row.Im)) return false;
    return SaneFrequencies(table);
}

bool SaneTable(const std::array<ThruTableRow, kStandardTableRows>& table) {
    for (const ThruTableRow& row : table)
        for (float v : row.Values)
            if (!SaneSingle(v)) return false;
    return SaneFrequencies(table);
}

bool SaneKitPort(const CalKitPortData& k) {
    for (float v : {k.ShortOffset, k.OpenOffset})
        if (!SaneSingle(v)) return false;
    for (double v :
         {k.ShortDelay, k.OpenDelay, k.C0, k.C1, k.C2, k.C3, k.ShortL, k.ShortLoss, k.OpenLoss})
        if (!SaneDouble(v)) return false;
    return SaneTable(k.LoadTable) && SaneTable(k.ShortTable) && SaneTable(k.OpenTable);
}

} // namespace vesk
