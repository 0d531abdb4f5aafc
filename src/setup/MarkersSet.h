#pragma once

// "MarkersSet" ("Markers Set Up"): which markers are shown, the active
// marker and its position (MHz, or ns on a time-domain display), the delta
// reference, and the peak and minimum searches. Works on
// WindowStates::MarkersSet and the marker settings.

#include "graph/MarkerSearch.h"

#include <string>

namespace vesk {

struct Session;

// The load routine, also the public refresh after a file load and while a
// marker is dragged on the graph: the controls from the marker settings.
void MarkersSetLoad(Session& session);
// "Marker 1" .. "Marker 8" under "Active Marker".
void MarkerOption_Click(Session& session, int marker);
// Enables every Ref box but the active marker's.
void UpdateRefMkCheckBoxes(Session& session);
// A marker's display box or Ref box set to `value` (0 or 1).
void MarkerDisplayBox_Click(Session& session, int marker, int value);
void MarkerRefBox_Click(Session& session, int marker, int value);
// A band box (Check9 .. Check12) set to `value`.
void MarkerBandBox_Click(Session& session, int box, int value);
// "On" (1) or "Off" (2) under "Display Markers".
void MarkerDisplayOption_Click(Session& session, int option);
// "Apply": the settings from the controls, markers re-placed on the graph.
void ApplyMarkers(Session& session);
// "Find" of "Peak search" or "Min search".
MarkerSearchResult FindMarker(Session& session, SearchKind kind);
// "Close" discards the window (its next build loads it again); the close
// box only hides it. Both give the "Markers" button back.
void CloseMarkersSet(Session& session, bool closeBox);
// The position of point p as the window shows it: MHz "###0.0000", or ns
// "##0.000" in time mode.
std::string MarkerPositionText(const Session& session, int point, bool timeMode);

} // namespace vesk
