#pragma once

// Marker read-outs: the three-line blocks of the markers box (heading, x
// value, y value) and the compact values beside the panes.
//
// The texts are built here without drawing anything, so they can be checked
// on their own; the Print... procedures place them on the graph picture and
// the Show... procedures tie the two together for one marker.

#include "session/Session.h"

#include <string>

namespace vesk {

// ---- Values of a marker ---------------------------------------------------------

// A marker's two numbers as read out. With Converted set, A is an impedance
// quantity (ohm) and B its reciprocal (mho).
struct ReadoutPair {
    double A = 0, B = 0;
    bool Converted = false;
};

// The value pair of a marker block: the plotted pair, an impedance read-out
// when the channel's "Convert marker readout" applies, resistance and
// reactance on a Smith chart, magnitude and phase on a polar chart.
ReadoutPair MarkerReadoutPair(const Session& s, int pane, int marker);

// The marker's x value as text: the frequency in MHz ("###0.0000"), the
// time-domain time in ns ("###0.0000"), or in CW mode the time since the
// start of the sweep in ms ("###0.0").
std::string MarkerXText(const Session& s, int pane, int marker);

// A number of a block: "#0.00" on a polar chart, "#0.000" elsewhere.
std::string ReadoutValueText(double v, bool polar);

// A compact number: " .5", " 12.3", "-3.25", " 1.5k" (thousands from 1000 on).
std::string CompactValueText(double v);

// The compact read-out of a marker: "3: -12.34" and the second value. Not
// shown for markers 7 and 8 of a Smith or polar chart.
struct CompactReadout {
    bool Shown = false;
    std::string Label; // marker number, ": ", first value
    std::string Text2; // second value
};
CompactReadout CompactReadoutTexts(const Session& s, int pane, int marker, int number);

// The delta block: reference marker minus delta marker.
struct DeltaReadout {
    std::string XText; // x difference
    std::string AText, BText;
    bool Converted = false;
};
DeltaReadout DeltaReadoutTexts(const Session& s, int pane, int deltaMarker, int refMarker);

// ---- Lines as printed -----------------------------------------------------------

// The x line of a block: "100.0000 MHz", "20.0 ms", "1.500 s", or on a time
// axis the time and the distance along the line of channel pane + 1:
// "10.0000 ns, 2.9979 m" for a transmission (S21, S12), half that,
// "10.0000 ns, 1.4990 m", to a reflection (S11, S22). Also records the marker
// frequency in GraphState::ReadoutFreqMHz for the equivalent capacitance or
// inductance of a Smith read-out.
std::string MarkerXLine(Session& s, const std::string& text, bool isTimeDomain, int pane);

// The y line of a block: "-12.345 dB", "25.000,  -31.831 j,  50.00pF",
// "0.500U,  45.00°", "50.000R, 0.020mho"; a time-domain S11 or S22 adds its
// impedance ("0.000 U,  50.0ohms"; at and beyond +1 that of an open,
// "1.000 U,  99999950.0ohms" at 50 ohm). An open on a Smith chart reads as
// that open's resistance too.
std::string MarkerYLine(Session& s, const std::string& value1, const std::string& value2,
                        const std::string& units, bool isSmith, bool isPolar, bool isDelta,
                        bool isAdmittance, int pane);

// A compact entry: "3: -12.34", "3: 25, -31.8j", "3: .5U, 45°".
std::string CompactLine(const std::string& text, const std::string& text2, const std::string& units,
                        bool isSmith, bool isPolar);

// ---- Printing on the graph --------------------------------------------------------

// Line 2 and line 3 of block `row` of the markers box, centred in the box,
// in the markers-box font and the caller's colour.
void PrintMarkerXValue(Session& s, int row, const std::string& text, bool isTimeDomain, int pane);
void PrintMarkerYValue(Session& s, int row, const std::string& value1, const std::string& value2,
                       const std::string& units, bool isSmith, bool isPolar, bool isDelta,
                       bool isAdmittance, int pane);
// One marker's entry in the compact read-out row (or column) of a pane.
void PrintCompactMarkerValue(Session& s, int pane, int marker, const std::string& text,
                             const std::string& text2, const std::string& units, bool isSmith,
                             bool isPolar);

// The read-out procedures that the drawing of traces and markers calls for
// each shown marker: a block of the markers box, the compact value, and the
// delta block (always block 0).
void ShowMarkerReadout(Session& s, int pane, int marker, int row);
void ShowCompactMarkerValue(Session& s, int pane, int marker, int number);
void ShowDeltaReadout(Session& s, int pane, int deltaMarker, int refMarker);

} // namespace vesk
