/*
 * Tests the display setup window by driving its handlers on a session from SetupFixture and then
 * checking channel records, host messages, window events and the redraw count. SetUp loads the
 * panel with DisplayParaLoad, and Enter sets the selected channel's controls the way a user would.
 * ApplyDisplay either refuses, shows one message and leaves the records alone, or stores the panel
 * and redraws once. Restoring a channel with DisplayChannel_Click fills the panel from that
 * channel's record, while a graph type click proposes that type's defaults. Table cases call SetUp
 * again, so each case starts from a freshly loaded panel.
 */
#include "setup/DisplayPara.h"
#include "setup/SetupCommon.h"

#include "SetupTestSupport.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/WindowState.h"
#include "graph/GraphState.h"
#include "session/WindowStates.h"

namespace vesk {
namespace {

class DisplayParaTest : public test::SetupFixture {
protected:
    // Loads the panel after the fixture's setup and then empties host.messages, so whatever the
    // load shows never reaches the checks on host.messages or LastMessage.
    void SetUp() override {
        SetupFixture::SetUp();
        DisplayParaLoad(*s);
        host.messages.clear();
    }
    DisplayParaState& W() { return s->windows.DisplayPara; }
    // The controls of the selected channel as a user leaves them.
    void Enter(const char* param, const char* type, const char* unit, const char* scale = "10") {
        // Parameter and graph type go through their click handlers, and the units are set
        // afterwards. ListGraphType_Click sets the type's default unit (ns for Group Delay,
        // further down), so setting ListUnits first would lose the chosen unit.
        ListParameters_Click(*s, NameIndex(kParameterNames, param));
        ListGraphType_Click(*s, NameIndex(kGraphTypeNames, type));
        W().ListUnits = NameIndex(kUnitNames, unit);
        W().SensInput = scale;
    }
};

// On refusal, the checks expect the loaded defaults: channel 1 shows LogMag of S11 and is the
// active channel. On a store, exactly one channel must be Active.
TEST_F(DisplayParaTest, ApplyRefusesInItsOrderAndStoresNothing) {
    struct Case {
        const char* name;
        const char *param, *type, *unit, *scale;
        // activeEntry is the zero-based ActChSel entry, so it selects channel activeEntry + 1.
        // points sets the sweep plan's NumPoints.
        int layout, activeEntry, points;
        // Setting channel 3 to TD triggers the refusal that allows TD on only one channel.
        const char* otherTdFormat; // format of channel 3
        const char* message;       // nullptr: stored
        const char* storedFormat;
    };
    // Scale 0 is accepted for Smith of S11. The LinMag, Group Delay, TD and LogMag unit refusals
    // each name the units that type accepts.
    const Case cases[] = {
        {"Smith of a transmission", "S21", "Smith (S11, S22)", "U", "1", 1, 0, 101, "LogMag",
         "Smith only available with Reflection Parameter", nullptr},
        {"Smith of S11 with scale 0", "S11", "Smith (S11, S22)", "dB", "0", 1, 0, 101, "LogMag",
         nullptr, "Smith"},
        {"SWR of S12", "S12", "SWR", "U", "1", 1, 0, 101, "LogMag",
         "SWR only available with Reflection Parameter", nullptr},
        {"TD on a second channel", "S11", "TD", "U", "1", 1, 0, 1024, "TD",
         "TD only allowed on one channel", nullptr},
        {"TD with 1001 points", "S11", "TD", "U", "1", 1, 0, 1001, "LogMag",
         "Warning: TD Only with calibration using even number of Sweep points\nTD needs 512, "
         "1024, 2048 or 4096 points; the plan has 1001. Choose one of them (the \"(TD)\" "
         "entries of the points list, or \"TDR Opts\") in the \"Calibration\" window (the \"Sweep "
         "and Calibration\" button), "
         "Apply the plan there, then choose TD again.",
         nullptr},
        {"TD with 1024 points", "S11", "TD", "mU", "1", 1, 0, 1024, "LogMag", nullptr, "TD"},
        {"scale not a number", "S11", "LogMag", "dB", "abc", 1, 0, 101, "LogMag",
         "Invalid Y-axis Scale", nullptr},
        // The units refusal names the units the graph type takes.
        {"LinMag in dB", "S11", "LinMag", "dB", "1", 1, 0, 101, "LogMag",
         "Invalid Units Selection\nLinMag is shown in U or mU: choose one of them in the Units "
         "list, then Apply.",
         nullptr},
        {"Group Delay in mU", "S21", "Group Delay", "mU", "1", 1, 0, 101, "LogMag",
         "Invalid Units Selection\nGroup Delay is shown in ps, ns or us: choose one of them in "
         "the Units list, then Apply.",
         nullptr},
        {"TD in deg", "S11", "TD", "deg", "1", 1, 0, 1024, "LogMag",
         "Invalid Units Selection\nTD is shown in U or mU: choose one of them in the Units list, "
         "then Apply.",
         nullptr},
        {"LogMag in U", "S21", "LogMag", "U", "1", 1, 0, 101, "LogMag",
         "Invalid Units Selection\nLogMag is shown in dB: choose it in the Units list, then "
         "Apply.",
         nullptr},
        {"Phase in deg", "S21", "Phase", "deg", "45", 1, 0, 101, "LogMag", nullptr, "Phase"},
        {"CH3, CH4 with channel 1 active", "S11", "LogMag", "dB", "10", 4, 0, 101, "LogMag",
         "Active channel must be Displayed", nullptr},
        {"ALL with channel 4 active", "S11", "LogMag", "dB", "10", 1, 3, 101, "LogMag", nullptr,
         "LogMag"},
        {"Polar linear", "S21", "Polar linear", "U", "0.1", 1, 0, 101, "LogMag", nullptr,
         "Polar linear"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a fresh setup, a stored case would leave channel 1 changed, and the later
        // refusal checks for LogMag and S11 would fail.
        SetUp();
        s->sweepPlan.NumPoints = c.points;
        s->display.Channel[3].Format = c.otherTdFormat;
        Enter(c.param, c.type, c.unit, c.scale);
        W().LayoutOption = c.layout;
        W().ActChSel = c.activeEntry;
        // ApplyDisplay returns true only when it stored the panel; the next check ties that result
        // to whether the case expects a message.
        const bool stored = ApplyDisplay(*s);
        EXPECT_EQ(stored, c.message == nullptr);
        // Only channel 1 is checked because it is the channel selected after loading, so Enter
        // edits it.
        const DisplayRecord& r = s->display.Channel[1];
        if (c.message) {
            EXPECT_EQ(LastMessage(), c.message);
            EXPECT_EQ(r.Format, "LogMag");
            EXPECT_EQ(r.Parameter, "S11");
            EXPECT_EQ(s->display.ActiveChannel, 1);
        } else {
            EXPECT_TRUE(host.messages.empty());
            EXPECT_EQ(r.Format, c.storedFormat);
            EXPECT_EQ(r.Parameter, c.param);
            int active = 0;
            for (int ch = 1; ch <= 4; ++ch)
                active += s->display.Channel[ch].Active ? 1 : 0;
            EXPECT_EQ(active, 1);
            EXPECT_TRUE(s->display.Channel[c.activeEntry + 1].Active);
            // A stored Apply redraws exactly once; the refused cases are not checked for redraws.
            EXPECT_EQ(host.redrawCount, 1);
        }
    }
}

// TD is refused while any other channel, before or after the edited one,
// shows it; the channel that shows it may apply TD again.
TEST_F(DisplayParaTest, TdOnAnyOtherChannelIsRefused) {
    // edited is the channel whose panel is applied, and tdOn is the channel that already shows TD.
    struct Case {
        int edited, tdOn;
        bool refused;
    };
    // The first four cases put the TD channel after and before the edited one. Case {2, 2} has the
    // TD channel apply TD again, which is allowed.
    for (const Case c : {Case{1, 4, true}, Case{4, 1, true}, Case{3, 2, true}, Case{2, 3, true},
                         Case{2, 2, false}}) {
        SCOPED_TRACE(testing::Message() << "CH" << c.edited << " with TD on CH" << c.tdOn);
        SetUp();
        // With 1024 points, the refusal for an unsupported point count cannot fire before the TD
        // check.
        s->sweepPlan.NumPoints = 1024;
        s->display.Channel[c.tdOn].Format = "TD";
        // The all-channels layout keeps the layout refusal out of the way, so the only refusal
        // left is the TD one.
        W().LayoutOption = DisplayParaState::AllLayoutOption;
        DisplayChannel_Click(*s, c.edited);
        Enter("S11", "TD", "U", "1");
        EXPECT_EQ(ApplyDisplay(*s), !c.refused);
        // LastMessage gives an empty string when no message was shown, so the accepted case
        // expects "".
        EXPECT_EQ(LastMessage(), c.refused ? "TD only allowed on one channel" : "");
        EXPECT_EQ(s->display.Channel[c.edited].Format, c.refused ? "LogMag" : "TD");
    }
}

// A graph type refusal puts the record back into the panel, but a scale refusal keeps what the
// user typed.
TEST_F(DisplayParaTest, RefusalsThatRestoreThePanelPutTheRecordBack) {
    s->display.Channel[1].Scale = 2.5;
    DisplayChannel_Click(*s, 1);
    Enter("S21", "Smith (S11, S22)", "U", "7");
    ApplyDisplay(*s);
    EXPECT_EQ(W().ListParameters, NameIndex(kParameterNames, "S11"));
    EXPECT_EQ(W().ListGraphType, NameIndex(kGraphTypeNames, "LogMag"));
    // Numbers shown in the panel get a leading space when they are not negative, so 2.5 shows as "
    // 2.5".
    EXPECT_EQ(W().SensInput, " 2.5");

    // The scale refusal leaves the user's entries for correction.
    Enter("S21", "LogMag", "dB", "-1");
    // A scale of -1 is refused but leaves S21 and "-1" in the panel for correction.
    ApplyDisplay(*s);
    EXPECT_EQ(W().ListParameters, NameIndex(kParameterNames, "S21"));
    EXPECT_EQ(W().SensInput, "-1");
}

// A valid memory trace of S11 in the "Data+" mode cannot be shown once the parameter becomes S21.
// Apply still stores the change, and exactly one warning is shown.
TEST_F(DisplayParaTest, MemoryWarningDoesNotStopApply) {
    DisplayRecord& r = s->display.Channel[1];
    r.MemValid = true;
    r.MemParam = "S11";
    s->display.DisplayMode = "Data+";
    Enter("S21", "LogMag", "dB");
    EXPECT_TRUE(ApplyDisplay(*s));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              "Warning: Parameter changed, memory trace cannot be displayed.");
    EXPECT_EQ(r.Parameter, "S21");
}

// A restore copies the record as it stands. The "ps" unit stays even though picking Group Delay
// proposes ns.
TEST_F(DisplayParaTest, RestoreShowsTheRecordWithItsOwnUnit) {
    DisplayRecord& r = s->display.Channel[2];
    r.Format = "Group Delay";
    r.Units = "ps";
    r.Parameter = "S21";
    r.RefValue = 10;
    r.RefPos = 7;
    r.Scale = 0.25;
    s->display.DisplayLayout = "one-two";
    DisplayChannel_Click(*s, 2);
    EXPECT_EQ(W().ChannelOption, 2);
    EXPECT_EQ(W().ListGraphType, NameIndex(kGraphTypeNames, "Group Delay"));
    EXPECT_EQ(W().ListUnits, NameIndex(kUnitNames, "ps")); // stays
    EXPECT_EQ(W().REFinput, " 10");
    // 0.25 shows as " .25": a leading space and no zero before the point.
    EXPECT_EQ(W().SensInput, " .25");
    EXPECT_EQ(W().ListRefPos, 7);
    // The "one-two" layout is option 3.
    EXPECT_EQ(W().LayoutOption, 3);

    s->display.Channel[3].Format = "Polar linear";
    DisplayChannel_Click(*s, 3);
    EXPECT_EQ(W().ListGraphType, NameIndex(kGraphTypeNames, "Polar linear"));

    // A user's choice of graph type brings its default unit.
    ListGraphType_Click(*s, NameIndex(kGraphTypeNames, "Group Delay"));
    EXPECT_EQ(W().ListUnits, NameIndex(kUnitNames, "ns"));
}

// Picking a graph type proposes its first scale (its row's `start`): the
// reference value, its line (counted from the top, 0 to 9) and the scale per
// division, in the default unit, with the graticule of 10 divisions and of
// 12 (layout "one"); the Smith and polar charts keep the boxes. Each entry is
// picked from another, looked up by its text, wherever its row stands.
TEST_F(DisplayParaTest, EachGraphTypeProposesItsFirstScale) {
    // ref and perDiv are the expected box texts. line10 and line12 are the reference line for 10
    // and 12 divisions. "kept" with -1 means the click must leave the boxes and the line alone.
    struct Case {
        const char* entry;
        const char *ref, *perDiv;
        int line10, line12;
    };
    const Case cases[] = {
        {"LogMag", " 0", " 10", 4, 4},     // the start-up's 0 dB with room below
        {"Phase", " 0", " 45", 5, 6},      // about the middle line
        {"SWR", " 1", " 1", 9, 9},         // up from 1 on the lowest line
        {"Group Delay", " 0", " 1", 9, 9}, // a delay up from 0
        {"LinMag", " 0", " .1", 9, 9},     // a magnitude up from 0
        {"Real", " 0", " .2", 5, 6},       // either side of 0
        {"Imag", " 0", " .2", 5, 6},
        {"TD", " 0", " .1", 5, 6},
        {"Smith (S11, S22)", "kept", "kept", -1, -1},
        {"Polar linear", "kept", "kept", -1, -1},
    };
    for (int divisions : {10, 12}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.entry) + ", " + std::to_string(divisions) + " divisions");
            s->graph.VertDivisions = static_cast<std::int16_t>(divisions);
            const int entry = NameIndex(kGraphTypeNames, c.entry);
            ASSERT_GE(entry, 0);
            // From another entry: one that keeps the boxes.
            ListGraphType_Click(*s, NameIndex(kGraphTypeNames, "Smith (S11, S22)"));
            if (entry == W().ListGraphType)
                ListGraphType_Click(*s, NameIndex(kGraphTypeNames, "Polar linear"));
            // These sentinel values show whether the final click wrote the boxes or left them
            // alone.
            W().REFinput = "kept";
            W().SensInput = "kept";
            W().ListRefPos = -1;
            ListGraphType_Click(*s, entry);
            EXPECT_EQ(W().REFinput, c.ref);
            EXPECT_EQ(W().SensInput, c.perDiv);
            EXPECT_EQ(W().ListRefPos, divisions == 10 ? c.line10 : c.line12);
        }
    }
}

// The second check box is enabled only for a reflection parameter shown as LinMag, Real or Imag.
// Checking it shows one note, captioned "Display setup", about the main panel's marker readout.
TEST_F(DisplayParaTest, ConvertMarkerReadoutNotesAndEnabling) {
    struct Case {
        const char *param, *type;
        bool enabled;
        const char* note;
    };
    const Case cases[] = {
        {"S11", "LinMag", true,
         "Main panel marker readout will be Impedance (ohms) and Admittance (mho)"},
        {"S22", "Real", true,
         "Main panel marker readout will be Resistance (ohms) and Conductance (mho)"},
        {"S11", "Imag", true,
         "Main panel marker readout will be Reactance (ohms) and Susceptance (mho)"},
        {"S21", "LinMag", false, nullptr},
        {"S11", "LogMag", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.param) + " " + c.type);
        host.messages.clear();
        // Unchecking first makes each case start with the box clear.
        DisplayCheck2_Click(*s, 0);
        Enter(c.param, c.type, "U");
        EXPECT_EQ(W().Check2Enabled, c.enabled);
        if (!c.enabled) continue;
        DisplayCheck2_Click(*s, 1);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, c.note);
        EXPECT_EQ(host.messages[0].caption, "Display setup");
        DisplayCheck2_Click(*s, 0); // unchecking shows nothing
        EXPECT_EQ(host.messages.size(), 1u);
    }
    // Restoring a channel checks the box without its note.
    host.messages.clear();
    // With channel 2 in LinMag and AltMarkerReadout[1] set to -1, a restore of channel 2 checks
    // the box but shows no note.
    s->display.Channel[2].Format = "LinMag";
    s->display.AltMarkerReadout[1] = -1;
    DisplayChannel_Click(*s, 2);
    EXPECT_EQ(W().Check2, 1);
    EXPECT_TRUE(host.messages.empty());
}

// After Apply makes channel 2 (S21) active, the reference plane entry shows S21's 0.02 m
// electrical length in mm (unit entry 1). The value is 0.02 / sqrt(4) = 0.01 m, which shows as
// "10".
TEST_F(DisplayParaTest, ApplyMovesTheReferencePlaneEntryAndClosingRestartsTimer1) {
    s->refPlanes.RefPlaneS21 = 0.02;
    s->refPlanes.RefDelayS21 = 0.02 / 299792458;
    s->refPlanes.EffDielectric = 4;
    s->display.Channel[2].Parameter = "S21";
    W().ActChSel = 1;
    ASSERT_TRUE(ApplyDisplay(*s));
    EXPECT_EQ(s->display.ActiveChannel, 2);
    EXPECT_EQ(s->windows.EnhancePara.ListRefPlaneInput, 1);
    EXPECT_EQ(s->windows.EnhancePara.TimeInput, "10"); // 20 mm electrical / sqrt(4)
    EXPECT_DOUBLE_EQ(s->refPlanes.RefPlaneDistance, 0.02);
    EXPECT_EQ(s->windows.EnhancePara.Label4, "Ch 2, measuring S21");

    // Closing the window must re-enable Timer1, clear the SetDisplay highlight and hide the window
    // as the last window event.
    s->form1.ButtonHighlighted["SetDisplay"] = true;
    CloseDisplayPara(*s);
    EXPECT_TRUE(host.TimerEnabled(TimerId::Timer1));
    EXPECT_FALSE(s->form1.ButtonHighlighted["SetDisplay"]);
    EXPECT_EQ(host.windowEvents.back(), "hide:DisplayPara");
}

} // namespace
} // namespace vesk
