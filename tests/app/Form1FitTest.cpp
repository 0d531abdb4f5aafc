// The main window on the screens users have (offscreen, in the desktop's
// font): every control inside the client area, clear of the menu bar and
// the status bar and of each other, every caption whole.
#include "DesktopTestSupport.h"

#include "app/Form1Geometry.h"
#include "app/StartUp.h"
#include "support/WindowFit.h"

#include <QGroupBox>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>

#include <string_view>

namespace vesk::test {
namespace {

// A screen of the given size in pixels at 96 dpi.
class ScreenOf : public AppServices {
public:
    ScreenOf(Host& host, int width, int height) : AppServices(host), w_(width), h_(height) {}
    void ScreenSizeTwips(double& width, double& height) override {
        width = w_ * double(kTwipsPerPixel);
        height = h_ * double(kTwipsPerPixel);
    }

private:
    int w_, h_;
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
    // The status bar's panels hold their design texts.
    for (int i = 1; i <= 9; ++i) {
        auto* panel = form().findChild<QLabel*>(QString("Panel%1").arg(i));
        const int text = panel->fontMetrics().horizontalAdvance(panel->text());
        EXPECT_GE(panel->contentsRect().width(), text) << panel->text().toStdString();
        EXPECT_TRUE(form().statusBar()->rect().contains(panel->geometry())) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, Form1Fits, ::testing::Values(Screen{1024, 768}, Screen{1280, 800}, Screen{1920, 1080}),
    [](const ::testing::TestParamInfo<Screen>& info) {
        return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
    });

} // namespace
} // namespace vesk::test
