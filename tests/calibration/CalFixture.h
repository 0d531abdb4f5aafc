#pragma once

#include "calibration/CalibrationStore.h"
#include "calibration/Solvers.h"
#include "core/Clock.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "session/Session.h"
#include "support/FakeHost.h"
#include "support/PlanValues.h"

#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <memory>

namespace vesk::test {

using cd = std::complex<double>;

inline cd Get(const RatioArray& a, int k) {
    return {a.Re[k], a.Im[k]};
}
inline void Set(RatioArray& a, int k, cd v) {
    Set(a.Re, a.Im, k, v);
}
inline cd ToCd(Cx c) {
    return {c.re, c.im};
}

// The program's start-up kit: an open of 2.5 fF + 2.9e-25 F/Hz - 1e-35 F/Hz^2
// + 2.4e-46 F/Hz^3 on no offset, a short of no inductance.
inline void DefaultKitOn(CalKitPortData& k) {
    k.C0 = 2.5e-15;
    k.C1 = 2.9e-25;
    k.C2 = -1e-35;
    k.C3 = 2.4e-46;
    k.ShortL = 0;
    k.OpenDelay = k.ShortDelay = k.OpenLoss = k.ShortLoss = 0;
}

// One-port terms of an imperfect reflectometer, varying over the plan.
struct PortTerms {
    cd ed, es, er;
};
inline PortTerms Port1TermsAt(int k) {
    return {cd(0.02 + 1e-4 * k, -0.015), cd(-0.08, 0.05 - 2e-4 * k),
            std::polar(0.9 - 1e-3 * k, -0.05 * k)};
}
inline PortTerms Port2TermsAt(int k) {
    return {cd(-0.01, 0.025 + 1e-4 * k), cd(0.06 + 1e-4 * k, 0.04),
            std::polar(0.85, 0.3 - 0.04 * k)};
}
inline cd Reflect(const PortTerms& t, cd g) {
    return t.ed + t.er * g / (1.0 - t.es * g);
}

// A session on a scripted host and a manual clock.
class CalTest : public ::testing::Test {
protected:
    FakeHost host;
    ManualClock clock;
    std::unique_ptr<Session> session = std::make_unique<Session>(host, clock);

    Session& S() { return *session; }

    void Plan(double start, double step, int points) {
        SweepPlan& p = S().sweepPlan;
        p.StartFreq = start;
        p.StepFreq = step;
        p.StopFreq = start + (points - 1) * step;
        p.NumPoints = points;
    }
    double Freq(int k) const {
        const SweepPlan& p = session->sweepPlan;
        return p.CWMode ? p.StartFreq : p.StartFreq + k * p.StepFreq;
    }
    // The kit's models of load, short and open at plan index k.
    StandardModels Models(int port, int k, double minC = kTwoPortMinOpenC) {
        return ModelStandards(S(), S().calKit.Port[port], k + 1, minC);
    }
};

} // namespace vesk::test
