#pragma once

#include "core/Clock.h"
#include "core/records/AppState.h"
#include "core/records/SweepState.h"
#include "session/Session.h"
#include "support/FakeHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace vesk::test {

// A session with a scripted host and a temporary user data folder of its own.
class FilesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        s = std::make_unique<Session>(host, clock);
        s->paths.UserDataDir = dir.str();
        s->paths.UserDataPath = dir.str() + "/";
        s->paths.CalKitDir = dir.str();
    }
    void TearDown() override { s.reset(); }

    std::string PathOf(const std::string& file) const { return dir.File(file); }

    std::string WriteFile(const std::string& file, const std::string& text) const {
        std::ofstream out(PathOf(file), std::ios::binary);
        out << text;
        return PathOf(file);
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // A plan of n points from start with step (Hz).
    void SetPlan(double start, double step, int n) {
        s->sweepPlan.StartFreq = start;
        s->sweepPlan.StepFreq = step;
        s->sweepPlan.StopFreq = start + (n - 1) * step;
        s->sweepPlan.NumPoints = n;
    }

    FakeHost host;
    ManualClock clock;
    TempDir dir;
    std::unique_ptr<Session> s;
};

// A field padded with blanks to the next 14-character zone.
inline std::string Z(const std::string& field) {
    std::string out = field + " ";
    while (out.size() % 14 != 0)
        out += ' ';
    return out;
}

// A data row: the zoned fields, one blank and CR LF.
template <class... F> std::string Row(const F&... fields) {
    std::string out;
    ((out += Z(fields)), ...);
    return out + " \r\n";
}

} // namespace vesk::test
