#pragma once

// The GetData keywords as the refusals list them, read from the format table
// (src/measure/TraceFormats.h), so that a row added there is expected in
// every list without an edit here.

#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"

#include <string>
#include <string_view>
#include <vector>

namespace vesk::test {

// "A, B or C": the keywords of the rows `keep` takes, in the table's order,
// then `more`.
template <class Keep> std::string TableKeywords(Keep keep, std::string_view more = {}) {
    std::vector<std::string_view> words;
    for (const TraceFormatRow& row : kTraceFormats)
        if (!row.keyword.empty() && keep(row)) words.push_back(row.keyword);
    if (!more.empty()) words.push_back(more);
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += std::string(i == 0                  ? ""
                            : i + 1 == words.size() ? " or "
                                                    : ", ") +
                std::string(words[i]);
    return text;
}

// Every row with a keyword; those a memory trace has (no time domain); those
// whose band FndPt's bandwidth functions search (in dB).
inline bool AnyKeywordRow(const TraceFormatRow&) {
    return true;
}
inline bool MemoryKeywordRow(const TraceFormatRow& row) {
    return row.kind != TraceFormatKind::Td;
}
inline bool DecibelBandRow(const TraceFormatRow& row) {
    return row.band == BandSearch::Decibels;
}

} // namespace vesk::test
