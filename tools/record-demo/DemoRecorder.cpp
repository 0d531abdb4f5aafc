#include "DemoRecorder.h"

#include "RecorderHost.h"
#include "RecordingDriver.h"

#include "app/InstrumentServices.h"
#include "app/RunControl.h"
#include "app/StartUp.h"
#include "app/StateFiles.h"
#include "core/Clock.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "instrument/Demo.h"
#include "instrument/PlanUpload.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "measure/MeasureState.h"
#include "measure/SweepLoops.h"
#include "session/Session.h"
#include "sim/VirtualInstrument.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

#include <stdlib.h>

namespace vesk {

namespace {

namespace fs = std::filesystem;

// Two-port sweeps carry two records of 32 bytes per point.
constexpr std::size_t kSweepBytesPerPoint = 64;
constexpr int kBandwidths = 11;

// Plans and display channels as an engineer would want to see each device
// first. Every demonstration starts at IF bandwidth index 4 (10 kHz) and
// 0 dBm.
const Demonstration kDemonstrations[4] = {
    // A 10 dB attenuator: flat loss and good match over the whole range.
    {.set = 1,
     .device = "attenuator",
     .startHz = 10e6,
     .stepHz = 29.95e6, // to 6 GHz
     .points = 201,
     .bandwidthIndex = 4,
     .levelDbm = 0,
     .layout = "all",
     .channels = {{{"S21", "LogMag", "dB", -10, 5, 1},
                   {"S11", "LogMag", "dB", 0, 0, 10},
                   {"S21", "Phase", "deg", 0, 5, 45},
                   {"S22", "LogMag", "dB", 0, 0, 10}}},
     .tdWindow = "Rect",
     .kaiserBeta = 6,
     .tdStartNs = -5,
     .tdStopNs = 57.5},
    // A 5th-order band-pass filter at 1 GHz, 200 MHz wide: pass band and
    // skirts, the match on the Smith chart, the group delay across the band.
    {.set = 2,
     .device = "band-pass filter",
     .startHz = 500e6,
     .stepHz = 2.5e6, // to 1.5 GHz
     .points = 401,
     .bandwidthIndex = 4,
     .levelDbm = 0,
     .layout = "all",
     .channels = {{{"S21", "LogMag", "dB", 0, 1, 10},
                   {"S11", "Smith", "U", 0, 0, 1},
                   {"S21", "Group Delay", "ns", 0, 9, 2},
                   {"S11", "LogMag", "dB", 0, 0, 5}}},
     .tdWindow = "Rect",
     .kaiserBeta = 6,
     .tdStartNs = -5,
     .tdStopNs = 57.5},
    // A 7th-order low-pass filter with its cut-off at 1.5 GHz: the stop band
    // reaches well down, where the IF bandwidth shows in the noise floor.
    {.set = 3,
     .device = "low-pass filter",
     .startHz = 10e6,
     .stepHz = 10e6, // to 4.01 GHz
     .points = 401,
     .bandwidthIndex = 4,
     .levelDbm = 0,
     .layout = "all",
     .channels = {{{"S21", "LogMag", "dB", 0, 1, 10},
                   {"S11", "LogMag", "dB", 0, 0, 5},
                   {"S21", "Phase", "deg", 0, 5, 45},
                   {"S11", "Smith", "U", 0, 0, 1}}},
     .tdWindow = "Rect",
     .kaiserBeta = 6,
     .tdStartNs = -5,
     .tdStopNs = 57.5},
    // 50, 25, 75 and 50 ohm line sections of 0.5 ns: the reflection's step
    // response shows each section's impedance. The time-domain transform
    // wants a harmonic plan (start = step) of 512 to 4096 points; 1024
    // points of 5 MHz reach 5.12 GHz and see 200 ns. A Kaiser window keeps
    // the steps free of ringing.
    {.set = 4,
     .device = "stepped impedance line",
     .startHz = 5e6,
     .stepHz = 5e6, // to 5.12 GHz
     .points = 1024,
     .bandwidthIndex = 4,
     .levelDbm = 0,
     .layout = "all",
     .channels = {{{"S11", "TD", "mU", 0, 5, 100},
                   {"S11", "LogMag", "dB", 0, 0, 10},
                   {"S21", "LogMag", "dB", 0, 1, 1},
                   {"S11", "Smith", "U", 0, 0, 1}}},
     .tdWindow = "KaiserB",
     .kaiserBeta = 6,
     .tdStartNs = -1,
     .tdStopNs = 6},
};

std::atomic<ScratchFolderWatcher> gScratchWatcher{nullptr};

// A folder of its own below the temporary folder, removed at the end, and
// named to the watcher, if any, from its making to its removal.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string name = (fs::temp_directory_path() / "vesk-record-demo-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr)
            throw DemoRecordError("cannot make a scratch folder in " +
                                  fs::temp_directory_path().string());
        path_ = name;
        if (const ScratchFolderWatcher watcher = gScratchWatcher.load()) watcher(name, true);
    }
    ~ScratchFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
        if (const ScratchFolderWatcher watcher = gScratchWatcher.load())
            watcher(path_.string(), false);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // A new folder inside it for each caller.
    std::string NewFolder(const std::string& name) {
        const fs::path p = path_ / (name + std::to_string(++made_));
        fs::create_directories(p);
        return p.string();
    }

private:
    fs::path path_;
    int made_ = 0;
};

// The program's link, plan and loops, with the user folder and the program
// folder of the recording's own.
class BenchServices final : public InstrumentServices {
public:
    BenchServices(Session& session, std::string home, std::string program)
        : InstrumentServices(session), home_(std::move(home)), program_(std::move(program)) {}
    std::string HomeFolder() override { return home_; }
    std::string ProgramFolder() override { return program_; }

private:
    std::string home_, program_;
};

// Ends the running loop at the end of the n-th sweep: the loop draws the
// graph at every sweep's last point, so STOP there ends it between sweeps
// without an abort.
class SweepCounter final : public GraphSink {
public:
    explicit SweepCounter(Session& session) : session_(session) {}
    void StopAfter(int sweeps) {
        draws_ = 0;
        stopAfter_ = sweeps;
    }
    void SetTracePoint(int, int, int, double, double) override {}
    void DrawTracesAndMarkers() override {
        if (++draws_ >= stopAfter_) StopMeasurementClick(session_);
    }

private:
    Session& session_;
    int draws_ = 0, stopAfter_ = 1;
};

// A virtual instrument, a recording driver in front of it and the program
// on top, on a clock of its own.
class RecordingBench {
public:
    RecordingBench(std::uint32_t seed, ScratchFolder& scratch)
        : vi_(clock_, sim::HardwareModel::Realistic(), Options(seed)), recorder_(vi_),
          session_(std::make_unique<Session>(host_, clock_)),
          services_(*session_, scratch.NewFolder("home"), scratch.NewFolder("program")),
          counter_(*session_) {
        session_->usbLink.driver = &recorder_;
        session_->measure.Graph = &counter_;
    }

    Session& S() { return *session_; }
    sim::VirtualInstrument& Instrument() { return vi_; }
    RecordingDriver& Recorder() { return recorder_; }

    // The program's start-up with the instrument present.
    void StartUp() {
        recorder_.ClearTranscript();
        if (Form_Load(*session_, services_) != StartUpResult::Started)
            throw DemoRecordError("the start-up did not complete: " + Messages());
        // The only message a first start may show: no saved state to
        // restore, so the defaults are in force until the demonstration's.
        for (const std::string& m : host_.Messages())
            if (m.rfind("VNA Initialisation: Last Cal Not Found", 0) != 0)
                throw DemoRecordError("the start-up said " + Messages());
        host_.ClearMessages();
    }

    // START, sweeps until the n-th has ended, and the loop's own end.
    void Sweep(int sweeps) {
        counter_.StopAfter(sweeps);
        StartMeasurement_Click(*session_, services_);
        Expect("sweeping");
    }

    // Fails the recording if the program had something to say.
    void Expect(const std::string& what) {
        if (!host_.Messages().empty())
            throw DemoRecordError("while " + what + " the program said " + Messages());
        if (host_.EndRequested()) throw DemoRecordError("while " + what + " the program ended");
    }

private:
    static sim::SimOptions Options(std::uint32_t seed) {
        sim::SimOptions o;
        o.seed = seed;
        return o;
    }
    std::string Messages() const {
        std::string all;
        for (const std::string& m : host_.Messages())
            all += (all.empty() ? "\"" : ", \"") + m + "\"";
        return all.empty() ? "nothing" : all;
    }

    ManualClock clock_;
    RecorderHost host_;
    sim::VirtualInstrument vi_;
    RecordingDriver recorder_;
    std::unique_ptr<Session> session_;
    BenchServices services_;
    SweepCounter counter_;
};

void Set(PlanArray<double>& re, PlanArray<double>& im, int k, sim::Cd v) {
    re[static_cast<std::size_t>(k)] = v.real();
    im[static_cast<std::size_t>(k)] = v.imag();
}

// The calibration in force is the instrument's own error model: twelve terms
// with the enhanced isolation, so the corrected traces are the device's true
// S-parameters up to the receivers' noise.
void LoadTruthCalibration(Session& s, const sim::VirtualInstrument& vi, const Demonstration& d) {
    ErrorTermSet& e = s.errorTerms;
    for (int k = 0; k < d.points; ++k) {
        const double f = d.FreqHz(k);
        const sim::TwelveTerm t = vi.TwelveTermTruthAt(f);
        Set(e.EdfRe, e.EdfIm, k, t.Edf);
        Set(e.EsfRe, e.EsfIm, k, t.Esf);
        Set(e.ErfRe, e.ErfIm, k, t.Erf);
        Set(e.ExfRe, e.ExfIm, k, t.Exf);
        Set(e.ElfRe, e.ElfIm, k, t.Elf);
        Set(e.EtfRe, e.EtfIm, k, t.Etf);
        Set(e.EdrRe, e.EdrIm, k, t.Edr);
        Set(e.EsrRe, e.EsrIm, k, t.Esr);
        Set(e.ErrRe, e.ErrIm, k, t.Err);
        Set(e.ExrRe, e.ExrIm, k, t.Exr);
        Set(e.ElrRe, e.ElrIm, k, t.Elr);
        Set(e.EtrRe, e.EtrIm, k, t.Etr);
        const sim::EnhancedIsolationTruth iso = vi.EnhancedIsolationTruthAt(f);
        Set(e.Exf0Re, e.Exf0Im, k, iso.Exf0);
        Set(e.ExfK1Re, e.ExfK1Im, k, iso.ExfK1);
        Set(e.ExfK2Re, e.ExfK2Im, k, iso.ExfK2);
        Set(e.Exr0Re, e.Exr0Im, k, iso.Exr0);
        Set(e.ExrK1Re, e.ExrK1Im, k, iso.ExrK1);
        Set(e.ExrK2Re, e.ExrK2Im, k, iso.ExrK2);
    }
    // Interpolation onto another plan starts from a copy of the same terms.
    s.backupTerms = s.errorTerms;

    CalibrationState& c = s.calibration;
    c.CalDone = true;
    c.Cal12Term = true;
    c.CalS11 = c.CalS21 = c.CalS11S21 = c.CalUnknownThru = false;
    c.ThruCalDone = true;
    c.IsolationStepLatest = false;
    c.CalLevel = static_cast<std::int16_t>(d.levelDbm);
    c.CalAverages = 1;
    c.MeasMode = "All";
    c.IsolationMethod = 1;
    c.CalInterpolated = false;
    c.BackupStart = d.startHz;
    c.BackupStop = d.StopHz();
    c.BackupStep = d.stepHz;
    c.BackupPoints = static_cast<std::int16_t>(d.points);
}

// The demonstration's plan, calibration and display on top of the defaults.
void ApplyDemonstration(Session& s, const sim::VirtualInstrument& vi, const Demonstration& d) {
    SweepPlan& p = s.sweepPlan;
    p.NumPoints = d.points;
    p.FreqUnit = 1e6;
    p.StartFreq = d.startHz;
    p.StepFreq = d.stepHz;
    p.StopFreq = d.StopHz();
    p.CentreFreq = (p.StartFreq + p.StopFreq) / 2;
    p.SpanFreq = p.StopFreq - p.StartFreq;
    p.Port1Level = d.levelDbm;
    p.BandwidthIndex = p.BandwidthRequest = d.bandwidthIndex;
    p.AverageCount = p.AverageRequest = 1;
    p.CWMode = false;

    LoadTruthCalibration(s, vi, d);

    DisplaySettings& disp = s.display;
    for (int ch = 1; ch <= 4; ++ch) {
        const DemoChannel& c = d.channels[static_cast<std::size_t>(ch - 1)];
        DisplayRecord& r = disp.Channel[static_cast<std::size_t>(ch)];
        r.Parameter = c.parameter;
        r.Format = c.format;
        r.Units = c.units;
        r.RefValue = c.refValue;
        r.RefPos = static_cast<std::int16_t>(c.refPos);
        r.Scale = c.scale;
        r.Active = ch == 1; // exactly one channel is the active one
        r.MemValid = false;
        r.LimitsOn = false;
    }
    disp.DisplayLayout = d.layout;
    disp.ActiveChannel = 1;
    disp.DisplayMode = "Data";

    TimeDomainSettings& td = s.timeDomain;
    td.TdWindow = d.tdWindow;
    td.KaiserBeta = static_cast<std::int16_t>(d.kaiserBeta);
    td.TdTermination = "Auto";
    td.TdTermResistance = 50;
    td.TdStart = d.tdStartNs;
    td.TdStop = d.tdStopNs;
    td.TdStep = (d.tdStopNs - d.tdStartNs) / (d.points - 1);
    // The transform's time range: one over the frequency step, in ns.
    td.TdSpan = 1e9 / d.stepHz;
}

std::string BandwidthOrderError(const Demonstration& d, int bw) {
    return "the " + std::string(d.device) + " plan is not at IF bandwidth index " +
           std::to_string(bw) + " in the instrument";
}

// Records one demonstration: its sweep files at every IF bandwidth and,
// after the sweeps at its own bandwidth, its calibration file.
void RecordDemonstration(const Demonstration& d, std::uint32_t seed, ScratchFolder& scratch,
                         DemoFiles& files) {
    RecordingBench bench(seed, scratch);
    bench.StartUp();
    Session& s = bench.S();
    sim::VirtualInstrument& vi = bench.Instrument();
    vi.SetDut(sim::DemoDevice(d.set));
    ApplyDemonstration(s, vi, d);
    if (!LoadFreqSweep(s))
        throw DemoRecordError("the " + std::string(d.device) + " plan could not be loaded");
    bench.Expect("loading the plan");

    // Its own bandwidth last, so the state the calibration file keeps is
    // that of a measurement at the bandwidth it starts with.
    std::vector<int> order;
    for (int bw = 0; bw < kBandwidths; ++bw)
        if (bw != d.bandwidthIndex) order.push_back(bw);
    order.push_back(d.bandwidthIndex);

    const std::size_t sweepBytes = static_cast<std::size_t>(d.points) * kSweepBytesPerPoint;
    for (int bw : order) {
        s.sweepPlan.BandwidthRequest = bw;
        if (!SetBandwidth(s) || s.sweepPlan.BandwidthIndex != bw)
            throw DemoRecordError(BandwidthOrderError(d, bw));
        const auto segments = vi.Segments();
        if (segments.size() != 1 || segments[0].bandwidthIndex != bw ||
            segments[0].points != d.points)
            throw DemoRecordError(BandwidthOrderError(d, bw));

        bench.Recorder().ClearTranscript();
        bench.Sweep(kDemoSweepsPerFile);
        // The first "A" follows the loop's receiver set-up ("YE") unanswered.
        const std::vector<std::string> sweeps = bench.Recorder().RepliesEndingWith('A', sweepBytes);
        if (sweeps.size() != static_cast<std::size_t>(kDemoSweepsPerFile))
            throw DemoRecordError("the " + std::string(d.device) + " gave " +
                                  std::to_string(sweeps.size()) + " whole sweeps at index " +
                                  std::to_string(bw) + " instead of " +
                                  std::to_string(kDemoSweepsPerFile));
        std::string bytes;
        for (const std::string& sweep : sweeps)
            bytes += sweep;
        files[DemoSweepFileName(d.set, bw)] = DemoDataText(bytes, kSweepBytesPerPoint);
    }
    files["DefCal" + std::to_string(d.set) + ".cal"] = CalFileText(s);
}

} // namespace

const Demonstration& DemonstrationFor(int set) {
    if (set < 1 || set > 4) throw std::out_of_range("no demonstration " + std::to_string(set));
    return kDemonstrations[set - 1];
}

std::vector<std::string> DemoFileNames() {
    std::vector<std::string> names{kDemoEepromFile, kDemoVersionFile};
    for (int set = 1; set <= 4; ++set) {
        names.push_back("DefCal" + std::to_string(set) + ".cal");
        for (int bw = 0; bw < kBandwidths; ++bw)
            names.push_back(DemoSweepFileName(set, bw));
    }
    return names;
}

std::string DemoDataText(const std::string& bytes, std::size_t perLine) {
    std::string out;
    out.reserve(bytes.size() * 4);
    if (perLine == 0) perLine = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += std::to_string(static_cast<unsigned char>(bytes[i]));
        out += (i + 1) % perLine == 0 || i + 1 == bytes.size() ? "\r\n" : ",";
    }
    return out;
}

std::string DemoDataText(const std::vector<std::string>& replies) {
    std::string out;
    for (const std::string& reply : replies)
        out += DemoDataText(reply, reply.size());
    return out;
}

void WatchScratchFolders(ScratchFolderWatcher watcher) {
    gScratchWatcher.store(watcher);
}

DemoFiles RecordDemoFolder(std::uint32_t seed) {
    ScratchFolder scratch;
    DemoFiles files;

    // The start-up with the instrument: every EEPROM byte it reads, in the
    // order it reads them, and the version reply.
    {
        RecordingBench bench(seed, scratch);
        bench.StartUp();
        const std::vector<RecordingDriver::EepromRead> reads = bench.Recorder().EepromReads();
        const std::vector<std::string> versions = bench.Recorder().RepliesTo("V", 3);
        if (reads.empty()) throw DemoRecordError("the start-up read nothing from the EEPROM");
        if (versions.empty()) throw DemoRecordError("the start-up read no version");
        for (const std::string& v : versions)
            if (v != versions.front())
                throw DemoRecordError("the instrument's version reply changed");
        // Every reply must be the EEPROM's bytes at the address asked for:
        // anything else was not an EEPROM read.
        const sim::EepromImage& image = bench.Instrument().Eeprom();
        std::vector<std::string> eeprom;
        for (const RecordingDriver::EepromRead& r : reads) {
            for (std::size_t i = 0; i < r.bytes.size(); ++i) {
                const std::size_t at = r.address + i;
                if (at >= image.size() || static_cast<unsigned char>(r.bytes[i]) != image[at])
                    throw DemoRecordError("an EEPROM reply at " + std::to_string(r.address) +
                                          " is not the EEPROM's contents");
            }
            eeprom.push_back(r.bytes);
        }
        files[kDemoEepromFile] = DemoDataText(eeprom);
        files[kDemoVersionFile] = DemoDataText(versions.front(), 3);
    }

    // Each demonstration on an instrument of its own, its noise seeded
    // apart from the others'.
    for (int set = 1; set <= 4; ++set)
        RecordDemonstration(DemonstrationFor(set), seed * 16 + static_cast<std::uint32_t>(set),
                            scratch, files);
    return files;
}

std::string WriteDemoFolder(const DemoFiles& files, const std::string& folder) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return "cannot create " + folder + ": " + ec.message();
    for (const auto& [name, text] : files) {
        const fs::path target = fs::path(folder) / name;
        fs::path temp = target;
        temp += ".part";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            out.close();
            if (!out) {
                fs::remove(temp, ec);
                return "cannot write " + target.string();
            }
        }
        fs::rename(temp, target, ec);
        if (ec) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            return "cannot write " + target.string() + ": " + ec.message();
        }
    }
    return {};
}

} // namespace vesk
