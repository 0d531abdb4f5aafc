// The one-shot measurement.
#include "automation/ServerOps.h"

#include "calibration/Standards.h"
#include "core/MovingAver.h"
#include "core/SParams.h"
#include "core/records/CalState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/Commands.h"
#include "instrument/PlanUpload.h"
#include "instrument/UsbLink.h"
#include "measure/MeasureState.h"
#include "measure/PointProcessors.h"
#include "measure/PointReaders.h"

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace vesk::ops {

namespace {

enum class Mode { S11, S21, S11S21, All };

struct ModeInfo {
    Command (*sweep)(); // the sweep's command builder
    const char* noCal;
    const char* noResponse;
};

ModeInfo Info(Mode m) {
    switch (m) {
    case Mode::S11:
        return {CmdSweepOneDirection, "No Calibration (Measure S11)", "No Response (measure S11)"};
    case Mode::S21:
        return {CmdSweepOneDirection, "No Calibration (measure S21)", "No Response (measure S21)"};
    case Mode::S11S21:
        return {CmdSweepOneDirection, "No Calibration (Measure All)",
                "No Response (measure S11+S21)"};
    case Mode::All:
        break;
    }
    return {CmdSweepTwoPort, "No Calibration (Measure All)", "No Response (measure all)"};
}

std::int32_t& PointIndex(Session& s, Mode m) {
    switch (m) {
    case Mode::S11:
        return s.sweepControl.S11PointIndex;
    case Mode::S21:
    case Mode::S11S21:
        return s.sweepControl.S21PointIndex;
    case Mode::All:
        break;
    }
    return s.sweepControl.PointIndex;
}

// How a calibration is put in force; a RAW measurement needs one made too,
// of any type, although it corrects nothing with it.
constexpr const char* kCalibrateFirst = "LoadCal, SelectCal, or MeasCal and AppCal first";

// The RAW point reader: the sixteen receiver values of every waiting point,
// averaged over the sweeps through one moving average per complex value.
std::string ProcessRawPoint(ServerState& st, std::array<std::optional<MovingAver>, 8>& avers) {
    Session& s = st.session;
    const SweepPlan& p = s.sweepPlan;
    std::int32_t& index = s.sweepControl.PointIndex;
    const int quota = PointQuota(p.NumPoints);
    for (int handled = 0; handled < quota && index < p.NumPoints; ++handled) {
        const int gate = p.LowFreqFlags[index] != 0 ? 512 : 32;
        if (USBQueueCount(s) < gate) break;
        const int point = ++index;
        std::array<double, 16> rx{};
        ReadPointRaw(s, rx, p.BandwidthIndex, p.LowFreqFlags[point - 1]);
        for (int k = 0; k < 8; ++k) {
            double re = rx[2 * k], im = rx[2 * k + 1];
            if (p.AverageCount > 1) avers[k]->AverData(point, re, im, re, im);
            st.traces.RawRxData[2 * k][point - 1] = re;
            st.traces.RawRxData[2 * k + 1][point - 1] = im;
        }
        s.host.DoEvents();
    }
    return "OK";
}

// The points a measurement writes: the raw and corrected S-parameters and
// the receivers of a RAW measurement, as the last one left them. A stopped
// measurement puts them back, so the traces read the whole previous sweep,
// never part of a new one.
class KeptTraces {
public:
    KeptTraces(ServerState& st, bool raw) : st_(st), raw_(raw) {
        ForEach(
            [&](PlanArray<double>& a) { kept_.insert(kept_.end(), a.begin(), a.begin() + n_); });
    }
    void Restore() {
        std::size_t at = 0;
        ForEach([&](PlanArray<double>& a) {
            std::copy_n(kept_.begin() + at, n_, a.begin());
            at += n_;
        });
    }

private:
    template <class F> void ForEach(F&& f) {
        MeasuredSParams& m = st_.session.measured;
        for (PlanArray<double>* a :
             {&m.RawS11Re, &m.RawS11Im, &m.RawS21Re, &m.RawS21Im, &m.RawS12Re, &m.RawS12Im,
              &m.RawS22Re, &m.RawS22Im, &m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im,
              &m.CorrS12Re, &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im})
            f(*a);
        if (raw_)
            for (PlanArray<double>& a : st_.traces.RawRxData)
                f(a);
    }

    ServerState& st_;
    const bool raw_;
    const std::ptrdiff_t n_ = st_.session.sweepPlan.NumPoints;
    std::vector<double> kept_;
};

std::string MeasureOnce(ServerState& st, Mode mode) {
    Session& s = st.session;
    SweepControl& sc = s.sweepControl;
    SweepPlan& p = s.sweepPlan;
    const ModeInfo info = Info(mode);
    if (!s.calibration.CalDone) {
        sc.SweepIdle = true;
        return Refuse(st, info.noCal,
                      std::string(st.dll.RawMode
                                      ? "no calibration is done, and a RAW measurement needs one, "
                                        "of any type ("
                                      : "a calibration type is set, but no calibration is done (") +
                          kCalibrateFirst + ")");
    }
    // A one-point upload (SetSigGen, the amplifier tests) at 130064 wrote
    // over the records of a plan of more than 4326 points: the plan goes
    // again before the sweep, as the desktop's sweep loops send it, or the
    // sweep would read the one point's record in place of the plan's.
    if (!ReloadOverwrittenSweep(s)) {
        sc.SweepIdle = true;
        return Refuse(st, info.noResponse,
                      "the plan, written over by a one-point upload (SetSigGen or an amplifier "
                      "test), did not load again; nothing was measured");
    }
    sc.SweepRunning = true;
    p.SweepStatusText = "SWEEP ON";
    const bool raw = mode == Mode::All && st.dll.RawMode;
    std::array<std::optional<MovingAver>, 8> rawAvers;
    auto finish = [&] {
        sc.SweepIdle = true;
        sc.SweepRunning = false;
        p.SweepStatusText = "Sweep Off";
    };
    if (p.AverageCount > 1) {
        // Each measurement averages its own sweeps: nothing carries over.
        // The storage comes to tens of MB on a long plan, so a stop is
        // looked for while it is prepared, as the sweep does between points;
        // nothing has gone to the instrument yet.
        const std::function<void()> lookForStop = [&s] { s.host.DoEvents(); };
        try {
            for (auto* a :
                 {&s.measure.Aver1, &s.measure.Aver2, &s.measure.Aver3, &s.measure.Aver4}) {
                if (!*a) a->emplace();
                (*a)->init(p.NumPoints, p.AverageCount, lookForStop);
            }
            if (raw)
                for (auto& a : rawAvers) {
                    a.emplace();
                    a->init(p.NumPoints, p.AverageCount, lookForStop);
                }
        } catch (...) {
            finish();
            throw;
        }
    }
    auto reader = [&] {
        switch (mode) {
        case Mode::S11:
            return ProcessS11Point(s);
        case Mode::S21:
            return ProcessS21Point(s);
        case Mode::S11S21:
            return ProcessS11S21Point(s);
        case Mode::All:
            break;
        }
        if (raw) return ProcessRawPoint(st, rawAvers);
        return s.calibration.CalUnknownThru ? ProcessAllPointUT(s) : ProcessAllPoint(s);
    };

    KeptTraces before(st, raw);
    std::string result = "OK";
    std::int32_t& index = PointIndex(s, mode);
    const std::int64_t timeout = std::int64_t(p.BandwidthIndex) * 1000 / 4 + p.NumPoints * 10;
    try {
        for (int sweep = 1; sweep <= p.AverageCount; ++sweep) {
            index = 0;
            std::int64_t deadline = s.clock.NowMs() + timeout;
            s.usbLink.NoResponse = false;
            SendUSB(s, info.sweep());
            while (index < p.NumPoints) {
                const std::int32_t waiting = USBQueueCount(s);
                const std::int32_t before = index;
                if (waiting > 0) result = reader();
                // The allowance runs from the last point taken: bytes that sit
                // in the queue without completing a point are no progress.
                if (index != before)
                    deadline = s.clock.NowMs() + timeout;
                else if (s.clock.NowMs() > deadline)
                    s.usbLink.NoResponse = true;
                else
                    s.clock.WaitUntilMs(s.clock.NowMs() + 1); // no busy spin
                s.host.DoEvents();
                if (s.usbLink.NoResponse) break;
            }
            if (s.usbLink.NoResponse) {
                result =
                    Refuse(st, info.noResponse,
                           "the instrument sent no point for " + std::to_string(timeout) + " ms; " +
                               std::to_string(index) + " of " + std::to_string(p.NumPoints) +
                               " points of sweep " + std::to_string(sweep) +
                               " were read, the rest keep their "
                               "old values");
                // The dead sweep's bytes must not become the next one's points.
                AbortSweep(s);
                break;
            }
        }
    } catch (...) {
        before.Restore();
        AbortSweep(s);
        finish();
        throw;
    }
    finish();
    if (result == "OK") {
        // What this sweep filled now holds a measurement of the plan in force.
        DllTraceBuffers& t = st.traces;
        const bool all = mode == Mode::All;
        if (raw) {
            t.RawMeasured = true;
            t.rawUnder = ConditionsNow(st);
        } else {
            t.Measured = {mode != Mode::S21, mode != Mode::S11, all, all}; // S11, S21, S12, S22
            t.under = ConditionsNow(st);
            t.convertedZo = s.zo.ConvertZoOn && !s.zo.ExternalZoMatch ? s.zo.SysZo : 50.0f;
            for (std::size_t i = 0; i < 4; ++i)
                if (t.Measured[i]) {
                    t.maths[i].clear();
                    t.restorable[i] = false;
                }
        }
    }
    return result;
}

std::string MeasureDispatch(ServerState& st) {
    Session& s = st.session;
    SweepControl& sc = s.sweepControl;
    if (!sc.SweepIdle || sc.SweepRunning) return Refuse(st, {}, "a measurement is already running");
    MarkDerivedStale(st);
    const CalibrationState& c = s.calibration;
    if (!c.CalS11 && !c.CalS21 && !c.Cal12Term && !c.CalS11S21 && !st.dll.RawMode)
        return Refuse(st, "No cal",
                      std::string("no calibration is in force (") + kCalibrateFirst +
                          "; a RAW measurement needs one too, of any type)");
    sc.SweepIdle = false;
    if (st.dll.RawMode) {
        std::string r;
        try {
            r = MeasureOnce(st, Mode::All);
        } catch (...) {
            st.dll.RawMode = false;
            throw;
        }
        st.dll.RawMode = false;
        return r;
    }
    if (c.Cal12Term) return MeasureOnce(st, Mode::All);
    if (c.CalS11) return MeasureOnce(st, Mode::S11);
    if (c.CalS21) return MeasureOnce(st, Mode::S21);
    return MeasureOnce(st, Mode::S11S21);
}

} // namespace

void MarkDerivedStale(ServerState& st) {
    st.traces.GdStale.fill(true);
    st.traces.TdStale.fill(true);
}

std::string Measure(ServerState& st, const Variant& para) {
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st);
    const std::string key = Upper(para.ToText());
    const CalibrationState& c = st.session.calibration;
    const std::optional<SParam> p = SParamOf(key);
    if ((p == SParam::S11 && c.CalS21) || (p == SParam::S21 && c.CalS11) ||
        (key == "S11+S21" && (c.CalS11 || c.CalS21)) ||
        ((p == SParam::S22 || p == SParam::S12 || key == "ALL") && !c.Cal12Term))
        return Refuse(st, "No valid cal",
                      ArgumentRefused("para", para,
                                      "the calibration in force (" + CalTypeName(c) +
                                          ") does not measure it"));
    if (key == "RAW") st.dll.RawMode = true;
    return MeasureDispatch(st);
}

} // namespace vesk::ops
