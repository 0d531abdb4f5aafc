#include "graph/GraphLabel.h"

#include "core/DisplayChoices.h"
#include "core/records/DisplayState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "graph/ColourScheme.h"
#include "graph/GraphCanvas.h"
#include "graph/GraphGeometry.h"
#include "graph/GraphState.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <cmath>

namespace vesk {

using enum LabelState::CheckBox;

void LabelGraphics_Load(Session& s) {
    LabelState& w = s.windows.LabelGraphics;
    if (w.Loaded) return;
    w.Loaded = true;
    for (int i = 1; i <= 3; ++i)
        w.Check.at(i) = 0;
    w.LabList.clear();
    for (std::string& entry : s.display.LabelHistory) {
        entry = " ";
        w.LabList.push_back(entry);
    }
    w.LabListIndex = 0;
}

void LabelGraphics_AddClick(Session& s, const std::string& typed, const std::string& today) {
    auto& history = s.display.LabelHistory;
    LabelState& w = s.windows.LabelGraphics;
    // A title already in the list moves to the top; a new one pushes the
    // oldest out.
    std::size_t at = history.size() - 1;
    for (std::size_t k = 0; k < history.size(); ++k)
        if (history[k] == typed) at = k;
    for (std::size_t k = at; k >= 1; --k)
        history[k] = history[k - 1];
    history[0] = typed;

    w.LabList.assign(history.begin(), history.end());
    w.LabListIndex = 0;

    const bool date = w.Check[DateCheck] == 1;
    const bool status = w.Check[StatusCheck] == 1;
    std::string label = history[0];
    if (status)
        label += "  (" + s.host.StatusPanel(3) + "  " + s.host.StatusPanel(4) + "  " +
                 s.host.StatusPanel(5);
    if (date) label += (status ? "  " : "  (") + today;
    if (date || status) label += ")";
    w.Text1 = label;
}

bool GraphLabelShown(const Session& s) {
    return s.windows.LabelGraphics.Check[LabelState::ShowCheck] == 1;
}

double GraphTitleFactor(const std::string& layout, bool markersBox) {
    if (LayoutOf(layout) == LayoutKind::All) return markersBox ? 0.204 : 0.55;
    return markersBox ? 0.415 : 0.44;
}

void PrintGraphTitle(Session& s, int colourMode, const std::string& text) {
    GraphCanvas& c = s.graph.Surface();
    const int savedSize = c.FontSize();
    // A label wider than the picture is drawn smaller, so that all of it,
    // its start first, is in the saved or printed picture.
    const double picture = c.ScaleWidth();
    int size = savedSize;
    while (size > 1 && c.TextWidth(text) > picture)
        c.SetFontSize(--size);
    const double width = c.TextWidth(text);
    const double height = c.TextHeight(text);
    PixelRect& r = s.graph.DrawRect;
    const double span = double(r.Right) - r.Left;
    r.Left = 0;
    r.Top = 0;
    c.SetForeColour(colourMode == 1 ? s.colourScheme.ColGraphBack : s.colourScheme.ColText);
    c.SetDrawStyle(kDrawSolid);
    const double factor = GraphTitleFactor(s.display.DisplayLayout, s.markers.ShowMarkerTable);
    // Centred where the layout puts it, moved in where it would run off
    // either edge.
    double x = std::floor(span * factor - width / 2);
    x = std::max(0.0, std::min(x, std::floor(picture - width)));
    c.PrintText(RoundPixel(x), RoundPixel(height * 0.1), text);
    c.SetFontSize(savedSize);
}

} // namespace vesk
