// The program's Touchstone writer and reader, driven from the command line
// by the scikit-rf interoperability check (skrf_interop.py):
//
//   touchstone_interop write DIR
//       writes DIR/prog_50.s2p, DIR/prog_75.s2p (system impedance 75 ohm)
//       and DIR/prog.s1p (S11 only) with the "Save Measurements" writer, and
//       DIR/truth.txt: per file and point the frequency (Hz) and the exact
//       values written (re, im of S11, S21, S12, S22).
//   touchstone_interop read FILE START_HZ STEP_HZ POINTS
//       loads FILE with the "Load Touchstone Data" reader into the live
//       trace of a plan of POINTS points and prints one line per point: the
//       frequency (Hz) and re, im of S11, S21, S12, S22 (17 digits).
#include "core/records/FilesState.h"
#include "files/MeasFileWriter.h"
#include "files/TouchstoneReader.h"

#include "core/Clock.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "session/Session.h"
#include "support/FakeHost.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

using vesk::PlanArray;

std::array<PlanArray<double>*, 8> LiveArrays(vesk::MeasuredSParams& m) {
    return {&m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im,
            &m.CorrS12Re, &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im};
}

void SetPlan(vesk::Session& s, double start, double step, int points) {
    s.sweepPlan.StartFreq = start;
    s.sweepPlan.StepFreq = step;
    s.sweepPlan.StopFreq = start + (points - 1) * step;
    s.sweepPlan.NumPoints = points;
}

int Write(vesk::Session& s, vesk::test::FakeHost& host, const std::string& dir) {
    constexpr int kPoints = 41;
    s.paths.UserDataDir = dir;
    SetPlan(s, 300e3, 149.9925e6, kPoints);
    const auto a = LiveArrays(s.measured);
    for (int k = 0; k < kPoints; ++k) {
        const double t = k / double(kPoints - 1);
        // Reflections below 1, transmissions over four decades, every quadrant.
        const double mag[4] = {0.95 - 0.9 * t, std::pow(10.0, -4 * t), 0.5 * std::pow(10.0, -3 * t),
                               0.05 + 0.9 * t};
        const double deg[4] = {-179 + 358 * t, 170 - 700 * t, 33 + 250 * t, -400 * t};
        for (int p = 0; p < 4; ++p) {
            (*a[2 * p])[k] = mag[p] * std::cos(deg[p] * M_PI / 180);
            (*a[2 * p + 1])[k] = mag[p] * std::sin(deg[p] * M_PI / 180);
        }
    }
    std::ofstream truth(dir + "/truth.txt");
    truth.precision(17);
    struct File {
        const char* name;
        int option;
        double zo;
    };
    for (const File& f :
         {File{"prog_50.s2p", 3, 50}, File{"prog_75.s2p", 3, 75}, File{"prog.s1p", 5, 50}}) {
        s.zo.SysZo = float(f.zo);
        vesk::SaveMeasOption_Click(s, f.option);
        if (f.option == 5) s.files.SaveMeas.Check.at(2) = false; // a true one-port file
        host.fileAnswers.push_back(dir + "/" + f.name);
        vesk::WriteMeasFile(s, {"13/12/2026", "19:00:00"});
        if (!host.messages.empty()) {
            std::fprintf(stderr, "write failed: %s\n", host.messages.back().text.c_str());
            return 1;
        }
        for (int k = 0; k < kPoints; ++k) {
            truth << f.name << ' ' << s.sweepPlan.StartFreq + k * s.sweepPlan.StepFreq;
            for (int i = 0; i < 8; ++i)
                truth << ' ' << (*a[i])[k];
            truth << '\n';
        }
    }
    return 0;
}

int Read(vesk::Session& s, vesk::test::FakeHost& host, const std::string& file, double start,
         double step, int points) {
    SetPlan(s, start, step, points);
    s.display.DisplayLayout = "all";
    const char* params[] = {"S11", "S21", "S12", "S22"};
    for (int c = 1; c <= 4; ++c)
        s.display.Channel[c].Parameter = params[c - 1];
    s.files.LoadMeas.DestinationOption = 2;
    if (!vesk::LoadTouchstoneFile(s, file)) {
        std::fprintf(stderr, "load failed: %s\n", host.messages.back().text.c_str());
        return 1;
    }
    const auto a = LiveArrays(s.measured);
    for (int k = 0; k < points; ++k) {
        std::printf("%.17g", start + k * step);
        for (int i = 0; i < 8; ++i)
            std::printf(" %.17g", (*a[i])[k]);
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    vesk::test::FakeHost host;
    vesk::ManualClock clock;
    auto session = std::make_unique<vesk::Session>(host, clock);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 3) return Write(*session, host, argv[2]);
    if (command == "read" && argc == 6)
        return Read(*session, host, argv[2], std::stod(argv[3]), std::stod(argv[4]),
                    std::stoi(argv[5]));
    std::fprintf(stderr, "usage: %s write DIR | read FILE START_HZ STEP_HZ POINTS\n", argv[0]);
    return 2;
}
