#pragma once

// The program's session driving the virtual instrument over its own link.

#include "core/records/SweepState.h"
#include "instrument/Levels.h"
#include "instrument/PlanState.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "sim/VirtualInstrument.h"
#include "support/FakeHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace vesk::test {

class SimBench {
public:
    SimBench() : vi(clock), session(host, clock) {
        session.usbLink.driver = &vi;
        EXPECT_EQ(OpenUSB(session, "VeskVNA Series Analyzer"), "OK");
        session.usbLink.InstrumentFound = true;
    }
    // What the start-up does before anything plans a point.
    void InitialiseSynthesisers() {
        ResetSynthState(session.synthesiserTables.synth);
        SendSynthConfig(session);
        EXPECT_EQ(ReadVCOCalTables(session), 0);
        EXPECT_EQ(ReadFactoryData(session), 0);
        InitFilterTables(session.receiverFilter);
    }
    // Loads a measurement plan of `points` from start (Hz) by step.
    bool LoadPlan(double start, double step, int points) {
        auto& p = session.sweepPlan;
        p.StartFreq = start;
        p.StepFreq = step;
        p.NumPoints = points;
        p.StopFreq = start + step * (points - 1);
        return LoadFreqSweep(session);
    }
    // Commands the instrument executed that start with `prefix`.
    int CommandsStartingWith(const std::string& prefix) {
        vi.Sync();
        return static_cast<int>(
            std::count_if(vi.CommandLog().begin(), vi.CommandLog().end(),
                          [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }

    ManualClock clock;
    FakeHost host;
    sim::VirtualInstrument vi;
    Session session;
};

// The whole file as bytes ("" when it cannot be read).
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace vesk::test
