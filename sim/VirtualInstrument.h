#pragma once

#include "core/Clock.h"
#include "instrument/FtDriver.h"
#include "sim/Dut.h"
#include "sim/FactoryEeprom.h"
#include "sim/HardwareModel.h"
#include "sim/PlanDecoder.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vesk::sim {

// The virtual instrument: a two-port VNA in software behind the USB-bridge
// driver interface, for end-to-end tests and for recording the demo data. It
// is test equipment: it implements the instrument's side of the command set
// from the wire format up, independently of the program's encoders, and
// computes its receivers from a device under test through a known hardware
// model, so that where it and the program disagree one of them is wrong.
//
// The bridge. OpenEx finds the device by its USB description ("VeskVNA
// Series Analyzer" or "VeskVNA Q6") or its USB serial number; a second open
// of an open device is refused, as the real driver refuses it. DeviceKey is
// the USB serial number or, when that is blank, the place it is plugged in
// (usbPlace). Read waits up to the read time-out (SetTimeouts; 4000 ms until
// set) for its bytes on the injected clock: a ManualClock jumps, so silence
// costs no wall time.
// GetQueueStatus reports the bytes that have arrived by now; when there are
// none, or when it is asked again without a read in between, it lets the
// clock run on by pollWaitMs (the bridge hands bytes over once per latency
// tick), so a host loop that polls the queue sees a sweep progress without
// anyone advancing the clock. Purge empties what has arrived; bytes the
// instrument is still producing come later. CyclePort re-enumerates the
// device: the handle goes stale and the device is absent for reenumerateMs.
// The instrument works on at every driver call; a test that moves the clock
// itself calls Sync() before it looks at the state.
//
// The firmware. Commands are parsed from the byte stream by their letters
// and argument lengths (no terminator), executed one after the other, each
// taking a little time; replies appear on the clock when the work is done.
// Acknowledged commands answer "*". While a sweep is armed or running the
// firmware only looks at the next command for an abort ("O") or, under the
// manual trigger, a trigger ("D"); anything else waits in its buffer until
// the sweep ends. A command that never gets all its argument bytes holds the
// firmware waiting for them, as the real one would (PowerCycle clears it).
// Unknown bytes are skipped (one byte, or two after "Y") and logged. "Y9" right after "YA" is the
// sweep option (acknowledged); anywhere else it is the status query (one byte: 0 OK, bit 0 RF
// unlocked, bit 1 LO unlocked, bit 2 levelling out of range). "Yd" exists from version "1.7". A
// "YR" whose argument starts with the configuration word 0x00484750 is the synthesiser
// configuration (8 bytes), any other is the 6-byte phase hop of the signal-generator utility.
//
// The plan. "W" and "B" write plan memory (16-bit words, 1 Mi words);
// sweeps follow the segment table at word 0 (up to 16 segments of address,
// points, mode and IF bandwidth) and decode every point record as the
// hardware would (see PlanDecoder.h). "N" and "YK" rewrite the level bytes of
// the records (keeping their flag bits). "YN" and "YI" select one point
// (programmed in full) for continuous output and snapshots.
//
// The receivers (HardwareModel.h for the hardware between them and the
// ports). Each reading starts the source at a random phase, as a real
// synthesiser does from point to point, so only ratios of readings of one
// record carry meaning. Until "YR" has configured the synthesisers nothing
// locks; an unlocked synthesiser, an IF away from 1.3375 MHz or the output
// switched off leave the receivers nothing but noise; an LO below the RF
// conjugates every reading.
//
// Timing (microseconds): a command 20, an acknowledgement 50, EEPROM reads
// 50 + 20 per byte, EEPROM writes 5000, plan writes 60, "YE"/"Ye" 300000
// (relays), point selection 300. A sweep point takes its settling (60, +150
// after a band change, +10 per unit of "Yd"; in fixed-dwell mode the dwell
// instead), the reading (samples / 140 kHz), and 2 per byte of reply; a
// two-port point adds 200 for the switch and the reverse reading. The
// forward record of a two-port point is sent as soon as it is measured.
//
// Triggers: mode 0 sweeps at once, 4 waits for "D", 1 and 2 wait for a rising
// or falling edge from ExternalTrigger(). A trigger that comes while nothing
// waits for it is ignored.
//
// Faults on demand: InjectSilence (the transmitter is mute; commands are
// still obeyed), CutNextReply, GarbleNext, DropNextAck, Unplug/Replug (every
// driver call but Close fails; what the instrument sends meanwhile is lost),
// PowerCycle (the instrument restarts: plan memory and settings lost,
// EEPROM kept).
//
// Not thread-safe: the program's link is single-threaded, and so is this.
struct SimOptions {
    std::uint32_t seed = 1; // noise and source phases
    std::string version = "1.7";
    char readyReply = 'R';
    std::vector<std::string> descriptions{"VeskVNA Series Analyzer", "VeskVNA Q6"};
    std::string usbSerial = "VK6Q01234";
    // Where the bridge is plugged in (see BusPlaceKey): what tells it from
    // others when its USB serial number is blank.
    std::string usbPlace = "port 1-1";
    int pollWaitMs = 1;
    int reenumerateMs = 500;
    Identity identity;
};

struct SegmentInfo {
    std::uint32_t address = 0; // plan word address of the first point
    int points = 0;
    int mode = 0;
    int bandwidthIndex = 0;
};

// A plan point as the instrument would sweep it.
struct PlanPointInfo {
    int index = 0;             // 0-based over the whole plan
    std::uint32_t address = 0; // plan word address of its record
    int bandwidthIndex = 0;    // of its segment
    RealisedPoint point;
};

// The settings the firmware holds.
struct InstrumentStatus {
    int triggerMode = 0;
    int bandwidthIndex = 0;
    bool cwMode = false;
    int dwellUs = 10000;
    int extraSettling = 0;
    bool reverse = false;       // snapshot direction ("YM")
    int listMode = 0;           // "YA" byte
    bool returnToStart = false; // "Y9" option
    char setup = 0;             // 'E' after "YE", 'e' after "Ye"
    bool synthConfigured = false;
    bool sweepArmed = false; // a sweep waits for its trigger
    bool sweepRunning = false;
    std::optional<PlanPointInfo> current; // the point the source sits on
};

class VirtualInstrument final : public FtDriver {
public:
    explicit VirtualInstrument(Clock& clock, HardwareModel hardware = HardwareModel::Realistic(),
                               SimOptions options = {});
    VirtualInstrument(const VirtualInstrument&) = delete;
    VirtualInstrument& operator=(const VirtualInstrument&) = delete;

    // --- The driver interface --------------------------------------------
    FtStatus OpenEx(const std::string& nameOrSerial, FtOpenBy how, FtHandle& handle) override;
    FtStatus Close(FtHandle handle) override;
    FtStatus Read(FtHandle handle, void* buffer, std::uint32_t count,
                  std::uint32_t& returned) override;
    FtStatus Write(FtHandle handle, const void* buffer, std::uint32_t count,
                   std::uint32_t& written) override;
    FtStatus SetTimeouts(FtHandle handle, std::uint32_t readMs, std::uint32_t writeMs) override;
    FtStatus SetUSBParameters(FtHandle handle, std::uint32_t inSize,
                              std::uint32_t outSize) override;
    FtStatus SetLatencyTimer(FtHandle handle, std::uint8_t ms) override;
    FtStatus SetFlowControl(FtHandle handle, std::uint16_t mode, std::uint8_t xon,
                            std::uint8_t xoff) override;
    FtStatus GetQueueStatus(FtHandle handle, std::uint32_t& count) override;
    FtStatus Purge(FtHandle handle, std::uint32_t mask) override;
    FtStatus CyclePort(FtHandle handle) override;
    std::string DeviceKey(FtHandle handle) override;

    // --- The device under test -------------------------------------------
    void SetDut(DutPtr dut);
    void SetDut(std::function<SMatrix(double)> s);
    const DutPtr& Device() const { return dut_; }

    // --- Hardware and truth ----------------------------------------------
    const HardwareModel& Hardware() const { return hw_; }
    // Replaces the hardware; the factory EEPROM is rebuilt for it unless told not to.
    void SetHardware(HardwareModel hardware, bool rebuildEeprom = true);
    HardwareTerms TermsAt(double hz) const { return hw_.TermsAt(hz); }
    TwelveTerm TwelveTermTruthAt(double hz) const;
    EnhancedIsolationTruth EnhancedIsolationTruthAt(double hz) const;
    UnknownThruTruth UnknownThruTruthAt(double hz) const;

    // --- Settings of the simulation --------------------------------------
    void SetVersion(const std::string& version) { opt_.version = version; }
    void SetReadyReply(char c) { opt_.readyReply = c; }
    void SetUsbSerial(const std::string& serial) { opt_.usbSerial = serial; }
    void SetUsbPlace(const std::string& place) { opt_.usbPlace = place; }
    const SimOptions& Options() const { return opt_; }

    // --- Faults ----------------------------------------------------------
    void InjectSilence(bool on = true) { silent_ = on; }
    // The next reply (a whole sweep counts as one) stops after n bytes.
    void CutNextReply(std::size_t n) { cutNext_ = static_cast<long long>(n); }
    // The first n bytes of the next reply are corrupted (XOR 0xA5).
    void GarbleNext(std::size_t n = 1) { garbleNext_ = n; }
    // The next acknowledgement "*" is not sent.
    void DropNextAck() { dropAck_ = true; }
    void Unplug();
    void Replug();
    void PowerCycle();

    // An edge on the external trigger input.
    void ExternalTrigger(bool rising);

    // --- EEPROM ----------------------------------------------------------
    EepromImage& Eeprom() { return eeprom_; }
    const EepromImage& Eeprom() const { return eeprom_; }

    // --- Plan introspection ----------------------------------------------
    std::vector<SegmentInfo> Segments() const;
    // Every point of the segment table's plan, as a sweep would realise it
    // from the words uploaded (registers walked from a blank state).
    std::vector<PlanPointInfo> PlanPoints() const;
    // Their RF frequencies (Hz).
    std::vector<double> PlanFrequencies() const;
    // The point record at a plan word address, programmed in full.
    PlanPointInfo DecodePoint(std::uint32_t wordAddress) const;
    // Bytes of plan memory from a word address.
    std::vector<std::uint8_t> PlanBytes(std::uint32_t wordAddress, std::size_t count) const;

    // --- State and logs --------------------------------------------------
    // Brings the instrument up to the clock's time.
    void Sync();
    InstrumentStatus Status() const;
    // The commands executed since the last ClearLogs, as their bytes, oldest
    // first: the latest kKeptCommands at least. Older ones are dropped in
    // batches of kKeptCommands (counted by DroppedCommands), so an
    // instrument that runs for hours keeps a bounded log.
    static constexpr std::size_t kKeptCommands = 100000;
    const std::vector<std::string>& CommandLog() const { return commandLog_; }
    std::size_t DroppedCommands() const { return droppedCommands_; }
    // Bytes skipped, malformed tables, sweeps without a plan, and the like.
    const std::vector<std::string>& Anomalies() const { return anomalies_; }
    void ClearLogs();
    // What the bridge was asked to do since it was made: opens and closes
    // that succeeded, and writes that reached the device. A client that
    // keeps its hands off a device it does not hold leaves all three alone,
    // and every open it makes has its close.
    struct BridgeCounts {
        int opens = 0, closes = 0, writes = 0;
        bool operator==(const BridgeCounts&) const = default;
    };
    const BridgeCounts& Counts() const { return counts_; }
    // Driver settings last applied.
    std::uint32_t ReadTimeoutMs() const { return readTimeoutMs_; }
    std::uint8_t LatencyMs() const { return latencyMs_; }
    std::uint16_t FlowControl() const { return flow_; }
    std::uint32_t UsbInSize() const { return usbIn_; }

private:
    static constexpr long long kNever = std::numeric_limits<long long>::max();

    struct Chunk {
        long long atUs;
        std::string bytes;
    };
    struct InByte {
        std::uint8_t b;
        long long atUs;
    };
    struct Parsed {
        enum class Kind { Incomplete, Complete, Unknown } kind = Kind::Incomplete;
        std::size_t length = 0;
    };
    struct PointRef {
        std::uint32_t address;
        int bandwidthIndex;
    };
    struct Sweep {
        bool active = false, twoPort = false, waiting = false;
        std::vector<PointRef> points;
        std::size_t next = 0;
        int phase = 0;
        long long nextUs = 0;
        PlanRecord rec;
        RealisedPoint cur;
        long long budget = -1; // bytes still allowed; -1 unlimited
        std::size_t garble = 0;
    };
    struct Current {
        std::uint32_t address;
        RealisedPoint point;
    };

    long long NowUs() const { return clock_.NowMs() * 1000; }
    FtStatus CheckHandle(FtHandle handle) const;
    void Pump();
    void Deliver(long long nowUs);
    long long NextEventUs();
    long long NextCommandStart();
    Parsed ParseFront() const;
    void ProcessCommand(long long t);

    // The commands (VirtualInstrumentCommands.cpp), each run by its routine
    // from a table of their letters.
    struct Command;
    using CommandRun = void (VirtualInstrument::*)(Command&);
    static CommandRun CommandFor(const std::string& cmd);
    void ReplyReady(Command& c);
    void Handshake(Command& c);
    void ReplyVersion(Command& c);
    void ReadEeprom(Command& c);
    void WriteEeprom(Command& c);
    void WritePlanBytes(Command& c);
    void ReplyVoltages(Command& c);
    void ReplyLockStatus(Command& c);
    void ArmSweep(Command& c);
    void AbortSweep(Command& c);
    void TriggerSweep(Command& c);
    void SetPlanLevels(Command& c);
    void ReplyIdentity(Command& c);
    void SetListMode(Command& c);
    void SweepOptionOrStatus(Command& c);
    void SetCwMode(Command& c);
    void SelectAddress(Command& c);
    void ConfigureSynth(Command& c);
    void ReplyReadings(Command& c);
    void RunSetup(Command& c);
    void SetTriggerMode(Command& c);
    void SetBandwidth(Command& c);
    void SetExtraSettling(Command& c);
    void SelectPlanPoint(Command& c);
    void SetPointLevel(Command& c);
    void SetDirection(Command& c);

    void Emit(long long atUs, std::string bytes, bool ack = false);
    void Queue(long long atUs, const std::string& bytes);
    void EmitSweep(long long atUs, std::string bytes);

    void ResetFirmware();
    std::uint8_t PlanByte(std::uint64_t byteAddress) const;
    void WritePlan(std::uint32_t wordAddress, const std::string& data);
    PlanRecord RecordAt(std::uint32_t wordAddress) const;
    std::vector<PointRef> PlanRefs() const;
    std::optional<std::uint32_t> PointAddress(int pointNumber) const;
    void SelectPoint(std::uint32_t wordAddress);

    void Arm(long long t, bool twoPort);
    void StartSweep(long long t);
    long long PointDurationUs(std::size_t k, int phase) const;
    void SweepEvent();
    void FinishSweep(long long t);

    struct Readings {
        Cd v[4]; // a0, a3, b0, b3
    };
    Readings Measure(const RealisedPoint& p, Direction dir, int bandwidthIndex, bool raw,
                     std::array<std::array<double, 32>, 4>* samples);
    std::string MeasureRecord(const RealisedPoint& p, Direction dir, int bandwidthIndex);
    Cd Gaussian(double rms);

    Clock& clock_;
    HardwareModel hw_;
    SimOptions opt_;
    DutPtr dut_;
    EepromImage eeprom_{};
    std::vector<std::uint8_t> plan_;
    std::mt19937 rng_;

    // Bridge.
    bool plugged_ = true, open_ = false, stale_ = false, polledLast_ = false;
    FtHandle handle_ = 0, nextHandle_ = 1;
    long long absentUntilUs_ = 0;
    std::uint32_t readTimeoutMs_ = 4000, writeTimeoutMs_ = 4000, usbIn_ = 4096, usbOut_ = 4096;
    std::uint8_t latencyMs_ = 16;
    std::uint16_t flow_ = 0;
    std::deque<Chunk> pending_;
    std::deque<std::uint8_t> rx_;
    long long lastChunkUs_ = 0;
    std::deque<InByte> in_;

    // Firmware.
    long long busyUntilUs_ = 0;
    bool afterYA_ = false;
    int trigger_ = 0, bandwidth_ = 0, dwellUs_ = 10000, extraSettling_ = 0, listMode_ = 0;
    bool cwMode_ = false, reverse_ = false, returnToStart_ = false, synthConfigured_ = false;
    char setup_ = 0;
    RegisterState regs_;
    std::optional<Current> current_;
    Sweep sweep_;

    // Faults.
    bool silent_ = false, dropAck_ = false;
    long long cutNext_ = -1;
    std::size_t garbleNext_ = 0;

    std::vector<std::string> commandLog_;
    std::size_t droppedCommands_ = 0;
    BridgeCounts counts_;
    std::vector<std::string> anomalies_;
};

} // namespace vesk::sim
