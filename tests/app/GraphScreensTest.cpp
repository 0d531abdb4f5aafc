// The graph on a real X server with a window manager, at the screens and
// desktop scales users run it on (a large desktop font and a scaled display
// leave the graph far fewer pixels than its design's): the pictures File >
// Save Graphics writes, and the texts and traces the window shows.
#include "DesktopTestSupport.h"

#include "core/GraphWindowNames.h"
#include "core/records/DisplayState.h"
#include "core/records/TraceState.h"
#include "graph/ColourScheme.h"
#include "graph/Graph.h"
#include "graph/GraphState.h"
#include "graph/ui/GraphWidget.h"
#include "graph/ui/QtGraphCanvas.h"

#include "support/Inked.h"
#include "support/XServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QRectF>

#include <array>
#include <cmath>
#include <functional>
#include <thread>

#ifdef VESK_TEST_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#endif

namespace vesk::test {
namespace {

struct GraphScreen {
    const char* what;
    int width, height;
    std::map<std::string, std::string> env;
};
const GraphScreen kGraphScreens[] = {
    {"1024x768, font 1.5x", 1024, 768, {{"QT_FONT_DPI", "144"}}},
    {"1024x768", 1024, 768, {}},
    {"1920x1080 at 200 %", 1920, 1080, {{"QT_SCALE_FACTOR", "2"}}},
    {"1920x1080", 1920, 1080, {}},
};

// Runs `test` of this program on a server of each screen, side by side
// (each server and its run end with the thread that starts them).
void RunOnGraphScreens(const std::string& test) {
#ifndef VESK_TEST_XCB
    GTEST_SKIP() << "the X server's pixels cannot be asked here (no xcb headers)";
#endif
    constexpr std::size_t n = std::size(kGraphScreens);
    std::array<XServer::Run, n> runs;
    std::array<std::string, n> problems;
    std::array<bool, n> installed{};
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            XServer server(kGraphScreens[i].width, kGraphScreens[i].height);
            installed[i] = server.Installed();
            if (server.Ready())
                runs[i] = server.RunOnServer(test, kGraphScreens[i].env);
            else
                problems[i] = server.Problem();
        });
    for (std::thread& t : threads)
        t.join();
    for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(kGraphScreens[i].what);
        if (!problems[i].empty() && !installed[i]) GTEST_SKIP() << problems[i];
        ASSERT_EQ(problems[i], "") << "installed, yet the server did not come up";
        // A run that skipped ends with the skip code, and fails here.
        EXPECT_EQ(runs[i].status, 0) << runs[i].output;
        EXPECT_TRUE(RanAndPassed(runs[i], test)) << "the run did not pass " << test << ":\n"
                                                 << runs[i].output;
    }
}

// The pixels the X server shows of `widget`, in its own (device) pixels;
// null where it cannot be asked.
QImage ShownPixels(const QWidget* widget) {
#ifdef VESK_TEST_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    const QWidget* window = widget->window();
    if (!c || !window->windowHandle()) return {};
    const qreal ratio = widget->devicePixelRatioF();
    const QPoint at = (QPointF(widget->mapTo(window, QPoint(0, 0))) * ratio).toPoint();
    const QSize size = (QSizeF(widget->size()) * ratio).toSize();
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(window->winId()), int16_t(at.x()),
                      int16_t(at.y()), uint16_t(size.width()), uint16_t(size.height()), ~0u),
        nullptr);
    if (!reply) return {};
    QImage image;
    if (reply->depth == 24 && xcb_get_image_data_length(reply) == size.width() * size.height() * 4)
        image = QImage(xcb_get_image_data(reply), size.width(), size.height(), QImage::Format_RGB32)
                    .copy();
    std::free(reply);
    return image;
#else
    (void)widget;
    return {};
#endif
}

// The graph's texts as drawn, each with the box its font gives it, measured
// by the window's own picture: a surface that draws nothing else.
class TextPlaces final : public NullGraphCanvas {
public:
    struct Place {
        QRectF box;
        std::string text;
    };
    explicit TextPlaces(QtGraphCanvas& shown) : shown_(shown) {}

    double ScaleLeft() const override { return shown_.ScaleLeft(); }
    double ScaleTop() const override { return shown_.ScaleTop(); }
    double ScaleWidth() const override { return shown_.ScaleWidth(); }
    double ScaleHeight() const override { return shown_.ScaleHeight(); }
    void Cls() override { texts.resize(frozen_); }
    void Freeze() override { frozen_ = texts.size(); }
    void PrintText(std::int32_t x, std::int32_t y, std::string_view text) override {
        texts.push_back({QRectF(x, y, TextWidth(text), TextHeight(text)), std::string(text)});
    }
    double TextWidth(std::string_view text) override { return shown_.TextWidth(text); }
    double TextHeight(std::string_view text) override { return shown_.TextHeight(text); }

    std::vector<Place> texts;

protected:
    void FontChanged() override {
        shown_.SetFontSize(FontSize());
        shown_.SetFontBold(FontBold());
    }

private:
    QtGraphCanvas& shown_;
    std::size_t frozen_ = 0;
};

// The window's own picture, drawn on as ever, with the texts printed on it
// noted and each box its font gives it.
class NotedTexts final : public GraphCanvas {
public:
    explicit NotedTexts(QtGraphCanvas& shown) : shown_(shown) {}

    double ScaleLeft() const override { return shown_.ScaleLeft(); }
    double ScaleTop() const override { return shown_.ScaleTop(); }
    double ScaleWidth() const override { return shown_.ScaleWidth(); }
    double ScaleHeight() const override { return shown_.ScaleHeight(); }
    void Cls() override { shown_.Cls(); }
    void Freeze() override { shown_.Freeze(); }
    void Refresh() override { shown_.Refresh(); }
    void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override {
        Pen().DrawLine(x1, y1, x2, y2);
    }
    void DrawPolyline(const std::int32_t* xy, int count) override { Pen().DrawPolyline(xy, count); }
    void DrawRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
        Pen().DrawRectangle(l, t, r, b);
    }
    void DrawEllipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
        Pen().DrawEllipse(l, t, r, b);
    }
    void DrawArc(double cx, double cy, double r, double start, double end) override {
        Pen().DrawArc(cx, cy, r, start, end);
    }
    void FillRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                       std::int32_t colour) override {
        Pen().FillRectangle(l, t, r, b, colour);
    }
    void PrintText(std::int32_t x, std::int32_t y, std::string_view text) override {
        texts.push_back({QRectF(x, y, TextWidth(text), TextHeight(text)), std::string(text)});
        Pen().PrintText(x, y, text);
    }
    double TextWidth(std::string_view text) override { return shown_.TextWidth(text); }
    double TextHeight(std::string_view text) override { return shown_.TextHeight(text); }
    void ClipTo(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override {
        shown_.ClipTo(l, t, r, b);
    }
    void ClipOff() override { shown_.ClipOff(); }

    std::vector<TextPlaces::Place> texts;

protected:
    void FontChanged() override {
        shown_.SetFontSize(FontSize());
        shown_.SetFontBold(FontBold());
    }

private:
    QtGraphCanvas& Pen() {
        shown_.SetForeColour(ForeColour());
        shown_.SetDrawStyle(DrawStyle());
        shown_.SetDrawWidth(DrawWidth());
        return shown_;
    }
    QtGraphCanvas& shown_;
};

// S21 of point k of the demonstration's sweeps: its phase jumps about from
// point to point, so that its group delay runs off both edges of its pane.
std::array<std::int32_t, 2> NoisyTransmission(int k) {
    const double phase = std::fmod(k * k * 2.399963, 2 * 3.141592653589793);
    return {std::int32_t(std::lround(50000 * std::cos(phase))),
            std::int32_t(std::lround(50000 * std::sin(phase)))};
}

struct GraphOnXServer : DesktopFixture {
    void SetUp() override {
        if (!XServer::OnServer()) GTEST_SKIP() << "runs on the X server of its screen's test";
        DesktopFixture::SetUp();
    }

    // The demonstration with the display a user met the faults with: S21,
    // S11 on a Smith chart, S21's group delay and S11, in four panes, with
    // the markers box and three markers (the second the reference, the
    // third a delta marker), and one sweep taken; `more` changes the
    // display further before the program starts.
    void StartAndSweep(const std::function<void(Session&)>& more = {}) {
        const std::string demo = desktop->services().ProgramFolder() + "/Demo";
        WriteDemoFolder(demo);
        std::string sweeps;
        const std::int32_t a = 100000;
        for (int sweep = 1; sweep <= 2; ++sweep)
            for (int k = 1; k <= kDemoPoints; ++k) {
                const auto g = std::int32_t(std::lround(a * DemoReflection(k)));
                const auto [re, im] = NoisyTransmission(k);
                for (auto [r, i] :
                     {std::pair{a, 0}, {0, 0}, {g, 0}, {re, im}, {0, 0}, {a, 0}, {re, im}, {g, 0}})
                    sweeps += Word(r) + Word(i);
            }
        WriteText(demo + "/Demo_dat2_140k.dat", Numbers(sweeps));
        WriteText(demo + "/DefCal2.cal", IdealCalStateText(false, [&more](Session& s) {
                      const char* params[] = {"", "S21", "S11", "S21", "S11"};
                      const char* formats[] = {"", "LogMag", "Smith", "Group Delay", "LogMag"};
                      for (int ch = 1; ch <= 4; ++ch) {
                          s.display.Channel[ch].Parameter = params[ch];
                          s.display.Channel[ch].Format = formats[ch];
                      }
                      DisplayRecord& delay = s.display.Channel[3];
                      delay.Units = "ns";
                      delay.Scale = 1;
                      delay.RefPos = 5;
                      s.display.Channel[2].Units = "";
                      s.markers.MarkerSettings[1] = {true, false, true, 20};
                      s.markers.MarkerSettings[2] = {true, true, false, 40};
                      if (more) more(s);
                  }));
        host.answers = {MsgResult::Ignore};
        PickDemoWhenAsked(2);
        ASSERT_EQ(desktop->Start(), StartUpResult::Started);
        graph = form().findChild<GraphWidget*>("PicGraph");
        ASSERT_NE(graph, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
        int passes = 0;
        host.onDoEvents = [&] {
            if (S().sweepControl.PointIndex == kDemoPoints || ++passes > 50 * kDemoPoints)
                Button("StopMeasurement")->click();
        };
        Button("StartMeasurement")->click();
        host.onDoEvents = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] { return S().sweepControl.SweepIdle; }, 20000));
    }

    // What the window shows of the graph once it has painted its picture
    // (within 10 s; the tests compare what it shows by then).
    QImage Shown() {
        QImage shown;
        const bool painted = QTest::qWaitFor(
            [&] {
                shown = ShownPixels(graph);
                return shown == graph->Canvas().Image().convertToFormat(QImage::Format_RGB32);
            },
            10000);
        (void)painted;
        return shown;
    }

    // The graph's texts as it draws them now, each with its box.
    std::vector<TextPlaces::Place> DrawnTexts() {
        QtGraphCanvas& canvas = graph->Canvas();
        TextPlaces places(canvas);
        S().graph.Canvas = &places;
        RedrawGraphs(S(), true);
        S().graph.Canvas = &canvas;
        RedrawGraphs(S(), true);
        return places.texts;
    }

    GraphWidget* graph = nullptr;
};

// Squares of 4 x 4 pixels of a and b (of one size) whose mean grey levels
// differ by more than a sixth of the scale: the same drawing at other pixels
// (lines half a pixel aside, glyphs hinted otherwise) differs in few, a text
// cut short or moved in every square it covers.
int DifferingSquares(const QImage& a, const QImage& b) {
    constexpr int kSide = 4;
    int n = 0;
    for (int by = 0; by + kSide <= a.height(); by += kSide)
        for (int bx = 0; bx + kSide <= a.width(); bx += kSide) {
            int sum = 0;
            for (int y = by; y < by + kSide; ++y)
                for (int x = bx; x < bx + kSide; ++x)
                    sum += qGray(a.pixel(x, y)) - qGray(b.pixel(x, y));
            if (std::abs(sum) > 42 * kSide * kSide) ++n;
        }
    return n;
}

// File > Save Graphics in each type it offers writes the picture the window
// shows, at the screen's own pixels: every pane, title, label, read-out and
// the markers box, as many pixels as the window has, its texts as large. It
// used to write texts cut at the picture's edges where a large desktop font
// or scale left the graph few pixels, and then, on a scaled screen, the graph
// drawn again at a pixel each, its texts a few pixels high.
TEST_F(GraphOnXServer, SaveGraphicsWritesTheWholeGraphAsShown) {
    StartAndSweep();
    const QImage shown = Shown();
    ASSERT_FALSE(shown.isNull());
    const double ratio = graph->devicePixelRatioF();
    EXPECT_EQ(shown, graph->Canvas().Image().convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(shown.size(), (QSizeF(graph->size()) * ratio).toSize());
    // Every text of it whole, within half a pixel (positions are rounded).
    const QRectF whole =
        QRectF(QPointF(0, 0), QSizeF(graph->Canvas().Size())).adjusted(-0.5, -0.5, 0.5, 0.5);
    for (const TextPlaces::Place& t : DrawnTexts())
        EXPECT_TRUE(whole.contains(t.box)) << t.text;
    const int squares = (shown.width() / 4) * (shown.height() / 4);
    const std::size_t messages = host.shown.size();
    TempDir out;
    for (const std::string type : {"bmp", "png", "gif", "tif", "jpg"}) {
        SCOPED_TRACE(type);
        const std::string name = out.File("graph." + type);
        QTimer::singleShot(0, [name] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(QString::fromStdString(name));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        Menu("SaveGraphics");
        const QImage saved =
            QImage(QString::fromStdString(name)).convertToFormat(QImage::Format_RGB32);
        ASSERT_FALSE(saved.isNull());
        ASSERT_EQ(saved.size(), shown.size());
        // GIF keeps 256 colours, JPEG loses detail: the same picture still.
        if (type == "gif" || type == "jpg") {
            EXPECT_LT(DifferingSquares(saved, shown), squares / 200);
        } else {
            EXPECT_EQ(saved, shown);
        }
    }
    EXPECT_EQ(host.shown.size(), messages) << host.shown.back().text;
    // The window's picture is as it was.
    EXPECT_EQ(Shown(), shown);
}

TEST(GraphOnScreens, SaveGraphicsWritesTheWholeGraphAsShown) {
    RunOnGraphScreens("GraphOnXServer.SaveGraphicsWritesTheWholeGraphAsShown");
}

// A graph label longer than its place, added in the Add Label window and
// shown: the picture File > Save Graphics writes has all of it, its start
// first, inside the picture (it used to be centred where the layout puts
// it and lose its first words off the left edge).
TEST_F(GraphOnXServer, ALongGraphLabelIsWholeInTheSavedPicture) {
    StartAndSweep();
    const QImage shown = Shown();
    ASSERT_FALSE(shown.isNull());
    const std::string label = "Bandpass filter BPF-1000 unit 7, passband 950 to 1050 MHz, "
                              "2 dB ripple, return loss better than 15 dB";
    Menu("UserLabel");
    QWidget* window = TopLevel(kLabelGraphics);
    ASSERT_NE(window, nullptr);
    Child<QComboBox>(window, "LabList")->setEditText(QString::fromStdString(label));
    Child<QCheckBox>(window, "Check3")->setChecked(true);
    Click(window, "Command1");
    Click(window, "Command2");

    QtGraphCanvas& canvas = graph->Canvas();
    NotedTexts noted(canvas);
    noted.SetFontSize(canvas.FontSize());
    noted.SetFontBold(canvas.FontBold());
    TempDir out;
    const std::string name = out.File("labelled.png");
    QTimer::singleShot(0, [name] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile(QString::fromStdString(name));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    S().graph.Canvas = &noted;
    Menu("SaveGraphics");
    S().graph.Canvas = &canvas;
    RedrawGraphs(S(), true);

    const TextPlaces::Place* drawn = nullptr;
    for (const TextPlaces::Place& t : noted.texts)
        if (t.text == label) drawn = &t;
    ASSERT_NE(drawn, nullptr);
    const QRectF picture(QPointF(0, 0), QSizeF(canvas.Size()));
    EXPECT_TRUE(picture.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn->box))
        << drawn->box.left() << " to " << drawn->box.right() << " of " << picture.width();

    // The file has the label's ink in its place and nowhere else.
    const QImage saved = QImage(QString::fromStdString(name)).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), shown.size());
    const double ratio = graph->devicePixelRatioF();
    const QRect band(0, 0, shown.width(), int(std::ceil(drawn->box.bottom() * ratio)) + 1);
    int first = shown.width(), last = -1;
    for (int y = band.top(); y <= band.bottom(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (saved.pixel(x, y) != shown.pixel(x, y)) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    ASSERT_GE(last, 0) << "no label in the file";
    EXPECT_GE(first, int(std::floor(drawn->box.left() * ratio)) - 1);
    EXPECT_LE(last, int(std::ceil(drawn->box.right() * ratio)) + 1);
    // Its start is in the file: the ink begins within a glyph of the box's.
    EXPECT_LE(first, int(std::ceil((drawn->box.left() + canvas.TextWidth("B")) * ratio)));
    const QImage below =
        saved.copy(0, band.bottom() + 1, saved.width(), saved.height() - band.bottom() - 1);
    EXPECT_EQ(below,
              shown.copy(0, band.bottom() + 1, shown.width(), shown.height() - band.bottom() - 1));
}

TEST(GraphOnScreens, ALongGraphLabelIsWholeInTheSavedPicture) {
    RunOnGraphScreens("GraphOnXServer.ALongGraphLabelIsWholeInTheSavedPicture");
}

// Every text of the graph stays in its place as the window shows it: inside
// the picture, none over another (a pane's compact read-outs used to be
// printed over the next pane's title, the markers box's "Ref Plane" line
// over the delta block's heading, a chart's six read-outs over the markers
// box's lines), the markers box's inside the box, and a pane's own (its
// chart's values, its marker numbers) inside the pane; a trace that runs off
// its pane stays on its edge, not on the labels under it, and nothing of it
// or of a limit-fail ring shows beyond it.
void ExpectTextsAndTracesInPlace(Session& s, GraphWidget& graph,
                                 const std::vector<TextPlaces::Place>& texts, const QImage& shown) {
    QtGraphCanvas& canvas = graph.Canvas();
    const double w = canvas.ScaleWidth(), h = canvas.ScaleHeight();
    const QRectF picture(0, 0, w, h);
    std::vector<QRectF> panes;
    for (int p = 0; p < 4; ++p) {
        const PaneAxis& a = s.graph.PaneAxes[std::size_t(p)];
        panes.emplace_back(QPointF(a.Left, a.Top), QPointF(a.Right, a.Bottom));
    }
    const PixelRect b = MarkersBoxRect({0, 0, RoundPixel(w), RoundPixel(h)});
    const QRectF box(QPointF(b.Left, b.Top), QPointF(b.Right, b.Bottom));
    // Texts within a pane are its chart's and its markers' own.
    auto paneOf = [&](const QRectF& r) -> const QRectF* {
        for (const QRectF& p : panes)
            if (p.contains(r.center())) return &p;
        return nullptr;
    };
    ASSERT_FALSE(texts.empty());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const TextPlaces::Place& t = texts[i];
        SCOPED_TRACE(t.text);
        // Within half a pixel: positions are rounded.
        EXPECT_TRUE(picture.adjusted(-0.5, -0.5, 0.5, 0.5).contains(t.box));
        if (t.text != "MARKERS" && t.box.left() >= box.left()) {
            EXPECT_TRUE(box.contains(t.box)) << "out of the markers box";
        }
        if (const QRectF* pane = paneOf(t.box)) {
            // Its right and bottom edges are the pane's (a trace runs on them).
            EXPECT_TRUE(pane->adjusted(-0.5, -0.5, 1.5, 1.5).contains(t.box))
                << "out of its pane, at " << t.box.left() << ", " << t.box.top();
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            // The row a trace runs on under a rectangular pane is the pane's.
            const PaneAxis& a = s.graph.PaneAxes[std::size_t(k)];
            if (a.Smith || a.Polar) continue;
            const QRectF& p = panes[std::size_t(k)];
            const QRectF edge(p.left(), p.bottom(), p.width() + 1, 1);
            const QRectF both = t.box.intersected(edge);
            EXPECT_FALSE(both.width() > 0 && both.height() > 0) << "on a pane's foot";
        }
        for (std::size_t j = 0; j < i; ++j) {
            const TextPlaces::Place& o = texts[j];
            // The heading is drawn again with every pane, over itself.
            if (paneOf(o.box) || (o.text == t.text && o.box == t.box)) continue;
            // Lines stacked a text height apart meet within a pixel.
            const QRectF both = t.box.intersected(o.box);
            EXPECT_FALSE(both.width() > 1 && both.height() > 1) << "over \"" << o.text << "\"";
        }
    }

    // The group delay's pane: its trace runs off the top and the bottom, and
    // is drawn on the pane's edge; the window shows nothing of it beyond.
    const PaneAxis& delay = s.graph.PaneAxes[2];
    const double ratio = graph.devicePixelRatioF();
    const QRgb back = ColourToQColor(s.colourScheme.ColGraphBack).rgb();
    const QRgb data = ColourToQColor(s.colourScheme.ColData).rgb();
    const int left = int((delay.Left + 0.45 * (delay.Right - delay.Left)) * ratio);
    const int right = int((delay.Left + 0.7 * (delay.Right - delay.Left)) * ratio);
    int outside = 0, onEdges = 0;
    for (int x = left; x < right; ++x) {
        for (int k = 1; k <= int(std::ceil(2 * ratio)); ++k) {
            const int below = int(std::ceil((delay.Bottom + 1) * ratio)) + k - 1;
            const int above = int(std::floor(delay.Top * ratio)) - k;
            outside += Inked(shown.pixel(x, below), back, data, 0.1);
            outside += Inked(shown.pixel(x, above), back, data, 0.1);
        }
        onEdges += Inked(shown.pixel(x, int(delay.Bottom * ratio)), back, data, 0.1);
    }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(onEdges, 0);

    // Limit-fail rings in red, within their panes (with the pane's right and
    // bottom edges, and a device pixel of soft edge).
    const QRgb red = qRgb(255, 0, 0);
    int inside = 0, beyond = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            if (!Inked(shown.pixel(x, y), back, red, 0.3)) continue;
            bool in = false;
            for (const QRectF& p : panes)
                in = in || QRectF(p.left() * ratio - 1, p.top() * ratio - 1,
                                  (p.width() + 1) * ratio + 2, (p.height() + 1) * ratio + 2)
                               .contains(QPointF(x + 0.5, y + 0.5));
            (in ? inside : beyond) += 1;
        }
    EXPECT_EQ(beyond, 0);
    EXPECT_GE(inside, s.limits.LimitFailed ? 1 : 0);
}

TEST_F(GraphOnXServer, TextsAndTracesStayInTheirGraphAndBox) {
    StartAndSweep();
    const std::vector<TextPlaces::Place> texts = DrawnTexts();
    const QImage shown = Shown();
    ASSERT_FALSE(shown.isNull());
    ExpectTextsAndTracesInPlace(S(), *graph, texts, shown);
}

TEST(GraphOnScreens, TextsAndTracesStayInTheirGraphAndBox) {
    RunOnGraphScreens("GraphOnXServer.TextsAndTracesStayInTheirGraphAndBox");
}

// All eight markers, the first and the last at the panes' sides, the Smith
// chart's read-out in the markers box, and the limit test failing at the
// first point of S21 and the last of S11: six compact read-outs beside the
// chart used to run over the markers box, marker numbers and rings at a
// pane's side were drawn half outside it.
TEST_F(GraphOnXServer, EightMarkersAndFailRingsStayInTheirPanesAndBox) {
    StartAndSweep([](Session& s) {
        for (int m = 0; m < 8; ++m)
            s.markers.MarkerSettings[std::size_t(m)] = {
                true, m == 2, m == 1, std::int16_t(1 + m * (kDemoPoints - 1) / 7)};
        s.display.Channel[1].Active = false;
        s.display.Channel[2].Active = true;
    });
    LimitSettings& limits = S().limits;
    limits.LimitsOn = limits.LimitsAlarm = limits.LimitFailed = true;
    limits.LimitFailGraph[1] = limits.LimitFailGraph[4] = true;
    limits.LimitFailPoint[1] = 1;
    limits.LimitFailPoint[4] = kDemoPoints;
    RedrawGraphs(S(), true);
    const std::vector<TextPlaces::Place> texts = DrawnTexts();
    const QImage shown = Shown();
    ASSERT_FALSE(shown.isNull());
    int compact = 0;
    for (const TextPlaces::Place& t : texts)
        compact += t.text.size() > 3 && t.text[1] == ':' && t.text[2] == ' ';
    // Eight a rectangular pane, six the chart.
    EXPECT_EQ(compact, 8 + 6 + 8 + 8);
    ExpectTextsAndTracesInPlace(S(), *graph, texts, shown);
}

TEST(GraphOnScreens, EightMarkersAndFailRingsStayInTheirPanesAndBox) {
    RunOnGraphScreens("GraphOnXServer.EightMarkersAndFailRingsStayInTheirPanesAndBox");
}

} // namespace
} // namespace vesk::test

int main(int argc, char** argv) {
    return vesk::test::RunXServerTests(argc, argv, "GraphOnXServer");
}
