// The desktop on a real X server with a window manager (Xvfb and openbox),
// where a window is mapped a moment after it is shown and framed by the
// manager: what the offscreen platform never shows. Each screen's tests run
// this program again on a server of that size, font and scale.
#include "DesktopTestSupport.h"

#include "app/Form1Layout.h"
#include "app/Logs.h"
#include "calibration/KitFile.h"
#include "core/FilesWindowNames.h"
#include "core/GraphWindowNames.h"
#include "core/SetupWindowNames.h"
#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "instrument/DemoState.h"

#include "support/TempDir.h"
#include "support/WindowFit.h"
#include "support/XServer.h"

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <thread>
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

// The desktops the main window and the utilities were tried on, their
// buttons out of view.
const Screen kDesktops[] = {
    {"1024x768, font 1.5x", 1024, 768, {{"QT_FONT_DPI", "144"}}},
    {"1920x1080", 1920, 1080, {}},
    {"2560x1440 at 200 %", 2560, 1440, {{"QT_SCALE_FACTOR", "2"}}},
    {"1366x768", 1366, 768, {}},
};

// Runs the test `test` of this program on each screen's server (of
// kScreens unless `screens` says).
// With `managed` false the server has no window manager until the test
// starts one (WindowManagerComesLater).
// The screens run side by side, each on a server of its own: a run spends
// most of its time waiting for the server and the window manager (a window
// held still for a quarter of a second, a sweep stopped a moment later), so
// one after another they took four times as long. Each server and its run
// belong to the thread that starts them and end with it (see Spawn).
template <std::size_t N = std::size(kScreens)>
void RunOnEveryScreen(const std::string& test, bool managed = true,
                      const Screen (&screens)[N] = kScreens) {
#ifndef VESK_TEST_XCB
    GTEST_SKIP() << "the X server's windows cannot be asked here (no xcb headers)";
#endif
    struct Outcome {
        std::string problem;    // why the server did not run, "" where it did
        bool installed = false; // whether Xvfb and openbox are there to start
        std::string thrown;     // what was thrown instead, "" where nothing was
        XServer::Run run;
    };
    std::array<Outcome, N> outcomes;
    std::vector<std::thread> screenRuns;
    for (std::size_t i = 0; i < N; ++i)
        screenRuns.emplace_back([&test, managed, &screen = screens[i], &outcome = outcomes[i]] {
            try {
                XServer server(screen.width, screen.height, managed);
                outcome.installed = server.Installed();
                if (server.Ready())
                    outcome.run = server.RunOnServer(test, screen.env);
                else
                    outcome.problem = server.Problem();
            } catch (const std::exception& e) {
                outcome.thrown = e.what();
            }
        });
    for (std::thread& t : screenRuns)
        t.join();
    for (std::size_t i = 0; i < N; ++i) {
        SCOPED_TRACE(screens[i].what);
        ASSERT_EQ(outcomes[i].thrown, "");
        if (!outcomes[i].problem.empty() && !outcomes[i].installed)
            GTEST_SKIP() << outcomes[i].problem;
        ASSERT_EQ(outcomes[i].problem, "") << "installed, yet the server did not come up";
        const XServer::Run& run = outcomes[i].run;
        // A run that skipped ends with the skip code, and fails here.
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_TRUE(RanAndPassed(run, test)) << "the run did not pass " << test << ":\n"
                                             << run.output;
    }
}

#ifdef VESK_TEST_XCB
xcb_connection_t* Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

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
    xcb_connection_t* c = Connection();
    if (!c || !upper->windowHandle() || !lower->windowHandle()) return false;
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

// What the X server holds of a window, in its own pixels: the window
// manager's frame around it (the window's ancestor that is a child of the
// root window), its client area and the screen. At a fractional scale Qt
// rounds the frame to whole logical pixels, which the program's own view of
// it can hide, and while the manager frames a window Qt can hold it at
// (0,0) for a moment. All empty where the server cannot be asked.
struct OnServer {
    QRect frame, client, screen;
    bool framed = false; // the window manager has put a frame around it
};
OnServer AskServerFor(const QWidget* window) {
    OnServer s;
#ifdef VESK_TEST_XCB
    xcb_connection_t* c = Connection();
    if (!c || !window->windowHandle()) return s;
    const auto id = xcb_window_t(window->winId());
    ServerWindow w = AskServer(c, id);
    s.screen = AskServer(c, w.root).rect;
    s.client = w.rect;
    if (auto* at = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, id, w.root, 0, 0), nullptr)) {
        s.client.moveTopLeft(QPoint(at->dst_x, at->dst_y));
        std::free(at);
    }
    s.framed = w.parent != XCB_NONE && w.parent != w.root;
    while (w.parent != XCB_NONE && w.parent != w.root)
        w = AskServer(c, w.parent);
    s.frame = w.rect;
#else
    (void)window;
#endif
    return s;
}

// Asks the window manager to move `window`'s frame to `frame` of the
// screen, in its pixels, as a user's drag does (EWMH's move of a pager).
void MoveAsUser(const QWidget* window, const QPoint& frame) {
#ifdef VESK_TEST_XCB
    xcb_connection_t* c = Connection();
    if (!c) return;
    const char name[] = "_NET_MOVERESIZE_WINDOW";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom) return;
    xcb_client_message_event_t move{};
    move.response_type = XCB_CLIENT_MESSAGE;
    move.format = 32;
    move.window = xcb_window_t(window->winId());
    move.type = atom->atom;
    std::free(atom);
    // North-west gravity, x and y given, from a pager: the frame's corner.
    move.data.data32[0] = XCB_GRAVITY_NORTH_WEST | 1 << 8 | 1 << 9 | 2 << 12;
    move.data.data32[1] = uint32_t(frame.x());
    move.data.data32[2] = uint32_t(frame.y());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&move));
    xcb_flush(c);
#else
    (void)window;
    (void)frame;
#endif
}

// A turn of the window manager's: it has handled every event the server gave
// it before, the requests this program made of its windows among them (a
// round trip on Qt's connection puts them before). Asked on a connection of
// its own, as a request of the frame extents of a window of the test's that
// the manager does not manage (EWMH's _NET_REQUEST_FRAME_EXTENTS, which
// openbox answers by setting the window's _NET_FRAME_EXTENTS), so that the
// time a loaded machine leaves the manager unscheduled is waited out instead
// of read as a window left still.
class ManagerTurns {
public:
    ManagerTurns() {
#ifdef VESK_TEST_XCB
        int screen = 0;
        c_ = xcb_connect(nullptr, &screen);
        if (xcb_connection_has_error(c_)) return;
        xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(c_));
        for (; roots.rem && screen > 0; --screen)
            xcb_screen_next(&roots);
        if (!roots.rem) return;
        root_ = roots.data->root;
        request_ = InternAtom(c_, "_NET_REQUEST_FRAME_EXTENTS");
        extents_ = InternAtom(c_, "_NET_FRAME_EXTENTS");
        probe_ = xcb_generate_id(c_);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, probe_, root_, -10, -10, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        xcb_flush(c_);
        ready_ = request_ != XCB_NONE && extents_ != XCB_NONE;
#endif
    }
    ~ManagerTurns() {
#ifdef VESK_TEST_XCB
        if (c_) xcb_disconnect(c_);
#endif
    }
    ManagerTurns(const ManagerTurns&) = delete;
    ManagerTurns& operator=(const ManagerTurns&) = delete;

    // Waits for a turn of the manager's until `deadline`: false where it
    // had none by then or none can be asked. A manager that gave none by
    // its deadline is asked no more (its steps are pauses alone).
    bool Take([[maybe_unused]] const QDeadlineTimer& deadline) {
#ifdef VESK_TEST_XCB
        if (!ready_) return false;
        if (xcb_connection_t* qt = Connection())
            std::free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
        xcb_client_message_event_t ask{};
        ask.response_type = XCB_CLIENT_MESSAGE;
        ask.format = 32;
        ask.window = probe_;
        ask.type = request_;
        xcb_send_event(c_, 0, root_,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&ask));
        xcb_flush(c_);
        while (!xcb_connection_has_error(c_)) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e);
                const bool answer = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                                    p->window == probe_ && p->atom == extents_;
                std::free(e);
                if (answer) return true;
            }
            if (deadline.hasExpired()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ready_ = false;
#endif
        return false;
    }

private:
#ifdef VESK_TEST_XCB
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_NONE, probe_ = XCB_NONE;
    xcb_atom_t request_ = XCB_NONE, extents_ = XCB_NONE;
#endif
    bool ready_ = false;
};

// What the server holds of `window` once the window manager has framed it
// and leaves it still: the same frame over ten steps, as the program sees
// it too (within a logical pixel, its rounding). A step is a pause of 25 ms
// with events handled, then a turn of the manager's (ManagerTurns), so a
// loaded machine that leaves the manager or this program unscheduled makes
// the steps longer, not fewer; a manager that gives no turn within 5 s
// (times the suite's time factor) is asked no more, and its steps are the
// pauses alone. Waits 20 s at most, for a loaded machine, times the suite's
// time factor.
OnServer SettledOnServer(const QWidget* window) {
    constexpr int kStillSteps = 10, kStepMs = 25;
    constexpr qint64 kTurnLimitMs = 5000 * kTimeFactor;
    static ManagerTurns turns;
    OnServer last = AskServerFor(window);
    int still = 0;
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = 20000 * kTimeFactor;
    while (clock.elapsed() < limitMs) {
        QTest::qWait(kStepMs);
        turns.Take(QDeadlineTimer(std::clamp<qint64>(limitMs - clock.elapsed(), 0, kTurnLimitMs)));
        const OnServer now = AskServerFor(window);
        const qreal ratio = window->devicePixelRatioF();
        // The window's own frame as the window system last told it: the
        // widget's record is renewed only as it moves or is resized.
        const QPoint seen =
            (QPointF(window->windowHandle()->frameGeometry().topLeft()) * ratio).toPoint();
        const bool agrees = (seen - now.frame.topLeft()).manhattanLength() <= 2 * (ratio + 1);
        still = now.framed && agrees && now.frame == last.frame ? still + 1 : 0;
        last = now;
        if (still >= kStillSteps) break;
    }
    return last;
}

// The server's pixels of `rect` of its screen.
QImage ServerPixels(const QRect& rect) {
#ifdef VESK_TEST_XCB
    xcb_connection_t* c = Connection();
    const xcb_screen_t* screen = c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data : nullptr;
    if (!screen || rect.isEmpty()) return {};
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(rect.x()),
                      int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
        nullptr);
    if (!reply) return {};
    QImage image;
    // A 24-bit screen keeps a pixel in 32 bits, as QImage's RGB32 does.
    if (reply->depth == 24 && xcb_get_image_data_length(reply) == rect.width() * rect.height() * 4)
        image = QImage(xcb_get_image_data(reply), rect.width(), rect.height(), QImage::Format_RGB32)
                    .copy();
    std::free(reply);
    return image;
#else
    (void)rect;
    return {};
#endif
}

// Whether the server shows `label`'s own pixels where it has the label:
// its text as the label renders it, on its window's background, within a
// screen pixel of where the label stands in its window (at a fractional
// scale the label's place falls between pixels). Not a box still black or
// blank, nor another text of about as much ink.
bool LabelOnServer(QLabel* label) {
    const qreal ratio = label->devicePixelRatioF();
    QImage own((QSizeF(label->size()) * ratio).toSize(), QImage::Format_RGB32);
    own.setDevicePixelRatio(ratio);
    own.fill(label->window()->palette().color(QPalette::Window));
    label->render(&own, QPoint(), QRegion(), QWidget::DrawChildren);
    const OnServer s = AskServerFor(label->window());
    const QPoint at = s.client.topLeft() +
                      (QPointF(label->mapTo(label->window(), QPoint(0, 0))) * ratio).toPoint();
    const QImage shown = ServerPixels(QRect(at - QPoint(1, 1), own.size() + QSize(2, 2)));
    if (shown.isNull()) return false;
    int ink = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            if (qGray(own.pixel(x, y)) < 128) ++ink;
    if (ink == 0) return false;
    // The fewest pixels that differ by more than a quarter of the grey
    // scale, over the places a pixel around.
    int fewest = std::numeric_limits<int>::max();
    for (int dy = 0; dy <= 2; ++dy)
        for (int dx = 0; dx <= 2; ++dx) {
            int differ = 0;
            for (int y = 0; y < own.height(); ++y)
                for (int x = 0; x < own.width(); ++x)
                    if (std::abs(qGray(own.pixel(x, y)) - qGray(shown.pixel(x + dx, y + dy))) > 64)
                        ++differ;
            fewest = std::min(fewest, differ);
        }
    return fewest * 10 < ink;
}

// Whether `frame` lies inside `screen`, a line for the failure else.
testing::AssertionResult Inside(const QRect& frame, const QRect& screen) {
    if (!frame.isEmpty() && screen.contains(frame)) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
           << frame.height() << " on " << screen.width() << "x" << screen.height();
}

// Whether the points `a` and `b` of the server are within a logical pixel
// of `window` of each other (the program places in logical pixels).
testing::AssertionResult Near(const QPoint& a, const QPoint& b, const QWidget* window) {
    const int slack = int(std::ceil(window->devicePixelRatioF()));
    if (std::abs(a.x() - b.x()) <= slack && std::abs(a.y() - b.y()) <= slack)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << a.x() << "," << a.y() << " is not " << b.x() << ","
                                       << b.y() << " (within " << slack << ")";
}

// Whether `frame` stands centred over `owner`, or as near to that as the
// screen lets it (a window wider or taller than the room left by the owner's
// place is moved inside the screen), within a logical pixel of `window`.
testing::AssertionResult CentredOver(const QRect& frame, const QRect& owner, const QRect& screen,
                                     const QWidget* window) {
    QPoint want = owner.center() - QPoint(frame.width() / 2, frame.height() / 2);
    want.setX(std::clamp(want.x(), screen.left(), screen.right() + 1 - frame.width()));
    want.setY(std::clamp(want.y(), screen.top(), screen.bottom() + 1 - frame.height()));
    return Near(frame.topLeft(), want, window);
}

struct OnXServer : DesktopFixture {
    void SetUp() override {
        if (!XServer::OnServer()) GTEST_SKIP() << "runs on the X server of its screen's test";
#ifndef VESK_TEST_XCB
        GTEST_SKIP() << "the X server's windows cannot be asked here (no xcb headers)";
#endif
        DesktopFixture::SetUp();
    }
    void Start() {
        ASSERT_EQ(StartDemo(), StartUpResult::Started);
        host.realBoxes = true;
    }

    // Opens the calibration kit window from its menu: the window, once it
    // is on the screen, else null.
    QDialog* KitWindow() {
        Menu("CalKit");
        auto* kits = form().findChild<QDialog*>(kCalKitForm);
        return kits && QTest::qWaitForWindowExposed(kits) ? kits : nullptr;
    }

    // Answers the box that comes up next once the server shows its text
    // (within 10 s) and the window manager has framed it, noting what the
    // server held of it and of the window it belongs to, with Enter.
    struct BoxSeen {
        QString caption;
        bool painted = false;
        OnServer box, owner;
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
            seen.painted = QTest::qWaitFor([&] { return LabelOnServer(label); }, 10000);
            seen.box = SettledOnServer(box);
            seen.owner = SettledOnServer(box->parentWidget()->window());
            QTest::keyClick(box, Qt::Key_Enter);
        });
        timer->start();
    }
};

// Load P1 Kit of a kit file cut short: its box over the kit window, which
// is nearly as tall as the screen, paints its text, and lands with its
// frame centred over the kit window's.
TEST_F(OnXServer, TheKitWindowsBoxPaintsItsTextAtOnce) {
    Start();
    KitFile kit;
    kit.Name = "Bench kit";
    const std::string path = home.str() + "/cut.kit";
    WriteKitFile(path, kit);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    QDialog* kits = KitWindow();
    ASSERT_NE(kits, nullptr);
    const OnServer window = SettledOnServer(kits);
    EXPECT_TRUE(Inside(window.frame, window.screen));
    host.files = {path};
    BoxSeen seen;
    WhenBoxPainted(seen);
    Click(kits, "Command1");
    EXPECT_EQ(seen.caption, "Check kit data. P1 Load kit");
    EXPECT_TRUE(seen.painted);
    EXPECT_TRUE(Inside(seen.box.frame, seen.box.screen));
    EXPECT_TRUE(Near(seen.box.frame.center(), seen.owner.frame.center(), kits));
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
    const OnServer window = SettledOnServer(&tall);
    EXPECT_TRUE(Inside(window.frame, window.screen));
    BoxSeen seen;
    WhenBoxPainted(seen);
    RunMessageBox(&tall, QStringLiteral("Check kit data. P1 Load kit"),
                  QStringLiteral("the file ends before its last line \"EOF\""), MsgButtons::OK,
                  MsgIcon::Exclamation);
    EXPECT_TRUE(seen.painted);
    EXPECT_TRUE(Inside(seen.box.frame, seen.box.screen));
}

// The main window and the kit window, as tall as the screen allows: their
// frames, the window manager's bottom edge included, end inside the screen
// in its own pixels, at every scale.
TEST_F(OnXServer, WindowsAsTallAsTheScreenEndInsideItsPixels) {
    Start();
    QDialog* kits = KitWindow();
    ASSERT_NE(kits, nullptr);
    for (QWidget* window : {static_cast<QWidget*>(&form()), static_cast<QWidget*>(kits)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        const OnServer held = SettledOnServer(window);
        EXPECT_TRUE(Inside(held.frame, held.screen));
    }
}

// A window placed by the pattern lands with its frame, not its client area,
// at the point placed: the colours window shown again where it was left (the
// kit window, its ports side by side, is as wide as a small screen and has
// no room to be moved inside it), and a tool window asked past the screen's
// corner with its frame in that corner.
TEST_F(OnXServer, FramesLandWherePlaced) {
    Start();
    Menu("SetColour");
    QWidget* colours = TopLevel(kColours);
    ASSERT_NE(colours, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(colours));
    const OnServer first = SettledOnServer(colours);
    const QPoint left = first.frame.topLeft() + QPoint(40, 0);
    MoveAsUser(colours, left);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return AskServerFor(colours).frame.topLeft() == left; }, 10000));
    const OnServer moved = SettledOnServer(colours);
    EXPECT_TRUE(Near(moved.frame.topLeft(), left, colours)) << "moved";
    colours->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !colours->isVisible(); }, 5000));
    Menu("SetColour");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(colours));
    EXPECT_TRUE(Near(SettledOnServer(colours).frame.topLeft(), moved.frame.topLeft(), colours))
        << "shown again";

    QWidget tool(&form(), Qt::Tool);
    tool.resize(200, 100);
    tool.move(tool.screen()->geometry().bottomRight());
    tool.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tool));
    const OnServer corner = SettledOnServer(&tool);
    EXPECT_TRUE(Near(corner.frame.bottomRight(), corner.screen.bottomRight(), &tool));
}

// A window manager that starts after the windows are shown (or again): it
// frames the main window and the kit window, which were sized and placed
// without knowing a frame, as tall as the screen; once framed, their frames
// end inside the screen.
TEST_F(OnXServer, WindowManagerComesLater) {
    Start();
    QDialog* kits = KitWindow();
    ASSERT_NE(kits, nullptr);
    // The program idle a moment without a manager, as a user's would be.
    QTest::qWait(200);
    const char* folder = std::getenv(XServer::kFolder);
    ASSERT_NE(folder, nullptr);
    WindowManager manager(std::getenv("DISPLAY"), folder);
    ASSERT_TRUE(manager.Ready()) << manager.Problem();
    for (QWidget* window : {static_cast<QWidget*>(&form()), static_cast<QWidget*>(kits)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        const OnServer held = SettledOnServer(window);
        EXPECT_TRUE(held.framed);
        EXPECT_TRUE(Inside(held.frame, held.screen));
    }
}

// File > Print Graphics: the printer dialog opens centred over the main
// window and inside the screen, and stays inside the screen once
// "Options >>" has made it taller, with its buttons in reach. With the file
// name of a usual home folder, and with one too long for the screen's width
// (the dialog then scrolls).
TEST_F(OnXServer, ThePrintDialogOpensCentredAndStaysOnTheScreenWithItsOptions) {
    Start();
    const std::string usual = "/home/user/Documents/Veskworks/VeskVNA2";
    for (const std::string& folder :
         {usual, home.str() + "/a folder whose name is as long as a line of this window"}) {
        SCOPED_TRACE(folder);
        S().paths.UserDataDir = folder;
        bool asked = false, grew = false;
        OnServer owner, opened, grown;
        QPrintDialog* dialog = nullptr;
        auto* timer = new QTimer(&form());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
            dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            timer->stop();
            timer->deleteLater();
            asked = true;
            owner = SettledOnServer(&form());
            opened = SettledOnServer(dialog);
            QAbstractButton* options = nullptr;
            for (auto* b : dialog->findChildren<QPushButton*>())
                if (b->text().remove(QLatin1Char('&')) == QLatin1String("Options >>")) options = b;
            EXPECT_NE(options, nullptr);
            if (options) {
                auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("WindowScroll"));
                const QWidget* grows = scroll ? scroll->widget() : dialog;
                const int before = grows->height();
                options->click();
                grew = QTest::qWaitFor([&] { return grows->height() > before; }, 10000);
                grown = SettledOnServer(dialog);
                // Qt hears of the window manager's last move of the frame a
                // moment after the server has made it (a pixel or two behind
                // on a busy machine): its view is checked once it has caught up.
                const QRect area = dialog->screen()->availableGeometry();
                if (!QTest::qWaitFor([&] { return bool(FitsArea(dialog, area)); }, 5000)) {
                    EXPECT_TRUE(FitsArea(dialog, area));
                }
            }
            dialog->reject();
        });
        timer->start();
        Menu("Printgraphics");
        if (!asked && host.Showed("No printer is available")) GTEST_SKIP() << "no printer";
        ASSERT_TRUE(asked);
        EXPECT_TRUE(grew);
        EXPECT_TRUE(Inside(opened.frame, opened.screen)) << "opened";
        EXPECT_TRUE(CentredOver(opened.frame, owner.frame, opened.screen, &form())) << "opened";
        EXPECT_TRUE(Inside(grown.frame, grown.screen)) << "options";
        if (folder == usual) {
            EXPECT_GT(grown.frame.height(), opened.frame.height());
        }
    }
}

TEST(DesktopOnXServer, ThePrintDialogOpensCentredAndStaysOnTheScreenWithItsOptions) {
    RunOnEveryScreen("OnXServer.ThePrintDialogOpensCentredAndStaysOnTheScreenWithItsOptions");
}

// File > Print Graphics as a user opens it after a sweep, six times: START,
// STOP a moment later (a different moment each time), then the menu. The
// dialog is at its full size and centred before the window manager maps it,
// and stays so: centred over the main window, inside the screen. It used to
// grow once mapped (its file name's box widened a turn of the event loop
// later), and now and then the window manager left it where its smaller
// self was centred, Cancel off the screen.
TEST_F(OnXServer, PrintGraphicsOpensCentredAfterEverySweep) {
    Start();
    for (int open = 1; open <= 6; ++open) {
        SCOPED_TRACE("open " + std::to_string(open));
        QTimer::singleShot(200 + 100 * open, &form(), [this] {
            QTest::mouseClick(Button("StopMeasurement"), Qt::LeftButton);
        });
        QTest::mouseClick(Button("StartMeasurement"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return S().sweepControl.SweepIdle; }, 20000));
        bool asked = false;
        QRect shown, kept;
        OnServer owner, opened;
        auto* timer = new QTimer(&form());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, timer, [&, timer] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            timer->stop();
            timer->deleteLater();
            asked = true;
            shown = dialog->geometry();
            owner = SettledOnServer(&form());
            opened = SettledOnServer(dialog);
            kept = dialog->geometry();
            dialog->reject();
        });
        timer->start();
        Menu("Printgraphics");
        if (!asked && host.Showed("No printer is available")) GTEST_SKIP() << "no printer";
        ASSERT_TRUE(asked);
        // Within a pixel: the window system rounds at a fractional scale.
        EXPECT_TRUE(Near(QPoint(shown.width(), shown.height()), QPoint(kept.width(), kept.height()),
                         &form()))
            << "size";
        EXPECT_TRUE(Near(shown.topLeft(), kept.topLeft(), &form())) << "place";
        EXPECT_TRUE(Inside(opened.frame, opened.screen));
        EXPECT_TRUE(CentredOver(opened.frame, owner.frame, opened.screen, &form()));
    }
}

TEST(DesktopOnXServer, PrintGraphicsOpensCentredAfterEverySweep) {
    RunOnEveryScreen("OnXServer.PrintGraphicsOpensCentredAfterEverySweep");
}

// Windows shown before any window manager runs, one of them closed again
// and one modal: once a manager starts and frames them, the open ones stand
// centred over the main window as they would have opened under it, come back
// there when closed and opened again, and the one closed before opens
// centred too.
TEST_F(OnXServer, WindowsShownBeforeTheWindowManagerArePlacedOnceFramed) {
    Start();
    Menu("UserLabel");
    QWidget* label = TopLevel(kLabelGraphics);
    ASSERT_NE(label, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(label));
    label->close();
    Menu("SetColour");
    QWidget* colours = TopLevel(kColours);
    ASSERT_NE(colours, nullptr);
    QDialog* kits = KitWindow();
    ASSERT_NE(kits, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(colours));
    EXPECT_FALSE(AskServerFor(colours).framed);
    const char* folder = std::getenv(XServer::kFolder);
    ASSERT_NE(folder, nullptr);
    // The manager starts while the P1dB utility, a modal window, is open.
    std::unique_ptr<WindowManager> manager;
    OnServer owner, utility;
    WhenModal(kP1dBForm, [&](QDialog* w) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        EXPECT_FALSE(AskServerFor(w).framed);
        manager = std::make_unique<WindowManager>(std::getenv("DISPLAY"), folder);
        if (manager->Ready()) {
            owner = SettledOnServer(&form());
            utility = SettledOnServer(w);
        }
        w->reject();
    });
    Menu("P1dB");
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->Ready()) << manager->Problem();
    EXPECT_TRUE(owner.framed);
    EXPECT_TRUE(utility.framed);
    EXPECT_TRUE(Inside(utility.frame, utility.screen)) << "P1dB";
    EXPECT_TRUE(CentredOver(utility.frame, owner.frame, utility.screen, &form())) << "P1dB";
    OnServer again;
    WhenModal(kP1dBForm, [&](QDialog* w) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        again = SettledOnServer(w);
        w->reject();
    });
    Menu("P1dB");
    EXPECT_TRUE(Near(again.frame.topLeft(), utility.frame.topLeft(), &form())) << "P1dB again";
    for (QWidget* window : {static_cast<QWidget*>(colours), static_cast<QWidget*>(kits)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        const OnServer framed = SettledOnServer(window);
        EXPECT_TRUE(framed.framed);
        EXPECT_TRUE(Inside(framed.frame, framed.screen));
        EXPECT_TRUE(CentredOver(framed.frame, owner.frame, framed.screen, window));
        window->close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 5000));
        if (window == kits)
            ASSERT_EQ(KitWindow(), kits);
        else
            Menu("SetColour");
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(Near(SettledOnServer(window).frame.topLeft(), framed.frame.topLeft(), window))
            << "shown again";
    }
    Menu("UserLabel");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(label));
    const OnServer reopened = SettledOnServer(label);
    EXPECT_TRUE(CentredOver(reopened.frame, owner.frame, reopened.screen, label))
        << "closed before";
}

TEST(DesktopOnXServer, WindowsShownBeforeTheWindowManagerArePlacedOnceFramed) {
    RunOnEveryScreen("OnXServer.WindowsShownBeforeTheWindowManagerArePlacedOnceFramed", false);
}

TEST(DesktopOnXServer, FramesLandWherePlaced) {
    RunOnEveryScreen("OnXServer.FramesLandWherePlaced");
}

TEST(DesktopOnXServer, WindowManagerComesLater) {
    RunOnEveryScreen("OnXServer.WindowManagerComesLater", false);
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
            [&] { return LabelOnServer(box->findChild<QLabel*>("qt_msgbox_label")); }, 10000);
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

// Whether `widget` shows whole where its window is: no part of it clipped
// by a scroll area or its window's edge.
testing::AssertionResult ShownWhole(QWidget* widget) {
    if (!widget->isVisible()) return testing::AssertionFailure() << "hidden";
    QRect shown = widget->rect();
    for (QWidget* w = widget; !w->isWindow(); w = w->parentWidget())
        shown = shown.translated(w->pos()) & w->parentWidget()->rect();
    if (shown.size() == widget->size()) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << widget->objectName().toStdString() << " shows " << shown.width() << "x"
           << shown.height() << " of " << widget->width() << "x" << widget->height();
}

// Whether every button of `window` is on the screen without scrolling:
// the window's frame inside the screen, each button whole in it.
testing::AssertionResult ButtonsInView(QWidget* window) {
    const OnServer held = SettledOnServer(window);
    if (auto inside = Inside(held.frame, held.screen); !inside) return inside;
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(window) || b->window() != window) continue;
        if (auto whole = ShownWhole(b); !whole)
            return whole << " \"" << b->text().toStdString() << "\"";
    }
    return testing::AssertionSuccess();
}

// Whether status panel `i` shows its text whole: as wide as the text and a
// framed label's indent.
testing::AssertionResult PanelWhole(Form1& form, int i) {
    auto* panel = form.findChild<QLabel*>(QString("Panel%1").arg(i));
    const QFontMetrics m = panel->fontMetrics();
    const int needs =
        m.horizontalAdvance(panel->text()) + m.horizontalAdvance(QLatin1Char('x')) / 2;
    if (panel->contentsRect().width() >= needs && ShownWhole(panel))
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << "Panel" << i << " \"" << panel->text().toStdString() << "\" in "
           << panel->contentsRect().width() << " of " << needs << " px";
}

// The main window as the program opens it, with the demonstration's
// texts: START, STOP and the set-up buttons on the screen without
// scrolling, the graph smaller where the screen has no room for it all;
// the sweep's state whole in the status bar at a level of -12.5 dBm, only
// the serial number and the link cut. So are Start and Print of the P1dB
// and AM to PM utilities, their plots smaller.
TEST_F(OnXServer, EveryButtonIsOnTheScreenWithoutScrolling) {
    Start();
    EXPECT_TRUE(ButtonsInView(&form()));
    auto* scroll = qobject_cast<QScrollArea*>(form().centralWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
    for (const ControlDesign& c : kForm1Controls)
        EXPECT_TRUE(ShownWhole(form().findChild<QWidget*>(c.name))) << c.name;

    form().SetPanelText(4, QStringLiteral("P1 Level: -12.5dBm"));
    for (const char* sweep : {"SWEEP ON", "Sweep Off", "Trig?", "Computing TD"}) {
        SCOPED_TRACE(sweep);
        form().SetPanelText(5, QString::fromLatin1(sweep));
        QApplication::processEvents();
        for (int i = 3; i <= 9; ++i)
            EXPECT_TRUE(PanelWhole(form(), i));
    }

    const std::pair<const char*, const char*> utilities[] = {{"P1dB", kP1dBForm},
                                                             {"AMtoPMConversion", "AMtoPM"}};
    for (const auto& [item, name] : utilities) {
        SCOPED_TRACE(name);
        bool opened = false;
        WhenModal(name, [&](QDialog* w) {
            opened = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            EXPECT_TRUE(ButtonsInView(w));
            for (const char* button : {"Command1", "Command3"})
                EXPECT_TRUE(ShownWhole(Child<QPushButton>(w, button))) << button;
            w->reject();
        });
        Menu(item);
        EXPECT_TRUE(opened);
    }
}

TEST(DesktopOnXServer, EveryButtonIsOnTheScreenWithoutScrolling) {
    RunOnEveryScreen("OnXServer.EveryButtonIsOnTheScreenWithoutScrolling", true, kDesktops);
}

// The status bar as the program opens it: the serial number in its first
// panel, whole where the bar has room for it beside the calibration, level,
// sweep, step, points, bandwidth and averages, which stay whole; where it
// has not (1024x768 in the font half as large again), the link gives way
// first, and the serial number shows at least its first five characters
// before its ellipsis (it was 9 px wide, none of it shown).
TEST_F(OnXServer, TheStatusBarShowsTheSerialNumber) {
    Start();
    QApplication::processEvents();
    auto* serial = form().findChild<QLabel*>(QStringLiteral("Panel1"));
    ASSERT_EQ(serial->text().toStdString(), S().instrumentInfo.SerialText);
    for (int i = 3; i <= 9; ++i)
        EXPECT_TRUE(PanelWhole(form(), i));
    if (PanelWhole(form(), 1)) return;
    const QFontMetrics m = serial->fontMetrics();
    const QString shown = serial->text().left(5) + QChar(0x2026);
    EXPECT_GE(serial->contentsRect().width(),
              m.horizontalAdvance(shown) + m.horizontalAdvance(QLatin1Char('x')) / 2)
        << PanelWhole(form(), 1).message();
    EXPECT_FALSE(PanelWhole(form(), 2)) << "the serial number cut before the link";
}

TEST(DesktopOnXServer, TheStatusBarShowsTheSerialNumber) {
    RunOnEveryScreen("OnXServer.TheStatusBarShowsTheSerialNumber");
}

// Whether `window` needs no scroll bar sideways and shows each label, option
// and tick box whole, and each plot's axes label their ticks whole.
testing::AssertionResult WholeSideways(QWidget* window) {
    if (auto* scroll = window->findChild<QScrollArea*>(QStringLiteral("WindowScroll"));
        scroll && scroll->horizontalScrollBar()->maximum() > 0)
        return testing::AssertionFailure()
               << window->objectName().toStdString() << " scrolls sideways by "
               << scroll->horizontalScrollBar()->maximum() << " px";
    for (QWidget* c : window->findChildren<QWidget*>()) {
        if (!c->isVisibleTo(window)) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(c); label && !label->wordWrap())
            text = label->text();
        else if (qobject_cast<QCheckBox*>(c) || qobject_cast<QRadioButton*>(c))
            text = static_cast<QAbstractButton*>(c)->text();
        if (!text.isEmpty() && c->width() < c->minimumSizeHint().width())
            return testing::AssertionFailure()
                   << window->objectName().toStdString() << ": \"" << text.toStdString() << "\" in "
                   << c->width() << " of " << c->minimumSizeHint().width() << " px";
    }
    for (QChartView* view : window->findChildren<QChartView*>())
        for (QAbstractAxis* axis : view->chart()->axes())
            if (axis->labelsTruncated())
                return testing::AssertionFailure()
                       << window->objectName().toStdString() << ": the plot's "
                       << (axis->orientation() == Qt::Horizontal ? "horizontal" : "vertical")
                       << " axis cuts its labels in " << view->width() << " px";
    return testing::AssertionSuccess();
}

// The windows a user found scrolling both ways at 1024x768 in a font half
// as large again, opened as the user opens them: their frames wrap into
// more rows instead, so that none scrolls sideways or cuts a label, the
// plots label their ticks whole, and the kit window shows Port 2 beside
// Port 1 without scrolling where the screen is 960 pixels wide or more.
TEST_F(OnXServer, WindowsWrapTheirFramesRatherThanScrollSideways) {
    Start();
    const std::pair<const char*, const char*> modal[] = {{"SigGenUtility", kFreqGen2},
                                                         {"P1dB", kP1dBForm},
                                                         {"AMtoPMConversion", "AMtoPM"},
                                                         {"SaveMeasurements", kSaveMeas}};
    for (const auto& [item, name] : modal) {
        SCOPED_TRACE(name);
        bool opened = false;
        WhenModal(name, [&](QDialog* w) {
            opened = true;
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            const OnServer held = SettledOnServer(w);
            EXPECT_TRUE(Inside(held.frame, held.screen));
            EXPECT_TRUE(WholeSideways(w));
            w->reject();
        });
        Menu(item);
        EXPECT_TRUE(opened);
    }
    QDialog* kits = KitWindow();
    ASSERT_NE(kits, nullptr);
    const OnServer held = SettledOnServer(kits);
    EXPECT_TRUE(Inside(held.frame, held.screen));
    EXPECT_TRUE(WholeSideways(kits));
    if (kits->screen()->availableGeometry().width() >= 960) {
        for (const char* port : {"FramePort1", "FramePort2"})
            EXPECT_TRUE(ShownWhole(Child<QGroupBox>(kits, port))) << port;
    }

    // The windows that stay open beside the main window: the kit editor
    // from the kit window's button, Compare Data from its menu once the
    // four displays hold their memories of S11, S21, S12 and S22.
    Click(kits, "Command2");
    const char* params[] = {"", "S11", "S21", "S12", "S22"};
    for (int ch = 1; ch <= 4; ++ch) {
        S().display.Channel[ch].MemParam = params[ch];
        S().display.Channel[ch].MemValid = true;
    }
    Menu("CompareData");
    for (const char* name : {kNewCalKit, kCompareDataForm}) {
        SCOPED_TRACE(name);
        QWidget* w = TopLevel(name);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        const OnServer shown = SettledOnServer(w);
        EXPECT_TRUE(Inside(shown.frame, shown.screen));
        EXPECT_TRUE(WholeSideways(w));
    }
}

TEST(DesktopOnXServer, WindowsWrapTheirFramesRatherThanScrollSideways) {
    RunOnEveryScreen("OnXServer.WindowsWrapTheirFramesRatherThanScrollSideways");
}

// Compare Data's results as a user gets them (the memories filled from the
// live trace, an uncertainty file loaded by its button, Compare): the
// page's last column, "Pass/Fail", stands inside the page without scrolling
// sideways wherever the screen is 960 logical pixels wide or more; on a
// narrower one the page scrolls to it.
TEST_F(OnXServer, CompareDatasPassFailColumnIsOnThePage) {
    Start();
    for (int ch = 1; ch <= 4; ++ch) {
        DisplayRecord& d = S().display.Channel[ch];
        d.MemParam = d.Parameter;
        d.MemValid = true;
    }
    // Each display's own parameter in its memory: S11, S21, S12 and S22.
    Button("SetMemory")->click();
    auto* memory = TopLevel("MemoryPara");
    ASSERT_NE(memory, nullptr);
    Click(memory, "MAllSelect");
    Click(memory, "StoreData");
    Click(memory, "Command1");
    const std::string table = home.File("uncertainty.dat");
    WriteText(table, "[REFLECTION]\n[RANGEDB]\n-200,50\n[FREQ]\n0,9000\n[MAGDB]\n0.5\n"
                     "[PHASE]\n3\n[TRANSMISSION]\n[RANGEDB]\n-200,50\n[FREQ]\n0,9000\n"
                     "[MAGDB]\n0.1\n[PHASE]\n1\n");
    Menu("CompareData");
    QWidget* compare = TopLevel(kCompareDataForm);
    ASSERT_NE(compare, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(compare));
    host.files = {table};
    Click(compare, "Command1");
    Click(compare, "Command3");
    SettledOnServer(compare);
    auto* page = Child<QPlainTextEdit>(compare, "Text1");
    const QString text = page->toPlainText();
    const int at = int(text.indexOf(QStringLiteral("Pass/Fail")));
    ASSERT_GE(at, 0) << text.left(200).toStdString();
    QTextCursor end(page->document());
    end.setPosition(at + 9);
    const int right = page->cursorRect(end).right();
    const OnServer shown = SettledOnServer(compare);
    if (compare->screen()->availableGeometry().width() >= 960) {
        EXPECT_EQ(page->horizontalScrollBar()->value(), 0);
        EXPECT_LE(right, page->viewport()->width()) << "of " << page->viewport()->width() << " px";
        EXPECT_TRUE(Inside(shown.frame, shown.screen));
    } else {
        EXPECT_GT(page->horizontalScrollBar()->maximum(), 0);
    }
    Click(compare, "Command4");
}

TEST(DesktopOnXServer, CompareDatasPassFailColumnIsOnThePage) {
    RunOnEveryScreen("OnXServer.CompareDatasPassFailColumnIsOnThePage");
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

// The first column of `w`'s pixels, from `from` logical pixels on, that
// holds ink (a dark pixel), in the device's pixels; -1 where none does.
int FirstInk(QWidget* w, int from) {
    const QImage image = w->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    for (int x = int(from * ratio); x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qGray(image.pixel(x, y)) < 96) return x;
    return -1;
}

// The demonstration chooser's four options line up: their captions'
// first ink stands in one column (" 1: Attenuator" keeps its blank as its
// text, which showed it a blank to the right of the others).
TEST_F(OnXServer, TheDemoChoicesLineUp) {
    WriteDemoFolder(desktop->services().ProgramFolder() + "/Demo");
    host.answers = {MsgResult::Ignore};
    std::vector<int> inkAt;
    QString first;
    WhenModal(kDemoSelect, [&](QDialog* chooser) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(chooser));
        for (int i = 1; i <= 4; ++i) {
            auto* option = Child<QRadioButton>(chooser, QString("Option%1").arg(i).toLatin1());
            if (i == 1) first = option->text();
            QStyleOptionButton style;
            style.initFrom(option);
            const int from = option->style()
                                 ->subElementRect(QStyle::SE_RadioButtonContents, &style, option)
                                 .left();
            inkAt.push_back(FirstInk(option, from));
        }
        Click(chooser, "Command1");
    });
    ASSERT_EQ(desktop->Start(), StartUpResult::Started);
    EXPECT_EQ(first, " 1: Attenuator");
    ASSERT_EQ(inkAt.size(), 4u);
    // Within a pixel or two: the digits' own shapes begin apart so much.
    for (int i = 1; i < 4; ++i)
        EXPECT_LE(std::abs(inkAt[std::size_t(i)] - inkAt[0]), 2) << "Option" << i + 1;
}

TEST(DesktopOnXServer, TheDemoChoicesLineUp) {
    RunOnEveryScreen("OnXServer.TheDemoChoicesLineUp");
}

// The P1dB utility's results line up: " P1dB (dBm)" (its text keeps its
// blank) starts its ink in the column "Gain (dB)" under it starts in.
TEST_F(OnXServer, ThePowerLabelsLineUp) {
    Start();
    QString text;
    int inkAt[2] = {-1, -1};
    WhenModal(kP1dBForm, [&](QDialog* w) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
        auto* p1dB = Child<QLabel>(w, "Label4");
        text = p1dB->text();
        inkAt[0] = FirstInk(p1dB, 0);
        inkAt[1] = FirstInk(Child<QLabel>(w, "Label6"), 0);
        w->reject();
    });
    Menu("P1dB");
    EXPECT_EQ(text, " P1dB (dBm)");
    EXPECT_GE(inkAt[0], 0);
    // Within a pixel or two: the letters' own shapes begin apart so much.
    EXPECT_LE(std::abs(inkAt[0] - inkAt[1]), 2);
}

TEST(DesktopOnXServer, ThePowerLabelsLineUp) {
    RunOnEveryScreen("OnXServer.ThePowerLabelsLineUp");
}

TEST(DesktopOnXServer, TheDemoChooserTakesItsKeysFromItsChoice) {
    RunOnEveryScreen("OnXServer.TheDemoChooserTakesItsKeysFromItsChoice");
}

// What a file dialog showed while a path was typed into its name box.
struct TypedPath {
    QString title;
    OnServer opened, typed; // before the first key and after the last
    QSize openedSize;
    int widest = 0;       // the dialog's width at its widest meanwhile
    QString held;         // what the name box held after the last key
    bool scrolls = false; // the dialog had to scroll sideways
    QString cutButton;    // a button narrower than its caption, "" where none
};

// A path a user types, longer than a name box shows at once (130
// characters): below a folder that does not exist, so that the dialog only
// completes what is typed.
QString LongTypedPath(const TempDir& home) {
    return QString::fromStdString(home.str()) +
           "/measurements of the bandpass filter after tuning/second batch of the week/"
           "filter 0017.s2p";
}

// The file dialogs a user reported widening as a path was typed, each
// opened as the user opens it: "Select Data File" of Load Measurements,
// File > Save Graphics, File > Save Cal and Status (Save As), File > Load
// Cal and Status (Open), the kit editor's "Save Kit", and the one Qt opens
// itself from the printer dialog of File > Print Graphics. A path typed key
// by key scrolls in the name box: the dialog keeps its size and its place on
// the screen, needs no scroll bar, and its buttons keep their captions whole.
TEST_F(OnXServer, TypingALongPathLeavesEachFileDialogsSize) {
    Start();
    host.realFileDialogs = true;
    const QString path = LongTypedPath(home);
    ASSERT_GT(path.size(), 130);
    const std::pair<const char*, std::function<void()>> openers[] = {
        {"Load Touchstone Data",
         [&] {
             Menu("LoadMeasFile");
             Click(host.Window(kLoadMeas), "Command1");
         }},
        {"Save Graphics", [&] { Menu("SaveGraphics"); }},
        {"Save As", [&] { Menu("SaveCal"); }},
        {"Open", [&] { Menu("LoadCal"); }},
        {"Cal Kit Editor",
         [&] {
             QDialog* kits = KitWindow();
             ASSERT_NE(kits, nullptr);
             Click(kits, "Command2");
             QWidget* editor = TopLevel(kNewCalKit);
             ASSERT_NE(editor, nullptr);
             ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
             Click(editor, "Command2");
         }},
        // File > Print Graphics, the printer dialog's own "..." beside its
        // file's name: a file dialog Qt opens itself.
        {"Print To File ...",
         [&] {
             WhenModalOf<QPrintDialog>([](QPrintDialog* print) {
                 auto* browse = print->findChild<QAbstractButton*>(QStringLiteral("fileBrowser"));
                 EXPECT_NE(browse, nullptr);
                 if (browse) {
                     browse->setEnabled(true);
                     browse->click();
                 }
                 print->reject();
             });
             Menu("Printgraphics");
         }},
    };
    for (const auto& [title, open] : openers) {
        SCOPED_TRACE(title);
        std::optional<TypedPath> seen;
        // Ours and Qt's own: any file dialog, whatever its name.
        WhenModalOf<QFileDialog>([&](QFileDialog* dialog) {
            TypedPath& t = seen.emplace();
            t.title = dialog->windowTitle();
            t.opened = SettledOnServer(dialog);
            t.openedSize = dialog->size();
            t.widest = dialog->width();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                dialog->reject();
                return;
            }
            // Over what the box offers, as the user types.
            name->setFocus();
            name->selectAll();
            for (const QChar c : path) {
                QTest::keyClicks(name, QString(c));
                QCoreApplication::processEvents();
                t.widest = std::max(t.widest, dialog->width());
            }
            t.typed = SettledOnServer(dialog);
            t.widest = std::max(t.widest, dialog->width());
            t.held = name->text();
            if (auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("WindowScroll")))
                t.scrolls = scroll->horizontalScrollBar()->isVisible();
            for (QPushButton* b : dialog->findChildren<QPushButton*>())
                if (b->isVisible() && b->width() < b->minimumSizeHint().width())
                    t.cutButton = b->text();
            dialog->reject();
        });
        open();
        if (!seen && host.Showed("No printer is available")) GTEST_SKIP() << "no printer";
        ASSERT_TRUE(seen.has_value());
        EXPECT_EQ(seen->title.toStdString(), title);
        EXPECT_EQ(seen->held, path);
        EXPECT_EQ(seen->widest, seen->openedSize.width());
        EXPECT_TRUE(Near(QPoint(seen->typed.frame.width(), seen->typed.frame.height()),
                         QPoint(seen->opened.frame.width(), seen->opened.frame.height()), &form()))
            << "size on the screen";
        EXPECT_TRUE(Near(seen->typed.frame.topLeft(), seen->opened.frame.topLeft(), &form()))
            << "place";
        EXPECT_TRUE(Inside(seen->typed.frame, seen->typed.screen));
        EXPECT_FALSE(seen->scrolls);
        EXPECT_EQ(seen->cutButton.toStdString(), "");
    }
}

TEST(DesktopOnXServer, TypingALongPathLeavesEachFileDialogsSize) {
    RunOnEveryScreen("OnXServer.TypingALongPathLeavesEachFileDialogsSize");
}

// What a dialog showed while a text was typed into one of its boxes and
// taken: its size and place on the server before and after, its width at
// its widest meanwhile, what the box held, and its Close button's place.
struct TypedText {
    OnServer opened, typed;
    QSize openedSize;
    int widest = 0;
    QString held;
    QRect closeOnScreen; // in the server's pixels
};

// Types `text` key by key into `box` of `dialog` over what it holds, then
// runs `take` (the dialog's own button that takes it), noting what
// TypedText says.
TypedText TypeIntoDialog(QWidget* dialog, QLineEdit* box, const QString& text,
                         const std::function<void()>& take, const char* close) {
    TypedText t;
    t.opened = SettledOnServer(dialog);
    t.openedSize = dialog->size();
    t.widest = dialog->width();
    box->setFocus();
    box->selectAll();
    for (const QChar c : text) {
        QTest::keyClicks(box, QString(c));
        QCoreApplication::processEvents();
        t.widest = std::max(t.widest, dialog->width());
    }
    take();
    QCoreApplication::processEvents();
    t.widest = std::max(t.widest, dialog->width());
    t.typed = SettledOnServer(dialog);
    t.widest = std::max(t.widest, dialog->width());
    t.held = box->text();
    if (auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(close))) {
        const qreal ratio = dialog->devicePixelRatioF();
        t.closeOnScreen =
            QRect(t.typed.client.topLeft() +
                      (QPointF(button->mapTo(dialog, QPoint(0, 0))) * ratio).toPoint(),
                  (QSizeF(button->size()) * ratio).toSize());
    }
    return t;
}

// The print dialog's "Output file" box of File > Print Graphics and the
// label box of File > Add Graphics Label, a long text typed into each: the
// dialog keeps its size and place (the box scrolls its text) and its Close
// stays on the screen; the label is taken by Add and shown in the preview.
TEST_F(OnXServer, TypingALongTextLeavesThePrintAndLabelDialogsSize) {
    Start();
    const QString path = LongTypedPath(home);
    const QString label = QStringLiteral("Bandpass filter BPF-1000 unit 7, after tuning, "
                                         "second batch of the week, 25 C");
    ASSERT_GE(label.size(), 70);
    const auto check = [&](const TypedText& t, const QString& typed) {
        EXPECT_EQ(t.held, typed);
        EXPECT_EQ(t.widest, t.openedSize.width());
        EXPECT_TRUE(Near(QPoint(t.typed.frame.width(), t.typed.frame.height()),
                         QPoint(t.opened.frame.width(), t.opened.frame.height()), &form()))
            << "size on the screen";
        EXPECT_TRUE(Near(t.typed.frame.topLeft(), t.opened.frame.topLeft(), &form())) << "place";
        EXPECT_TRUE(Inside(t.typed.frame, t.typed.screen));
        EXPECT_TRUE(Inside(t.closeOnScreen, t.typed.screen)) << "Close";
    };

    std::optional<TypedText> printed;
    WhenModalOf<QPrintDialog>([&](QPrintDialog* print) {
        auto* file = print->findChild<QLineEdit*>(QStringLiteral("filename"));
        EXPECT_NE(file, nullptr);
        if (file) {
            file->setEnabled(true);
            printed = TypeIntoDialog(print, file, path, [] {}, "");
        }
        print->reject();
    });
    Menu("Printgraphics");
    if (!printed && host.Showed("No printer is available")) GTEST_SKIP() << "no printer";
    {
        SCOPED_TRACE("Print Graphics");
        ASSERT_TRUE(printed.has_value());
        printed->closeOnScreen = printed->typed.frame; // its buttons are its own
        check(*printed, path);
    }

    SCOPED_TRACE("Add Graphics Label");
    Menu("UserLabel");
    QWidget* labels = TopLevel(kLabelGraphics);
    ASSERT_NE(labels, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(labels));
    auto* list = Child<QComboBox>(labels, "LabList");
    ASSERT_NE(list, nullptr);
    ASSERT_NE(list->lineEdit(), nullptr);
    const TypedText added = TypeIntoDialog(
        labels, list->lineEdit(), label, [&] { Click(labels, "Command1"); }, "Command2");
    EXPECT_TRUE(Child<QLineEdit>(labels, "Text1")->text().contains(label));
    TypedText shown = added;
    shown.held = list->currentText();
    check(shown, label);
    Click(labels, "Command2");
}

TEST(DesktopOnXServer, TypingALongTextLeavesThePrintAndLabelDialogsSize) {
    RunOnEveryScreen("OnXServer.TypingALongTextLeavesThePrintAndLabelDialogsSize");
}

// The set-ups a user tried the demonstration's calibration and time domain
// on.
const Screen kCalibrationSetUps[] = {
    {"1024x768, font 1.5x", 1024, 768, {{"QT_FONT_DPI", "144"}}},
    {"1024x768", 1024, 768, {}},
    {"1920x1080 at 150 %", 1920, 1080, {{"QT_SCALE_FACTOR", "1.5"}}},
    {"3840x2160 at 200 %", 3840, 2160, {{"QT_SCALE_FACTOR", "2"}}},
};

// Whether the word-wrapped `label` shows all its lines: whole where its
// window is, and as tall as its text needs at its width.
testing::AssertionResult WrappedWhole(QLabel* label) {
    if (auto whole = ShownWhole(label); !whole) return whole;
    const int needs = label->heightForWidth(label->width());
    if (label->height() >= needs) return testing::AssertionSuccess();
    return testing::AssertionFailure() << label->objectName().toStdString() << " is "
                                       << label->height() << " px tall of " << needs;
}

// The demonstration's calibration window and Time Domain Options as a user
// opens them: inside the screen, nothing cut sideways, every button whole
// without scrolling, and the calibration window's demo note whole among
// the step buttons, so that it stays in sight while they are clicked.
TEST_F(OnXServer, TheDemoCalibrationAndTimeDomainWindowsAreWhole) {
    // The program's own calibration window, not the fixture's stand-in.
    desktop.reset();
    OpenDesktop(nullptr);
    Start();
    bool opened = false;
    WhenModal(kCalibration, [&](QDialog* cal) {
        opened = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(cal));
        EXPECT_TRUE(ButtonsInView(cal));
        EXPECT_TRUE(WholeSideways(cal));
        EXPECT_TRUE(FieldsWhole(cal));
        EXPECT_TRUE(WrappedWhole(Child<QLabel>(cal, "DemoNote")));
        Click(cal, "Cls_Cal");
    });
    Click(&form(), "SetCal");
    EXPECT_TRUE(opened);

    Click(&form(), "SetDomain");
    QWidget* tdr = TopLevel(kTdrOpts);
    ASSERT_NE(tdr, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tdr));
    EXPECT_TRUE(ButtonsInView(tdr));
    EXPECT_TRUE(WholeSideways(tdr));
    EXPECT_TRUE(FieldsWhole(tdr));
}

TEST(DesktopOnXServer, TheDemoCalibrationAndTimeDomainWindowsAreWhole) {
    RunOnEveryScreen("OnXServer.TheDemoCalibrationAndTimeDomainWindowsAreWhole", true,
                     kCalibrationSetUps);
}

// A server or window manager that ends while the other starts fails the
// start at once, naming which ended and how, with the end of its log:
// stand-ins for Xvfb and openbox on PATH, so this runs wherever a shell is.
TEST(XServerStart, AServerOrManagerThatEndsFailsAtOnceWithItsLog) {
    struct Case {
        const char* what;
        const char* xvfb;    // the stand-in's lines after it gives its number
        const char* openbox; // the stand-in's lines
        const char* problem; // what Problem() says
        const char* log;     // the log's line it shows
    };
    const Case cases[] = {
        {"the window manager ends", "exec sleep 600", "echo 'openbox: cannot open display'\nexit 3",
         "openbox ended with status 3", "openbox: cannot open display"},
        {"the server ends", "echo 'Fatal server error: no screens'\nexit 1", "exec sleep 600",
         "Xvfb ended with status 1 while openbox started", "Fatal server error: no screens"},
    };
    const char* path = std::getenv("PATH");
    const std::string oldPath = path ? path : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir bin;
        const auto script = [&](const std::string& name, const std::string& body) {
            std::ofstream(bin.File(name)) << "#!/bin/sh\n" << body << "\n";
            std::filesystem::permissions(bin.File(name), std::filesystem::perms::owner_all);
        };
        // Xvfb gives its display number on the descriptor after -displayfd.
        script("Xvfb", std::string("eval \"echo 99 >&$2\"\n") + c.xvfb);
        script("openbox", c.openbox);
        ::setenv("PATH", (bin.str() + ":" + oldPath).c_str(), 1);
        std::string problem;
        bool ready = true, installed = false;
        {
            XServer server(640, 480);
            ready = server.Ready();
            installed = server.Installed();
            problem = server.Problem();
        }
        ::setenv("PATH", oldPath.c_str(), 1);
        EXPECT_FALSE(ready);
        EXPECT_TRUE(installed);
        EXPECT_THAT(problem, ::testing::HasSubstr(c.problem));
        EXPECT_THAT(problem, ::testing::HasSubstr(c.log));
    }
}

} // namespace
} // namespace vesk::test

int main(int argc, char** argv) {
    return vesk::test::RunXServerTests(argc, argv, "OnXServer");
}
