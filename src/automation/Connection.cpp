// Opening, identifying and closing the instrument, the defaults, and the
// status queries.
#include "automation/ServerOps.h"

#include "app/Defaults.h"
#include "app/Paths.h"
#include "app/StartUp.h"
#include "automation/KeywordTable.h"
#include "calibration/CalibrationStore.h"
#include "core/Bytes.h"
#include "core/NumberText.h"
#include "core/SigGenWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"
#include "instrument/Commands.h"
#include "instrument/FtDriver.h"
#include "instrument/Identity.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "service/Diagnostics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>

namespace vesk::ops {

namespace {

// The first 8 bytes of identity record 15, the hardware serial number.
constexpr std::int32_t kHardwareSerialAddress = kIdentityAddress + kIdentityRecordBytes * 14;
constexpr std::int32_t kHardwareSerialBytes = 8;

// Runs a statement of the open sequence, skipping it when it raises a
// run-time error: the sequence goes on and reports only the serial.
template <class F> void Skipping(F&& statement) {
    try {
        statement();
    } catch (const RuntimeError&) {
    }
}

std::string GetModelName(ServerState& st) {
    Session& s = st.session;
    if (CheckInstrument(s) == "E") return {};
    SendUSB(s, CmdIdentify());
    const std::string reply = ReadUSB(s, kIdentityReplyBytes);
    if (reply.compare(0, 10, kQ6DrawingNumber) == 0) return kQ6ModelName;
    return reply;
}

std::string ReadHardwareSerial(ServerState& st) {
    Session& s = st.session;
    CheckInstrument(s);
    if (s.usbLink.NoResponse) return "0";
    SendUSB(s, CmdEepromRead(kHardwareSerialBytes, kHardwareSerialAddress));
    return ReadUSB(s, kHardwareSerialBytes);
}

std::string BandwidthHz(std::int32_t index) {
    static const char* kHz[] = {"140000", "70000", "35000", "15000", "10000", "5000",
                                "1000",   "500",   "100",   "50",    "10"};
    return index >= 0 && index <= 10 ? kHz[index] : "Error";
}

std::string Flag(bool on, const char* yes = "1", const char* no = "0") {
    return on ? yes : no;
}

// The kit keywords: a stem, then the port, 1 or 2 ("KITC1"); each reads
// the port's kit.
using KitReader = std::string (*)(const CalKitPortData& k);
constexpr auto kKitKeywords = std::to_array<KeywordRow<KitReader>>({
    {"CALKIT", [](const CalKitPortData& k) { return k.KitName; }},
    {"KITSEX",
     [](const CalKitPortData& k) -> std::string { return k.KitMale ? "Male" : "Female"; }},
    {"KITC",
     [](const CalKitPortData& k) {
         return GeneralNumber(k.C0) + "," + GeneralNumber(k.C1) + "," + GeneralNumber(k.C2) + "," +
                GeneralNumber(k.C3);
     }},
    {"KITIND", [](const CalKitPortData& k) { return GeneralNumber(k.ShortL); }},
    {"KITOPENOFF",
     [](const CalKitPortData& k) {
         return GeneralNumber(k.OpenOffset) + "," + GeneralNumber(static_cast<float>(k.OpenDelay));
     }},
    {"KITSHORTOFF",
     [](const CalKitPortData& k) {
         return GeneralNumber(k.ShortOffset) + "," +
                GeneralNumber(static_cast<float>(k.ShortDelay));
     }},
    {"KITOPENOFFLOSS",
     [](const CalKitPortData& k) { return GeneralNumber(static_cast<float>(k.OpenLoss)); }},
    {"KITSHORTOFFLOSS",
     [](const CalKitPortData& k) { return GeneralNumber(static_cast<float>(k.ShortLoss)); }},
    {"KITL", [](const CalKitPortData& k) { return Flag(k.LoadDataAvail); }},
    {"KITD",
     [](const CalKitPortData& k) {
         std::string out = "201";
         for (const StandardTableRow& r : k.LoadTable)
             out += "," + GeneralNumber(r.Freq / 1e6) + "," + GeneralNumber(r.Re) + "," +
                    GeneralNumber(r.Im);
         return out;
     }},
});
static_assert(KeywordsDistinct(kKitKeywords), "two kit keyword rows share a stem");

// A kit keyword's answer; nothing for a keyword that is none.
std::optional<std::string> KitInfo(ServerState& st, const std::string& key) {
    if (key.empty()) return std::nullopt;
    const char last = key.back();
    if (last != '1' && last != '2') return std::nullopt;
    const KeywordRow<KitReader>* row = FindKeyword(kKitKeywords, key.substr(0, key.size() - 1));
    if (!row) return std::nullopt;
    return row->handler(st.session.calKit.Port[last - '0']);
}

} // namespace

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> SplitCommas(const std::string& text) {
    std::vector<std::string> out;
    std::string item;
    std::stringstream in(text);
    while (std::getline(in, item, ','))
        out.push_back(item);
    if (!text.empty() && text.back() == ',') out.emplace_back();
    return out;
}

std::string Refuse(ServerState& st, std::string answer, std::string why) {
    st.refusal = std::move(why);
    return answer;
}

namespace {

// The most of a value a reason quotes (bytes): with the reason's own words
// it stays well within the 1,024 bytes callers commonly read it into. A file
// name is shown as every reason shows one (ShownFileName).
constexpr std::size_t kQuotedBytes = 64;

// `text` cut to its first `most` bytes (never inside a UTF-8 character)
// followed by "...", or as it is when it is not longer.
std::string Shortened(const std::string& text, bool& cut, std::size_t most = kQuotedBytes) {
    cut = text.size() > most;
    if (!cut) return text;
    return std::string(Utf8Prefix(text, most)) + "...";
}

std::string LengthNote(const std::string& text) {
    return " (" + std::to_string(text.size()) + " bytes)";
}

// Every occurrence of the name `part` in `text` shown as a reason shows a
// name: printable, and a long one shortened.
void ShowWithin(std::string& text, const std::string& part) {
    const std::string shown = ShownFileName(part);
    if (part.empty() || shown == part) return;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + shown.size()))
        text.replace(at, part.size(), shown);
}

} // namespace

std::string Quoted(const std::string& text) {
    bool cut = false;
    // Shown as a file name is (ShownFileName): a byte that is not UTF-8, or
    // a control character, as '?', never copied raw into the caller's text.
    // The part kept is far shorter than what ShownFileName would cut.
    const std::string shown = ShownFileName(Shortened(text, cut));
    return "\"" + shown + "\"" + (cut ? LengthNote(text) : std::string{});
}

std::string ArgumentRefused(const std::string& name, const Variant& value,
                            const std::string& reason) {
    // A number's text is short: only texts can be long. An empty value (a C
    // caller's VC2_EMPTY) has no text of its own to show.
    const std::string shown = value.IsText()    ? Quoted(value.ToText())
                              : value.IsEmpty() ? std::string("(empty)")
                                                : value.ToText();
    return name + " = " + shown + ": " + reason;
}

std::string OutsideArgumentRange() {
    return "outside 0.3 to " + GeneralNumber(kArgumentTopMHz) + " MHz";
}

namespace {

[[noreturn]] void ArgumentFails(ErrorNumber number, const std::string& name, const Variant& value,
                                const std::string& rule) {
    const char* usual = number == ErrorNumber::Overflow ? "Overflow" : "Type mismatch";
    throw RuntimeError(number, "VeskControl2",
                       ArgumentRefused(name, value, rule + " (" + usual + ")"));
}

double DoubleArgument(const std::string& name, const Variant& value) {
    try {
        return value.ToDouble();
    } catch (const RuntimeError& e) {
        ArgumentFails(e.number, name, value,
                      e.number == ErrorNumber::Overflow ? "beyond a 64-bit float" : "not a number");
    }
}

// Rounded half to even by `convert` (CInt, CLng), which refuses what its
// type cannot hold.
template <class T>
T WholeArgument(const std::string& name, const Variant& value, T (*convert)(double),
                const char* rule) {
    const double d = DoubleArgument(name, value);
    if (!std::isfinite(d)) ArgumentFails(ErrorNumber::Overflow, name, value, kNotFinite);
    try {
        return convert(d);
    } catch (const RuntimeError&) {
        ArgumentFails(ErrorNumber::Overflow, name, value, rule);
    }
}

} // namespace

template <> double NumberArgument<double>(const std::string& name, const Variant& value) {
    return DoubleArgument(name, value);
}

template <> float NumberArgument<float>(const std::string& name, const Variant& value) {
    const double d = DoubleArgument(name, value);
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
        ArgumentFails(ErrorNumber::Overflow, name, value,
                      "outside -3.402823E+38 to 3.402823E+38, a 32-bit float");
    return static_cast<float>(d);
}

template <>
std::int16_t NumberArgument<std::int16_t>(const std::string& name, const Variant& value) {
    return WholeArgument<std::int16_t>(name, value, CInt,
                                       "outside -32768 to 32767, a 16-bit whole number");
}

template <>
std::int32_t NumberArgument<std::int32_t>(const std::string& name, const Variant& value) {
    return WholeArgument<std::int32_t>(name, value, CLng,
                                       "outside -2147483648 to 2147483647, a 32-bit whole number");
}

bool BoolArgument(const std::string& name, const Variant& value) {
    bool truth = false;
    try {
        truth = value.ToBool();
    } catch (const RuntimeError& e) {
        // A text that is a number beyond a double ("1e400") is named so.
        ArgumentFails(e.number, name, value,
                      e.number == ErrorNumber::Overflow ? "beyond a 64-bit float"
                                                        : "not True, False or a number");
    }
    // NaN compares unequal to 0, so it would read as true: a truth value is
    // refused where a number would be.
    if (!value.IsText() && !std::isfinite(value.ToDouble()))
        ArgumentFails(ErrorNumber::Overflow, name, value, kNotFinite);
    return truth;
}

std::string FileRefused(const std::string& file, const std::string& failure, const char* verb) {
    std::string why = failure.rfind("Cannot ", 0) == 0 ? failure
                                                       : "Cannot " + std::string(verb) + " " +
                                                             ShownFileName(file) + ": " + failure;
    // An empty name would leave "Cannot read : File not found": it is shown
    // quoted, as a value is.
    if (const std::size_t name = why.find(' ', 7);
        file.empty() && name != std::string::npos && why.compare(name, 3, " : ") == 0)
        why.insert(name + 1, "\"\"");
    // The name first: its folder is a part of it. A copy a note names is
    // named whole, as the user must find it (CopyNoteAt).
    const std::size_t note = std::min(CopyNoteAt(why), why.size());
    std::string shown = why.substr(0, note);
    ShowWithin(shown, file);
    ShowWithin(shown, std::filesystem::path(file).parent_path().string());
    return shown + why.substr(note);
}

std::string RefuseWithoutInstrument(ServerState& st, std::string answer) {
    return Refuse(st, std::move(answer), "no instrument is open (FND first)");
}

std::string PlanLastPointText(const SweepPlan& p) {
    return GeneralNumber(p.FreqOfPoint(p.NumPoints) / 1e6) + " MHz";
}

std::string PlanSpanText(const SweepPlan& p) {
    return GeneralNumber(p.StartFreq / 1e6) + " to " + PlanLastPointText(p);
}

std::string CalTypeName(const CalibrationState& c) {
    if (c.CalS21) return "S21";
    if (c.CalS11) return "S11";
    if (c.CalS11S21) return "S11+S21";
    if (c.Cal12Term && c.CalUnknownThru) return "12 Term (U/T)";
    if (c.Cal12Term) return "12 Term";
    return "UnCal";
}

bool HasInstrument(const ServerState& st) {
    // The guard follows the open link too: after CloseVNA the serial stays
    // known, but nothing can answer.
    return st.session.instrumentInfo.InstrumentSerial != 0 && st.session.usbLink.UsbOpen;
}

void ServerDefaults(ServerState& st) {
    Session& s = st.session;
    InitialiseDefaults(s, st.services, AppFlavour::Server);
    s.calibration.CalUnknownThru = false;
    s.calibration.CalInterpolated = false;
    s.calKit.Port[1].ShortOpenDataOn = s.calKit.Port[2].ShortOpenDataOn = false;
    s.calKit.Port[1].ShortOpenDataAvail = s.calKit.Port[2].ShortOpenDataAvail = false;
    s.zo.ExternalZoMatch = false;
    s.embedding.Port1NetworkLoaded = s.embedding.Port2NetworkLoaded = false;
    s.traces.MemoryStored = false;
    // Nothing is measured under the defaults, whatever plan was in force:
    // the traces read the empty value a new plan leaves (0, -200 dB), and
    // a group delay or time domain asked for is made from it.
    EmptyMeasuredArrays(st);
    // The memory as well: it reads what an empty memory does, not a trace
    // of the calibration and plan before.
    for (std::size_t i = 0; i < 4; ++i) {
        std::fill(st.traces.MemRe[i].begin(), st.traces.MemRe[i].end(), 0.0);
        std::fill(st.traces.MemIm[i].begin(), st.traces.MemIm[i].end(), 0.0);
        st.traces.memUnder[i].reset();
    }
    st.traces.MemGdStale.fill(true);
    // Before any measurement there is nothing measured "yet" (a calibration
    // applied before ends here too).
    NewCalibrationInForce(st, MeasuredBefore(st.traces) ? "since InitVar or FND set the defaults"
                                                        : kYet);
    // No standard counts as measured either, with the plans they were taken
    // on: the paired steps' flags outlive Apply, and their plans would hold
    // a calibration at any other plan incomplete.
    st.steps = {};
}

namespace {

// Another thread may claim the device from now on.
void LetGoOfDevice(ServerState& st) {
    if (st.heldDevice.empty()) return;
    ReleaseInstrument(st.heldDevice);
    st.heldDevice.clear();
}

} // namespace

std::int32_t FindVNA(ServerState& st, const std::string* serial) {
    Session& s = st.session;
    InstrumentInfo& info = s.instrumentInfo;
    info.InstrumentSerial = 0;
    LetGoOfDevice(st);
    if (s.usbLink.UsbOpen) {
        CloseUSB(s);
        s.usbLink.UsbOpen = false;
    }
    std::string opened = "Open Failed";
    Skipping(
        [&] { opened = serial ? OpenBySerialUSB(s, *serial) : OpenUSB(s, kUsbSeriesDescription); });
    s.usbLink.UsbOpen = opened == "OK";
    if (!s.usbLink.UsbOpen) {
        st.refusal = serial ? ArgumentRefused("SN", *serial,
                                              "no instrument of this USB serial number could be "
                                              "opened (" +
                                                  opened + ")")
                            : "no instrument could be opened (" + opened + ")";
        return 0;
    }

    // The device is claimed before a byte goes to it: when another client
    // thread has it open, it is not ours to purge, query or set, and this
    // thread's settings stay as they were, as when no device opens. A bridge
    // without a USB serial number is claimed by the port it is plugged into;
    // a driver that cannot tell one bridge from another leaves nothing to
    // claim, and its exclusive open is all there is.
    const std::string device = s.usbLink.driver->DeviceKey(s.usbLink.USBHandle);
    std::int32_t holder = 0;
    if (!device.empty() && !ClaimInstrument(device, holder)) {
        CloseUSB(s);
        s.usbLink.UsbOpen = false;
        // The holder names its instrument once it has read the serial.
        const std::string place = BusPlaceOf(device);
        st.refusal = (holder > 0       ? "instrument " + GeneralNumber(holder)
                      : !place.empty() ? "the instrument at USB " + place
                                       : "the instrument of USB serial number " + Quoted(device)) +
                     " is open on another thread of this process; call CloseVNA on that thread, "
                     "or FNDSN with the USB serial number of another instrument";
        return 0;
    }
    st.heldDevice = device;

    std::int32_t found = 0;
    Skipping([&] { Delay(s.clock, 500); });
    Skipping([&] { PurgeUSB(s); });
    Skipping([&] { ServerDefaults(st); });
    Skipping([&] { ReadHardwareId(s, st.services, found, AppFlavour::Server); });
    if (!st.heldDevice.empty()) NoteInstrumentSerial(st.heldDevice, found);
    info.InstrumentSerial = found;
    Skipping([&] { SetBandwidth(s, s.sweepPlan.BandwidthRequest); });
    Skipping([&] { SetCWMode(s, false, kCWOffTimeMs); });
    if (found <= 0) {
        st.dll.ErrFlag = true;
        st.refusal = "the instrument gave no serial number; the error flag is set";
    } else {
        Skipping([&] { InitialiseInstrument(s, st.services, AppFlavour::Server); });
        st.dll.ErrFlag = false;
        s.sweepPlan.TriggerMode = kTriggerFree;
        Skipping([&] { SetTriggerMode(s); });
        Skipping([&] {
            SendUSB(s, CmdHello());
            WaitAck(s);
        });
    }
    st.dll.RawMode = false;
    BuildUserDataPaths(s.paths, ProfileHome());
    return found;
}

std::string CloseVNA(ServerState& st) {
    Session& s = st.session;
    if (!s.usbLink.UsbOpen) return Refuse(st, "Error", "no instrument link is open");
    const std::string answer = CloseUSB(s);
    if (answer != "OK")
        st.refusal = "the USB link did not close cleanly; it is dropped all the same";
    s.usbLink.UsbOpen = false;
    LetGoOfDevice(st);
    return answer;
}

std::string InitVar(ServerState& st) {
    ServerDefaults(st);
    return "OK";
}

std::string InsDiag(ServerState& st) {
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st, "Tests not performed");
    // The window sets DiagDone when a run of its tests completes.
    st.dll.DiagDone = false;
    if (!st.ShowWindow(kDiagnosticsTests))
        return Refuse(st, "Tests not performed", "no window can be shown here");
    if (!st.dll.DiagDone)
        st.refusal = "the diagnostic window was closed before a run of its tests completed";
    return st.dll.DiagDone ? "Tests completed" : "Tests not performed";
}

bool ShowInstrumentWindow(ServerState& st, const char* name) {
    // Nothing is shown without an open instrument: before FND, and after
    // CloseVNA, when the window's controls would reach one through the ready
    // check's reopen.
    if (!HasInstrument(st)) {
        RefuseWithoutInstrument(st);
        return false;
    }
    return st.ShowWindow(name);
}

namespace {

// GetInfo's keywords, each a reader of what it names.
using InfoReader = std::string (*)(ServerState& st);

std::string BandwidthInfo(ServerState& st) {
    const SweepPlan& p = st.session.sweepPlan;
    const std::string hz = BandwidthHz(p.BandwidthIndex);
    if (hz == "Error")
        st.refusal = "the bandwidth index in force, " + GeneralNumber(p.BandwidthIndex) +
                     ", is none of the eleven (0 to 10)";
    return hz;
}

std::string ReferencePlaneInfo(ServerState& st) {
    const ReferencePlanes& r = st.session.refPlanes;
    return StrNumber(r.RefPlaneDistance / std::sqrt(double(r.EffDielectric))) + ", " +
           StrNumber(r.EffDielectric);
}

std::string ThruTableInfo(ServerState& st) {
    std::string out = "201";
    for (const ThruTableRow& r : st.session.calKit.ThruTable) {
        out += "," + GeneralNumber(r.Freq / 1e6);
        for (float v : r.Values)
            out += "," + GeneralNumber(v);
    }
    return out;
}

std::string FreqPlanInfo(ServerState& st) {
    const SweepPlan& p = st.session.sweepPlan;
    if (p.CWMode)
        return GeneralNumber(p.StartFreq) + "," + GeneralNumber(p.NumPoints) + "," +
               GeneralNumber(static_cast<float>(p.Port1Level)) + "," +
               GeneralNumber(static_cast<float>(p.CWTime));
    return GeneralNumber(p.StartFreq) + "," + GeneralNumber(p.StopFreq) + "," +
           GeneralNumber(p.StepFreq) + "," + GeneralNumber(p.NumPoints) + "," +
           GeneralNumber(static_cast<float>(p.Port1Level));
}

std::string CalPlanInfo(ServerState& st) {
    const CalibrationState& c = st.session.calibration;
    return GeneralNumber(c.BackupStart) + "," + GeneralNumber(c.BackupStop) + "," +
           GeneralNumber(c.BackupStep) + "," + GeneralNumber(c.BackupPoints) + "," +
           GeneralNumber(c.CalLevel);
}

// The identity and the ready letter come from the instrument, which without
// an open link is none of this thread's to ask (the ready check's reopen
// would reach it): each answers what a silent one gives, except the serial,
// which stays the last one read.
std::string ModelInfo(ServerState& st) {
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st, "");
    return GetModelName(st).substr(0, 10);
}

std::string SerialInfo(ServerState& st) {
    Session& s = st.session;
    if (!HasInstrument(st)) {
        const std::int32_t last = s.instrumentInfo.InstrumentSerial;
        return last > 0 ? GeneralNumber(last) : RefuseWithoutInstrument(st, "");
    }
    // Read anew; a silent instrument shows "No Response" and gives no serial.
    std::int32_t serial = 0;
    ReadHardwareId(s, st.services, serial, AppFlavour::Server);
    return serial > 0 ? GeneralNumber(serial) : std::string{};
}

std::string HardwareSerialInfo(ServerState& st) {
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st, "0");
    return ReadHardwareSerial(st);
}

std::string ReadyInfo(ServerState& st) {
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st, "E");
    return CheckInstrument(st.session);
}

std::string TimeDomainInfo(ServerState& st) {
    const TimeDomainSettings& td = st.session.timeDomain;
    std::string out = GeneralNumber(td.TdStart) + "," + GeneralNumber(td.TdStop) + "," +
                      GeneralNumber(td.TdStep) + "," + td.TdTermination;
    if (td.TdTermination == "Res") out += "," + GeneralNumber(td.TdTermResistance);
    out += "," + td.TdWindow;
    if (td.TdWindow == "KaiserB") out += "," + GeneralNumber(td.KaiserBeta);
    return out;
}

// The kits' keywords beside these are kKitKeywords' stems with a port.
constexpr auto kInfoKeywords = std::to_array<KeywordRow<InfoReader>>({
    {"AVERSET", [](ServerState& st) { return GeneralNumber(st.session.sweepPlan.AverageCount); }},
    {"SMOOSET",
     [](ServerState& st) { return GeneralNumber(st.session.sweepPlan.SmoothingPercent); }},
    {"BWSET", BandwidthInfo},
    {"REFP", ReferencePlaneInfo},
    {"CALTYPE", [](ServerState& st) { return CalTypeName(st.session.calibration); }},
    {"CALPOWER", [](ServerState& st) { return GeneralNumber(st.session.calibration.CalLevel); }},
    {"CALAVER", [](ServerState& st) { return GeneralNumber(st.session.calibration.CalAverages); }},
    {"KIT1T", [](ServerState& st) { return Flag(st.session.calKit.ThruDataOn); }},
    {"KIT1TD", ThruTableInfo},
    {"SYSZO", [](ServerState& st) { return GeneralNumber(st.session.zo.SysZo); }},
    {"EXMATCH", [](ServerState& st) { return Flag(st.session.zo.ExternalZoMatch); }},
    {"DEM1",
     [](ServerState& st) {
         return Flag(st.session.embedding.Port1NetworkLoaded, "Loaded", "Not loaded");
     }},
    {"DEM2",
     [](ServerState& st) {
         return Flag(st.session.embedding.Port2NetworkLoaded, "Loaded", "Not loaded");
     }},
    {"APPLYDEM", [](ServerState& st) { return Flag(st.session.embedding.DeembedOn, "On", "Off"); }},
    {"FREQPLAN", FreqPlanInfo},
    {"CFREQPLAN", CalPlanInfo},
    {"INTERPOL",
     [](ServerState& st) { return Flag(st.session.calibration.CalInterpolated, "Yes", "No"); }},
    {"MODEL", ModelInfo},
    {"SN", SerialInfo},
    {"HWSN", HardwareSerialInfo},
    {"STAT", ReadyInfo},
    {"ERRFLAG", [](ServerState& st) -> std::string { return st.dll.ErrFlag ? "Error" : "OK"; }},
    {"TDP", TimeDomainInfo},
    {"TRIG", [](ServerState& st) { return GeneralNumber(st.session.sweepPlan.TriggerMode); }},
    {"CWMODE",
     [](ServerState& st) -> std::string { return st.session.sweepPlan.CWMode ? "True" : "False"; }},
});
static_assert(KeywordsDistinct(kInfoKeywords), "two GetInfo rows share a keyword");

} // namespace

std::string GetInfo(ServerState& st, const std::string& para) {
    const std::string key = Upper(para);
    if (const auto* row = FindKeyword(kInfoKeywords, key)) return row->handler(st);
    if (std::optional<std::string> kit = KitInfo(st, key)) return *kit;
    return Refuse(st, "Error", ArgumentRefused("para", para, "not a keyword of GetInfo"));
}

std::vector<std::string> InfoKeywords() {
    return KeywordList(kInfoKeywords);
}

} // namespace vesk::ops
