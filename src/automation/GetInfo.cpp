// The status queries: GetInfo's keywords and the kits' keywords.
#include "automation/ServerOps.h"

#include "app/StartUp.h"
#include "automation/KeywordTable.h"
#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "instrument/Commands.h"
#include "instrument/Identity.h"
#include "instrument/UsbLink.h"

#include <cmath>
#include <optional>

namespace vesk::ops {

namespace {

// The first 8 bytes of identity record 15, the hardware serial number.
constexpr std::int32_t kHardwareSerialAddress = kIdentityAddress + kIdentityRecordBytes * 14;
constexpr std::int32_t kHardwareSerialBytes = 8;

// An "E" from the ready check gives empty text without sending anything. A reply whose first 10
// characters compare equal to kQ6DrawingNumber is replaced by kQ6ModelName; any other reply is
// returned raw.
std::string GetModelName(ServerState& st) {
    Session& s = st.session;
    if (CheckInstrument(s) == "E") return {};
    SendUSB(s, CmdIdentify());
    const std::string reply = ReadUSB(s, kIdentityReplyBytes);
    if (reply.compare(0, 10, kQ6DrawingNumber) == 0) return kQ6ModelName;
    return reply;
}

// The ready check's own answer is ignored. Only the link's NoResponse flag, read after the check,
// decides whether "0" is returned instead of the 8 EEPROM bytes.
std::string ReadHardwareSerial(ServerState& st) {
    Session& s = st.session;
    CheckInstrument(s);
    if (s.usbLink.NoResponse) return "0";
    SendUSB(s, CmdEepromRead(kHardwareSerialBytes, kHardwareSerialAddress));
    return ReadUSB(s, kHardwareSerialBytes);
}

// Index 0 is the widest bandwidth and 10 the narrowest; for example, index 6 gives "1000". Any
// index outside 0 to 10 gives "Error", which BandwidthInfo checks for.
std::string BandwidthHz(std::int32_t index) {
    static const char* kHz[] = {"140000", "70000", "35000", "15000", "10000", "5000",
                                "1000",   "500",   "100",   "50",    "10"};
    return index >= 0 && index <= 10 ? kHz[index] : "Error";
}

// Callers pass their own pair of words where "1" and "0" don't fit, such as "Loaded" and "Not
// loaded".
std::string Flag(bool on, const char* yes = "1", const char* no = "0") {
    return on ? yes : no;
}

// The kit keywords: a stem, then the port, 1 or 2 ("KITC1"); each reads
// the port's kit.
using KitReader = std::string (*)(const CalKitPortData& k);
// The stems carry no port digit; KitInfo strips it from the key before the lookup.
constexpr auto kKitKeywords = std::to_array<KeywordRow<KitReader>>({
    {"CALKIT", [](const CalKitPortData& k) { return k.KitName; }},
    {"KITSEX",
     [](const CalKitPortData& k) -> std::string { return k.KitMale ? "Male" : "Female"; }},
    {"KITC",
     [](const CalKitPortData& k) {
         // The four coefficients are written in the order C0, C1, C2, C3, separated by commas.
         return GeneralNumber(k.C0) + "," + GeneralNumber(k.C1) + "," + GeneralNumber(k.C2) + "," +
                GeneralNumber(k.C3);
     }},
    {"KITIND", [](const CalKitPortData& k) { return GeneralNumber(k.ShortL); }},
    {"KITOPENOFF",
     [](const CalKitPortData& k) {
         // The delay and loss fields are cast to float before formatting, as the other kit readers
         // do.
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
         // A fixed leading "201" comes first, then each load-table row as frequency divided by
         // 1e6, Re and Im. For example, a row at 1e9 reads "1000,re,im".
         std::string out = "201";
         for (const StandardTableRow& r : k.LoadTable)
             out += "," + GeneralNumber(r.Freq / 1e6) + "," + GeneralNumber(r.Re) + "," +
                    GeneralNumber(r.Im);
         return out;
     }},
});
// Checked at compile time, so FindKeyword can never have two rows that match one stem.
static_assert(KeywordsDistinct(kKitKeywords), "two kit keyword rows share a stem");

// A kit keyword's answer; nothing for a keyword that is none.
std::optional<std::string> KitInfo(ServerState& st, const std::string& key) {
    // The empty check must come first because back() on an empty key is undefined.
    if (key.empty()) return std::nullopt;
    const char last = key.back();
    if (last != '1' && last != '2') return std::nullopt;
    // "KITC1" splits into stem "KITC" and port digit '1'. The digit minus '0' indexes Port
    // directly, so port 1 reads Port[1].
    const KeywordRow<KitReader>* row = FindKeyword(kKitKeywords, key.substr(0, key.size() - 1));
    if (!row) return std::nullopt;
    return row->handler(st.session.calKit.Port[last - '0']);
}

} // namespace

// The first flag that is set wins, so S21 outranks S11 and S11+S21. 12 Term with the unknown-thru
// flag reads "12 Term (U/T)". No flags set reads "UnCal".
std::string CalTypeName(const CalibrationState& c) {
    if (c.CalS21) return "S21";
    if (c.CalS11) return "S11";
    if (c.CalS11S21) return "S11+S21";
    if (c.Cal12Term && c.CalUnknownThru) return "12 Term (U/T)";
    if (c.Cal12Term) return "12 Term";
    return "UnCal";
}

namespace {

// GetInfo's keywords, each a reader of what it names.
using InfoReader = std::string (*)(ServerState& st);

// An out-of-range index still answers "Error", but it also records why in the refusal.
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
    // The distance is divided by the square root of the effective dielectric. For example, a
    // distance of 10 with a dielectric of 4 gives "5, 4". This answer uses ", " with a space,
    // unlike the others.
    return StrNumber(r.RefPlaneDistance / std::sqrt(double(r.EffDielectric))) + ", " +
           StrNumber(r.EffDielectric);
}

std::string ThruTableInfo(ServerState& st) {
    std::string out = "201";
    // Each row gives its frequency divided by 1e6, then every one of its values in order.
    for (const ThruTableRow& r : st.session.calKit.ThruTable) {
        out += "," + GeneralNumber(r.Freq / 1e6);
        for (float v : r.Values)
            out += "," + GeneralNumber(v);
    }
    return out;
}

std::string FreqPlanInfo(ServerState& st) {
    const SweepPlan& p = st.session.sweepPlan;
    // A swept plan in CW mode reads as the plan it sweeps.
    if (CWPlan(p))
        return GeneralNumber(p.StartFreq) + "," + GeneralNumber(p.NumPoints) + "," +
               GeneralNumber(static_cast<float>(p.Port1Level)) + "," +
               GeneralNumber(static_cast<float>(p.CWTime));
    // A swept plan gives five fields: start, stop, step, points and level. A CW plan gives four:
    // start, points, level and CW time.
    return GeneralNumber(p.StartFreq) + "," + GeneralNumber(p.StopFreq) + "," +
           GeneralNumber(p.StepFreq) + "," + GeneralNumber(p.NumPoints) + "," +
           GeneralNumber(static_cast<float>(p.Port1Level));
}

std::string CalPlanInfo(ServerState& st) {
    const CalibrationState& c = st.session.calibration;
    // These are the Backup plan fields followed by the calibration level, not the sweep plan
    // currently in force.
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
    // A raw identity reply longer than 10 characters is cut to 10.
    return GetModelName(st).substr(0, 10);
}

std::string SerialInfo(ServerState& st) {
    Session& s = st.session;
    // Without an instrument open (after CloseVNA, or an FND or FNDSN that
    // opened none), the serial number read last.
    if (!HasInstrument(st)) {
        const std::int32_t last = st.lastSerialRead;
        // A serial of zero or below means none was ever read, so the call is refused with empty
        // text.
        return last > 0 ? GeneralNumber(last) : RefuseWithoutInstrument(st, "");
    }
    // Read anew; a silent instrument shows "No Response" and gives no serial.
    std::int32_t serial = 0;
    ReadHardwareId(s, st.services, serial, AppFlavour::Server);
    // Only a positive serial is stored, so a later query after CloseVNA still answers it. A zero
    // here answers empty text without any refusal.
    if (serial > 0) st.lastSerialRead = serial;
    return serial > 0 ? GeneralNumber(serial) : std::string{};
}

std::string HardwareSerialInfo(ServerState& st) {
    // Without an instrument the answer is "0", the same text a non-responding link gives.
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st, "0");
    return ReadHardwareSerial(st);
}

std::string ReadyInfo(ServerState& st) {
    // Without an instrument the answer is "E", the letter the ready check gives for an error.
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st, "E");
    return CheckInstrument(st.session);
}

std::string TimeDomainInfo(ServerState& st) {
    const TimeDomainSettings& td = st.session.timeDomain;
    // Optional fields follow their keys. The resistance is added only when the termination is
    // "Res", and beta only when the window is "KaiserB"; for example "…,Res,50,KaiserB,6".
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
// Same compile-time guard as for the kit table, applied to the whole GetInfo keywords.
static_assert(KeywordsDistinct(kInfoKeywords), "two GetInfo rows share a keyword");

} // namespace

std::string GetInfo(ServerState& st, const std::string& para) {
    // Upper-casing makes keywords case-insensitive, so "kitc2" finds stem KITC for port 2. The
    // refusal quotes the text as the caller gave it.
    const std::string key = Upper(para);
    // The exact GetInfo table is searched before the kit stems.
    if (const auto* row = FindKeyword(kInfoKeywords, key)) return row->handler(st);
    if (std::optional<std::string> kit = KitInfo(st, key)) return *kit;
    return Refuse(st, "Error", ArgumentRefused("para", para, "not a keyword of GetInfo"));
}

std::vector<std::string> InfoKeywords() {
    // Only the GetInfo table's keywords are listed; the kit stems with their port digits are not.
    return KeywordList(kInfoKeywords);
}

} // namespace vesk::ops
