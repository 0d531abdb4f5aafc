#pragma once

// A client thread's view of the library over the virtual instrument: the
// message callback puts each standard on the instrument when the library
// asks for it, as a person at the bench would.

#include "automation/ServerOps.h"
#include "automation/ServerState.h"
#include "automation/SimBackend.h"
#include "automation/VeskVNA_2.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/records/SweepState.h"
#include "sim/Dut.h"
#include "support/RowNames.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vesk::test {

using cd = std::complex<double>;

// The test name of a row of method calls, from its method and arguments
// ("GetData_S21_XYZ_2"): a failing row is found by what it calls, not by its
// place in the table. Each argument gives at most 12 letters and digits
// ("m" for a minus, "p" for a point: "0p2", "1Em06"); a name that repeats an earlier row's gets
// "_2", "_3", ... in table order.
template <class Row> std::string CallRowName(const std::vector<Row>& rows, std::size_t index) {
    auto base = [](const Row& r) {
        std::string name = r.method;
        for (const Variant& a : r.args) {
            std::string word;
            for (char c : a.ToText()) {
                if (word.size() == 12) break;
                if (std::isalnum(static_cast<unsigned char>(c))) word += c;
                if (c == '-' || c == '.') word += c == '-' ? 'm' : 'p'; // minus, point
            }
            name += "_" + (word.empty() ? std::string("x") : word);
        }
        return name;
    };
    return UniqueRowName(rows, index, base);
}

// Where a list of calls by method and the class's method table (`kMethods`,
// written from the package's METHODS) part: a line for each method of the
// table the list has no row for, naming the method, the list (`place`: its
// file and name) and what its row says (`row`), and one for each row's name
// the table lacks; "" where they agree. `leftOut`: the methods the list
// leaves out on purpose. A new method of the table is thus named by every
// list it still wants a row in, and a method gone from it by every list that
// still calls it.
template <class Row>
std::string MethodRowsMismatch(const std::vector<Row>& rows, const std::string& place,
                               const std::string& row, const std::set<std::string>& leftOut = {}) {
    std::set<std::string> listed, table;
    for (const Row& r : rows)
        listed.insert(std::string(r.method));
    std::string out;
    for (int slot = 0; const char* name = VeskVNA_2::NameOf(slot); ++slot) {
        table.insert(name);
        if (!listed.count(name) && !leftOut.count(name))
            out += std::string("the method ") + name + " has no row in " + place + ": add " + row +
                   "\n";
    }
    for (const std::string& name : listed)
        if (!table.count(name))
            out += place + " has a row for " + name +
                   ", which the method table (METHODS, _methods.py) lacks\n";
    for (const std::string& name : leftOut)
        if (!table.count(name))
            out += place + " leaves out " + name +
                   ", which the method table (METHODS, _methods.py) lacks\n";
    return out;
}

// The default plan as GetInfo("FREQPLAN") answers it, with the step it has
// (0 until FND works the step out).
inline std::string DefaultPlanInfo(double stepHz) {
    return GeneralNumber(kDefaultStartHz) + "," + GeneralNumber(kDefaultStopHz) + "," +
           GeneralNumber(stepHz) + "," + std::to_string(kDefaultPoints) + ",0";
}

// The run-time error number a call raised; 0 when it raised none.
inline int ErrorNumberOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const RuntimeError& e) {
        return ClientNumber(e.number);
    }
    return 0;
}

// A flush thru as the kit's thru data file: 201 rows of MHz and S11, S21,
// S12, S22 as real and imaginary parts.
inline std::string WriteFlushThru(const TempDir& dir) {
    const std::string path = dir.File("thru.dat");
    std::ofstream out(path, std::ios::binary);
    for (int r = 0; r < 201; ++r)
        out << (1 + r * 30) << ",0,0,1,0,1,0,0,0\r\n";
    return path;
}

// What the virtual instrument gets for a prompt; "" for no change.
inline std::string StandardsFor(const std::string& prompt) {
    struct Rule {
        const char* start;
        const char* connect;
    };
    static const Rule rules[] = {
        {"Matched Load on Ports 1 & 2", "load,load"},
        {"Matched Load on Port 1 / Short on Port 2", "load,short"},
        {"Matched Load on Port 2 / Short on Port 1", "short,load"},
        {"Matched Load on Port 1", "load"},
        {"Short Circuit on Ports 1 and 2", "short,short"},
        {"Open Circuit on Ports 1 and 2", "open,open"},
        {"Short Circuit on Port 1", "short"},
        {"Open Circuit on Port 1", "open"},
        {"Short on Port 1 / Open on Port 2", "short,open"},
        {"Open on Port 1 / Short on Port 2", "open,short"},
        {"Short on Port 1, Open on Port 2", "short,open"},
        {"Termination or DUT", "load,load"},
        {"Terminate Ports 1 & 2", "load,load"},
        {"Connect Through", "thru"},
        {"Connect through", "thru"},
    };
    for (const Rule& r : rules)
        if (prompt.rfind(r.start, 0) == 0) return r.connect;
    return {};
}

class AutomationTest : public ::testing::Test {
protected:
    TempDir home;
    std::vector<std::string> prompts;
    // Buttons the callback answers in order instead of connecting (-1: connect).
    std::vector<int> scriptedAnswers;
    // Answers "No" to the unknown thru's length estimate.
    bool rejectThruEstimate = false;
    // Answers of input boxes in order; when none is left an input box is cancelled.
    std::vector<std::string> inputAnswers;
    std::vector<std::string> inputPrompts;

    // A fresh library state for every test, made before the object that uses it.
    struct FreshState {
        explicit FreshState(const TempDir& home) {
            ::setenv("HOME", home.str().c_str(), 1);
            ResetThreadServerState();
        }
        ~FreshState() { ResetThreadServerState(); }
    } fresh{home};
    VeskVNA_2 vna;

    void SetUp() override {
        vna.SetMessageCallback([this](const std::string& text, const std::string&, int, int) {
            prompts.push_back(text);
            if (!scriptedAnswers.empty()) {
                const int a = scriptedAnswers.front();
                scriptedAnswers.erase(scriptedAnswers.begin());
                if (a >= 0) return a;
            }
            if (rejectThruEstimate && text.rfind("The estimated unknown through", 0) == 0)
                return static_cast<int>(MsgResult::No);
            const std::string what = StandardsFor(text);
            if (!what.empty()) Sim().Connect(what);
            return -1;
        });
        vna.SetInputCallback(
            [this](const std::string& prompt, const std::string&, std::string& answer) {
                inputPrompts.push_back(prompt);
                if (inputAnswers.empty()) return false;
                answer = inputAnswers.front();
                inputAnswers.erase(inputAnswers.begin());
                return true;
            });
    }

    static SimBackend& Sim() { return ThreadSimBackend(); }
    static sim::VirtualInstrument& Vi() { return Sim().instrument(); }
    static ServerState& State() { return ThreadServerState(); }
    // A parameter's corrected arrays, filled by the test, held as a Measure
    // under the settings in force leaves them (S11, S21, S12, S22: 0 to 3).
    static void MarkMeasured(std::size_t param) {
        State().traces.Measured[param] = true;
        State().traces.under = ops::ConditionsNow(State());
        State().traces.maths[param].clear();
        State().traces.restorable[param] = false;
    }

    // Opens the instrument and loads a plan of 51 points from 50 MHz in
    // 60 MHz steps at 15 kHz IF bandwidth (noise about 1e-4 on a ratio).
    void OpenWithPlan(double startMHz = 50, double stepMHz = 60, int points = 51) {
        ASSERT_EQ(vna.FND(), 1234);
        ASSERT_EQ(vna.SetFreqPlan(startMHz, stepMHz, points, -5, 15000), "OK");
    }

    std::string Calibrate(const std::string& type, const std::vector<std::string>& standards) {
        for (const std::string& s : standards) {
            const std::string r = vna.MeasCal(type, s);
            if (r != "OK") return "MeasCal " + s + ": " + r;
        }
        return vna.AppCal(type);
    }

    double Freq(int k) const {
        const SweepPlan& p = ThreadServerState().session.sweepPlan;
        return p.StartFreq + k * p.StepFreq;
    }

    // Splits "x,v,x,v,..." into its numbers.
    static std::vector<double> Numbers(const std::string& text) {
        std::vector<double> out;
        std::stringstream in(text);
        for (std::string item; std::getline(in, item, ',');)
            out.push_back(Val(item));
        return out;
    }

    // The worst distance of a measured parameter from the device's truth.
    double WorstError(const std::string& param, const sim::DutPtr& dut) {
        const std::vector<double> re = Numbers(vna.GetData(param, "REAL", 0));
        const std::vector<double> im = Numbers(vna.GetData(param, "IMAG", 0));
        double worst = 0;
        for (std::size_t k = 0; 2 * k + 1 < re.size(); ++k) {
            const sim::SMatrix s = dut->At(re[2 * k]);
            const cd truth = param == "S11"   ? s.s11
                             : param == "S21" ? s.s21
                             : param == "S12" ? s.s12
                                              : s.s22;
            worst = std::max(worst, std::abs(truth - cd(re[2 * k + 1], im[2 * k + 1])));
        }
        return worst;
    }

    // S21 of a device through the calibration in use, in dB, averaged over the plan.
    double MeasuredS21Db(const sim::DutPtr& dut) {
        Vi().SetDut(dut);
        if (vna.Measure("S21") != "OK") return 0.0;
        const std::vector<double> re = Numbers(vna.GetData("S21", "REAL", 0));
        const std::vector<double> im = Numbers(vna.GetData("S21", "IMAG", 0));
        double sum = 0;
        std::size_t n = 0;
        for (; 2 * n + 1 < re.size(); ++n)
            sum += 20 * std::log10(std::abs(cd(re[2 * n + 1], im[2 * n + 1])));
        return n ? sum / double(n) : 0.0;
    }
};

} // namespace vesk::test
