#pragma once

// The calibration windows' controls, as plain records (the conventions of
// core/records/WindowState.h): the calibration window with its step windows, and the
// kit window. The calibration subsystem, the file reader and writer, the plan
// upload and the automation library read and write them without any window.

#include "core/ControlArray.h"

#include <array>
#include <string>

namespace vesk {

// A command button of the calibration windows: caption, enabled state, and
// whether it shows the highlight colour (a measured step) or the button colour.
struct StepButton {
    std::string Caption;
    bool Enabled = true;
    bool Highlighted = false;
};

// "Calibration": plan entry, calibration type and kit names, the step
// buttons, and the measuring buttons of its step windows.
struct CalibrationWindowState {
    // Text1..Text3 start (or centre), stop (or span), step; Text4, Text5 kit
    // names of ports 1 and 2; Text6 port-1 level (dBm); Text7 dwell per point (ms).
    enum TextBox : int {
        StartBox = 1,
        StopBox = 2,
        StepBox = 3,
        Port1KitBox = 4,
        Port2KitBox = 5,
        LevelBox = 6,
        DwellBox = 7,
    };
    Controls<TextBox, std::string, 8> Text{};
    bool Text7Enabled = false;
    // Check1 "Centre/Span format", Check2 CW mode, Check3 "Enhanced isolation".
    enum CheckBox : int { CentreSpanCheck = 1, CWModeCheck = 2, EnhancedIsoCheck = 3 };
    Controls<CheckBox, int, 4> Check{};
    // Iso_Cal's enabled state, which the file reader writes (the button's
    // own Enabled below is not used).
    bool IsoCalEnabled = true;
    // Calibration type: Option3 "S11", Option4 "S21", Option5 "Insertable
    // DUT(2 cal kits)", Option6 "S11 + S21", Option9 "Non-insertable DUT
    // (unknown thru cal)".
    int CalTypeOption = 3;
    // Option1 .. Option9: the unit and calibration-type groups share one numbering.
    static constexpr int kOptions = 9;
    int PntsCombo = -1;   // entry of the 19 point counts
    int ProgressBar1 = 0; // 0 to 100
    bool Loaded = false;  // the window's load has run (it runs once)
    int UnitOption = 1;   // Option1 "MHz", Option2 "kHz", Option8 "GHz"
    enum UnitButton : int { MHzOption = 1, KHzOption = 2, GHzOption = 8 };
    std::string Label1 = "Start", Label2 = "Stop";
    StepButton M_Cal{"Load"}, S_Cal{"Short"}, O_Cal{"Open"}, Iso_Cal{"Isolation"},
        Thru_Cal{"Through"};
    std::string App_Cal = "Apply Cal"; // "Abort Cal" while a step runs
    bool Check3Enabled = true;         // "Enhanced isolation"
    bool Text5Enabled = true;          // the port-2 kit name (two-kit type only)
    bool Command2Highlighted = false;  // "TDR Opts" while its window is open
    bool CWWarningArmed = false, BandwidthHintShown = false;
    int IsoMethodChoice = 0;
    // The step windows' measuring buttons, Command1 and Command2 (index 1, 2).
    std::array<StepButton, 3> MatchCal{StepButton{}, StepButton{"Port 1 Load, Port 2 Short"},
                                       StepButton{"Port 1 Short, Port 2 Load"}};
    std::array<StepButton, 3> ShortCal{StepButton{}, StepButton{"Port 1 Short, Port 2 Open"},
                                       StepButton{"Port 1 Open, Port 2 Short"}};
    std::array<StepButton, 3> OpenCal{StepButton{}, StepButton{"Port 1 Open"},
                                      StepButton{"Port 2 Open"}};
    StepButton ThruCalMeasure{"Measure"}; // ThruCalForm's Command1
};

// "CalKitForm": the kits of both ports.
struct CalKitFormState {
    // Text1, Text3 kit names; Text16/17 short offsets and Text2/8 open
    // offsets (mm); Text19/20 short and Text18/21 open losses; Text4..7 and
    // Text9..12 open capacitance C0..C3; Text13/14 short inductance (pH);
    // Text15 thru length (mm).
    enum TextBox : int {
        Port1KitBox = 1,
        Port1OpenOffsetBox = 2,
        Port2KitBox = 3,
        Port1C0Box = 4, // C1..C3 follow
        Port2OpenOffsetBox = 8,
        Port2C0Box = 9, // C1..C3 follow
        Port1InductanceBox = 13,
        Port2InductanceBox = 14,
        ThruLengthBox = 15,
        Port1ShortOffsetBox = 16,
        Port2ShortOffsetBox = 17,
        Port1OpenLossBox = 18,
        Port1ShortLossBox = 19,
        Port2ShortLossBox = 20,
        Port2OpenLossBox = 21,
    };
    Controls<TextBox, std::string, 22> Text{};
    int Port1SexOption = 2;               // Option1 "Female", Option2 "Male"
    int Port2SexOption = 3;               // Option3 "Female", Option4 "Male"
    static constexpr int kSexOptions = 4; // Option1 .. Option4 of both ports
    enum SexButton : int {
        Port1FemaleOption = 1,
        Port1MaleOption = 2,
        Port2FemaleOption = 3,
        Port2MaleOption = 4,
    };
    // Check1/2 load data, Check3 thru data, Check4/5 short and open data.
    enum CheckBox : int {
        Port1LoadCheck = 1,
        Port2LoadCheck = 2,
        ThruCheck = 3,
        Port1ShortOpenCheck = 4,
        Port2ShortOpenCheck = 5,
    };
    Controls<CheckBox, int, 6> Check{};
};

} // namespace vesk
