#pragma once

#include "graph/AdjMarkersState.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace vesk {

// What the graph's mouse and keyboard work keeps between events: the drag in
// progress, the marker last clicked and the pane the marker adjustment window
// works on. Pane and marker numbers here count from 1; 0 means none.
struct GraphInputState {
    std::int16_t DragMarker = 0;     // marker 1 to 8 being dragged
    std::int16_t MarkerPane = 0;     // pane 1 to 4 of the marker hit by the last click
    std::int16_t RefArrowPane = 0;   // pane whose reference arrow is dragged
    std::int16_t ScaleLabelPane = 0; // pane whose scale label is dragged
    std::int16_t RefLabelPane = 0;   // pane whose reference label is dragged
    float DragScale = 0;             // scale per division of the label being dragged
    std::int32_t DragAnchorY = 0;    // y (pixels) of the last scale or reference step
    std::int16_t ClickedMarker = 0;  // marker 1 to 8 whose number was right-clicked
    std::int16_t AdjMarkersPane = 0; // pane the marker adjustment window was opened for

    // A scale or reference value being typed onto the graph. It lives across
    // events (keys, caret ticks, clicks), so a sweep runs on while it is open.
    struct InPlaceEdit {
        bool Open = false;
        int Channel = 1;
        bool Scale = false;        // the scale label ("Sensitivity"), else the reference
        std::int32_t X = 0, Y = 0; // top-left of the label, pixels
        std::string Text;          // the text as shown
        std::string Pending;       // a change waiting for the next pass
        bool ChangePending = false;
        std::size_t Caret = 1; // 1-based, at most 6
        std::string Shown;     // what is on the graph now
        std::string Typed;     // the number the last edit ended with
    } Edit;
};

} // namespace vesk
