#pragma once

// The user's colour scheme applied to the program: which windows take it and
// how, the colours window ("Set Main Display Colours") and the swap to the
// default colours for printing. The windows themselves are painted by a
// SchemeTarget; the Qt side sets their palettes.

#include "core/WindowTable.h"
#include "graph/ColourScheme.h"
#include "session/Session.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

struct WindowScheme {
    std::string Name;
    SchemeRule Rule = SchemeRule::Whole;
    // Controls (by name or caption) that keep their own colours.
    std::vector<std::string> Keep;
    // Controls (by name) that are not painted by kind but take the general
    // background as a whole: a graph control, a tab control's pages.
    std::vector<std::string> Background;
};

// "Form1" first, then every other window in the order they are painted: the
// painted rows of the window table (core/WindowTable.h), in its order.
const std::vector<WindowScheme>& WindowSchemes();

// Paints the windows. A window that does not exist yet is created (hidden)
// by painting it.
class SchemeTarget {
public:
    virtual ~SchemeTarget() = default;
    virtual void PaintWindow(const WindowScheme& window, std::int32_t background,
                             std::int32_t button) = 0;
    // The colours window shows the scheme (ColourFormUpdate).
    virtual void ColourFormUpdate() {}
    // The main window's display-mode and trigger buttons by their state.
    virtual void UpdateDisplayButtons() {}
    virtual void UpdateTrigButtons() {}
};

// Paints every window in the scheme. The main window's command buttons take
// the button colour, except START (highlighted while a measurement runs)
// and STOP (highlighted while none runs); the display and trigger buttons
// follow their state last.
void SetDefaultScheme(Session& s, SchemeTarget& target);

// ---- The colours window --------------------------------------------------------

// The colour of box 1 to 10: ColGraphBack, ColGrid, ColData, ColMemory,
// ColText, ColOutline, ColLimit, ColBackground, ColButton, ColHighlight.
std::int32_t& SchemeColour(ColourScheme& scheme, int box);
std::int32_t SchemeColour(const ColourScheme& scheme, int box);
// The ten defaults in box order.
std::int32_t DefaultSchemeColour(int box);

// The system colour dialog: a colour, a cancellation, or a failure.
struct ColourPick {
    enum class Result { Picked, Cancelled, Failed } Outcome = Result::Cancelled;
    std::int32_t Colour = 0;
    int ErrorNumber = 0;
    std::string ErrorText;
};
class ColourPicker {
public:
    virtual ~ColourPicker() = default;
    virtual ColourPick Pick() = 0;
};

// Runs the colour dialog: the colour picked, or -1 when nothing was picked.
// A failing dialog is reported and counts as cancelled.
std::int32_t PickColour(Session& s, ColourPicker& picker);

// A click on box 1 to 10: picks a colour and, unless cancelled, takes it
// into the scheme, repaints the windows (boxes 8 to 10) and redraws.
void ColourBox_Click(Session& s, SchemeTarget& target, ColourPicker& picker, int box);
// "Set defaults": the ten default colours, windows repainted, graph redrawn.
// "Print using default colours" stays as it is.
void ColourDefaults_Click(Session& s, SchemeTarget& target);
// "Print using default colours" ticked or cleared.
void PrintDefaultColours_Click(Session& s, bool ticked);

// Mode 1 keeps the user's ten colours and installs the defaults; any other
// mode puts the user's colours back. Neither repaints nor redraws.
void SwapPrintColours(Session& s, int mode);

} // namespace vesk
