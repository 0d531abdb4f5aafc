#pragma once

// The hidden dialogs that double as settings stores, as plain records: the
// values of their controls. The dialogs' views show these records; the file
// reader and writer, the defaults and the automation library read and write
// them without any window. Controls keep their names: Text7 is Text[7],
// Check3 is Check[3]. A list's selection is its entry index (-1 none), a
// check box its state (0 clear, 1 checked, 2 greyed), and a group of option
// buttons the number of the option that is selected (0 none).

#include <array>
#include <string>
#include <vector>

namespace vesk {

// "Calibration": plan entry, calibration type and kit names.
struct CalibrationWindowState {
    // Text1..Text3 start, stop, step; Text4, Text5 kit names of ports 1 and 2;
    // Text6 port-1 level (dBm); Text7 dwell per point (ms).
    std::array<std::string, 8> Text{};
    bool Text7Enabled = false;
    std::array<int, 4> Check{}; // Check2 CW mode, Check3 "Enhanced isolation"
    bool IsoCalEnabled = true;  // button Iso_Cal ("Isolation")
    // Calibration type: Option3 "S11", Option4 "S21", Option5 "Insertable
    // DUT(2 cal kits)", Option6 "S11 + S21", Option9 "Non-insertable DUT
    // (unknown thru cal)".
    int CalTypeOption = 3;
    int PntsCombo = -1;   // entry of the 19 point counts
    int ProgressBar1 = 0; // 0 to 100
};

// "CalKitForm": the kits of both ports.
struct CalKitFormState {
    // Text1, Text3 kit names; Text16/17 short offsets and Text2/8 open
    // offsets (mm); Text19/20 short and Text18/21 open losses; Text4..7 and
    // Text9..12 open capacitance C0..C3; Text13/14 short inductance (pH).
    std::array<std::string, 22> Text{};
    int Port1SexOption = 2; // Option1 "Female", Option2 "Male"
    int Port2SexOption = 3; // Option3 "Female", Option4 "Male"
    // Check1/2 load data, Check3 thru data, Check4/5 short and open data.
    std::array<int, 6> Check{};
};

// "EnhancePara": averaging, smoothing, bandwidth, level, reference plane and
// system impedance.
struct EnhanceParaState {
    std::string InputSmoothing, InputAverages, SmoothAper;
    int ListDwell = 0; // IF bandwidth entry = bandwidth index
    // Text1 system impedance, Text2 port-1 level, Text3 CW dwell, Text4
    // effective dielectric constant, Text5 extra synthesiser settling.
    std::array<std::string, 6> Text{};
    int ListRefPlaneInput = 1; // 0 "cm", 1 "mm", 2 "ns", 3 "ps"
    std::string TimeInput;
    std::array<int, 5> Check{}; // Check3 "Convert to System Zo", Check4 "External Zo match"
    std::string Label4;         // "Ch 1, measuring S11"
};

// "DisplayPara": one channel's entries, the active channel and the layout.
struct DisplayParaState {
    int ActChSel = 0;
    int ListUnits = 5;      // "ps", "ns", "us", "U", "mU", "dB", "deg"
    int ListParameters = 0; // "S11", "S21", "S12", "S22"
    int ListGraphType = 0;  // "LogMag" ... "TD"
    int ListRefPos = 4;     // 0 to 9
    std::string REFinput, SensInput;
    int LayoutOption = 2; // Option1 "ALL", Option2 "CH1", Option3 "CH1, CH2", Option4 "CH3, CH4"
    std::array<int, 2> Check{}; // Check1 "Display values on graph"
};

// "TDR_Opts": time-domain window and termination.
struct TdrOptsState {
    int WindowOption = 1;      // Option1 "Rectangular", Option2 "Hanning", Option3 "Kaiser Bessel"
    int TerminationOption = 6; // Option6 "Auto", Option7 "Open circuit", Option8 "Short circuit"
    std::array<std::string, 5> Text{}; // Text1 T1, Text2 T2 (ns), Text4 Kaiser order
};

// "NewLimitsSet": the limit-line editor's check boxes that are saved: Check1,
// Check3, Check11, Check28 ("Show Limits" of the four tabs), Check38
// ("Alarm"), Check37 ("Enable Limits").
struct NewLimitsSetState {
    std::array<int, 39> Check{};
    // Segment n of channel c: Text(b + 4n - 3) start MHz, (b + 4n - 2) stop
    // MHz, (b + 4n - 1) upper, (b + 4n) lower, b = 0, 32, 64, 96.
    std::array<std::string, 121> Text = DefaultSegmentTexts();
    std::array<bool, 5> SegmentsApplied{}; // channels 1 to 4

private:
    static std::array<std::string, 121> DefaultSegmentTexts() {
        std::array<std::string, 121> t;
        for (int i = 1; i <= 120; ++i) t[i] = i % 4 == 3 ? "1000" : i % 4 == 0 ? "-1000" : "0";
        return t;
    }
};

// "LimitsSet": the four-segment limit window, kept only as a settings store.
struct LimitsSetState {
    std::array<std::string, 17> Text{}; // Text1..Text16
    std::array<int, 20> Check{};        // Check1..Check19
};

// "LabelGraphics": the graph label.
struct LabelGraphicsState {
    std::string Text1;                // label text
    std::array<int, 4> Check{};       // Check1 "Date", Check2 "Status", Check3 "Show"
    std::vector<std::string> LabList; // label history, newest first
    int LabListIndex = -1;
    bool Loaded = false; // the window's load has run (it runs once)
};

// "AdjMarkers" ("Trace Markers"): one row per marker, index 1 to 8 (0 unused):
// the frequency box MkNVal (MHz), the fix button FixMkN ("Fix"/"UnFix") and
// the trace button MkNTrace ("Data"/"Memory").
struct AdjMarkersState {
    std::array<std::string, 9> MkVal{};
    std::array<bool, 9> MkValEnabled{false, true, true, true, true, true, true, true, true};
    std::array<std::string, 9> FixMkCaption{"", "Fix", "Fix", "Fix", "Fix",
                                            "Fix", "Fix", "Fix", "Fix"};
    std::array<bool, 9> FixMkEnabled{};
    std::array<std::string, 9> MkTraceCaption{"",       "Memory", "Memory", "Memory", "Memory",
                                              "Memory", "Memory", "Memory", "Memory"};
    std::array<bool, 9> MkTraceEnabled{false, true, true, true, true, true, true, true, true};
};

// "MarkersSet": the caption naming the active channel.
struct MarkersSetState {
    std::string Label2;
};

// "HardwareInfo": the identity text.
struct HardwareInfoState {
    std::string Text1;
};

struct WindowStates {
    CalibrationWindowState Calibration;
    CalKitFormState CalKitForm;
    EnhanceParaState EnhancePara;
    DisplayParaState DisplayPara;
    TdrOptsState TDR_Opts;
    NewLimitsSetState NewLimitsSet;
    LimitsSetState LimitsSet;
    LabelGraphicsState LabelGraphics;
    MarkersSetState MarkersSet;
    AdjMarkersState AdjMarkers;
    HardwareInfoState HardwareInfo;
};

} // namespace vesk
