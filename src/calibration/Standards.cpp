#include "calibration/Standards.h"

#include "calibration/CalibrationStore.h"
#include "core/Bytes.h"
#include "core/CalibrationWindowNames.h"
#include "core/MovingAver.h"
#include "core/NumberText.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/Commands.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "measure/PointReaders.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

namespace {

constexpr int kSetupSettleMs = 500;
constexpr int kSettleSliceMs = 10;
constexpr int kAbortFirstByteMs = 5;
constexpr std::int64_t kAbortReplyMs = 2000;

enum class Ready { None, BeforeSetup, AfterPrompt };
enum class Reader { Forward, ForwardReverse, Full };

// Where a measured quantity goes: an array pair, averaged over the step's
// sweeps or holding the last sweep. No array: read and dropped.
struct Dest {
    PlanArray<double>* re = nullptr;
    PlanArray<double>* im = nullptr;
    bool averaged = true;
};
Dest Avg(RatioArray& a) {
    return {&a.Re, &a.Im, true};
}
Dest Last(RatioArray& a) {
    return {&a.Re, &a.Im, false};
}
Dest Last(PlanArray<double>& re, PlanArray<double>& im) {
    return {&re, &im, false};
}

struct Step {
    // The receivers' set-up for one direction or both, or none (and no wait).
    std::optional<Command> setup;
    std::string prompt, promptCaption;
    std::string failCaption;       // of "Sweep Not Set" and "No Response"
    std::string noResponseCaption; // when it differs from failCaption
    bool okOnly = false;           // the prompt has no Cancel
    Ready ready = Ready::None;
    Reader reader = Reader::Forward;
    Dest s11, s21, s22, s12;
    bool panel9 = true;
    bool park = true;
    bool initAverBeforeSetup = false;
    bool progressZeroEachSweep = false;
    // When the step ended without being abandoned.
    std::function<void()> onSuccess;
};

std::string MmText(float metres) {
    return Format(double(metres) * 1000, "#0.00");
}

void Averaged(std::optional<MovingAver>& aver, int point, Dest& d, double re, double im) {
    if (!d.re) return;
    (*d.re)[point - 1] = re;
    (*d.im)[point - 1] = im;
    if (aver && d.averaged) aver->AverData(point, re, im, (*d.re)[point - 1], (*d.im)[point - 1]);
}

// The receivers' set-up settles for kSetupSettleMs, the host's events run
// every kSettleSliceMs meanwhile, as between the points of a sweep: "Abort
// Cal", or the library's stop (thrown from the yield), ends the step there
// and then instead of after the wait. Nothing has been swept or stored yet.
// Answers false where the step was abandoned so.
bool Settled(Session& s) {
    const std::int64_t until = s.clock.NowMs() + kSetupSettleMs;
    for (;;) {
        s.host.DoEvents();
        if (s.calStore.AbortCalRequested) return false;
        const std::int64_t now = s.clock.NowMs();
        // Past the deadline, as Delay waits: at least kSetupSettleMs + 1.
        if (now > until) return true;
        s.clock.WaitUntilMs(std::min(now + kSettleSliceMs, until + 1));
    }
}

void NoResponseBox(Session& s, const Step& st) {
    s.host.MsgBox("No Response",
                  st.noResponseCaption.empty() ? st.failCaption : st.noResponseCaption,
                  MsgButtons::OK, MsgIcon::Critical);
}

// One run of a step, from its set-up to its last point.
class StepRun {
public:
    StepRun(Session& s, Step& st)
        : s_(s), st_(st), store_(s.calStore), plan_(s.sweepPlan), host_(s.host),
          dests_{&st.s11, &st.s21, &st.s22, &st.s12}, averaging_(plan_.AverageCount > 1) {
        for (Dest* d : dests_)
            if (d->re) before_.emplace_back(*d->re, *d->im);
    }

    // What the destinations held before: an abandoned step puts it back, so
    // a half-read sweep never mixes with the points of an earlier one.
    void Restore() {
        std::size_t k = 0;
        for (Dest* d : dests_)
            if (d->re) {
                *d->re = before_[k].first;
                *d->im = before_[k].second;
                ++k;
            }
    }

    // The averages' storage comes to tens of MB on a long plan (some 40 MB
    // each at 10,001 points and 254 sweeps): the host's events run while it
    // is prepared, as between the points of the sweep, so a stop asked for
    // meanwhile ends the step there instead of seconds later. A stop thrown
    // there leaves the standard's points as they were; nothing is sweeping.
    void InitAverages() {
        if (!averaging_) return;
        try {
            for (int q = 0; q < 4; ++q) {
                if (!dests_[q]->re || !dests_[q]->averaged) continue;
                if (!*avers_[q]) avers_[q]->emplace();
                (*avers_[q])->init(plan_.NumPoints, plan_.AverageCount, betweenPortions_);
            }
        } catch (...) {
            Restore();
            throw;
        }
    }

    // The instrument's checks, the set-up and the prompt; false when the
    // step ends there.
    bool Prompted() {
        if (st_.ready == Ready::BeforeSetup && !Answering()) return false;
        if (!SetUpAndAsked()) {
            Cancelled();
            return false;
        }
        return st_.ready != Ready::AfterPrompt || Answering();
    }

    void Progress(int value) {
        s_.windows.Calibration.ProgressBar1 = value;
        host_.SetProgress(kCalibration, value, 100);
    }

    // The sweeps, their points averaged into the destinations, until the
    // last or an abandonment.
    void Sweeps() {
        const int sweeps = plan_.AverageCount;
        const Command sweepCmd =
            st_.reader == Reader::Forward ? CmdSweepOneDirection() : CmdSweepTwoPort();
        try {
            for (int i = 1; i <= sweeps; ++i) {
                SendUSB(s_, sweepCmd);
                if (st_.progressZeroEachSweep) Progress(0);
                if (!Swept(i)) break;
            }
        } catch (...) {
            StoppedMidSweep();
            throw;
        }
    }

private:
    // The ready check: false, with the step's box, when the instrument is
    // silent.
    bool Answering() {
        CheckInstrument(s_);
        if (!s_.usbLink.NoResponse) return true;
        NoResponseBox(s_, st_);
        return false;
    }

    // The receivers set up and settled, then the prompt answered OK.
    // Abandoned while the set-up settles: as a Cancel at the prompt ends it.
    bool SetUpAndAsked() {
        if (st_.setup) SendUSB(s_, *st_.setup);
        if (st_.setup && !Settled(s_)) return false;
        return host_.MsgBox(st_.prompt, st_.promptCaption,
                            st_.okOnly ? MsgButtons::OK : MsgButtons::OKCancel,
                            MsgIcon::Information) == MsgResult::OK;
    }

    // A step cancelled at its prompt: abandoned, its standard's points as
    // they were, and the instrument asked ready again.
    void Cancelled() {
        store_.AbortCalRequested = true;
        Restore();
        SendUSB(s_, CmdReady());
        ReadUSB(s_, 1);
    }

    // Sweep i's points read in turn; false when the step was abandoned. The
    // abandonment test follows each point, so a step entered with the flag
    // still set (the pair steps do not clear it) reads one point.
    bool Swept(int i) {
        const int points = plan_.NumPoints;
        const int sweeps = plan_.AverageCount;
        for (int j = 0; j < points; ++j) {
            Point(j);
            Progress(static_cast<int>(100.0 * ((i - 1) + double(j) / points) / sweeps));
            host_.DoEvents();
            if (store_.CalCommsError) {
                // A record that came short leaves the point (and the sweep's
                // position in the reply) unknown: the step cannot be trusted.
                store_.AbortCalRequested = true;
                host_.MsgBox("Comms error, repeat cal step", st_.failCaption, MsgButtons::OK,
                             MsgIcon::Exclamation);
            }
            if (store_.AbortCalRequested) return false;
        }
        return true;
    }

    // A stop thrown from the yield (the automation library's) ends the step
    // as an abandoned one ends: the standard's points as they were before
    // the step, and the sweep aborted and its bytes drained, so the link is
    // ready for the next command.
    void StoppedMidSweep() {
        Restore();
        AbortSweep(s_);
        if (st_.park) ParkSource(s_);
    }

    // Point j of the sweep read and stored (averaged where the step
    // averages), or the comms error noted.
    void Point(int j) {
        double v[8] = {}; // S11, S21, S22, S12 as re, im
        if (!PointRead(j, v))
            store_.CalCommsError = true;
        else
            for (int q = 0; q < 4; ++q)
                Averaged(averaging_ ? *avers_[q] : none_, j + 1, *dests_[q], v[2 * q],
                         v[2 * q + 1]);
        if (averaging_ && j == 1 && st_.panel9) ShowAveragesCount();
    }

    // The receivers' values of point j by the step's reader; false for a
    // record that came short.
    bool PointRead(int j, double (&v)[8]) {
        const int bw = plan_.BandwidthIndex, low = plan_.LowFreqFlags[j];
        if (st_.reader == Reader::Full)
            return ReadPointFull(s_, v[0], v[1], v[2], v[3], v[6], v[7], v[4], v[5], bw, low);
        const bool ok = ReadPointForward(s_, v[0], v[1], v[2], v[3], bw, low);
        if (!ok || st_.reader != Reader::ForwardReverse) return ok;
        return ReadPointReverse(s_, v[4], v[5], v[6], v[7], bw, low);
    }

    // The sweeps averaged so far, in status panel 9, from the first
    // quantity the step averages.
    void ShowAveragesCount() {
        for (int q = 0; q < 4; ++q) {
            if (dests_[q]->re && dests_[q]->averaged && *avers_[q]) {
                host_.SetStatusPanel(9, "Averages: " +
                                            GeneralNumber((*avers_[q])->CounterValue(1) - 1));
                return;
            }
        }
    }

    Session& s_;
    Step& st_;
    CalibrationStore& store_;
    SweepPlan& plan_;
    Host& host_;
    // S11, S21, S22, S12 in that order.
    Dest* dests_[4];
    std::vector<std::pair<PlanArray<double>, PlanArray<double>>> before_;
    // The moving averages of the quantities the step averages.
    std::optional<MovingAver>* avers_[4] = {&store_.CalAver1, &store_.CalAver2, &store_.CalAver3,
                                            &store_.CalAver4};
    const bool averaging_;
    std::optional<MovingAver> none_; // a single sweep is stored as read
    const std::function<void()> betweenPortions_ = [this] { host_.DoEvents(); };
};

void RunStep(Session& s, Step st) {
    // Every step starts afresh: an abort asked of an earlier step (or pair)
    // must not end this one before it has begun.
    s.calStore.AbortCalRequested = false;
    if (!s.sweepPlan.SweepLoaded) {
        s.host.MsgBox("Sweep Not Set", st.failCaption, MsgButtons::OK, MsgIcon::Exclamation);
        return;
    }
    s.calibration.CalAverages = static_cast<std::int16_t>(s.sweepPlan.AverageCount);
    s.calStore.CalCommsError = false;

    StepRun run(s, st);
    if (st.initAverBeforeSetup) run.InitAverages();
    if (!run.Prompted()) return;
    if (!st.initAverBeforeSetup) run.InitAverages();
    run.Progress(0);
    run.Sweeps();
    if (s.calStore.AbortCalRequested) {
        AbortSweep(s);
        run.Restore();
    } else if (st.onSuccess)
        st.onSuccess();
    if (st.park) ParkSource(s);
}

CalKitPortData& Kit(Session& s, int port) {
    return s.calKit.Port[port];
}

Step OneDirection(const std::string& prompt, const std::string& caption, Ready ready) {
    Step st;
    st.setup = CmdSetupOneDirection();
    st.prompt = prompt;
    st.promptCaption = st.failCaption = caption;
    st.ready = ready;
    st.reader = Reader::Forward;
    return st;
}

Step TwoPort(const std::string& prompt, const std::string& promptCaption,
             const std::string& failCaption, Reader reader) {
    Step st;
    st.setup = CmdSetupTwoPort();
    st.prompt = prompt;
    st.promptCaption = promptCaption;
    st.failCaption = failCaption;
    st.ready = Ready::BeforeSetup;
    st.reader = reader;
    return st;
}

std::string ShortPrompt(Session& s) {
    return "Short Circuit on Port 1 (" + MmText(Kit(s, 1).ShortOffset) + "mm)";
}
std::string OpenPrompt(Session& s) {
    return "Open Circuit on Port 1 (" + MmText(Kit(s, 1).OpenOffset) + "mm)";
}

// The load/short pairs of the one-kit and unknown-thru types.
void MatchPair(Session& s, bool loadOnPort1, Reader reader) {
    StandardData& d = s.calStore.Std;
    Step st = TwoPort(loadOnPort1 ? "Matched Load on Port 1 / Short on Port 2"
                                  : "Matched Load on Port 2 / Short on Port 1",
                      "Load Cal", "Load Cal", reader);
    st.okOnly = true;
    st.panel9 = false;
    st.park = false;
    st.initAverBeforeSetup = true;
    st.progressZeroEachSweep = true;
    if (loadOnPort1) {
        st.s11 = Avg(d.StdLoadP1);
        st.s21 = Avg(d.StdLoadShortS21);
        st.s12 = Avg(d.StdLoadShortS12);
    } else {
        st.s21 = Avg(d.StdShortLoadS21);
        st.s22 = Avg(d.StdLoadP2);
        st.s12 = Avg(d.StdShortLoadS12);
    }
    RunStep(s, std::move(st));
}

// The short/open pairs of the one-kit and unknown-thru types.
void ShortOpenPair(Session& s, bool shortOnPort1, Reader reader) {
    StandardData& d = s.calStore.Std;
    Step st = TwoPort(shortOnPort1 ? "Short on Port 1 / Open on Port 2"
                                   : "Open on Port 1 / Short on Port 2",
                      "Short/Open Cal", "Open Cal", reader);
    st.panel9 = false;
    st.park = false;
    if (shortOnPort1) {
        st.s11 = Avg(d.StdShortP1);
        st.s21 = Avg(d.StdShortOpenS21);
        st.s22 = Avg(d.StdOpenP2);
        st.s12 = Avg(d.StdShortOpenS12);
    } else {
        st.s11 = Avg(d.StdOpenP1);
        st.s21 = Avg(d.StdOpenShortS21);
        st.s22 = Avg(d.StdShortP2);
        st.s12 = Avg(d.StdOpenShortS12);
    }
    RunStep(s, std::move(st));
}

// The thru is only recorded here; the calibration in force learns of it when
// Apply Cal solves.
void ThruDone(Session& s) {
    s.calStore.ThruMeasured = true;
}

void IsoDone(Session& s, bool enhanced) {
    s.calStore.IsoMeasured = true;
    s.calStore.IsoEnhanced = enhanced;
}

} // namespace

// ---- Reflection standards --------------------------------------------------

void Load_CalS11(Session& s) {
    Step st = OneDirection("Matched Load on Port 1", "Load Cal", Ready::BeforeSetup);
    st.s11 = Avg(s.calStore.Std.StdLoadP1);
    st.s21 = Last(s.measured.RawS21Re, s.measured.RawS21Im);
    st.progressZeroEachSweep = true;
    RunStep(s, std::move(st));
}

void Short_Cal(Session& s) {
    Step st = OneDirection(ShortPrompt(s), "Short Cal", Ready::None);
    st.s11 = Avg(s.calStore.Std.StdShortP1);
    st.s21 = Last(s.measured.RawS21Re, s.measured.RawS21Im);
    st.park = false;
    RunStep(s, std::move(st));
}

void Open_CalS11(Session& s) {
    Step st = OneDirection(OpenPrompt(s), "Open Cal", Ready::None);
    st.s11 = Avg(s.calStore.Std.StdOpenP1);
    st.s21 = Last(s.measured.RawS21Re, s.measured.RawS21Im);
    RunStep(s, std::move(st));
}

void Load_CalS11S21(Session& s) {
    Step st = OneDirection("Matched Load on Port 1", "Load Cal", Ready::BeforeSetup);
    st.s11 = Avg(s.calStore.Std.StdLoadP1);
    st.s21 = Last(s.calStore.Std.StdLoadS21);
    st.onSuccess = [&s] { s.calStore.LoadLeakMeasured = true; };
    RunStep(s, std::move(st));
}

void Short_Cal3(Session& s) {
    Step st = OneDirection(ShortPrompt(s), "Short Cal", Ready::AfterPrompt);
    st.s11 = Avg(s.calStore.Std.StdShortP1);
    st.s21 = Last(s.calStore.Std.StdShortS21);
    RunStep(s, std::move(st));
}

void Open_CalS11S21(Session& s) {
    Step st = OneDirection(OpenPrompt(s), "Open Cal", Ready::AfterPrompt);
    st.s11 = Avg(s.calStore.Std.StdOpenP1);
    st.s21 = Last(s.calStore.Std.StdOpenS21);
    RunStep(s, std::move(st));
}

void Load_CalIns(Session& s) {
    Step st =
        TwoPort("Matched Load on Ports 1 & 2", "Load Cal", "Load Cal", Reader::ForwardReverse);
    StandardData& d = s.calStore.Std;
    st.s11 = Avg(d.StdLoadP1);
    st.s21 = Avg(d.StdLoadS21);
    st.s22 = Avg(d.StdLoadP2);
    st.s12 = Avg(d.StdLoadS12);
    st.onSuccess = [&s] { s.calStore.LoadLeakMeasured = true; };
    RunStep(s, std::move(st));
}

void Short_Cal2(Session& s) {
    Step st = TwoPort("Short Circuit on Ports 1 and 2 (" + MmText(Kit(s, 1).ShortOffset) + " / " +
                          MmText(Kit(s, 2).ShortOffset) + "mm)",
                      "Short Cal", "Short Cal", Reader::ForwardReverse);
    StandardData& d = s.calStore.Std;
    st.s11 = Avg(d.StdShortP1);
    st.s21 = Avg(d.StdShortS21);
    st.s22 = Avg(d.StdShortP2);
    st.s12 = Avg(d.StdShortS12);
    RunStep(s, std::move(st));
}

void Open_CalIns(Session& s) {
    Step st = TwoPort("Open Circuit on Ports 1 and 2 (" + MmText(Kit(s, 1).OpenOffset) + " / " +
                          MmText(Kit(s, 2).OpenOffset) + "mm)",
                      "Open Cal", "Open Cal", Reader::ForwardReverse);
    StandardData& d = s.calStore.Std;
    st.s11 = Avg(d.StdOpenP1);
    st.s21 = Avg(d.StdOpenS21);
    st.s22 = Avg(d.StdOpenP2);
    st.s12 = Avg(d.StdOpenS12);
    RunStep(s, std::move(st));
}

void Match_Cal4(Session& s, bool loadOnPort1) {
    MatchPair(s, loadOnPort1, Reader::ForwardReverse);
}
void Match_Cal5(Session& s, bool loadOnPort1) {
    MatchPair(s, loadOnPort1, Reader::Full);
}
void ShortOpen_Cal(Session& s, bool shortOnPort1) {
    ShortOpenPair(s, shortOnPort1, Reader::ForwardReverse);
}
void ShortOpen_Cal2(Session& s, bool shortOnPort1) {
    ShortOpenPair(s, shortOnPort1, Reader::Full);
}

void Open_Cal4(Session& s, bool port1) {
    // The one-kit type uses the port-1 kit on both ports, so its open length
    // is shown for either port.
    Step st = TwoPort(std::string(port1 ? "Open Circuit on Port 1 " : "Open Circuit on Port 2 ") +
                          " (" + MmText(Kit(s, 1).OpenOffset) + "mm)",
                      "Open Cal", "Open Cal", Reader::ForwardReverse);
    StandardData& d = s.calStore.Std;
    if (port1) {
        st.s11 = Avg(d.StdOpenP1);
        st.s21 = Avg(d.StdOpenS21);
        st.panel9 = false;
    } else {
        st.s22 = Avg(d.StdOpenP2);
        st.s12 = Avg(d.StdOpenS12);
    }
    RunStep(s, std::move(st));
}

// ---- Thru and isolation ----------------------------------------------------

void ThruCalS21(Session& s) {
    Step st = OneDirection("Connect Through", "Through Cal", Ready::None);
    st.s11 = Avg(s.calStore.Std.StdThruS11);
    st.s21 = Avg(s.calStore.Std.StdThruS21);
    st.onSuccess = [&s] { ThruDone(s); };
    RunStep(s, std::move(st));
}

void ThruCalS11S21(Session& s) {
    Step st = OneDirection("Connect Through", "Through Cal", Ready::BeforeSetup);
    st.noResponseCaption = "Thru Cal";
    st.s11 = Avg(s.calStore.Std.StdThruS11);
    st.s21 = Avg(s.calStore.Std.StdThruS21);
    st.progressZeroEachSweep = true;
    st.onSuccess = [&s] { ThruDone(s); };
    RunStep(s, std::move(st));
}

namespace {

Step TwoPortThru(Session& s, const std::string& prompt, const std::string& promptCaption,
                 Reader reader) {
    Step st = TwoPort(prompt, promptCaption, "Through Cal", reader);
    st.ready = Ready::None;
    StandardData& d = s.calStore.Std;
    st.s11 = Avg(d.StdThruS11);
    st.s21 = Avg(d.StdThruS21);
    st.s22 = Avg(d.StdThruS22);
    st.s12 = Avg(d.StdThruS12);
    st.onSuccess = [&s] { ThruDone(s); };
    return st;
}

} // namespace

void ThruCalIns(Session& s) {
    Step st = TwoPortThru(s, "Connect Through (0.00 mm)", "Through Cal", Reader::ForwardReverse);
    RunStep(s, std::move(st));
}

void ThruCal4(Session& s) {
    Step st = TwoPortThru(s, "Connect through using Through Standard", "Through Cal",
                          Reader::ForwardReverse);
    st.park = false;
    RunStep(s, std::move(st));
}

void ThruCal5(Session& s) {
    Step st = TwoPortThru(s, "Connect through", "Unknown through calibration", Reader::Full);
    st.park = false;
    RunStep(s, std::move(st));
}

void IsoCalS21(Session& s) {
    Step st = OneDirection("Terminate Ports 1 & 2", "Iso Cal", Ready::None);
    st.setup.reset();
    st.s11 = Avg(s.calStore.Std.StdLoadP1);
    st.s21 = Avg(s.calStore.Std.StdIsoS21);
    st.progressZeroEachSweep = true;
    st.onSuccess = [&s] { IsoDone(s, false); };
    RunStep(s, std::move(st));
}

void IsoCalS11S21(Session& s) {
    // No set-up command here, so the ready check comes before the prompt.
    Step st = OneDirection("Terminate Ports 1 & 2", "Iso Cal", Ready::BeforeSetup);
    st.setup.reset();
    st.s21 = Avg(s.calStore.Std.StdIsoS21);
    st.progressZeroEachSweep = true;
    st.onSuccess = [&s] { IsoDone(s, false); };
    RunStep(s, std::move(st));
}

void IsoCal2Port(Session& s) {
    // The prompt follows "Enhanced isolation" as it stands now; the method
    // the step measured is recorded only when it ends, for Apply Cal.
    const bool enhanced =
        s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] == 1;
    Step st = TwoPort(enhanced ? "Short on Port 1, Open on Port 2 "
                               : "Termination or DUT on Port 1, Termination or DUT on Port 2 ",
                      "Iso Cal", "Iso Cal", Reader::ForwardReverse);
    st.ready = Ready::None;
    StandardData& d = s.calStore.Std;
    st.s11 = Last(d.StdIsoS11);
    st.s21 = Avg(d.StdIsoS21);
    st.s22 = Last(d.StdIsoS22);
    st.s12 = Avg(d.StdIsoS12);
    st.onSuccess = [&s, enhanced] {
        StandardData& sd = s.calStore.Std;
        // The enhanced step's standards are a short on port 1 and an open on
        // port 2: its leakage is that pair's.
        if (enhanced) {
            sd.StdShortOpenS21 = sd.StdIsoS21;
            sd.StdShortOpenS12 = sd.StdIsoS12;
        }
        IsoDone(s, enhanced);
    };
    RunStep(s, std::move(st));
}

void AbortSweep(Session& s) {
    SendUSB(s, CmdAbort());
    Delay(s.clock, kAbortFirstByteMs);
    const std::int64_t start = s.clock.NowMs();
    std::string reply = ReadUSB(s, 1);
    while (!(reply.size() >= 2 && reply.compare(reply.size() - 2, 2, "XX") == 0) &&
           s.clock.NowMs() - start <= kAbortReplyMs)
        reply += ReadUSB(s, 1);
    PurgeUSB(s);
}

} // namespace vesk
