#pragma once

// Where the main window's controls go on the screen: the design's twips
// scaled by the window's factors into the room a desktop window really has
// (its menu bar and status bar take some of it), each control widened to
// what its caption needs and its neighbours in the same row moved along.

#include "app/Form1Layout.h"

#include <array>
#include <cstddef>

namespace vesk {

// A rectangle in pixels, relative to the control's container.
struct ControlRect {
    int left = 0, top = 0, width = 0, height = 0;
    int Right() const { return left + width; }
    int Bottom() const { return top + height; }
    bool operator==(const ControlRect&) const = default;
};

inline constexpr std::size_t kForm1ControlCount = kForm1Controls.size();

// The smallest gap kept between two controls of a row, in pixels: the
// design's own narrowest (105 twips at 96 dpi).
inline constexpr int kForm1MinGap = 7;

struct Form1Placement {
    // The window with its menu and status bars, and the client area between
    // them, in pixels.
    int windowWidth = 0, windowHeight = 0;
    int clientWidth = 0, clientHeight = 0;
    // Indexed as kForm1Controls; relative to each control's container.
    std::array<ControlRect, kForm1ControlCount> controls{};
    ControlRect line1;
    // False when some control reaches past the client area at these
    // factors and caption widths (the window is then widened to hold it).
    bool fits = true;
};

// needWidth: per control (as kForm1Controls), the pixels its caption needs:
// a button's text and margins, a label's text, a frame's caption and
// border; 0 for none. chromeHeight: the menu bar's and status bar's pixels.
// v, h: the window's geometry factors (the screen's, floored at 1).
Form1Placement PlaceForm1(double v, double h, int chromeHeight,
                          const std::array<int, kForm1ControlCount>& needWidth);

// The placement `design` in a client area of roomWidth x roomHeight pixels
// (the window's room between its menu bar and status bar) that scrolls
// where its controls need more, with scroll bars `bar` pixels wide. The
// graph gives way first, so that the buttons stay in view without
// scrolling: narrower and shorter, down to a third of its size each way,
// the controls below it moving up with its foot; where they are wider
// than the room, the frames below it wrap into rows under one another.
// Only what still does not fit scrolls. clientWidth and clientHeight are
// the least client area for that room; a room as large as the design's
// keeps the design.
Form1Placement FitForm1(const Form1Placement& design, int roomWidth, int roomHeight, int bar);

// The index in kForm1Controls of the control with this name, or
// kForm1ControlCount.
std::size_t Form1ControlIndex(const char* name);

// The status panels' widths (Panel1 first) in `room` pixels: each its
// `need` (the width of the text it shows) where the panels fit; else, in
// the order of kStatusPanels' `cut`, each panel gives up what is still
// needed down to its `least`, until they fit or none has more to give.
using StatusPanelArray = std::array<int, kStatusPanelCount>;
StatusPanelArray StatusPanelWidths(const StatusPanelArray& need, const StatusPanelArray& least,
                                   int room);

} // namespace vesk
