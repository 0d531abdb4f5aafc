// The signal generator and the amplifier tests.
#include "automation/ServerOps.h"

#include "amplifier/AmpTestCommon.h"
#include "amplifier/AmpmTest.h"
#include "amplifier/P1dBTest.h"
#include "core/NumberText.h"
#include "core/records/CalState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/PlanUpload.h"
#include "instrument/UsbLink.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk::ops {

namespace {
constexpr double kSweepLoOffsetHz = 1337500;

constexpr const char* kNoAnswer = "the instrument did not answer";

// Below this S21 (dB) at every drive level the AM-to-PM test's phases and
// output powers are the instrument's noise: the device transmits (next to)
// nothing at the test point.
constexpr double kAmpmNoTransmissionDb = -60;

// A loss refused for not being a finite number; empty when both are.
std::string LossRefusal(const Variant& Loss1, float loss1, const Variant& Loss2, float loss2) {
    if (!std::isfinite(loss1)) return ArgumentRefused("Loss1", Loss1, kNotFinite);
    if (!std::isfinite(loss2)) return ArgumentRefused("Loss2", Loss2, kNotFinite);
    return {};
}

} // namespace

std::string SetSigGen(ServerState& st, const Variant& Mode, const Variant& P1, const Variant& P2) {
    Session& s = st.session;
    if (Upper(Mode.ToText()) != "CW")
        return Refuse(st, "Error", ArgumentRefused("Mode", Mode, "not CW"));
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st);
    const double mhz = NumberArgument<double>("P1", P1);
    const float level = NumberArgument<float>("P2", P2);
    if (level == -100.0f) {
        // The output off: the same off point as the window's off button.
        LoadFreqPlan(s, kCWPointAddress, 1, 6e9, 1000, -5.9e9, -100);
    } else {
        const double f = Int(mhz * 1e6 / 100 + 0.5) * 100;
        // Written so NaN fails too.
        if (!(f >= 300000 && f <= kArgumentTopHz))
            return Refuse(st, "Error",
                          ArgumentRefused(
                              "P1", P1, std::isfinite(mhz) ? OutsideArgumentRange() : kNotFinite));
        if (!(level >= -20 && level <= 6))
            return Refuse(st, "Error",
                          ArgumentRefused("P2", P2,
                                          std::isfinite(level)
                                              ? "outside -20 to 6 dBm (-100 turns it off)"
                                              : kNotFinite));
        s.sweepPlan.Port1Level = RoundHalfEven(level, 1);
        LoadFreqPlan(s, kCWPointAddress, 1, f, 1000, kSweepLoOffsetHz,
                     static_cast<float>(s.sweepPlan.Port1Level));
    }
    if (CheckInstrument(s) == "E") return Refuse(st, "Error", kNoAnswer);
    SendUSB(s, CmdOutputPoint(kCWPointAddress));
    return "OK";
}

std::string DoP1dBCal(ServerState& st, const Variant& Loss1, const Variant& Loss2,
                      const Variant& Ftest) {
    const float loss1 = NumberArgument<float>("Loss1", Loss1),
                loss2 = NumberArgument<float>("Loss2", Loss2);
    const double ftest = NumberArgument<double>("Ftest", Ftest);
    if (!std::isfinite(loss1) || !std::isfinite(loss2))
        return Refuse(st, "Error", LossRefusal(Loss1, loss1, Loss2, loss2));
    const Session& s = st.session;
    const CalibrationState& c = s.calibration;
    // The calibration in force is asked for first (its box says what the
    // test needs); after CloseVNA the ready check would then reopen a link
    // this thread no longer holds: the test fails here instead, keeping the
    // P1dB calibration made before.
    const bool calibrationServes = !c.CalUnknownThru && (c.CalS21 || c.Cal12Term);
    if (calibrationServes && !HasInstrument(st)) return RefuseWithoutInstrument(st);
    const std::string answer = RemP1dBCal(st.session, loss1, loss2, ftest);
    // A point that did not answer leaves no calibration: that is a failure,
    // not "OK".
    if (answer == "OK" && !s.files.P1dB.CalMade)
        return Refuse(st, "Error", "a point of the test did not answer: no calibration was made");
    if (answer == "Error (invalid freq)")
        return Refuse(st, answer,
                      ArgumentRefused("Ftest", Ftest,
                                      std::isfinite(ftest)
                                          ? OutsideArgumentRange() + " (0 tests the whole plan)"
                                          : kNotFinite));
    // Without a step no frequency lies in the plan.
    if (answer == "Error (freq outside current cal span)")
        return Refuse(st, answer,
                      ArgumentRefused("Ftest", Ftest,
                                      s.sweepPlan.HasStep()
                                          ? "outside the plan, " + PlanSpanText(s.sweepPlan)
                                          : std::string(kNoPlanStep)));
    // Without an instrument FND comes first: it sets the calibration aside too.
    if (answer == "Error" && !HasInstrument(st)) return RefuseWithoutInstrument(st, answer);
    if (answer == "Error")
        return Refuse(st, answer,
                      c.CalUnknownThru ? "the test cannot use an unknown-thru calibration; it "
                                         "needs an S21 or full calibration of another kind"
                      : !c.CalS21 && !c.Cal12Term
                          ? "the test needs an S21 or full calibration in force, not " +
                                CalTypeName(c)
                          : kNoAnswer);
    return answer;
}

std::string DoP1dBMeas(ServerState& st) {
    // Without a calibration the test says so before it reaches the
    // instrument; without an instrument too, FND being the first call the
    // test is missing.
    const bool noInstrument = !HasInstrument(st);
    if (noInstrument && st.session.files.P1dB.CalMade)
        return RefuseWithoutInstrument(st, "No Response (P1dB Test)");
    const std::string answer = RemP1dBMeas(st.session);
    if (answer == "No cal" && noInstrument) return RefuseWithoutInstrument(st, answer);
    if (answer == "No cal")
        return Refuse(st, answer, "no P1dB calibration is made (DoP1dBCal first)");
    if (answer == "No valid cal")
        return Refuse(st, answer,
                      "the P1dB calibration was made at another test point than the last "
                      "DoP1dBCal asked for");
    if (answer.rfind("No Response", 0) == 0) return Refuse(st, answer, kNoAnswer);
    return answer;
}

std::string DoAMPMCal(ServerState& st, const Variant& Loss1, const Variant& Loss2,
                      const Variant& Ftest) {
    const float loss1 = NumberArgument<float>("Loss1", Loss1),
                loss2 = NumberArgument<float>("Loss2", Loss2);
    const double ftest = NumberArgument<double>("Ftest", Ftest);
    if (!std::isfinite(loss1) || !std::isfinite(loss2))
        return Refuse(st, "Error", LossRefusal(Loss1, loss1, Loss2, loss2));
    // The test refuses it at once, as it does a frequency out of range.
    if (!std::isfinite(ftest))
        return Refuse(st, "Error", ArgumentRefused("Ftest", Ftest, kNotFinite));
    // Before FND the plan has no step either: the instrument is missing first.
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st);
    if (!st.session.sweepPlan.HasStep())
        return Refuse(st, "Error", ArgumentRefused("Ftest", Ftest, kNoPlanStep));
    const std::string answer = RemAMPMCal(st.session, loss1, loss2, ftest);
    if (answer == "OK") return answer;
    const Session& s = st.session;
    return Refuse(
        st, answer,
        !(ftest >= 0.3 && ftest <= kArgumentTopMHz)
            ? ArgumentRefused("Ftest", Ftest, OutsideArgumentRange())
        : !TestPointOf(ftest, s.sweepPlan)
            ? ArgumentRefused("Ftest", Ftest, "outside the plan, " + PlanSpanText(s.sweepPlan))
        : s.usbLink.NoResponse
            ? kNoAnswer
            : "the power sweep at the test point failed: no calibration is made");
}

std::string DoAMPMMeas(ServerState& st, const Variant& Ptest) {
    const float ptest = NumberArgument<float>("Ptest", Ptest);
    const bool noInstrument = !HasInstrument(st);
    if (noInstrument && st.session.files.Ampm.CalMade)
        return RefuseWithoutInstrument(st, "No Response (AM to PM)");
    const std::string answer = RemAMPMMeas(st.session, ptest);
    if (answer.rfind("No calibration", 0) == 0 && noInstrument)
        return RefuseWithoutInstrument(st, answer);
    // Silence or an unreadable factory table gave no readout: say so.
    if (answer.empty())
        return st.session.usbLink.NoResponse
                   ? Refuse(st, "No Response (AM to PM)", kNoAnswer)
                   : Refuse(st, "Error", "the test gave no readout (its box says why)");
    if (answer.rfind("Invalid level", 0) == 0)
        return Refuse(st, answer,
                      ArgumentRefused("Ptest", Ptest,
                                      std::isfinite(ptest) ? "outside -60 to 30 dBm" : kNotFinite));
    if (answer.rfind("No calibration", 0) == 0)
        return Refuse(st, answer, "no AM-to-PM calibration is made (DoAMPMCal first)");
    if (answer.rfind("No valid cal", 0) == 0)
        return Refuse(st, answer,
                      "the AM-to-PM calibration was made at another test point than the last "
                      "DoAMPMCal asked for");
    // A device that transmits nothing gives a readout of noise divided by
    // noise (output steps of next to 0 dB): a number that is no AM-to-PM.
    // It is answered as the test computed it, with the reason, which strict
    // mode raises.
    const AmToPmState& t = st.session.files.Ampm;
    double most = -std::numeric_limits<double>::infinity();
    for (double g : t.GainDb)
        most = std::max(most, g);
    const double readout = Val(answer);
    if (!(most >= kAmpmNoTransmissionDb) || !std::isfinite(readout))
        return Refuse(st, answer,
                      "the device transmits nothing at the test point: S21 read at most " +
                          GeneralNumber(RoundHalfEven(most, 1)) + " dB over the " +
                          GeneralNumber(static_cast<std::int32_t>(t.GainDb.size())) +
                          " drive levels (below " + GeneralNumber(kAmpmNoTransmissionDb) +
                          " dB its phase and output power are the instrument's noise), so the "
                          "readout is no AM-to-PM (connect the device, then DoAMPMMeas again)");
    return answer;
}

} // namespace vesk::ops
