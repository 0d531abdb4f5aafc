// The graph's mouse and keys on the real widget, the marker adjustment,
// colours and label windows, and the colour scheme on every window it names.
#include "InteractionQtSupport.h"
#include "ScriptedPicker.h"
#include "core/CalibrationWindowNames.h"
#include "core/FilesWindowNames.h"
#include "core/GraphWindowNames.h"
#include "core/SetupWindowNames.h"
#include "core/WindowNames.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/ColourScheme.h"
#include "graph/ColourSchemeLogic.h"
#include "graph/GraphInputState.h"
#include "graph/GraphInteraction.h"
#include "graph/GraphState.h"
#include "graph/ui/AdjMarkersWindow.h"
#include "graph/ui/ColoursWindow.h"
#include "graph/ui/GraphDesktop.h"
#include "graph/ui/GraphInput.h"
#include "graph/ui/GraphWidget.h"
#include "graph/ui/LabelWindow.h"
#include "graph/ui/SchemePainter.h"
#include "session/WindowStates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <map>
#include <numbers>
#include <utility>

namespace vesk::test {
namespace {

// These read a widget's Window and Button palette roles. They are defined below with the colour
// scheme tests.
QColor Back(QWidget* w);
QColor Face(QWidget* w);

// The main window's graph with its mouse and keys.
class GraphUiTest : public ::testing::Test {
protected:
    FakeHost host;
    ManualClock clock;
    std::unique_ptr<Session> session = std::make_unique<Session>(host, clock);
    std::unique_ptr<GraphWidget> widget;
    std::unique_ptr<GraphInputController> input;
    // These count the controller callbacks installed in SetUp; the tests compare them to check
    // that a gesture fired each callback exactly once.
    int restoreDisplays = 0, markersSetLoads = 0;

    void SetUp() override {
        // Called before any widget is built.
        App();
        SetUpMeasuredGraph(*session);
        // The measured graph is prepared before the widget and controller exist, so the first draw
        // has data and markers.
        widget = std::make_unique<GraphWidget>(*session);
        input = std::make_unique<GraphInputController>(*session, widget.get());
        input->OnRestoreDisplay = [this] { ++restoreDisplays; };
        input->OnMarkersSetLoad = [this] { ++markersSetLoads; };
        widget->resize(937, 529);
        widget->show();
        // This lets the show and resize take effect before the graphs are redrawn into the
        // widget's canvas.
        QApplication::processEvents();
        RedrawGraphs(*session, false);
    }
    void TearDown() override {
        // The controller was given widget.get(), so it is destroyed first, while that pointer
        // still points at a live widget.
        input.reset();
        widget.reset();
    }
    Session& S() { return *session; }
    // The array index is the marker number minus one: marker 2, as DragMarker and ClickedMarker
    // report it, is Markers[pane][1].
    const MarkerRec& Mk(int pane, int marker) { return S().graph.Markers[pane][marker]; }
    // Gives the pixel x of a 1-based point on pane 0 by linear interpolation between Left and
    // Right; it needs Points > 1. With Left 100, Right 600 and 101 points, point 51 lands at 100 +
    // 50 × 5 = 350.
    int XOf(int point) {
        const PaneAxis& a = S().graph.PaneAxes[0];
        return RoundPixel(a.Left + (point - 1) * double(a.Right - a.Left) / (a.Points - 1));
    }
    // Reads the rendered image, so a test checks what was painted, not just the marker records.
    QRgb Pixel(int x, int y) { return widget->Canvas().Image().pixel(x, y); }
    // A mouse event at a position between pixels, as a scaled screen gives
    // them, delivered as the window system's are; a move is made with
    // `button` held (the graph sees no move without one).
    void Mouse(QEvent::Type type, Qt::MouseButton button, QPointF at) {
        // A release reports no button held; a press or move reports `button` held. A move reports
        // no changed button, matching what the window system sends.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
        const Qt::MouseButton changed = type == QEvent::MouseMove ? Qt::NoButton : button;
        // The global position is derived from the widget, so handlers that read either position
        // agree.
        QMouseEvent e(type, at, widget->mapToGlobal(at), changed, held, Qt::NoModifier);
        QApplication::sendEvent(widget.get(), &e);
    }
};

TEST_F(GraphUiTest, DraggingAMarkerWithTheMouse) {
    // Marker 2 starts at point 101. Pressing on its number at (X, LabelY) grabs it, the move drags
    // it to point 151's column, and the release commits the move.
    const MarkerRec m = Mk(0, 1);
    ASSERT_EQ(m.Point, 101);
    QTest::mousePress(widget.get(), Qt::LeftButton, {}, QPoint(m.X, m.LabelY));
    QTest::mouseMove(widget.get(), QPoint(XOf(151), m.Y));
    QTest::mouseRelease(widget.get(), Qt::LeftButton, {}, QPoint(XOf(151), m.Y));
    EXPECT_EQ(Mk(0, 1).Point, 151);
    EXPECT_EQ(S().markers.MarkerSettings[1].Point, 151);
    // One release yields exactly one markers-set load and one display restore.
    EXPECT_EQ(markersSetLoads, 1);
    EXPECT_EQ(restoreDisplays, 1);
    // The marker's tick now stands at the new point, in the data colour.
    const MarkerRec& moved = Mk(0, 1);
    EXPECT_EQ(moved.X, XOf(151));
    const QRgb data = ColourToQColor(S().colourScheme.ColData).rgb();
    // The tick is sampled 3 pixels from the marker's Y on the side where its label sits.
    const int dir = moved.LabelY < moved.Y ? -1 : 1;
    EXPECT_EQ(Pixel(moved.X, moved.Y + dir * 3), data);
    // The old column must no longer hold the data colour, so the tick was moved rather than drawn
    // a second time.
    EXPECT_NE(Pixel(m.X, m.Y + dir * 3), data); // and no longer at the old one
}

TEST_F(GraphUiTest, TypingAScaleOnTheGraph) {
    DisplayRecord& r = S().display.Channel[1];
    ASSERT_EQ(r.ScaleLabelText, "10.0 dB/DIV");
    // A right press on the scale value's hit point opens the text entry for it.
    QTest::mousePress(widget.get(), Qt::RightButton, {}, QPoint(r.ScaleHitX, r.ScaleHitY));
    // The edit is open and takes the keys as they come.
    EXPECT_TRUE(S().sweepControl.TextEntryActive);
    // The keys go to the graph widget itself, not to a separate edit. Return ends the entry and
    // applies the value.
    for (Qt::Key key : {Qt::Key_2, Qt::Key_Right, Qt::Key_Right, Qt::Key_5, Qt::Key_Return})
        QTest::keyClick(widget.get(), key, Qt::NoModifier);
    EXPECT_EQ(r.Scale, 20.5);
    EXPECT_EQ(r.ScaleLabelText, "20.5 dB/DIV");
    EXPECT_FALSE(S().sweepControl.TextEntryActive);
}

TEST_F(GraphUiTest, TheMarkerAdjustmentWindow) {
    // The marker settings are written before the redraw, so the window reads the redrawn markers.
    S().markers.MarkerSettings[2] = {true, true, false, 61};
    RedrawGraphs(S(), false);
    const MarkerRec m = Mk(0, 1);
    // A right press on marker 2's number opens the adjustment window instead of starting a drag.
    QTest::mousePress(widget.get(), Qt::RightButton, {}, QPoint(m.X, m.LabelY));
    AdjMarkersWindow& w = input->AdjMarkers();
    ASSERT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowTitle(), "Trace Markers");
    EXPECT_EQ(w.MkVal(1)->text(), "21.00000");
    EXPECT_EQ(w.MkVal(2)->text(), "101.00000");
    EXPECT_FALSE(w.MkVal(4)->isEnabled());
    EXPECT_TRUE(w.FixMk(3)->isEnabled());
    EXPECT_FALSE(w.FixMk(2)->isEnabled());
    EXPECT_EQ(w.MkTrace(2)->text(), "Data");

    // The box is cleared before typing, so "150" replaces the old value rather than adding to it.
    // Command2 applies the typed values.
    w.MkVal(2)->clear();
    QTest::keyClicks(w.MkVal(2), "150");
    QTest::mouseClick(w.findChild<QPushButton*>("Command2"), Qt::LeftButton);
    EXPECT_EQ(Mk(0, 1).Point, 150);
    EXPECT_EQ(S().markers.MarkerSettings[1].Point, 150);

    // Clicking Fix on row 3 makes marker 3 (index 2) a fixed delta marker, and the button turns
    // into UnFix.
    QTest::mouseClick(w.FixMk(3), Qt::LeftButton);
    EXPECT_EQ(Mk(0, 2).Mode, kMarkerDeltaFixed);
    EXPECT_EQ(w.FixMk(3)->text(), "UnFix");

    // Command1 hides the window and resets AdjMarkersPane to 0.
    QTest::mouseClick(w.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(S().graphInput.AdjMarkersPane, 0);

    // The window's captions and tips.
    struct Caption {
        const char *name, *text;
    };
    for (const Caption& c : {Caption{"Label1", "Marker 1"}, Caption{"Label8", "Marker 5"},
                             Caption{"Label11", "Marler 8"}, Caption{"Label7", "Freq (MHz)"},
                             Caption{"Label5", "Mode"}, Caption{"Label6", "Trace"}}) {
        auto* label = w.findChild<QLabel*>(c.name);
        ASSERT_NE(label, nullptr) << c.name;
        EXPECT_EQ(label->text(), c.text);
    }
    EXPECT_EQ(w.findChild<QGroupBox*>("MarkFreq")->title(), "Adjust Markers");
    EXPECT_EQ(w.FixMk(1)->toolTip(), "Click to fix marker");
    EXPECT_EQ(w.MkTrace(4)->toolTip(), "Click to move marker between memory and live trace");
    EXPECT_EQ(w.findChild<QPushButton*>("Command1")->toolTip(), "Click to exit");

    // The close box closes the window and leaves the selection alone.
    const MarkerRec moved = Mk(0, 1);
    QTest::mousePress(widget.get(), Qt::RightButton, {}, QPoint(moved.X, moved.LabelY));
    ASSERT_TRUE(w.isVisible());
    // Reopening records a non-zero pane, so the next check can tell a close that keeps the
    // selection from one that resets it.
    const int pane = S().graphInput.AdjMarkersPane;
    EXPECT_NE(pane, 0);
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(S().graphInput.AdjMarkersPane, pane);
}

// On a time-domain pane the window's boxes hold times in ns, as the
// markers box reads them, and "Apply Freq" moves the markers to the times
// typed (it opened with frequencies left from an earlier axis and moved
// nothing).
TEST_F(GraphUiTest, TheMarkerAdjustmentWindowOnATimeDomainPane) {
    // A 1 ns thru on the transform's 1024-point harmonic plan, shown from
    // -5 ns in 0.01 ns steps.
    const double step = 5.859375e6; // Hz
    SweepPlan& plan = S().sweepPlan;
    // The plan runs from step to 1024 × step in steps of step, so point p sits at p × step; point
    // 1 is 5.859375 MHz.
    plan.NumPoints = 1024;
    plan.StartFreq = step;
    plan.StepFreq = step;
    plan.StopFreq = 1024 * step;
    for (int i = 0; i < 1024; ++i) {
        // This is the phase of a 1 ns delay, −2π·f·τ, with f = (i + 1) × step. For i = 0 it is
        // about −0.0368 rad.
        const double phase = -2 * std::numbers::pi * (i + 1) * step * 1e-9;
        S().measured.CorrS21Re[i] = std::cos(phase);
        S().measured.CorrS21Im[i] = std::sin(phase);
    }
    DisplayRecord& r = S().display.Channel[1];
    r.Format = "TD";
    r.Units = "U";
    r.Scale = 0.2;
    TimeDomainSettings& td = S().timeDomain;
    td.TdStart = -5;
    td.TdStep = 0.01;
    // The stop minus the start is 1023 × step, so the span is 1 / step, about 170.67 ns, stored as
    // a float.
    td.TdSpan = float(1023 / (1024 * step - step) / 1e-9);
    td.TdReady = true;
    // Marker 3 (index 2) is placed at point 801, outside the window's first two rows.
    S().markers.MarkerSettings[2] = {true, false, false, 801};
    RedrawGraphs(S(), false);
    ASSERT_TRUE(S().graph.PaneAxes[0].TimeAxis);

    const MarkerRec m = Mk(0, 1);
    QTest::mousePress(widget.get(), Qt::RightButton, {}, QPoint(m.X, m.LabelY));
    AdjMarkersWindow& w = input->AdjMarkers();
    ASSERT_TRUE(w.isVisible());
    auto* heading = w.findChild<QLabel*>("Label7");
    const auto box = [&w](int n) {
        return w.findChild<QLineEdit*>(QStringLiteral("Mk%1Val").arg(n));
    };
    EXPECT_EQ(heading->text(), "Time (ns)");
    // Each time is TdStart + (point − 1) × TdStep: point 21 gives −5 + 20 × 0.01 = −4.8 ns.
    EXPECT_EQ(box(1)->text(), "-4.8000"); // points 21, 101 and 801
    EXPECT_EQ(box(2)->text(), "-4.0000");
    EXPECT_EQ(box(3)->text(), "3.0000");

    struct Typed {
        int row;
        const char* text;
        int point;       // where the marker goes
        const char* box; // what its box then shows
    };
    // The inverse takes time to point as (t − TdStart) / TdStep + 1. "0" gives 5 / 0.01 + 1 = 501,
    // and "2.5" gives 751.
    const Typed typed[] = {
        {1, "0", 501, "0.0000"}, // the reference plane, not "no value"
        {2, "2.5", 751, "2.5000"},
        {3, "", 801, ""}, // an empty box leaves its marker and stays empty
    };
    // All three boxes are filled before one Apply, so a single click moves every marker.
    for (const Typed& t : typed) {
        box(t.row)->clear();
        QTest::keyClicks(box(t.row), t.text);
    }
    QTest::mouseClick(w.findChild<QPushButton*>("Command2"), Qt::LeftButton);
    for (const Typed& t : typed) {
        EXPECT_EQ(Mk(0, t.row - 1).Point, t.point) << t.row;
        EXPECT_EQ(S().markers.MarkerSettings[std::size_t(t.row - 1)].Point, t.point) << t.row;
        EXPECT_EQ(box(t.row)->text(), t.box) << t.row;
    }
    // Before the axis's start and beyond its end: its first and last points.
    const std::pair<const char*, int> ends[] = {{"-20", 1}, {"500", 1024}};
    for (const auto& [text, point] : ends) {
        box(2)->clear();
        QTest::keyClicks(box(2), text);
        QTest::mouseClick(w.findChild<QPushButton*>("Command2"), Qt::LeftButton);
        EXPECT_EQ(Mk(0, 1).Point, point) << text;
    }

    // The pane turned to a frequency axis while the window stays open: the
    // times are not read as MHz; the boxes show the markers' frequencies.
    r.Format = "LogMag";
    r.Units = "dB";
    r.Scale = 10;
    // The redraw passes true and runs while the window stays open, so the window must notice that
    // the axis changed under it.
    RedrawGraphs(S(), true);
    box(1)->clear();
    // The "2.5" typed here does not move marker 1: it stays at point 501, where the time "0" put
    // it, and the box is refilled with that point's frequency.
    QTest::keyClicks(box(1), "2.5");
    QTest::mouseClick(w.findChild<QPushButton*>("Command2"), Qt::LeftButton);
    EXPECT_EQ(Mk(0, 0).Point, 501);
    EXPECT_EQ(heading->text(), "Freq (MHz)");
    EXPECT_EQ(box(1)->text(), "2935.54688"); // 5.859375 MHz x 501
    box(1)->clear();
    // Since point p sits at p × 5.859375 MHz, 58.59375 MHz is point 10.
    QTest::keyClicks(box(1), "58.59375");
    QTest::mouseClick(w.findChild<QPushButton*>("Command2"), Qt::LeftButton);
    EXPECT_EQ(Mk(0, 0).Point, 10);
}

TEST_F(GraphUiTest, APressAndAMoveTakeTheNearestPixelHalvesToEven) {
    // Marker 2's number stands at (300, 100); a press within 9 pixels of it
    // starts its drag.
    MarkerRec& m = S().graph.Markers[0][1];
    m.X = 300;
    m.LabelY = 100;
    // Marker 1 lies more than 40 pixels away, so it cannot catch any of these presses.
    ASSERT_GT(std::abs(Mk(0, 0).X - 300) + std::abs(Mk(0, 0).LabelY - 100), 40);
    struct Press {
        double x, y;
        int dragged; // the marker whose drag starts, 0 none
    };
    // Halves round to even before the distance test. 308.5 becomes 308, 8 pixels away, and starts
    // a drag; 309.5 becomes 310, 10 away, and does not. The same holds for 291.5 → 292 against
    // 290.5 → 290, and for 108.5 → 108 against 109.5 → 110.
    for (const Press& p :
         {Press{308.5, 100, 2}, Press{309.5, 100, 0}, Press{290.5, 100, 0}, Press{291.5, 100, 2},
          Press{300, 90.5, 0}, Press{300, 109.5, 0}, Press{300, 108.5, 2}, Press{300.4, 91.5, 2}}) {
        Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {p.x, p.y});
        EXPECT_EQ(S().graphInput.DragMarker, p.dragged) << p.x << ", " << p.y;
        Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {p.x, p.y});
    }

    // A pane of one pixel per point whose left edge lies 10 pixels left of
    // the picture: point 1 + (x + 10) under pixel x.
    Mouse(QEvent::MouseButtonPress, Qt::LeftButton, {300, 100});
    ASSERT_EQ(S().graphInput.DragMarker, 2);
    // The axis is changed in the middle of the drag; the moves below must use the new axis, so
    // they are computed from it on each move.
    PaneAxis& a = S().graph.PaneAxes[0];
    a.Left = -10;
    a.Right = 190;
    a.Points = 201;
    struct Move {
        double x;
        int point;
    };
    // 40.5 rounds to 40 and gives point 1 + 50 = 51; 41.5 rounds to 42 and gives 53; −2.6 rounds
    // to −3 and gives 8; 7.4 rounds to 7 and gives 18.
    for (const Move& v : {Move{40.5, 51}, Move{41.5, 53}, Move{-2.6, 8}, Move{7.4, 18}}) {
        Mouse(QEvent::MouseMove, Qt::LeftButton, {v.x, 250.5});
        EXPECT_EQ(Mk(0, 1).Point, v.point) << v.x;
    }

    // The right button's release leaves the drag on; the left one's ends it.
    const int restores = restoreDisplays;
    Mouse(QEvent::MouseButtonRelease, Qt::RightButton, {7.4, 250.5});
    EXPECT_EQ(S().graphInput.DragMarker, 2);
    EXPECT_EQ(restoreDisplays, restores);
    // The move still drags after the right release, which shows the drag survived it.
    Mouse(QEvent::MouseMove, Qt::LeftButton, {40.5, 250.5});
    EXPECT_EQ(Mk(0, 1).Point, 51);
    Mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {40.5, 250.5});
    EXPECT_EQ(S().graphInput.DragMarker, 0);
    EXPECT_EQ(restoreDisplays, restores + 1);
}

TEST_F(GraphUiTest, TheRightButtonOpensAMarkerBeforeAValueUnderIt) {
    const DisplayRecord& r = S().display.Channel[1];
    const QPointF scale(r.ScaleHitX, r.ScaleHitY);
    // A marker's number over the scale value: the marker's window opens and
    // the value is not edited.
    MarkerRec& m = S().graph.Markers[0][1];
    // Marker 2's number is put exactly on the scale value's hit point, so one press lands on both.
    m.X = r.ScaleHitX;
    m.LabelY = r.ScaleHitY;
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, scale);
    EXPECT_TRUE(input->AdjMarkers().isVisible());
    // ClickedMarker reports the marker number, 2, for index 1.
    EXPECT_EQ(S().graphInput.ClickedMarker, 2);
    EXPECT_FALSE(S().sweepControl.TextEntryActive);
    input->AdjMarkers().hide();

    // Without it, the same press opens the edit of the value.
    RedrawGraphs(S(), false);
    Mouse(QEvent::MouseButtonPress, Qt::RightButton, scale);
    EXPECT_FALSE(input->AdjMarkers().isVisible());
    EXPECT_EQ(S().graphInput.ClickedMarker, 0);
    EXPECT_TRUE(S().sweepControl.TextEntryActive);
}

TEST_F(GraphUiTest, AKeyGivesTheGraphItsCodeAndItsCharacter) {
    // A key with a character sets both the last key code and the last character.
    QTest::keyClick(widget.get(), 'A');
    EXPECT_EQ(S().form1.LastKeyAscii, 'A');
    EXPECT_EQ(S().form1.LastKeyCode, 'A');
    // A key without a character leaves the last character as it was.
    QTest::keyClick(widget.get(), Qt::Key_Left);
    // Left has no character, so only the code changes and LastKeyAscii keeps 'A'.
    EXPECT_EQ(S().form1.LastKeyCode, kKeyLeft);
    EXPECT_EQ(S().form1.LastKeyAscii, 'A');
}

// ---- Colour scheme on the windows -------------------------------------------------------

// A window with one control of each kind, plus the special ones of some.
std::unique_ptr<QWidget> MakeWindow(const std::string& name) {
    // Each window gets one control of each kind inside a group box named Frame1, named as the
    // scheme code looks them up.
    auto w = std::make_unique<QWidget>();
    w->setObjectName(QString::fromStdString(name));
    auto* frame = new QGroupBox(QStringLiteral("Frame"), w.get());
    frame->setObjectName(QStringLiteral("Frame1"));
    // Controls are reparented into the frame, so they are the frame's children rather than the
    // window's. Child still finds them, because findChild searches recursively.
    auto add = [&](QWidget* c, const char* objectName) {
        c->setObjectName(QLatin1String(objectName));
        c->setParent(frame);
    };
    add(new QLabel(QStringLiteral("Label")), "Label1");
    add(new QRadioButton(QStringLiteral("Option")), "Option1");
    add(new QCheckBox(QStringLiteral("Check")), "Check1");
    add(new QPushButton(QStringLiteral("Measure")), "Command1");
    add(new QPushButton(QStringLiteral("Close")), "Command2");
    add(new QLineEdit(), "Text1");
    // The name checks add the extra controls that the scheme test expects to keep or take colours
    // differently.
    if (name == kEnhancePara) add(new QLabel(QStringLiteral("Eff dielectric")), "Label9");
    if (name == kDemoSelect)
        add(new QRadioButton(QStringLiteral("4: Stepped impedance line  (time domain)")),
            "Option4");
    if (name == kCompareDataForm) add(new QPushButton(QStringLiteral("Page up")), "Command7");
    if (name == kNewCalKit) add(new QFrame(), "NTGraph1");
    if (name == kNewLimitsSet) {
        // The tab widget sits on the window itself, outside the frame.
        auto* tabs = new QTabWidget(w.get());
        tabs->setObjectName(QStringLiteral("SSTab1"));
        tabs->addTab(new QWidget, QStringLiteral("CH1"));
        tabs->addTab(new QWidget, QStringLiteral("CH2"));
    }
    if (name == kForm1) {
        add(new QPushButton(QStringLiteral("START")), "StartMeasurement");
        add(new QPushButton(QStringLiteral("STOP")), "StopMeasurement");
        add(new QPushButton(QStringLiteral("Trigger")), "TrigButton");
    }
    return w;
}

QColor Back(QWidget* w) {
    return w->palette().color(QPalette::Window);
}
QColor Face(QWidget* w) {
    return w->palette().color(QPalette::Button);
}

class SchemeUiTest : public ::testing::Test {
protected:
    FakeHost host;
    ManualClock clock;
    std::unique_ptr<Session> session = std::make_unique<Session>(host, clock);
    // The map owns every window for the fixture's lifetime. target is declared after it, so target
    // is destroyed first and its registered lambdas never outlive the windows.
    std::map<std::string, std::unique_ptr<QWidget>> windows;
    std::unique_ptr<QtSchemeTarget> target;

    void SetUp() override {
        App();
        target = std::make_unique<QtSchemeTarget>(*session);
        // One window is made and registered for each entry in WindowSchemes. Each lambda captures
        // a raw pointer that the map keeps alive.
        for (const WindowScheme& w : WindowSchemes()) {
            windows[w.Name] = MakeWindow(w.Name);
            QWidget* window = windows[w.Name].get();
            target->Register(w.Name, [window] { return window; });
        }
    }
    // Returns null when the window has no child of that name.
    QWidget* Child(const std::string& window, const char* name) {
        return windows[window]->findChild<QWidget*>(QLatin1String(name));
    }
};

TEST_F(SchemeUiTest, EveryNamedWindowTakesTheScheme) {
    ColourScheme& cs = session->colourScheme;
    cs.ColBackground = ColourScheme::Rgb(200, 220, 240);
    cs.ColButton = ColourScheme::Rgb(250, 200, 150);
    cs.ColHighlight = ColourScheme::Rgb(100, 150, 250);
    const QColor bg(200, 220, 240), button(250, 200, 150), highlight(100, 150, 250);
    // The colours are recorded before the scheme is applied, so a control the scheme must leave
    // alone can be compared with its own starting colour.
    std::map<std::string, QColor> before;
    for (auto& [name, w] : windows) {
        before[name + ".window"] = Back(w.get());
        before[name + ".Text1"] = Child(name, "Text1")->palette().color(QPalette::Base);
        before[name + ".Close"] = Face(Child(name, "Command2"));
        before[name + ".Label1"] = Back(Child(name, "Label1"));
    }
    // With a measurement running, START should be lit in the highlight colour and STOP drawn in
    // the button colour.
    session->sweepControl.SweepRunning = true;
    SetDefaultScheme(*session, *target);

    for (const WindowScheme& rule : WindowSchemes()) {
        const std::string& n = rule.Name;
        QWidget* w = windows[n].get();
        // Under every rule, a text box's base colour keeps its starting value.
        EXPECT_EQ(Child(n, "Text1")->palette().color(QPalette::Base), before[n + ".Text1"]) << n;
        switch (rule.Rule) {
        case SchemeRule::Whole:
            EXPECT_EQ(Back(w), bg) << n;
            for (const char* c : {"Frame1", "Label1", "Option1", "Check1"})
                EXPECT_EQ(Back(Child(n, c)), bg) << n << " " << c;
            for (const char* c : {"Command1", "Command2"})
                EXPECT_EQ(Face(Child(n, c)), button) << n << " " << c;
            break;
        // Only the measuring button takes the button colour; the window and the Close button keep
        // their starting colours.
        case SchemeRule::MeasuringButtonsOnly:
            EXPECT_EQ(Back(w), before[n + ".window"]) << n;
            EXPECT_EQ(Face(Child(n, "Command1")), button) << n;
            EXPECT_EQ(Face(Child(n, "Command2")), before[n + ".Close"]) << n;
            break;
        case SchemeRule::WindowAndFrameOnly:
            EXPECT_EQ(Back(w), bg) << n;
            EXPECT_EQ(Back(Child(n, "Frame1")), bg) << n;
            EXPECT_EQ(Back(Child(n, "Label1")), before[n + ".Label1"]) << n;
            // The label keeps its own colour but paints its own background, so it does not show
            // the window's new colour through it.
            EXPECT_TRUE(Child(n, "Label1")->autoFillBackground()) << n;
            break;
        }
    }
    // The exceptions.
    EXPECT_NE(Back(Child(kEnhancePara, "Label9")), bg);
    EXPECT_NE(Back(Child(kDemoSelect, "Option4")), bg);
    EXPECT_NE(Face(Child(kCompareDataForm, "Command7")), button);
    EXPECT_NE(Face(Child(kForm1, "TrigButton")), button);
    EXPECT_EQ(Back(Child(kNewCalKit, "NTGraph1")), bg);
    auto* tabs = windows["NewLimitsSet"]->findChild<QTabWidget*>("SSTab1");
    for (int i = 0; i < tabs->count(); ++i)
        EXPECT_EQ(Back(tabs->widget(i)), bg);
    // START lit while a measurement runs.
    EXPECT_EQ(Face(Child(kForm1, "StartMeasurement")), highlight);
    EXPECT_EQ(Face(Child(kForm1, "StopMeasurement")), button);
    // When the sweep stops, START and STOP swap colours.
    session->sweepControl.SweepRunning = false;
    SetDefaultScheme(*session, *target);
    EXPECT_EQ(Face(Child(kForm1, "StartMeasurement")), button);
    EXPECT_EQ(Face(Child(kForm1, "StopMeasurement")), highlight);
    // A kept control keeps its colour through any number of schemes.
    cs.ColBackground = ColourScheme::Rgb(10, 20, 30);
    SetDefaultScheme(*session, *target);
    EXPECT_EQ(Back(Child("ShuttingDown", "Label1")), before["ShuttingDown.Label1"]);
}

TEST_F(SchemeUiTest, TheColoursWindow) {
    // The picker answers from its queued answers list, so each click on a colour box gets a
    // scripted result.
    ScriptedPicker picker;
    ColoursWindow colours(*session, *target, &picker);
    // The window is registered as a scheme target, and its refresh is hooked in, so scheme changes
    // repaint its boxes.
    target->Register(kColours, [&colours]() -> QWidget* { return &colours; });
    target->OnColourFormUpdate = [&colours] { colours.ColourFormUpdate(); };
    EXPECT_EQ(colours.windowTitle(), "Set Main Display Colours");
    auto* box3 = colours.findChild<QFrame*>("Picture3");
    auto* box8 = colours.findChild<QFrame*>("Picture8");
    ASSERT_TRUE(box3 && box8);
    EXPECT_EQ(Back(box3), QColor(0, 0, 128));
    auto* check = colours.findChild<QCheckBox*>("Check1");
    EXPECT_TRUE(check->isChecked());

    // Cancelled: nothing changes.
    QTest::mouseClick(box3, Qt::LeftButton);
    EXPECT_EQ(session->colourScheme.ColData, 0x800000);

    picker.answers = {{ColourPick::Result::Picked, ColourScheme::Rgb(0, 160, 0), 0, {}}};
    QTest::mouseClick(box3, Qt::LeftButton);
    EXPECT_EQ(session->colourScheme.ColData, ColourScheme::Rgb(0, 160, 0));
    EXPECT_EQ(Back(box3), QColor(0, 160, 0));
    // Changing the data colour repaints only the box, not the other windows.
    EXPECT_NE(Back(windows["DisplayPara"].get()), QColor(0, 160, 0)); // no window repaint

    // Box 8 sets the background colour, so it repaints registered windows such as DisplayPara and
    // the colours window's own frame.
    picker.answers = {{ColourPick::Result::Picked, ColourScheme::Rgb(230, 230, 200), 0, {}}};
    QTest::mouseClick(box8, Qt::LeftButton);
    EXPECT_EQ(Back(windows["DisplayPara"].get()), QColor(230, 230, 200));
    EXPECT_EQ(Back(colours.findChild<QWidget*>("Frame1")), QColor(230, 230, 200));
    EXPECT_EQ(Back(box8), QColor(230, 230, 200));
    EXPECT_EQ(Back(box3), QColor(0, 160, 0)); // the boxes show the scheme, not the window

    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_FALSE(session->colourScheme.PrintDefaultColours);
    // Command1 restores the default colours: box 3 goes back to its starting colour, and the
    // checkbox now shows the cleared print flag.
    QTest::mouseClick(colours.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    EXPECT_EQ(session->colourScheme.ColData, 0x800000);
    EXPECT_EQ(Back(box3), QColor(0, 0, 128));
    EXPECT_FALSE(check->isChecked());

    // Opening the window again keeps the user's window colours.
    session->colourScheme.ColButton = ColourScheme::Rgb(1, 2, 3);
    // A second window is built over the changed scheme; building it must not reset the window
    // colours the user chose.
    ColoursWindow again(*session, *target, &picker);
    EXPECT_EQ(session->colourScheme.ColButton, ColourScheme::Rgb(1, 2, 3));
    EXPECT_EQ(Back(again.findChild<QFrame*>("Picture9")), QColor(1, 2, 3));
}

TEST_F(SchemeUiTest, TheLabelWindow) {
    // The host's status panels 3 to 5 supply the text that the label window appends.
    host.panels[3] = "S21 Cal";
    host.panels[4] = "P1 Level: 0dBm";
    host.panels[5] = "Sweep Off";
    LabelWindow w(*session);
    EXPECT_EQ(w.windowTitle(), "Add Label");
    auto* list = w.findChild<QComboBox*>("LabList");
    auto* text1 = w.findChild<QLineEdit*>("Text1");
    ASSERT_TRUE(list && text1);
    EXPECT_EQ(list->count(), 5);
    list->setEditText(QStringLiteral("Bandpass"));
    QTest::mouseClick(w.findChild<QCheckBox*>("Check2"), Qt::LeftButton);
    QTest::mouseClick(w.findChild<QCheckBox*>("Check3"), Qt::LeftButton);
    // Command1 builds the label as the edit text followed by the three panels, each pair joined by
    // two spaces, inside parentheses. It also puts the new text at the top of both the history and
    // the list.
    QTest::mouseClick(w.findChild<QPushButton*>("Command1"), Qt::LeftButton);
    EXPECT_EQ(text1->text(), "Bandpass  (S21 Cal  P1 Level: 0dBm  Sweep Off)");
    EXPECT_EQ(session->windows.LabelGraphics.Check.at(3), 1);
    EXPECT_EQ(session->display.LabelHistory[0], "Bandpass");
    EXPECT_EQ(list->itemText(0), "Bandpass");
    w.show();
    w.close();
    // The window is hidden on close rather than destroyed, so it can be shown again.
    EXPECT_FALSE(w.isVisible()); // hidden, not gone
}

TEST_F(GraphUiTest, TheDesktopGathersTheGraphsWindows) {
    QWidget main;
    main.setObjectName(QLatin1String(kForm1));
    auto* start = new QPushButton(QStringLiteral("START"), &main);
    start->setObjectName(QStringLiteral("StartMeasurement"));
    // The test's own controller is dropped before the desktop attaches its own controller to the
    // same widget.
    input.reset(); // the desktop brings its own
    GraphDesktop desk(S(), *widget, &main);
    S().colourScheme.ColBackground = ColourScheme::Rgb(210, 230, 210);
    // One call colours the main window, the colours window, the label window and the marker
    // adjustment window, and gives START the button colour.
    desk.SetDefaultScheme();
    const QColor bg(210, 230, 210);
    EXPECT_EQ(Back(&main), bg);
    EXPECT_EQ(Back(&desk.Colours()), bg);
    EXPECT_EQ(Back(&desk.Label()), bg);
    EXPECT_EQ(Back(&desk.Input().AdjMarkers()), bg);
    EXPECT_EQ(Face(start), ColourToQColor(S().colourScheme.ColButton));
    desk.ShowLabel();
    EXPECT_TRUE(desk.Label().isVisible());
    desk.ShowColours();
    EXPECT_TRUE(desk.Colours().isVisible());
    // Its mouse handling is on the graph.
    const MarkerRec m = Mk(0, 0);
    // Pressing on marker 1's number starts its drag, which shows the desktop's controller is
    // handling the widget's mouse.
    QTest::mousePress(widget.get(), Qt::LeftButton, {}, QPoint(m.X, m.LabelY));
    EXPECT_EQ(S().graphInput.DragMarker, 1);
}

} // namespace
} // namespace vesk::test
