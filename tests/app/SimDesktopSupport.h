#pragma once

// The desktop program started on the virtual instrument, for the tests that
// drive its windows against a real link.

#include "DesktopTestSupport.h"

#include "sim/VirtualInstrument.h"

namespace vesk::test {

// Started as a user starts it with the instrument plugged in; the start-up's
// messages are cleared.
struct SimDesktopFixture : DesktopFixture {
    sim::VirtualInstrument vi{clock};

    void SetUp() override {
        OpenDesktop(&vi);
        ASSERT_EQ(desktop->Start(), StartUpResult::Started);
        host.shown.clear();
    }
};

} // namespace vesk::test
