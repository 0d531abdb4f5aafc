#pragma once

// The colour scheme's record, in core since the defaults, the run control's
// buttons, the state files and the demo mode read it as well as the graph.

#include <array>
#include <cstdint>

namespace vesk {

// The user's colours. Each is a 32-bit value in the 0x00BBGGRR encoding of an
// RGB colour, or, with the top bit set, 0x80000000 + the index of a system
// colour (5 window background, 15 button face). Seven colour the graph, three
// the program's windows.
struct ColourScheme {
    // The colours the colours window shows, boxes 1 to 10 in field order.
    static constexpr int kBoxes = 10;
    static constexpr std::int32_t SystemColour(std::int32_t index) {
        return static_cast<std::int32_t>(0x80000000u | static_cast<std::uint32_t>(index));
    }
    static constexpr std::int32_t Rgb(int r, int g, int b) { return r | (g << 8) | (b << 16); }

    std::int32_t ColGraphBack = 0xFFFFFF;         // "Graphics background": white
    std::int32_t ColGrid = 0x808080;              // "Grid lines": grey
    std::int32_t ColData = 0x800000;              // "Data trace / mkr readout": blue 128
    std::int32_t ColMemory = 0x008080;            // "Memory trace": red and green 128
    std::int32_t ColText = 0;                     // "General text": black
    std::int32_t ColOutline = 0;                  // "Outlines": black
    std::int32_t ColLimit = 0x000080;             // "Limit lines": red 128
    std::int32_t ColBackground = SystemColour(5); // "General background"
    std::int32_t ColButton = SystemColour(15);    // "Command buttons"
    std::int32_t ColHighlight = 13872765;         // "Highlight button": light blue
    // Print the graph in the default colours (not saved with the state files).
    bool PrintDefaultColours = true;
    // The last colour picked in the colour dialog, -1 when it was cancelled.
    std::int32_t PickedColour = 0;
    // The user's ten colours while a print uses the defaults, in field order
    // from ColGraphBack to ColHighlight (not saved with the state files).
    std::array<std::int32_t, kBoxes> SavedColours{};
};

} // namespace vesk
