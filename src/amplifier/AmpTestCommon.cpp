/*
 * Helpers for the amplifier tests. They decode the compression calibration table, turn a receiver
 * reading into absolute power, apply thru correction, choose plot limits, map frequencies to
 * sweep-plan points and save result files. The host-facing helpers do nothing when the USB link is
 * the Server flavour; the demo-mode refusal also does nothing then.
 */
#include "amplifier/AmpTestCommon.h"

#include "files/FileIo.h"

#include "core/Complex.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/PrintLine.h"
#include "core/records/AmpTestState.h"
#include "core/records/AppState.h"
#include "core/records/SweepState.h"
#include "instrument/Levels.h"
#include "instrument/UsbLink.h"
#include "session/Session.h"

#include <cmath>

namespace vesk {

std::optional<std::vector<CompressionRecord>> DecodeCompressionTable(const std::string& data) {
    // Four bytes per record are required, and any extra bytes are ignored. Each record holds two
    // signed 16-bit big-endian fields: the offset in thousandths and the scale in tenths. The
    // bytes 0x03 0xE8 are 1000 and make an offset of 1.0.
    if (data.size() < std::size_t(4 * kCompressionRecords)) return std::nullopt;
    auto field = [&](std::size_t at) {
        const auto hi = static_cast<unsigned char>(data[at]);
        const auto lo = static_cast<unsigned char>(data[at + 1]);
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(hi << 8 | lo));
    };
    std::vector<CompressionRecord> table(kCompressionRecords);
    for (std::size_t r = 0; r < table.size(); ++r) {
        table[r].CompressionOffset = static_cast<float>(field(4 * r) / 1000.0);
        table[r].CompressionScale = static_cast<float>(field(4 * r + 2) / 10.0);
    }
    return table;
}

std::optional<CompressionRecord> CompressionRecordAt(const std::vector<CompressionRecord>& table,
                                                     double f) {
    const int r = CompressionCalIndex(f);
    if (r < 0 || r >= int(table.size())) return std::nullopt;
    const CompressionRecord& e = table[std::size_t(r)];
    // A zero scale counts as no calibration, so AbsolutePowerDbm never divides by zero for records
    // from here.
    if (e.CompressionScale == 0) return std::nullopt;
    return e;
}

double AbsolutePowerDbm(double receiverX10000, const CompressionRecord& e) {
    // The reading is divided by 10 and by the scale. A reading of 50000 with scale 50 gives a
    // ratio of 100.
    double ratio = receiverX10000 / 10 / e.CompressionScale;
    return 20 * Log10Floor(ratio) + e.CompressionOffset;
}

void ThruCorrect(double ratioRe, double ratioIm, double exfRe, double exfIm, double etfRe,
                 double etfIm, double& re, double& im) {
    // Complex (ratio − exf) / etf.
    CDiv(ratioRe - exfRe, ratioIm - exfIm, etfRe, etfIm, re, im);
}

double PlotLowerLimit(double v) {
    // A limit of exactly zero becomes ±0.5, so v = 1.5 gives a lower limit of −0.5 and v = 0.7
    // gives −1.
    const double limit = std::floor(v - 1);
    return limit == 0 ? -0.5 : limit;
}

double PlotUpperLimit(double v) {
    const double limit = std::floor(v + 1);
    return limit == 0 ? 0.5 : limit;
}

std::optional<std::int32_t> TestPointOf(double mhz, const SweepPlan& plan) {
    if (plan.StepFreq == 0) {
        // A one-point plan: only its own frequency is in it.
        if (std::floor((mhz * 1e6 - plan.StartFreq) + 0.5) != 0) return std::nullopt;
        return 0;
    }
    // Rounds to the nearest point: with a 1 MHz start and 0.5 MHz step, 2.2 MHz gives floor(2.4 +
    // 0.5) = 2. The negated test also rejects NaN.
    const double point = std::floor((mhz * 1e6 - plan.StartFreq) / plan.StepFreq + 0.5);
    if (!(point >= 0 && point <= plan.NumPoints - 1)) return std::nullopt;
    return static_cast<std::int32_t>(point);
}

std::string PointFrequencyText(std::int32_t point, const SweepPlan& plan) {
    // The frequency is in MHz with four decimals.
    return Format((point * plan.StepFreq + plan.StartFreq) / 1e6, "###0.0000");
}

bool AmpTestServer(const Session& s) {
    return s.usbLink.flavour == LinkFlavour::Server;
}

bool RefusedInDemo(Session& s) {
    // Refuses only in demo mode and never on a Server link.
    if (!s.usbLink.DemoModeOn || AmpTestServer(s)) return false;
    s.host.MsgBox(kAmpDemoRefusal);
    return true;
}

void AmpPeriodicTimer(Session& s, bool on) {
    if (!AmpTestServer(s)) s.host.SetTimerEnabled(TimerId::Timer1, on);
}

void AmpOverloadIndication(Session& s) {
    if (AmpTestServer(s)) return;
    Host& host = s.host;
    host.SetStatusPanel(3, "Port 2 Overload!");
    // Beeps only when the overload timer is not already running, so a repeated overload stays
    // quiet.
    if (!host.TimerEnabled(TimerId::Timer2)) host.Beep();
    host.SetTimerEnabled(TimerId::Timer2, true);
}

double TakeAttenuation(std::string& box) {
    // Rounds half-even to two places and writes the rounded text back into the box.
    const double value = RoundHalfEven(Val(box), 2);
    box = Format(value, "#0.00");
    return value;
}

std::string ResultFileHeading(const std::string& title, const DateTimeStamp& stamp) {
    PrintLine line;
    line.Item(title).EndLine();
    line.Item(stamp.date).ZoneBreak().Item(stamp.time).EndLine();
    line.Item("\r");
    return line.Line();
}

void SaveResultFile(Session& s, const std::string& text, const char* caption) {
    try {
        const std::string name =
            s.host.SaveFileDialog(caption, kAmpResultFilter, 2, s.paths.UserDataDir, "");
        // An empty name means the dialog was cancelled.
        if (name.empty()) return;
        // A save that fails leaves the file that was there whole.
        ReplaceFileText(name, text);
    } catch (const RuntimeError& e) {
        // Failures of either kind go to a message box carrying the caller's caption, not to the
        // caller.
        s.host.MsgBox(e.description, caption, MsgButtons::OK, MsgIcon::Exclamation);
    } catch (const std::exception& e) {
        s.host.MsgBox(e.what(), caption, MsgButtons::OK, MsgIcon::Exclamation);
    }
}

} // namespace vesk
