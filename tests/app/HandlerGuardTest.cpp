// The one guard around every window event handler of the desktop program:
// a run-time error raised by a button, menu or timer handler is told in the
// host's box and the program runs on. This program makes the application
// object the desktop program makes, so it has its own main().

#include "app/ui/DesktopApplication.h"
#include "core/Errors.h"
#include "support/FakeHost.h"
#include "support/Skips.h"

#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gmock/gmock.h>

#include <stdexcept>

namespace vesk::test {
namespace {

DesktopApplication& App() {
    return *static_cast<DesktopApplication*>(QCoreApplication::instance());
}

class HandlerGuard : public ::testing::Test {
protected:
    HandlerGuard() { App().ShowErrorsThrough(&host); }
    ~HandlerGuard() override { App().ShowErrorsThrough(nullptr); }

    std::vector<std::pair<std::string, std::string>> Boxes() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const FakeHost::Shown& m : host.messages) {
            EXPECT_EQ(m.buttons, MsgButtons::OK);
            EXPECT_EQ(m.icon, MsgIcon::Exclamation);
            out.emplace_back(m.text, m.caption);
        }
        return out;
    }

    FakeHost host;
};

using Box = std::pair<std::string, std::string>;
using ::testing::ElementsAre;

TEST_F(HandlerGuard, AButtonsErrorIsToldWithItsWindowsCaptionAndTheWindowWorksOn) {
    QDialog window;
    window.setWindowTitle("Signal generator utility");
    auto* layout = new QVBoxLayout(&window);
    auto* start = new QPushButton("Start", &window);
    auto* stop = new QPushButton("Stop", &window);
    layout->addWidget(start);
    layout->addWidget(stop);
    int stops = 0;
    QObject::connect(start, &QPushButton::clicked,
                     [] { throw RuntimeError::Overflow("StoreByte"); });
    QObject::connect(stop, &QPushButton::clicked, [&] { ++stops; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(start, Qt::LeftButton);
    EXPECT_THAT(Boxes(), ElementsAre(Box{"Overflow", "Signal generator utility"}));
    EXPECT_FALSE(start->isDown());
    // The same button fails the same way again, and the others still act.
    QTest::mouseClick(start, Qt::LeftButton);
    QTest::keyClick(stop, Qt::Key_Space);
    EXPECT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(stops, 1);
}

TEST_F(HandlerGuard, MenuAndTimerErrorsAreToldToo) {
    QMainWindow main;
    main.setWindowTitle("VeskVNA 2");
    QMenu* file = main.menuBar()->addMenu("File");
    QAction* save = file->addAction("Save");
    QObject::connect(save, &QAction::triggered, [] { throw std::runtime_error("Disk full"); });
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    file->popup(main.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(file));
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(save).center());
    // A timer belongs to no window: the box shows the program's title.
    QTimer::singleShot(0, [] { throw RuntimeError::DivisionByZero("Timer1"); });
    QCoreApplication::processEvents();
    EXPECT_THAT(Boxes(), ElementsAre(Box{"Disk full", "VeskVNA 2"}, Box{"Division by zero", ""}));
}

} // namespace
} // namespace vesk::test

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    vesk::DesktopApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return vesk::test::ExitCodeOf(RUN_ALL_TESTS());
}
