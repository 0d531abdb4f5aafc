// A screen reader's questions while a sweep runs with memory maths on. Its
// queries reach the program as events that the sweep's yields deliver, one
// question at a time, the way the accessibility bus hands them over: a
// question waits for the next yield of the loop, so a loop that yields
// seldom freezes the reader while the window still paints.
#include "DesktopTestSupport.h"

#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"

#include <QAccessible>
#include <QCheckBox>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace vesk::test {
namespace {

// What a reader asks of the window list: every window's name, role, state
// and the number of its children.
int AskWindowList() {
    QAccessibleInterface* app = QAccessible::queryAccessibleInterface(qApp);
    int asked = 0;
    for (int i = 0; i < app->childCount(); ++i)
        if (QAccessibleInterface* window = app->child(i)) {
            (void)window->text(QAccessible::Name);
            (void)window->role();
            (void)window->state();
            asked += 1 + window->childCount();
        }
    return asked;
}

TEST_F(DesktopFixture, AScreenReaderIsAnsweredWhileAMemoryMathSweepRuns) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    // The demonstration's recorded points arrive as the program's clock runs.
    host.onDoEvents = [this] { clock.Advance(1); };

    // Data to memory (every channel, Subtract), then Mem Math.
    const auto stopAtEndOfSweep = [this] {
        int last = 0;
        host.onDoEvents = [this, last]() mutable {
            clock.Advance(1);
            const int k = S().sweepControl.PointIndex;
            if (k == S().sweepPlan.NumPoints && last != k) Button("StopMeasurement")->click();
            last = k;
        };
    };
    stopAtEndOfSweep();
    Button("StartMeasurement")->click();
    Button("SetMemory")->click();
    QWidget* memory = TopLevel("MemoryPara");
    ASSERT_NE(memory, nullptr);
    Click(memory, "MAllSelect");
    Click(memory, "SubtractSelect");
    Click(memory, "StoreData");
    Click(memory, "Command1");
    Button("MemMathButton")->click();
    ASSERT_EQ(S().display.DisplayMode, "Memory+");
    ASSERT_TRUE(S().display.Channel[1].MemValid);

    // The reader asks while the sweeps run and STOP is pressed after its
    // last answer; each question waits for its answer at most a second.
    host.onDoEvents = [this] { clock.Advance(1); };
    constexpr int kQuestions = 100;
    int late = 0, asked = 0;
    std::atomic<bool> done = false;
    int whileSweeping = 0; // counted on the program's thread
    QObject receiver;
    std::thread reader([&] {
        for (int q = 0; q < kQuestions; ++q) {
            auto answered = std::make_shared<std::promise<int>>();
            std::future<int> answer = answered->get_future();
            QMetaObject::invokeMethod(
                &receiver,
                [this, answered, &whileSweeping] {
                    if (S().sweepControl.SweepRunning) ++whileSweeping;
                    answered->set_value(AskWindowList());
                },
                Qt::QueuedConnection);
            if (answer.wait_for(std::chrono::seconds(1)) != std::future_status::ready) ++late;
            asked = answer.get();
        }
        QMetaObject::invokeMethod(
            &receiver, [this] { Button("StopMeasurement")->click(); }, Qt::QueuedConnection);
        done = true;
    });
    Button("StartMeasurement")->click();
    // Should the sweeps end first, the questions left are answered here.
    while (!done)
        QCoreApplication::processEvents();
    reader.join();
    EXPECT_EQ(late, 0) << "questions answered after more than a second";
    EXPECT_GT(asked, 0);
    EXPECT_EQ(whileSweeping, kQuestions) << "questions answered with the sweep stopped";
}

} // namespace
} // namespace vesk::test
