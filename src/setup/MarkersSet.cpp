/*
 * Keeps the marker window's controls and the session's marker settings in step. The load routine
 * fills the controls from the markers. The click handlers change only controls and remembered band
 * choices, except that choosing the active marker takes its point from the graph. ApplyMarkers
 * writes the controls back, re-places the active marker from the typed position, redraws and saves
 * the points. FindMarker arranges markers 1 to 3 for a band search, runs the search and shows the
 * reference marker's position. The Loading flag lets a load tick several Ref boxes without each
 * clearing the others.
 */
#include "setup/MarkersSet.h"

#include "core/NumberText.h"
#include "core/SetupWindowNames.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "graph/Graph.h"
#include "graph/GraphState.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/SetupCommon.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk {

using enum MarkersSetState::DisplayButton;
using enum MarkersSetState::UnitButton;
using enum MarkersSetState::CheckBox;

namespace {

// Time mode: a channel flagged active shows "TD".
bool TimeMode(const Session& s) {
    // Returns true on the first active channel whose format is the time-domain kind.
    for (int c = 1; c <= 4; ++c)
        if (s.display.Channel[c].Active &&
            TraceFormatOf(s.display.Channel[c].Format) == TraceFormatKind::Td)
            return true;
    return false;
}

// Only the unit matching the mode can be chosen, and the choice is forced to it.
void SetMode(MarkersSetState& w, bool time) {
    w.Option13Enabled = !time;
    w.Option14Enabled = time;
    w.UnitOption = time ? NsOption : MHzOption;
}

int ActivePane(const Session& s) {
    // Active channel 0 or 5 maps to pane 0 or 3; the result is a 0-based pane index.
    return std::clamp<int>(s.display.ActiveChannel, 1, 4) - 1;
}

// Marker numbers are 1-based, and callers keep them within 1..8.
Marker& M(Session& s, int marker) {
    return s.markers.MarkerSettings[std::size_t(marker - 1)];
}

} // namespace

std::string MarkerPositionText(const Session& s, int p, bool timeMode) {
    // Example: TdStart 0, TdStep 0.5, point 5 → "2.000".
    if (timeMode) return Format(s.timeDomain.TdStart + (p - 1) * s.timeDomain.TdStep, "##0.000");
    return Format(s.sweepPlan.FreqOfPoint(p) / 1e6, "###0.0000");
}

void MarkerOption_Click(Session& s, int marker) {
    if (marker < 1 || marker > 8) return;
    MarkersSetState& w = s.windows.MarkersSet;
    w.ActiveOption = marker;
    const bool time = TimeMode(s);
    Marker& m = M(s, marker);
    // The stored point is replaced by where the graph's marker sits on the active pane, so a drag
    // on the graph reaches the settings here.
    m.Point = static_cast<std::int16_t>(GetMarkerPoint(s.graph, ActivePane(s), marker - 1));
    w.Text1 = MarkerPositionText(s, m.Point, time);
    SetMode(w, time);
    // The newly active marker's own Ref box becomes disabled.
    UpdateRefMkCheckBoxes(s);
}

void UpdateRefMkCheckBoxes(Session& s) {
    MarkersSetState& w = s.windows.MarkersSet;
    for (int m = 1; m <= 8; ++m)
        w.RefBoxEnabled[std::size_t(m)] = m != w.ActiveOption;
}

void MarkerDisplayBox_Click(Session& s, int marker, int value) {
    if (marker >= 1 && marker <= 8) s.windows.MarkersSet.DisplayBox[std::size_t(marker)] = value;
}

void MarkerRefBox_Click(Session& s, int marker, int value) {
    if (marker < 1 || marker > 8) return;
    MarkersSetState& w = s.windows.MarkersSet;
    // Only a change from unticked to ticked clears the others, so re-ticking the same box leaves
    // them alone.
    const bool ticked = value == 1 && w.RefBox[std::size_t(marker)] != 1;
    w.RefBox[std::size_t(marker)] = value;
    if (!ticked || w.Loading) return;
    // At most one delta reference.
    for (int m = 1; m <= 8; ++m)
        if (m != marker) w.RefBox[std::size_t(m)] = 0;
}

void MarkerBandBox_Click(Session& s, int box, int value) {
    if (box < PeakBand3Check || box > MinBand6Check) return;
    MarkersSetState& w = s.windows.MarkersSet;
    // The two bands of one search exclude each other.
    const int other = box % 2 == 1 ? box + 1 : box - 1;
    // Indexed from PeakBand3Check, so the four boxes must be consecutive.
    bool* mine[] = {&w.PeakBand3, &w.PeakBand6, &w.MinBand3, &w.MinBand6};
    bool* own = mine[box - PeakBand3Check];
    bool* partner = mine[other - PeakBand3Check];
    const bool changed = w.Check.at(std::size_t(box)) != value;
    w.Check.at(std::size_t(box)) = value;
    // An unchanged value leaves the remembered choices untouched.
    if (!changed) return;
    if (value == 1) {
        // The partner is unticked by a nested call with value 0, which cannot recurse again.
        if (w.Check.at(std::size_t(other)) != 0) MarkerBandBox_Click(s, other, 0);
        *own = true;
        *partner = false;
    } else {
        *own = false;
    }
}

void MarkerDisplayOption_Click(Session& s, int option) {
    // Any option other than On counts as Off.
    s.windows.MarkersSet.DisplayOption =
        option == DisplayOnOption ? DisplayOnOption : DisplayOffOption;
}

void MarkersSetLoad(Session& s) {
    MarkersSetState& w = s.windows.MarkersSet;
    // Set so that the Delta markers ticked below can keep several Ref boxes.
    w.Loading = true;
    // Clearing the boxes of a window that exists clears the remembered
    // choices too; a window built afresh starts with clear boxes.
    const std::array<bool, 4> remembered{w.PeakBand3, w.PeakBand6, w.MinBand3, w.MinBand6};
    for (int b = PeakBand3Check; b <= MinBand6Check; ++b)
        if (w.Built)
            MarkerBandBox_Click(s, b, 0);
        else
            w.Check.at(std::size_t(b)) = 0;
    const std::array<bool, 4> now =
        w.Built ? std::array<bool, 4>{w.PeakBand3, w.PeakBand6, w.MinBand3, w.MinBand6}
                : remembered;
    for (int b = PeakBand3Check; b <= MinBand6Check; ++b)
        if (now[std::size_t(b - PeakBand3Check)]) MarkerBandBox_Click(s, b, 1);
    // Marker 1 becomes active unless a Reference marker below takes over.
    MarkerOption_Click(s, 1);
    // Clears every Ref box before the Delta markers tick theirs again.
    for (int m = 1; m <= 8; ++m)
        MarkerRefBox_Click(s, m, 0);
    w.DisplayOption = s.markers.ShowMarkerTable ? DisplayOnOption : DisplayOffOption;
    const bool time = TimeMode(s);
    int shownPoint = M(s, 1).Point;
    // With several Reference markers, the highest-numbered one ends up active and shown.
    for (int m = 1; m <= 8; ++m) {
        Marker& mk = M(s, m);
        if (mk.Reference) {
            MarkerOption_Click(s, m);
            shownPoint = mk.Point;
        }
        // The boxes follow the markers: a marker a file switched off is not
        // switched on again by the next Apply.
        w.DisplayBox[std::size_t(m)] = mk.Enabled ? 1 : 0;
        if (mk.Delta) MarkerRefBox_Click(s, m, 1);
    }
    // Overwrites the text MarkerOption_Click set from the graph with the stored point.
    w.Text1 = MarkerPositionText(s, shownPoint, time);
    SetMode(w, time);
    w.Loading = false;
    w.Built = true;
}

void ApplyMarkers(Session& s) {
    MarkersSetState& w = s.windows.MarkersSet;
    MarkerSetting& ms = s.markers;
    ms.ShowMarkerTable = w.DisplayOption == DisplayOnOption;
    // Turning the table off disables every marker before any is re-enabled.
    if (!ms.ShowMarkerTable)
        for (Marker& m : ms.MarkerSettings)
            m.Enabled = false;
    // The mode follows the unit option rather than the channels' formats.
    const bool time = w.UnitOption != MHzOption;
    // The active marker is always shown and is never its own delta reference.
    const int k = std::clamp(w.ActiveOption, 1, 8);
    w.DisplayBox[std::size_t(k)] = 1;
    w.RefBox[std::size_t(k)] = 0;
    for (Marker& m : ms.MarkerSettings)
        m.Reference = false;

    Marker& active = M(s, k);
    const double v = Val(w.Text1);
    const double step = time ? s.timeDomain.TdStep : s.sweepPlan.StepFreq;
    // Without a step the entry cannot be placed: the marker keeps its point.
    if (step != 0 && std::isfinite(v)) {
        // Zero-based offset in steps. Example: start 100 MHz, step 1 MHz, entry 105.4 → 5.4 →
        // floor(5.9)+1 = point 6.
        double x =
            time ? (v - s.timeDomain.TdStart) / step : (v * 1e6 - s.sweepPlan.StartFreq) / step;
        if (x > 9000) x = 9000; // a typed position never lands beyond point 9001
        double p = std::floor(x + 0.5) + 1;
        // Also catches a NaN; any result below point 1 becomes point 1.
        if (!(p >= 1)) p = 1;
        if (p > s.sweepPlan.NumPoints) p = s.sweepPlan.NumPoints;
        active.Point = static_cast<std::int16_t>(p);
    }
    // Shows the snapped position, or the unchanged point when no step was available.
    w.Text1 = MarkerPositionText(s, active.Point, time);
    active.Reference = true;
    for (int m = 1; m <= 8; ++m) {
        M(s, m).Delta = w.RefBox[std::size_t(m)] == 1;
        M(s, m).Enabled = w.DisplayBox[std::size_t(m)] == 1 && ms.ShowMarkerTable;
    }
    s.host.RedrawGraphs(false);
    SaveMarkerPoints(s);
}

MarkerSearchResult FindMarker(Session& s, SearchKind kind) {
    MarkersSetState& w = s.windows.MarkersSet;
    const bool peak = kind == SearchKind::Peak;
    const MarkersSetState::CheckBox box3 = peak ? PeakBand3Check : MinBand3Check;
    const MarkersSetState::CheckBox box6 = peak ? PeakBand6Check : MinBand6Check;
    // The 3 box wins over the 6 box, though the pairing keeps both from being ticked at once.
    const int band = w.Check[box3] == 1 ? 3 : w.Check[box6] == 1 ? 6 : 0;

    w.DisplayOption = DisplayOnOption;
    // Marker 1 is shown for band searches and for every minimum search.
    if (band || !peak) w.DisplayBox[1] = 1;
    int channel = 0;
    // The highest-numbered active channel decides the format.
    for (int c = 1; c <= 4; ++c)
        if (s.display.Channel[c].Active) channel = c;
    const TraceFormatKind shown =
        channel ? TraceFormatOf(s.display.Channel[channel].Format) : TraceFormatKind::Other;
    // For a band search, marker 2 becomes the only delta reference and marker 3 the active marker,
    // with Ref boxes 1, 3 and 4 cleared.
    if (band && channel && BandSearchOf(s.display.Channel[channel].Format) != BandSearch::None) {
        w.RefBox[1] = 0;
        w.DisplayBox[2] = 1;
        MarkerRefBox_Click(s, 2, 1);
        w.DisplayBox[3] = 1;
        w.RefBox[3] = w.RefBox[4] = 0;
        MarkerOption_Click(s, 3);
    }

    const MarkerSearchResult result = MarkerSearch(s, kind, band);
    // Unticking through the click handler also clears the remembered band choices.
    if (result.clearBandBoxes) {
        MarkerBandBox_Click(s, box3, 0);
        MarkerBandBox_Click(s, box6, 0);
    }
    if (result.placed) {
        // Only markers 1 to 4 are looked at, and the first Reference marker found is shown.
        for (int m = 1; m <= 4; ++m)
            if (M(s, m).Reference) {
                const bool time = shown == TraceFormatKind::Td;
                w.Text1 = MarkerPositionText(s, M(s, m).Point, time);
                SetMode(w, time);
                break;
            }
    }
    return result;
}

void CloseMarkersSet(Session& s, bool closeBox) {
    HideSetUpWindow(s, kMarkersSet, "Cursors");
    // Clearing Built makes the next load set the band boxes directly from the remembered choices.
    if (!closeBox) s.windows.MarkersSet.Built = false;
}

} // namespace vesk
