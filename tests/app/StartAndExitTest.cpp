// What a user sees as the program starts and ends: the main window painted
// before the instrument's long initialisation, the "Initialising" window
// painted over it, and a way out (Abort, Exit) that writes its files and
// waits for nothing.
#include "DesktopTestSupport.h"

#include "app/Logs.h"
#include "app/RunControl.h"
#include "core/WindowNames.h"

#include <QEvent>

namespace vesk::test {
namespace {

// The first painting of the main window and of the "Initialising" window,
// and what the second showed when it was first painted.
struct FirstPaints : QObject {
    QWidget* form = nullptr;
    ManualClock* clock = nullptr;
    bool formPainted = false, progressPainted = false;
    bool formPaintedBeforeProgress = false;
    std::int64_t progressPaintedAtMs = -1;
    QRect progressFrame, formFrame;

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(watched);
        if (w == form) formPainted = true;
        if (w->objectName() == kEepromData && !progressPainted) {
            progressPainted = true;
            formPaintedBeforeProgress = formPainted;
            progressPaintedAtMs = clock->NowMs();
            progressFrame = QRect(w->pos(), w->size() + FrameExtra(w));
            formFrame = form->frameGeometry();
        }
        return false;
    }
};

TEST_F(DesktopFixture, TheInitialisingWindowIsPaintedCentredOverThePaintedMainWindow) {
    FirstPaints paints;
    paints.form = &form();
    paints.clock = &clock;
    QApplication::instance()->installEventFilter(&paints);
    const std::int64_t startMs = clock.NowMs();
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    QApplication::instance()->removeEventFilter(&paints);

    ASSERT_TRUE(paints.progressPainted);
    EXPECT_TRUE(paints.formPaintedBeforeProgress);
    // Painted as it was shown, before the half-second settling wait and the
    // factory data that follow (the start-up takes longer than both).
    EXPECT_LT(paints.progressPaintedAtMs, clock.NowMs() - 500);
    EXPECT_GT(paints.progressPaintedAtMs, startMs);
    const QPoint offCentre = paints.progressFrame.center() - paints.formFrame.center();
    EXPECT_LE(offCentre.manhattanLength(), 2)
        << offCentre.x() << "," << offCentre.y() << " from the main window's centre";
}

// The ways out run no timed wait of their own (the clock stands still) and
// have written their files when they ask the program to end.
TEST_F(DesktopFixture, AbortAtTheStartEndsWithoutWaiting) {
    host.answers = {MsgResult::Abort};
    const std::int64_t before = clock.NowMs();
    EXPECT_EQ(desktop->Start(), StartUpResult::Ended);
    EXPECT_TRUE(host.Ending());
    EXPECT_EQ(clock.NowMs(), before);
}

TEST_F(DesktopFixture, ExitEndsWithoutWaitingWithItsLogLineWritten) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    const std::string log = DiagnosticLogName(S());
    const std::string before = ReadText(log);
    const std::int64_t beforeMs = clock.NowMs();
    host.answers = {MsgResult::Yes}; // "Close Program and Exit?"
    Menu("Exit");
    EXPECT_TRUE(host.Showed("Close Program and Exit?"));
    EXPECT_TRUE(host.Ending());
    EXPECT_EQ(clock.NowMs(), beforeMs);
    const std::string after = ReadText(log);
    ASSERT_GT(after.size(), before.size());
    EXPECT_NE(after.find("Shut down. Sweep Off. ", before.size()), std::string::npos);
}

// The demonstration chooser opens with the keyboard's focus on the choice it
// holds, so that the arrow keys move on from it and Space keeps it.
TEST_F(DesktopFixture, TheDemoChooserStartsWithTheFocusOnItsChoice) {
    WriteDemoFolder(desktop->services().ProgramFolder() + "/Demo");
    host.answers = {MsgResult::Ignore};
    QString focused;
    WhenModal(kDemoSelect, [&](QDialog* chooser) {
        EXPECT_TRUE(Child<QRadioButton>(chooser, "Option2")->isChecked());
        if (QWidget* focus = chooser->focusWidget()) focused = focus->objectName();
        Click(chooser, "Command1");
    });
    ASSERT_EQ(desktop->Start(), StartUpResult::Started);
    EXPECT_EQ(focused, "Option2");
}

} // namespace
} // namespace vesk::test
