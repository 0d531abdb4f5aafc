#pragma once

#include <string>
#include <vector>

namespace vesk {

struct DisplayRecord;      // core/records/DisplayState.h
struct SweepPlan;          // core/records/SweepState.h
struct TimeDomainSettings; // core/records/EnhanceState.h

// The texts printed around the panes and in the markers box.

// Scale per division of a rectangular pane: "10.0 dB/DIV", "0.05 dB/DIV".
std::string ScaleLabelText(double scale, const std::string& units);
// Reference value of a rectangular pane: "-20.0 dB".
std::string RefLabelText(double refValue, const std::string& units);
// The pane title by format: "S21 LogMag", "S11TD (KB  6)", "S11 Reflection Z",
// "S21 linear  0.2 U/div".
std::string PaneTitleText(const DisplayRecord& r, const TimeDomainSettings& td);
// Start and stop of the x axis: "1.0000 MHz", "-5.0000 ns", "2.0 ms/pt" (CW).
std::string StartLabelText(const DisplayRecord& r, const SweepPlan& plan,
                           const TimeDomainSettings& td);
std::string StopLabelText(const DisplayRecord& r, const SweepPlan& plan,
                          const TimeDomainSettings& td);

// The value of every grid line of a rectangular pane but the reference line.
struct AxisValueLabel {
    int Line = 0; // grid line, 1 to vertDivisions - 1, counted from the top
    std::string Text;
    bool Negative = false; // set one column width further left for the sign
};
struct AxisValueTexts {
    std::string ColumnText; // the longest value, whose width sets the label column
    std::vector<AxisValueLabel> Labels;
};
AxisValueTexts AxisValues(int vertDivisions, int refPos, double scale, double refValue);

// Markers box texts.
std::string DeltaHeadingText(int refMarker, int deltaMarker);                 // "delta ( 1- 3)"
std::string MarkerHeadingText(int marker);                                    // "Marker  1"
std::string MarkersBoxCaptionText(int channel, const std::string& parameter); // "Graph 1 S11"
// Reference-plane distance in mm, corrected by the effective dielectric constant.
std::string RefPlaneValueText(double distanceM, float effDielectric); // "12.50 mm"
// A marker's number beside its symbol: " 1".
std::string MarkerNumberText(int number);
// The system-impedance note: "[Zo= 50]".
std::string ZoLabelText(float sysZo);

} // namespace vesk
