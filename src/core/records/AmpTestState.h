#pragma once

// The amplifier-test windows as plain records: the gain-compression (P1dB)
// window "P1dBForm" and the AM-to-PM window "AMtoPM". Each holds the values
// of its controls, its plot and the test state kept between button presses
// (the windows are hidden, not unloaded, by their Close buttons).

#include "core/ControlArray.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

// A plot as the windows draw it: axis captions and ranges, and lines of
// (x, y) points, each with a name and a colour in the scheme's form (red in
// the low byte, blue in the third).
inline constexpr std::int32_t kPlotBlue = 0xFF0000;
inline constexpr std::int32_t kPlotRed = 0x0000FF;
struct AmpPlotLine {
    std::string Name;
    std::int32_t Colour = kPlotBlue;
    std::vector<std::array<double, 2>> Points;
};
struct AmpPlot {
    std::string XCaption, YCaption;
    double XMin = -1, XMax = 1, YMin = -1, YMax = 1;
    std::vector<AmpPlotLine> Lines;
    bool ShowNames = false; // a legend of the line names
};

// One record of the factory compression table: the port-2 receiver reading
// per sqrt(mW) (scale) and a residual offset in dB.
struct CompressionRecord {
    float CompressionScale = 0;
    float CompressionOffset = 0;
};

// Plan points the per-point tables hold.
inline constexpr int kAmpTestPlanPoints = 10001;
// Source levels of the gain-compression sweep: +3 dBm down to -20 dBm
// (the automation library's copy stops at 0 dBm: 21 levels).
inline constexpr int kP1dBLevels = 24;
// Source levels of the AM-to-PM sweep: 0 dBm down to -20 dBm.
inline constexpr int kAmpmLevels = 21;

// "P1dBForm" ("P1dB Utility").
struct P1dBState {
    // ---- Controls ----------------------------------------------------------
    bool Loaded = false; // the window's load has run since it was last unloaded
    // Text1 test frequency (MHz), Text2 input and Text3 output attenuation
    // (dB), Text4 P1dB result (dBm), Text5 input cable loss (dB), Text6 gain
    // result (dB), Text7 measurement title.
    enum TextBox : int {
        FrequencyBox = 1,
        InputAttBox = 2,
        OutputAttBox = 3,
        P1dBBox = 4,
        CableLossBox = 5,
        GainBox = 6,
        TitleBox = 7,
    };
    Controls<TextBox, std::string, 8> Text{};
    Controls<TextBox, bool, 8> TextEnabled{true, true, true, true, true, true, true, true};
    // Check1 "Use existing cal sweep plan", Check2 and Check3 "Read from file"
    // of the input and output attenuation.
    enum CheckBox : int { CalPlanCheck = 1, InputFileCheck = 2, OutputFileCheck = 3 };
    Controls<CheckBox, bool, 4> Check{};
    std::string Command5Caption = "Calibrate";
    int ProgressBar1 = 0; // 0 to 100
    AmpPlot Plot;

    // ---- Test state --------------------------------------------------------
    std::int32_t TestPoint = 0; // plan point (0-based) being calibrated or measured
    bool CalMade = false;
    std::int32_t CalPoint = 0;      // point of the last single-point calibration
    bool RemoteSinglePoint = false; // the automation library's last calibration was one point
    double InputAttenuation = 0, OutputAttenuation = 0; // dB
    float CableLoss = 0;                                // dB
    // Thru reading per level index k (0 = highest level) and plan point p, at
    // k * kAmpTestPlanPoints + p: real and imaginary part.
    std::vector<std::array<float, 2>> ThruCalTable =
        std::vector<std::array<float, 2>>(std::size_t(kP1dBLevels) * kAmpTestPlanPoints);
    // Per level, for the point measured last: gain relative to the thru (dB)
    // and the port-2 receiver magnitude x 10000, replaced by the absolute
    // output power (dBm) once the 1-dB point is found.
    std::array<double, kP1dBLevels> GainDb{}, OutputPower{};
    bool P1dBUncertain = false; // compression stayed below 0.5 dB
    double LastP1dB = 0;        // P1dB of the point measured last (dBm)
    std::vector<double> PointGain = std::vector<double>(kAmpTestPlanPoints); // dB
    std::vector<double> PointP1dB = std::vector<double>(kAmpTestPlanPoints); // dBm
    float SavedPort1Level = 0;
    // Per-point attenuation files (dB), used in sweep plan mode.
    std::vector<float> InputAttenuationTable = std::vector<float>(kAmpTestPlanPoints);
    std::vector<float> OutputAttenuationTable = std::vector<float>(kAmpTestPlanPoints);
    bool AttNoteShown = false;

    std::array<float, 2>& Thru(int k, int p) {
        return ThruCalTable[std::size_t(k) * kAmpTestPlanPoints + std::size_t(p)];
    }
};

// "AMtoPM" ("AM to PM Utility").
struct AmToPmState {
    // ---- Controls ----------------------------------------------------------
    bool Loaded = false;
    // Text1 test frequency (MHz), Text2 input and Text3 output attenuation
    // (dB), Text4 the AM-PM readout (deg/dB), Text6 readout input power
    // (dBm), Text7 measurement title.
    enum TextBox : int {
        FrequencyBox = 1,
        InputAttBox = 2,
        OutputAttBox = 3,
        ReadoutBox = 4,
        ReadoutPowerBox = 6,
        TitleBox = 7,
    };
    Controls<TextBox, std::string, 8> Text{};
    std::string Command5Caption = "Calibrate";
    AmpPlot Plot;

    // ---- Test state --------------------------------------------------------
    double TestPoint = 0; // plan point (0-based) of the last Calibrate or Start
    std::int16_t CalPoint = -1;
    bool CalMade = false;
    double InputAttenuation = 0, OutputAttenuation = 0; // dB
    // Index k is the port-1 level -k dBm.
    std::array<double, kAmpmLevels> GainDb{};                // dB
    std::array<double, kAmpmLevels> OutputPower{};           // receiver x 10000, then dBm
    std::array<double, kAmpmLevels> ThruPhase{}, DutPhase{}; // degrees
    std::array<double, kAmpmLevels> AmpmSlope{};             // deg/dB
    double AmpmReadout = 0;                                  // deg/dB
    bool ReadoutFlagged = false;
    float SavedPort1Level = 0;
};

} // namespace vesk
