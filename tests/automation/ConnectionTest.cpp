// Opening and closing the instrument, the guard, the status queries and the
// per-thread state.
#include "AutomationFixture.h"

#include "core/records/AppState.h"
#include "core/records/FilesState.h"
#include "sim/FactoryEeprom.h"

#include <future>
#include <set>
#include <thread>
#include <tuple>

namespace vesk::test {
namespace {

TEST_F(AutomationTest, GuardedMethodsAnswerErrorBeforeTheInstrumentIsOpen) {
    EXPECT_EQ(vna.DLLVer(), "V1.5 Feb 2019");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Measure", vna.Measure("S11")},
        {"MeasCal", vna.MeasCal("S11", "OPEN")},
        {"SetEnhance", vna.SetEnhance("AVER", 4)},
        {"SetFreqPlan", vna.SetFreqPlan(1000, 1, 101, 0, 1000)},
        {"SelectCal ?", vna.SelectCal("?")},
        {"LoadCal ?", vna.LoadCal("?")},
        {"SaveCal ?", vna.SaveCal("?")},
        {"SelectKit ?", vna.SelectKit("?", 1)},
        {"SetSigGen", vna.SetSigGen("CW", 1000, 0)},
        {"CloseVNA", vna.CloseVNA()},
        {"InsDiag", vna.InsDiag()},
    };
    for (const auto& [what, answer] : cases) {
        const std::string want = what == "SetFreqPlan" ? "Error (invalid value)"
                                 : what == "InsDiag"   ? "Tests not performed"
                                                       : "Error";
        EXPECT_EQ(answer, want) << what;
    }
    EXPECT_TRUE(Vi().CommandLog().empty());
    EXPECT_EQ(State().session.paths.UserDataPath, "");
}

TEST_F(AutomationTest, FindOpensTheInstrumentSetsDefaultsAndBuildsTheUserFolders) {
    ASSERT_EQ(vna.FND(), 1234);
    const std::vector<std::pair<std::string, std::string>> info = {
        {"BWSET", "140000"},
        {"averset", "1"},
        {"SYSZO", "50"},
        {"CALTYPE", "UnCal"},
        {"FREQPLAN", DefaultPlanInfo(kDefaultStepHz)},
        {"TDP", "-5,57.5,0.0610948191593353,Auto,Rect"},
        {"MODEL", "VeskVNA Q6"},
        {"HWSN", "HW012345"},
        {"SN", "1234"},
        {"STAT", "R"},
        {"ERRFLAG", "OK"},
        {"TRIG", "0"},
        {"CWMODE", "False"},
        {"INTERPOL", "No"},
        {"KIT1T", "0"},
        {"CALKIT1", "Default"},
        {"KITSEX2", "Female"},
        {"DEM1", "Not loaded"},
        {"APPLYDEM", "Off"},
        {"REFP", " 0,  1"},
        {" AVERSET", "Error"},
        {"AVER SET", "Error"},
    };
    for (const auto& [key, want] : info)
        EXPECT_EQ(vna.GetInfo(key), want) << key;
    EXPECT_EQ(vna.GetInfo("KITD1").rfind("201,", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(home.File("Documents/Veskworks/VeskVNA2/CalKits")));
}

// A user folder kept in ~/Documents by earlier versions stays in use while
// the desktop's documents folder has none, as in the desktop program.
TEST_F(AutomationTest, TheUserFolderFromBeforeTheDesktopsDocumentsFolderIsKept) {
    const std::string before = home.File("Documents/Veskworks/VeskVNA2");
    std::filesystem::create_directories(before);
    std::filesystem::create_directories(home.File(".config"));
    std::ofstream(home.File(".config/user-dirs.dirs")) << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    ASSERT_EQ(vna.FND(), 1234);
    EXPECT_EQ(State().session.paths.UserDataDir, before);
    EXPECT_EQ(State().session.paths.CalKitDir, before + "/CalKits");
    EXPECT_FALSE(std::filesystem::exists(home.File("Dokumente")));
    vna.CloseVNA();
}

TEST_F(AutomationTest, FindBySerialOpensOnlyTheNamedDevice) {
    EXPECT_EQ(vna.FNDSN("NOSUCH"), 0);
    EXPECT_EQ(vna.GetInfo("ERRFLAG"), "OK");
    EXPECT_EQ(vna.FNDSN("VK6Q01234"), 1234);
}

TEST_F(AutomationTest, CloseTwiceAndGuardedCallsAfterClose) {
    OpenWithPlan();
    EXPECT_EQ(vna.CloseVNA(), "OK");
    EXPECT_EQ(vna.CloseVNA(), "Error");
    // The link is closed: guarded methods refuse at once instead of timing out.
    const std::int64_t before = Sim().manualClock().NowMs();
    EXPECT_EQ(vna.Measure("S11"), "Error");
    EXPECT_EQ(vna.MeasCal("S11", "OPEN"), "Error");
    EXPECT_EQ(Sim().manualClock().NowMs(), before);
    EXPECT_EQ(vna.FND(), 1234);
}

TEST_F(AutomationTest, SerialsAboveThe16BitRangeAreKept) {
    sim::Identity id;
    id.serial = 40000;
    Vi().Eeprom() = sim::BuildFactoryEeprom(Vi().Hardware(), id);
    EXPECT_EQ(vna.FND(), 40000);
    EXPECT_EQ(vna.GetInfo("SN"), "40000");
}

TEST_F(AutomationTest, UnpluggedInstrumentAnswersEmptyIdentity) {
    ASSERT_EQ(vna.FND(), 1234);
    Vi().Unplug();
    prompts.clear();
    EXPECT_EQ(vna.GetInfo("MODEL"), "");
    EXPECT_EQ(vna.GetInfo("SN"), "");
    EXPECT_EQ(vna.GetInfo("STAT"), "E");
    EXPECT_NE(std::find(prompts.begin(), prompts.end(), "No Response"), prompts.end());
}

TEST_F(AutomationTest, ObjectsOfOneThreadShareTheLinkAndOthersAreRefused) {
    VeskVNA_2 second;
    ASSERT_EQ(vna.FND(), 1234);
    EXPECT_EQ(second.CloseVNA(), "OK"); // the same link
    EXPECT_EQ(vna.CloseVNA(), "Error");

    Refusal why{};
    std::thread other([&] {
        try {
            vna.GetInfo("AVERSET");
        } catch (const InterfaceRefusal& r) {
            why = r.why;
        }
        ResetThreadServerState();
    });
    other.join();
    EXPECT_EQ(why, Refusal::WrongThread);
}

TEST_F(AutomationTest, ACallReenteredFromACallbackIsRefused) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("S11", {"OPEN", "SHORT", "LOAD"}), "OK");
    std::string inner = "not called", innerWhy;
    bool refused = false;
    vna.SetMessageCallback([&](const std::string&, const std::string&, int, int) {
        inner = vna.Measure("S11");
        innerWhy = vna.LastRefusal();
        try {
            vna.GetInfo("AVERSET");
        } catch (const InterfaceRefusal& r) {
            refused = r.why == Refusal::Busy;
        }
        return -1;
    });
    EXPECT_EQ(vna.MeasCal("S11", "OPEN"), "OK");
    EXPECT_EQ(inner, "");
    // The empty answer says why; the running call's own reason is untouched.
    EXPECT_EQ(innerWhy, "a call of this thread is still running; a measurement asked for from "
                        "its callback is not made");
    EXPECT_EQ(vna.LastRefusal(), "");
    EXPECT_TRUE(refused);
}

// Each thread has its own state and its own instrument; both measure at once.
TEST(AutomationThreads, TwoThreadsMeasureTwoInstrumentsAtOnce) {
    TempDir home;
    ::setenv("HOME", home.str().c_str(), 1);
    auto client = [](int serial, double db, std::string& result, double& worst) {
        sim::Identity id;
        id.serial = serial;
        sim::VirtualInstrument& vi = ThreadSimBackend().instrument();
        vi.Eeprom() = sim::BuildFactoryEeprom(vi.Hardware(), id);
        vi.SetUsbSerial("VK6Q0" + std::to_string(serial)); // two bridges, two serials
        VeskVNA_2 vna;
        vna.SetMessageCallback([](const std::string& text, const std::string&, int, int) {
            if (const std::string what = StandardsFor(text); !what.empty())
                ThreadSimBackend().Connect(what);
            return -1;
        });
        if (vna.FND() != serial) return;
        vna.SetFreqPlan(100, 50, 41, -5, 15000);
        for (const char* s : {"THRU"})
            vna.MeasCal("S21", s);
        vna.AppCal("S21");
        ThreadSimBackend().Connect("attenuator:" + std::to_string(db));
        result = vna.Measure("S21");
        worst = 0;
        const std::string text = vna.GetData("S21", "LOGMAG", 0);
        std::stringstream in(text);
        int k = 0;
        for (std::string item; std::getline(in, item, ','); ++k)
            if (k % 2 == 1) worst = std::max(worst, std::abs(Val(item) + db));
        vna.CloseVNA();
        ResetThreadServerState();
    };
    std::string r1, r2;
    double w1 = 99, w2 = 99;
    std::thread a(client, 1111, 6.0, std::ref(r1), std::ref(w1));
    std::thread b(client, 2222, 20.0, std::ref(r2), std::ref(w2));
    a.join();
    b.join();
    EXPECT_EQ(r1, "OK");
    EXPECT_EQ(r2, "OK");
    // A response calibration leaves the mismatch ripple: a few tenths of a dB.
    EXPECT_LT(w1, 0.5);
    EXPECT_LT(w2, 0.5);
}

std::tuple<int, int, int> OpensClosesWrites(const sim::VirtualInstrument::BridgeCounts& c) {
    return {c.opens, c.closes, c.writes};
}

// A bridge whose USB serial number is blank is claimed by the port it is
// plugged into before a byte goes to it: two of them on two ports are each
// opened by their own thread (one instrument serial between them included),
// and a second thread's FND of the one on the same port is refused with
// nothing written to it.
TEST(AutomationThreads, BridgesWithoutAUsbSerialAreClaimedByTheirPort) {
    TempDir home;
    ::setenv("HOME", home.str().c_str(), 1);
    constexpr const char* kHeld =
        " is open on another thread of this process; call CloseVNA on that thread, or FNDSN "
        "with the USB serial number of another instrument";
    struct Case {
        const char* secondPlace;
        int secondSerial;
        std::int32_t secondFinds;
        std::string secondWhy;
    };
    const Case cases[] = {
        {"port 1-2", 2222, 2222, ""},
        {"port 1-2", 1234, 1234, ""},
        {"port 1-1", 2222, 0, std::string("instrument 1234") + kHeld},
    };
    auto serialLess = [](const char* place, int serial) -> sim::VirtualInstrument& {
        sim::Identity id;
        id.serial = serial;
        sim::VirtualInstrument& vi = ThreadSimBackend().instrument();
        vi.Eeprom() = sim::BuildFactoryEeprom(vi.Hardware(), id);
        vi.SetUsbSerial("");
        vi.SetUsbPlace(place);
        return vi;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.secondPlace + std::string(" ") + std::to_string(c.secondSerial));
        std::promise<void> opened, checked;
        std::future<void> checkedThere = checked.get_future();
        std::int32_t first = -1, second = -1;
        std::string firstStat, secondWhy;
        sim::VirtualInstrument::BridgeCounts secondCounts;
        std::size_t secondCommands = 99;
        std::thread a([&] {
            serialLess("port 1-1", 1234);
            VeskVNA_2 vna;
            first = vna.FND();
            opened.set_value();
            checkedThere.wait();
            firstStat = vna.GetInfo("STAT");
            vna.CloseVNA();
            ResetThreadServerState();
        });
        opened.get_future().wait();
        std::thread b([&] {
            const sim::VirtualInstrument& vi = serialLess(c.secondPlace, c.secondSerial);
            VeskVNA_2 vna;
            second = vna.FND();
            secondWhy = ThreadServerState().refusal;
            secondCounts = vi.Counts();
            secondCommands = vi.CommandLog().size();
            vna.CloseVNA();
            ResetThreadServerState();
        });
        b.join();
        checked.set_value();
        a.join();
        EXPECT_EQ(first, 1234);
        EXPECT_EQ(second, c.secondFinds);
        EXPECT_EQ(firstStat, "R");
        if (c.secondFinds != 0) {
            EXPECT_GT(secondCounts.writes, 0);
            continue;
        }
        EXPECT_EQ(secondWhy, c.secondWhy);
        // Opened to be told apart, closed again, and nothing sent.
        EXPECT_EQ(OpensClosesWrites(secondCounts), std::tuple(1, 1, 0));
        EXPECT_EQ(secondCommands, 0u);
    }

    // Held by a thread that has not read the instrument's serial yet: the
    // refusal names the port, and still nothing is sent.
    std::int32_t unknownHolder = -1;
    ASSERT_TRUE(ClaimInstrument(BusPlaceKey("port 1-1"), unknownHolder));
    std::thread late([&] {
        const sim::VirtualInstrument& vi = serialLess("port 1-1", 1234);
        VeskVNA_2 vna;
        EXPECT_EQ(vna.FND(), 0);
        EXPECT_EQ(ThreadServerState().refusal,
                  std::string("the instrument at USB port 1-1") + kHeld);
        EXPECT_EQ(OpensClosesWrites(vi.Counts()), std::tuple(1, 1, 0));
        // Nor is it found by a serial number: it has none, not even "".
        EXPECT_EQ(vna.FNDSN(""), 0);
        EXPECT_EQ(vi.Counts().opens, 1);
        ResetThreadServerState();
    });
    late.join();
    ReleaseInstrument(BusPlaceKey("port 1-1"));
}

TEST(AutomationThreads, TwoThreadsCannotOpenTheSameInstrument) {
    TempDir home;
    ::setenv("HOME", home.str().c_str(), 1);
    ResetThreadServerState();
    VeskVNA_2 first;
    ASSERT_EQ(first.FND(), 1234);
    std::int32_t second = -1;
    std::thread other([&] {
        VeskVNA_2 vna;
        second = vna.FND(); // its own virtual instrument, but the same serial
        ResetThreadServerState();
    });
    other.join();
    EXPECT_EQ(second, 0);
    first.CloseVNA();
    std::thread again([&] {
        VeskVNA_2 vna;
        second = vna.FND();
        ResetThreadServerState();
    });
    again.join();
    EXPECT_EQ(second, 1234);
    ResetThreadServerState();
}

// A thread refused the instrument another thread drives keeps its own plan
// and calibration, and sends that instrument nothing: the claim comes first.
TEST_F(AutomationTest, AFindRefusedForAnotherThreadsInstrumentChangesAndSendsNothing) {
    std::promise<void> letGo, taken;
    std::future<void> takenHere = taken.get_future();
    struct Seen {
        std::int32_t answer = -1;
        std::string reason, calType, plan;
        std::size_t commandsSent = 99;
    };
    std::vector<Seen> seen;
    std::string planBefore;
    std::thread other([&] {
        VeskVNA_2 own;
        own.SetMessageCallback([](const std::string& text, const std::string&, int, int) {
            if (const std::string what = StandardsFor(text); !what.empty())
                ThreadSimBackend().Connect(what);
            return -1;
        });
        if (own.FND() == 1234 && own.SetFreqPlan(100, 20, 31, -5, 15000) == "OK")
            for (const char* standard : {"OPEN", "SHORT", "LOAD"})
                own.MeasCal("S11", standard);
        own.AppCal("S11");
        planBefore = own.GetInfo("FREQPLAN");
        own.CloseVNA();
        letGo.set_value();
        takenHere.wait();
        const std::vector<std::function<std::int32_t()>> finds = {
            [&] { return own.FND(); }, [&] { return own.FNDSN("VK6Q01234"); }};
        for (const auto& find : finds) {
            const std::size_t before = ThreadSimBackend().instrument().CommandLog().size();
            Seen s;
            s.answer = find();
            s.reason = ThreadServerState().refusal;
            s.commandsSent = ThreadSimBackend().instrument().CommandLog().size() - before;
            s.calType = own.GetInfo("CALTYPE");
            s.plan = own.GetInfo("FREQPLAN");
            seen.push_back(s);
        }
        ResetThreadServerState();
    });
    letGo.get_future().wait();
    const bool held = vna.FND() == 1234;
    taken.set_value();
    other.join();
    ASSERT_TRUE(held);
    ASSERT_EQ(seen.size(), 2u);
    for (const Seen& s : seen) {
        EXPECT_EQ(s.answer, 0);
        EXPECT_EQ(
            s.reason,
            "instrument 1234 is open on another thread of this process; call CloseVNA on that "
            "thread, or FNDSN with the USB serial number of another instrument");
        EXPECT_EQ(s.commandsSent, 0u);
        EXPECT_EQ(s.calType, "S11");
        EXPECT_EQ(s.plan, planBefore);
    }
    EXPECT_EQ(planBefore, "100000000,700000000,20000000,31,-5");
    // The holder's instrument is undisturbed and its own.
    EXPECT_EQ(vna.GetInfo("STAT"), "R");
}

// After CloseVNA the settings and calibrations stay, but nothing reaches the
// instrument: each method that needs it answers its own failure text and
// says why, at once, and the serial read last stays known.
TEST_F(AutomationTest, MethodsThatNeedTheInstrumentFailAfterClose) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("ALL", {"LOAD", "SHORT", "OPEN", "THRU", "ISOLATION0"}), "OK");
    Vi().SetDut(sim::Thru());
    ASSERT_EQ(vna.DoP1dBCal(0, 0, 1050), "OK");
    ASSERT_EQ(vna.DoAMPMCal(0, 0, 1050), "OK");
    ASSERT_EQ(vna.CloseVNA(), "OK");
    struct Case {
        const char* method;
        std::vector<Variant> args;
        const char* answer;
    };
    const Case cases[] = {
        {"DoP1dBCal", {0, 0, 1050}, "Error"},
        {"DoP1dBMeas", {}, "No Response (P1dB Test)"},
        {"DoAMPMCal", {0, 0, 1050}, "Error"},
        {"DoAMPMMeas", {-10}, "No Response (AM to PM)"},
        {"SetRXQ", {}, "No Response"},
        {"SetTrig", {"Positive"}, "No Response"},
        {"SetCWmode", {1000, 101, 0, 1}, "Error"},
        {"InsDiag", {}, "Tests not performed"},
        {"GetInfo", {"STAT"}, "E"},
        {"GetInfo", {"MODEL"}, ""},
        {"GetInfo", {"HWSN"}, "0"},
        {"Measure", {"S11"}, "Error"},
    };
    const std::string plan = vna.GetInfo("FREQPLAN");
    const std::size_t sent = Vi().CommandLog().size();
    const std::int64_t now = Sim().manualClock().NowMs();
    const std::size_t boxes = prompts.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + (c.args.empty() ? "" : " " + c.args[0].ToText()));
        State().refusal.clear();
        EXPECT_EQ(vna.Invoke(VeskVNA_2::SlotOf(c.method), c.args).ToText(), c.answer);
        EXPECT_EQ(State().refusal, "no instrument is open (FND first)");
    }
    EXPECT_EQ(Vi().CommandLog().size(), sent);
    EXPECT_EQ(Sim().manualClock().NowMs(), now);
    EXPECT_EQ(prompts.size(), boxes); // no one is asked to connect anything
    // What the calls left stands: the serial read last, the plan, the
    // calibrations, the trigger mode.
    EXPECT_EQ(vna.GetInfo("SN"), "1234");
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), plan);
    EXPECT_EQ(vna.GetInfo("CALTYPE"), "12 Term");
    EXPECT_EQ(vna.GetInfo("TRIG"), "0");
    EXPECT_TRUE(State().session.files.P1dB.CalMade);
    EXPECT_TRUE(State().session.files.Ampm.CalMade);
}

// Every method the class has, called as a script would call it to do its
// work, with the instrument closed (after CloseVNA) and on a thread that
// never called FND: none opens, closes or writes to the device, since only
// FND and FNDSN may open one. A method without a row here fails
// NoLinkCalls.CoverEveryMethod, naming it.
struct NoLinkCall {
    const char* method;
    std::vector<Variant> args;
};

std::vector<NoLinkCall> CallsOfEveryMethod(const std::string& cal, const std::string& kit,
                                           const std::string& saved) {
    return {
        {"DLLVer", {}},
        {"CloseVNA", {}},
        {"InsDiag", {}},
        {"ResetErr", {}},
        {"InitVar", {}},
        {"SelectKit", {"?", 1}},
        {"SelectKit", {kit, 2}},
        {"SelectSigGen", {}},
        {"SetSigGen", {"CW", 1000, 0}},
        {"SetKit", {"Mine", "Male", 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, false, "", false, ""}},
        {"SelectCal", {"?"}},
        {"SelectCal", {cal}},
        {"SetCWmode", {1000, 101, 0, 1}},
        {"SetFreqPlan", {100, 10, 101, -5, 1000}},
        {"SetTrig", {"Positive"}},
        {"GetInfo", {"STAT"}},
        {"GetInfo", {"MODEL"}},
        {"GetInfo", {"HWSN"}},
        {"GetInfo", {"SN"}},
        {"SetEnhance", {"BW", 1000}},
        {"SetEnhance", {"POWR", -10}},
        {"SetEnhance", {"SYNDWELL", 10}},
        {"SetEnhance", {"AVER", 4}},
        {"GetData", {"S21", "DB", 0}},
        {"GetMem", {"S21", "DB", 0}},
        {"FndPt", {1000, "S21", "DB", "MAX"}},
        {"SaveToMem", {"S21"}},
        {"AppMemMath", {"S21", "/"}},
        {"Measure", {"ALL"}},
        {"SaveCal", {"?"}},
        {"SaveCal", {saved}},
        {"LoadCal", {"?"}},
        {"LoadCal", {cal}},
        {"MeasCal", {"ALL", "OPEN"}},
        {"AppCal", {"ALL"}},
        {"SelectP1dB", {}},
        {"SelectAMPM", {}},
        {"SelectSaveMeas", {}},
        {"SaveKit", {kit, 1}},
        {"SetRef", {"S21", 0.01}},
        {"DoP1dBCal", {0, 0, 1050}},
        {"DoP1dBMeas", {}},
        {"DoAMPMCal", {0, 0, 1050}},
        {"DoAMPMMeas", {-10}},
        {"SetRXQ", {}},
        {"SetSysZo", {75, false}},
        {"SetLimits", {1, "S21", 100, 1000, 1, -1}},
        {"ZConversion", {50, 75, 0.1, 0, 0.9, 0, 0.9, 0, 0.1, 0}},
        {"TestLimits", {"S21", 100, 1000, "DB"}},
    };
}

// Every method has its call above but FND and FNDSN, the two that open a
// device; a row of a method the class lacks is named too.
TEST(NoLinkCalls, CoverEveryMethod) {
    EXPECT_EQ(MethodRowsMismatch(CallsOfEveryMethod("c.cal", "k.kit", "s.cal"),
                                 "CallsOfEveryMethod (tests/automation/ConnectionTest.cpp)",
                                 "its call as a script makes it to do its work", {"FND", "FNDSN"}),
              "");
}

std::string Shown(const sim::VirtualInstrument::BridgeCounts& c) {
    return std::to_string(c.opens) + " opens, " + std::to_string(c.closes) + " closes, " +
           std::to_string(c.writes) + " writes";
}

// Runs every call; the names of the class's methods no row calls.
std::vector<std::string> CallEveryMethod(VeskVNA_2& vna, const std::vector<NoLinkCall>& calls) {
    std::set<std::string> called;
    for (const NoLinkCall& c : calls) {
        SCOPED_TRACE(std::string(c.method) + (c.args.empty() ? "" : " " + c.args[0].ToText()));
        const int slot = VeskVNA_2::SlotOf(c.method);
        EXPECT_GE(slot, 0);
        try {
            vna.Invoke(slot, c.args);
        } catch (const RuntimeError&) {
            // A refusal raised is as good as one answered: only the device counts.
        }
        called.insert(c.method);
    }
    std::vector<std::string> missing;
    for (int slot = 0; const char* name = VeskVNA_2::NameOf(slot); ++slot)
        if (std::string n = name; n != "FND" && n != "FNDSN" && !called.count(n))
            missing.push_back(n);
    return missing;
}

TEST_F(AutomationTest, NoMethodReachesTheDeviceWithoutAnOpenLink) {
    OpenWithPlan();
    ASSERT_EQ(Calibrate("ALL", {"LOAD", "SHORT", "OPEN", "THRU", "ISOLATION0"}), "OK");
    const std::string cal = home.File("c3.cal"), kit = home.File("kit1.kit");
    ASSERT_EQ(vna.SaveCal(cal), "OK");
    ASSERT_EQ(vna.SaveKit(kit, 1), "OK");
    ASSERT_EQ(vna.SetFreqPlan(100, 10, 31, 0, 1000), "OK");
    ASSERT_EQ(vna.CloseVNA(), "OK");
    const auto calls = CallsOfEveryMethod(cal, kit, home.File("saved.cal"));

    const sim::VirtualInstrument::BridgeCounts closed = Vi().Counts();
    EXPECT_EQ(closed.opens, closed.closes);
    const std::size_t boxes = prompts.size();
    EXPECT_EQ(CallEveryMethod(vna, calls), std::vector<std::string>{});
    EXPECT_EQ(prompts.size(), boxes); // no "No Response" from a link that is not there
    EXPECT_EQ(Shown(Vi().Counts()), Shown(closed));
    // The file's calibration and plan are in force; the instrument has none.
    EXPECT_EQ(vna.LoadCal(cal), "OK");
    EXPECT_EQ(vna.GetInfo("CALTYPE"), "12 Term");
    EXPECT_EQ(vna.GetInfo("FREQPLAN"), "50000000,3050000000,60000000,51,-5");
    EXPECT_FALSE(State().session.sweepPlan.SweepLoaded);
    EXPECT_EQ(vna.CloseVNA(), "Error");
    EXPECT_EQ(State().refusal, "no instrument link is open");
    EXPECT_EQ(Shown(Vi().Counts()), Shown(closed));

    // A thread of its own, which never called FND, has a device of its own
    // that nothing reaches either.
    std::vector<std::string> missing;
    sim::VirtualInstrument::BridgeCounts before, after;
    std::string loaded;
    std::thread fresh([&] {
        {
            VeskVNA_2 other;
            before = Vi().Counts();
            missing = CallEveryMethod(other, calls);
            loaded = other.LoadCal(cal) + " " + other.GetInfo("CALTYPE");
            after = Vi().Counts();
        }
        ResetThreadServerState();
    });
    fresh.join();
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_EQ(Shown(after), Shown(before));
    EXPECT_EQ(loaded, "OK 12 Term");

    // FND opens the device once more, and CloseVNA closes it.
    ASSERT_EQ(vna.FND(), 1234);
    ASSERT_EQ(vna.CloseVNA(), "OK");
    EXPECT_EQ(Vi().Counts().opens, closed.opens + 1);
    EXPECT_EQ(Vi().Counts().closes, closed.closes + 1);
}

} // namespace
} // namespace vesk::test
