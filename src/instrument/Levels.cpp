/*
 * Reads the factory level, compression and correction tables from the instrument's EEPROM, and
 * turns a requested port-1 level into attenuator and DAC settings. ReadFactoryData fills
 * session.factoryTables and session.hardwareCorrections. LevelToDAC reads them on first use, picks
 * the two level records around a frequency, and LevelRecordLookup fits a line through three
 * entries of each. SetLevelWords and LevelBytes pack the result, and SetPort1Level and
 * SetPointLevel send it after a shared guard. The server flavour skips the progress window and
 * timer, echoes the level instead, and takes the compression figure from the table.
 */
#include "instrument/Levels.h"

#include "core/Bytes.h"
#include "core/NumberText.h"
#include "core/Regression.h"
#include "core/WindowNames.h"
#include "core/records/CalState.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/PlanState.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk {
namespace {

bool LevelsOnServer(const Session& s) {
    return s.usbLink.flavour == LinkFlavour::Server;
}

// One EEPROM read of exactly `count` bytes. A short reply is padded with
// zeros and counted, so the records after it keep their places.
std::string ReadEepromBlock(Session& s, std::int32_t count, std::int32_t address,
                            std::int32_t& shortReplies) {
    // Any length other than count, longer included, is counted as short and forced to count.
    std::string reply = SendRead(s, CmdEepromRead(count, address), count);
    if (reply.size() != static_cast<std::size_t>(count)) {
        ++shortReplies;
        reply.resize(static_cast<std::size_t>(count), '\0');
    }
    return reply;
}

// DoEvents runs on both flavours, once per table record, so the host keeps processing events
// during the long read.
void Progress(Session& s, double percent) {
    // The start-up's progress window ("Loading factory data") follows the table read.
    if (!LevelsOnServer(s))
        s.host.SetProgress(kEepromData, static_cast<int>(std::lround(percent)), 100);
    s.host.DoEvents();
}

// Bytes past the end read as 0, which is how a short record's missing entries count.
std::uint8_t ByteAt(const std::string& text, std::size_t pos) {
    return pos < text.size() ? static_cast<std::uint8_t>(text[pos]) : 0;
}

// Entry e (1-based) of a level record: level in dBm (sign and magnitude, in
// hundredths), DAC value and attenuator code.
float EntryLevel(const std::string& record, std::int32_t e) {
    // Example: bytes 0x81, 0x2C give -(1 x 256 + 44) / 100 = -3.00 dBm.
    const std::size_t at = static_cast<std::size_t>(e - 1) * kLevelEntryBytes;
    const std::uint8_t b1 = ByteAt(record, at), b2 = ByteAt(record, at + 1);
    const float magnitude = static_cast<float>((b1 & 0x7F) * 256 + b2) / 100.0f;
    return (b1 & 0x80) ? -magnitude : magnitude;
}

std::int32_t EntryDac(const std::string& record, std::int32_t e) {
    const std::size_t at = static_cast<std::size_t>(e - 1) * kLevelEntryBytes;
    // The DAC value is the entry's third and fourth bytes, most significant first.
    return ByteAt(record, at + 2) * 256 + ByteAt(record, at + 3);
}

std::int32_t EntryAttenuator(const std::string& record, std::int32_t e) {
    return ByteAt(record, static_cast<std::size_t>(e - 1) * kLevelEntryBytes + 4);
}

// Both deliverables read the one record layout the EEPROM holds.
std::int32_t RecordBytes() {
    // 36 entries of 5 bytes: 180, the same as one EEPROM chunk.
    return kLevelEntries * kLevelEntryBytes;
}

std::string LevelRecord(const Session& s, std::int32_t k) {
    const std::size_t bytes = static_cast<std::size_t>(RecordBytes());
    // Record k starts at (k - 1) x 180; a start past the data gives an empty record whose entries
    // all read as 0.
    const std::size_t at = static_cast<std::size_t>(k - 1) * bytes;
    const std::string& data = s.factoryTables.LevelCalData;
    return at < data.size() ? data.substr(at, bytes) : std::string{};
}

// Timer1 off around the exchange, on the desktop only.
void LevelsPeriodicTimer(Session& s, bool on) {
    if (!LevelsOnServer(s)) s.host.SetTimerEnabled(TimerId::Timer1, on);
}

// The guard and ready check the two level commands share. False when the
// command must not be sent.
bool LevelCommandReady(Session& s) {
    // Without a loaded plan nothing happens, and the timer is left untouched.
    if (!s.sweepPlan.SweepLoaded) {
        s.host.MsgBox("Sweep Not Set", "Port1 Level Set", MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    LevelsPeriodicTimer(s, false);
    CheckInstrument(s);
    if (s.usbLink.NoResponse) {
        s.host.MsgBox("No Response", "Port 1 Level Set", MsgButtons::OK, MsgIcon::Critical);
        // The periodic tick must not stay off for good because one check failed.
        LevelsPeriodicTimer(s, true);
        return false;
    }
    return true;
}

void LevelCommandDone(Session& s) {
    // On the server the new level is echoed through the callback when one is set; the timer is
    // never touched there.
    if (LevelsOnServer(s)) {
        if (s.instrumentEcho.CalLevelText)
            s.instrumentEcho.CalLevelText(
                Format(static_cast<float>(s.sweepPlan.Port1Level), "#0.0"));
        return;
    }
    if (auto text = PlanCalStatusText(s.sweepPlan, s.calibration)) s.host.SetStatusPanel(3, *text);
    LevelsPeriodicTimer(s, true);
}

} // namespace

// All tables are cleared first, so a second call replaces rather than appends. FactoryDataLoaded
// is set once the level table is in, before the compression and correction reads. Progress reaches
// 43% after the level table, 66% after the compression table and 100% after the corrections.
std::int32_t ReadFactoryData(Session& session) {
    FactoryTables& t = session.factoryTables;
    std::int32_t shortReplies = 0;
    Progress(session, 0);
    t.LevelCalData.clear();
    t.CompressionCalData.clear();

    for (std::int32_t r = 1; r <= kLevelCalRecords; ++r) {
        // Example: record 2 starts at 8152 + 180 = 8332, read as 108 bytes there and 72 at 8440.
        const std::int32_t address = kLevelCalAddress + (r - 1) * kLevelCalChunkBytes;
        t.LevelCalData += ReadEepromBlock(session, kLevelCalFirstRead, address, shortReplies);
        t.LevelCalData += ReadEepromBlock(session, kLevelCalSecondRead,
                                          address + kLevelCalFirstRead, shortReplies);
        Progress(session, r / 300.0 * 100);
    }
    t.FactoryDataLoaded = true;

    for (std::int32_t b = 1; b <= kCompressionBlocks; ++b) {
        const std::int32_t address = kCompressionCalAddress + (b - 1) * kCompressionBlockBytes;
        t.CompressionCalData +=
            ReadEepromBlock(session, kCompressionBlockBytes, address, shortReplies);
        Progress(session, (b + 129) / 3.0);
    }

    HardwareCorrections& hc = session.hardwareCorrections;
    for (std::int32_t r = 1; r <= kCorrectionRecords; ++r) {
        const std::int32_t address = kCorrectionAddress + (r - 1) * kCorrectionRecordBytes;
        const std::string rec =
            ReadEepromBlock(session, kCorrectionRecordBytes, address, shortReplies);
        const auto i = static_cast<std::size_t>(r - 1);
        // Each 16-byte record holds four 4-byte singles, one for each FactoryCorr array at index r
        // - 1.
        BytesToSingle(rec.substr(0, 4), hc.FactoryCorr1[i]);
        BytesToSingle(rec.substr(4, 4), hc.FactoryCorr2[i]);
        BytesToSingle(rec.substr(8, 4), hc.FactoryCorr3[i]);
        BytesToSingle(rec.substr(12, 4), hc.FactoryCorr4[i]);
        Progress(session, (r + 199) / 3.0);
    }
    t.ShortReplies = shortReplies;
    return shortReplies;
}

double LevelCalFreq(std::int32_t k) {
    // Records 1 to 4 step 100 kHz from 300 kHz, 5 to 9 double from 1 MHz to 16 MHz, and from 10 on
    // step 50 MHz from 50 MHz, so k = 129 gives 6 GHz.
    if (k <= 4) return 200e3 + k * 100e3;
    if (k <= 9) return std::ldexp(1.0, k - 5) * 1e6;
    return (50.0 * k - 450.0) * 1e6;
}

// Inverts LevelCalFreq by rounding down: 450 kHz gives 2 (400 kHz), 10 MHz gives floor(log2 10 +
// 5) = 8 (8 MHz), and 1 GHz gives 29.
std::int32_t LevelCalIndex(double f) {
    if (f < 1e6)
        return std::min<std::int32_t>(static_cast<std::int32_t>(std::floor((f - 200000) / 100000)),
                                      4);
    if (f < 50e6) {
        const float m = static_cast<float>(f / 1e6);
        return std::min<std::int32_t>(
            static_cast<std::int32_t>(std::floor(std::log(static_cast<double>(m)) / 0.693147 + 5)),
            9);
    }
    return static_cast<std::int32_t>(std::floor((f / 1e6 - 50) / 50 + 10));
}

std::int32_t LevelRecordLookup(const std::string& record, float level, std::int32_t entries) {
    entries = std::clamp(entries, 3, kLevelEntries);
    // Entries load 1-based into L; at() clamps every index, so the search and fit stay within 1 to
    // entries.
    std::vector<float> L(static_cast<std::size_t>(entries) + 1);
    for (std::int32_t e = 1; e <= entries; ++e)
        L[static_cast<std::size_t>(e)] = EntryLevel(record, e);
    auto at = [&](std::int32_t e) {
        return L[static_cast<std::size_t>(std::clamp(e, 1, entries))];
    };

    // Halving search from the middle of the table (entries run from the
    // highest level down).
    std::int32_t d = 19, c = 19, step = 8;
    float best = 1000.0f;
    // Eight probes start at entry 19 with steps 8, 4, 2, 1, 1 and so on. Because levels fall as
    // the index rises, a target above the probe's level moves the probe to a lower index. c keeps
    // the closest probe seen.
    for (int n = 0; n < 8; ++n) {
        if (std::fabs(at(d) - level) < best) {
            c = d;
            best = std::fabs(at(d) - level);
        }
        d = level > at(d) ? d - step : d + step;
        step = std::max(step / 2, 1);
        // Probes stay within 2 to 35 whatever the entry count; at() repeats the last entry for a
        // shorter table.
        d = std::clamp(d, 2, 35);
    }
    if (std::fabs(at(d) - level) < best) c = d;
    // The fit needs the entries on both sides of the nearest one; a 35-entry
    // record has none after its last, so its fit moves one entry up.
    c = std::clamp(c, 2, entries - 1);

    // The line maps positions 1, 2 and 3 (entries c - 1, c and c + 1) to levels; solving it for
    // the requested level gives x, where x = 2 means entry c.
    RegressionObject fit;
    fit.SetDegree(1);
    fit.XYAdd(1, at(c - 1));
    fit.XYAdd(2, at(c));
    fit.XYAdd(3, at(c + 1));
    const double a0 = fit.Coeff(0);
    double a1 = fit.Coeff(1);
    // A near-flat slope is replaced by a small positive one so that the division stays finite.
    if (std::fabs(a1) < 0.0001) a1 = 0.001;
    const float x = static_cast<float>((level - a0) / a1);

    // Example: DAC(c - 1) = 400 and x = 2.5 give 400 + 1.5 x 15 = 422.5, rounded to 423.
    const float dac = static_cast<float>(EntryDac(record, c - 1)) + (x - 1.0f) * kDacStepsPerEntry;
    const std::int32_t dacValue =
        std::clamp(static_cast<std::int32_t>(std::floor(dac + 0.5f)), 0, kMaxLevelDac);
    // The attenuator code comes from entry c + 1, the lower-level neighbour.
    return EntryAttenuator(record, c + 1) * 65536 + dacValue;
}

std::int32_t LevelToDAC(Session& session, double f, float level) {
    // Below the first record's frequency there is nothing lower to use.
    std::int32_t k = std::max<std::int32_t>(LevelCalIndex(f), 1);
    const double f1 = LevelCalFreq(k);
    const double f2 = k > 128 ? 6e9 : LevelCalFreq(k + 1);
    float g = 0;
    // g is the fraction of the way to the next record, capped at 1. Example: 1.02 GHz lies between
    // records 29 (1.00 GHz) and 30 (1.05 GHz), giving 0.4.
    if (f2 > f1) g = std::min(static_cast<float>((f - f1) / (f2 - f1)), 1.0f);

    if (!session.factoryTables.FactoryDataLoaded) ReadFactoryData(session);
    // For k of 129 and up, f2 is not above f1, so g is 0 and only record k is read.
    if (k >= 130) k = 129;
    const std::int32_t entries = kLevelEntries;

    const std::int32_t r1 = LevelRecordLookup(LevelRecord(session, k), level, entries);
    if (g == 0) return r1;
    const std::int32_t r2 = LevelRecordLookup(LevelRecord(session, k + 1), level, entries);
    const std::int32_t dac1 = r1 & 0xFFFF, dac2 = r2 & 0xFFFF;
    // The attenuator comes from the upper record and the DAC is interpolated. Example: dac1 400,
    // dac2 450 and g 0.4 give 420.
    return (r2 & ~0xFFFF) +
           static_cast<std::int32_t>(std::floor(g * static_cast<float>(dac2 - dac1))) + dac1;
}

void SetLevelWords(Session& session, double f, float level, PlanWords& words) {
    const std::int32_t v = LevelToDAC(session, f, level);
    std::int32_t attenuator = v >> 16;
    // Out-of-range codes become 31, which the XOR below turns into 0.
    if (attenuator > 31 || attenuator < 0) attenuator = 31;
    const std::int32_t dac = v & 0xFFFF;
    // Example: code 20 adds (20 ^ 31) x 2 = 22 to word 15.
    words[15] += (attenuator ^ 31) * 2;
    // Example: DAC 423 ORs 6768 into word 16.
    words[16] = static_cast<double>(static_cast<std::int32_t>(words[16]) | (dac * 16));
}

std::string LevelBytes(Session& session, double f, float level) {
    PlanWords words{};
    SetLevelWords(session, f, level, words);
    std::uint8_t hi = 0, lo = 0;
    SplitDouble2(words[16], hi, lo);
    // Only word 15's low byte is sent.
    const auto low15 = static_cast<std::uint8_t>(static_cast<std::int32_t>(words[15]) & 0xFF);
    return {static_cast<char>(low15), static_cast<char>(hi), static_cast<char>(lo)};
}

float PointLevel(double port1Level, double f) {
    // Both tests are strict: exactly 4 GHz, or exactly +3 dBm, passes unchanged.
    if (port1Level > kHighBandMaxLevel && f > kHighBandHz)
        return static_cast<float>(kHighBandMaxLevel);
    return static_cast<float>(port1Level);
}

void SetPort1Level(Session& session, std::int32_t port) {
    if (!LevelCommandReady(session)) return;
    const SweepPlan& plan = session.sweepPlan;
    // Only a notice: the levels are still sent, each held by PointLevel.
    if (plan.Port1Level > kHighBandMaxLevel && plan.StopFreq > kHighBandHz)
        session.host.MsgBox("Note: Max test power above 4GHz is +3 dBm", "Port 1 Test Level Set",
                            MsgButtons::OK, MsgIcon::Information);
    SendUSB(session, CmdPortLevel(port));
    // One level command per point follows the port command, in point order; FreqOfPoint counts
    // from 1.
    for (std::int32_t i = 0; i < plan.NumPoints; ++i) {
        const double f = plan.FreqOfPoint(i + 1);
        SendUSB(session, CmdLevelBytes(LevelBytes(session, f, PointLevel(plan.Port1Level, f))));
    }
    LevelCommandDone(session);
}

void SetPointLevel(Session& session, std::int32_t pointIndex) {
    if (!LevelCommandReady(session)) return;
    const SweepPlan& plan = session.sweepPlan;
    SendUSB(session, CmdPointLevel(pointIndex + 1));
    const double f = plan.FreqOfPoint(pointIndex + 1);
    SendUSB(session, CmdLevelBytes(LevelBytes(session, f, PointLevel(plan.Port1Level, f))));
    LevelCommandDone(session);
}

std::int16_t CalLevelOf(double port1Level) {
    return CInt(port1Level);
}

bool LevelDiffersFromCal(double port1Level, std::int16_t calLevel) {
    return CalLevelOf(port1Level) != calLevel;
}

std::optional<std::string> PlanCalStatusText(const SweepPlan& plan, const CalibrationState& cal) {
    // Later flags overwrite earlier ones, so S11+S21 wins over 12 Term, which wins over S21, which
    // wins over S11.
    const bool doubtful = LevelDiffersFromCal(plan.Port1Level, cal.CalLevel) || cal.CalInterpolated;
    std::optional<std::string> text;
    if (cal.CalS11) text = doubtful ? "S11 Cal ?" : "S11 Cal";
    if (cal.CalS21) text = doubtful ? "S21 Cal ?" : "S21 Cal";
    if (cal.Cal12Term) {
        if (cal.CalUnknownThru)
            text = doubtful ? "12 Term Cal (U/T)?" : "12 Term Cal (U/T)";
        else
            text = doubtful ? "12 Term Cal ?" : "12 Term Cal";
    }
    if (cal.CalS11S21) text = doubtful ? "S11+S21 Cal ?" : "S11+S21 Cal";
    return text;
}

double CompressionCalParam(const Session& session) {
    // The desktop uses a fixed 25; on the server a table under two bytes gives 0.
    if (!LevelsOnServer(session)) return 25;
    // The library takes the table's own figure from its last two bytes
    // (signed, most significant first, in tenths).
    const std::string& data = session.factoryTables.CompressionCalData;
    if (data.size() < 2) return 0;
    // The last byte goes first, then the one before it.
    const std::string tail{data[data.size() - 1], data[data.size() - 2]};
    return BytesToInt(tail) / 10.0;
}

const std::string& GetCompressionCalData(const Session& session) {
    return session.factoryTables.CompressionCalData;
}

std::int16_t CompressionCalIndex(double f) {
    double v;
    // Each range is rounded to the nearest whole number. Examples: 275 kHz gives 0, 2.05 MHz gives
    // 68, 17 MHz gives 219 and 20 MHz gives 200.
    if (f <= 2.05e6)
        v = std::floor((f - 275000) / 26000 + 0.5);
    else if (f <= 17e6)
        v = std::floor((f + 4900000) / 100000 + 0.5);
    else
        v = std::floor((f - 20000000) / 3860000 + 200.5);
    // Clamped to the int16 range before the narrowing cast.
    return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

} // namespace vesk
