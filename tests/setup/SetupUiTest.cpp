// The set-up windows in the desktop program (offscreen), on the demo
// session: each opened by its main-window button, found by name, driven
// through its controls.
#include "app/DesktopTestSupport.h"

#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "graph/ColourScheme.h"
#include "graph/Graph.h"
#include "graph/GraphState.h"
#include "measure/TraceChecks.h"
#include "session/WindowStates.h"
#include "setup/EnhancePara.h"
#include "support/MultiPortFiles.h"
#include "support/WindowFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <array>
#include <cmath>
#include <fstream>
#include <vector>

namespace vesk::test {
namespace {

class SetupUiTest : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        ASSERT_EQ(StartDemo(), StartUpResult::Started);
        host.shown.clear();
    }
    // The window a main-window button opens.
    QDialog* Open(const char* button, const char* window) {
        Button(button)->click();
        auto* w = form().findChild<QDialog*>(window);
        EXPECT_NE(w, nullptr) << window;
        EXPECT_TRUE(w && w->isVisible()) << window;
        return w;
    }
    static void Pick(QWidget* w, const char* list, const QString& entry) {
        QComboBox* c = Child<QComboBox>(w, list);
        const int i = c->findText(entry);
        ASSERT_GE(i, 0) << entry.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
    // One sweep of the demonstration, then STOP.
    void RunOneSweep() {
        int last = 0, passes = 0;
        host.onDoEvents = [&] {
            const int k = S().sweepControl.PointIndex;
            if ((k == kDemoPoints && last != kDemoPoints) || ++passes > 50 * kDemoPoints)
                Button("StopMeasurement")->click();
            last = k;
        };
        Button("StartMeasurement")->click();
        host.onDoEvents = {};
    }
};

TEST_F(SetupUiTest, ButtonsOpenTheirWindowsAndCloseGivesTheButtonBack) {
    struct Case {
        const char *button, *window, *caption, *close;
        bool timerOffWhileOpen, timerOnAfterClose, timerOnAfterCloseBox;
    };
    const Case cases[] = {
        {"SetDisplay", "DisplayPara", "Display Set Up", "CloseDisplayPara", true, true, true},
        {"SetEnhancement", "EnhancePara", "Enhancement Set Up", "CloseEnhance", false, false,
         false},
        {"SetMemory", "MemoryPara", "Memory Set Up", "Command1", false, false, false},
        {"Cursors", "MarkersSet", "Markers Set Up", "Command1", false, false, false},
        {"LimiLines", "NewLimitsSet", "Limit Lines Set Up", nullptr, false, false, false},
        {"SetDomain", "TDR_Opts", "Time Domain Options", "Command2", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        for (bool closeBox : {false, true}) {
            if (!closeBox && !c.close) continue;
            host.SetTimerEnabled(TimerId::Timer1, true);
            QDialog* w = Open(c.button, c.window);
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->windowTitle(), c.caption);
            EXPECT_TRUE(S().form1.ButtonHighlighted[c.button]);
            EXPECT_EQ(host.TimerEnabled(TimerId::Timer1), !c.timerOffWhileOpen);
            host.SetTimerEnabled(TimerId::Timer1, false);
            if (closeBox)
                w->close();
            else
                Child<QPushButton>(w, c.close)->click();
            EXPECT_FALSE(w->isVisible());
            EXPECT_FALSE(S().form1.ButtonHighlighted[c.button]);
            EXPECT_EQ(host.TimerEnabled(TimerId::Timer1),
                      closeBox ? c.timerOnAfterCloseBox : c.timerOnAfterClose);
        }
    }
}

TEST_F(SetupUiTest, DisplayChangesFormatScaleAndLayoutOfTheGraph) {
    QDialog* w = Open("SetDisplay", "DisplayPara");
    Child<QRadioButton>(w, "CH2Select")->click();
    EXPECT_EQ(Child<QComboBox>(w, "ListParameters")->currentText(), "S21");
    Pick(w, "ListGraphType", "Phase");
    EXPECT_EQ(Child<QComboBox>(w, "ListUnits")->currentText(), "deg");
    Type(w, "SensInput", "45");
    Child<QPushButton>(w, "ApplyDisplay")->click();
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(S().display.Channel[2].Format, "Phase");
    EXPECT_EQ(S().display.Channel[2].Scale, 45);
    EXPECT_EQ(S().graph.PaneAxes[1].PerDiv, 45);
    EXPECT_EQ(S().graph.PaneAxes[1].Units, "deg");

    // A refusal, then layout "CH1" with 12 divisions.
    Pick(w, "ListUnits", "dB");
    Child<QPushButton>(w, "ApplyDisplay")->click();
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back().text, "Invalid Units Selection\nPhase is shown in deg: choose it "
                                      "in the Units list, then Apply.");
    Child<QRadioButton>(w, "CH1Select")->click();
    Child<QRadioButton>(w, "Option2")->click();
    Child<QPushButton>(w, "ApplyDisplay")->click();
    EXPECT_EQ(S().display.DisplayLayout, "one");
    EXPECT_EQ(S().graph.VertDivisions, 12);

    // A scale changed on the graph shows in the window at the mouse-up.
    S().display.Channel[1].Scale = 3.5;
    QWidget* graph = form().findChild<QWidget*>("PicGraph");
    ASSERT_NE(graph, nullptr);
    QTest::mouseRelease(graph, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(Child<QLineEdit>(w, "SensInput")->text(), " 3.5");
}

TEST_F(SetupUiTest, EnhancementSetsAveragingLevelAndSmoothing) {
    QDialog* w = Open("SetEnhancement", "EnhancePara");
    Type(w, "InputAverages", "300");
    Type(w, "InputSmoothing", "10");
    Type(w, "Text2", "-10");
    Pick(w, "ListDwell", "1kHz");
    Child<QPushButton>(w, "ApplyEnhance")->click();
    EXPECT_EQ(Child<QLineEdit>(w, "InputAverages")->text(), "255");
    // 10 % of the demonstration's points, an odd count.
    EXPECT_EQ(Child<QLineEdit>(w, "SmoothAper")->text().toInt(), SmoothingPoints(10, kDemoPoints));
    EXPECT_EQ(S().sweepPlan.AverageRequest, 255);
    EXPECT_EQ(S().sweepPlan.BandwidthRequest, 6);
    EXPECT_EQ(S().sweepPlan.Port1Level, -10);
    EXPECT_EQ(Panel(4), "P1 Level: -10.0dBm");
    EXPECT_EQ(S().windows.Calibration.Text.at(6), "-10.0");

    Child<QRadioButton>(w, "Option1")->click();
    EXPECT_EQ(host.shown.back().text, "No embedding networks loaded");
    EXPECT_TRUE(Child<QRadioButton>(w, "Option2")->isChecked());
    // No guide in this program folder: the error box, not a silent nothing.
    Child<QPushButton>(w, "Command2")->click();
    EXPECT_EQ(host.shown.back().caption, "Users Manual");
}

// "Average" and "Smooth" light only while they change the trace: not at one
// average, nor at a 0 % aperture.
TEST_F(SetupUiTest, AverageAndSmoothLightOnlyWhileTheyAct) {
    const auto lit = [this](const char* button) {
        host.DoEvents(); // the main window shows the colours at each yield
        return Button(button)->palette().color(QPalette::Button) ==
               SchemeQColor(S().colourScheme.ColHighlight);
    };
    QDialog* w = Open("SetEnhancement", "EnhancePara");
    Type(w, "InputAverages", "8");
    Type(w, "InputSmoothing", "0");
    Child<QPushButton>(w, "ApplyEnhance")->click();
    Button("AverButton")->click();
    Button("SmoothButton")->click();
    EXPECT_TRUE(lit("AverButton"));
    EXPECT_FALSE(lit("SmoothButton"));

    Type(w, "InputAverages", "1");
    Type(w, "InputSmoothing", "2");
    Child<QPushButton>(w, "ApplyEnhance")->click();
    EXPECT_EQ(S().sweepPlan.AverageCount, 1);
    EXPECT_FALSE(lit("AverButton"));
    EXPECT_TRUE(lit("SmoothButton"));
}

TEST_F(SetupUiTest, StoredMemoryIsShownWithTheData) {
    QDialog* w = Open("SetMemory", "MemoryPara");
    Child<QPushButton>(w, "StoreData")->click();
    EXPECT_EQ(host.shown.back().text, "No Channel Selected.");
    Child<QRadioButton>(w, "MCH1Select")->click();
    Child<QRadioButton>(w, "SubtractSelect")->click();
    Child<QPushButton>(w, "StoreData")->click();
    EXPECT_TRUE(S().display.Channel[1].MemValid);
    EXPECT_EQ(S().traces.MemoryData(1, kDemoMarkerPoint, 1),
              S().measured.CorrS11Re[kDemoMarkerPoint - 1]);
    host.shown.clear();
    Button("DataMemButton")->click();
    EXPECT_TRUE(host.shown.empty());
    EXPECT_EQ(S().display.DisplayMode, "Data+");
    EXPECT_TRUE(S().form1.ButtonHighlighted["DataMemButton"]);

    Child<QPushButton>(w, "Command2")->click(); // Erase All
    EXPECT_EQ(S().display.DisplayMode, "Data");
    EXPECT_TRUE(S().form1.ButtonHighlighted["DataButton"]);
}

// The memory maths a calibration file sets (demonstration 4's sets
// "Subtract") is the option the Memory window shows as it opens, and Store
// Data keeps it; so is the maths of another demonstration loaded later.
TEST_F(DesktopFixture, TheMemoryWindowShowsTheMemoryMathsInForce) {
    const std::string demo = desktop->services().ProgramFolder() + "/Demo";
    WriteDemoFolder(demo);
    const auto withMaths = [](const char* maths) {
        return IdealCalStateText(false, [maths](Session& s) { s.display.MemoryMath = maths; });
    };
    WriteText(demo + "/DefCal2.cal", withMaths("Subtract"));
    host.answers = {MsgResult::Ignore};
    PickDemoWhenAsked(2);
    ASSERT_EQ(desktop->Start(), StartUpResult::Started);
    ASSERT_EQ(S().display.MemoryMath, "Subtract");

    const auto shown = [this] {
        Button("SetMemory")->click();
        auto* w = form().findChild<QDialog*>("MemoryPara");
        EXPECT_TRUE(w && w->isVisible());
        QStringList chosen;
        for (const char* option : {"PlusSelect", "SubtractSelect", "DivideSelect"})
            if (w && Child<QRadioButton>(w, option)->isChecked()) chosen << option;
        return std::pair{w, chosen};
    };
    auto [w, chosen] = shown();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(chosen, QStringList{"SubtractSelect"});
    Child<QRadioButton>(w, "MCH1Select")->click();
    Child<QPushButton>(w, "StoreData")->click();
    EXPECT_EQ(S().display.MemoryMath, "Subtract");
    Click(w, "Command1");

    // Load Cal in demo mode loads the next demonstration's file, whatever
    // file is chosen.
    WriteText(demo + "/DefCal3.cal", withMaths("Divide"));
    host.files = {demo + "/DefCal3.cal"};
    Menu("LoadCal");
    ASSERT_EQ(S().display.MemoryMath, "Divide");
    EXPECT_EQ(shown().second, QStringList{"DivideSelect"});
}

// The units list offers every unit whatever the graph type; TD in dB or
// deg is refused naming the units TD takes, and nothing is stored.
TEST_F(SetupUiTest, TimeDomainInUnitsItDoesNotTakeSaysWhichItTakes) {
    QDialog* w = Open("SetDisplay", "DisplayPara");
    // A plan TD takes (the refusal comes before anything reads the points).
    S().sweepPlan.NumPoints = 1024;
    Pick(w, "ListGraphType", "TD");
    for (const char* unit : {"dB", "deg"}) {
        SCOPED_TRACE(unit);
        Pick(w, "ListUnits", unit);
        host.shown.clear();
        Child<QPushButton>(w, "ApplyDisplay")->click();
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text, "Invalid Units Selection\nTD is shown in U or mU: choose "
                                      "one of them in the Units list, then Apply.");
        EXPECT_EQ(S().display.Channel[1].Format, "LogMag");
    }
    S().sweepPlan.NumPoints = kDemoPoints;
}

// A calibration file's time axis (a demonstration's runs -1 to 6 ns) is the
// range Time Domain Options shows as it opens, with the file's window and
// termination; Apply with nothing changed keeps every setting, and "Full"
// then Apply gives the plan's whole span, which the window shows when it
// opens again.
TEST_F(DesktopFixture, TimeDomainOptionsOpenShowingTheSettingsInForce) {
    const std::string demo = desktop->services().ProgramFolder() + "/Demo";
    WriteDemoFolder(demo);
    WriteText(demo + "/DefCal2.cal", IdealCalStateText(false, [](Session& s) {
                  TimeDomainSettings& t = s.timeDomain;
                  t.TdStart = -1;
                  t.TdStop = 6;
                  t.TdWindow = "RaisedCos";
                  t.TdTermination = "Res";
                  t.TdTermResistance = 75;
              }));
    host.answers = {MsgResult::Ignore};
    PickDemoWhenAsked(2);
    ASSERT_EQ(desktop->Start(), StartUpResult::Started);
    ASSERT_EQ(S().timeDomain.TdStart, -1);
    ASSERT_GT(S().timeDomain.TdSpan, 6);

    const auto open = [this] {
        Button("SetDomain")->click();
        auto* w = form().findChild<QDialog*>("TDR_Opts");
        EXPECT_TRUE(w && w->isVisible());
        return w;
    };
    const auto chosen = [](QDialog* w) {
        QStringList names;
        for (int n = 1; n <= 9; ++n)
            if (Child<QRadioButton>(w, QByteArray("Option") + QByteArray::number(n))->isChecked())
                names << QStringLiteral("Option%1").arg(n);
        return names;
    };
    const auto text = [](QDialog* w, const char* box) { return Child<QLineEdit>(w, box)->text(); };

    QDialog* w = open();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(chosen(w), QStringList({"Option2", "Option5", "Option9"}));
    EXPECT_EQ(text(w, "Text1"), "-1");
    EXPECT_EQ(text(w, "Text2"), "6");
    EXPECT_EQ(text(w, "Text3"), "75");

    const TimeDomainSettings before = S().timeDomain;
    host.shown.clear();
    Click(w, "Command1");
    EXPECT_TRUE(host.shown.empty());
    const TimeDomainSettings& t = S().timeDomain;
    EXPECT_EQ(t.TdStart, before.TdStart);
    EXPECT_EQ(t.TdStop, before.TdStop);
    EXPECT_NEAR(t.TdStep, before.TdStep, 1e-12);
    EXPECT_EQ(t.TdWindow, before.TdWindow);
    EXPECT_EQ(t.TdTermination, before.TdTermination);
    EXPECT_EQ(t.TdTermResistance, before.TdTermResistance);
    EXPECT_EQ(chosen(w), QStringList({"Option2", "Option5", "Option9"}));

    Click(w, "Option4");
    Click(w, "Command1");
    EXPECT_EQ(t.TdStart, -5);
    EXPECT_FLOAT_EQ(static_cast<float>(t.TdStop), static_cast<float>(t.TdSpan - 5));
    Click(w, "Command2");
    ASSERT_FALSE(w->isVisible());
    w = open();
    EXPECT_EQ(chosen(w), QStringList({"Option2", "Option4", "Option9"}));
    EXPECT_EQ(text(w, "Text1"), "-5.000");
}

// TD on the demonstration's plan (kDemoPoints, not a TD count): the refusal
// names the point counts TD takes, the plan's, and where the counts are set.
TEST_F(SetupUiTest, TimeDomainOnAPlanWithoutATimeAxisSaysWhatToSet) {
    QDialog* w = Open("SetDisplay", "DisplayPara");
    Pick(w, "ListGraphType", "TD");
    Child<QPushButton>(w, "ApplyDisplay")->click();
    ASSERT_FALSE(host.shown.empty());
    EXPECT_EQ(host.shown.back().text,
              "Warning: TD Only with calibration using even number of Sweep points\nTD needs "
              "512, 1024, 2048 or 4096 points; the plan has " +
                  std::to_string(kDemoPoints) +
                  ". Choose one of them (the "
                  "\"(TD)\" entries of the points list, or \"TDR Opts\") in the \"Calibration\" "
                  "window (the "
                  "\"Sweep and Calibration\" button), Apply the plan there, then choose TD again.");
    EXPECT_NE(S().display.Channel[1].Format, "TD");
}

TEST_F(SetupUiTest, MarkersPlacedByEntryAndBySearchAreOnTheGraph) {
    RunOneSweep();
    QDialog* w = Open("Cursors", "MarkersSet");
    EXPECT_TRUE(Child<QCheckBox>(w, "Check1")->isChecked()); // marker 1 from the demo file
    Child<QRadioButton>(w, "Option4")->click();              // "Marker 2"
    Child<QCheckBox>(w, "Check2")->click();
    const double f = (S().sweepPlan.StartFreq + 40 * S().sweepPlan.StepFreq) / 1e6;
    Type(w, "Text1", QString::number(f, 'f', 4));
    Child<QPushButton>(w, "Command2")->click();
    EXPECT_EQ(S().markers.MarkerSettings[1].Point, 41);
    EXPECT_EQ(S().graph.Markers[0][1].Point, 41);
    EXPECT_EQ(S().graph.Markers[0][1].Mode, 2); // the active marker

    // Peak search on channel 1 (S11 rises with the point number).
    Child<QPushButton>(w, "Command3")->click();
    EXPECT_EQ(S().graph.Markers[0][1].Point, kDemoPoints);
    EXPECT_EQ(Child<QLineEdit>(w, "Text1")->text().toStdString(),
              Format(S().sweepPlan.StopFreq / 1e6, "###0.0000"));
}

// Markers placed while "Display Markers" is Off keep the places typed: once
// switched On, each stands where it was put, not only the last one, and
// its option in the window reads that place back. So do markers placed one
// after the other while shown on the lower two channels alone ("CH3, CH4").
// On a small screen and on a large one with a larger font.
TEST_F(SetupUiTest, MarkersPlacedOneAfterTheOtherKeepTheirPlaces) {
    RunOneSweep();
    const auto mhz = [&](int point) {
        return QString::fromStdString(Format(S().sweepPlan.FreqOfPoint(point) / 1e6, "###0.0000"));
    };
    const struct {
        const char* option; // under "Display Channels"
        const char* active; // the active channel
        std::vector<int> panes;
    } layouts[] = {{"Option1", "1", {0, 1, 2, 3}}, {"Option4", "3", {2, 3}}};
    int typed = 1; // a new pair of places for each round
    for (const ScreenSetUp& setUp : TwoScreenSetUps()) {
        SCOPED_TRACE(setUp.what);
        const SetUpInForce inForce(setUp);
        for (const auto& layout : layouts) {
            SCOPED_TRACE(layout.option);
            QDialog* display = Open("SetDisplay", "DisplayPara");
            ASSERT_NE(display, nullptr);
            Child<QRadioButton>(display, layout.option)->click();
            Pick(display, "ActChSel", QString::fromLatin1(layout.active));
            Child<QPushButton>(display, "ApplyDisplay")->click();
            Click(display, "CloseDisplayPara");
            const int pane = layout.panes.front();

            QDialog* w = Open("Cursors", "MarkersSet");
            ASSERT_NE(w, nullptr);
            const auto place = [&](const char* option, const char* box, int point) {
                Child<QRadioButton>(w, option)->click();
                if (auto* shown = Child<QCheckBox>(w, box); !shown->isChecked()) shown->click();
                Type(w, "Text1", mhz(point));
                Child<QPushButton>(w, "Command2")->click(); // "Apply"
            };
            const auto placedWhere = [&](int first, int second) {
                for (int p : layout.panes) {
                    SCOPED_TRACE("pane " + std::to_string(p + 1));
                    EXPECT_EQ(S().graph.Markers[p][0].Point, first);
                    EXPECT_EQ(S().graph.Markers[p][0].Mode, kMarkerNormal);
                    EXPECT_EQ(S().graph.Markers[p][1].Point, second);
                    EXPECT_EQ(S().graph.Markers[p][1].Mode, kMarkerReference);
                }
                EXPECT_EQ(S().markers.MarkerSettings[0].Point, first);
                EXPECT_EQ(S().markers.MarkerSettings[1].Point, second);
                Child<QRadioButton>(w, "Option3")->click(); // "Marker 1" reads its place
                EXPECT_EQ(Child<QLineEdit>(w, "Text1")->text(), mhz(first));
            };

            // Shown.
            Child<QRadioButton>(w, "Option1")->click(); // "On"
            int first = 3 * typed++, second = 40 - first;
            place("Option3", "Check1", first);  // "Marker 1"
            place("Option4", "Check2", second); // "Marker 2"
            placedWhere(first, second);

            // Placed while "Off", then switched "On".
            Child<QRadioButton>(w, "Option2")->click(); // "Off"
            first = 3 * typed++, second = 40 - first;
            place("Option3", "Check1", first);
            place("Option4", "Check2", second);
            EXPECT_FALSE(S().markers.ShowMarkerTable);
            EXPECT_EQ(S().graph.Markers[pane][0].Mode, kMarkerOff);
            EXPECT_EQ(S().graph.Markers[pane][1].Mode, kMarkerOff);
            Child<QRadioButton>(w, "Option1")->click(); // "On"
            Child<QPushButton>(w, "Command2")->click();
            placedWhere(first, second);
            Child<QPushButton>(w, "Command1")->click(); // "Close"
        }
    }
}

TEST_F(SetupUiTest, ALimitLineRingsAFailingPoint) {
    RunOneSweep();
    QDialog* w = Open("LimiLines", "NewLimitsSet");
    Child<QCheckBox>(w, "Check37")->click();
    Child<QCheckBox>(w, "Check1")->click();
    // S11 is -20 dB at the marker's point and rises: an upper limit of
    // -25 dB over the whole plan fails from the start.
    const SweepPlan& p = S().sweepPlan;
    Type(w, "Text1", QString::number(p.StartFreq / 1e6, 'f', 4));
    Type(w, "Text2", QString::number(p.StopFreq / 1e6, 'f', 4));
    Type(w, "Text3", "-25");
    Type(w, "Text4", "-100");
    Child<QPushButton>(w, "Command2")->click();
    EXPECT_TRUE(host.shown.empty());
    Child<QPushButton>(w, "Command1")->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(S().limits.LimitsOn);
    EXPECT_TRUE(S().display.Channel[1].LimitsOn);
    EXPECT_FLOAT_EQ(S().limits.LimitData(1, 50, 1), -25);
    LimitTest(S(), "ALL");
    EXPECT_TRUE(S().limits.LimitFailed);
    EXPECT_TRUE(S().limits.LimitFailGraph[1]);
    EXPECT_EQ(Panel(3).toStdString(), "S11 fail, Ch  1");

    // The channel switched to another parameter with the sweep stopped no
    // longer shows what failed: its ring and the failure text go at Apply.
    QDialog* d = Open("SetDisplay", "DisplayPara");
    Child<QRadioButton>(d, "CH1Select")->click();
    Pick(d, "ListParameters", "S21");
    Child<QPushButton>(d, "ApplyDisplay")->click();
    EXPECT_FALSE(S().limits.LimitFailGraph[1]);
    EXPECT_EQ(Panel(3).toStdString(), "12 Term Cal");
}

// A new graph type brings a scale of its own, and a unit of the same
// quantity converts the entries: no 2 ns per division kept for dB, no 100 U
// per division where 100 mU were meant.
TEST_F(SetupUiTest, ANewFormatOrUnitGetsItsOwnScale) {
    QDialog* w = Open("SetDisplay", "DisplayPara");
    Child<QRadioButton>(w, "CH3Select")->click();
    Pick(w, "ListGraphType", "Group Delay");
    Type(w, "SensInput", "2");
    Child<QComboBox>(w, "ListRefPos")->setCurrentIndex(9);
    emit Child<QComboBox>(w, "ListRefPos")->activated(9);
    Child<QPushButton>(w, "ApplyDisplay")->click();
    ASSERT_EQ(S().display.Channel[3].Scale, 2);

    Pick(w, "ListGraphType", "LogMag");
    EXPECT_EQ(Child<QComboBox>(w, "ListUnits")->currentText(), "dB");
    EXPECT_EQ(Child<QLineEdit>(w, "SensInput")->text(), " 10");
    EXPECT_EQ(Child<QLineEdit>(w, "REFinput")->text(), " 0");
    EXPECT_EQ(Child<QComboBox>(w, "ListRefPos")->currentText(), "5");
    Child<QPushButton>(w, "ApplyDisplay")->click();
    EXPECT_EQ(S().display.Channel[3].Scale, 10);
    EXPECT_EQ(S().display.Channel[3].RefPos, 4);

    Pick(w, "ListGraphType", "LinMag");
    Pick(w, "ListUnits", "mU");
    EXPECT_EQ(Child<QLineEdit>(w, "SensInput")->text(), " 100");
    Pick(w, "ListUnits", "U");
    EXPECT_EQ(Child<QLineEdit>(w, "SensInput")->text(), " .1");
    Child<QPushButton>(w, "ApplyDisplay")->click();
    EXPECT_EQ(S().display.Channel[3].Scale, 0.1);
    EXPECT_EQ(S().display.Channel[3].Units, "U");
}

TEST_F(SetupUiTest, TimeDomainOptionsTakeTheWindow) {
    QDialog* w = Open("SetDomain", "TDR_Opts");
    Child<QRadioButton>(w, "Option3")->click();
    Type(w, "Text4", "25");
    Type(w, "Text1", "-7.5");
    Type(w, "Text2", "5");
    EXPECT_TRUE(Child<QRadioButton>(w, "Option5")->isChecked());
    Child<QPushButton>(w, "Command1")->click();
    EXPECT_EQ(S().timeDomain.TdWindow, "KaiserB");
    EXPECT_EQ(S().timeDomain.KaiserBeta, 10);
    EXPECT_EQ(Child<QLineEdit>(w, "Text4")->text(), "10");
    EXPECT_EQ(S().timeDomain.TdStart, -5);
}

// T1 at or past T2 is refused through the window's Apply: an empty range
// (T1 = T2, a flat line that would read as no reflection) as a reversed one;
// the axis stays as it was. A range a thousandth of a nanosecond wide applies.
TEST_F(SetupUiTest, TimeDomainOptionsRefuseAnEmptyOrReversedRange) {
    QDialog* w = Open("SetDomain", "TDR_Opts");
    struct Case {
        const char *t1, *t2;
        bool refused;
    } cases[] = {{"3", "3", true}, {"3", "2", true}, {"-5", "-5", true}, {"3", "3.001", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.t1) + " " + c.t2);
        S().timeDomain.TdStart = -5;
        S().timeDomain.TdStop = 50;
        host.shown.clear();
        Type(w, "Text1", c.t1);
        Type(w, "Text2", c.t2);
        Child<QPushButton>(w, "Command1")->click();
        EXPECT_EQ(host.Showed("T2 must greater than T1"), c.refused);
        EXPECT_DOUBLE_EQ(S().timeDomain.TdStart, c.refused ? -5 : 3);
        EXPECT_NEAR(S().timeDomain.TdStop, c.refused ? 50 : 3.001, 1e-5);
    }
}

TEST_F(SetupUiTest, AnEmbeddingNetworkChangesTheCorrectedTrace) {
    RunOneSweep();
    // A matched 6 dB attenuator before port 1.
    const std::string path = program.str() + "/pad.s2p";
    {
        std::ofstream f(path);
        f << "! 6 dB pad\n# Hz S MA R 50\n";
        for (double hz : {1e5, 1e10})
            f << hz << " 0 0 0.5 0 0.5 0 0 0\n";
    }
    QDialog* w = Open("SetEnhancement", "EnhancePara");
    // The file is chosen in the real open dialog.
    host.realFileDialogs = true;
    auto* timer = new QTimer(w);
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, [timer, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        dialog->selectFile(QString::fromStdString(path));
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        timer->stop();
    });
    timer->start();
    Child<QCheckBox>(w, "Check1")->click();
    EXPECT_TRUE(host.shown.empty());
    EXPECT_TRUE(S().embedding.Port1NetworkLoaded);
    Child<QRadioButton>(w, "Option1")->click();
    EXPECT_TRUE(S().embedding.DeembedOn);
    RunOneSweep();
    // The calibration is ideal, so the raw ratio is the measurement before
    // the pad is removed: the channel shows it 6 dB higher.
    const int i = kDemoMarkerPoint - 1;
    const double measured =
        20 * std::log10(std::hypot(S().measured.RawS21Re[i], S().measured.RawS21Im[i]));
    const double shown = S().traces.DisplayData(2, kDemoMarkerPoint, 1);
    EXPECT_NEAR(shown - measured, 20 * std::log10(2.0), 0.05);
}

// A one-port network as scikit-rf writes it (three items a row apart by
// single blanks), with CR LF and a lower-case option line, is taken by
// "Port 1 network"; one of a single frequency is refused with that reason.
TEST_F(SetupUiTest, APortNetworkOfOnePortRowsApartBySingleBlanksLoads) {
    const std::string path = program.str() + "/stub.s1p";
    std::ofstream(path, std::ios::binary)
        << "!Created with skrf (http://scikit-rf.org).\r\n# hz s ri r 50.0 \r\n"
           "!freq ReS11 ImS11\r\n1.0 0.5 -0.25\r\n100000000000.0 0.5 -0.25\r\n";
    QDialog* w = Open("SetEnhancement", "EnhancePara");
    host.files = {path};
    Child<QCheckBox>(w, "Check1")->click();
    EXPECT_TRUE(host.shown.empty()) << host.shown[0].text;
    EXPECT_TRUE(S().embedding.Port1NetworkLoaded);
    EXPECT_TRUE(Child<QCheckBox>(w, "Check1")->isChecked());
    EXPECT_NEAR(S().embedding.Port1Network[0][0], 0.5, 1e-6);
    EXPECT_NEAR(S().embedding.Port1Network[1][0], -0.25, 1e-6);
    EXPECT_EQ(S().embedding.Port1Network[2][0], 1); // S21 of the ideal thru

    const std::string one = program.str() + "/one.s1p";
    std::ofstream(one, std::ios::binary) << "# MHz S RI R 50\n100 0.5 0\n100 0.4 0\n";
    Child<QCheckBox>(w, "Check1")->click(); // off
    host.files = {one};
    Child<QCheckBox>(w, "Check1")->click();
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, "Invalid data. Check data is in Touchstone format. At least "
                                  "two frequencies are needed to resample a network");
    EXPECT_FALSE(S().embedding.Port1NetworkLoaded);
    EXPECT_FALSE(Child<QCheckBox>(w, "Check1")->isChecked());
}

// "Port 1 network" refuses each file of more than two ports scikit-rf ships
// (its 205-point analyser .s4p among them), named as such or, named
// otherwise, by its rows, and leaves the box unticked and the network as it
// was; a two-port file it ships loads. Skipped where Debian's
// python3-scikit-rf is not installed.
TEST_F(SetupUiTest, APortNetworkOfMorePortsIsRefusedNamingThem) {
    const std::vector<std::filesystem::path> shipped = ShippedTouchstoneFiles();
    if (shipped.empty()) GTEST_SKIP() << "python3-scikit-rf is not installed";
    QDialog* w = Open("SetEnhancement", "EnhancePara");
    const std::array<double, 8> thru = {0, 0, 1, 0, 1, 0, 0, 0};
    for (const std::filesystem::path& file : shipped) {
        const int ports = NamedPorts(file);
        if (ports <= 2) continue;
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        const bool version2 = text.find("[Version] 2.0") != std::string::npos;
        for (const std::string& name : {file.filename().string(), file.stem().string() + ".txt"}) {
            SCOPED_TRACE(name);
            const std::string path = program.str() + "/" + name;
            std::ofstream(path, std::ios::binary) << text;
            host.shown.clear();
            host.files = {path};
            Child<QCheckBox>(w, "Check1")->click();
            ASSERT_EQ(host.shown.size(), 1u);
            const std::string reason =
                name.ends_with(".txt")
                    ? (version2 ? "The file is Touchstone 2.0"
                                : "The file holds " + std::to_string(ports) + " ports")
                    : "The file is named as one of " + std::to_string(ports) + " ports";
            EXPECT_EQ(host.shown[0].text.rfind(
                          "Invalid data. Check data is in Touchstone format. " + reason, 0),
                      0u)
                << host.shown[0].text;
            EXPECT_FALSE(S().embedding.Port1NetworkLoaded);
            EXPECT_FALSE(Child<QCheckBox>(w, "Check1")->isChecked());
            for (std::size_t a = 0; a < thru.size(); ++a)
                EXPECT_EQ(S().embedding.Port1Network[a][0], thru[a]) << a;
        }
    }
    // A two-port file scikit-rf ships loads.
    const auto twoPort = std::find_if(shipped.begin(), shipped.end(),
                                      [](const auto& f) { return f.filename() == "ntwk1.s2p"; });
    ASSERT_NE(twoPort, shipped.end());
    host.shown.clear();
    host.files = {twoPort->string()};
    Child<QCheckBox>(w, "Check1")->click();
    EXPECT_TRUE(host.shown.empty()) << host.shown[0].text;
    EXPECT_TRUE(S().embedding.Port1NetworkLoaded);
}

// "Convert to System Zo" of the enhancement window on the held data and a
// memory trace: an ideal thru and an ideal open (no impedance matrix) keep
// their values at 75 ohm, a matched port reads -0.2, and going back to 50 ohm
// gives the data back.
TEST_F(SetupUiTest, SystemZoKeepsAnIdealThruAndOpen) {
    CalibrationState& cal = S().calibration;
    cal.CalS11 = cal.CalS21 = cal.CalS11S21 = false;
    cal.Cal12Term = true;
    MeasuredSParams& m = S().measured;
    using Set = std::array<double, 4>; // S11, S21, S12, S22, real
    const Set thru{0, 1, 1, 0}, open{1, 0, 0, 1}, matched{0, 0, 0, 0};
    const Set points[] = {thru, open, matched};
    for (int k = 0; k < 3; ++k) {
        m.CorrS11Re[k] = points[k][0], m.CorrS21Re[k] = points[k][1];
        m.CorrS12Re[k] = points[k][2], m.CorrS22Re[k] = points[k][3];
        m.CorrS11Im[k] = m.CorrS21Im[k] = m.CorrS12Im[k] = m.CorrS22Im[k] = 0;
    }
    DisplayRecord& ch1 = S().display.Channel[1];
    ch1.MemValid = true;
    ch1.MemParam = ch1.Parameter = "S11";
    S().traces.MemoryData(1, 1, 1) = 1; // an open in the memory
    S().traces.MemoryData(1, 1, 2) = 0;
    auto expect = [&](int k, const Set& want) {
        SCOPED_TRACE(k);
        EXPECT_NEAR(m.CorrS11Re[k], want[0], 1e-12);
        EXPECT_NEAR(m.CorrS21Re[k], want[1], 1e-12);
        EXPECT_NEAR(m.CorrS12Re[k], want[2], 1e-12);
        EXPECT_NEAR(m.CorrS22Re[k], want[3], 1e-12);
        for (double im : {m.CorrS11Im[k], m.CorrS21Im[k], m.CorrS12Im[k], m.CorrS22Im[k]})
            EXPECT_NEAR(im, 0, 1e-12);
    };

    QDialog* w = Open("SetEnhancement", "EnhancePara");
    Child<QCheckBox>(w, "Check3")->click();
    Type(w, "Text1", "75");
    Child<QPushButton>(w, "ApplyEnhance")->click();
    EXPECT_EQ(S().zo.SysZo, 75);
    expect(0, thru);
    expect(1, open);
    expect(2, {-0.2, 0, 0, -0.2});
    EXPECT_NEAR(S().traces.MemoryData(1, 1, 1), 1, 1e-12);

    Child<QCheckBox>(w, "Check3")->click();
    Child<QPushButton>(w, "ApplyEnhance")->click();
    EXPECT_EQ(S().zo.SysZo, 50);
    expect(0, thru);
    expect(1, open);
    expect(2, matched);
    EXPECT_NEAR(S().traces.MemoryData(1, 1, 1), 1, 1e-12);
}

// The display dialog's first showing after a start-up whose state file gives
// the four channels different settings: the file writes every channel's into
// the dialog's fields, the dialog selects "CH1" and must show channel 1's.
class DisplayFirstShowing : public DesktopFixture {};

TEST_F(DisplayFirstShowing, ShowsTheSelectedChannelAndApplyKeepsEveryChannel) {
    struct Record {
        const char *parameter, *format, *units;
        double refValue;
        std::int16_t refPos;
        double scale;
    };
    const Record records[] = {
        {"S21", "LogMag", "dB", -10, 3, 10},
        {"S11", "Phase", "deg", 45, 6, 30},
        {"S22", "SWR", "U", 1, 0, 0.5},
        {"S11", "LogMag", "dB", -20, 8, 5},
    };
    const std::string demo = desktop->services().ProgramFolder() + "/Demo";
    WriteDemoFolder(demo);
    WriteText(demo + "/DefCal2.cal", IdealCalStateText(false, [&](Session& s) {
                  for (int ch = 1; ch <= 4; ++ch) {
                      const Record& r = records[ch - 1];
                      DisplayRecord& d = s.display.Channel[ch];
                      d.Parameter = r.parameter;
                      d.Format = r.format;
                      d.Units = r.units;
                      d.RefValue = r.refValue;
                      d.RefPos = r.refPos;
                      d.Scale = r.scale;
                  }
              }));
    host.answers = {MsgResult::Ignore};
    PickDemoWhenAsked(2);
    ASSERT_EQ(desktop->Start(), StartUpResult::Started);
    host.shown.clear();

    Button("SetDisplay")->click();
    auto* w = form().findChild<QDialog*>("DisplayPara");
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(Child<QRadioButton>(w, "CH1Select")->isChecked());
    EXPECT_EQ(Child<QComboBox>(w, "ListParameters")->currentText(), "S21");
    EXPECT_EQ(Child<QComboBox>(w, "ListGraphType")->currentText(), "LogMag");
    EXPECT_EQ(Child<QComboBox>(w, "ListUnits")->currentText(), "dB");
    EXPECT_EQ(Child<QLineEdit>(w, "REFinput")->text(), "-10");
    EXPECT_EQ(Child<QComboBox>(w, "ListRefPos")->currentIndex(), 3);
    EXPECT_EQ(Child<QLineEdit>(w, "SensInput")->text(), " 10");
    EXPECT_TRUE(Child<QRadioButton>(w, "Option1")->isChecked()); // layout "all"

    // Apply on channel 1, then on channel 4 after choosing it: every channel
    // keeps what the file gave it.
    Child<QPushButton>(w, "ApplyDisplay")->click();
    Child<QRadioButton>(w, "CH4Select")->click();
    EXPECT_EQ(Child<QLineEdit>(w, "SensInput")->text(), " 5");
    Child<QPushButton>(w, "ApplyDisplay")->click();
    EXPECT_TRUE(host.shown.empty()) << host.shown.front().text;
    for (int ch = 1; ch <= 4; ++ch) {
        SCOPED_TRACE(ch);
        const Record& r = records[ch - 1];
        const DisplayRecord& d = S().display.Channel[ch];
        EXPECT_EQ(d.Parameter, r.parameter);
        EXPECT_EQ(d.Format, r.format);
        EXPECT_EQ(d.Units, r.units);
        EXPECT_EQ(d.RefValue, r.refValue);
        EXPECT_EQ(d.RefPos, r.refPos);
        EXPECT_EQ(d.Scale, r.scale);
    }
    EXPECT_EQ(S().display.DisplayLayout, "all");
}

// The limit window says, at each segment's start, that a segment starting
// at 0 is not used, as Apply then leaves it out without a word.
TEST_F(SetupUiTest, TheLimitWindowSaysASegmentNeedsAStartAboveZero) {
    QDialog* w = Open("LimiLines", "NewLimitsSet");
    const QString told = "The segment is used only when its start is above 0 MHz";
    for (const int base : {0, 32, 64, 96})
        for (int n = 1; n <= 6; ++n) {
            const QByteArray start = "Text" + QByteArray::number(base + 4 * n - 3);
            EXPECT_EQ(Child<QLineEdit>(w, start.constData())->toolTip(), told) << start.data();
            // The other boxes of the segment say nothing of it.
            const QByteArray stop = "Text" + QByteArray::number(base + 4 * n - 2);
            EXPECT_EQ(Child<QLineEdit>(w, stop.constData())->toolTip(), QString()) << stop.data();
        }
    // As it says: a segment from 0 to the plan's stop is left out, silently.
    Child<QCheckBox>(w, "Check1")->click();
    Type(w, "Text1", "0");
    Type(w, "Text2", QString::number(S().sweepPlan.StopFreq / 1e6, 'f', 4));
    Type(w, "Text3", "-25");
    Type(w, "Text4", "-100");
    Child<QPushButton>(w, "Command2")->click();
    EXPECT_TRUE(host.shown.empty());
    EXPECT_FLOAT_EQ(S().limits.LimitData(1, 50, 1), 1000);
}

} // namespace
} // namespace vesk::test
