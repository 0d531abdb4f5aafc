// A call ended by a stop request at any moment: it fails with error 18 and
// leaves the instrument link ready for the next command and the library's
// state as it was, or as its guide says; never a calibration or a trace
// that reads wrong while the calls answer "OK".
#include "AutomationFixture.h"
#include "support/HandEdited.h"

#include "core/records/CalibrationStoreState.h"
#include "instrument/Commands.h"
#include "instrument/FtDriver.h"
#include "instrument/UsbLink.h"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sys/file.h>
#include <unistd.h>

namespace vesk::test {
namespace {

// The instrument's noise at 15 kHz is about 1e-4 on a ratio; a standard
// half measured on something else errs by 1e-1 and more. The response
// types leave the ports' mismatch uncorrected: about 1e-2 on a 6 dB pad.
constexpr double kStopTolerance = 2e-3;
constexpr double kResponseTolerance = 2e-2;

const std::vector<std::string> kPairSteps = {"LOADP1SHORTP2", "LOADP2SHORTP1", "SHORTP1OPENP2",
                                             "OPENP1SHORTP2", "THRU"};

struct TypeSteps {
    const char* type;
    std::vector<std::string> standards;
};

const std::vector<TypeSteps>& StepsOfTypes() {
    static const std::vector<TypeSteps> types = {
        {"S11", {"OPEN", "SHORT", "LOAD"}},
        {"S21", {"THRU", "ISOLATION"}},
        {"S11+S21", {"OPEN", "SHORT", "LOAD", "THRU", "ISOLATION"}},
        {"ALL", {"OPEN", "SHORT", "LOAD", "THRU", "ISOLATION0", "ISOLATION1"}},
        {"ALLN", kPairSteps},
        {"ALLUT", kPairSteps},
    };
    return types;
}

// What is connected instead of the standard during a step that is stopped:
// unlike the standard at every port, so that any point the step kept
// would spoil the calibration.
std::string UnlikeTheStandard(const std::string& standard) {
    return standard == "OPEN" ? "short,short" : "open-ports";
}

// The driver between the link and the virtual instrument, asking for a stop
// as the link writes its command `stopAt` (counted from 1): a stop at any
// command of a call, yield or none.
class StoppingDriver final : public FtDriver {
public:
    StoppingDriver(FtDriver& target, std::function<void()> stop)
        : target_(target), stop_(std::move(stop)) {}
    int writes = 0;
    int stopAt = -1;
    // The bytes of every write, in order.
    std::vector<std::string> written;

    // Since a calibration step's set-up command, until its prompt: while the
    // receivers settle.
    bool settling = false;

    FtStatus Write(FtHandle h, const void* b, std::uint32_t n, std::uint32_t& done) override {
        this->written.emplace_back(static_cast<const char*>(b), n);
        if (written.back() == CmdSetupOneDirection().Bytes() ||
            written.back() == CmdSetupTwoPort().Bytes())
            settling = true;
        if (++writes == stopAt) stop_();
        return target_.Write(h, b, n, done);
    }
    FtStatus OpenEx(const std::string& name, FtOpenBy how, FtHandle& h) override {
        return target_.OpenEx(name, how, h);
    }
    FtStatus Close(FtHandle h) override { return target_.Close(h); }
    FtStatus Read(FtHandle h, void* b, std::uint32_t n, std::uint32_t& got) override {
        return target_.Read(h, b, n, got);
    }
    FtStatus SetTimeouts(FtHandle h, std::uint32_t r, std::uint32_t w) override {
        return target_.SetTimeouts(h, r, w);
    }
    FtStatus SetUSBParameters(FtHandle h, std::uint32_t in, std::uint32_t out) override {
        return target_.SetUSBParameters(h, in, out);
    }
    FtStatus SetLatencyTimer(FtHandle h, std::uint8_t ms) override {
        return target_.SetLatencyTimer(h, ms);
    }
    FtStatus SetFlowControl(FtHandle h, std::uint16_t m, std::uint8_t on,
                            std::uint8_t off) override {
        return target_.SetFlowControl(h, m, on, off);
    }
    FtStatus GetQueueStatus(FtHandle h, std::uint32_t& count) override {
        return target_.GetQueueStatus(h, count);
    }
    FtStatus Purge(FtHandle h, std::uint32_t mask) override { return target_.Purge(h, mask); }
    FtStatus CyclePort(FtHandle h) override { return target_.CyclePort(h); }
    std::string DeviceKey(FtHandle h) override { return target_.DeviceKey(h); }

private:
    FtDriver& target_;
    std::function<void()> stop_;
};

class StopTest : public AutomationTest {
protected:
    // The call's yields, but for those while a step's set-up settles (tried
    // on their own): the moments of a step stay those of its points.
    int yields = 0;
    int stopAt = -1;           // the yield that asks for the stop; -1 none
    bool stopAtPrompt = false; // the message callback asks for it as it connects
    int prompts = 0;           // to connect a standard
    std::string substitute;    // connected instead of the standard asked for
    std::string thruFile;
    StoppingDriver driver{*Sim().driver(), [this] { vna.RequestStop(); }};

    void SetUp() override {
        AutomationTest::SetUp();
        thruFile = WriteFlushThru(home);
        State().session.usbLink.driver = &driver;
        OpenWithPlan();
        ASSERT_NO_FATAL_FAILURE(Prepare());
        State().host.onYield = [this, inner = State().host.onYield] {
            if (!driver.settling && ++yields == stopAt) vna.RequestStop();
            inner();
        };
        vna.SetMessageCallback([this](const std::string& text, const std::string&, int, int) {
            driver.settling = false;
            if (text.rfind("The estimated unknown through", 0) == 0)
                return static_cast<int>(MsgResult::No);
            if (const std::string what = StandardsFor(text); !what.empty()) {
                ++prompts;
                Sim().Connect(substitute.empty() ? what : substitute);
                if (stopAtPrompt) vna.RequestStop();
            }
            return -1;
        });
        // The flush thru's length, typed in.
        vna.SetInputCallback([](const std::string&, const std::string&, std::string& answer) {
            answer = "1";
            return 1;
        });
    }
    void TearDown() override { State().session.usbLink.driver = Sim().driver(); }

    // What FND sets back to its defaults: the plan, two averages per step,
    // and the kit with the flush thru's data (for "ALLN").
    void Prepare() {
        ASSERT_EQ(vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK");
        ASSERT_EQ(vna.SetEnhance("AVER", 2), "OK");
        ASSERT_EQ(vna.SetKit("Flush", "Male", 0, 0, 2.5e-15, 2.9e-25, -1e-35, 2.4e-46, 0, 0, 0, 1,
                             "False", "", "True", thruFile),
                  "OK");
    }

    // Runs the call with a stop asked for at its yield `at` (0: by the
    // message callback as it connects the standard); answers the error
    // number it raised (0: none).
    int StoppedAt(int at, const std::function<void()>& call) {
        yields = 0;
        stopAt = at > 0 ? at : -1;
        stopAtPrompt = at == 0;
        const int number = ErrorNumberOf(call);
        stopAt = -1;
        stopAtPrompt = false;
        return number;
    }

    // Two sweeps of known devices through the calibration in force, each
    // against its truth in the parameters the type corrects for it.
    void ExpectDevicesRead(const std::string& type) {
        struct Sweep {
            sim::DutPtr device;
            std::vector<std::string> params;
        };
        const sim::DutPtr pad = sim::Attenuator(6);
        const sim::DutPtr oneEnded = sim::Connect(sim::Resistor(75));
        const std::vector<std::string> all = {"S11", "S21", "S12", "S22"};
        const std::vector<Sweep> sweeps =
            type == "S11"   ? std::vector<Sweep>{{oneEnded, {"S11"}},
                                                 {sim::Connect(sim::Resistor(20)), {"S11"}}}
            : type == "S21" ? std::vector<Sweep>{{pad, {"S21"}}, {pad, {"S21"}}}
            : type == "S11+S21"
                ? std::vector<Sweep>{{oneEnded, {"S11"}}, {pad, {"S21"}}}
                : std::vector<Sweep>{
                      {pad, all},
                      {sim::Constant({cd(0.35, 0.2), cd(0.3, -0.1), cd(0.6, 0.25), cd(-0.2, 0.3)}),
                       all}};
        const bool response = type == "S21" || type == "S11+S21";
        for (const Sweep& sweep : sweeps) {
            Vi().SetDut(sweep.device);
            ASSERT_EQ(vna.Measure(response || type == "S11" ? type : "ALL"), "OK");
            for (const std::string& p : sweep.params)
                EXPECT_LT(WorstError(p, sweep.device),
                          response && p == "S21" ? kResponseTolerance : kStopTolerance)
                    << p;
        }
    }
};

// Every standard of every type stopped at its prompt, at its first point,
// half-way, at the last point of the first sweep, in the second sweep and
// at its very last point, with something else connected: the step fails
// with error 18 and leaves the standard as it was measured before (Apply
// then solves a sound calibration, and the link reads the next sweeps in
// step); and FND, as the first call after such a stop, finds the instrument.
TEST_F(StopTest, AStoppedCalibrationStepLeavesItsStandardAndTheLinkReady) {
    const int moments[] = {0, 1, 26, 51, 77, 102};
    for (const TypeSteps& t : StepsOfTypes())
        for (const std::string& standard : t.standards)
            for (int at : moments) {
                SCOPED_TRACE(std::string(t.type) + " " + standard + " stopped at " +
                             std::to_string(at));
                for (const std::string& s : t.standards)
                    ASSERT_EQ(vna.MeasCal(t.type, s), "OK");
                substitute = UnlikeTheStandard(standard);
                EXPECT_EQ(StoppedAt(at, [&] { vna.MeasCal(t.type, standard); }), 18);
                substitute.clear();
                ASSERT_EQ(vna.AppCal(t.type), "OK");
                ExpectDevicesRead(t.type);

                // Stopped again, and the instrument found at once after it.
                for (const std::string& s : t.standards)
                    ASSERT_EQ(vna.MeasCal(t.type, s), "OK");
                substitute = UnlikeTheStandard(standard);
                EXPECT_EQ(StoppedAt(at, [&] { vna.MeasCal(t.type, standard); }), 18);
                substitute.clear();
                ASSERT_EQ(vna.FND(), 1234);
                ASSERT_NO_FATAL_FAILURE(Prepare());
                ASSERT_EQ(Calibrate(t.type, t.standards), "OK");
                ExpectDevicesRead(t.type);
                if (HasFatalFailure()) return;
            }
}

// A step stopped while its receivers' set-up settles (500 ms) ends there
// and then with error 18: no prompt, no sweep, the standard as it was
// measured before; Apply then solves a sound calibration.
TEST_F(StopTest, AStopWhileAStepsSetUpSettlesEndsItAtOnce) {
    struct Step {
        const char* type;
        const char* standard;
    };
    for (const Step& step : {Step{"S11", "LOAD"}, Step{"S21", "THRU"}, Step{"ALL", "OPEN"},
                             Step{"ALLUT", "LOADP1SHORTP2"}}) {
        const TypeSteps& t =
            *std::find_if(StepsOfTypes().begin(), StepsOfTypes().end(),
                          [&](const TypeSteps& c) { return c.type == std::string(step.type); });
        for (const int at : {1, 2, 25}) {
            SCOPED_TRACE(std::string(step.type) + " " + step.standard + " stopped at " +
                         std::to_string(at));
            for (const std::string& s : t.standards)
                ASSERT_EQ(vna.MeasCal(t.type, s), "OK");
            int settled = 0;
            std::int64_t setUp = -1;
            const auto kept = State().host.onYield;
            State().host.onYield = [&] {
                if (driver.settling && settled++ == 0) setUp = State().session.clock.NowMs();
                if (driver.settling && settled == at) vna.RequestStop();
                kept();
            };
            substitute = UnlikeTheStandard(step.standard);
            driver.written.clear();
            prompts = 0;
            EXPECT_EQ(ErrorNumberOf([&] { vna.MeasCal(t.type, step.standard); }), 18);
            const std::int64_t ended = State().session.clock.NowMs();
            State().host.onYield = kept;
            driver.settling = false;
            substitute.clear();
            EXPECT_EQ(prompts, 0);
            ASSERT_GE(setUp, 0);
            EXPECT_LT(ended - setUp, 500);
            for (const std::string& sweep :
                 {CmdSweepOneDirection().Bytes(), CmdSweepTwoPort().Bytes()})
                EXPECT_EQ(std::count(driver.written.begin(), driver.written.end(), sweep), 0);
            ASSERT_EQ(vna.AppCal(t.type), "OK");
            ExpectDevicesRead(t.type);
        }
    }
}

// A stopped Measure leaves the previous sweep's trace, whole, and the next
// Measure reads its device.
TEST_F(StopTest, AStoppedMeasureLeavesThePreviousSweep) {
    for (const char* type : {"S11", "ALL"}) {
        SCOPED_TRACE(type);
        const TypeSteps& t =
            *std::find_if(StepsOfTypes().begin(), StepsOfTypes().end(),
                          [&](const TypeSteps& c) { return c.type == std::string(type); });
        ASSERT_EQ(Calibrate(t.type, t.standards), "OK");
        ExpectDevicesRead(t.type);
        auto traces = [&] {
            std::string all;
            for (const char* p : {"S11", "S21", "S12", "S22"})
                for (const char* f : {"REAL", "IMAG"})
                    all += vna.GetData(p, f, 0) + "\n";
            return all;
        };
        for (int at : {1, 26, 51, 77, 102}) {
            SCOPED_TRACE(at);
            const std::string before = traces();
            Vi().SetDut(sim::Connect(sim::KitShort(sim::DefaultKit()), sim::OpenConnector()));
            EXPECT_EQ(StoppedAt(at, [&] { vna.Measure(type); }), 18);
            EXPECT_EQ(traces(), before);
            ExpectDevicesRead(t.type);
        }
    }
}

// The averages of a long plan take tens of MB to set up before the first
// sweep: a stop asked for meanwhile ends the measurement there, at any of
// the set-up's yields, before anything goes to the instrument, and the next
// measurement runs. A calibration step's set-up likewise: stopped there, its
// sweep never starts and the standard keeps what it read before.
TEST_F(StopTest, AStopEndsTheSetUpOfTheAveragesBeforeTheSweep) {
    ASSERT_EQ(vna.SetFreqPlan(1, 0.5, 10001, 0, 140000), "OK");
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    ASSERT_EQ(vna.SetEnhance("AVER", 50), "OK");
    // Four averages of 10,002 points, each 104 doubles: 8 MB apiece, set up
    // in 4 MB portions.
    for (int at : {1, 4, 8}) {
        SCOPED_TRACE(at);
        const int written = driver.writes;
        EXPECT_EQ(StoppedAt(at, [&] { vna.Measure("S11"); }), 18);
        EXPECT_EQ(driver.writes, written);
    }
    Vi().SetDut(sim::Connect(sim::Resistor(75)));
    ASSERT_EQ(vna.Measure("S11"), "OK");
    EXPECT_NEAR(Numbers(vna.GetData("S11", "REAL", 5000))[1], 0.2, 2e-3); // (75 - 50) / 125

    // The thru step averages S11 and S21: two of those, set up in two
    // portions each.
    ASSERT_EQ(vna.MeasCal("S21", "THRU"), "OK");
    const StandardData measured = State().session.calStore.Std;
    const std::string sweep = CmdSweepOneDirection().Bytes();
    for (int at : {1, 2, 4}) {
        SCOPED_TRACE(at);
        substitute = UnlikeTheStandard("THRU");
        driver.written.clear();
        EXPECT_EQ(StoppedAt(at, [&] { vna.MeasCal("S21", "THRU"); }), 18);
        EXPECT_EQ(std::count(driver.written.begin(), driver.written.end(), sweep), 0);
        EXPECT_TRUE(State().session.calStore.Std.StdThruS21.Re == measured.StdThruS21.Re &&
                    State().session.calStore.Std.StdThruS21.Im == measured.StdThruS21.Im &&
                    State().session.calStore.Std.StdThruS11.Re == measured.StdThruS11.Re);
    }
    substitute.clear();
    ASSERT_EQ(vna.SetEnhance("AVER", 1), "OK");
    ASSERT_EQ(vna.AppCal("S21"), "OK");
    ExpectDevicesRead("S21");
}

// A plan upload is not cut: a SetFreqPlan, LoadCal or SelectCal stopped at
// any command of its upload ends with error 18 once the plan (and the
// file's calibration) is in force and in the instrument whole.
TEST_F(StopTest, AStoppedPlanOrCalibrationLoadFinishesItsUpload) {
    const std::vector<std::string>& standards = StepsOfTypes()[3].standards;
    ASSERT_EQ(vna.SetFreqPlan(100, 25, 101, -5, 15000), "OK");
    ASSERT_EQ(Calibrate("ALL", standards), "OK");
    const std::string file = home.File("all.cal");
    ASSERT_EQ(vna.SaveCal(file), "OK");
    struct Case {
        const char* call;
        std::function<void()> run;
        bool loadsCalibration;
    };
    const Case cases[] = {
        {"SetFreqPlan", [&] { vna.SetFreqPlan(100, 25, 101, -5, 15000); }, false},
        {"LoadCal", [&] { vna.LoadCal(file); }, true},
        {"SelectCal", [&] { vna.SelectCal(file); }, true},
    };
    // The ready check, the segment table, the 101 points and the options.
    for (const Case& c : cases)
        for (int at : {1, 2, 3, 50, 104}) {
            SCOPED_TRACE(std::string(c.call) + " stopped at command " + std::to_string(at));
            ASSERT_EQ(vna.InitVar(), "OK");
            driver.writes = 0;
            driver.stopAt = at;
            EXPECT_EQ(ErrorNumberOf(c.run), 18);
            driver.stopAt = -1;
            EXPECT_EQ(vna.GetInfo("FREQPLAN"), "100000000,2600000000,25000000,101,-5");
            const std::vector<double> hz = Vi().PlanFrequencies();
            ASSERT_EQ(hz.size(), 101u);
            EXPECT_NEAR(hz.back(), 2600e6, 1);
            if (c.loadsCalibration)
                EXPECT_EQ(vna.GetInfo("CALTYPE"), "12 Term");
            else
                ASSERT_EQ(Calibrate("ALL", standards), "OK");
            ExpectDevicesRead("ALL");
        }
}

// Stopped where a step used to catch the stop and go on (the link's
// recovery from a silent instrument, which yields): the call still ends
// with error 18, having left things as its failure does.
TEST_F(StopTest, EveryStoppedCallRaises18) {
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    const std::string file = home.File("s11.cal");
    ASSERT_EQ(vna.SaveCal(file), "OK");
    const std::string plan = vna.GetInfo("FREQPLAN");
    struct Case {
        const char* call;
        std::function<void()> run;
        std::vector<std::pair<const char*, std::string>> info; // GetInfo after the stop
    };
    const Case cases[] = {
        {"FND", [&] { vna.FND(); }, {}},
        // The plan upload fails on the silence ("No Response"): the old plan
        // and calibration stay.
        {"SetFreqPlan",
         [&] { vna.SetFreqPlan(100, 25, 101, -5, 15000); },
         {{"FREQPLAN", plan}, {"INTERPOL", "No"}, {"CALTYPE", "S11"}}},
        {"LoadCal", [&] { vna.LoadCal(file); }, {{"FREQPLAN", plan}, {"CALTYPE", "S11"}}},
        {"SelectCal", [&] { vna.SelectCal(file); }, {{"FREQPLAN", plan}, {"CALTYPE", "S11"}}},
        {"MeasCal", [&] { vna.MeasCal("S11", "LOAD"); }, {{"CALTYPE", "S11"}}},
        {"Measure", [&] { vna.Measure("S11"); }, {{"CALTYPE", "S11"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Vi().InjectSilence(true);
        EXPECT_EQ(StoppedAt(1, c.run), 18);
        Vi().InjectSilence(false);
        for (const auto& [key, want] : c.info)
            EXPECT_EQ(vna.GetInfo(key), want) << key;
        ASSERT_EQ(vna.FND(), 1234);
        ASSERT_NO_FATAL_FAILURE(Prepare());
        ASSERT_EQ(vna.LoadCal(file), "OK");
        ExpectDevicesRead("S11");
    }
}

// A stop during a long read of a file, asked for at the read's first yield
// (by the hook, and by the poll callback): each load ends with error 18,
// having taken nothing of the file. The files are as long as their kind's loads
// take (a file of zeros past a saved file's end, on no disk).
TEST_F(StopTest, AStopEndsALongReadOfAFileAndChangesNothing) {
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    ASSERT_EQ(vna.SetKit("Held", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, "False", "", "False", ""),
              "OK");
    const auto longFile = [&](const std::string& name, std::uintmax_t mib) {
        const std::string path = home.File(name);
        std::ofstream(path, std::ios::binary) << "! long\n";
        std::filesystem::resize_file(path, mib << 20);
        return path;
    };
    const std::string cal = longFile("long.cal", 250), kit = longFile("long.kit", 15),
                      dat = longFile("long.dat", 15), network = longFile("long.s2p", 250);
    const auto state = [&] {
        std::string all;
        for (const char* key : {"FREQPLAN", "CALTYPE", "ERRFLAG", "CALKIT1", "CALKIT2", "DEM1"})
            all += vna.GetInfo(key) + "\n";
        return all;
    };
    struct Case {
        const char* call;
        std::function<void()> run;
    };
    const Case cases[] = {
        {"LoadCal", [&] { vna.LoadCal(cal); }},
        {"SelectCal", [&] { vna.SelectCal(cal); }},
        {"SelectKit", [&] { vna.SelectKit(kit, 2); }},
        {"SetKit",
         [&] {
             vna.SetKit("New", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, "True", dat, "False", "");
         }},
        {"SetEnhance DEM1", [&] { vna.SetEnhance("DEM1", network); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const std::string before = state();
        EXPECT_EQ(StoppedAt(1, c.run), 18);
        EXPECT_EQ(state(), before);
    }
    // The poll callback, asked at the read's first yield (the first it is
    // asked in this state, so its interval has passed).
    const std::string before = state();
    vna.SetPollCallback([] { return VeskVNA_2::kEndCall; });
    EXPECT_EQ(ErrorNumberOf(cases[0].run), 18);
    vna.SetPollCallback(nullptr);
    EXPECT_EQ(state(), before);
}

// A save in place waits its turn while another program saves the file (a
// file with a second name is saved in place, so that both names keep it): a
// stop ends that wait with error 18 and the file as it was, where without
// one the save would fail only after its bounded wait.
TEST_F(StopTest, AStopEndsASavesWaitForAnotherSaveOfTheFile) {
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    const std::pair<const char*, std::function<void(const std::string&)>> saves[] = {
        {"SaveCal", [&](const std::string& f) { vna.SaveCal(f); }},
        {"SaveKit", [&](const std::string& f) { vna.SaveKit(f, 1); }},
    };
    for (const auto& [call, save] : saves) {
        SCOPED_TRACE(call);
        const std::string file = home.File(std::string(call) + ".held");
        std::ofstream(file, std::ios::binary) << "old\r\n";
        ASSERT_EQ(::link(file.c_str(), (file + ".other").c_str()), 0);
        // Another save's exclusive lock, on an open file of its own.
        const int held = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        EXPECT_EQ(StoppedAt(1, [&] { save(file); }), 18);
        ::close(held);
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old\r\n");
    }
}

// A stop asked for while a calibration's text is built (a 10,001-point
// plan's takes a while) ends SaveCal with error 18 before the file is
// touched, so that a script stopped by it knows the file is as it was.
TEST_F(StopTest, AStopWhileASavesTextIsBuiltLeavesTheFileUntouched) {
    ASSERT_EQ(vna.SetFreqPlan(1, 0.5, 10001, 0, 1000), "OK");
    const std::string file = home.File("long.cal");
    const auto text = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::ofstream(file, std::ios::binary) << "old\r\n";
    EXPECT_EQ(StoppedAt(1, [&] { vna.SaveCal(file); }), 18);
    EXPECT_EQ(text(), "old\r\n");
    ASSERT_EQ(vna.SaveCal(file), "OK");
    EXPECT_EQ(text().substr(text().size() - 7), "\"EOF\"\r\n");
}

// A stop asked for while the parse of a calibration file read whole passes
// over its items (8 MiB of them before the kits) ends LoadCal and SelectCal
// with error 18 before anything of the file is taken or sent: the plan and
// the calibration in use stay.
TEST_F(StopTest, AStopDuringTheParseOfALongCalibrationFileChangesNothing) {
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    const std::string plan = vna.GetInfo("FREQPLAN");
    const std::string other = home.File("other.cal");
    ASSERT_EQ(vna.SetFreqPlan(100, 25, 101, -5, 15000), "OK");
    ASSERT_EQ(vna.SaveCal(other), "OK");
    std::ifstream in(other, std::ios::binary);
    // Lengthened by hand: without the check, which the filler would fail.
    std::string text = WithoutTextCheck(
        std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    std::string filler;
    for (int i = 0; i < (8 << 20) / 8; ++i)
        filler += "1,2,3\r\n";
    text.insert(text.find("\"[calkit]\""), filler);
    const std::string file = home.File("long.cal");
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_EQ(vna.SetFreqPlan(50, 60, 51, -5, 15000), "OK");
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    const std::vector<double> sent = Vi().PlanFrequencies();

    // The stop at the parse's first yield: the first with stops held, which
    // the read, done by then, never holds.
    bool stopInParse = false;
    const auto kept = State().host.onYield;
    State().host.onYield = [&] {
        if (stopInParse && State().stopsHeld > 0) {
            stopInParse = false;
            vna.RequestStop();
        }
        kept();
    };
    for (const auto& [call, run] :
         std::initializer_list<std::pair<const char*, std::function<void()>>>{
             {"LoadCal", [&] { vna.LoadCal(file); }},
             {"SelectCal", [&] { vna.SelectCal(file); }}}) {
        SCOPED_TRACE(call);
        stopInParse = true;
        EXPECT_EQ(ErrorNumberOf(run), 18);
        EXPECT_FALSE(stopInParse);
        EXPECT_EQ(vna.GetInfo("FREQPLAN"), plan);
        EXPECT_EQ(vna.GetInfo("CALTYPE"), "S11");
        EXPECT_EQ(Vi().PlanFrequencies(), sent);
    }
    State().host.onYield = kept;
    EXPECT_EQ(vna.LoadCal(file), "OK");
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), "100000000,2600000000,25000000,101,-5");
}

// After an unknown-thru calibration, InitVar or FND clears its steps with
// the rest of the calibration: a calibration of any type at another plan
// is complete when its own steps are.
TEST_F(StopTest, StepsOfAnUnknownThruCalibrationDoNotOutliveInitVarOrFND) {
    for (const char* reset : {"InitVar", "FND"})
        for (const char* type : {"ALL", "S11", "S21"}) {
            SCOPED_TRACE(std::string(reset) + " then " + type);
            ASSERT_EQ(vna.SetFreqPlan(1000, 10, 201, 0, 10000), "OK");
            ASSERT_EQ(Calibrate("ALLUT", kPairSteps), "OK");
            if (std::string(reset) == "InitVar")
                ASSERT_EQ(vna.InitVar(), "OK");
            else
                ASSERT_EQ(vna.FND(), 1234);
            ASSERT_EQ(vna.SetFreqPlan(1, 0.6, 201, 0, 10000), "OK");
            const TypeSteps& t =
                *std::find_if(StepsOfTypes().begin(), StepsOfTypes().end(),
                              [&](const TypeSteps& c) { return c.type == std::string(type); });
            EXPECT_EQ(Calibrate(t.type, t.standards), "OK");
            ASSERT_EQ(vna.InitVar(), "OK");
        }
}

// Without a reset, a calibration of another type at another plan inside the
// calibrated span: the steps measured on the earlier plan no longer count.
TEST_F(StopTest, StepsMeasuredOnAnotherPlanDoNotHoldACalibrationIncomplete) {
    for (const char* type : {"ALL", "S11", "S21"}) {
        SCOPED_TRACE(type);
        ASSERT_EQ(vna.SetFreqPlan(1000, 10, 201, 0, 10000), "OK");
        ASSERT_EQ(Calibrate("ALLUT", kPairSteps), "OK");
        const std::string calibrated = vna.GetInfo("FREQPLAN");
        ASSERT_EQ(vna.SetFreqPlan(1000, 5, 201, 0, 10000), "OK");
        ASSERT_NE(vna.GetInfo("FREQPLAN"), calibrated); // the new plan is in force
        const TypeSteps& t =
            *std::find_if(StepsOfTypes().begin(), StepsOfTypes().end(),
                          [&](const TypeSteps& c) { return c.type == std::string(type); });
        EXPECT_EQ(Calibrate(t.type, t.standards), "OK");
        ASSERT_EQ(vna.InitVar(), "OK");
    }
}

} // namespace
} // namespace vesk::test
