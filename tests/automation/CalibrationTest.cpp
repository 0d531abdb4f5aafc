// Remote calibration end to end: every type measured through MeasCal with
// the standards switched by the message callback, solved by AppCal, and
// devices measured afterwards must come out as their truth.
#include "AutomationFixture.h"
#include "core/records/CalState.h"

#include "app/StateFiles.h"
#include "calibration/KitFile.h"
#include "core/records/CalKitState.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/TextCheck.h"
#include "support/CalFileCuts.h"
#include "support/HandEdited.h"
#include "support/MultiPortFiles.h"
#include "support/SaveMark.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <utility>

namespace vesk::test {
namespace {

// The instrument's noise at 15 kHz is about 1e-4 on a ratio; 2e-3 shows a
// sound correction (a wrong term gives errors of 1e-2 and more).
constexpr double kTolerance = 2e-3;

std::vector<sim::DutPtr> Devices() {
    return {sim::Attenuator(20, 0.3e-9), sim::BandpassFilter(5, 1.5e9, 400e6, 0.1, 200),
            sim::Constant({cd(0.35, 0.2), cd(0.3, -0.1), cd(0.6, 0.25), cd(-0.2, 0.3)})};
}

// A one-port calibration corrects what port 1 sees of a one-port device.
std::vector<sim::DutPtr> OnePortDevices() {
    return {sim::Connect(sim::Resistor(75)), sim::Connect(sim::Resistor(20)),
            sim::Connect(sim::KitOpen(sim::DefaultKit()))};
}

// S11+S21 measures one way: port 2's match stays uncorrected, so what it
// corrects is a device that sends nothing back (S12 = 0) and reflects
// nothing at its output (S22 = 0), like an isolator: a constant one and one
// whose reflection and transmission turn with frequency (delays of 0.4 and
// 0.7 ns).
std::vector<sim::DutPtr> OneWayDevices() {
    return {sim::Constant({cd(0.35, 0.2), {}, cd(0.6, 0.25), {}}), sim::FromFunction([](double hz) {
                const double w = 2 * std::numbers::pi * hz;
                return sim::SMatrix{
                    0.4 * std::polar(1.0, -w * 0.4e-9), {}, 0.7 * std::polar(1.0, -w * 0.7e-9), {}};
            })};
}

struct TypeCase {
    const char* type;
    std::vector<std::string> standards;
    const char* calType;
    std::vector<std::string> corrected; // parameters the calibration corrects
    const char* measure;                // what Measure is asked for
    std::vector<sim::DutPtr> devices;
};

TEST_F(AutomationTest, EveryCalibrationTypeRunsUnattendedAndCorrectsDevices) {
    const std::vector<TypeCase> cases = {
        {"s11", {"open", "SHORT", "LOAD"}, "S11", {"S11"}, "S11", OnePortDevices()},
        {"S11+S21",
         {"OPEN", "SHORT", "LOAD", "THRU", "ISOLATION"},
         "S11+S21",
         {"S11", "S21"},
         "S11+S21",
         OneWayDevices()},
        {"ALL",
         {"LOAD", "SHORT", "OPEN", "THRU", "ISOLATION0"},
         "12 Term",
         {"S11", "S21", "S12", "S22"},
         "S21",
         Devices()},
        {"ALLN",
         {"LOADP1SHORTP2", "LOADP2SHORTP1", "SHORTP1OPENP2", "OPENP1SHORTP2", "THRU"},
         "12 Term",
         {"S11", "S21", "S12", "S22"},
         "S21",
         Devices()},
        {"ALLUT",
         {"LOADP2SHORTP1", "LOADP1SHORTP2", "OPENP1SHORTP2", "SHORTP1OPENP2", "THRU"},
         "12 Term (U/T)",
         {"S11", "S21", "S12", "S22"},
         "S21",
         Devices()},
    };
    OpenWithPlan();
    const std::string thru = WriteFlushThru(home);
    ASSERT_EQ(vna.SetKit("Flush", "Male", 0, 0, 2.5e-15, 2.9e-25, -1e-35, 2.4e-46, 0, 0, 0, 1,
                         "False", "", "True", thru),
              "OK");
    // The flush thru's length is typed in rather than estimated.
    rejectThruEstimate = true;
    inputAnswers = {"1", "1"};
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(Calibrate(c.type, c.standards), "OK");
        EXPECT_EQ(vna.GetInfo("CALTYPE"), c.calType);
        // The steps are consumed by the apply.
        EXPECT_EQ(vna.AppCal(c.type), "Error (incomplete cal)");
        for (const sim::DutPtr& dut : c.devices) {
            Vi().SetDut(dut);
            ASSERT_EQ(vna.Measure("ALL"),
                      std::string(c.calType).rfind("12", 0) == 0 ? "OK" : "No valid cal");
            ASSERT_EQ(vna.Measure(c.measure), "OK");
            for (const std::string& p : c.corrected)
                EXPECT_LT(WorstError(p, dut), kTolerance) << p;
        }
    }
}

TEST_F(AutomationTest, ResponseCalibrationNeedsTheThruOnly) {
    OpenWithPlan();
    EXPECT_EQ(vna.MeasCal("S21", "ISOLATION"), "OK");
    EXPECT_EQ(vna.AppCal("S21"), "Error (incomplete cal)");
    EXPECT_EQ(vna.MeasCal("S21", "THRU"), "OK");
    EXPECT_EQ(vna.AppCal("S21"), "OK");
    EXPECT_EQ(vna.GetInfo("CALTYPE"), "S21");
    Vi().SetDut(sim::Thru());
    ASSERT_EQ(vna.Measure("S21"), "OK");
    EXPECT_LT(WorstError("S21", sim::Thru()), kTolerance);
}

// A step measured for one type serves another only with what its own
// procedure read: the same standard on the same port serves (ALL's loads
// are port 1's load for S11 too), but an S11 load has no port-2 load and an
// S21 thru no reverse thru. What is lacking is named and nothing is solved;
// measuring it for the type completes the calibration.
TEST_F(AutomationTest, AStepServesAnotherTypeOnlyWithWhatItRead) {
    using Steps = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        Steps steps;
        std::string type;
        std::string lacking; // "" when it applies as it stands
        Steps completion;
        std::vector<std::string> corrected;
    };
    const Steps allButLoad = {{"ALL", "SHORT"}, {"ALL", "OPEN"}, {"ALL", "THRU"}};
    const std::vector<Case> cases = {
        {{{"S11", "LOAD"}, allButLoad[0], allButLoad[1], allButLoad[2]},
         "ALL",
         "LOAD (port-2 load, leakage with the load)",
         {{"ALL", "LOAD"}},
         {"S11", "S21", "S12", "S22"}},
        {{{"S21", "THRU"}, {"ALL", "LOAD"}, allButLoad[0], allButLoad[1]},
         "ALL",
         "THRU (reverse thru)",
         {{"ALL", "THRU"}},
         {"S11", "S21", "S12", "S22"}},
        {{{"S11", "OPEN"}, {"S11", "SHORT"}, {"S11", "LOAD"}, {"S11+S21", "THRU"}},
         "S11+S21",
         "LOAD (leakage with the load), SHORT (leakage with the short), OPEN (leakage with "
         "the open)",
         {{"S11+S21", "LOAD"}, {"S11+S21", "SHORT"}, {"S11+S21", "OPEN"}},
         {"S11"}},
        {{{"ALL", "LOAD"}, allButLoad[0], allButLoad[1]}, "S11", "", {}, {"S11"}},
        {{{"ALL", "THRU"}}, "S21", "", {}, {"S21"}},
        {{{"ALL", "OPEN"}, {"S11+S21", "SHORT"}, {"ALL", "LOAD"}, {"S21", "THRU"}},
         "S11+S21",
         "",
         {},
         {"S11"}},
    };
    OpenWithPlan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type + " " + c.lacking);
        for (const auto& [type, std] : c.steps)
            ASSERT_EQ(vna.MeasCal(type, std), "OK") << type << " " << std;
        if (!c.lacking.empty()) {
            EXPECT_EQ(vna.AppCal(c.type), "Error (incomplete cal)");
            EXPECT_NE(State().refusal.find("lacks the step(s) " + c.lacking + ":"),
                      std::string::npos)
                << State().refusal;
            for (const auto& [type, std] : c.completion)
                ASSERT_EQ(vna.MeasCal(type, std), "OK") << type << " " << std;
        }
        ASSERT_EQ(vna.AppCal(c.type), "OK") << State().refusal;
        const std::vector<sim::DutPtr> devices = c.corrected.size() == 4 ? Devices()
                                                 : c.corrected[0] == "S11"
                                                     ? OnePortDevices()
                                                     : std::vector<sim::DutPtr>{sim::Thru()};
        for (const sim::DutPtr& dut : devices) {
            Vi().SetDut(dut);
            ASSERT_EQ(vna.Measure(c.corrected.size() == 4 ? "ALL" : c.corrected[0]), "OK");
            for (const std::string& p : c.corrected)
                EXPECT_LT(WorstError(p, dut), kTolerance) << p;
        }
    }
}

TEST_F(AutomationTest, RefusedStandardsAndTypes) {
    OpenWithPlan();
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"S11", "THRU", "Invalid request"}, {"S11", "ISOLATION", "Invalid request"},
        {"S21", "OPEN", "Invalid request"}, {"S21", "LOAD", "Invalid request"},
        {"ALL", "ISOLATION", "Error"},      {"S11", "LOADP1SHORTP2", "Error"},
        {"XYZ", "OPEN", "Error"},           {"ALLN", "THRU", "Error"}, // no thru data
        {"ALLN", "LOADP1SHORTP2", "Error"}, {"s11 ", "OPEN", "Error"},
    };
    for (const auto& [type, std, want] : cases)
        EXPECT_EQ(vna.MeasCal(type, std), want) << type << " " << std;
    EXPECT_TRUE(prompts.empty());
}

TEST_F(AutomationTest, UnknownThruPairsCompleteTheirStepsInEitherOrder) {
    OpenWithPlan();
    const CalStepFlags& f = State().steps;
    ASSERT_EQ(vna.MeasCal("ALLUT", "SHORTP1OPENP2"), "OK");
    EXPECT_FALSE(f.ShortStepDone);
    ASSERT_EQ(vna.MeasCal("ALLUT", "OPENP1SHORTP2"), "OK");
    EXPECT_TRUE(f.ShortStepDone && f.OpenStepDone);
    ASSERT_EQ(vna.MeasCal("ALLUT", "LOADP2SHORTP1"), "OK");
    EXPECT_FALSE(f.LoadStepDone);
    ASSERT_EQ(vna.MeasCal("ALLUT", "LOADP1SHORTP2"), "OK");
    EXPECT_TRUE(f.LoadStepDone && f.IsolationStepDone);
}

TEST_F(AutomationTest, AppCalClearsTheReferencePlanes) {
    OpenWithPlan();
    ASSERT_EQ(vna.SetRef("S11", 0.1), "0");
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    EXPECT_EQ(vna.SetRef("S11", "?"), "0");
    EXPECT_EQ(vna.GetInfo("CALPOWER"), "-5");
    EXPECT_EQ(vna.GetInfo("CFREQPLAN"), "50000000,3050000000,60000000,51,-5");
}

TEST_F(AutomationTest, SavedCalibrationLoadsBackAndCorrects) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("ALL", {"LOAD", "SHORT", "OPEN", "THRU"}), "OK");
    const std::string file = home.File("two-port.cal");
    // The library's two spare integers travel with its files.
    State().dll.CalFileExtra = {40000, -3};
    ASSERT_EQ(vna.SaveCal(file), "OK");
    State().dll.CalFileExtra = {};
    ASSERT_EQ(vna.InitVar(), "OK");
    EXPECT_EQ(vna.GetInfo("CALTYPE"), "UnCal");
    EXPECT_EQ(vna.Measure("S21"), "No cal");
    EXPECT_EQ(vna.LoadCal(file), "OK");
    EXPECT_EQ(vna.GetInfo("CALTYPE"), "12 Term");
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), "50000000,3050000000,60000000,51,-5");
    EXPECT_EQ(State().dll.CalFileExtra, (std::array<std::int32_t, 2>{40000, -3}));
    const sim::DutPtr dut = Devices()[1];
    Vi().SetDut(dut);
    ASSERT_EQ(vna.Measure("ALL"), "OK");
    for (const char* p : {"S11", "S21", "S12", "S22"})
        EXPECT_LT(WorstError(p, dut), kTolerance);
    // SelectCal takes the same file.
    ASSERT_EQ(vna.FND(), 1234);
    EXPECT_EQ(vna.SelectCal(file), "OK");
    EXPECT_EQ(vna.GetInfo("CALTYPE"), "12 Term");
}

// Every file SaveCal answers "OK" for loads again, with the plan it was
// saved on: CW plans among them, whose first point may be the stop of the
// plan before (the time axis a load works out divides by the span), whose
// points may run past the end of the calibration's span (10 Hz apart), or
// outnumber those of a calibration made on a CW plan.
TEST_F(AutomationTest, EveryCalibrationFileSavedInCWModeLoadsAgain) {
    const struct {
        const char* what;
        double planStart, planStep; // MHz, the swept plan of 101 points first
        bool calibrate;             // an S21 calibration on that plan
        double cw;                  // MHz
        int points;                 // of the CW plan
        bool calibrateOnCW;         // an S21 calibration on the CW plan
        int morePoints;             // then a CW plan of these points at cw (0: none)
    } cases[] = {
        {"at the stop of the plan before", 1000, 20, false, 3000, 11, false, 0},
        {"at the start of the plan before", 1000, 20, false, 1000, 11, false, 0},
        {"at the start of a calibration", 2000, 10, true, 2000, 11, false, 0},
        {"inside a calibration", 2000, 10, true, 2500, 11, false, 0},
        {"at the end of a calibration", 2000, 10, true, 3000, 11, false, 0},
        {"two points at the end of a calibration", 1000, 20, true, 3000, 2, false, 0},
        {"calibrated on the CW plan at the stop before", 1000, 20, false, 3000, 11, true, 0},
        {"more points than a calibration on the CW plan", 1000, 20, false, 1000, 11, true, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(vna.FND(), 1234);
        ASSERT_EQ(vna.SetFreqPlan(c.planStart, c.planStep, 101, -5, 15000), "OK");
        if (c.calibrate) {
            ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
        }
        ASSERT_EQ(vna.SetCWmode(c.cw, c.points, -5, 65).ToText(), "OK");
        EXPECT_EQ(State().refusal, "");
        if (c.calibrateOnCW) {
            ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
            // A calibration on the CW plan is of its points, 10 Hz apart.
            EXPECT_EQ(vna.GetInfo("CFREQPLAN"), GeneralNumber(c.cw * 1e6) + "," +
                                                    GeneralNumber(c.cw * 1e6 + 100) + ",10,11,-5");
        }
        if (c.morePoints) {
            ASSERT_EQ(vna.SetCWmode(c.cw, c.morePoints, -5, 65).ToText(), "OK");
        }
        const std::string plan = vna.GetInfo("FREQPLAN"), calPlan = vna.GetInfo("CFREQPLAN");
        const std::string file = home.File("cw.cal");
        ASSERT_EQ(vna.SaveCal(file), "OK");
        ASSERT_EQ(vna.InitVar(), "OK");
        EXPECT_EQ(vna.LoadCal(file), "OK") << State().refusal;
        EXPECT_EQ(vna.GetInfo("FREQPLAN"), plan);
        EXPECT_EQ(vna.GetInfo("CWMODE"), "True");
        if (c.calibrate || c.calibrateOnCW) {
            EXPECT_EQ(vna.GetInfo("CFREQPLAN"), calPlan);
            EXPECT_EQ(vna.GetInfo("CALTYPE"), "S21");
        }
    }
}

// A CW point is measured at the CW frequency and corrected with the
// calibration's terms there, at either end of its span and with any number
// of points: those past the span's end, 10 Hz apart, take the terms of the
// end, and so do those past the points of a calibration made on a CW plan,
// where its end cubic would run off. Checked against the devices' own
// S-parameters at the CW frequency, after a save and load as well.
TEST_F(AutomationTest, ACWPlanIsCorrectedWithTheTermsOfItsFrequency) {
    const struct {
        const char* what;
        bool onCW;  // calibrated on CW cw x 11 points, else on 1000 to 3000 MHz
        double cw;  // MHz
        int points; // of the CW plan measured
    } cases[] = {
        {"the span's start", false, 1000, 1001},
        {"the span's end", false, 3000, 2},
        {"past the span's end", false, 3000, 1001},
        {"past the points of a CW calibration", true, 1500, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(vna.FND(), 1234);
        if (c.onCW) {
            ASSERT_EQ(vna.SetCWmode(c.cw, 11, -5, 1).ToText(), "OK");
        } else {
            ASSERT_EQ(vna.SetFreqPlan(1000, 20, 101, -5, 15000), "OK");
        }
        ASSERT_EQ(Calibrate("ALL", {"LOAD", "SHORT", "OPEN", "THRU"}), "OK");
        ASSERT_EQ(vna.SetCWmode(c.cw, c.points, -5, 1).ToText(), "OK");
        const std::string file = home.File("cw.cal");
        for (const bool loaded : {false, true}) {
            SCOPED_TRACE(loaded ? "loaded" : "set");
            if (loaded) {
                ASSERT_EQ(vna.SaveCal(file), "OK");
                ASSERT_EQ(vna.InitVar(), "OK");
                ASSERT_EQ(vna.LoadCal(file), "OK");
            }
            for (const sim::DutPtr& dut : Devices()) {
                Vi().SetDut(dut);
                ASSERT_EQ(vna.Measure("ALL"), "OK");
                const sim::SMatrix truth = dut->At(c.cw * 1e6);
                for (const auto& [para, s] : {std::pair{"S11", truth.s11},
                                              {"S21", truth.s21},
                                              {"S12", truth.s12},
                                              {"S22", truth.s22}}) {
                    const std::vector<double> re = Numbers(vna.GetData(para, "REAL", 0));
                    const std::vector<double> im = Numbers(vna.GetData(para, "IMAG", 0));
                    ASSERT_EQ(re.size(), 2u * std::size_t(c.points)) << para;
                    double worst = 0;
                    for (std::size_t k = 1; k < re.size(); k += 2)
                        worst = std::max(worst, std::abs(s - cd(re[k], im[k])));
                    EXPECT_LT(worst, kTolerance) << para;
                }
            }
        }
    }
}

TEST_F(AutomationTest, LoadCalOfAStatusFileAnswersItsType) {
    OpenWithPlan();
    const std::string file = home.File("x.sta");
    std::ofstream(file, std::ios::binary) << "statusfile04\r\n";
    EXPECT_EQ(vna.LoadCal(file), "Error (type)statusfile04");
    EXPECT_EQ(vna.SelectCal(file), "Error");
}

// What an editor may leave after a calibration file's last line "EOF", an
// end-of-file byte (0x1A) or blank lines, is no cut: LoadCal takes the file,
// the error flag clear. A file cut inside its "EOF" stays refused with that
// byte after it, and so does a file holding zero bytes anywhere, "EOF" last
// or not, naming where they begin: the first line and zeros over the old
// text a save in place clears (from a copy made meanwhile, or a machine that
// stopped then), a single zero, zeros after "EOF".
TEST_F(AutomationTest, WhatMayFollowTheLastLineOfACalibrationFile) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    const std::string good = home.File("good.cal");
    ASSERT_EQ(vna.SaveCal(good), "OK");
    std::ifstream in(good, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(text.substr(text.size() - 7), "\"EOF\"\r\n");
    const std::string edited = home.File("edited.cal");
    // Zeros over the text from its first line's end to `end`, as a copy
    // taken while a save in place cleared the old text, or a machine stopped
    // then, leaves it: "EOF" still last.
    auto zeroed = [&](std::size_t end) {
        return text.substr(0, 13) + std::string(end - 13, '\0') + text.substr(end);
    };
    const std::string zeros = "the file holds zero bytes from byte ";
    const std::string cutShort = " on and may have been cut short";
    const std::string zero = "the file holds a zero byte at byte ";
    const std::string damaged = " and is damaged";
    const std::pair<std::string, std::string> cases[] = {
        {text + "\x1A", ""},
        {text.substr(0, text.size() - 2) + "\x1A", ""},
        {text + "\n\n\x1A\r\n", ""},
        {text.substr(0, text.size() - 4) + "\x1A", kCutShortFile},
        {text + std::string(2, '\0'), zeros + std::to_string(text.size() + 1) + cutShort},
        {zeroed(4096), zero + "14" + damaged},
        {zeroed(16384), zero + "14" + damaged},
        {text.substr(0, 13) + std::string(100, '\0') + "\"EOF\"\r\n", zero + "14" + damaged},
        {text.substr(0, 5000) + std::string(1, '\0') + text.substr(5001), zero + "5001" + damaged},
        {text.substr(0, 5000) + std::string(20000, '\0'), zeros + "5001" + cutShort},
    };
    ASSERT_EQ(text.substr(0, 13), "\"calfile04\"\r\n");
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(reason);
        std::ofstream(edited, std::ios::binary) << file;
        State().dll.ErrFlag = false;
        const bool loads = reason.empty();
        EXPECT_EQ(vna.LoadCal(edited), loads ? "OK" : "Error");
        EXPECT_EQ(State().dll.ErrFlag, !loads);
        EXPECT_EQ(State().refusal,
                  loads ? "" : "Cannot load " + ShownFileName(edited) + ": " + reason);
    }
}

// LoadCal's reasons, each on a file a user may meet: a copy of the start of
// one save and the rest of another, zeros in the first line (a file of
// zeros, a header cut through, zeros after the whole text), naming the copy
// a save in place kept only where the file and the copy carry that save's
// mark and the copy is a calibration (else it may be the user's own, or
// junk given the file's mark); a plan whose points are less than
// 1 Hz apart, said as such; and a file edited by hand, without its check,
// which loads.
TEST_F(AutomationTest, LoadCalSaysWhyItRefusesAFile) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    const std::string file = home.File("bench.cal");
    ASSERT_EQ(vna.SaveCal(file), "OK");
    const auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string older = read();
    ASSERT_EQ(vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK");
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    ASSERT_EQ(vna.SaveCal(file), "OK");
    const std::string newer = read();
    std::ofstream(file + ".before-save", std::ios::binary) << older;
    const std::string note =
        "; the text before the save is in " + FoundFileName(file + ".before-save");
    const std::size_t cut = older.find("\r\n", older.size() / 3) + 2;
    const std::string mixed = older.substr(0, cut) + newer.substr(cut);
    // Without its back-up, the plan's points 0.5 Hz apart.
    std::string close = WithoutTextCheck(older);
    close.erase(close.find("\"[interpolation]\""),
                close.find("\"[calkit]\"") - close.find("\"[interpolation]\""));
    const std::size_t plan = close.find("\r\n", close.find("[sweepplan]")) + 2;
    close.replace(plan, close.find("\r\n", plan) - plan, "51,1000000,1,50000000,50000025,0.5");
    std::string lineFeedsOnly = newer;
    std::erase(lineFeedsOnly, '\r');
    const struct {
        std::string text, reason;
        bool marked = false;   // the file and the copy carry a save's mark
        std::string copy = {}; // what the copy holds, when not the older text
    } cases[] = {
        {mixed, TextCheckFailure(mixed) + note, true},
        {mixed, TextCheckFailure(mixed)},
        // Zeros alone tell no file by the copy's plain name to be a save's copy.
        {std::string(5000, '\0'),
         "the file holds zero bytes from byte 1 on and may have been cut short"},
        {"\"calf" + std::string(4000, '\0') + newer.substr(4005),
         "the file holds a zero byte at byte 6 and is damaged" + note, true},
        // Where marks are kept, a copy by the plain name without one (the
        // user's own) is not named; nor junk carrying the file's mark.
        {"\"calf" + std::string(4000, '\0') + newer.substr(4005),
         "the file holds a zero byte at byte 6 and is damaged"},
        {older + std::string(4096, '\0'), "the file holds zero bytes from byte " +
                                              std::to_string(older.size() + 1) +
                                              " on and may have been cut short"},
        {mixed, TextCheckFailure(mixed), true, "notes\n"},
        {close, "the points of its plan are less than 1 Hz apart; nothing was loaded, and the "
                "error flag is set"},
        {WithoutTextCheck(newer), ""},
        // Its line ends converted, the check still holds.
        {lineFeedsOnly, ""},
    };
    ASSERT_NE(TextCheckFailure(mixed), "");
    for (const auto& [text, reason, marked, copy] : cases) {
        SCOPED_TRACE(reason);
        std::ofstream(file, std::ios::binary) << text;
        std::ofstream(file + ".before-save", std::ios::binary) << (copy.empty() ? older : copy);
        if (marked)
            ASSERT_TRUE(MarkAsSavesCopy(file, file + ".before-save"));
        else
            for (const std::string& path : {file, file + ".before-save"})
                ::removexattr(path.c_str(), kSaveMarkAttribute);
        State().dll.ErrFlag = false;
        const bool loads = reason.empty();
        EXPECT_EQ(vna.LoadCal(file), loads ? "OK" : "Error");
        EXPECT_EQ(State().dll.ErrFlag, !loads);
        // A damaged file's values are "read", a cut one is "loaded".
        const bool values = reason.find("nothing was loaded") != std::string::npos;
        EXPECT_EQ(State().refusal, loads ? ""
                                         : (values ? "Cannot read " : "Cannot load ") +
                                               ShownFileName(file) + ": " + reason);
    }
}

// LoadCal refusing a file cut short names the copy beside it whole, by a
// name that reads back to it, whatever bytes and length the file's name
// has: a byte that is not UTF-8 as "\xHH", a name far longer than a reason
// shows other names.
TEST_F(AutomationTest, LoadCalNamesTheCopyByANameThatFindsIt) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    for (const std::string& name : {std::string("cal\xe9.cal"), std::string(230, 'n') + ".cal"}) {
        SCOPED_TRACE(FoundFileName(name));
        const std::string file = home.File(name), copy = file + ".before-save";
        ASSERT_EQ(vna.SaveCal(file), "OK");
        std::ifstream in(file, std::ios::binary);
        const std::string older((std::istreambuf_iterator<char>(in)), {});
        std::ofstream(copy, std::ios::binary) << older;
        std::ofstream(file, std::ios::binary) << older.substr(0, 5) + std::string(4000, '\0');
        ASSERT_TRUE(MarkAsSavesCopy(file, copy));
        EXPECT_EQ(vna.LoadCal(file), "Error");
        const std::string named = "; the text before the save is in " + FoundFileName(copy);
        EXPECT_TRUE(State().refusal.ends_with(named)) << State().refusal;
    }
}

// A file of the user's own by the name of the copy a save in place keeps,
// "<file>.before-save", is left byte for byte by SaveCal and SaveKit, of a
// new file, of one replaced beside and of one saved in place (a file of two
// names).
TEST_F(AutomationTest, SaveCalAndSaveKitLeaveTheUsersFileOfTheCopysName) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const char* name : {"bench.cal", "bench.kit"}) {
        SCOPED_TRACE(name);
        const std::string file = home.File(name), notes = file + ".before-save";
        const bool cal = std::string(name).ends_with(".cal");
        const auto save = [&] { return cal ? vna.SaveCal(file) : vna.SaveKit(file, 1); };
        std::ofstream(notes, std::ios::binary) << "notes\n";
        EXPECT_EQ(save(), "OK"); // a new file
        EXPECT_EQ(save(), "OK"); // replaced beside
        std::filesystem::create_hard_link(file, home.File(std::string("other.") + name));
        EXPECT_EQ(save(), "OK"); // in place
        EXPECT_EQ(read(notes), "notes\n");
        EXPECT_TRUE(read(file) == read(home.File(std::string("other.") + name)));
    }
}

// Two saves by SaveCal, the second of a plan of more points, and a copy of
// the start of one and the rest of the other cut at any line and at every
// byte of the check and around every section line, either way round:
// LoadCal refuses each copy that is neither save, the calibration in use
// kept, and loads each that is one.
TEST_F(AutomationTest, LoadCalRefusesACopyOfTwoSavesMixedWhereverItWasCut) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    const std::string file = home.File("saved.cal");
    const auto read = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    ASSERT_EQ(vna.SaveCal(file), "OK");
    const std::string older = read();
    ASSERT_EQ(vna.SetFreqPlan(50, 30, 101, -5, 15000), "OK");
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    ASSERT_EQ(vna.SaveCal(file), "OK");
    const std::string newer = read();
    ASSERT_GT(newer.size(), older.size());
    const std::string mixed = home.File("mixed.cal");
    int refused = 0;
    for (const auto& [start, rest] : {std::pair{newer, older}, std::pair{older, newer}}) {
        for (const std::size_t cut : MixCuts(start, rest)) {
            const std::string mix = start.substr(0, cut) + rest.substr(cut);
            SCOPED_TRACE(cut);
            std::ofstream(mixed, std::ios::binary | std::ios::trunc) << mix;
            State().dll.ErrFlag = false;
            const bool whole = mix == older || mix == newer;
            ASSERT_EQ(vna.LoadCal(mixed), whole ? "OK" : "Error");
            EXPECT_EQ(State().session.sweepPlan.NumPoints, mix == older ? 51 : 101);
            if (!whole) {
                EXPECT_TRUE(State().dll.ErrFlag);
                EXPECT_NE(State().refusal.find("may have been cut short"), std::string::npos)
                    << State().refusal;
                ++refused;
            }
            if (mix == older) {
                ASSERT_EQ(vna.LoadCal(file), "OK"); // the newer back in use
            }
        }
    }
    EXPECT_GT(refused, 200);
}

// A calibration file cut short before any of its section lines or its "EOF"
// (an interrupted copy) is refused by LoadCal and SelectCal as a damaged one,
// with the reason, and nothing of it is taken: with a calibration in use
// that took a 3 dB pad as its thru, a 20 dB pad still reads -17 dB, also
// after a plan change interpolates the terms. The whole file then loads and
// the pad reads -20 dB.
TEST_F(AutomationTest, ACalibrationFileCutShortIsRefusedAndTheCalibrationInUseStays) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    const std::string good = home.File("good.cal");
    ASSERT_EQ(vna.SaveCal(good), "OK");
    Vi().SetDut(sim::Attenuator(3));
    scriptedAnswers = {static_cast<int>(MsgResult::OK)}; // the pad stays as the thru
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    const sim::DutPtr pad = sim::Attenuator(20);
    ASSERT_NEAR(MeasuredS21Db(pad), -17, 0.05);

    std::ifstream in(good, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = home.File("cut.cal");
    const std::vector<std::string> heads = CutsAtEverySection(text);
    for (const std::string& head : heads) {
        SCOPED_TRACE(text.substr(head.size(), 20));
        std::ofstream(cut, std::ios::binary) << head;
        State().dll.ErrFlag = false;
        EXPECT_EQ(vna.LoadCal(cut), "Error");
        EXPECT_EQ(State().refusal, "Cannot load " + ShownFileName(cut) + ": " + kCutShortFile);
        EXPECT_TRUE(State().dll.ErrFlag);
        EXPECT_EQ(vna.SelectCal(cut), "Error");
        EXPECT_EQ(State().refusal, "Cannot load " + ShownFileName(cut) + ": " + kCutShortFile);
        EXPECT_EQ(vna.GetInfo("CALTYPE"), "S21");
        EXPECT_NEAR(MeasuredS21Db(pad), -17, 0.05);
    }
    EXPECT_EQ(heads.size(), 12u); // the library writes no display sections; the check
    ASSERT_EQ(vna.SetFreqPlan(80, 30, 51, -5, 15000), "OK");
    EXPECT_EQ(vna.GetInfo("INTERPOL"), "Yes");
    EXPECT_NEAR(MeasuredS21Db(pad), -17, 0.05);

    EXPECT_EQ(vna.LoadCal(good), "OK");
    EXPECT_EQ(State().refusal, "");
    EXPECT_NEAR(MeasuredS21Db(pad), -20, 0.05);
    ASSERT_EQ(vna.SetFreqPlan(80, 30, 51, -5, 15000), "OK");
    EXPECT_NEAR(MeasuredS21Db(pad), -20, 0.05);
}

// A calibration file without its back-up section (one edited, or written
// before the section existed) interpolates its own terms onto a later plan,
// never those of the calibration in force before it was loaded: here a
// response calibration on 1000 to 1100 MHz loaded over one on 500 to
// 2000 MHz that took a 3 dB pad as its thru.
TEST_F(AutomationTest, ACalibrationFileWithoutItsBackupInterpolatesItsOwnTerms) {
    OpenWithPlan(1000, 1, 101);
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    const std::string file = home.File("no-backup.cal");
    ASSERT_EQ(vna.SaveCal(file), "OK");
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    text = WithoutTextCheck(text);
    const std::size_t from = text.find("\"[interpolation]\"");
    const std::size_t to = text.find("\"[calkit]\"");
    ASSERT_LT(from, to);
    ASSERT_NE(to, std::string::npos);
    text.erase(from, to - from);
    std::ofstream(file, std::ios::binary) << text;

    ASSERT_EQ(vna.InitVar(), "OK");
    ASSERT_EQ(vna.FND(), 1234);
    ASSERT_EQ(vna.SetFreqPlan(500, 15, 101, -5, 15000), "OK");
    Vi().SetDut(sim::Attenuator(3));
    scriptedAnswers = {static_cast<int>(MsgResult::OK)}; // the pad stays as the thru
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    const sim::DutPtr pad = sim::Attenuator(20);
    ASSERT_NEAR(MeasuredS21Db(pad), -17, 0.05);

    // The instrument's own reading of the pad moves by some 0.05 dB from one
    // plan to another; the calibration of before would be 3 dB off.
    constexpr double kDb = 0.1;
    State().dll.ErrFlag = false;
    ASSERT_EQ(vna.LoadCal(file), "OK");
    EXPECT_FALSE(State().dll.ErrFlag);
    EXPECT_EQ(vna.GetInfo("INTERPOL"), "No");
    EXPECT_NEAR(MeasuredS21Db(pad), -20, kDb);
    ASSERT_EQ(vna.SetFreqPlan(1010, 0.5, 101, -5, 15000), "OK");
    EXPECT_EQ(vna.GetInfo("INTERPOL"), "Yes");
    EXPECT_NEAR(MeasuredS21Db(pad), -20, kDb);
    // Outside its own span the calibration comes back on its own plan.
    prompts.clear();
    ASSERT_EQ(vna.SetFreqPlan(900, 1, 101, -5, 15000), "OK");
    EXPECT_EQ(prompts, std::vector<std::string>{"Start frequency outside existing calibration "
                                                "span. Calibration values will be restored"});
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), "1000000000,1100000000,1000000,101,-5");
    EXPECT_NEAR(MeasuredS21Db(pad), -20, kDb);
}

TEST_F(AutomationTest, PlanChangesWithACalibrationInterpolateOrRestore) {
    OpenWithPlan(1000, 10, 101); // 1 to 2 GHz
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    EXPECT_EQ(vna.SetFreqPlan(1200, 6, 101, -5, 15000), "OK");
    EXPECT_EQ(vna.GetInfo("INTERPOL"), "Yes");
    EXPECT_EQ(vna.SetFreqPlan(1000, 10, 101, -5, 15000), "OK");
    EXPECT_EQ(vna.GetInfo("INTERPOL"), "No");
    prompts.clear();
    EXPECT_EQ(vna.SetFreqPlan(500, 10, 101, -5, 15000), "OK");
    EXPECT_EQ(prompts, std::vector<std::string>{"Start frequency outside existing calibration "
                                                "span. Calibration values will be restored"});
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), "1000000000,2000000000,10000000,101,-5");
}

// A calibration of more than 1,024 points (the library's own spline holds no
// more) is still re-interpolated onto a new plan inside its span.
TEST_F(AutomationTest, ACalibrationOfMoreThan1024PointsIsReInterpolated) {
    OpenWithPlan(1000, 0.5, 2001); // 1 to 2 GHz
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    EXPECT_EQ(vna.SetFreqPlan(1200, 6, 101, -5, 15000), "OK");
    EXPECT_EQ(vna.GetInfo("INTERPOL"), "Yes");
    // 1200 MHz and 1800 MHz are points 401 and 1601 of the calibration (the
    // spline keeps its values in single precision).
    const Session& s = State().session;
    for (const auto& [k, b] : {std::pair{0, 400}, std::pair{100, 1600}}) {
        EXPECT_NEAR(s.errorTerms.EdfRe[k], s.backupTerms.EdfRe[b], 1e-6) << k;
        EXPECT_NEAR(s.errorTerms.ErfIm[k], s.backupTerms.ErfIm[b], 1e-6) << k;
    }
}

// A matched 6 dB pad as a Touchstone file, in magnitude and angle.
std::string WritePad(const TempDir& dir) {
    const std::string path = dir.File("pad.s2p");
    std::ofstream f(path, std::ios::binary);
    f << "! 6 dB pad\n# Hz S MA R 50\n";
    for (double hz : {1e5, 1e10})
        f << hz << " 0 0 0.5 0 0.5 0 0 0\n";
    return path;
}

TEST_F(AutomationTest, EmbeddingNetworksLoadFromFilesAndFollowThePlan) {
    OpenWithPlan();
    const std::string pad = WritePad(home);
    const std::string damaged = home.File("damaged.s2p");
    std::ofstream(damaged, std::ios::binary) << "# Hz Y RI R 50\n1e6 0 0 1 0 1 0 0 0\n";
    struct Case {
        const char* key;
        std::string file;
        const char* answer;
        const char* info;
    };
    const Case cases[] = {
        {"DEM2", home.File("missing.s2p"), "Error", "Not loaded"},
        {"DEM2", damaged, "Error", "Not loaded"},
        {"dem2", pad, "OK", "Loaded"},
        {"DEM2", damaged, "Error", "Not loaded"}, // a failed load drops the loaded flag
        {"DEM1", pad, "OK", "Loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.file);
        EXPECT_EQ(vna.SetEnhance(c.key, c.file), c.answer);
        std::string key = c.key;
        for (char& ch : key)
            ch = char(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(vna.GetInfo(key), c.info);
    }
    // A plan of more points: the network is resampled onto it, so every
    // point is de-embedded, not only those of the plan it was read on.
    ASSERT_EQ(vna.SetFreqPlan(50, 30, 101, -5, 15000), "OK");
    ASSERT_EQ(Calibrate("ALL", {"LOAD", "SHORT", "OPEN", "THRU"}), "OK");
    const sim::DutPtr dut = sim::Attenuator(20);
    Vi().SetDut(dut);
    ASSERT_EQ(vna.SetEnhance("APPLYDEM", "ON"), "OK");
    ASSERT_EQ(vna.Measure("ALL"), "OK");
    const std::vector<double> re = Numbers(vna.GetData("S21", "REAL", 0));
    const std::vector<double> im = Numbers(vna.GetData("S21", "IMAG", 0));
    ASSERT_EQ(re.size(), 202u);
    // The pad removed from port 1's side: the device shows 6 dB more gain.
    for (std::size_t k = 0; k < 101; ++k) {
        const double shown = std::abs(cd(re[2 * k + 1], im[2 * k + 1]));
        ASSERT_NEAR(shown, 2 * std::abs(dut->At(re[2 * k]).s21), 2e-3) << "point " << k;
    }
}

// The library's loads pass over a byte order mark an editor put before the
// first line, and line ends a second conversion doubled: LoadCal takes the
// calibration, SelectKit the kit with its name whole, and SaveKit writes it
// back without the mark. A kit as the desktop saves it (short and open
// tables) cut inside its last number, and a calibration or kit whose
// check's header is damaged, are refused naming why, the kit in use kept.
TEST_F(AutomationTest, FilesBehindAMarkLoadAndCutOrDamagedOnesAreRefused) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("S21", {"THRU"}), "OK");
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto write = [](const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    const std::string mark = "\xEF\xBB\xBF";
    const std::string cal = home.File("bench.cal"), kit = home.File("bench.kit");
    ASSERT_EQ(vna.SaveCal(cal), "OK");
    ASSERT_EQ(vna.SaveKit(kit, 1), "OK");
    const std::string calText = read(cal), kitText = read(kit);
    ASSERT_EQ(kitText.front(), '"');
    const std::string kitName = vna.GetInfo("CALKIT1");

    for (const std::string& text : {mark + calText, WithLineEnds(calText, "\r\r\n"),
                                    mark + WithLineEnds(calText, "\r\r\n")}) {
        State().dll.ErrFlag = false;
        EXPECT_EQ(vna.LoadCal(write(cal, text)), "OK") << State().refusal;
        EXPECT_FALSE(State().dll.ErrFlag);
    }
    for (const std::string& text : {mark + kitText, mark + WithLineEnds(kitText, "\r\r\n")}) {
        EXPECT_EQ(vna.SelectKit(write(kit, text), 2), "OK") << State().refusal;
        EXPECT_EQ(vna.GetInfo("CALKIT2"), kitName);
        EXPECT_EQ(vna.SaveKit(home.File("again.kit"), 2), "OK");
        EXPECT_EQ(read(home.File("again.kit")), kitText);
    }

    KitFile desktopKit;
    desktopKit.Name = "Cut";
    desktopKit.ShortOpenFlagRead = desktopKit.ShortOpenData = true;
    for (int r = 0; r < kStandardTableRows; ++r) {
        desktopKit.ShortTable[std::size_t(r)] = {300e3 + 30e6 * r, -1, -0.3287797f};
        desktopKit.OpenTable[std::size_t(r)] = {300e3 + 30e6 * r, 1, -0.3287797f};
    }
    const std::string whole = KitFileText(desktopKit);
    const std::size_t last = whole.rfind("-0.3287797");
    ASSERT_EQ(vna.SelectKit(write(kit, whole), 2), "OK");
    std::string capitals = calText;
    capitals.replace(capitals.find("\"[textcheck]\""), 13, "\"[TEXTCHECK]\"");
    const std::pair<std::string, std::string> refused[] = {
        {whole.substr(0, last + 5), kCutShortFile},
        {whole.substr(0, last + 5) + "\r\n", kCutShortFile},
        {whole.substr(0, whole.size() - 3), kCutShortFile},
        {mark + capitals, TextCheckFailure(capitals)},
    };
    for (const auto& [text, reason] : refused) {
        SCOPED_TRACE(reason);
        const bool isCal = text.find("calfile04") != std::string::npos;
        const std::string file = write(isCal ? cal : kit, text);
        EXPECT_EQ(isCal ? vna.LoadCal(file) : vna.SelectKit(file, 2), "Error");
        EXPECT_EQ(State().refusal,
                  (isCal ? "Cannot load " : "Cannot read ") + ShownFileName(file) + ": " + reason);
        EXPECT_EQ(vna.GetInfo("CALKIT2"), "Cut");
    }
}

// SetEnhance's DEM1 and DEM2 refuse a network of more than two ports, by its
// file's ".sNp" name or by its rows, and a Touchstone 2 file, naming them;
// the port's network is marked not loaded, as after any failed load.
TEST_F(AutomationTest, NetworksOfMorePortsAreRefusedNamingThem) {
    OpenWithPlan();
    const std::string loadable = "; only files of one or two ports (.s1p, .s2p) can be loaded";
    const std::string named = home.File("coupler.s4p"), rows = home.File("coupler.txt"),
                      version = home.File("v2.s2p");
    std::ofstream(named, std::ios::binary) << MultiPortTouchstone(4, 3);
    std::ofstream(rows, std::ios::binary) << MultiPortTouchstone(4, 3);
    std::ofstream(version, std::ios::binary) << "[Version] 2.0\n# GHz S RI R 50\n";
    const std::pair<std::string, std::string> cases[] = {
        {named, "the file is named as one of 4 ports (\".s4p\")" + loadable},
        {rows, "the file holds 4 ports (32 values for each frequency, from line 3)" + loadable},
        {version, "the file is Touchstone 2.0 (\"[Version] 2.0\", line 1); only Touchstone 1 "
                  "files of one or two ports (.s1p, .s2p) can be loaded"},
    };
    for (const char* key : {"DEM1", "DEM2"})
        for (const auto& [file, reason] : cases) {
            SCOPED_TRACE(std::string(key) + " " + file);
            ASSERT_EQ(vna.SetEnhance(key, WritePad(home)), "OK");
            EXPECT_EQ(vna.SetEnhance(key, file), "Error");
            EXPECT_EQ(State().refusal, "Cannot read " + ShownFileName(file) + ": " + reason);
            EXPECT_EQ(vna.GetInfo(key), "Not loaded");
        }
}

} // namespace
} // namespace vesk::test
