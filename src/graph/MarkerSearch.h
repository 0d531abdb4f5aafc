#pragma once

namespace vesk {

struct Session;

enum class SearchKind { Peak, Minimum };

struct MarkerSearchResult {
    bool placed = false;         // a marker was moved and the graphs redrawn
    bool clearBandBoxes = false; // a band was asked for a format without one
    int extremePoint = 0;        // 1-based plan point, 0 when not searched
};

// The marker window's "Find" of the peak or minimum search on the active
// channel's trace. `bandDb` is 0 (no band box ticked), 3 or 6: on a format
// with a band search (its row's `band`, measure/TraceFormats.h) marker 1 goes
// on the extreme and markers 2 and 3 on the points nearest the band level on
// either side, marker 2 the delta reference and marker 3 the active marker. The markers' current
// points are taken from the marker settings.
MarkerSearchResult MarkerSearch(Session& session, SearchKind kind, int bandDb);

} // namespace vesk
