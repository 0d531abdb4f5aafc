// The signal generator and the amplifier tests.
#include "automation/ServerOps.h"

#include "core/NumberText.h"
#include "core/SweepState.h"
#include "files/AmpmTest.h"
#include "files/FilesState.h"
#include "files/P1dBTest.h"
#include "instrument/Commands.h"
#include "instrument/PlanUpload.h"
#include "instrument/UsbLink.h"

#include <cmath>

namespace vesk::ops {

namespace {
constexpr double kSweepLoOffsetHz = 1337500;
} // namespace

std::string SetSigGen(ServerState& st, const Variant& Mode, const Variant& P1, const Variant& P2) {
    Session& s = st.session;
    if (Upper(Mode.ToText()) != "CW" || !HasInstrument(st)) return "Error";
    const double mhz = P1.ToDouble();
    const float level = P2.ToSingle();
    if (level == -100.0f) {
        // The output off: the same off point as the window's off button.
        LoadFreqPlan(s, kCWPointAddress, 1, 6e9, 1000, -5.9e9, -100);
    } else {
        const double f = Int(mhz * 1e6 / 100 + 0.5) * 100;
        // Written so NaN fails too.
        if (!(f >= 300000 && f <= 6.08e9 && level >= -20 && level <= 6)) return "Error";
        s.sweepPlan.Port1Level = RoundHalfEven(level, 1);
        LoadFreqPlan(s, kCWPointAddress, 1, f, 1000, kSweepLoOffsetHz,
                     static_cast<float>(s.sweepPlan.Port1Level));
    }
    if (CheckInstrument(s) == "E") return "Error";
    SendUSB(s, CmdOutputPoint(kCWPointAddress));
    return "OK";
}

std::string DoP1dBCal(ServerState& st, const Variant& Loss1, const Variant& Loss2,
                      const Variant& Ftest) {
    const float loss1 = Loss1.ToSingle(), loss2 = Loss2.ToSingle();
    const double ftest = Ftest.ToDouble();
    if (!std::isfinite(loss1) || !std::isfinite(loss2)) return "Error";
    const std::string answer = RemP1dBCal(st.session, loss1, loss2, ftest);
    // A point that did not answer leaves no calibration: that is a failure,
    // not "OK".
    if (answer == "OK" && !st.session.files.P1dB.CalMade) return "Error";
    return answer;
}

std::string DoP1dBMeas(ServerState& st) {
    return RemP1dBMeas(st.session);
}

std::string DoAMPMCal(ServerState& st, const Variant& Loss1, const Variant& Loss2,
                      const Variant& Ftest) {
    const float loss1 = Loss1.ToSingle(), loss2 = Loss2.ToSingle();
    const double ftest = Ftest.ToDouble();
    if (!std::isfinite(loss1) || !std::isfinite(loss2)) return "Error";
    return RemAMPMCal(st.session, loss1, loss2, ftest);
}

std::string DoAMPMMeas(ServerState& st, const Variant& Ptest) {
    const float ptest = Ptest.ToSingle();
    const std::string answer = RemAMPMMeas(st.session, ptest);
    // Silence or an unreadable factory table gave no readout: say so.
    if (answer.empty()) return st.session.usbLink.NoResponse ? "No Response (AM to PM)" : "Error";
    return answer;
}

} // namespace vesk::ops
