// The desktop program with its graph (offscreen): the picture the sweeps
// draw, the marker read-outs, the graph's menu commands and windows, the
// colour scheme on the main window's own windows, and the graph's mouse and
// keys.
#include "DesktopTestSupport.h"
#include "SimDesktopSupport.h"

#include "app/RunControl.h"
#include "app/ui/MessageWindows.h"

#include "core/FilesWindowNames.h"
#include "core/SetupWindowNames.h"
#include "core/WindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "files/ui/CompareDataWindow.h"
#include "graph/ColourScheme.h"
#include "graph/GraphInputState.h"
#include "graph/GraphState.h"
#include "graph/GraphTestSupport.h"
#include "graph/ui/AdjMarkersWindow.h"
#include "graph/ui/ColoursWindow.h"
#include "graph/ui/GraphDesktop.h"
#include "graph/ui/GraphInput.h"
#include "graph/ui/GraphWidget.h"
#include "graph/ui/LabelWindow.h"
#include "graph/ui/QtGraphCanvas.h"
#include "measure/MeasureState.h"
#include "session/WindowStates.h"
#include "support/Inked.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <set>

namespace vesk::test {
namespace {

class DesktopGraphTest : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        ASSERT_EQ(StartDemo(), StartUpResult::Started);
        graph = form().findChild<GraphWidget*>("PicGraph");
        ASSERT_NE(graph, nullptr);
    }

    QtGraphCanvas& Canvas() { return graph->Canvas(); }
    QRect PaneRect(int pane) {
        const PaneAxis& a = S().graph.PaneAxes[std::size_t(pane)];
        return QRect(QPoint(a.Left, a.Top), QPoint(a.Right - 1, a.Bottom - 1));
    }
    // The frozen background of the picture (the picture itself is drawn
    // again afterwards).
    QImage Background() {
        Canvas().Cls();
        QImage background = Canvas().Image().copy();
        RefreshTraces(S());
        return background;
    }
    // Columns of `area` in which the two pictures differ (in `colour` only,
    // when one is given).
    // Traces are antialiased: a column counts when a pixel there is the
    // colour blended over b's pixel.
    static int DifferingColumns(const QImage& a, const QImage& b, const QRect& area,
                                const QColor& colour = QColor()) {
        int columns = 0;
        for (int x = area.left(); x <= area.right(); ++x)
            for (int y = area.top(); y <= area.bottom(); ++y)
                if (a.pixel(x, y) != b.pixel(x, y) &&
                    (!colour.isValid() || Inked(a.pixel(x, y), b.pixel(x, y), colour.rgb()))) {
                    ++columns;
                    break;
                }
        return columns;
    }
    // Runs START until `sweeps` sweeps are drawn, taking the picture at the
    // end of each, then presses STOP.
    std::vector<QImage> RunSweeps(int sweeps) {
        std::vector<QImage> pictures;
        int last = 0, passes = 0;
        host.onDoEvents = [&] {
            const int k = S().sweepControl.PointIndex;
            if (k == kDemoPoints && last != kDemoPoints)
                pictures.push_back(Canvas().Image().copy());
            last = k;
            // A loop that never completes a sweep fails below, not by hanging.
            if (int(pictures.size()) == sweeps || ++passes > 50 * kDemoPoints)
                Button("StopMeasurement")->click();
        };
        Button("StartMeasurement")->click();
        host.onDoEvents = nullptr;
        return pictures;
    }

    GraphWidget* graph = nullptr;
};

TEST_F(DesktopGraphTest, TheGraphIsThePicture) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The placeholder is gone: the graph alone gets PicGraph's mouse and keys.
    const QList<QWidget*> pictures = form().findChildren<QWidget*>("PicGraph");
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures.front(), graph);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_EQ(S().graph.Canvas, &Canvas());
    EXPECT_NE(S().measure.Graph, nullptr);
    EXPECT_EQ(Canvas().Size(), graph->size());
    // The start-up drew the panes of the demonstration's layout.
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_TRUE(S().graph.PaneAxes[std::size_t(pane)].Visible) << pane;
}

TEST_F(DesktopGraphTest, SweepsDrawTheTracesAndTheMarkerReadout) {
    const std::vector<QImage> pictures = RunSweeps(3);
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_TRUE(S().sweepControl.SweepIdle);

    // The recorded sweeps alternate: S21 (pane 1) changes from the first to
    // the second and is back with the third; S11 (pane 0) stays.
    const int width1 = PaneRect(1).width();
    EXPECT_GT(DifferingColumns(pictures[0], pictures[1], PaneRect(1)), width1 / 2);
    EXPECT_EQ(DifferingColumns(pictures[0], pictures[1], PaneRect(0)), 0);
    EXPECT_EQ(DifferingColumns(pictures[0], pictures[2], pictures[0].rect()), 0);

    // After STOP the traces stand over the frozen background, in the data
    // colour, across the whole width of each pane.
    const QImage shown = Canvas().Image().copy();
    // The widget shows its picture as it stands.
    EXPECT_EQ(graph->grab().toImage().convertToFormat(QImage::Format_RGB32),
              shown.convertToFormat(QImage::Format_RGB32));
    const QImage background = Background();
    const QColor data = ColourToQColor(S().colourScheme.ColData);
    for (int pane = 0; pane < 4; ++pane)
        EXPECT_GE(DifferingColumns(shown, background, PaneRect(pane), data),
                  PaneRect(pane).width() * 9 / 10)
            << pane;

    // The markers box (right of the panes) shows marker 1's read-out, which
    // is not part of the background.
    const int boxLeft = int(0.83 * shown.width());
    const QRect box(boxLeft, 0, shown.width() - boxLeft, shown.height());
    EXPECT_GT(DifferingColumns(shown, background, box, data), 0);
    // Its texts: the frequency of point 30 and S11 there (0.1, -20 dB), in
    // the box and beside pane 0.
    RecordingCanvas texts(Canvas().ScaleWidth(), Canvas().ScaleHeight());
    S().graph.Canvas = &texts;
    DrawTracesAndMarkers(S());
    S().graph.Canvas = &Canvas();
    const SweepPlan& p = S().sweepPlan;
    char frequency[40];
    std::snprintf(frequency, sizeof frequency, "%.4f MHz",
                  (p.StartFreq + (kDemoMarkerPoint - 1) * p.StepFreq) / 1e6);
    EXPECT_NE(texts.FindText(frequency), nullptr) << frequency;
    EXPECT_NE(texts.FindText("-20.000 dB"), nullptr);
    EXPECT_NE(texts.FindText("1: -20"), nullptr);
}

TEST_F(DesktopGraphTest, SaveGraphicsWritesThePictureAsPng) {
    RunSweeps(1);
    const QImage screen = Canvas().Image().convertToFormat(QImage::Format_RGB32);
    const std::size_t messages = host.shown.size();
    TempDir out;
    const std::string plain = out.File("graph"), labelled = out.File("labelled");
    // The save dialog: the name typed without an extension, the PNG filter.
    auto answerWith = [](const std::string& name) {
        QTimer::singleShot(0, [name] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // The PNG entry picked in the filter box, as a user picks it.
            auto* combo = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            ASSERT_NE(combo, nullptr);
            const int png = combo->findText("PNG_files(*.png)");
            ASSERT_GE(png, 0);
            combo->setCurrentIndex(png);
            emit combo->activated(png);
            emit combo->textActivated(combo->currentText());
            dialog->selectFile(QString::fromStdString(name));
            QMetaObject::invokeMethod(dialog, "accept");
        });
    };
    QAction* save = form().findChild<QAction*>("SaveGraphics");
    answerWith(plain);
    save->trigger();
    const QImage png(QString::fromStdString(plain + ".png"), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), screen);

    // With the label shown the file carries it across the top; the screen
    // does not keep it.
    LabelState& label = S().windows.LabelGraphics;
    label.Text1 = "Bandpass filter";
    label.Check.at(3) = 1;
    answerWith(labelled);
    save->trigger();
    const QImage withLabel(QString::fromStdString(labelled + ".png"), "PNG");
    ASSERT_FALSE(withLabel.isNull());
    const QRect top(0, 0, screen.width(), screen.height() / 20);
    EXPECT_GT(DifferingColumns(withLabel.convertToFormat(QImage::Format_RGB32), screen, top), 0);
    EXPECT_EQ(Canvas().Image().convertToFormat(QImage::Format_RGB32), screen);
    EXPECT_EQ(host.shown.size(), messages) << host.shown.back().text;
}

TEST_F(DesktopGraphTest, MenusOpenTheGraphsWindows) {
    struct Case {
        const char* action;
        QWidget* window;
    };
    GraphDesktop& desk = desktop->graphDesktop();
    for (const Case& c : {Case{"UserLabel", &desk.Label()}, Case{"SetColour", &desk.Colours()}}) {
        EXPECT_FALSE(c.window->isVisible()) << c.action;
        form().findChild<QAction*>(c.action)->trigger();
        EXPECT_TRUE(c.window->isVisible()) << c.action;
    }

    // Print Graphics asks for a printer; cancelled, nothing is printed and
    // the graph keeps the user's colours.
    QString asked;
    QTimer::singleShot(0, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            asked = dialog->windowTitle();
            dialog->reject();
        }
    });
    const QImage before = Canvas().Image().copy();
    form().findChild<QAction*>("Printgraphics")->trigger();
    // Without any printer the command says so instead of asking.
    EXPECT_TRUE(asked == "Print Graphics" || host.Showed("No printer is available"))
        << asked.toStdString();
    EXPECT_EQ(Canvas().Image(), before);
}

TEST_F(DesktopGraphTest, ServicesAndTheHostReachTheGraph) {
    DesktopServices& services = desktop->services();
    GraphState& g = S().graph;
    // The loops' redraw keeps the markers; the services' can place them afresh.
    g.Markers[0][0].Point = 60;
    host.RedrawGraphs();
    EXPECT_EQ(g.Markers[0][0].Point, 60);
    services.RedrawGraphs(false);
    EXPECT_EQ(g.Markers[0][0].Point, kDemoMarkerPoint);

    g.Markers[0][0].Point = 45;
    services.SaveMarkerPoints();
    EXPECT_EQ(S().markers.MarkerSettings[0].Point, 45);

    // Data resets every marker to the data trace, and the marker window shows it.
    AdjMarkersWindow& adj = desktop->graphDesktop().Input().AdjMarkers();
    g.Markers[2][0].Trace = kSlotMemory;
    S().windows.AdjMarkers.MkTraceCaption[1] = "Memory";
    adj.Refresh();
    Button("DataButton")->click();
    EXPECT_EQ(g.Markers[2][0].Trace, kSlotData);
    EXPECT_EQ(adj.MkTrace(1)->text(), "Data");

    S().display.ActiveChannel = 2;
    services.UpdateActiveChannelLabels();
    EXPECT_EQ(S().windows.EnhancePara.Label4, "Ch 2, measuring S21");
}

// A procedure run from any window's handler shows what it changed in the
// other open windows, here an open Markers Set Up: its record changed behind
// it (as the marker procedures change it), then a button of the window.
TEST_F(DesktopGraphTest, AWindowsHandlerRefreshesTheOtherOpenWindows) {
    struct Case {
        const char* window;
        const char* button;
        std::function<void()> prepare;
    };
    AdjMarkersWindow& adj = desktop->graphDesktop().Input().AdjMarkers();
    const Case cases[] = {
        {"AdjMarkers", "FixMk1",
         [&] {
             S().windows.AdjMarkers.FixMkEnabled[1] = true;
             adj.Refresh();
         }},
        {"CompareDataForm", "Command5",
         [&] {
             S().files.CompareData.Command5Enabled = true;
             qobject_cast<CompareDataWindow*>(TopLevel(kCompareDataForm))->Refresh();
         }},
        {"SaveMeas", "Check1", [] {}},
        {"FreqGen2", "Option2", [] {}}, // Option1 is chosen: choosing it again does nothing
        {"P1dBForm", "Check1", [] {}},
    };
    Button("Cursors")->click();
    QWidget* markers = TopLevel(kMarkersSet);
    ASSERT_TRUE(markers && markers->isVisible());
    auto* placeAt = Child<QLineEdit>(markers, "Text1");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        QWidget* w = TopLevel(c.window);
        ASSERT_NE(w, nullptr);
        const Qt::WindowModality modality = w->windowModality();
        w->setWindowModality(Qt::NonModal); // a modal window's own loop would hold the test
        w->show();
        c.prepare();
        const std::string text = std::to_string(1000 + ++n) + ".5";
        S().windows.MarkersSet.Text1 = text;
        ASSERT_NE(placeAt->text().toStdString(), text);
        Click(w, c.button);
        EXPECT_EQ(placeAt->text().toStdString(), text);
        w->hide();
        w->setWindowModality(modality);
    }
}

TEST_F(DesktopGraphTest, TheSchemePaintsTheMainWindowsOwnWindows) {
    const QColor background(200, 220, 240);
    S().colourScheme.ColBackground = ColourScheme::Rgb(200, 220, 240);
    desktop->services().SetDefaultScheme();
    for (const char* name : {"Form1", kUpdatingWindow, kUpdating2Window, kShuttingDownWindow,
                             "Stopping the current sweep - please wait", "DemoSelect"}) {
        QWidget* w = host.Window(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_EQ(w->palette().color(QPalette::Window), background) << name;
    }
    // The display and trigger buttons show their state after the painting.
    const QColor highlight = ColourToQColor(S().colourScheme.ColHighlight);
    for (const char* name : {"DataButton", "AutoTrigButon", "StopMeasurement"})
        EXPECT_EQ(Button(name)->palette().color(QPalette::Button), highlight) << name;
    EXPECT_NE(Button("DataMemButton")->palette().color(QPalette::Button), highlight);
    // The status bar keeps the desktop's colours.
    EXPECT_FALSE(form().findChild<QLabel*>("Panel5")->autoFillBackground());
    // A frame's caption label, painted now, stays under the button it
    // shares room with.
    QPushButton* autoButton = Button("AutoTrigButon");
    EXPECT_EQ(autoButton->parentWidget()->childAt(autoButton->geometry().center()), autoButton);
}

TEST_F(DesktopGraphTest, MouseAndKeysOfTheGraph) {
    // Dragging marker 1 by its number moves it along the trace; the marker
    // settings follow.
    const MarkerRec m = S().graph.Markers[0][0];
    const PaneAxis& a = S().graph.PaneAxes[0];
    const int target = a.Left + (a.Right - a.Left) * 3 / 4;
    QTest::mousePress(graph, Qt::LeftButton, {}, QPoint(m.X, m.LabelY));
    QTest::mouseMove(graph, QPoint(target, m.LabelY));
    QTest::mouseRelease(graph, Qt::LeftButton, {}, QPoint(target, m.LabelY));
    EXPECT_GT(S().graph.Markers[0][0].Point, 70);
    EXPECT_EQ(S().markers.MarkerSettings[0].Point, S().graph.Markers[0][0].Point);
    EXPECT_EQ(S().graphInput.DragMarker, 0);

    // A right click on the scale label opens an edit of the scale in place:
    // the caret blinks by Timer5 (made quick here) and the keys reach it.
    const DisplayRecord& r = S().display.Channel[1];
    ASSERT_EQ(r.Scale, 10);
    QTest::mouseClick(graph, Qt::RightButton, {}, QPoint(r.ScaleHitX, r.ScaleHitY));
    ASSERT_TRUE(S().sweepControl.TextEntryActive);
    QTimer* caret = form().Timer(TimerId::Timer5);
    EXPECT_TRUE(caret->isActive());
    caret->setInterval(0);
    std::set<std::int32_t> blinks;
    for (int i = 0; i < 1000 && blinks.size() < 2; ++i) {
        QCoreApplication::processEvents();
        blinks.insert(S().form1.CursorBlink);
    }
    EXPECT_EQ(blinks, (std::set<std::int32_t>{0, 1}));
    QTest::keyClick(graph, Qt::Key_5);
    QTest::keyClick(graph, Qt::Key_Return);
    EXPECT_FALSE(S().sweepControl.TextEntryActive);
    EXPECT_FALSE(caret->isActive());
    EXPECT_EQ(r.Scale, 50); // "10.0 dB/DIV" with its first digit typed over
    EXPECT_EQ(r.ScaleLabelText, "50.0 dB/DIV");
}

// The program on the virtual instrument with an ideal two-port calibration
// (the program folder's DefCal.cal), so START runs the two-port loop.
class GraphOnInstrumentTest : public SimDesktopFixture {
protected:
    GraphOnInstrumentTest() { WriteText(program.File("DefCal.cal"), IdealCalStateText(true)); }
};

TEST_F(GraphOnInstrumentTest, TypingOnTheGraphNeverHoldsUpTheSweepAndStopStops) {
    auto* graph = form().findChild<GraphWidget*>("PicGraph");
    ASSERT_NE(graph, nullptr);
    const CalibrationState& cal = S().calibration;
    ASSERT_TRUE(cal.Cal12Term && !cal.CalS11 && !cal.CalS21 && !cal.CalS11S21);
    const DisplayRecord& r = S().display.Channel[1];
    ASSERT_EQ(r.Scale, 10);
    const int points = S().sweepPlan.NumPoints;
    int sweepsWithEditOpen = 0, last = 0, passes = 0;
    bool opened = false, typed = false;
    host.onDoEvents = [&] {
        const int k = S().sweepControl.PointIndex;
        if (!opened && k > 10) {
            // Mid-sweep: a right click on the scale opens its edit, then a
            // digit is typed.
            QTest::mouseClick(graph, Qt::RightButton, {}, QPoint(r.ScaleHitX, r.ScaleHitY));
            opened = S().sweepControl.TextEntryActive;
        } else if (opened && !typed) {
            QTest::keyClick(graph, Qt::Key_2);
            typed = true;
        }
        if (opened && S().sweepControl.TextEntryActive && k == points && last != points)
            ++sweepsWithEditOpen;
        last = k;
        // The sweep in which the edit opened, then two whole ones.
        if (sweepsWithEditOpen == 3 || ++passes > 50 * points) Click(&form(), "StopMeasurement");
    };
    Click(&form(), "StartMeasurement");
    host.onDoEvents = nullptr;

    // Whole sweeps of the instrument ran while the edit waited for keys,
    // and STOP ended the loop.
    ASSERT_TRUE(opened);
    EXPECT_TRUE(typed);
    EXPECT_EQ(sweepsWithEditOpen, 3);
    EXPECT_TRUE(S().sweepControl.SweepIdle);
    EXPECT_FALSE(S().sweepControl.SweepRunning);
    vi.Sync();
    const auto& commands = vi.CommandLog();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "A"), 3); // two-port sweeps
    EXPECT_TRUE(host.shown.empty());
    // The edit is still open with what was typed; Enter applies it.
    EXPECT_TRUE(S().sweepControl.TextEntryActive);
    QTest::keyClick(graph, Qt::Key_Return);
    EXPECT_FALSE(S().sweepControl.TextEntryActive);
    EXPECT_EQ(r.Scale, 20); // "10.0 dB/DIV" with its first digit typed over
    EXPECT_EQ(r.ScaleLabelText, "20.0 dB/DIV");
}

} // namespace
} // namespace vesk::test
