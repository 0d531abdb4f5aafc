#pragma once

// The amplifier tests' bench: the virtual instrument on the session's link
// with its factory tables read, a plan loaded at -5 dBm and 10 kHz IF
// bandwidth, and a response calibration with the instrument's own forward
// crosstalk and tracking (what a thru calibration solves to).

#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "instrument/Levels.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"
#include "sim/VirtualInstrument.h"

#include <gtest/gtest.h>

namespace vesk::test {

inline void ConnectBench(Session& s, sim::VirtualInstrument& vi) {
    s.usbLink.driver = &vi;
    ASSERT_EQ(OpenUSB(s, kUsbSeriesDescription), "OK");
    s.usbLink.InstrumentFound = true;
    InitFilterTables(s.receiverFilter);
    ASSERT_EQ(ReadVCOCalTables(s), 0);
    ASSERT_EQ(ReadFactoryData(s), 0);
    SendSynthConfig(s);
}

inline void BenchPlan(Session& s, const sim::VirtualInstrument& vi, double start, double step,
                      int points) {
    SweepPlan& p = s.sweepPlan;
    p.StartFreq = start;
    p.StepFreq = step;
    p.StopFreq = start + (points - 1) * step;
    p.NumPoints = points;
    p.BandwidthIndex = p.BandwidthRequest = 3;
    p.Port1Level = -5;
    ASSERT_TRUE(SetBandwidth(s));
    ASSERT_TRUE(LoadFreqSweep(s));
    ErrorTermSet& e = s.errorTerms;
    for (int k = 0; k < points; ++k) {
        const sim::TwelveTerm t = vi.TwelveTermTruthAt(start + k * step);
        e.ExfRe[k] = t.Exf.real(), e.ExfIm[k] = t.Exf.imag();
        e.EtfRe[k] = t.Etf.real(), e.EtfIm[k] = t.Etf.imag();
    }
    s.calibration.CalS21 = true;
}

} // namespace vesk::test
