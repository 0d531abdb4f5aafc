// Every window the program shows, the main window among them, fits the
// screens it is meant for (the available area of 1024x768, of 1280x800, of
// 1920x1080 at 200 %, 960x540, and of 1024x768 and 1920x1080 in a font half
// as large again), so each of its buttons can be reached;
// and a window shown again comes back where it was left.
#include "DesktopTestSupport.h"

#include "app/Form1Layout.h"
#include "app/RunControl.h"
#include "core/CalibrationWindowNames.h"
#include "core/FilesWindowNames.h"
#include "core/WindowNames.h"
#include "core/WindowTable.h"
#include "support/WindowFit.h"

#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QTextDocument>
#include <QTimer>

#include <map>
#include <string_view>

namespace vesk::test {
namespace {

// The program's windows by name: every row of the window table that must fit
// the small screens, the main window among them.
std::vector<const char*> Windows() {
    std::vector<const char*> names;
    for (const WindowRow& row : WindowRows())
        if (row.fitsSmallScreens) names.push_back(row.name);
    return names;
}
const std::vector<const char*> kWindows = Windows();

// A desktop font half as large again (a font resolution of 144 dpi) is a
// pixel ratio of 1.5: 1024x768 is then 683x512 logical pixels, 1920x1080
// 1280x720. Larger first: a window made smaller for a screen keeps that
// size on a larger one until the program starts again.
const QRect kSmallScreens[] = {QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 720),
                               QRect(0, 0, 1024, 768), QRect(0, 0, 960, 540),
                               QRect(0, 0, 683, 512)};

// Shows the window, runs `look` on it and hides it again. Shown modeless
// here: a modal window's own loop would hold the test. The main window is
// shown as the program shows it, placed afresh for the screen, and stays.
template <class Look> void WhileShown(DesktopHost& host, QWidget* w, Look look) {
    if (w == host.Window(kForm1)) {
        w->hide();
        host.ShowWindow(kForm1);
        look();
        return;
    }
    const Qt::WindowModality modality = w->windowModality();
    w->setWindowModality(Qt::NonModal);
    w->show();
    look();
    w->hide();
    w->setWindowModality(modality);
}

TEST_F(DesktopFixture, EveryWindowFitsTheSmallScreensWithEachButtonInReach) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    for (const QRect area : kSmallScreens) {
        ScopedArea scoped(area);
        for (const char* name : kWindows) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(area.width()));
            QWidget* w = TopLevel(name);
            ASSERT_NE(w, nullptr);
            WhileShown(host, w, [&] { EXPECT_TRUE(FitsArea(w, area)); });
        }
    }
}

// A window that fits a small screen whole opens there as it does on a large
// one, not squeezed to a part of the screen; whatever its size, each of its
// fields shows the whole of its text (a cut "1002.5000" reads as "000").
TEST_F(DesktopFixture, AWindowThatFitsASmallScreenOpensAtItsFullSizeWithEveryFieldWhole) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    std::map<std::string, QSize> onLarge;
    {
        ScopedArea scoped(QRect(0, 0, 1920, 1080));
        for (const char* name : kWindows) {
            SCOPED_TRACE(std::string(name) + " at 1920");
            QWidget* w = TopLevel(name);
            ASSERT_NE(w, nullptr);
            WhileShown(host, w, [&] {
                onLarge[name] = w->size();
                EXPECT_TRUE(FieldsWhole(w));
            });
        }
    }
    for (const QRect area : kSmallScreens) {
        ScopedArea scoped(area);
        for (const char* name : kWindows) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(area.width()));
            QWidget* w = TopLevel(name);
            WhileShown(host, w, [&] {
                const QSize large = onLarge[name];
                const QSize framed = large + FrameExtra(w);
                if (framed.width() <= area.width() && framed.height() <= area.height()) {
                    EXPECT_GE(w->width(), large.width());
                    EXPECT_GE(w->height(), large.height());
                }
                EXPECT_TRUE(FieldsWhole(w));
            });
        }
    }
}

// Whether the button `name` of `w` is in view without scrolling: inside the
// window and in no scroll area.
::testing::AssertionResult InViewUnscrolled(QWidget* w, const char* name) {
    auto* b = w->findChild<QAbstractButton*>(name);
    if (!b || !b->isVisible()) return ::testing::AssertionFailure() << name << " not shown";
    for (QWidget* p = b->parentWidget(); p != w; p = p->parentWidget())
        if (qobject_cast<QScrollArea*>(p))
            return ::testing::AssertionFailure() << name << " in a scroll area";
    if (!w->rect().contains(QRect(b->mapTo(w, QPoint(0, 0)), b->size())))
        return ::testing::AssertionFailure() << name << " outside the window";
    return ::testing::AssertionSuccess();
}

// The utilities opened from their menu, their fields filled in: the test's
// title and frequency read whole on the small screens, Start and Print in
// view without scrolling (the plot smaller).
TEST_F(DesktopFixture, TheUtilitiesOpenFromTheirMenuWithEveryValueWhole) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    struct Utility {
        const char* item;
        const char* window;
    };
    for (const QRect area : kSmallScreens) {
        ScopedArea scoped(area);
        for (const Utility u :
             {Utility{"P1dB", "P1dBForm"}, Utility{"AMtoPMConversion", "AMtoPM"}}) {
            SCOPED_TRACE(std::string(u.window) + " at " + std::to_string(area.width()));
            bool opened = false;
            WhenModal(u.window, [&](QDialog* w) {
                opened = true;
                EXPECT_TRUE(FitsArea(w, area));
                EXPECT_TRUE(FieldsWhole(w));
                EXPECT_TRUE(InViewUnscrolled(w, "Command1")); // Start
                EXPECT_TRUE(InViewUnscrolled(w, "Command3")); // Print
                w->reject();
            });
            Menu(u.item);
            EXPECT_TRUE(opened);
        }
    }
}

// The program started on each of the desktops users have, the font half as
// large again among them: every field of every window shows the whole of
// its value, the window scrolling where it has no room for them ("Test Freq
// (MHz)" showed "000" of "1002.5000" at 1024x768 in the larger font); so
// does a value the program changes while its window is open, where a text
// the user types scrolls in its box.
TEST_F(DesktopFixture, EveryFieldShowsItsWholeValueOnEachDesktop) {
    const struct {
        const char* what;
        QRect area;
    } desktops[] = {
        {"1024x768", QRect(0, 0, 1024, 768)},
        {"1920x1080 at 200 %", QRect(0, 0, 960, 540)},
        {"1024x768, font 1.5x", QRect(0, 0, 683, 512)},
        {"1920x1080, font 1.5x", QRect(0, 0, 1280, 720)},
    };
    for (const auto& d : desktops) {
        desktop.reset();
        OpenDesktop(nullptr);
        desktop->services().RegisterModal(kCalibration, [] {});
        ScopedArea scoped(d.area);
        ASSERT_EQ(StartDemo(), StartUpResult::Started);
        for (const char* name : kWindows) {
            SCOPED_TRACE(std::string(name) + " at " + d.what);
            QWidget* w = TopLevel(name);
            ASSERT_NE(w, nullptr);
            WhileShown(host, w, [&] {
                EXPECT_TRUE(FieldsWhole(w));
                EXPECT_TRUE(FitsArea(w, d.area));
            });
        }
        SCOPED_TRACE(std::string("P1dBForm at ") + d.what);
        bool opened = false;
        WhenModal(kP1dBForm, [&](QDialog* w) {
            opened = true;
            EXPECT_TRUE(FieldsWhole(w));
            Child<QLineEdit>(w, "Text1")->setText(QStringLiteral("1002.5000"));
            QApplication::processEvents();
            EXPECT_TRUE(FieldsWhole(w));
            EXPECT_TRUE(FitsArea(w, d.area));
            // A text the user types scrolls in its box: the window keeps
            // its size.
            const QSize before = w->size();
            const QString comment =
                QStringLiteral("P1dB of the 2 GHz driver amplifier, second stage");
            Type(w, "Text7", comment);
            QApplication::processEvents();
            EXPECT_EQ(Child<QLineEdit>(w, "Text7")->text(), comment);
            EXPECT_EQ(w->size(), before);
            EXPECT_TRUE(FitsArea(w, d.area));
            w->reject();
        });
        Menu("P1dB");
        EXPECT_TRUE(opened);
    }
}

// A window shows its caption whole in its title bar, as a message box does:
// "Load Touchstone Data" was 210 px wide, its caption cut. On a screen
// narrower than the caption needs, the window is as wide as the screen.
TEST_F(DesktopFixture, EveryWindowIsAsWideAsItsCaptionNeeds) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    for (const QRect area : {QRect(0, 0, 1024, 768), QRect(0, 0, 960, 540)}) {
        ScopedArea scoped(area);
        for (const char* name : kWindows) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(area.width()));
            QWidget* w = TopLevel(name);
            ASSERT_NE(w, nullptr);
            WhileShown(host, w, [&] {
                const int room = area.width() - FrameExtra(w).width();
                EXPECT_GE(w->width(), std::min(TitleBarNeeds(w->windowTitle(), w), room))
                    << w->windowTitle().toStdString();
                EXPECT_TRUE(FitsArea(w, area));
            });
        }
    }
    // A caption wider than the screen: as wide as the screen, no wider.
    ScopedArea scoped(QRect(0, 0, 1024, 768));
    QWidget* w = TopLevel(kLoadMeas);
    const QString caption = w->windowTitle();
    w->setWindowTitle(QString(300, QLatin1Char('W')));
    WhileShown(host, w, [&] {
        EXPECT_EQ(w->width() + FrameExtra(w).width(), 1024);
        EXPECT_TRUE(FitsArea(w, QRect(0, 0, 1024, 768)));
    });
    w->setWindowTitle(caption);
}

// Whether each of the main window's buttons can be scrolled whole into view,
// with the menu bar and the status bar in view around the client area.
::testing::AssertionResult EveryButtonReached(Form1& form) {
    auto* scroll = qobject_cast<QScrollArea*>(form.centralWidget());
    if (!scroll) return ::testing::AssertionFailure() << "no scroll area";
    if (!form.menuBar()->isVisible() || !form.statusBar()->isVisible())
        return ::testing::AssertionFailure() << "menu bar or status bar hidden";
    if (form.statusBar()->geometry().bottom() != form.height() - 1 ||
        scroll->geometry().bottom() >= form.statusBar()->geometry().top())
        return ::testing::AssertionFailure() << "status bar not at the foot";
    for (const ControlDesign& c : kForm1Controls) {
        if (std::string_view(c.kind) != "button") continue;
        QWidget* b = form.findChild<QPushButton*>(c.name);
        scroll->ensureWidgetVisible(b, 0, 0);
        const QRect r(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size());
        if (!scroll->viewport()->rect().contains(r))
            return ::testing::AssertionFailure() << c.name << " out of reach";
    }
    scroll->ensureVisible(0, 0, 0, 0);
    return ::testing::AssertionSuccess();
}

// The main window on the screen of a laptop at 200 % (960x540 logical
// pixels): it fits, its menu bar and status bar in view and its client area
// scrolled to reach each button. Where it fits (1024x768) it opens as on a
// large screen, its client area whole in view.
TEST_F(DesktopFixture, TheMainWindowScrollsItsClientAreaOnlyOnAScreenTooSmallForIt) {
    QSize onLarge;
    QPoint startOnLarge;
    for (const QRect area :
         {QRect(0, 0, 1920, 1080), QRect(0, 0, 1024, 768), QRect(0, 0, 960, 540)}) {
        SCOPED_TRACE(std::to_string(area.width()) + "x" + std::to_string(area.height()));
        // The program started on that screen.
        desktop.reset();
        OpenDesktop(nullptr);
        desktop->services().RegisterModal(kCalibration, [] {});
        ScopedArea scoped(area);
        ASSERT_EQ(StartDemo(), StartUpResult::Started);
        EXPECT_TRUE(FitsArea(&form(), area));
        const QPoint start = Button("StartMeasurement")->mapTo(&form(), QPoint(0, 0));
        auto* scroll = qobject_cast<QScrollArea*>(form().centralWidget());
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->widget()->objectName(), "Form1Client");
        if (area.width() == 1920) {
            onLarge = form().size();
            startOnLarge = start;
        }
        if (area.width() >= 1024) {
            EXPECT_EQ(form().size(), onLarge);
            EXPECT_EQ(start, startOnLarge);
            EXPECT_EQ(scroll->viewport()->size(), scroll->widget()->size()); // nothing hidden
            continue;
        }
        EXPECT_TRUE(EveryButtonReached(form()));
    }
}

// The user may make the main window smaller than its design, to share the
// screen with another: the graph gives way first, the client area as large
// as the window's room, every button in view; once the graph is at its
// least, the client area scrolls, every button in reach. Made large again,
// the window shows its design, nothing scrolled away.
TEST_F(DesktopFixture, TheMainWindowCanBeMadeSmallerThanItsDesign) {
    ScopedArea scoped(QRect(0, 0, 1920, 1080));
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    auto* scroll = qobject_cast<QScrollArea*>(form().centralWidget());
    ASSERT_NE(scroll, nullptr);
    QWidget* client = scroll->widget();
    QWidget* graph = form().findChild<QWidget*>("PicGraph");
    const QSize design = form().size(), clientDesign = client->size(), graphDesign = graph->size();
    for (const QSize smaller : {QSize(400, 300), QSize(design.width() - 1, design.height() - 1)}) {
        SCOPED_TRACE(std::to_string(smaller.width()) + "x" + std::to_string(smaller.height()));
        form().resize(smaller);
        QApplication::processEvents();
        EXPECT_EQ(form().size(), smaller);
        EXPECT_TRUE(EveryButtonReached(form()));
        if (smaller.width() < 500) {
            EXPECT_GT(client->width(), scroll->viewport()->width());
            EXPECT_EQ(graph->height(), (graphDesign.height() + 2) / 3);
        } else {
            EXPECT_EQ(client->size(), scroll->viewport()->size()); // nothing hidden
            // The design's margin right of the graph takes the pixel less.
            EXPECT_EQ(graph->size(), graphDesign - QSize(0, 1));
        }
    }
    form().resize(design);
    QApplication::processEvents();
    EXPECT_EQ(client->size(), clientDesign);
    EXPECT_EQ(graph->size(), graphDesign);
    EXPECT_EQ(scroll->viewport()->size(), client->size());
}

TEST_F(DesktopFixture, AWindowOverTheScreensEdgeIsMovedInside) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    const QRect area(0, 0, 1024, 768);
    ScopedArea scoped(area);
    QWidget* w = TopLevel(kCalKitForm);
    ASSERT_NE(w, nullptr);
    // Where a placement would put it partly off the screen, whichever edge.
    for (const QPoint at : {QPoint(900, 700), QPoint(-300, -50), QPoint(10, 600)}) {
        w->move(at);
        w->show();
        EXPECT_TRUE(FitsArea(w, area)) << at.x() << "," << at.y();
        w->hide();
    }
}

TEST_F(DesktopFixture, AWindowShownAgainComesBackWhereItWasLeft) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    // A screen with room for each window at its full size where it was left.
    ScopedArea scoped(QRect(0, 0, 1280, 800));
    for (const char* name : {"DisplayPara", "MemoryPara", "NewLimitsSet", "EnhancePara"}) {
        SCOPED_TRACE(name);
        QWidget* w = TopLevel(name);
        ASSERT_NE(w, nullptr);
        w->show();
        const QPoint first = w->pos();
        w->hide();
        w->show();
        EXPECT_EQ(w->pos(), first);
        // Moved by the user (through the window manager, not by the program).
        w->windowHandle()->setPosition(137, 151);
        QCoreApplication::processEvents();
        const QPoint left = w->pos();
        w->hide();
        for (int again = 0; again < 3; ++again) {
            w->show();
            EXPECT_EQ(w->pos(), left);
            w->hide();
        }
    }
}

// Whether a message box shows its caption, its whole text and every button:
// the box inside the area; each button inside the box, not in a scroll area;
// the text's label at its full height for its width with no line cut at its
// right, inside the box or (`scrolls`) inside a scroll area that is.
::testing::AssertionResult ShowsItAll(QMessageBox* box, const QRect& area, bool scrolls) {
    if (!FitsArea(box, area)) return FitsArea(box, area);
    const int room = area.width() - FrameExtra(box).width();
    if (box->width() < std::min(TitleBarNeeds(box->windowTitle(), box), room))
        return ::testing::AssertionFailure() << "caption cut at " << box->width() << " px";
    for (QAbstractButton* b : box->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(box)) continue;
        const QRect r(b->mapTo(box, QPoint(0, 0)), b->size());
        for (QWidget* p = b->parentWidget(); p != box; p = p->parentWidget())
            if (qobject_cast<QScrollArea*>(p))
                return ::testing::AssertionFailure() << "button in a scroll area";
        if (!box->rect().contains(r))
            return ::testing::AssertionFailure()
                   << "button \"" << b->text().toStdString() << "\" outside the box";
    }
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label || label->text() != box->text()) return ::testing::AssertionFailure() << "no text";
    QWidget* frame = label;
    for (QWidget* p = label->parentWidget(); p != box; p = p->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(p)) {
            if (!scrolls) return ::testing::AssertionFailure() << "text scrolls";
            if (scroll->viewport()->width() < label->width())
                return ::testing::AssertionFailure() << "text wider than its scroll area";
            frame = scroll;
        }
    if (scrolls && frame == label)
        return ::testing::AssertionFailure() << "text taller than the area not scrolled";
    if (!box->rect().contains(QRect(frame->mapTo(box, QPoint(0, 0)), frame->size())))
        return ::testing::AssertionFailure() << "text outside the box";
    // The lines as the label lays them out at its width: through its
    // document where it has one, else as its painter wraps them.
    const QRect text = label->contentsRect();
    int needW = 0, needH = 0;
    if (auto* document = label->findChild<QTextDocument*>()) {
        needH = label->heightForWidth(label->width());
        needW = int(std::ceil(document->idealWidth()));
    } else {
        const QRect wrapped = label->fontMetrics().boundingRect(
            QRect(0, 0, text.width(), 1 << 20),
            int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0), label->text());
        needW = wrapped.width();
        needH = wrapped.height();
    }
    if (needW > text.width() || needH > label->height())
        return ::testing::AssertionFailure()
               << "text needs " << needW << "x" << needH << " px, has " << text.width() << "x"
               << label->height();
    return ::testing::AssertionSuccess();
}

// A message box shows its whole text and its buttons on the small screens
// (1024x768, 1920x1080 at 200 %, and 1024x768 in a font half as large
// again), however long its text: a long line wraps at blanks, a path without
// blanks is broken where the line ends, and a text taller than the screen
// scrolls above the buttons.
TEST_F(DesktopFixture, AMessageBoxShowsItsWholeTextAndItsButtons) {
    QString path = QStringLiteral("/home/user");
    while (path.size() < 290)
        path += QStringLiteral("/measurements");
    path = path.left(296) + QStringLiteral(".s2p");
    const QString sentence = QStringLiteral(
        "Invalid data. Check data is in Touchstone format. Cannot read /home/user/measurements/"
        "amplifier/print.s2p: it is a named pipe, not a plain file, and a second sentence "
        "makes it longer still, as the later rounds made them.");
    QStringList seven, tall;
    for (int i = 1; i <= 7; ++i)
        seven << QStringLiteral("Line %1 of seven").arg(i);
    for (int i = 1; i <= 90; ++i)
        tall << QStringLiteral("Row %1: 1.000000E+09  -0.123456  0.654321").arg(i);
    const struct {
        const char* what;
        QString text;
        MsgButtons buttons;
        bool scrolls;
    } cases[] = {
        {"short", QStringLiteral("Data Saved"), MsgButtons::OK, false},
        {"220 characters with blanks", sentence, MsgButtons::YesNoCancel, false},
        {"a 300-character path", path, MsgButtons::OK, false},
        {"a path in a sentence",
         QStringLiteral("Cannot read ") + path +
             QStringLiteral(": it is a named pipe, not a plain file"),
         MsgButtons::AbortRetryIgnore, false},
        {"seven lines", seven.join(QLatin1Char('\n')), MsgButtons::OKCancel, false},
        {"taller than the screen", tall.join(QLatin1Char('\n')), MsgButtons::OK, true},
    };
    ASSERT_EQ(sentence.size(), 220);
    ASSERT_EQ(path.size(), 300);
    host.realBoxes = true;
    const QFont font = QApplication::font();
    const QFont larger = ScaledFont(font, 1.5);
    const struct {
        const char* what;
        QRect area;
        QFont font;
    } screens[] = {
        {"1024x768", QRect(0, 0, 1024, 768), font},
        {"1920x1080 at 200 %", QRect(0, 0, 960, 540), font},
        {"1024x768, font 1.5x", QRect(0, 0, 1024, 768), larger},
    };
    for (const auto& screen : screens) {
        ScopedArea scoped(screen.area);
        QApplication::setFont(screen.font);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(screen.what) + ", " + c.what);
            bool seen = false;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                ASSERT_NE(box, nullptr);
                seen = true;
                EXPECT_EQ(box->text(), c.text);
                EXPECT_TRUE(ShowsItAll(box, screen.area, c.scrolls));
                box->buttons().last()->click();
            });
            host.MsgBox(c.text.toStdString(), "Load Data", c.buttons, MsgIcon::Critical);
            EXPECT_TRUE(seen);
        }
    }
    QApplication::setFont(font);
}

} // namespace
} // namespace vesk::test
