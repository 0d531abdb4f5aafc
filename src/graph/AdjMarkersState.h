#pragma once

// The marker adjustment window's record alone, which the session's window
// records hold: an edit of the graph's input record (GraphInputState.h)
// rebuilds only its readers.

#include <array>
#include <string>

namespace vesk {

// "AdjMarkers" ("Trace Markers"): one row per marker, index 1 to 8 (0 unused):
// the box MkNVal (a frequency in MHz, on a time-domain pane a time in ns),
// the fix button FixMkN ("Fix"/"UnFix") and the trace button MkNTrace
// ("Data"/"Memory").
struct AdjMarkersState {
    // The boxes' heading Label7, "Freq (MHz)" or "Time (ns)", and whether
    // they hold times.
    std::string ValHeading = "Freq (MHz)";
    bool TimeBoxes = false;
    std::array<std::string, 9> MkVal{};
    std::array<bool, 9> MkValEnabled{false, true, true, true, true, true, true, true, true};
    std::array<std::string, 9> FixMkCaption{"",    "Fix", "Fix", "Fix", "Fix",
                                            "Fix", "Fix", "Fix", "Fix"};
    std::array<bool, 9> FixMkEnabled{};
    std::array<std::string, 9> MkTraceCaption{"",       "Memory", "Memory", "Memory", "Memory",
                                              "Memory", "Memory", "Memory", "Memory"};
    std::array<bool, 9> MkTraceEnabled{false, true, true, true, true, true, true, true, true};
};

} // namespace vesk
