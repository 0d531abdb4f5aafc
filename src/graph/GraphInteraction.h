#pragma once

// Work on the graph with the mouse and keyboard: dragging markers, the
// reference arrow and the scale and reference labels, typing a scale or
// reference value in place, and the marker adjustment window ("Trace
// Markers") that a right click on a marker's number opens.
//
// Coordinates are pixels of the graph picture. Marker and pane numbers of
// GraphInputState count from 1 (0 none); indexes passed here count from 0
// where the comment says so.

#include "session/Session.h"

#include <string>

namespace vesk {

// The windows of other parts of the program that the graph's editing
// refreshes or opens. Everything defaults to doing nothing.
class GraphDialogs {
public:
    virtual ~GraphDialogs() = default;
    // The marker dialog shows the markers' new positions.
    virtual void MarkersSetLoad() {}
    // The display dialog shows its selected channel's settings again.
    virtual void RestoreDisplay() {}
    // The marker adjustment window ("AdjMarkers"), shown modeless.
    virtual bool AdjMarkersVisible() { return false; }
    virtual void ShowAdjMarkers() {}
    virtual void HideAdjMarkers() {}
};

// ---- Mouse ----------------------------------------------------------------------

// Left button down: starts dragging the marker whose number is within 9
// pixels (and makes its display the active channel), else the reference
// arrow, the scale label or the reference label under the mouse. Ends a
// typing edit that waits for keys.
void GraphMouseDown(Session& s, GraphDialogs& dialogs, int x, int y);
// Carries out the drag that GraphMouseDown started, if any.
void GraphMouseMove(Session& s, GraphDialogs& dialogs, int x, int y);
// Left button up: ends every drag and refreshes the display dialog.
void GraphMouseUp(Session& s, GraphDialogs& dialogs);

// The trace point (from 1) under the mouse for marker `marker` (0 to 7) of
// pane `pane` (0 to 3): by x on a rectangular pane, else the nearest point
// of the marker's trace within a window around its present point.
int NearestPoint(const Session& s, int x, int y, int pane, int marker);

// Right button on a scale or reference label (not on a Smith chart): opens a
// typing edit of its value in place; the value applies when the edit ends.
void EditScaleOrReference(Session& s, float x, float y);
// Opens an edit of a label's text on the graph, at the scale label's place
// for kind "Sensitivity" and at the reference label's otherwise (an edit
// already open ends first). It waits for keys without holding anything up:
// each key, each caret tick (Timer5) and each click runs InPlaceEditStep.
void BeginInPlaceEdit(Session& s, int channel, const std::string& text, const std::string& kind);
// One pass of the open edit: shows the text or the caret and takes the key
// waiting in the main window's key fields. Enter, a click on the graph
// (TextEntryActive cleared) or the picture going away ends the edit: the
// number typed is applied as the label's scale or reference, the graph is
// redrawn, and the answer is false. True while the edit stays open.
bool InPlaceEditStep(Session& s);
// The number part (before its unit) of an edit's text as typed, with the
// caret at `caret`.
std::string InPlaceEditNumber(const std::string& text, std::size_t caret);

// "Ch 1, measuring S11" into the enhancement and marker dialogs.
void UpdateActiveChannelLabels(Session& s);

// ---- Marker adjustment ------------------------------------------------------------

// Right button: answers 1 when a marker number of the active channel's pane
// was hit while the markers box is shown, after filling and showing the
// marker adjustment window; 0 otherwise.
int MarkerBoxClick(Session& s, GraphDialogs& dialogs, float x, float y);
// Fixes every delta marker of every pane, or frees every fixed one, and
// draws the markers again.
void ToggleMarkerFix(Session& s);
// Moves markers 1 to 8 of every pane to the frequencies typed (MHz), or on a
// time-domain pane the times typed (ns).
void SetMarkersFromValues(Session& s);
// Switches marker `marker` (0 to 7) of the window's pane between the data
// and the memory trace (only with a memory trace shown, "Data+").
void UpdateMarkerTraceCaption(Session& s, int marker);
void ClearMarkerSelection(Session& s);
// Puts every marker of every pane back on the data trace and captions the
// window's trace buttons "Data".
void ResetMarkerTraces(Session& s);

// The window's buttons.
void AdjMarkers_FixClick(Session& s);                          // any of FixMk1 to FixMk8
void AdjMarkers_TraceClick(Session& s, int row);               // MkNTrace, row 1 to 8
void AdjMarkers_ApplyFreqClick(Session& s);                    // "Apply Freq"
void AdjMarkers_CloseClick(Session& s, GraphDialogs& dialogs); // "Close"

// Windows virtual-key codes and characters of the graph's keys.
inline constexpr std::int16_t kKeyBackspace = 8;
inline constexpr std::int16_t kKeyEnter = 13;
inline constexpr std::int16_t kKeyLeft = 37;
inline constexpr std::int16_t kKeyRight = 39;
inline constexpr std::int16_t kKeyDelete = 46;

} // namespace vesk
