#pragma once

#include "core/Clock.h"
#include "core/Host.h"
#include "core/SweepState.h"

namespace vesk {

// The program's shared state: every record that the subsystems read and
// write, gathered in one object that the composition root owns and passes by
// reference. Each subsystem adds its own records as members.
struct Session {
    Session(Host& host, Clock& clock) : host(host), clock(clock) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Host& host;
    Clock& clock;

    SweepPlan sweepPlan;
    SweepControl sweepControl;
};

} // namespace vesk
