#pragma once

// A session on the scripted host for the set-up windows' procedures.

#include "core/Clock.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "graph/Graph.h"
#include "session/Session.h"
#include "support/FakeHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vesk::test {

class SetupFixture : public ::testing::Test {
protected:
    void SetUp() override {
        s.reset();
        host = FakeHost{};
        s = std::make_unique<Session>(host, clock);
        // The real graph's redraw (on no picture), so that markers are
        // placed as the program places them.
        host.onRedraw = [this](bool keep) { RedrawGraphs(*s, keep); };
        s->sweepPlan.NumPoints = 101;
        s->sweepPlan.StartFreq = 300e3;
        s->sweepPlan.StopFreq = 6e9;
        s->sweepPlan.StepFreq = (6e9 - 300e3) / 100;
        for (int c = 1; c <= 4; ++c)
            s->display.Channel[c].Active = c == 1;
    }
    bool Showed(const std::string& text) const {
        for (const auto& m : host.messages)
            if (m.text == text) return true;
        return false;
    }
    std::string LastMessage() const {
        return host.messages.empty() ? std::string() : host.messages.back().text;
    }

    FakeHost host;
    ManualClock clock;
    std::unique_ptr<Session> s;
};

} // namespace vesk::test
