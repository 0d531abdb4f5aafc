#pragma once

// A session on the virtual instrument with ideal hardware (the raw ratios are
// the standards' own reflections and transmissions) and a 21-point plan of
// 100 MHz to 1.1 GHz loaded.

#include "CalFixture.h"
#include "core/records/SweepState.h"
#include "instrument/Levels.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "sim/VirtualInstrument.h"

#include <algorithm>
#include <string>

namespace vesk::test {

inline constexpr double kWordTolerance = 1e-4; // receiver words' resolution and rounding

// Opens the virtual instrument for a session and reads its tables, as the
// program's start-up does.
inline void OpenVirtualInstrument(Session& s, sim::VirtualInstrument& vi) {
    s.usbLink.driver = &vi;
    EXPECT_EQ(OpenUSB(s, kUsbSeriesDescription), "OK");
    s.usbLink.InstrumentFound = true;
    InitFilterTables(s.receiverFilter);
    EXPECT_EQ(ReadVCOCalTables(s), 0);
    EXPECT_EQ(ReadFactoryData(s), 0);
    SendSynthConfig(s);
}

class SimCalTest : public CalTest {
protected:
    sim::VirtualInstrument vi{clock, sim::HardwareModel::Ideal()};

    SimCalTest() {
        OpenVirtualInstrument(S(), vi);
        SweepPlan& p = S().sweepPlan;
        Plan(100e6, 50e6, 21);
        p.BandwidthIndex = p.BandwidthRequest = 3;
        EXPECT_TRUE(SetBandwidth(S()));
        EXPECT_TRUE(LoadFreqSweep(S()));
        host.messages.clear();
        vi.ClearLogs();
    }

    int Count(const std::string& command) {
        const auto& log = vi.CommandLog();
        return int(std::count(log.begin(), log.end(), command));
    }
    bool Sent(const std::string& command) { return Count(command) > 0; }
};

} // namespace vesk::test
