#pragma once

// The hidden dialogs that double as settings stores, as plain records: the
// values of their controls. The dialogs' views show these records; the file
// reader and writer, the defaults and the automation library read and write
// them without any window. Controls keep their numbers: Text7 is element 7
// of Text, Check3 element 3 of Check. A list's selection is its entry index
// (-1 none), a check box its state (0 clear, 1 checked, 2 greyed), and a
// group of option buttons the number of the option that is selected (0
// none). Each record names those numbers once, in an enumeration beside the
// array or option (TextBox, CheckBox, <Group>Button), and the logic reads them
// by that name: an array (Controls, core/ControlArray.h) takes only its own
// enumeration's names, and a number only through at().
// These are the windows several subsystems work on; the calibration windows'
// records are in core/records/CalibrationWindowState.h, and a window that one
// subsystem alone works on keeps its record in that subsystem's folder
// (graph/AdjMarkersState.h, setup/MemoryParaState.h). session/WindowStates.h
// gathers all of these in WindowStates; the other windows' records are
// members of their subsystem's record (FilesState, SigGenState,
// CalibrationStore) or of the session.

#include "core/ControlArray.h"

#include <array>
#include <string>
#include <vector>

namespace vesk {

// "EnhancePara": averaging, smoothing, bandwidth, level, reference plane and
// system impedance.
struct EnhanceParaState {
    std::string InputSmoothing, InputAverages, SmoothAper;
    int ListDwell = 0; // IF bandwidth entry = bandwidth index
    // Text1 system impedance, Text2 port-1 level, Text3 CW dwell, Text4
    // effective dielectric constant, Text5 extra synthesiser settling.
    enum TextBox : int {
        ZoBox = 1,
        LevelBox = 2,
        CWDwellBox = 3,
        DielectricBox = 4,
        SettlingBox = 5,
    };
    Controls<TextBox, std::string, 6> Text{};
    int ListRefPlaneInput = 1; // 0 "cm", 1 "mm", 2 "ns", 3 "ps"
    std::string TimeInput;
    // Check1 "Port 1 network", Check2 "Port 2 network", Check3 "Convert to
    // System Zo", Check4 "External Zo match".
    enum CheckBox : int {
        Port1NetworkCheck = 1,
        Port2NetworkCheck = 2,
        ConvertZoCheck = 3,
        ExternalMatchCheck = 4,
    };
    Controls<CheckBox, int, 5> Check{};
    std::string Label4;    // "Ch 1, measuring S11"
    int DeembedOption = 2; // Option1 "De-embed on", Option2 "De-embed off"
    bool Loaded = false;   // the window's load has run (it runs once)
    enum DeembedButton : int { DeembedOnOption = 1, DeembedOffOption = 2 };
};

// "DisplayPara": one channel's entries, the active channel and the layout.
struct DisplayParaState {
    int ActChSel = 0;
    int ListUnits = 5;      // "ps", "ns", "us", "U", "mU", "dB", "deg"
    int ListParameters = 0; // "S11", "S21", "S12", "S22"
    int ListGraphType = 0;  // the row of kTraceFormats (measure/TraceFormats.h)
    int ListRefPos = 4;     // 0 to 9
    std::string REFinput, SensInput;
    int LayoutOption = 2; // Option1 "ALL", Option2 "CH1", Option3 "CH1, CH2", Option4 "CH3, CH4"
    static constexpr int kLayoutOptions = 4;
    enum LayoutButton : int {
        AllLayoutOption = 1,
        Ch1LayoutOption = 2,
        Ch1Ch2LayoutOption = 3,
        Ch3Ch4LayoutOption = 4,
    };
    enum CheckBox : int { ValuesOnGraphCheck = 1 };
    Controls<CheckBox, int, 2> Check{}; // Check1 "Display values on graph"
    int ChannelOption = 1;              // CH1Select .. CH4Select
    static constexpr int kChannelOptions = 4;
    int Check2 = 0; // "Convert marker readout"
    bool Check2Enabled = false;
    bool LoadDone = false;     // the graph-type rule acts only once the load has run
    bool ConvertNoteOn = true; // the Check2 note is shown only while set
};

// "TDR_Opts": time-domain window and termination.
struct TdrOptsState {
    int WindowOption = 1;      // Option1 "Rectangular", Option2 "Hanning", Option3 "Kaiser Bessel"
    int TerminationOption = 6; // Option6 "Auto", Option7 "Open circuit", Option8 "Short circuit"
    // Text1 T1, Text2 T2 (ns), Text3 resistance, Text4 Kaiser order.
    enum TextBox : int { T1Box = 1, T2Box = 2, ResistanceBox = 3, KaiserOrderBox = 4 };
    Controls<TextBox, std::string, 5> Text{};
    // Option9 "Resitive" is TerminationOption 9.
    int RangeOption = 4;               // Option4 "Full", Option5 "Enter T1, T2"
    static constexpr int kOptions = 9; // Option1 .. Option9 of the three groups
    enum WindowButton : int { RectangularOption = 1, HanningOption = 2, KaiserOption = 3 };
    enum RangeButton : int { FullRangeOption = 4, EnterRangeOption = 5 };
    enum TerminationButton : int {
        AutoTermOption = 6,
        OpenTermOption = 7,
        ShortTermOption = 8,
        ResistiveTermOption = 9,
    };
    // Text1 and Text2 as the window itself last wrote them: a text that
    // differs was changed by someone else, which selects "Enter T1, T2".
    Controls<TextBox, std::string, 3> OwnText{};
    bool Loaded = false;
};

// "NewLimitsSet": the limit-line editor's check boxes that are saved: Check1,
// Check3, Check11, Check28 ("Show Limits" of the four tabs), Check38
// ("Alarm"), Check37 ("Enable Limits").
struct NewLimitsSetState {
    enum CheckBox : int { EnableLimitsCheck = 37, AlarmCheck = 38 };
    Controls<CheckBox, int, 39> Check{};
    // Segment n of channel c: Text(b + 4n - 3) start MHz, (b + 4n - 2) stop
    // MHz, (b + 4n - 1) upper, (b + 4n) lower, b = 0, 32, 64, 96.
    std::array<std::string, 121> Text = DefaultSegmentTexts();
    std::array<bool, 5> SegmentsApplied{}; // channels 1 to 4
    // The plan (start Hz, step Hz, points) each channel's segments were
    // applied on: a table from another plan no longer counts as applied.
    std::array<std::array<double, 3>, 5> SegmentsPlan{};
    bool Loaded = false;

private:
    static std::array<std::string, 121> DefaultSegmentTexts() {
        std::array<std::string, 121> t;
        for (int i = 1; i <= 120; ++i)
            t[i] = i % 4 == 3 ? "1000" : i % 4 == 0 ? "-1000" : "0";
        return t;
    }
};

// "LimitsSet": the four-segment limit window, kept only as a settings store.
struct LimitsSetState {
    std::array<std::string, 17> Text{}; // Text1..Text16
    enum CheckBox : int { ShowLimitsCheck = 5 };
    Controls<CheckBox, int, 20> Check{}; // Check1..Check19, Check5 "Show Limits"
    std::array<bool, 5> SegmentInUse{};  // segments 1 to 4: their last Apply wrote limits
};

// "LabelGraphics": the graph label.
struct LabelState {
    enum CheckBox : int { DateCheck = 1, StatusCheck = 2, ShowCheck = 3 };
    std::string Text1;                  // label text
    Controls<CheckBox, int, 4> Check{}; // Check1 "Date", Check2 "Status", Check3 "Show"
    std::vector<std::string> LabList;   // label history, newest first
    int LabListIndex = -1;
    bool Loaded = false; // the window's load has run (it runs once)
};

// "MarkersSet": the marker window's controls, index 1 to 8 by marker (0
// unused). Its options and band choices outlive the controls: Close discards
// the window, whose next build runs the load routine again.
struct MarkersSetState {
    static constexpr int kMarkers = 8;
    std::string Label2;
    int ActiveOption = 1; // "Marker 1" .. "Marker 8" under "Active Marker"
    // Check1..4, Check13..16; Check5..8, Check17..20; all but the active
    // marker's Ref box is enabled.
    std::array<int, kMarkers + 1> DisplayBox{}, RefBox{};
    std::array<bool, kMarkers + 1> RefBoxEnabled{};
    enum DisplayButton : int { DisplayOnOption = 1, DisplayOffOption = 2 };
    int DisplayOption = 2; // Option1 "On", Option2 "Off"
    std::string Text1;     // position of the active marker
    int UnitOption = 13;   // Option13 "MHz", Option14 "ns"
    enum UnitButton : int { MHzOption = 13, NsOption = 14 };
    bool Option13Enabled = true, Option14Enabled = false;
    // "add -3 dB band", "add -6 dB band" of the peak search, "add +3 dB
    // band", "add +6 dB band" of the minimum search.
    enum CheckBox : int {
        PeakBand3Check = 9,
        PeakBand6Check = 10,
        MinBand3Check = 11,
        MinBand6Check = 12,
    };
    Controls<CheckBox, int, 13> Check{}; // band boxes Check9..Check12
    bool Loading = false;
    bool PeakBand3 = false, PeakBand6 = false, MinBand3 = false, MinBand6 = false;
    bool Built = false; // the window exists (Close discards it)
};

// "HardwareInfo": the identity text.
struct HardwareInfoState {
    std::string Text1;
};

} // namespace vesk
