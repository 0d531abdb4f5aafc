/*
 * Applies the user's colour scheme to the program's windows and runs the colours window. The list
 * of painted windows is built once from the window table, and SetDefaultScheme paints them through
 * a SchemeTarget. Box numbers 1 to 10 map to scheme fields through a single switch, which the
 * reading and writing accessors, the defaults and the print swap all share. A box click picks a
 * colour through a ColourPicker, stores it, refreshes the colours window and redraws the graphs.
 * Only boxes 8 to 10 also repaint the windows. SwapPrintColours keeps the user's colours in
 * SavedColours, so a mode-1 call pairs with a later restoring call.
 */
#include "graph/ColourSchemeLogic.h"

#include "core/GraphWindowNames.h"
#include "core/WindowNames.h"
#include "core/records/AppState.h"
#include "core/records/SweepState.h"
#include "graph/ColourScheme.h"
#include "graph/Graph.h"

#include <array>

namespace vesk {

const std::vector<WindowScheme>& WindowSchemes() {
    // Built on the first call and kept from then on. A function-local static's initialiser runs
    // only once, so later changes to the window table are not picked up.
    static const std::vector<WindowScheme> windows = [] {
        std::vector<WindowScheme> painted;
        for (const WindowRow& row : WindowRows())
            if (row.paint.painted)
                painted.push_back(
                    {row.SchemeName(), row.paint.rule, row.paint.keep, row.paint.background});
        return painted;
    }();
    return windows;
}

void SetDefaultScheme(Session& s, SchemeTarget& target) {
    const ColourScheme& cs = s.colourScheme;
    // The main window's buttons: every one the button colour, START and STOP
    // by the run state.
    for (auto& entry : s.form1.ButtonHighlighted)
        entry.second = false;
    const bool running = s.sweepControl.SweepRunning;
    s.form1.ButtonHighlighted["StartMeasurement"] = running;
    s.form1.ButtonHighlighted["StopMeasurement"] = !running;

    for (const WindowScheme& w : WindowSchemes()) {
        target.PaintWindow(w, cs.ColBackground, cs.ColButton);
        // The colours window's boxes are refreshed only when that window itself has just been
        // painted.
        if (w.Name == kColours) target.ColourFormUpdate();
    }
    // These come after painting so that the state colours of the display and trigger buttons
    // overwrite the plain button colour given to them above.
    target.UpdateDisplayButtons();
    target.UpdateTrigButtons();
}

// ---- The colours window --------------------------------------------------------

namespace {

std::int32_t* SchemeField(ColourScheme& c, int box) {
    switch (box) {
    case 1:
        return &c.ColGraphBack;
    case 2:
        return &c.ColGrid;
    case 3:
        return &c.ColData;
    case 4:
        return &c.ColMemory;
    case 5:
        return &c.ColText;
    case 6:
        return &c.ColOutline;
    case 7:
        return &c.ColLimit;
    case 8:
        return &c.ColBackground;
    case 9:
        return &c.ColButton;
    case 10:
        return &c.ColHighlight;
    default:
        return nullptr;
    }
}

} // namespace

std::int32_t& SchemeColour(ColourScheme& scheme, int box) {
    std::int32_t* field = SchemeField(scheme, box);
    // A box outside 1 to 10 falls back to ColGraphBack. Writing through box 0 or 11 therefore
    // changes the graph background.
    return field ? *field : scheme.ColGraphBack;
}

std::int32_t SchemeColour(const ColourScheme& scheme, int box) {
    // The cast only lets this overload reuse the non-const lookup. This overload returns the
    // value, so nothing is written through it.
    return SchemeColour(const_cast<ColourScheme&>(scheme), box);
}

std::int32_t DefaultSchemeColour(int box) {
    // A default-constructed ColourScheme carries the default colours. For example,
    // DefaultSchemeColour(3) is that scheme's ColData.
    const ColourScheme defaults;
    return SchemeColour(defaults, box);
}

std::int32_t PickColour(Session& s, ColourPicker& picker) {
    const ColourPick pick = picker.Pick();
    switch (pick.Outcome) {
    case ColourPick::Result::Picked:
        s.colourScheme.PickedColour = pick.Colour;
        break;
    case ColourPick::Result::Cancelled:
        // -1 is the "nothing picked" mark that callers test for.
        s.colourScheme.PickedColour = -1;
        break;
    case ColourPick::Result::Failed:
        s.host.MsgBox("Error " + std::to_string(pick.ErrorNumber) + " selecting color.\r\n" +
                          pick.ErrorText,
                      "Error", MsgButtons::OK, MsgIcon::Exclamation);
        // Nothing was picked: an older pick must not stand in for it.
        s.colourScheme.PickedColour = -1;
        break;
    }
    return s.colourScheme.PickedColour;
}

void ColourBox_Click(Session& s, SchemeTarget& target, ColourPicker& picker, int box) {
    std::int32_t* field = SchemeField(s.colourScheme, box);
    if (!field) return;
    const std::int32_t colour = PickColour(s, picker);
    // -1 covers both a cancelled and a failed dialog, so the scheme stays as it was.
    if (colour == -1) return;
    *field = colour;
    target.ColourFormUpdate();
    // Boxes 8 to 10 are the window colours (background, button, highlight), so only they need the
    // windows repainted. Boxes 1 to 7 only change the graph.
    if (box >= 8) SetDefaultScheme(s, target);
    RedrawGraphs(s, true);
}

void ColourDefaults_Click(Session& s, SchemeTarget& target) {
    ColourScheme& c = s.colourScheme;
    // Sets each of the ten boxes once.
    for (int box : {1, 2, 3, 4, 5, 6, 7, 9, 10, 8})
        SchemeColour(c, box) = DefaultSchemeColour(box);
    target.ColourFormUpdate();
    SetDefaultScheme(s, target);
    RedrawGraphs(s, true);
}

void PrintDefaultColours_Click(Session& s, bool ticked) {
    s.colourScheme.PrintDefaultColours = ticked;
}

void SwapPrintColours(Session& s, int mode) {
    ColourScheme& c = s.colourScheme;
    for (int box = 1; box <= ColourScheme::kBoxes; ++box) {
        std::int32_t& saved = c.SavedColours[std::size_t(box - 1)];
        // Mode 1 overwrites SavedColours. A second mode-1 call before a restore would save the
        // defaults over the user's colours.
        if (mode == 1) {
            saved = SchemeColour(c, box);
            SchemeColour(c, box) = DefaultSchemeColour(box);
        } else {
            SchemeColour(c, box) = saved;
        }
    }
}

} // namespace vesk
