#pragma once

// What each display channel shows and how: its parameter, format, scale and
// reference, and the layout and memory maths of the four channels. Apart
// from core/records/TraceState.h (the measured and formatted values), since most
// windows and the state files read these settings and not the values.

#include <array>
#include <cstdint>
#include <string>

namespace vesk {

// One display channel's settings.
struct DisplayRecord {
    std::string Units = "dB"; // "ps", "ns", "us", "U", "mU", "dB", "deg"
    double RefValue = 0;
    std::string RefLabelText;      // reference label as the graph last drew it
    std::int16_t RefPos = 0;       // 0 to 9
    double Scale = 10;             // per division
    std::string ScaleLabelText;    // scale label as the graph last drew it
    std::string Parameter = "S11"; // "S11", "S21", "S12", "S22"
    std::string Format = "LogMag"; // a row's name in kTraceFormats (measure/TraceFormats.h)
    bool Active = false;
    bool MemValid = false;
    std::string MemParam;
    bool LimitsOn = false;
    // Written by the graph as it draws the pane (pixels of the graph), read by
    // its mouse editing: the reference arrow, the height of one division and
    // the hit points and top-left corners of the scale and reference labels.
    std::int16_t RefArrowX = 0, RefArrowY = 0, DivisionHeight = 0;
    std::int16_t ScaleHitX = 0, ScaleHitY = 0, ScaleLabelX = 0, ScaleLabelY = 0;
    std::int16_t RefHitX = 0, RefHitY = 0, RefLabelX = 0, RefLabelY = 0;
};

// The four display channels (index 1 to 4) and how they are shown.
struct DisplaySettings {
    std::array<DisplayRecord, 5> Channel{};
    std::string DisplayLayout = "all"; // "one", "all", "one-two", "three-four"
    std::int16_t ActiveChannel = 1;
    std::string DisplayMode = "Data";    // "Data", "Data+", "Memory+"
    std::string MemoryMath = "Subtract"; // "Plus", "Subtract", "Divide"
    // The memory dialog's "Trace Hold" options (one of the three is set).
    bool Holdoff = true, Holdmax = false, Holdmin = false;
    bool ShowAxisValues = false; // "Display values on graph"
    std::array<std::int16_t, 4> AltMarkerReadout{};
    // The graph label's history, newest first.
    std::array<std::string, 5> LabelHistory{" ", " ", " ", " ", " "};
};

} // namespace vesk
