// The signal generator utility window in the desktop program: opened from
// its menu item, driven by its controls against the virtual instrument.

#include "SigGenUiSupport.h"

#include "core/SigGenWindowNames.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/PlanUpload.h"
#include "siggen/SigGenState.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>

#include <gmock/gmock.h>

#include <fstream>

namespace vesk::test {
namespace {

class FreqGen2WindowTest : public SigGenUiFixture {
protected:
    // Moves the clock five units before syncing so that commands which get no reply have run, then
    // keeps only the logged commands that begin with prefix. rfind(prefix, 0) == 0 is a
    // starts-with test.
    std::vector<std::string> Sent(const std::string& prefix) {
        clock.Advance(5);
        vi.Sync();
        std::vector<std::string> out;
        for (const std::string& c : vi.CommandLog())
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }
    // Reads the text of the status label named by name, such as "Panel1" or "Panel2".
    static QString Panel(QWidget* w, const char* name) { return Child<QLabel>(w, name)->text(); }
};

TEST_F(FreqGen2WindowTest, EveryModeRunsFromTheWindowAndCloseRestoresTheMainPlan) {
    auto& p = S().sweepPlan;
    p.StartFreq = 10e6;
    p.StepFreq = 10e6;
    p.NumPoints = 101;
    ASSERT_TRUE(LoadFreqSweep(S()));
    // Taken after the main plan loads, so the end of the test can check that Close puts the same
    // frequencies back in the instrument.
    const auto mainPlan = vi.PlanFrequencies();
    const std::string planFile = home.File("levels.dat");
    // A level sweep plan at 1500 MHz with a 60 us dwell and three entries: 0, -3 and -6 dBm.
    std::ofstream(planFile) << "[LEVELSWEEP]\n[FREQUENCY]\n1500\n[DWELL]\n60\n[PLAN]\n1 0\n2 -3\n"
                               "3 -6\n";
    // Clears the logs so that Sent sees only the commands the window sends.
    vi.ClearLogs();

    // This body drives the window that the Menu("SigGenUtility") call further down opens.
    WhenModal(kFreqGen2, [&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Signal generator utility");
        EXPECT_EQ(Panel(w, "Panel1"), "Status: CW");
        // CW at a frequency and level.
        Type(w, "Text1", "2400");
        Type(w, "Text5", "-6");
        Click(w, "Command1");
        // Set reformats the frequency box to five decimals.
        EXPECT_EQ(Child<QLineEdit>(w, "Text1")->text(), "2400.00000");
        // Moving the clock and syncing lets the CW point reach the instrument's status before it
        // is read.
        clock.Advance(1);
        vi.Sync();
        ASSERT_TRUE(vi.Status().current.has_value());
        EXPECT_NEAR(vi.Status().current->point.rfHz, 2.4e9, 1.0);
        EXPECT_NEAR(vi.Status().current->point.levelDbm, -6, 0.25);

        // A frequency sweep: its Stop caption turns bold.
        Type(w, "Text8", "1000");
        Type(w, "Text9", "1100");
        Type(w, "Text10", "10");
        Click(w, "Command11");
        EXPECT_EQ(Panel(w, "Panel1"), "Status: Freq sweep");
        EXPECT_TRUE(Child<QPushButton>(w, "Command12")->font().bold());
        ASSERT_EQ(Sent("YB").size(), 1u);
        // 11 entries, from 1000 to 1100 MHz in steps of 10 MHz.
        EXPECT_EQ(Sent("YB").back(), CmdFrequencyList(1024, 11, 74));

        // AM from its option; then the trigger options mirror each other.
        Child<QRadioButton>(w, "Option11")->click();
        EXPECT_EQ(Panel(w, "Panel1"), "Status: AM 400Hz");
        EXPECT_TRUE(Child<QRadioButton>(w, "Option11")->isChecked());
        Child<QRadioButton>(w, "Option5")->click();
        EXPECT_TRUE(Child<QRadioButton>(w, "Option8")->isChecked());
        EXPECT_EQ(Panel(w, "Panel2"), "Trig: Ext +edge");
        // Returns to free run, so after Close the instrument's trigger mode should read 0.
        Child<QRadioButton>(w, "Option4")->click();

        // A level sweep from a plan file.
        host.files = {planFile};
        Child<QCheckBox>(w, "Check2")->click();
        EXPECT_TRUE(Child<QCheckBox>(w, "Check2")->isChecked());
        // The stop box shows the plan's last level and stays disabled while the plan is loaded.
        // The set frequency box takes the plan's 1500 MHz.
        EXPECT_EQ(Child<QLineEdit>(w, "Text21")->text(), "-6.0");
        EXPECT_FALSE(Child<QLineEdit>(w, "Text21")->isEnabled());
        EXPECT_EQ(Child<QLineEdit>(w, "Text1")->text(), "1500.0000");
        Click(w, "Command19");
        // Three entries. 34 is the plan's 60 us dwell less 26, the same offset the utility tests
        // show for level lists.
        EXPECT_EQ(Sent("X").back(), CmdLevelList(1024, 3, 34));
        EXPECT_EQ(Panel(w, "Panel1"), "Status: Level sweep");

        // The phase hop, then Close.
        Click(w, "Command15");
        EXPECT_EQ(Panel(w, "Panel1"), "Status: Phase hop");
        Click(w, "Command16");
        Click(w, "Command10");
    });
    Menu("SigGenUtility");
    // After Close, the main plan is loaded again with the same frequencies, the trigger is back at
    // free run and the generator is no longer marked active.
    EXPECT_FALSE(Window(kFreqGen2)->isVisible());
    EXPECT_TRUE(S().sweepPlan.SweepLoaded);
    EXPECT_EQ(vi.PlanFrequencies(), mainPlan);
    EXPECT_EQ(vi.Status().triggerMode, 0);
    EXPECT_FALSE(S().sweepControl.SigGenActive);

    // The item sits after "Signal Generator" and refuses while a sweep runs.
    const auto actions = form().findChild<QMenu*>("Utilities")->actions();
    const int at = actions.indexOf(form().findChild<QAction*>("SigGen"));
    EXPECT_EQ(actions.value(at + 1)->iconText(), "Signal Generator Utility");
    // A sweep that is not idle makes the menu item refuse with a box, and the window does not
    // open.
    S().sweepControl.SweepIdle = false;
    Menu("SigGenUtility");
    EXPECT_EQ(host.shown.back().text, "Stop Sweep First");
    EXPECT_EQ(host.shown.back().caption, "Signal Generator");
}

TEST_F(FreqGen2WindowTest, TheCloseBoxStopsTheModulationAndKeepsTheWindowsState) {
    WhenModal(kFreqGen2, [](QWidget* w) {
        Type(w, "Text1", "1000");
        // Option2 is FM at 400 Hz.
        Child<QRadioButton>(w, "Option2")->click(); // FM 400 Hz
        EXPECT_EQ(Child<QLabel>(w, "Panel1")->text(), "Status: FM 400Hz");
        // Closing through the window itself, not through its Close button.
        w->close();
    });
    Menu("SigGenUtility");
    EXPECT_FALSE(Window(kFreqGen2)->isVisible());
    const auto& st = S().sigGen.FreqGen2;
    EXPECT_FALSE(st.state.ModulationOn);
    // Option index 1 is "FM Off", which closing selects.
    EXPECT_TRUE(st.Option.at(1));
    EXPECT_EQ(st.Text.at(1), "1000.00000"); // still loaded: its boxes kept
    const auto ya = Sent("YA");
    ASSERT_FALSE(ya.empty());
    // The last "YA" command switches list mode off.
    EXPECT_EQ(ya.back(), CmdSweepOption(0));
}

} // namespace
} // namespace vesk::test
