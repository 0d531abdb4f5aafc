// Whole two-port sweeps through the libftdi backend: the plan upload, the
// sweep loop and the corrections run on the real link and driver, libftdi is
// the scripted bus, and the virtual instrument sits behind the analyser's
// bridge. The error terms are the instrument's own, so the corrected values
// must be the device's S-parameters within the noise.

#include "instrument/ftdi/FtdiDriver.h"

#include "FtdiBusSupport.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/Levels.h"
#include "instrument/PlanUpload.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "instrument/UsbLink.h"
#include "measure/MeasureFixture.h"
#include "measure/MeasureState.h"
#include "measure/SweepLoops.h"
#include "sim/VirtualInstrument.h"

#include <ftdi.h>

#include <algorithm>
#include <functional>

namespace vesk::test {
namespace {

// A user who does something while a message box is up.
class UserHost : public FakeHost {
public:
    std::function<void(const std::string&)> onMsgBox;
    MsgResult MsgBox(const std::string& text, const std::string& caption, MsgButtons buttons,
                     MsgIcon icon) override {
        const MsgResult r = FakeHost::MsgBox(text, caption, buttons, icon);
        if (onMsgBox) onMsgBox(text);
        return r;
    }
};

sim::SimOptions BehindABridge() {
    sim::SimOptions o;
    // The bridge double keeps the USB timing; the instrument only sends.
    o.pollWaitMs = 0;
    return o;
}

// Corrected results at 15 kHz IF bandwidth lie within about 1e-4 of the
// truth; a wrong term or a lost byte gives 1e-2 and more.
constexpr double kNoiseTolerance = 5e-4;
constexpr int kPoints = 1001;

class FtdiSweep : public ::testing::Test {
protected:
    FtdiSweep() {
        session.measure.Graph = &graph;
        session.usbLink.driver = &driver;
        EXPECT_EQ(OpenUSB(session, kUsbSeriesDescription), "OK");
        session.usbLink.InstrumentFound = true;
        InitFilterTables(session.receiverFilter);
        EXPECT_EQ(ReadVCOCalTables(session), 0);
        EXPECT_EQ(ReadFactoryData(session), 0);
        SendSynthConfig(session);
        session.display.DisplayLayout = "all";

        SweepPlan& p = session.sweepPlan;
        p.StartFreq = 50e6;
        p.StepFreq = 6e6;
        p.NumPoints = kPoints;
        p.StopFreq = p.StartFreq + (kPoints - 1) * p.StepFreq;
        p.BandwidthIndex = p.BandwidthRequest = 3;
        p.Port1Level = -5;
        EXPECT_TRUE(SetBandwidth(session));
        EXPECT_TRUE(LoadFreqSweep(session));
        LoadTwelveTermTruth();
        host.messages.clear();
    }

    double Freq(int k) const {
        return session.sweepPlan.StartFreq + k * session.sweepPlan.StepFreq;
    }

    void LoadTwelveTermTruth() {
        ErrorTermSet& e = session.errorTerms;
        using Arrays =
            std::pair<PlanArray<double> ErrorTermSet::*, PlanArray<double> ErrorTermSet::*>;
        const Arrays terms[] = {
            {&ErrorTermSet::EdfRe, &ErrorTermSet::EdfIm},
            {&ErrorTermSet::EsfRe, &ErrorTermSet::EsfIm},
            {&ErrorTermSet::ErfRe, &ErrorTermSet::ErfIm},
            {&ErrorTermSet::ElfRe, &ErrorTermSet::ElfIm},
            {&ErrorTermSet::EtfRe, &ErrorTermSet::EtfIm},
            {&ErrorTermSet::EdrRe, &ErrorTermSet::EdrIm},
            {&ErrorTermSet::EsrRe, &ErrorTermSet::EsrIm},
            {&ErrorTermSet::ErrRe, &ErrorTermSet::ErrIm},
            {&ErrorTermSet::ElrRe, &ErrorTermSet::ElrIm},
            {&ErrorTermSet::EtrRe, &ErrorTermSet::EtrIm},
            {&ErrorTermSet::Exf0Re, &ErrorTermSet::Exf0Im},
            {&ErrorTermSet::Exr0Re, &ErrorTermSet::Exr0Im},
            {&ErrorTermSet::ExfK1Re, &ErrorTermSet::ExfK1Im},
            {&ErrorTermSet::ExfK2Re, &ErrorTermSet::ExfK2Im},
            {&ErrorTermSet::ExrK1Re, &ErrorTermSet::ExrK1Im},
            {&ErrorTermSet::ExrK2Re, &ErrorTermSet::ExrK2Im},
        };
        for (int k = 0; k < kPoints; ++k) {
            const sim::TwelveTerm t = vi.TwelveTermTruthAt(Freq(k));
            const sim::EnhancedIsolationTruth iso = vi.EnhancedIsolationTruthAt(Freq(k));
            const cd values[] = {t.Edf,     t.Esf,     t.Erf,     t.Elf,    t.Etf,    t.Edr,
                                 t.Esr,     t.Err,     t.Elr,     t.Etr,    iso.Exf0, iso.Exr0,
                                 iso.ExfK1, iso.ExfK2, iso.ExrK1, iso.ExrK2};
            for (std::size_t i = 0; i < std::size(terms); ++i) {
                (e.*terms[i].first)[k] = values[i].real();
                (e.*terms[i].second)[k] = values[i].imag();
            }
        }
        // Enhanced isolation, as the instrument's leakage depends on the load.
        session.calibration.IsolationMethod = 1;
        session.calibration.CalDone = true;
    }

    // STOP once the graph has been drawn at the end of a sweep; `also` runs
    // on every event-loop turn before that.
    void OneSweep(std::function<void()> also = {}) {
        graph.draws = 0;
        host.onDoEvents = [this, also] {
            if (also) also();
            if (graph.draws >= 1) StopMeasurementClick(session);
        };
        session.sweepControl.SweepIdle = false; // as START leaves it
        MeasureAll(session);
    }

    // Worst distance of the corrected results from the device over the plan.
    double WorstError(const sim::DutPtr& dut) const {
        const MeasuredSParams& m = session.measured;
        double worst = 0;
        for (int k = 0; k < kPoints; ++k) {
            const sim::SMatrix s = dut->At(Freq(k));
            worst = std::max({worst, std::abs(cd(m.CorrS11Re[k], m.CorrS11Im[k]) - s.s11),
                              std::abs(cd(m.CorrS21Re[k], m.CorrS21Im[k]) - s.s21),
                              std::abs(cd(m.CorrS12Re[k], m.CorrS12Im[k]) - s.s12),
                              std::abs(cd(m.CorrS22Re[k], m.CorrS22Im[k]) - s.s22)});
        }
        return worst;
    }

    void Unplug() {
        usb.Unplug();
        vi.Unplug();
    }
    void Replug() {
        usb.Replug();
        vi.Replug();
    }

    UserHost host;
    ManualClock clock;
    RecordingGraph graph;
    sim::VirtualInstrument vi{clock, sim::HardwareModel::Realistic(), BehindABridge()};
    CrowdedBus usb{clock, &vi};
    FtdiDriver driver{clock};
    Session session{host, clock};
    const sim::DutPtr dut = sim::BandpassFilter(5, 1.5e9, 400e6, 0.1, 200);
};

TEST_F(FtdiSweep, TwoPortSweepThroughTheBackend) {
    vi.SetDut(dut);
    const std::size_t pieces = usb.analyser.pieces.size();
    const std::int64_t t0 = clock.NowMs();
    OneSweep();
    EXPECT_LT(WorstError(dut), kNoiseTolerance);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(session.sweepPlan.SweepStatusText, "Sweep Off");
    EXPECT_TRUE(vi.Anomalies().empty());
    // The replies came in many transfers, none over a chunk's payload.
    EXPECT_GT(usb.analyser.pieces.size() - pieces, 100u);
    EXPECT_LE(*std::max_element(usb.analyser.pieces.begin(), usb.analyser.pieces.end()), 496u);
    // The sweep kept pace with the instrument: 64 bytes a point at 4 Mb/s
    // and the point's own measuring time, plus the relay set-up, nowhere
    // near the 10.8 s the loop would allow.
    EXPECT_LT(clock.NowMs() - t0, 3000);
}

TEST_F(FtdiSweep, UnplugMidSweepRecoversAfterTheReplug) {
    struct Case {
        const char* what;
        bool replugBeforeStart; // else while the recovery's message box is up
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"replugged before START", true, {}},
        {"replugged at the recovery's message",
         false,
         {"USB error. Unplug and replug the USB connector to continue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vi.SetDut(dut);
        // Half-way through the sweep the cable comes out; the event loop
        // keeps turning (1 ms a turn) while the program waits for data.
        std::int64_t unpluggedAt = 0;
        int turns = 0;
        OneSweep([&] {
            if (++turns == 500) {
                Unplug();
                unpluggedAt = clock.NowMs();
            }
            if (unpluggedAt != 0) clock.Advance(1);
        });
        ASSERT_NE(unpluggedAt, 0);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, "No Response");
        EXPECT_EQ(host.messages[0].caption, "Measure All");
        EXPECT_EQ(host.messages[0].icon, MsgIcon::Critical);
        EXPECT_TRUE(session.usbLink.NoResponse);
        EXPECT_TRUE(session.sweepControl.SweepIdle);
        EXPECT_GE(clock.NowMs() - unpluggedAt, ResponseAllowanceMs(session));
        host.messages.clear();

        // The user plugs the cable back in (and the bridge enumerates).
        auto replug = [&] {
            Replug();
            clock.Advance(1000);
        };
        if (c.replugBeforeStart) replug();
        host.onMsgBox = [&](const std::string& text) {
            if (text == kUsbReplugMessage) replug();
        };
        // START again: the ready check's write fails, the recovery reopens the
        // link, and the sweep runs.
        const int opens = usb.analyser.opens;
        OneSweep();
        host.onMsgBox = nullptr;
        EXPECT_GT(usb.analyser.opens, opens);
        std::vector<std::string> shown;
        for (const auto& m : host.messages)
            shown.push_back(m.text);
        EXPECT_EQ(shown, c.messages);
        EXPECT_FALSE(session.usbLink.NoResponse);
        EXPECT_LT(WorstError(dut), kNoiseTolerance);
        EXPECT_EQ(usb.analyser.latencyMs, 1);
        EXPECT_EQ(usb.analyser.flowControl, SIO_RTS_CTS_HS);
        host.messages.clear();
    }
}

} // namespace
} // namespace vesk::test
