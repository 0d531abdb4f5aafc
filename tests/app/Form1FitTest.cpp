// The main window on the screens users have (offscreen, in the desktop's
// font): every control inside the client area, clear of the menu bar and
// the status bar and of each other, every caption whole.
#include "DesktopTestSupport.h"

#include "app/Form1Geometry.h"
#include "app/StartUp.h"
#include "graph/Graph.h"
#include "graph/ui/GraphWidget.h"
#include "graph/ui/QtGraphCanvas.h"
#include "instrument/Receivers.h"
#include "support/WindowFit.h"

#include <QGroupBox>
#include <QHelpEvent>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

#include <string>
#include <string_view>
#include <vector>

namespace vesk::test {
namespace {

// A screen of the given size in pixels at 96 dpi, scaled by `ratio` (the
// size is then in the scaled pixels, as the desktop reports it), `font` of
// it the desktop's larger font.
class ScreenOf : public AppServices {
public:
    ScreenOf(Host& host, int width, int height, double ratio = 1, double font = 1)
        : AppServices(host), w_(width), h_(height), ratio_(ratio), font_(font) {}
    void ScreenSizeTwips(double& width, double& height) override {
        width = w_ * double(kTwipsPerPixel);
        height = h_ * double(kTwipsPerPixel);
    }
    double ScreenPixelRatio() override { return ratio_; }
    double FontScale() override { return font_; }

private:
    int w_, h_;
    double ratio_, font_;
};

// Room a window manager's title bar and borders take around the window.
constexpr int kTitleBarAllowance = 40;

struct Screen {
    int width, height;
};

void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.width << "x" << s.height;
}

class Form1Fits : public DesktopFixture, public ::testing::WithParamInterface<Screen> {
protected:
    // The screen's size both for the start-up's factors and for the window
    // pattern that fits the window to the screen's area.
    void Scale() {
        area_ = std::make_unique<ScopedArea>(QRect(0, 0, GetParam().width, GetParam().height));
        ScreenOf screen(host, GetParam().width, GetParam().height);
        ScaleFormToScreen(S(), screen);
        form().ApplyGeometry();
        form().show();
        QApplication::processEvents();
    }
    QWidget* Control(const char* name) { return form().findChild<QWidget*>(name); }
    // The control's rectangle in the window's coordinates.
    QRect OnForm(const char* name) {
        QWidget* w = Control(name);
        return QRect(w->mapTo(&form(), QPoint(0, 0)), w->size());
    }
    static QRect DesignRect(const ControlDesign& c) {
        QRect r(c.left, c.top, c.width, c.height);
        if (c.container) {
            const ControlDesign& f = kForm1Controls[Form1ControlIndex(c.container)];
            r.translate(f.left, f.top);
        }
        return r;
    }

private:
    std::unique_ptr<ScopedArea> area_;
};

TEST_P(Form1Fits, EveryControlInTheClientAreaAndClearOfTheOthers) {
    Scale();
    const Screen screen = GetParam();
    EXPECT_LE(form().width(), screen.width);
    EXPECT_LE(form().height() + kTitleBarAllowance, screen.height);
    const QRect client = form().centralWidget()->geometry();
    EXPECT_GE(client.top(), form().menuBar()->geometry().bottom() + 1);
    EXPECT_LE(client.bottom(), form().statusBar()->geometry().top() - 1);
    EXPECT_EQ(form().statusBar()->geometry().bottom(), form().height() - 1);

    for (const ControlDesign& c : kForm1Controls) {
        const QRect r = OnForm(c.name);
        EXPECT_TRUE(Control(c.name)->isVisible()) << c.name;
        EXPECT_TRUE(client.contains(r)) << c.name;
        EXPECT_FALSE(r.intersects(form().statusBar()->geometry())) << c.name;
        EXPECT_FALSE(r.intersects(form().menuBar()->geometry())) << c.name;
        if (c.container) {
            EXPECT_TRUE(QRect(QPoint(0, 0), Control(c.container)->size())
                            .contains(Control(c.name)->geometry()))
                << c.name << " in " << c.container;
        }
    }
    // Controls the design keeps apart stay apart.
    for (const ControlDesign& a : kForm1Controls)
        for (const ControlDesign& b : kForm1Controls) {
            if (std::string_view(a.name) >= b.name) continue;
            if (DesignRect(a).intersects(DesignRect(b))) continue;
            EXPECT_FALSE(OnForm(a.name).intersects(OnForm(b.name))) << a.name << " / " << b.name;
        }
    // Controls of one column stay in it.
    EXPECT_EQ(OnForm("DataButton").left(), OnForm("AutoTrigButon").left());
    EXPECT_EQ(OnForm("SmoothButton").left(), OnForm("TrigButton").left());
    EXPECT_EQ(OnForm("DisplaySetFrame").width(), OnForm("TriggerSetFrame").width());
    EXPECT_EQ(OnForm("SetDisplay").left(), OnForm("SetEnhancement").left());
}

// The status bar's panels hold their design texts and the longest texts the
// program gives them, in the desktop's font: "P1 Level: 0dBm" was cut to
// "0dI" in a larger one, and the serial too.
// The longest texts the program's own writers put in each panel (1 to 9),
// apart from the design table, so that a `widest` shorter than what the
// program writes is found.
std::vector<std::string> WrittenTexts(int panel) {
    switch (panel) {
    case 3:
        return {"12 Term Cal (U/T)?", "Port 2 Overload!", "S22 fail, Ch  4"};
    case 4:
        return {"P1 Level: -19.5dBm"};
    case 5:
        return {"Sweep Off", "SWEEP ON", "Trig?", "Computing TD"};
    case 6:
        return {"5999.7000 MHz", "999.9990 kHz"}; // two points over the whole range
    case 7:
        return {"Pts: " + std::to_string(10001)};
    case 8: {
        std::vector<std::string> texts;
        for (const BandwidthEntry& b : BandwidthTable)
            texts.push_back(b.text);
        return texts;
    }
    case 9:
        return {"Averages: " + std::to_string(255)};
    default:
        return {};
    }
}

// Whether the panel shows its text whole: as wide as the text and a framed
// label's indent, inside the status bar.
::testing::AssertionResult ShowsWhole(Form1& form, int i) {
    auto* panel = form.findChild<QLabel*>(QString("Panel%1").arg(i));
    const QFontMetrics m = panel->fontMetrics();
    const int indent = m.horizontalAdvance(QLatin1Char('x')) / 2; // a framed label's
    const int needs = m.horizontalAdvance(panel->text()) + indent;
    if (panel->contentsRect().width() < needs)
        return ::testing::AssertionFailure()
               << "Panel" << i << " " << panel->contentsRect().width() << " px for \""
               << panel->text().toStdString() << "\", " << needs << " needed";
    if (!form.statusBar()->rect().contains(panel->geometry()))
        return ::testing::AssertionFailure() << "Panel" << i << " outside the status bar";
    return ::testing::AssertionSuccess();
}

// Each panel given each of its texts in turn.
::testing::AssertionResult PanelsHoldTheirTexts(Form1& form) {
    for (int i = 1; i <= 9; ++i) {
        const PanelDesign& design = kStatusPanels[std::size_t(i - 1)];
        const QString was = form.PanelText(i);
        std::vector<std::string> texts = WrittenTexts(i);
        texts.insert(texts.end(), {design.text, design.widest});
        for (const std::string& text : texts) {
            form.SetPanelText(i, QString::fromStdString(text));
            if (auto whole = ShowsWhole(form, i); !whole) return whole;
        }
        form.SetPanelText(i, was);
    }
    return ::testing::AssertionSuccess();
}

TEST_P(Form1Fits, EveryCaptionIsWhole) {
    Scale();
    for (const ControlDesign& c : kForm1Controls) {
        QWidget* w = Control(c.name);
        const QString caption = QString::fromUtf8(c.caption);
        if (caption.isEmpty()) continue;
        const QFontMetrics metrics(w->font());
        const int text = metrics.horizontalAdvance(caption);
        EXPECT_GE(w->height(), metrics.height()) << c.name;
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(button->text(), caption);
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const QRect contents =
                button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            EXPECT_GE(contents.width(), text) << c.name << " \"" << c.caption << "\"";
        } else if (auto* frame = qobject_cast<QGroupBox*>(w)) {
            EXPECT_GE(frame->width(), text) << c.name;
        } else {
            // A label lies under the buttons beside it: its text must be clear of them.
            ASSERT_NE(qobject_cast<QLabel*>(w), nullptr) << c.name;
            const QRect textRect(OnForm(c.name).topLeft(), QSize(text, w->height()));
            EXPECT_GE(w->width(), text) << c.name;
            for (const ControlDesign& other : kForm1Controls)
                if (other.container && std::string_view(other.container) == c.container &&
                    &other != &c) {
                    EXPECT_FALSE(textRect.intersects(OnForm(other.name)))
                        << c.name << " under " << other.name;
                }
        }
    }
    EXPECT_TRUE(PanelsHoldTheirTexts(form()));
}

// Every panel shows each text the program writes in it whole, or, where
// the status bar is too narrow for the panels, cut with an ellipsis (never a
// cut text that reads as another value) and whole in its tool tip below the
// panel's own.
::testing::AssertionResult PanelsShowTheirTexts(Form1& form) {
    for (int i = 1; i <= 9; ++i) {
        auto* panel = form.findChild<QLabel*>(QString("Panel%1").arg(i));
        const PanelDesign& design = kStatusPanels[std::size_t(i - 1)];
        const QString was = panel->text();
        const QFontMetrics m = panel->fontMetrics();
        std::vector<std::string> texts = WrittenTexts(i);
        texts.insert(texts.end(), {design.text, design.widest});
        for (const std::string& written : texts) {
            const QString text = QString::fromStdString(written);
            form.SetPanelText(i, text);
            const int room =
                panel->contentsRect().width() - m.horizontalAdvance(QLatin1Char('x')) / 2;
            if (m.horizontalAdvance(text) <= room) continue;
            // As a label showing the text cut short draws it.
            QLabel cut(m.elidedText(text, Qt::ElideRight, room));
            cut.setFrameStyle(panel->frameStyle());
            cut.setFont(panel->font());
            cut.setPalette(panel->palette());
            cut.resize(panel->size());
            const auto image = [](QWidget* w) {
                return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            };
            if (image(panel) != image(&cut))
                return ::testing::AssertionFailure()
                       << "Panel" << i << " shows \"" << written << "\" cut otherwise than as \""
                       << cut.text().toStdString() << "\"";
            const QPoint at = panel->rect().center();
            QHelpEvent help(QEvent::ToolTip, at, panel->mapToGlobal(at));
            QApplication::sendEvent(panel, &help);
            const QString tip = QToolTip::text();
            QToolTip::hideText();
            if (tip != panel->toolTip() + "\n" + text)
                return ::testing::AssertionFailure()
                       << "Panel" << i << " tells \"" << tip.toStdString() << "\" for \"" << written
                       << "\"";
        }
        form.SetPanelText(i, was);
    }
    return ::testing::AssertionSuccess();
}

TEST_P(Form1Fits, TheStatusPanelsWidenWithTheDesktopsFont) {
    const QFont font = QApplication::font();
    QFont larger = font;
    if (font.pointSizeF() > 0)
        larger.setPointSizeF(font.pointSizeF() * 1.4);
    else
        larger.setPixelSize(font.pixelSize() * 14 / 10);
    // The program started in that font.
    desktop.reset();
    QApplication::setFont(larger);
    OpenDesktop(nullptr);
    Scale();
    // 1024 pixels hold the nine panels' longest texts in the usual font,
    // not in one 40 % larger: there a panel may cut a text as it says so.
    if (GetParam().width >= 1280) {
        EXPECT_TRUE(PanelsHoldTheirTexts(form()));
    }
    EXPECT_TRUE(PanelsShowTheirTexts(form()));
    desktop.reset();
    QApplication::setFont(font);
    OpenDesktop(nullptr);
}

// At 1024x768 in a font half as large again (683x512 logical pixels at a
// pixel ratio of 1.5) the panels a user reads at a glance (calibration
// state, step, points, bandwidth, averages) show their texts whole, their
// longest among them, both in the window as the program opens it and in one
// the user makes narrower; the bar cuts the serial number and the link
// first, and a panel is cut only where every panel cut before it is at its
// least.
TEST_F(DesktopFixture, AtALargerFontOn1024x768TheStatusBarCutsWhatMattersLeast) {
    ScopedArea area(QRect(0, 0, 683, 512));
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    ScreenOf screen(host, 683, 512, 1.5, 1.5);
    ScaleFormToScreen(S(), screen);
    form().ApplyGeometry();
    form().hide();
    host.ShowWindow(kForm1);
    QApplication::processEvents();
    ASSERT_LE(form().width(), 683);
    const auto panel = [this](int i) {
        return form().findChild<QLabel*>(QString("Panel%1").arg(i));
    };
    const auto cut = [&](int i) { return !ShowsWhole(form(), i); };
    for (const int width : {form().width(), 510}) {
        SCOPED_TRACE(width);
        form().resize(width, form().height());
        QApplication::processEvents();
        for (const bool longest : {false, true}) {
            SCOPED_TRACE(longest ? "longest texts" : "the demo's texts");
            if (longest)
                for (int i = 1; i <= 9; ++i)
                    form().SetPanelText(i, kStatusPanels[std::size_t(i - 1)].widest);
            for (const int i : {3, 6, 7, 8, 9})
                EXPECT_TRUE(ShowsWhole(form(), i));
            for (int i = 1; i <= 9; ++i) {
                if (!cut(i)) continue;
                for (int j = 1; j <= 9; ++j) {
                    if (kStatusPanels[std::size_t(j - 1)].cut >=
                        kStatusPanels[std::size_t(i - 1)].cut)
                        continue;
                    EXPECT_EQ(panel(j)->width(), std::min(panel(j)->sizeHint().width(),
                                                          panel(j)->minimumSizeHint().width()))
                        << "Panel" << i << " cut before Panel" << j;
                }
            }
        }
        EXPECT_TRUE(cut(1));
        EXPECT_TRUE(cut(2));
    }
}

// The height of the graph's text in device pixels, and of its picture,
// drawn for the main window scaled to a screen of width x height device
// pixels at `ratio` (`font` of it the desktop's larger font): the rows of
// the title band above the full pane that hold anything but the background,
// and the picture's rows.
struct GraphText {
    int rows = 0, pictureRows = 1;
    double Share() const { return double(rows) / pictureRows; }
};

GraphText TextRows(Form1& form, Session& s, int width, int height, double ratio, double font = 1) {
    ScreenOf screen(s.host, int(width / ratio), int(height / ratio), ratio, font);
    ScaleFormToScreen(s, screen);
    form.ApplyGeometry();
    const QSize size = form.findChild<GraphWidget*>("PicGraph")->size();
    QtGraphCanvas canvas(size);
    canvas.SetDevicePixelRatio(ratio);
    GraphCanvas* shown = s.graph.Canvas;
    s.graph.Canvas = &canvas;
    RedrawGraphs(s, false);
    s.graph.Canvas = shown;
    const QImage& picture = canvas.Image();
    const PaneAxis& a = s.graph.PaneAxes[0];
    const QRgb back = picture.pixel(1, 1);
    int top = -1, bottom = -1;
    for (int y = 0; y < int(a.Top * ratio) - 2; ++y)
        for (int x = int(a.Left * ratio); x < int(a.Right * ratio); ++x)
            if (picture.pixel(x, y) != back) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    return {top < 0 ? 0 : bottom - top + 1, picture.height()};
}

double TextShare(Form1& form, Session& s, int width, int height, double ratio) {
    return TextRows(form, s, width, height, ratio).Share();
}

// The graph on a display scaled to 200 % reads as on the unscaled screen of
// the same pixels: its text is as large a share of the picture (so twice the
// device pixels of its size on a screen of half the pixels), not the size of
// the scaled-down screen's fonts, half that.
TEST_F(DesktopFixture, TheGraphsTextKeepsItsShareOfTheWindowAtTwiceTheDevicePixels) {
    Session& s = S();
    s.display.DisplayLayout = "one";
    s.markers.ShowMarkerTable = false;
    for (const QSize screen : {QSize(1024, 768), QSize(1920, 1080)}) {
        SCOPED_TRACE(std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
        const double one = TextShare(form(), s, screen.width(), screen.height(), 1);
        const double two = TextShare(form(), s, screen.width(), screen.height(), 2);
        ASSERT_GT(one, 0.0);
        EXPECT_NEAR(two / one, 1.0, 0.15) << one << " " << two;
    }
}

// A desktop font of 144 dpi draws the menus and the status bar half as
// large again; so it does the graph's text, on 1920x1080 and on 1920x1080 at
// 200 %, where the graph's pictures have nearly as many device pixels.
TEST_F(DesktopFixture, TheGraphsTextGrowsWithTheDesktopsFont) {
    Session& s = S();
    s.display.DisplayLayout = "one";
    s.markers.ShowMarkerTable = false;
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE("display at " + std::to_string(scale));
        const GraphText usual = TextRows(form(), s, 1920, 1080, scale);
        const GraphText larger = TextRows(form(), s, 1920, 1080, scale * 1.5, 1.5);
        ASSERT_GT(usual.rows, 0);
        EXPECT_NEAR(double(larger.rows) / usual.rows, 1.5, 0.2) << usual.rows << " " << larger.rows;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Form1Fits, ::testing::Values(Screen{1024, 768}, Screen{1280, 800}, Screen{1920, 1080}),
    [](const ::testing::TestParamInfo<Screen>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

} // namespace
} // namespace vesk::test
