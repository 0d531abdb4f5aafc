// The desktop on a real X server with a window manager (Xvfb and openbox),
// where a window is mapped a moment after it is shown and framed by the
// manager: what the offscreen platform never shows. Each screen's tests run
// this program again on a server of that size, font and scale.
#include "DesktopTestSupport.h"

#include "app/Logs.h"
#include "calibration/KitFile.h"
#include "core/FilesWindowNames.h"
#include "instrument/DemoState.h"

#include "support/XServer.h"

#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QScreen>
#include <QVBoxLayout>

#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <utility>

#include <sys/stat.h>

#ifdef VESK_TEST_XCB
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>
#endif

namespace vesk::test {
namespace {

// The screens a user met the faults on.
struct Screen {
    const char* what;
    int width, height;
    std::map<std::string, std::string> env;
};
const Screen kScreens[] = {
    {"1024x768", 1024, 768, {}},
    {"1024x768, font 1.5x", 1024, 768, {{"QT_FONT_DPI", "144"}}},
    {"1920x1080 at 200 %", 1920, 1080, {{"QT_SCALE_FACTOR", "2"}}},
    {"1920x1080, font 1.5x", 1920, 1080, {{"QT_FONT_DPI", "144"}}},
};

// Runs the test `test` of this program on each screen's server.
void RunOnEveryScreen(const std::string& test) {
    for (const Screen& screen : kScreens) {
        SCOPED_TRACE(screen.what);
        XServer server(screen.width, screen.height);
        if (!server.Ready()) GTEST_SKIP() << server.Problem();
        const XServer::Run run = server.RunOnServer(test, screen.env);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output.find("[  SKIPPED ]"), std::string::npos) << run.output;
    }
}

// The part of the screen `widget` covers, as the X server holds it.
QImage OnScreen(const QWidget* widget) {
    const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return widget->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
}

// The share of `image`'s pixels darker than mid-grey: the ink of a text on a
// light box, all of them where the box is black.
double Ink(const QImage& image) {
    if (image.isNull()) return 0;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (qGray(rgb.pixel(x, y)) < 128) ++dark;
    return double(dark) / (rgb.width() * rgb.height());
}

// Whether the screen shows `label`'s text: as much ink where it stands as
// in its own render, give or take a quarter (the screen's pixels fall
// otherwise at a fractional scale).
bool TextOnScreen(QLabel* label) {
    const double own = Ink(label->grab().toImage());
    const double shown = Ink(OnScreen(label));
    return own > 0 && shown > own * 0.75 && shown < own * 1.25;
}

#ifdef VESK_TEST_XCB
// The geometry of the X window `id` as the server holds it, in its own
// pixels, and its parent and the root.
struct ServerWindow {
    QRect rect;
    xcb_window_t parent = XCB_NONE, root = XCB_NONE;
};
ServerWindow AskServer(xcb_connection_t* c, xcb_window_t id) {
    ServerWindow w;
    if (xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, id), nullptr)) {
        w.parent = tree->parent;
        w.root = tree->root;
        std::free(tree);
    }
    if (xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr)) {
        w.rect = QRect(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
        std::free(g);
    }
    return w;
}

// The window manager's frame around the X window `id`: its ancestor that is
// a child of the root window.
xcb_window_t FrameOnServer(xcb_connection_t* c, xcb_window_t id) {
    for (ServerWindow w = AskServer(c, id); w.parent != XCB_NONE && w.parent != w.root;
         w = AskServer(c, w.parent))
        id = w.parent;
    return id;
}
#endif

// Whether the X server stacks `upper`'s frame above `lower`'s; false where
// it cannot be asked.
bool StackedAbove(const QWidget* upper, const QWidget* lower) {
#ifdef VESK_TEST_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !upper->windowHandle() || !lower->windowHandle()) return false;
    xcb_connection_t* c = x11->connection();
    const xcb_window_t top = FrameOnServer(c, xcb_window_t(upper->winId()));
    const xcb_window_t under = FrameOnServer(c, xcb_window_t(lower->winId()));
    const ServerWindow root = AskServer(c, top);
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root.root), nullptr);
    if (!tree) return false;
    // The root's children from the bottom of the stack up.
    const xcb_window_t* children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    int topAt = -1, underAt = -1;
    for (int i = 0; i < count; ++i) {
        if (children[i] == top) topAt = i;
        if (children[i] == under) underAt = i;
    }
    std::free(tree);
    return topAt >= 0 && underAt >= 0 && topAt > underAt;
#else
    (void)upper;
    (void)lower;
    return false;
#endif
}

// Where the window manager's frame around `window` stands on the screen, in
// the server's own pixels: the window's ancestor that is a child of the root
// window. At a fractional scale Qt rounds the frame to whole logical pixels,
// which the program's own view of it can hide. Empty where it cannot be asked.
std::pair<QRect, QRect> FrameAndScreenOnServer(const QWidget* window) {
#ifdef VESK_TEST_XCB
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !window->windowHandle()) return {};
    xcb_connection_t* c = x11->connection();
    ServerWindow w = AskServer(c, xcb_window_t(window->winId()));
    while (w.parent != XCB_NONE && w.parent != w.root)
        w = AskServer(c, w.parent);
    return {w.rect, AskServer(c, w.root).rect};
#else
    (void)window;
    return {};
#endif
}

struct OnXServer : DesktopFixture {
    void SetUp() override {
        if (!XServer::OnServer()) GTEST_SKIP() << "runs on the X server of its screen's test";
        DesktopFixture::SetUp();
    }
    void Start() {
        ASSERT_EQ(StartDemo(), StartUpResult::Started);
        host.realBoxes = true;
    }

    // Answers the box that comes up next once its text is on the screen
    // (within 5 s), noting what the screen showed of it, with Enter.
    struct BoxSeen {
        QString caption;
        bool painted = false;
        QRect frame;
    };
    void WhenBoxPainted(BoxSeen& seen) {
        auto* timer = new QTimer(&form());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, &seen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            timer->stop();
            timer->deleteLater();
            seen.caption = box->windowTitle();
            auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            seen.painted = QTest::qWaitFor([&] { return TextOnScreen(label); }, 5000);
            seen.frame = box->frameGeometry();
            QTest::keyClick(box, Qt::Key_Enter);
        });
        timer->start();
    }
};

// Load P1 Kit of a kit file cut short: its box over the kit window, which
// is nearly as tall as the screen.
TEST_F(OnXServer, TheKitWindowsBoxPaintsItsTextAtOnce) {
    Start();
    KitFile kit;
    kit.Name = "Bench kit";
    const std::string path = home.str() + "/cut.kit";
    WriteKitFile(path, kit);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    Menu("CalKit");
    auto* kits = form().findChild<QDialog*>(kCalKitForm);
    ASSERT_NE(kits, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(kits));
    const QRect area = kits->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(kits->frameGeometry()))
        << kits->frameGeometry().y() << " on " << area.height();
    host.files = {path};
    BoxSeen seen;
    WhenBoxPainted(seen);
    Click(kits, "Command1");
    EXPECT_EQ(seen.caption, "Check kit data. P1 Load kit");
    EXPECT_TRUE(seen.painted);
    EXPECT_TRUE(area.contains(seen.frame));
}

// A window of no owner whose frame the pattern cannot know before the
// window manager maps it, taller than the screen: once mapped it is fitted
// and placed inside the screen with its frame, and a box over it paints.
TEST_F(OnXServer, AWindowTallerThanTheScreenEndsInsideIt) {
    QDialog tall;
    auto* column = new QVBoxLayout(&tall);
    auto* contents = new QLabel(QStringLiteral("Port 1"));
    contents->setMinimumHeight(2 * tall.screen()->availableGeometry().height());
    column->addWidget(contents);
    tall.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tall));
    const QRect area = tall.screen()->availableGeometry();
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(tall.frameGeometry()); }, 2000))
        << tall.frameGeometry().y() << "+" << tall.frameGeometry().height() << " on "
        << area.height();
    BoxSeen seen;
    WhenBoxPainted(seen);
    RunMessageBox(&tall, QStringLiteral("Check kit data. P1 Load kit"),
                  QStringLiteral("the file ends before its last line \"EOF\""), MsgButtons::OK,
                  MsgIcon::Exclamation);
    EXPECT_TRUE(seen.painted);
    EXPECT_TRUE(area.contains(seen.frame));
}

// The main window and the kit window, as tall as the screen allows: their
// frames, the window manager's bottom edge included, end inside the screen
// in its own pixels, at every scale.
TEST_F(OnXServer, WindowsAsTallAsTheScreenEndInsideItsPixels) {
#ifndef VESK_TEST_XCB
    GTEST_SKIP() << "the X server's geometry cannot be asked here (no xcb headers)";
#endif
    Start();
    Menu("CalKit");
    auto* kits = form().findChild<QDialog*>(kCalKitForm);
    ASSERT_NE(kits, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(kits));
    for (QWidget* window : {static_cast<QWidget*>(&form()), static_cast<QWidget*>(kits)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        QRect frame, screen;
        const bool inside = QTest::qWaitFor(
            [&] {
                std::tie(frame, screen) = FrameAndScreenOnServer(window);
                return screen.contains(frame);
            },
            2000);
        EXPECT_TRUE(inside) << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
                            << "x" << frame.height() << " on " << screen.width() << "x"
                            << screen.height();
    }
}

// Exit where the diagnostic log cannot be written: the box that says so
// comes up while "Shutting Down. Please Wait." (a window that stays on top
// of the others) is shown, and stands above it with its text on the screen.
TEST_F(OnXServer, TheShutDownLogsFailureBoxStandsAboveTheShuttingDownWindow) {
#ifndef VESK_TEST_XCB
    GTEST_SKIP() << "the X server's stacking cannot be asked here (no xcb headers)";
#endif
    Start();
    // A folder where the log goes: its line cannot be written.
    const std::string log = DiagnosticLogName(S());
    std::filesystem::remove(log);
    std::filesystem::create_directories(log);
    QString caption;
    bool waitShown = false, painted = false, above = false;
    QMessageBox* asked = nullptr;
    auto* timer = new QTimer(&form());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == asked) return;
        if (box->windowTitle() == QLatin1String("VeskVNA 2 Control Exit")) {
            asked = box;
            QTest::keyClick(box, Qt::Key_Enter); // Yes
            return;
        }
        timer->stop();
        timer->deleteLater();
        caption = box->windowTitle();
        const QWidget* wait = host.Window(kShuttingDownWindow);
        waitShown = wait && wait->isVisible();
        painted = QTest::qWaitFor(
            [&] { return TextOnScreen(box->findChild<QLabel*>("qt_msgbox_label")); }, 5000);
        above = wait && QTest::qWaitFor([&] { return StackedAbove(box, wait); }, 2000);
        QTest::keyClick(box, Qt::Key_Enter);
    });
    timer->start();
    Menu("Exit");
    EXPECT_EQ(caption, "System Log");
    EXPECT_TRUE(waitShown);
    EXPECT_TRUE(painted);
    EXPECT_TRUE(above);
    EXPECT_TRUE(host.Ending());
}

TEST(DesktopOnXServer, TheShutDownLogsFailureBoxStandsAboveTheShuttingDownWindow) {
    RunOnEveryScreen("OnXServer.TheShutDownLogsFailureBoxStandsAboveTheShuttingDownWindow");
}

TEST(DesktopOnXServer, WindowsAsTallAsTheScreenEndInsideItsPixels) {
    RunOnEveryScreen("OnXServer.WindowsAsTallAsTheScreenEndInsideItsPixels");
}

TEST(DesktopOnXServer, AWindowTallerThanTheScreenEndsInsideIt) {
    RunOnEveryScreen("OnXServer.AWindowTallerThanTheScreenEndsInsideIt");
}

TEST(DesktopOnXServer, TheKitWindowsBoxPaintsItsTextAtOnce) {
    RunOnEveryScreen("OnXServer.TheKitWindowsBoxPaintsItsTextAtOnce");
}

// The demonstration chooser takes its keys from the choice it holds: Down
// moves on to the next, Space keeps it.
TEST_F(OnXServer, TheDemoChooserTakesItsKeysFromItsChoice) {
    WriteDemoFolder(desktop->services().ProgramFolder() + "/Demo");
    host.answers = {MsgResult::Ignore};
    QString afterDown, afterUpAndSpace;
    const auto ticked = [](QDialog* chooser) {
        for (QRadioButton* option : chooser->findChildren<QRadioButton*>())
            if (option->isChecked()) return option->objectName();
        return QString();
    };
    WhenModal(kDemoSelect, [&](QDialog* chooser) {
        if (!QTest::qWaitForWindowActive(chooser)) ADD_FAILURE() << "the chooser is not active";
        QTest::keyClick(chooser->focusWidget(), Qt::Key_Down);
        afterDown = ticked(chooser);
        QTest::keyClick(chooser->focusWidget(), Qt::Key_Up);
        QTest::keyClick(chooser->focusWidget(), Qt::Key_Space);
        afterUpAndSpace = ticked(chooser);
        Click(chooser, "Command1");
    });
    ASSERT_EQ(desktop->Start(), StartUpResult::Started);
    EXPECT_EQ(afterDown, "Option3");
    EXPECT_EQ(afterUpAndSpace, "Option2");
    EXPECT_EQ(S().demoState.DemoChoice[0], 2);
}

// Load Measurements of a named pipe: the box's label as tall as its text at
// its width, so that its last line keeps its descenders and underscores,
// whatever the lengths of the lines (the box's size and place, which the
// window system rounds at a fractional scale).
TEST_F(OnXServer, AMessageBoxsLastLineIsWhole) {
    Start();
    const QString box = QStringLiteral("Load Data");
    for (const char* name : {"p_q.s2p", "pipe_from_the_network_analyser_logger.s2p",
                             "pipe_from_the_analyser.s2p", "a_pipe_from_the_network_analyser.s2p",
                             "pipe_from_the_vector_network_analyser_logger_2.s2p"}) {
        SCOPED_TRACE(name);
        const std::string pipe = home.File(name);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        QString caption;
        int labelHeight = 0, needed = 0;
        QTimer::singleShot(0, [&] {
            auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            caption = shown->windowTitle();
            // The size the window system gave it arrives once it is mapped.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(shown));
            QCoreApplication::processEvents();
            auto* label = shown->findChild<QLabel*>("qt_msgbox_label");
            labelHeight = label->height();
            needed = label->heightForWidth(label->width());
            QTest::keyClick(shown, Qt::Key_Enter);
        });
        host.files = {pipe};
        Click(host.Window(kLoadMeas), "Command1");
        EXPECT_EQ(caption, box);
        EXPECT_GE(labelHeight, needed);
    }
}

TEST(DesktopOnXServer, AMessageBoxsLastLineIsWhole) {
    RunOnEveryScreen("OnXServer.AMessageBoxsLastLineIsWhole");
}

TEST(DesktopOnXServer, TheDemoChooserTakesItsKeysFromItsChoice) {
    RunOnEveryScreen("OnXServer.TheDemoChooserTakesItsKeysFromItsChoice");
}

} // namespace
} // namespace vesk::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Off its server a run lists and runs the screens' tests alone.
    if (!vesk::test::XServer::OnServer()) {
        std::string filter = GTEST_FLAG_GET(filter);
        filter += filter.find('-') == std::string::npos ? "-OnXServer.*" : ":OnXServer.*";
        GTEST_FLAG_SET(filter, filter);
    }
    return RUN_ALL_TESTS();
}
