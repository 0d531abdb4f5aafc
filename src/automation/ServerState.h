#pragma once

#include "app/InstrumentServices.h"
#include "automation/HeadlessHost.h"
#include "automation/MeasureConditions.h"
#include "automation/ServerBackend.h"
#include "automation/ServerWindows.h"
#include "core/PointArrays.h"
#include "core/SParams.h"
#include "core/records/SweepState.h"
#include "core/saveload/FileRead.h"
#include "session/Session.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vesk {

// The library's own flags.
struct DllState {
    bool ErrFlag = false;  // no valid instrument (or a damaged calibration file)
    bool DiagDone = false; // the diagnostic window completed a run
    bool RawMode = false;  // the next measurement stores the receivers
    // Two integers that travel only in the library's calibration files.
    std::array<std::int32_t, 2> CalFileExtra{};
};

// The spacing of a CW plan's points as SetCWmode uploads them, Hz.
inline constexpr double kCWStepHz = 10;

// CW mode on a plan of another step (SetFreqPlan after SetCWmode, which
// leaves CW mode on): the instrument sweeps that plan's points, one dwell
// time apart, so each is corrected and read at its own frequency, x in Hz.
inline bool SweptInCWMode(const SweepPlan& p) {
    return p.CWMode && p.HasStep() && p.StepFreq != kCWStepHz;
}
// A CW plan: CW mode on the plan SetCWmode uploads, every point read at the
// CW frequency (its 10 Hz step is the upload's), x in seconds.
inline bool CWPlan(const SweepPlan& p) {
    return p.CWMode && !SweptInCWMode(p);
}

// The plan in force.
inline StepPlan CurrentPlan(const Session& s) {
    const SweepPlan& p = s.sweepPlan;
    return {p.StartFreq, p.StepFreq, p.NumPoints, CWPlan(p)};
}

// While a swept plan is in CW mode, the corrections shared with the desktop
// program (reference planes, the standards' models of a solve, the time
// domain's turn), which take every point of a CW plan at the first point's
// frequency, are shown the plan without CW mode, so that each point is
// corrected at the frequency it was swept at. The instrument's CW mode (its
// dwell per point) is not touched; CW mode is back on at the scope's end.
class SweptPointsAtTheirFrequencies {
public:
    explicit SweptPointsAtTheirFrequencies(SweepPlan& plan)
        : plan_(plan), swept_(SweptInCWMode(plan)) {
        if (swept_) plan_.CWMode = false;
    }
    ~SweptPointsAtTheirFrequencies() {
        if (swept_) plan_.CWMode = true;
    }
    SweptPointsAtTheirFrequencies(const SweptPointsAtTheirFrequencies&) = delete;
    SweptPointsAtTheirFrequencies& operator=(const SweptPointsAtTheirFrequencies&) = delete;

private:
    SweepPlan& plan_;
    const bool swept_;
};

// Why a thread that has measured nothing holds no measurement.
inline constexpr const char* kYet = "yet";

// The library's trace arrays: memory traces, derived values, group delays
// and time-domain results with their stale flags, the traces before memory
// maths and the receivers of the last RAW measurement. Index 0 is the
// plan's first point. Parameters are indexed S11, S21, S12, S22.
struct DllTraceBuffers {
    std::array<PlanArray<double>, 4> MemRe{MakePlanArray<double>(), MakePlanArray<double>(),
                                           MakePlanArray<double>(), MakePlanArray<double>()};
    std::array<PlanArray<double>, 4> MemIm{MakePlanArray<double>(), MakePlanArray<double>(),
                                           MakePlanArray<double>(), MakePlanArray<double>()};
    std::array<PlanArray<double>, 4> Derived{MakePlanArray<double>(), MakePlanArray<double>(),
                                             MakePlanArray<double>(), MakePlanArray<double>()};
    std::array<PlanArray<double>, 4> GroupDelay{MakePlanArray<double>(), MakePlanArray<double>(),
                                                MakePlanArray<double>(), MakePlanArray<double>()};
    std::array<bool, 4> GdStale{};
    std::array<PlanArray<double>, 4> MemGroupDelay{MakePlanArray<double>(), MakePlanArray<double>(),
                                                   MakePlanArray<double>(),
                                                   MakePlanArray<double>()};
    std::array<bool, 4> MemGdStale{};
    std::array<PlanArray<double>, 8> MathSave{MakePlanArray<double>(), MakePlanArray<double>(),
                                              MakePlanArray<double>(), MakePlanArray<double>(),
                                              MakePlanArray<double>(), MakePlanArray<double>(),
                                              MakePlanArray<double>(), MakePlanArray<double>()};
    std::array<std::vector<float>, 4> TdData{std::vector<float>(1024), std::vector<float>(1024),
                                             std::vector<float>(1024), std::vector<float>(1024)};
    std::array<bool, 4> TdStale{};
    std::array<PlanArray<double>, 16> RawRxData{};
    // What the measured arrays (the session's raw and corrected S-parameters,
    // RawRxData) hold: the plan they belong to, the parameters a Measure has
    // filled since that plan or the calibration in force was set (S11, S21,
    // S12, S22; RawMeasured for RawRxData), and why the others hold no
    // measurement ("since the plan was set" ...). A read of one that holds
    // none answers its values with that reason (automation/WhatIsMeasured.cpp).
    StepPlan plan{};
    std::array<bool, 4> Measured{};
    bool RawMeasured = false;
    const char* unmeasuredSince = kYet;
    // The settings the measured parameters (`under`), the receivers
    // (`rawUnder`) and each memory trace (`memUnder`, once SaveToMem stored
    // it) were measured under: a read, a store, memory maths, a limit test
    // and "AUTO" compare them with the settings in force
    // (DifferingConditions). The serials tell one calibration put in force
    // (AppCal, LoadCal, InitVar, FND) or one loaded set of embedding
    // networks from the next.
    MeasureConditions under{}, rawUnder{};
    std::array<std::optional<MeasureConditions>, 4> memUnder{};
    // The memory maths each corrected trace holds since it was measured, in
    // the order applied ('/', '+' or '-' each; empty for none). MathSave
    // holds the trace before the last of them while `restorable`: RESTORE
    // puts that back once and drops the last, and with nothing to undo
    // leaves the trace. A trace with its memory applied more than once is
    // read with a reason naming what it holds.
    std::array<std::string, 4> maths{};
    std::array<bool, 4> restorable{};
    // The measured trace under the combinations (real, imaginary; the first
    // combination keeps it): SetSysZo converts it, not a combination, which
    // is no S-parameter, and RESTORE's copy where that is this trace.
    std::array<PlanArray<double>, 8> underMaths{};
    // The impedance (convertedZo, ohm) the combinations were made at: away
    // from it a read carries the reason.
    std::array<float, 4> mathsZo{};
    // The impedance the corrected arrays are referred to by a conversion,
    // ohm: the one a Measure converted them to, or SetSysZo since; 50 where
    // none was made (the conversion off, or an external match presenting the
    // impedance). Away from 50 each of the four arrays holds what the
    // conversion made of it, a parameter the calibration does not measure
    // too. A loaded file may set another impedance without touching them.
    float convertedZo = 50;
    std::uint64_t calibrationSerial = 0, networkSerial = 0;
    DllTraceBuffers() {
        for (auto& a : RawRxData)
            a = MakePlanArray<double>();
    }
};

// A parameter's place in the arrays of DllTraceBuffers.
constexpr std::size_t Slot(SParam p) {
    return static_cast<std::size_t>(p);
}

// One limit segment: Hz, and limits in the unit of the tested format.
struct DllLimitSegment {
    double LowFreq = 0, HighFreq = 0;
    float MaxLimit = 0, MinLimit = 0;
};
// Eight segments (1 to 8) per table: 1 S11, 2 S21, 3 S22, 4 S12.
struct DllLimitSegments {
    std::array<std::array<DllLimitSegment, 9>, 5> LimitSeg{};
    // Why the last SetLimits of a segment was refused, which reset it (so no
    // limit of the script's before it stays in force unseen); a TestLimits
    // of its parameter names it until the segment is set or reset again.
    std::array<std::array<std::string, 9>, 5> refused{};
};

// The step flags of the library's calibration window.
struct CalStepFlags {
    bool LoadStepDone = false, ShortStepDone = false, OpenStepDone = false;
    bool IsolationStepDone = false, ThruStepDone = false;
    bool Port1OpenDone = false, Port2ShortDone = false, Port1ShortDone = false,
         Port2OpenDone = false, Port1LoadDone = false, Port2LoadDone = false;
    bool ZoWarningArmed = false;
    // What the steps of this calibration measured, as the solves need it
    // ("port-2 load", "forward thru", ...): a step measured for one type
    // holds only what its own procedure reads (an S11 load has no port 2).
    std::set<std::string> Measured;
    // The plan each standard was measured on (by its keyword), so Apply
    // refuses a calibration whose standards were taken on another plan.
    std::map<std::string, StepPlan> Plans;
};

// Everything the library keeps for one client thread: every object the
// thread creates shares it.
class ServerState {
    // First, since the session runs on its clock.
    std::unique_ptr<ServerBackend> backend_;

public:
    ServerState();
    ~ServerState();
    ServerState(const ServerState&) = delete;
    ServerState& operator=(const ServerState&) = delete;

    ServerBackend& backend() { return *backend_; }

    HeadlessHost host;
    Session session;
    InstrumentServices services;
    DllState dll;
    DllTraceBuffers traces;
    DllLimitSegments limits;
    CalStepFlags steps;
    // The port-1 level (dBm) the plan in the instrument was loaded at: by a
    // plan upload, or by SetEnhance "POWR". SetSigGen sets another level in
    // force without loading it; the next sweep loads the plan again at the
    // level in force (LoadLevelInForce), so what it measures is swept there.
    double loadedLevel = 0;
    // The instrument serial number read last (FND, FNDSN, GetInfo "SN"), 0
    // before any: GetInfo "SN" answers it while no instrument is open, also
    // after an FND or FNDSN that opened none.
    std::int32_t lastSerialRead = 0;
    // A call of this thread is running: a call re-entered from a callback is refused.
    bool busy = false;
    // Set by any thread to end the running call early; cleared at each call's start.
    std::shared_ptr<std::atomic<bool>> stopRequested = std::make_shared<std::atomic<bool>>(false);
    // Ends the running call with run-time error 18 when a stop was requested,
    // unless stops are held off or the call is already ending by one.
    void EndIfStopRequested();
    // At a call's end: error 18 when the call was stopped (a step that caught
    // the stop and went on included) or a stop is still pending.
    void EndCallIfStopped();
    // A stop has ended the running call: its clean-up (the sweep aborted,
    // the link drained) runs without being stopped again. Cleared at each
    // call's start.
    bool callStopped = false;
    // Above 0 while work runs that a stop must not cut (a plan upload, which
    // would leave the instrument half a plan): a stop then waits for the
    // call's end, and the boxes shown meanwhile are answered as Cancel.
    int stopsHeld = 0;
    // The client's poll hook (none by default): asked at the yields of long
    // work, at most once per kPollInterval, whether the call may go on; false
    // ends it as a stop does. A script's interpreter runs its signal handlers
    // there, so Ctrl-C ends a sweep within a point or two instead of at its end.
    std::function<bool()> poll;
    static constexpr std::chrono::milliseconds kPollInterval{20};
    // The stop check of a long file read (`ReadFileContents`): a yield of
    // long work, so the poll hook runs there and a stop request ends the
    // call with error 18, the file read so far dropped.
    FileReadStop ReadStop() {
        return [this] {
            host.DoEvents();
            return false;
        };
    }
    // The stop check of a calibration file's parse, which runs with stops
    // held (its apply phase talks to the instrument): the poll hook runs,
    // and a stop asked for ends the parse with nothing of the file taken;
    // the call then ends with error 18 (EndCallIfStopped).
    FileReadStop ParseStop() {
        return [this] {
            host.DoEvents();
            return callStopped || stopRequested->load();
        };
    }
    // Unique among every state this process makes: an object checks its
    // caller's state by it, since a thread started after the owner ended may
    // be given the owner's thread id but never its generation.
    const std::uint64_t generation;
    // The key of the device this thread holds open (see ClaimInstrument), ""
    // while it holds none: a device's key is never empty.
    std::string heldDevice;
    // The running call wanted to show a window and could not (no display):
    // it answered as if the window had been closed unused.
    bool noWindow = false;
    // The method of the automation class this thread called last, as the
    // compiler writes its signature ("std::string vesk::VeskVNA_2::DLLVer()"):
    // the late binding's tests see each name reach its own method by it.
    const char* lastMember = nullptr;
    // Why the running call answered a failure text ("Error", "Error (invalid
    // value)", "No Response" ...): for an argument it refused "<argument> =
    // <value>: <reason>", for a file "Cannot read <file>: <reason>" (or
    // "Cannot save"), for a calibration file cut short "Cannot load <file>:
    // <kCutShortFile>", otherwise what failed. Empty when the call answered no
    // failure.
    std::string refusal;
    // Last, so the windows go before the session they show.
    std::unique_ptr<ServerWindows> windows;
    // Shows a window of this thread; false (and noWindow set) when none can be shown.
    bool ShowWindow(const std::string& name);

private:
    // A yield of long work: the poll hook when its interval has passed, then
    // the stop check.
    void Yield();
    std::chrono::steady_clock::time_point lastPoll_{};
};

// Holds stops off for its lifetime (see ServerState::stopsHeld).
class HeldStops {
public:
    explicit HeldStops(ServerState& state) : st_(state) { ++st_.stopsHeld; }
    ~HeldStops() { --st_.stopsHeld; }
    HeldStops(const HeldStops&) = delete;
    HeldStops& operator=(const HeldStops&) = delete;

private:
    ServerState& st_;
};

// The calling thread's state, made on first use.
ServerState& ThreadServerState();
// The calling thread's state, nullptr when it has none (none is made).
ServerState* CurrentThreadServerState();
// Drops the calling thread's state (closing its link): the next use starts
// afresh. For tests that want a new library load in the same thread.
void ResetThreadServerState();

// A device is held by one thread at a time: a second thread cannot drive the
// instrument another thread has open. The claim is made on the device's key
// (its USB serial number) as soon as it is open, before a byte is sent to
// it; the instrument serial read from it afterwards is noted for the reason
// a refused thread is given. A refused claim answers the serial noted by
// the holder (0 while it has read none).
bool ClaimInstrument(const std::string& device, std::int32_t& holderSerial);
void NoteInstrumentSerial(const std::string& device, std::int32_t serial);
void ReleaseInstrument(const std::string& device);

} // namespace vesk
