// The colour scheme's logic and the graph label.
#include "InteractionTestSupport.h"
#include "ScriptedPicker.h"
#include "core/WindowTable.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "graph/ColourScheme.h"
#include "graph/ColourSchemeLogic.h"
#include "graph/GraphLabel.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::test {
namespace {

// Records every callback in call order as one list of events, so a test can compare the whole
// sequence at once; PaintWindow also records its background and button arguments, one entry per
// paint, not per event.
class RecordingSchemeTarget : public SchemeTarget {
public:
    void PaintWindow(const WindowScheme& w, std::int32_t background, std::int32_t button) override {
        events.push_back(w.Name);
        backgrounds.push_back(background);
        buttons.push_back(button);
    }
    void ColourFormUpdate() override { events.push_back("ColourFormUpdate"); }
    void UpdateDisplayButtons() override { events.push_back("UpdateDisplayButtons"); }
    void UpdateTrigButtons() override { events.push_back("UpdateTrigButtons"); }

    std::vector<std::string> events;
    std::vector<std::int32_t> backgrounds, buttons;
};

// Builds the picker's answer for a chosen colour; the error number and text stay empty, and
// Cancelled leaves all three empty.
ColourPick Picked(std::int32_t c) {
    return {ColourPick::Result::Picked, c, 0, {}};
}
ColourPick Cancelled() {
    return {ColourPick::Result::Cancelled, 0, 0, {}};
}

class SchemeTest : public InteractionGraphTest {
protected:
    RecordingSchemeTarget target;
    ScriptedPicker picker;
    // Reads boxes 1 to 10 into a zero-based array, box n at n - 1, so the whole scheme can be
    // compared in one expectation.
    std::array<std::int32_t, 10> Colours() {
        std::array<std::int32_t, 10> c{};
        for (int box = 1; box <= 10; ++box)
            c[box - 1] = SchemeColour(S().colourScheme, box);
        return c;
    }
};

// Every painted row of the window table, in the table's order (the colours
// window shows the scheme once painted), then the main window's display and
// trigger buttons; the windows as the program has them keep this order.
TEST_F(SchemeTest, EveryWindowIsPaintedInOrder) {
    // The expected sequence comes from the window table itself: unpainted rows are skipped, and
    // the Colours row is followed by its ColourFormUpdate, so adding or reordering a painted row
    // changes what the scheme must call.
    std::vector<std::string> order;
    for (const WindowRow& row : WindowRows()) {
        if (!row.paint.painted) continue;
        order.push_back(row.SchemeName());
        if (std::string_view(row.name) == "Colours") order.push_back("ColourFormUpdate");
    }
    order.push_back("UpdateDisplayButtons");
    order.push_back("UpdateTrigButtons");
    ASSERT_EQ(order.front(), "Form1");
    const char* const designed[] = {"Form1",
                                    "AdjMarkers",
                                    "AMtoPM",
                                    "Calibration",
                                    "ThruCalForm",
                                    "ShortCal",
                                    "MatchCal",
                                    "CalKitForm",
                                    "Colours",
                                    "ColourFormUpdate",
                                    "CompareDataForm",
                                    "LoadMeas",
                                    "DemoSelect",
                                    "DiagnosticsTests",
                                    "DisplayPara",
                                    "EepromBk",
                                    "EepromRest",
                                    "EnhancePara",
                                    "FreqGen",
                                    "HardwareInfo",
                                    "Iso_Info",
                                    "LabelGraphics",
                                    "MarkersSet",
                                    "MemoryPara",
                                    "NewCalKit",
                                    "NewLimitsSet",
                                    "OpenCal",
                                    "P1dBForm",
                                    "SaveMeas",
                                    "ShuttingDown",
                                    "SweepStopping",
                                    "TDR_Freq_settings",
                                    "TDR_Opts",
                                    "Updating",
                                    "Updating2",
                                    "UpdateDisplayButtons",
                                    "UpdateTrigButtons"};
    // Each search starts at the last match, so every designed name must appear after the one
    // before it, while table rows not in the list may fall between them.
    auto at = order.begin();
    for (const char* name : designed) {
        at = std::find(at, order.end(), name);
        ASSERT_NE(at, order.end()) << name << " missing or out of its order";
    }
    // Distinct values for background and button, so each paint's two colour arguments can be told
    // apart.
    S().colourScheme.ColBackground = 0x123456;
    S().colourScheme.ColButton = 0x654321;
    SetDefaultScheme(S(), target);
    // Whole-sequence equality: SetDefaultScheme must paint the painted rows in table order, then
    // update the display and trigger buttons, with nothing extra.
    EXPECT_EQ(target.events, order);
    for (std::int32_t b : target.backgrounds)
        EXPECT_EQ(b, 0x123456);
    for (std::int32_t b : target.buttons)
        EXPECT_EQ(b, 0x654321);
}

TEST_F(SchemeTest, StartAndStopFollowTheRunState) {
    // SetCal is lit first so the call must also clear highlights it does not set: while a sweep
    // runs, StartMeasurement is lit and StopMeasurement is not, and the reverse once it stops.
    auto& lit = S().form1.ButtonHighlighted;
    lit["SetCal"] = true;
    S().sweepControl.SweepRunning = true;
    SetDefaultScheme(S(), target);
    EXPECT_TRUE(lit["StartMeasurement"]);
    EXPECT_FALSE(lit["StopMeasurement"]);
    EXPECT_FALSE(lit["SetCal"]); // every other button takes the button colour
    S().sweepControl.SweepRunning = false;
    SetDefaultScheme(S(), target);
    EXPECT_FALSE(lit["StartMeasurement"]);
    EXPECT_TRUE(lit["StopMeasurement"]);
}

TEST_F(SchemeTest, RulesAndExceptionsOfTheWindows) {
    auto find = [](const std::string& name) -> const WindowScheme* {
        for (const WindowScheme& w : WindowSchemes())
            if (w.Name == name) return &w;
        return nullptr;
    };
    // Each window has one row: the counts below are taken from the list.
    std::set<std::string> names;
    // insert's second is false on a repeat, so a duplicated window is named in the failure; with
    // unique names find's first match is the only one.
    for (const WindowScheme& w : WindowSchemes())
        EXPECT_TRUE(names.insert(w.Name).second) << w.Name << " has two rows";
    EXPECT_EQ(find("ShortCal")->Rule, SchemeRule::MeasuringButtonsOnly);
    EXPECT_EQ(find("MatchCal")->Rule, SchemeRule::MeasuringButtonsOnly);
    for (const char* name : {"ShuttingDown", "SweepStopping", "Updating", "Updating2"})
        EXPECT_EQ(find(name)->Rule, SchemeRule::WindowAndFrameOnly) << name;
    // The exception lists are pinned exactly, one control each, so an added or renamed entry fails
    // here.
    EXPECT_EQ(find("EnhancePara")->Keep, std::vector<std::string>{"Eff dielectric"});
    EXPECT_EQ(find("DemoSelect")->Keep,
              std::vector<std::string>{"4: Stepped impedance line  (time domain)"});
    EXPECT_EQ(find("NewLimitsSet")->Background, std::vector<std::string>{"SSTab1"});
    EXPECT_EQ(find("NewCalKit")->Background, std::vector<std::string>{"NTGraph1"});
}

TEST_F(SchemeTest, SwapForPrintingAndBack) {
    ColourScheme& c = S().colourScheme;
    // 0x10101 × box gives every box its own value, e.g. box 3 is 0x30303, so a box swapped or lost
    // in the round trip shows up.
    for (int box = 1; box <= 10; ++box)
        SchemeColour(c, box) = 0x10101 * box;
    const auto user = Colours();
    // With 1 all ten boxes take their defaults; with 0 the user's colours come back exactly as
    // saved.
    SwapPrintColours(S(), 1);
    for (int box = 1; box <= 10; ++box)
        EXPECT_EQ(Colours()[box - 1], DefaultSchemeColour(box));
    EXPECT_EQ(c.ColBackground, ColourScheme::SystemColour(5));
    EXPECT_EQ(c.ColHighlight, 13872765);
    SwapPrintColours(S(), 0);
    EXPECT_EQ(Colours(), user);
}

TEST_F(SchemeTest, PickingABoxColour) {
    ColourScheme& c = S().colourScheme;
    // Cancel: nothing changes, nothing is redrawn.
    picker.answers = {Cancelled()};
    // freezeCount serves as the redraw counter: if it does not move, the graph was not redrawn.
    int freezes = canvas.freezeCount;
    ColourBox_Click(S(), target, picker, 3);
    // ColData still holds its value from before the click, so box 3 was not touched.
    EXPECT_EQ(c.ColData, 0x800000);
    EXPECT_EQ(canvas.freezeCount, freezes);
    EXPECT_TRUE(target.events.empty());

    // Graph colours redraw the graph but repaint no window.
    picker.answers = {Picked(0x00FF00)};
    // Box 3 is a graph colour: the colours window updates and the graph redraws, but no window is
    // painted.
    ColourBox_Click(S(), target, picker, 3);
    EXPECT_EQ(c.ColData, 0x00FF00);
    EXPECT_GT(canvas.freezeCount, freezes);
    EXPECT_EQ(target.events, std::vector<std::string>{"ColourFormUpdate"});

    // Window colours repaint every window first.
    target.events.clear();
    picker.answers = {Picked(0x0000FF)};
    // Box 9 is a window colour: the target must see the colours window's update first, then
    // exactly what a fresh SetDefaultScheme paints.
    ColourBox_Click(S(), target, picker, 9);
    EXPECT_EQ(c.ColButton, 0x0000FF);
    // The box, then every window as the default scheme paints them.
    RecordingSchemeTarget everyWindow;
    SetDefaultScheme(S(), everyWindow);
    std::vector<std::string> expected{"ColourFormUpdate"};
    expected.insert(expected.end(), everyWindow.events.begin(), everyWindow.events.end());
    EXPECT_EQ(target.events, expected);
    // The last paint already uses the new button colour, so the scheme changed before the repaint.
    EXPECT_EQ(target.buttons.back(), 0x0000FF);
}

TEST_F(SchemeTest, AFailingDialogIsReportedAndChangesNothing) {
    ColourScheme& c = S().colourScheme;
    picker.answers = {Picked(0x112233)};
    // A successful pick is made first so that a colour from before is still there for the failed
    // pick to reuse.
    ColourBox_Click(S(), target, picker, 1);
    ASSERT_EQ(c.ColGraphBack, 0x112233);
    // The fields are result, colour, error number and error text; the message joins the number and
    // the text with a CRLF, and the caption and icon are checked too.
    picker.answers = {{ColourPick::Result::Failed, 0, 32755, "Dialog failed"}};
    ColourBox_Click(S(), target, picker, 2);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, "Error 32755 selecting color.\r\nDialog failed");
    EXPECT_EQ(host.messages[0].caption, "Error");
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(c.ColGrid, 0x808080); // not the earlier pick
    // ColGrid keeps its value from before and PickedColour goes back to -1 after the failure.
    EXPECT_EQ(c.PickedColour, -1);
}

TEST_F(SchemeTest, SetDefaultsKeepsThePrintChoice) {
    ColourScheme& c = S().colourScheme;
    for (int box = 1; box <= 10; ++box)
        SchemeColour(c, box) = 0x42;
    // The print choice is turned off first; restoring the defaults resets all ten boxes but keeps
    // it off, then updates the colours window before repainting, from Form1 on.
    PrintDefaultColours_Click(S(), false);
    ColourDefaults_Click(S(), target);
    for (int box = 1; box <= 10; ++box)
        EXPECT_EQ(Colours()[box - 1], DefaultSchemeColour(box));
    EXPECT_FALSE(c.PrintDefaultColours);
    EXPECT_EQ(target.events.front(), "ColourFormUpdate");
    EXPECT_EQ(target.events[1], "Form1");
}

// ---- Graph label -------------------------------------------------------------------------

class LabelTest : public InteractionGraphTest {
protected:
    // Every test starts with the label window loaded; LoadRunsOnce shows that a second load keeps
    // what the first set up.
    void SetUp() override { LabelGraphics_Load(S()); }
    std::array<std::string, 5>& History() { return S().display.LabelHistory; }
    LabelState& W() { return S().windows.LabelGraphics; }
};

TEST_F(LabelTest, HistoryKeepsFiveNewestFirstWithoutDoubles) {
    // Six adds into five places drop the oldest, "a"; "d", third in f, e, d, c, b, moves to the
    // top and the others shift down, with no copy left behind. The list box follows the history
    // and selects its first row.
    for (const char* t : {"a", "b", "c", "d", "e", "f"})
        LabelGraphics_AddClick(S(), t, "");
    EXPECT_EQ(History(), (std::array<std::string, 5>{"f", "e", "d", "c", "b"}));
    LabelGraphics_AddClick(S(), "d", ""); // third moves to the top
    EXPECT_EQ(History(), (std::array<std::string, 5>{"d", "f", "e", "c", "b"}));
    EXPECT_EQ(W().LabList, (std::vector<std::string>{"d", "f", "e", "c", "b"}));
    EXPECT_EQ(W().LabListIndex, 0);
    // An empty label is stored too: it goes to the top and clears Text1.
    LabelGraphics_AddClick(S(), "", "");
    EXPECT_EQ(History()[0], "");
    EXPECT_EQ(History()[1], "d");
    EXPECT_EQ(W().Text1, "");
}

TEST_F(LabelTest, LabelWithStatusAndDate) {
    // Status panels 3 to 5 are joined by two spaces; Check 1 adds the date passed to the add,
    // Check 2 the status, status before date, all inside parentheses two spaces after the text.
    host.panels[3] = "S11 Cal";
    host.panels[4] = "P1 Level: 0dBm";
    host.panels[5] = "Sweep Off";
    struct Case {
        int date, status;
        const char* label;
    } cases[] = {
        {0, 0, "Filter"},
        {1, 0, "Filter  (13/12/2026)"},
        {0, 1, "Filter  (S11 Cal  P1 Level: 0dBm  Sweep Off)"},
        {1, 1, "Filter  (S11 Cal  P1 Level: 0dBm  Sweep Off  13/12/2026)"},
    };
    for (const Case& c : cases) {
        W().Check.at(1) = c.date;
        W().Check.at(2) = c.status;
        LabelGraphics_AddClick(S(), "Filter", "13/12/2026");
        EXPECT_EQ(W().Text1, c.label);
    }
    // Ticking an option alone does not change the label.
    W().Check.at(1) = 0;
    EXPECT_EQ(W().Text1, "Filter  (S11 Cal  P1 Level: 0dBm  Sweep Off  13/12/2026)");
}

TEST_F(LabelTest, LoadRunsOnce) {
    // After the load, the first history entry is a single space and the list has five rows; a
    // second load changes neither the history nor the ticked options.
    EXPECT_EQ(History()[0], " ");
    EXPECT_EQ(W().LabList.size(), 5u);
    W().Check.at(3) = 1;
    LabelGraphics_AddClick(S(), "kept", "");
    LabelGraphics_Load(S());
    EXPECT_EQ(History()[0], "kept");
    EXPECT_EQ(W().Check.at(3), 1);
}

TEST_F(LabelTest, TitleCentredByLayoutAndMarkersBox) {
    struct Case {
        const char* layout;
        bool box;
        double factor;
    } cases[] = {
        {"all", true, 0.204}, {"all", false, 0.55},     {"one", true, 0.415},
        {"one", false, 0.44}, {"one-two", true, 0.415},
    };
    canvas.SetFontSize(10);
    for (const Case& c : cases) {
        canvas.texts.clear();
        S().display.DisplayLayout = c.layout;
        S().markers.ShowMarkerTable = c.box;
        G().DrawRect = {37, 66, 793, 764};
        PrintGraphTitle(S(), 0, "Filter"); // 36 pixels wide, 12 high
        ASSERT_EQ(canvas.texts.size(), 1u);
        // 756 is the width of DrawRect, 793 - 37, and 18 is half of the 36-pixel text: for "all"
        // with the markers box, 756 × 0.204 - 18 = 136.224, floored to 136.
        EXPECT_EQ(canvas.texts[0].x, static_cast<int>(std::floor(756 * c.factor - 18))) << c.layout;
        EXPECT_EQ(canvas.texts[0].y, 1);
        EXPECT_EQ(canvas.texts[0].colour, S().colourScheme.ColText);
        // DrawRect goes back to the origin after each title.
        EXPECT_EQ(G().DrawRect.Left, 0);
        EXPECT_EQ(G().DrawRect.Top, 0);
    }
    // With 1 the title is drawn in the graph background colour and not in the text colour.
    PrintGraphTitle(S(), 1, "Filter");
    EXPECT_EQ(canvas.texts.back().colour, S().colourScheme.ColGraphBack);
}

// A label too long for its place stays inside the picture, its start first
// (a long label used to lose its first words off the left edge of saved and
// printed pictures); one wider than the picture is drawn smaller.
TEST_F(LabelTest, ALongTitleStaysInsideThePicture) {
    // Text width is 0.6 × size × characters: 60 × 6 = 360 at 10 points.
    const std::string longer(60, 'L');       // 360 pixels at 10 points
    const std::string nearlyWhole(158, 'W'); // 948 pixels at 10 points
    const std::string tooWide(200, 'T');     // 1200 pixels at 10 points, 960 at 8
    struct Case {
        const char* layout;
        bool box;
        PixelRect drawRect;
        const std::string& text;
        int x, size;
    } cases[] = {
        // Centred at 154 of 1000: moved in to the left edge.
        {"all", true, {37, 66, 793, 764}, longer, 0, 10},
        // Centred at 550: its end would be at 1024, moved in to the right edge.
        {"all", false, {0, 0, 1000, 800}, nearlyWhole, 52, 10},
        {"one", true, {37, 66, 793, 764}, tooWide, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        canvas.SetFontSize(10);
        canvas.texts.clear();
        S().display.DisplayLayout = c.layout;
        S().markers.ShowMarkerTable = c.box;
        G().DrawRect = c.drawRect;
        PrintGraphTitle(S(), 0, c.text);
        ASSERT_EQ(canvas.texts.size(), 1u);
        const TextCanvas::Text& t = canvas.texts[0];
        EXPECT_EQ(t.x, c.x);
        EXPECT_EQ(t.size, c.size);
        EXPECT_GE(t.x, 0);
        // The whole label lies within 0 to 1000, whatever the case.
        EXPECT_LE(t.x + 0.6 * t.size * double(c.text.size()), 1000);
        // The picture's font comes back for what is drawn next.
        EXPECT_EQ(canvas.FontSize(), 10);
    }
}

} // namespace
} // namespace vesk::test
