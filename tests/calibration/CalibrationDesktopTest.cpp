// The calibration windows in the desktop program (offscreen), against the
// virtual instrument: opened from "Sweep and Calibration", driven by their
// object names, every calibration type measured and applied, and the
// program's calibration then checked against the instrument's truth.

#include "app/SimDesktopSupport.h"

#include "app/FileCommands.h"
#include "app/Logs.h"
#include "app/RunControl.h"
#include "calibration/CalWindow.h"
#include "calibration/CalibrationStore.h"
#include "calibration/KitFile.h"
#include "core/CalibrationWindowNames.h"
#include "core/SetupWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "core/saveload/FileErrors.h"
#include "graph/Graph.h"
#include "graph/GraphTestSupport.h"
#include "session/WindowStates.h"
#include "sim/VirtualInstrument.h"
#include "support/HandEdited.h"
#include "support/WindowFit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <iterator>

namespace vesk::test {
namespace {

using cd = std::complex<double>;

// The instrument's noise at the default IF bandwidth is about 1e-4 on a
// ratio; a wrong model or a mixed-up array errs by 1e-2 and more.
constexpr double kTolerance = 1e-3;

class CalibrationDesktop : public SimDesktopFixture {
protected:
    sim::KitStandardParams kit = sim::DefaultKit();

    // Sets a box's text at once, as a paste does.
    static void Paste(QWidget* w, const char* name, const QString& text) {
        auto* e = Child<QLineEdit>(w, name);
        e->setText(text);
        emit e->textEdited(text);
    }

    // Opens the calibration window from the main window, runs `drive` in it
    // and leaves it by Close should the drive not have hidden it.
    void InCalibrationWindow(std::function<void(QDialog*)> drive) {
        bool ran = false;
        WhenModal(kCalibration, [&](QDialog* cal) {
            ran = true;
            drive(cal);
            if (cal->isVisible()) Click(cal, "Cls_Cal");
        });
        Click(&form(), "SetCal");
        EXPECT_TRUE(ran);
    }

    sim::OnePortPtr Load() { return sim::KitLoad(0.0); }
    sim::OnePortPtr Short() { return sim::KitShort(kit); }
    sim::OnePortPtr Open() { return sim::KitOpen(kit); }

    void Step(QDialog* cal, const char* button, sim::DutPtr dut) {
        vi.SetDut(std::move(dut));
        Click(cal, button);
    }
    // The insertable type's four steps and Apply Cal.
    void Insertable(QDialog* cal) {
        Click(cal, "Option5");
        Step(cal, "M_Cal", sim::Connect(Load(), Load()));
        Step(cal, "S_Cal", sim::Connect(Short(), Short()));
        Step(cal, "O_Cal", sim::Connect(Open(), Open()));
        Step(cal, "Thru_Cal", sim::Thru());
        Click(cal, "App_Cal");
    }
    // A step window: both pairs measured, then Close.
    void PairStep(QDialog* cal, const char* button, const char* window, sim::DutPtr first,
                  sim::DutPtr second) {
        WhenModal(window, [=, this](QDialog* w) {
            vi.SetDut(first);
            Click(w, "Command1");
            vi.SetDut(second);
            Click(w, "Command2");
            Click(w, "Command3");
        });
        Click(cal, button);
    }

    double Worst(const std::function<double(const sim::TwelveTerm&, int)>& error) {
        const SweepPlan& p = S().sweepPlan;
        double worst = 0;
        for (int k = 0; k < p.NumPoints; ++k)
            worst = std::max(worst, error(vi.TwelveTermTruthAt(p.StartFreq + k * p.StepFreq), k));
        return worst;
    }
    double PortOneError() {
        const ErrorTermSet& e = S().errorTerms;
        return Worst([&](const sim::TwelveTerm& t, int k) {
            return std::max({std::abs(t.Edf - cd(e.EdfRe[k], e.EdfIm[k])),
                             std::abs(t.Esf - cd(e.EsfRe[k], e.EsfIm[k])),
                             std::abs(t.Erf - cd(e.ErfRe[k], e.ErfIm[k]))});
        });
    }
    double TwoPortError() {
        const ErrorTermSet& e = S().errorTerms;
        return std::max(PortOneError(), Worst([&](const sim::TwelveTerm& t, int k) {
                            return std::max({std::abs(t.Edr - cd(e.EdrRe[k], e.EdrIm[k])),
                                             std::abs(t.Esr - cd(e.EsrRe[k], e.EsrIm[k])),
                                             std::abs(t.Err - cd(e.ErrRe[k], e.ErrIm[k])),
                                             std::abs(t.Etf - cd(e.EtfRe[k], e.EtfIm[k])),
                                             std::abs(t.Etr - cd(e.EtrRe[k], e.EtrIm[k]))});
                        }));
    }

    // A device measured with START until STOP, once the loop's point counter
    // has run through a whole sweep, corrected with the calibration in force.
    void Sweep(const sim::DutPtr& dut) {
        vi.SetDut(dut);
        const int points = S().sweepPlan.NumPoints;
        const CalibrationState& c = S().calibration;
        SweepControl& sc = S().sweepControl;
        const std::int32_t& counter = c.CalS21   ? sc.S21PointIndex
                                      : c.CalS11 ? sc.S11PointIndex
                                                 : sc.PointIndex;
        bool started = false;
        int yields = 0;
        host.onDoEvents = [&] {
            started = started || counter < points;
            if ((started && counter >= points) || ++yields == 1000 * points)
                StopMeasurement_Click(S());
        };
        Click(&form(), "StartMeasurement");
        host.onDoEvents = {};
    }

    // The worst distance of the device so measured from its truth.
    double DeviceError(const sim::DutPtr& dut) {
        Sweep(dut);
        const int points = S().sweepPlan.NumPoints;
        const MeasuredSParams& m = S().measured;
        const SweepPlan& p = S().sweepPlan;
        double worst = 0;
        for (int k = 0; k < points; ++k) {
            const sim::SMatrix s = dut->At(p.StartFreq + k * p.StepFreq);
            worst = std::max({worst, std::abs(s.s11 - cd(m.CorrS11Re[k], m.CorrS11Im[k])),
                              std::abs(s.s21 - cd(m.CorrS21Re[k], m.CorrS21Im[k])),
                              std::abs(s.s12 - cd(m.CorrS12Re[k], m.CorrS12Im[k])),
                              std::abs(s.s22 - cd(m.CorrS22Re[k], m.CorrS22Im[k]))});
        }
        return worst;
    }

    // S21 of the device so measured, in dB averaged over the plan.
    double S21Db(const sim::DutPtr& dut) {
        Sweep(dut);
        const int points = S().sweepPlan.NumPoints;
        const MeasuredSParams& m = S().measured;
        double sum = 0;
        for (int k = 0; k < points; ++k)
            sum += 20 * std::log10(std::abs(cd(m.CorrS21Re[k], m.CorrS21Im[k])));
        return sum / points;
    }

    // The plan: 100 MHz to 3 GHz, 51 points.
    void ApplyPlan(QDialog* cal) {
        Paste(cal, "Text1", "100");
        Paste(cal, "Text2", "3000");
        auto* points = Child<QComboBox>(cal, "PntsCombo");
        points->setCurrentIndex(0);
        emit points->activated(0);
        Click(cal, "Command1");
    }
};

// In demo mode the plan cannot change: Apply says so and shows the plan in
// force again, Start, Stop and the step in the decimals the window showed
// them in, whether the boxes were left as they were or typed over.
using CalibrationInDemo = DesktopFixture;

TEST_F(CalibrationInDemo, ARefusedPlanApplyShowsThePlanAsItWasShown) {
    // The program as it is, its calibration window shown by its button.
    desktop.reset();
    OpenDesktop(nullptr);
    ASSERT_EQ(StartDemo(), StartUpResult::Started);
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed over" : "as shown");
        bool ran = false;
        WhenModal(kCalibration, [&](QDialog* cal) {
            ran = true;
            const auto text = [cal](const char* box) {
                return Child<QLineEdit>(cal, box)->text().toStdString();
            };
            const std::string start = text("Text1"), stop = text("Text2"), step = text("Text3");
            ASSERT_FALSE(start.empty());
            if (typed) {
                Type(cal, "Text1", "700");
                Type(cal, "Text2", "1200.5");
            }
            host.shown.clear();
            Click(cal, "Command1");
            EXPECT_TRUE(host.Showed(
                "This function is not available in demo mode. Using default sweep plan."));
            EXPECT_EQ(text("Text1"), start);
            EXPECT_EQ(text("Text2"), stop);
            EXPECT_EQ(text("Text3"), step);
            Click(cal, "Cls_Cal");
        });
        Click(&form(), "SetCal");
        EXPECT_TRUE(ran);
    }
}

// In demo mode the calibration window opens with its bar at 0 (the
// start-up's upload of the demonstration's plan left it near the end) and
// says once, under the step buttons, that the standards are simulated; a
// step only runs its bar and reads as done, without a box, for every step
// of the two-kit type. The one-kit type, whose thru the demonstration's kit
// lacks, is refused saying what to choose instead.
TEST_F(CalibrationInDemo, StepsAreSimulatedWithoutABoxAndTheWindowSaysSo) {
    desktop.reset();
    OpenDesktop(nullptr);
    const std::string demo = desktop->services().ProgramFolder() + "/Demo";
    WriteDemoFolder(demo);
    WriteText(demo + "/DefCal2.cal", IdealCalStateText(true));
    host.answers = {MsgResult::Ignore};
    PickDemoWhenAsked(2);
    ASSERT_EQ(desktop->Start(), StartUpResult::Started);
    ASSERT_GT(S().windows.Calibration.ProgressBar1, 0);
    bool ran = false;
    WhenModal(kCalibration, [&](QDialog* cal) {
        ran = true;
        EXPECT_EQ(Child<QProgressBar>(cal, "ProgressBar1")->value(), 0);
        auto* note = Child<QLabel>(cal, "DemoNote");
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisible());
        EXPECT_EQ(note->text().toStdString(),
                  "Demo mode: the standards are simulated. A step measures nothing, and the "
                  "demonstration's calibration stays in force.");
        host.shown.clear();
        Click(cal, "Option5");
        const std::pair<const char*, const char*> steps[] = {{"M_Cal", "Load *"},
                                                             {"S_Cal", "Short *"},
                                                             {"O_Cal", "Open *"},
                                                             {"Thru_Cal", "Through *"}};
        for (const auto& [button, done] : steps) {
            SCOPED_TRACE(button);
            Click(cal, button);
            EXPECT_EQ(Child<QPushButton>(cal, button)->text().toStdString(), done);
            EXPECT_EQ(Child<QProgressBar>(cal, "ProgressBar1")->value(), 100);
        }
        EXPECT_TRUE(host.shown.empty()) << host.shown.front().text;
        EXPECT_FALSE(S().calStore.LoadDone); // nothing was measured

        Click(cal, "Option7");
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text,
                  "Cal kit (Port 1/2) does not have calibrated Thru Standard.\nChoose "
                  "\"Non-insertable DUT (unknown thru cal)\", which needs no characterised thru, "
                  "or load a kit with one (Tools, \"Calibration Kit\"). \"Insertable DUT(2 cal "
                  "kits)\" is selected meanwhile.");
        EXPECT_TRUE(Child<QRadioButton>(cal, "Option5")->isChecked());
        EXPECT_TRUE(note->isVisible());
        // Apply Cal says what the note says: the demonstration's calibration stays.
        host.shown.clear();
        Click(cal, "App_Cal");
        ASSERT_EQ(host.shown.size(), 1u);
        EXPECT_EQ(host.shown[0].text,
                  "This function is not available in demo mode. Using default calibration.\n\n"
                  "The demonstration's calibration stays in force: the simulated steps measured "
                  "nothing to solve.");
        Click(cal, "Cls_Cal");
    });
    Click(&form(), "SetCal");
    EXPECT_TRUE(ran);
}

TEST_F(CalibrationDesktop, EveryTypeIsCalibratedThroughTheWindows) {
    // The kit defines its flush thru, for the one-kit type.
    CalKitPort& kits = S().calKit;
    kits.ThruDataOn = true;
    for (int r = 0; r < kStandardTableRows; ++r) {
        kits.ThruTable[r].Freq = 1e6 + r * 30e6;
        kits.ThruTable[r].Values = {0, 0, 1, 0, 1, 0, 0, 0};
    }

    InCalibrationWindow([&](QDialog* cal) {
        EXPECT_EQ(cal->windowTitle(), "Calibration");
        EXPECT_FALSE(Child<QLabel>(cal, "DemoNote")->isVisible()); // an instrument measures
        ApplyPlan(cal);
        EXPECT_EQ(Child<QLineEdit>(cal, "Text1")->text(), "100.00000");
        EXPECT_EQ(Child<QLineEdit>(cal, "Text2")->text(), "3000.00000");
        Click(cal, "Option3");
        EXPECT_FALSE(Child<QPushButton>(cal, "Thru_Cal")->isEnabled());
        Step(cal, "M_Cal", sim::Connect(Load()));
        EXPECT_EQ(Child<QPushButton>(cal, "M_Cal")->text(), "Load *");
        Step(cal, "S_Cal", sim::Connect(Short()));
        Step(cal, "O_Cal", sim::Connect(Open()));
        Click(cal, "App_Cal");
        EXPECT_FALSE(cal->isVisible());
    });
    EXPECT_TRUE(S().sweepPlan.SweepLoaded);
    EXPECT_EQ(S().sweepPlan.NumPoints, 51);
    EXPECT_EQ(Panel(3), "S11 Cal");
    EXPECT_LT(PortOneError(), kTolerance);
    EXPECT_FALSE(S().form1.ButtonHighlighted["SetCal"]);

    InCalibrationWindow([&](QDialog* cal) {
        Click(cal, "Option4");
        Step(cal, "Thru_Cal", sim::Thru());
        Step(cal, "Iso_Cal", sim::Connect(Load(), Load()));
        Click(cal, "App_Cal");
    });
    EXPECT_EQ(Panel(3), "S21 Cal");

    InCalibrationWindow([&](QDialog* cal) {
        Click(cal, "Option6");
        Step(cal, "M_Cal", sim::Connect(Load()));
        Step(cal, "S_Cal", sim::Connect(Short()));
        Step(cal, "O_Cal", sim::Connect(Open()));
        Step(cal, "Thru_Cal", sim::Thru());
        Click(cal, "App_Cal");
    });
    EXPECT_EQ(Panel(3), "S11+S21 Cal");
    EXPECT_LT(PortOneError(), kTolerance);

    InCalibrationWindow([&](QDialog* cal) { Insertable(cal); });
    EXPECT_EQ(Panel(3), "12 Term Cal");
    EXPECT_LT(TwoPortError(), kTolerance);
    EXPECT_LT(DeviceError(sim::Attenuator(20, 0.3e-9)), kTolerance);

    InCalibrationWindow([&](QDialog* cal) {
        Click(cal, "Option7");
        EXPECT_TRUE(Child<QRadioButton>(cal, "Option7")->isChecked());
        PairStep(cal, "M_Cal", "MatchCal", sim::Connect(Load(), Short()),
                 sim::Connect(Short(), Load()));
        EXPECT_EQ(Child<QPushButton>(cal, "M_Cal")->text(), "Load *");
        PairStep(cal, "S_Cal", "ShortCal", sim::Connect(Short(), Open()),
                 sim::Connect(Open(), Short()));
        EXPECT_EQ(Child<QPushButton>(cal, "S_Cal")->text(), "Short/Open *");
        Step(cal, "Thru_Cal", sim::Thru());
        Click(cal, "App_Cal");
    });
    EXPECT_EQ(Panel(3), "12 Term Cal");
    EXPECT_EQ(S().calibration.MeasMode, "Alln");
    EXPECT_LT(TwoPortError(), kTolerance);

    InCalibrationWindow([&](QDialog* cal) {
        Click(cal, "Option9");
        PairStep(cal, "M_Cal", "MatchCal", sim::Connect(Load(), Short()),
                 sim::Connect(Short(), Load()));
        PairStep(cal, "S_Cal", "ShortCal", sim::Connect(Short(), Open()),
                 sim::Connect(Open(), Short()));
        WhenModal(kThruCalForm, [&](QDialog* w) {
            vi.SetDut(sim::Thru(50e-12));
            Click(w, "Command1");
            EXPECT_EQ(Child<QPushButton>(w, "Command1")->text(), "Measure *");
            Click(w, "Command2");
        });
        Click(cal, "Thru_Cal");
        EXPECT_EQ(Child<QPushButton>(cal, "Thru_Cal")->text(), "Through *");
        Click(cal, "App_Cal");
    });
    EXPECT_EQ(Panel(3), "12 Term Cal (U/T)");
    EXPECT_LT(PortOneError(), kTolerance);

    // Each applied calibration wrote its line to the log.
    std::ifstream log(SystemLogName(S()));
    std::string text((std::istreambuf_iterator<char>(log)), {});
    for (const char* line : {"Cal complete: S11 Cal - ", "Cal complete: S21 Cal - ",
                             "Cal complete: 12 Term Cal (U/T) - "})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

// The S21 response with its isolation step, against the instrument's truth:
// at a 10 Hz bandwidth (set in the enhancement window) the noise on a
// transmission is about -115 dB, far below the crosstalk (some -110 dB at
// 100 MHz, -80 dB at 6 GHz). With the step the crosstalk is the one measured
// and a pair of loads reads at the noise; without it the crosstalk stays in.
TEST_F(CalibrationDesktop, AnS21ResponseRemovesTheCrosstalkItsIsolationStepMeasured) {
    Click(&form(), "SetEnhancement");
    auto* enhance = form().findChild<QDialog*>("EnhancePara");
    ASSERT_NE(enhance, nullptr);
    auto* bandwidth = Child<QComboBox>(enhance, "ListDwell");
    const int narrow = bandwidth->findText("10Hz");
    ASSERT_GE(narrow, 0);
    bandwidth->setCurrentIndex(narrow);
    emit bandwidth->activated(narrow);
    Click(enhance, "ApplyEnhance");
    ASSERT_EQ(S().sweepPlan.BandwidthRequest, narrow);
    if (enhance->isVisible()) enhance->hide();

    const double noise = std::pow(10, -105.0 / 20);
    for (const bool isolation : {true, false}) {
        SCOPED_TRACE(isolation ? "with isolation" : "without isolation");
        InCalibrationWindow([&](QDialog* cal) {
            Paste(cal, "Text1", "100");
            Paste(cal, "Text2", "6000"); // the crosstalk rises to -80 dB at 6 GHz
            auto* points = Child<QComboBox>(cal, "PntsCombo");
            points->setCurrentIndex(0); // 51
            emit points->activated(0);
            Click(cal, "Command1");
            Click(cal, "Option4");
            Step(cal, "Thru_Cal", sim::Thru());
            if (isolation) Step(cal, "Iso_Cal", sim::Connect(Load(), Load()));
            Click(cal, "App_Cal"); // without the step: Yes to "Isolation Not Done. Continue?"
        });
        ASSERT_EQ(Panel(3), "S21 Cal");
        ASSERT_EQ(S().sweepPlan.StopFreq, 6000e6);
        const ErrorTermSet& e = S().errorTerms;
        const double crosstalkError = Worst([&](const sim::TwelveTerm& t, int k) {
            return std::abs(t.Exf - (isolation ? cd(e.ExfRe[k], e.ExfIm[k]) : cd()));
        });
        Sweep(sim::Connect(Load(), Load()));
        const MeasuredSParams& m = S().measured;
        double terminated = 0;
        for (int k = 0; k < S().sweepPlan.NumPoints; ++k)
            terminated = std::max(terminated, std::abs(cd(m.CorrS21Re[k], m.CorrS21Im[k])));
        if (isolation) {
            EXPECT_LT(crosstalkError, noise);
            EXPECT_LT(terminated, noise);
            EXPECT_NEAR(S21Db(sim::Attenuator(80)), -80, 0.1);
        } else {
            EXPECT_GT(crosstalkError, 10 * noise); // the crosstalk the truth has
            EXPECT_GT(terminated, 10 * noise);
        }
    }
}

// A calibration file without its back-up (one written before the window
// colours existed, whose "[display]" uses the "[interpolation]" header up),
// loaded from the menu over another calibration: a plan the user then
// applies, keeping the calibration, interpolates the loaded calibration's
// own terms. A response calibration on 1000 to 1100 MHz with a flush thru is
// loaded over one on 500 to 2000 MHz that took a 3 dB pad as its thru: a
// 20 dB pad reads -20 dB on the loaded plan and on one inside it.
TEST_F(CalibrationDesktop, ALoadedCalibrationWithoutItsBackupInterpolatesItsOwnTerms) {
    const auto setPlan = [&](QDialog* cal, const char* startMHz, const char* stopMHz) {
        Paste(cal, "Text1", startMHz);
        Paste(cal, "Text2", stopMHz);
        auto* points = Child<QComboBox>(cal, "PntsCombo");
        points->setCurrentIndex(0); // 51
        emit points->activated(0);
        Click(cal, "Command1");
    };
    const auto responseCal = [&](QDialog* cal, sim::DutPtr thru) {
        Click(cal, "Option4");
        Step(cal, "Thru_Cal", std::move(thru));
        Step(cal, "Iso_Cal", sim::Connect(Load(), Load()));
        Click(cal, "App_Cal");
    };
    InCalibrationWindow([&](QDialog* cal) {
        setPlan(cal, "1000", "1100");
        responseCal(cal, sim::Thru());
    });
    const std::string file = home.File("without-backup.cal");
    host.files = {file};
    Menu("SaveCal");
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The three window colours and what came after them taken out:
    // "[interpolation]" follows the axis flag, as in a file of before them,
    // which carries no check.
    text = WithoutTextCheck(text);
    std::size_t at = text.find("\"[display]\"\r\n");
    ASSERT_NE(at, std::string::npos);
    for (int line = 0; line < 19; ++line)
        at = text.find("\r\n", at) + 2;
    const std::size_t colours = at;
    text.erase(colours, text.find("\r\n\"[", colours - 2) + 2 - colours);
    ASSERT_EQ(text.compare(colours, 17, "\"[interpolation]\""), 0);
    std::ofstream(file, std::ios::binary) << text;

    host.answers = {MsgResult::No}; // the calibration is not kept on the wide plan
    InCalibrationWindow([&](QDialog* cal) {
        setPlan(cal, "500", "2000");
        responseCal(cal, sim::Attenuator(3));
    });
    const sim::DutPtr pad = sim::Attenuator(20);
    ASSERT_NEAR(S21Db(pad), -17, 0.05);

    // The instrument's own reading of the pad moves by some 0.05 dB from one
    // plan to another; the calibration of before would be 3 dB off.
    constexpr double kDb = 0.1;
    host.shown.clear();
    host.files = {file};
    Menu("LoadCal");
    EXPECT_TRUE(host.shown.empty()) << host.shown.front().text;
    EXPECT_EQ(S().sweepPlan.StartFreq, 1000e6);
    EXPECT_NEAR(S21Db(pad), -20, kDb);
    InCalibrationWindow([&](QDialog* cal) { setPlan(cal, "1010", "1060"); });
    EXPECT_TRUE(host.Showed("Keep existing Cal (interpolate new points)?"));
    EXPECT_TRUE(S().calibration.CalInterpolated);
    EXPECT_EQ(S().sweepPlan.StartFreq, 1010e6);
    EXPECT_NEAR(S21Db(pad), -20, kDb);
}

// Applying a plan resets what belonged to the old one: the memory and its
// trace hold (through the memory dialog) and the limit testing, but keeps the
// limit tables and each channel's limit switch.
TEST_F(CalibrationDesktop, PlanApplyResetsTheMemoryHoldAndTheLimitTesting) {
    const struct {
        const char* hold; // the option ticked in "Memory Set Up" before
        bool limitsOn, channelLimitsOn, showLimits;
    } cases[] = {
        {"Holdmax", true, true, true},
        {"Holdmin", true, false, true},
        {"Holdoff", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hold);
        Button("SetMemory")->click();
        auto* memory = form().findChild<QDialog*>("MemoryPara");
        ASSERT_NE(memory, nullptr);
        Child<QRadioButton>(memory, c.hold)->click();
        Click(memory, "Command1");
        S().traces.MemoryStored = true;
        S().display.DisplayMode = "Data+";
        S().display.Channel[1].MemValid = true;
        S().limits.LimitsOn = c.limitsOn;
        S().display.Channel[1].LimitsOn = c.channelLimitsOn;
        S().windows.LimitsSet.Check.at(5) = c.showLimits ? 1 : 0;
        S().windows.NewLimitsSet.Check.at(1) = 1;
        S().limits.LimitData(1, 10, 1) = 2.5f;
        S().limits.LimitData(1, 10, 2) = -2.5f;

        InCalibrationWindow([&](QDialog* cal) { ApplyPlan(cal); });
        EXPECT_FALSE(S().traces.MemoryStored);
        EXPECT_EQ(S().display.DisplayMode, "Data");
        EXPECT_FALSE(S().display.Channel[1].MemValid);
        EXPECT_FALSE(S().limits.LimitsOn);
        EXPECT_EQ(S().windows.LimitsSet.Check.at(5), 0);
        // Left as they were.
        EXPECT_EQ(S().display.Channel[1].LimitsOn, c.channelLimitsOn);
        EXPECT_EQ(S().windows.NewLimitsSet.Check.at(1), 1);
        EXPECT_EQ(S().limits.LimitData(1, 10, 1), 2.5f);
        EXPECT_EQ(S().limits.LimitData(1, 10, 2), -2.5f);

        // The memory dialog shows "Off" when it is opened again.
        Button("SetMemory")->click();
        EXPECT_TRUE(Child<QRadioButton>(memory, "Holdoff")->isChecked());
        EXPECT_FALSE(Child<QRadioButton>(memory, "Holdmax")->isChecked());
        EXPECT_FALSE(Child<QRadioButton>(memory, "Holdmin")->isChecked());
        Click(memory, "Command1");
    }
}

// A set-up window left open shows what a procedure of another window
// changed while that window is still open, not when it is next clicked.
TEST_F(CalibrationDesktop, AnOpenMemoryWindowShowsTheHoldPlanApplySelected) {
    Button("SetMemory")->click();
    auto* memory = form().findChild<QDialog*>("MemoryPara");
    ASSERT_NE(memory, nullptr);
    Child<QRadioButton>(memory, "Holdmax")->click();
    ASSERT_TRUE(S().display.Holdmax);
    InCalibrationWindow([&](QDialog* cal) {
        ApplyPlan(cal);
        EXPECT_TRUE(memory->isVisible());
        EXPECT_TRUE(Child<QRadioButton>(memory, "Holdoff")->isChecked());
        EXPECT_FALSE(Child<QRadioButton>(memory, "Holdmax")->isChecked());
    });
    EXPECT_TRUE(Child<QRadioButton>(memory, "Holdoff")->isChecked());
    // A window that is not on the screen shows its record when it is opened.
    Click(memory, "Command1");
    S().display.Holdoff = false;
    S().display.Holdmin = true;
    S().host.ShowWindow(kMemoryPara);
    EXPECT_TRUE(Child<QRadioButton>(memory, "Holdmin")->isChecked());
    Click(memory, "Command1");
}

TEST_F(CalibrationDesktop, AStepAbortedFromTheWindowLeavesTheCalibrationInForce) {
    InCalibrationWindow([&](QDialog* cal) {
        ApplyPlan(cal);
        Insertable(cal);
    });
    ASSERT_EQ(Panel(3), "12 Term Cal");
    const ErrorTermSet before = S().errorTerms;

    // A thru started again and aborted with "Abort Cal" half-way.
    InCalibrationWindow([&](QDialog* cal) {
        int yields = 0;
        bool closeRefused = false;
        const auto& commands = vi.CommandLog();
        host.onDoEvents = [&] {
            // The tenth of the sweep, after the set-up has settled.
            if (std::find(commands.begin(), commands.end(), "A") == commands.end() ||
                ++yields != 10)
                return;
            EXPECT_EQ(Child<QPushButton>(cal, "App_Cal")->text(), "Abort Cal");
            EXPECT_FALSE(Child<QPushButton>(cal, "Command1")->isEnabled());
            Click(cal, "Cls_Cal"); // refused while the step runs
            closeRefused = cal->isVisible();
            Click(cal, "App_Cal");
        };
        Step(cal, "Thru_Cal", sim::Connect(Load(), Load()));
        host.onDoEvents = {};
        EXPECT_TRUE(closeRefused);
        EXPECT_EQ(Child<QPushButton>(cal, "Thru_Cal")->text(), "Through");
        EXPECT_EQ(Child<QPushButton>(cal, "App_Cal")->text(), "Apply Cal");
        EXPECT_EQ(Child<QProgressBar>(cal, "ProgressBar1")->value(), 0);
    });
    EXPECT_EQ(S().errorTerms.EtfRe, before.EtfRe);
    EXPECT_EQ(S().errorTerms.EtrIm, before.EtrIm);
    EXPECT_EQ(S().errorTerms.ExfRe, before.ExfRe);
    EXPECT_EQ(S().errorTerms.Exf0Re, before.Exf0Re);
    EXPECT_EQ(Panel(3), "12 Term Cal");
}

TEST_F(CalibrationDesktop, MenuAndButtonsOpenTheirWindows) {
    // The note on enhanced isolation, from "Info".
    InCalibrationWindow([&](QDialog* cal) {
        bool shown = false;
        WhenModal(kIsoInfo, [&](QDialog* info) {
            shown = true;
            EXPECT_EQ(info->windowTitle(), "Enhanced isolation cal information");
            info->reject();
        });
        Click(cal, "Command3");
        EXPECT_TRUE(shown);
        EXPECT_EQ(Child<QRadioButton>(cal, "Option5")->toolTip(),
                  "Select to carry out a full 12-term calibration (2 cal kits required)");
        // The close box hides the window; the button shows its colour again.
        cal->close();
        EXPECT_FALSE(cal->isVisible());
    });
    EXPECT_FALSE(S().form1.ButtonHighlighted["SetCal"]);
}

// "Load Cal and Status" of a calibration saved by "Save Cal and Status" and
// gone through an editor that put a byte order mark before it and doubled
// its line ends: it loads, its check holding, and says nothing. With its
// check's header in capitals as well, it is refused as a damaged check.
TEST_F(CalibrationDesktop, ACalibrationBehindAMarkLoadsAndOneWithADamagedCheckDoesNot) {
    const std::string file = home.File("bench.cal");
    host.files = {file};
    Menu("SaveCal");
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string edited = "\xEF\xBB\xBF" + WithLineEnds(text, "\r\r\n");
    std::ofstream(file, std::ios::binary) << edited;
    host.shown.clear();
    host.files = {file};
    Menu("LoadCal");
    EXPECT_TRUE(host.shown.empty()) << host.shown.front().text;

    std::string damaged = edited;
    damaged.replace(damaged.find("\"[textcheck]\""), 13, "\"[TEXTCHECK]\"");
    std::ofstream(file, std::ios::binary) << damaged;
    host.files = {file};
    Menu("LoadCal");
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text.rfind("Not a Valid Cal File (the check saved with the file is "
                                       "damaged: ",
                                       0),
              0u)
        << host.shown[0].text;
}

// "Calibration Kit", port 1's load button: a kit an editor saved behind a
// byte order mark is previewed with its name whole; a kit saved with its
// short and open tables and cut inside its last number (a line end after
// it) is refused as cut short, the preview left as it was.
TEST_F(CalibrationDesktop, TheKitWindowTakesAKitBehindAMarkAndRefusesOneCutShort) {
    KitFile kit;
    kit.Name = "Marked kit";
    kit.ShortOpenFlagRead = kit.ShortOpenData = true;
    for (int r = 0; r < kStandardTableRows; ++r) {
        kit.ShortTable[std::size_t(r)] = {300e3 + 30e6 * r, -1, -0.3287797f};
        kit.OpenTable[std::size_t(r)] = {300e3 + 30e6 * r, 1, -0.3287797f};
    }
    const std::string text = KitFileText(kit);
    const std::string marked = home.str() + "/marked.kit", cut = home.str() + "/cut.kit";
    std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBF" << text;
    std::ofstream(cut, std::ios::binary) << text.substr(0, text.rfind("-0.3287797") + 6) << "\r\n";
    form().findChild<QAction*>("CalKit")->trigger();
    auto* kits = form().findChild<QDialog*>("CalKitForm");
    ASSERT_NE(kits, nullptr);
    host.files = {marked};
    Click(kits, "Command1");
    EXPECT_EQ(Child<QLineEdit>(kits, "Text1")->text(), "Marked kit");
    host.shown.clear();
    host.files = {cut};
    Click(kits, "Command1");
    ASSERT_EQ(host.shown.size(), 1u);
    EXPECT_EQ(host.shown[0].text, kCutShortFile);
    EXPECT_EQ(host.shown[0].caption, "Check kit data. P1 Load kit");
    EXPECT_EQ(Child<QLineEdit>(kits, "Text1")->text(), "Marked kit");
    Click(kits, "Command3");
}

TEST_F(CalibrationDesktop, TheKitWindowsAndTheTimeDomainCalculator) {
    // "Calibration Kit": a kit file previewed for port 1, then applied.
    KitFile kit;
    kit.Name = "Bench kit";
    kit.ShortOffset = 0.0025f;
    const std::string path = home.str() + "/bench.kit";
    WriteKitFile(path, kit);
    form().findChild<QAction*>("CalKit")->trigger();
    auto* kits = form().findChild<QDialog*>("CalKitForm");
    ASSERT_NE(kits, nullptr);
    EXPECT_TRUE(kits->isVisible());
    EXPECT_EQ(kits->windowTitle(), "Calibration Kit Parameters");
    host.files = {path};
    Click(kits, "Command1");
    EXPECT_EQ(Child<QLineEdit>(kits, "Text1")->text(), "Bench kit");
    EXPECT_EQ(Child<QLineEdit>(kits, "Text16")->text(), "2.500");
    EXPECT_NE(S().calKit.Port[1].KitName, "Bench kit");
    Click(kits, "Command4");
    EXPECT_EQ(S().calKit.Port[1].KitName, "Bench kit");
    EXPECT_FLOAT_EQ(S().calKit.Port[1].ShortOffset, 0.0025f);
    EXPECT_EQ(S().windows.Calibration.Text.at(4), "Bench kit");

    // "Cal Kit Editor": the thru loss plotted, a kit saved.
    Click(kits, "Command2");
    auto* editor = form().findChild<QDialog*>("NewCalKit");
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    Click(editor, "Command5");
    EXPECT_EQ(S().calStore.KitEditor.ThruLossPlot.size(), 201u);
    Paste(editor, "Text1", "Saved kit");
    host.files = {home.str() + "/saved.kit"};
    Click(editor, "Command2");
    EXPECT_EQ(ReadKitFile(home.str() + "/saved.kit").Name, "Saved kit");
    Click(editor, "Command3");
    Click(kits, "Command3");
    EXPECT_FALSE(editor->isVisible() || kits->isVisible());

    // "TDR Opts": a harmonic plan written into the plan entry.
    InCalibrationWindow([&](QDialog* cal) {
        WhenModal(kTdrFreqSettings, [&](QDialog* tdr) {
            EXPECT_EQ(tdr->windowTitle(), "TDR Sweep settings");
            // It opens with the results of the plan it shows: Calculate
            // changes none of them.
            const auto results = [tdr] {
                QStringList r;
                for (const char* box : {"Text4", "Text5", "Text6"})
                    r << Child<QLineEdit>(tdr, box)->text();
                return r;
            };
            const QStringList opened = results();
            Click(tdr, "Command1");
            EXPECT_EQ(results(), opened);
            // The distance is how far off a reflection shows within the range:
            // half the 51.166 m its echo travels there and back.
            EXPECT_EQ(opened, QStringList({"170.667", "25.583", "83.33"}));
            EXPECT_EQ(Child<QLineEdit>(tdr, "Text2")->text(), "6000.000000");
            Click(tdr, "Command2");
            Click(tdr, "Command3");
        });
        Click(cal, "Command2");
        EXPECT_EQ(Child<QLineEdit>(cal, "Text1")->text(), "5.85938");
        EXPECT_EQ(Child<QComboBox>(cal, "PntsCombo")->currentText(), "1024 (TD)");
        EXPECT_FALSE(S().windows.Calibration.Command2Highlighted);
    });
}

// A time-domain S11 marker reads the impedance of the line at its time
// ("0.000 U,  50.0ohms", the unit straight after the number): a 1024-point plan from
// "TDR Opts", a 100 ohm resistor on port 1, channel 1 set to S11 in TD in
// the Display window. On a small screen and on a large one with a larger
// font.
TEST_F(CalibrationDesktop, ATimeDomainMarkerReadsTheImpedanceOfTheLineAtItsTime) {
    InCalibrationWindow([&](QDialog* cal) {
        WhenModal(kTdrFreqSettings, [&](QDialog* tdr) {
            Click(tdr, "Command1"); // Calculate
            Click(tdr, "Command2");
            Click(tdr, "Command3");
        });
        Click(cal, "Command2"); // "TDR Opts"
        Click(cal, "Command1"); // the plan applied
    });
    ASSERT_EQ(S().sweepPlan.NumPoints, 1024);
    const auto pick = [](QWidget* w, const char* list, const QString& entry) {
        auto* c = Child<QComboBox>(w, list);
        const int i = c->findText(entry);
        ASSERT_GE(i, 0) << entry.toStdString();
        c->setCurrentIndex(i);
        emit c->activated(i);
    };
    const QRegularExpression impedance(QStringLiteral("^-?[0-9.]+ U,  [0-9]+\\.[0-9]ohms$"));
    for (const ScreenSetUp& setUp : TwoScreenSetUps()) {
        SCOPED_TRACE(setUp.what);
        const SetUpInForce inForce(setUp);
        Click(&form(), "SetDisplay");
        auto* display = form().findChild<QDialog*>(kDisplayPara);
        ASSERT_TRUE(display && display->isVisible());
        Click(display, "CH1Select");
        pick(display, "ListParameters", QStringLiteral("S11"));
        pick(display, "ListGraphType", QStringLiteral("TD"));
        Click(display, "ApplyDisplay");
        Click(display, "CloseDisplayPara");
        ASSERT_EQ(S().display.Channel[1].Format, "TD");
        ASSERT_EQ(S().display.Channel[1].Parameter, "S11");
        Sweep(sim::Connect(sim::Resistor(100)));
        // Marker 1 shown, 2 ns past the reference plane.
        Click(&form(), "Cursors");
        auto* markers = form().findChild<QDialog*>(kMarkersSet);
        ASSERT_TRUE(markers && markers->isVisible());
        Click(markers, "Option1"); // "On"
        Click(markers, "Option3"); // "Marker 1"
        if (auto* shown = Child<QCheckBox>(markers, "Check1"); !shown->isChecked()) shown->click();
        Type(markers, "Text1", QStringLiteral("2"));
        Click(markers, "Command2"); // "Apply"
        Click(markers, "Command1"); // "Close"
        ASSERT_TRUE(S().markers.ShowMarkerTable);

        RecordingCanvas texts(S().graph.Surface().ScaleWidth(), S().graph.Surface().ScaleHeight());
        GraphCanvas* screen = S().graph.Canvas;
        S().graph.Canvas = &texts;
        DrawTracesAndMarkers(S());
        S().graph.Canvas = screen;
        int readOuts = 0;
        for (const auto& t : texts.texts) {
            if (t.text.find("ohms") == std::string::npos) continue;
            ++readOuts;
            EXPECT_TRUE(impedance.match(QString::fromStdString(t.text)).hasMatch()) << t.text;
        }
        EXPECT_GT(readOuts, 0);
    }
}

// The type of a two-port calibration survives the state files: the one-kit
// type is saved with the measurement mode "Alln", which older readers take
// as text; a file also forgets the kit files the kit window had chosen.
TEST(CalibrationStateFiles, ATwoPortCalibrationReloadsAsItsOwnType) {
    FakeHost host;
    ManualClock clock;
    AppServices services(host);
    const struct {
        const char* measMode;
        bool unknownThru;
        int option;
    } cases[] = {{"Alln", false, 7}, {"All", false, 5}, {"All", true, 9}};
    for (const auto& c : cases) {
        auto saved = std::make_unique<Session>(host, clock);
        InitialiseDefaults(*saved, services);
        saved->calibration.CalDone = saved->calibration.Cal12Term = true;
        saved->calibration.CalUnknownThru = c.unknownThru;
        saved->calibration.MeasMode = c.measMode;
        const std::string text = CalFileText(*saved);

        auto loaded = std::make_unique<Session>(host, clock);
        InitialiseDefaults(*loaded, services);
        loaded->calStore.KitPathP1 = "/somewhere/p1.kit";
        loaded->calStore.KitPathP2 = "/somewhere/p2.kit";
        ASSERT_EQ(ReadCalStatusFile(*loaded, services, text), LoadOutcome::Loaded);
        ShowLoadedState(*loaded, services, false, false);
        EXPECT_EQ(loaded->windows.Calibration.CalTypeOption, c.option) << c.measMode;
        EXPECT_TRUE(loaded->calStore.KitPathP1.empty());
        EXPECT_TRUE(loaded->calStore.KitPathP2.empty());
        // The window's load selects the same type.
        loaded->calKit.ThruDataOn = true;
        CalibrationLoad(*loaded);
        EXPECT_EQ(loaded->windows.Calibration.CalTypeOption, c.option) << c.measMode;
    }
}

} // namespace
} // namespace vesk::test
