#pragma once

// The graph display: the trace store, the point mappings and the drawing of
// the panes into the main window's graph picture (GraphState::Canvas).
//
// Drawing happens in two stages. Everything static for a sweep (background,
// frames, grids, labels, memory and limit traces, marker headings) is drawn
// by RedrawGraphs and frozen as the picture's background; while a sweep runs
// the measurement engine only stores points (SetTracePoint) and, every 300 ms
// and after the last point, clears the picture back to that background and
// draws the data traces and markers again (RefreshTraces).
//
// Panes 0 to 3 show display channels 1 to 4. All of it runs on the
// user-interface thread.

#include "graph/GraphGeometry.h"
#include "graph/GraphState.h"
#include "session/Session.h"

#include <cstdint>
#include <string>

namespace vesk {

struct TraceFormatRow;
enum class SParam : std::uint8_t;

// ---- Trace store ------------------------------------------------------------

// Sets the axis part of a pane record; the rectangle and position are left to
// the frame drawing. With timeAxis set, xStart and xStep go to TimeStart and
// TimeStep (ns) and the frequency fields keep their contents, else the other
// way round.
void SetPaneAxis(GraphState& g, int pane, bool readout, bool visible, double xStart, double xStep,
                 double refValue, double perDiv, int refPos, std::int32_t points,
                 const std::string& units, bool smith, bool timeAxis, bool polar);

// Stops drawing a trace; its values and pixels stay.
void HideTrace(GraphState& g, int pane, int slot);

// Maps a value pair into its pane and stores values and pixel at the point
// (1 to 10001). Rectangular panes map (point, value); Smith and polar charts
// map (value, im) as real and imaginary part. Draws nothing.
void SetTracePoint(GraphState& g, int point, int pane, int slot, double value, double im);

// Re-maps points 1 to n of a trace at the pane's current scale, marks it
// valid and draws it. Without keepValues the trace is first cleared: flat on
// the reference line of a rectangular pane, at the centre of a chart.
void RescaleTrace(GraphState& g, int pane, int slot, std::int32_t n, bool keepValues);
// The same without drawing, for callers that clear the picture before anyone
// sees the line.
void RemapTrace(GraphState& g, int pane, int slot, std::int32_t n, bool keepValues);

// ---- Drawing ------------------------------------------------------------------

// The dynamic part: data traces with the running-point tick, marker symbols
// and read-outs, limit-fail rings. Neither clears nor refreshes the picture.
void DrawTracesAndMarkers(Session& s);
// Clears the picture to its frozen background, draws the dynamic part and
// shows it: what the sweep processors do every 300 ms and after a sweep.
void RefreshTraces(Session& s);
// Every valid memory and limit trace of the visible panes.
void DrawMemoryAndLimitTraces(GraphState& g);

// Full redraw from the settings; ends by replotting the stored corrected
// measurement through the routing. keepMarkers false puts every enabled
// marker back on the data trace at its point of MarkerSettings.
void RedrawGraphs(Session& s, bool keepMarkers);
// Sets up pane channel - 1 from its display record and draws its frame,
// grid, labels, title and marker headings.
void SetupDisplayFrame(Session& s, int channel, int position);
// Sets the marker records of pane channel - 1 from MarkerSettings.
void PlaceMarkers(Session& s, int channel, bool keepMarkers);

// Memory hold: true when the memory point (memRe, memIm) is to be replaced by
// the corrected measurement of param at trace point `point`, by the format's
// quantity and the memory window's maximum or minimum hold.
bool HoldCompare(const Session& s, int point, const std::string& param, const std::string& format,
                 double memRe, double memIm);
// The same rule for a format's row (measure/TraceFormats.h) on a parameter
// (SParam, core/SParams.h), the data point (re, im) against the memory's:
// "Max" (maxHold) replaces the memory where the value the row shows is at
// least the memory's, "Min" where it is at most, on the row's hold quantity
// turned over where the row's value runs down.
bool HoldReplaces(const TraceFormatRow& row, SParam param, bool maxHold, double re, double im,
                  double memRe, double memIm);

// ---- Frames and labels --------------------------------------------------------

// The largest font size up to `size` whose line takes at most `share` of the
// picture's height (see PaneTextRoom), at least 1; the canvas is left in
// that size. A surface of no height (nothing attached) keeps `size`.
int FitFontSize(GraphCanvas& c, int size, double share);
// The size of the markers box's texts: MarkerBoxFontSize of the screen,
// fitted to the rows the enabled markers (and a delta block) take.
int MarkersBoxTextSize(Session& s);

// Draws the markers box when asked, lays out the pane, stores its rectangle
// and position and draws its outline and graticule. Sets the pane font.
void DrawPaneFrame(Session& s, int pane, int position, bool showMarkersBox);

// colourMode 1 draws in the graph background colour (erasing), any other
// value in the text colour.
void DrawYAxis(Session& s, int pane, int colourMode, int refPos, double scale, double refValue);
void DrawScaleLabel(Session& s, int pane, int colourMode, const std::string& text);
void DrawRefLabel(Session& s, int pane, int colourMode, const std::string& text);
void DrawPaneTitle(Session& s, int pane, int colourMode, bool isSmith, bool isPolar,
                   const std::string& text);
void DrawStartLabel(Session& s, int pane, int colourMode, bool isSmith, bool isPolar,
                    const std::string& text);
void DrawStopLabel(Session& s, int pane, int colourMode, bool isSmith, bool isPolar,
                   const std::string& text);
void PrintMarkerHeading(Session& s, int row, const std::string& text, int colourMode);
void PrintMarkersBoxCaption(Session& s, const std::string& caption, const std::string& label,
                            const std::string& valueText);

// ---- Markers, rings, background ------------------------------------------------

// Fills marker `marker` (0 to 7) of a pane from the trace store. trace -1
// keeps the record's trace, point -1 its point; a point of 0 or beyond the
// plan becomes the middle point.
void SetMarker(Session& s, int pane, int trace, int point, int mode, int marker);
// Mode of marker 1 to 8 of pane 1 to 4.
int GetMarkerMode(const GraphState& g, int pane, int marker);
// Point of marker 0 to 7 of pane 0 to 3.
int GetMarkerPoint(const GraphState& g, int pane, int marker);
// Copies the points of the eight markers of the first pane the layout shows
// into MarkerSettings.
void SaveMarkerPoints(Session& s);
// Puts every marker of every pane back on the data trace.
void ResetMarkerTraces(GraphState& g);
void DrawMarkerSymbol(Session& s, int pane, int marker);
void DrawLimitFailRing(Session& s, int pane, int point);
// The rings of the last limit test on every failing channel: at its last
// failing point, and at each end of every run of points that fail the lines
// (one ring for a point alone), so that a band failed whole shows where the
// failure begins and ends.
void DrawLimitFailRings(Session& s);
// Paints the whole picture in the background colour (unless freezeOnly) and
// freezes what is drawn as the picture's background.
void ClearGraphBackground(Session& s, bool freezeOnly);
void ResetGraphPens(Session& s);
void DrawZoLabel(Session& s);

} // namespace vesk
