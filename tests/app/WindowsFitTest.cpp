// Every window the program shows fits the screens it is meant for (the
// available area of 1024x768 and of 1280x800), so each of its buttons can be
// reached; and a window shown again comes back where it was left.
#include "DesktopTestSupport.h"

#include "app/RunControl.h"
#include "support/WindowFit.h"

#include <QApplication>

namespace vesk::test {
namespace {

// The program's windows by name: the named windows, the message windows and
// the demonstration chooser.
const char* const kWindows[] = {
    "Calibration",       "CalKitForm",
    "NewCalKit",         "MatchCal",
    "ShortCal",          "OpenCal",
    "ThruCalForm",       "TDR_Freq_settings",
    "EnhancePara",       "DisplayPara",
    "MemoryPara",        "MarkersSet",
    "NewLimitsSet",      "TDR_Opts",
    "AdjMarkers",        "SaveMeas",
    "LoadMeas",          "CompareDataForm",
    "P1dBForm",          "AMtoPM",
    "FreqGen",           "FreqGen2",
    "HardwareInfo",      "DiagnosticsTests",
    "EepromBk",          "EepromRest",
    "Colours",           "LabelGraphics",
    "EEPROMdata",        "DemoSelect",
    kUpdatingWindow,     kUpdating2Window,
    kShuttingDownWindow, "Stopping the current sweep - please wait",
};

TEST_F(DesktopFixture, EveryWindowFitsTheSmallScreensWithEachButtonInReach) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    for (const QRect area : {QRect(0, 0, 1024, 768), QRect(0, 0, 1280, 800)}) {
        ScopedArea scoped(area);
        for (const char* name : kWindows) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(area.width()));
            QWidget* w = TopLevel(name);
            ASSERT_NE(w, nullptr);
            // Shown modeless here: a modal window's own loop would hold the test.
            const Qt::WindowModality modality = w->windowModality();
            w->setWindowModality(Qt::NonModal);
            w->show();
            EXPECT_TRUE(FitsArea(w, area));
            w->hide();
            w->setWindowModality(modality);
        }
    }
}

TEST_F(DesktopFixture, AWindowOverTheScreensEdgeIsMovedInside) {
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    const QRect area(0, 0, 1024, 768);
    ScopedArea scoped(area);
    QWidget* w = TopLevel("CalKitForm");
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

} // namespace
} // namespace vesk::test
