// The cal kits of the two ports: loading, defining and saving them.
#include "automation/ServerOps.h"

#include "app/Defaults.h"
#include "app/StateFiles.h"
#include "calibration/ApplyCal.h"
#include "calibration/CalibrationStore.h"
#include "calibration/KitFile.h"
#include "core/CalibrationWindowNames.h"
#include "core/NumberText.h"
#include "core/records/CalKitState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/saveload/FileErrors.h"
#include "session/WindowStates.h"

#include <cmath>
#include <limits>

namespace vesk::ops {

namespace {

// Used only to turn an offset into a delay, delay = offset / c: an offset of 0.003 m gives about
// 1.0e-11 s.
constexpr double kLightSpeed = 299792458; // m/s

// One line of comma-separated items, as the library writes its kit files:
// texts in double quotes, flags as #TRUE# / #FALSE#.
class KitLine {
public:
    // Each KitLine writes one line into the shared string out. Items are appended in call order,
    // and nothing ends the line until End adds the CR LF, so a line that is never ended runs into
    // the next.
    explicit KitLine(std::string& out) : out_(out) {}
    // Double quotes are taken out of the text first, so a quote inside the name cannot close the
    // item early.
    KitLine& Text(const std::string& t) { return Raw("\"" + WithoutDoubleQuotes(t) + "\""); }
    KitLine& Flag(bool v) { return Raw(v ? "#TRUE#" : "#FALSE#"); }
    KitLine& Single(float v) { return Raw(GeneralNumber(v)); }
    KitLine& Double(double v) { return Raw(GeneralNumber(v)); }
    void End() { out_ += "\r\n"; }

private:
    // A comma goes before every item but the first: started_ is false only until the first item is
    // written.
    KitLine& Raw(const std::string& item) {
        if (started_) out_ += ',';
        out_ += item;
        started_ = true;
        return *this;
    }
    std::string& out_;
    bool started_ = false;
};

// The lines come in a fixed order: name, sex flag, offsets with delays and C0 to C3, ShortL, the
// two losses, the load flag with its rows, the thru flag with its rows, then EOF. Delays are held
// as doubles but written as Singles. Table frequencies are written in MHz, so 1e9 Hz becomes 1000.
std::string StoreKitText(const Session& s, int port) {
    const CalKitPortData& k = s.calKit.Port[port];
    std::string out;
    KitLine(out).Text(k.KitName).End();
    KitLine(out).Flag(k.KitMale).End();
    KitLine(out)
        .Single(k.ShortOffset)
        .Single(static_cast<float>(k.ShortDelay))
        .Single(k.OpenOffset)
        .Single(static_cast<float>(k.OpenDelay))
        .Double(k.C0)
        .Double(k.C1)
        .Double(k.C2)
        .Double(k.C3)
        .End();
    KitLine(out).Double(k.ShortL).End();
    KitLine(out)
        .Single(static_cast<float>(k.ShortLoss))
        .Single(static_cast<float>(k.OpenLoss))
        .End();
    KitLine(out).Flag(k.LoadDataOn).End();
    if (k.LoadDataOn)
        for (const StandardTableRow& r : k.LoadTable)
            KitLine(out).Double(r.Freq / 1e6).Single(r.Re).Single(r.Im).End();
    // Port 2 always writes #FALSE# here, whatever ThruDataOn holds, and so writes no thru rows.
    const bool thru = port == 1 && s.calKit.ThruDataOn;
    KitLine(out).Flag(thru).End();
    if (thru)
        for (const ThruTableRow& r : s.calKit.ThruTable) {
            KitLine line(out);
            line.Double(r.Freq / 1e6);
            for (float v : r.Values)
                line.Single(v);
            line.End();
        }
    out += "EOF\r\n";
    return out;
}

} // namespace

// A FileName of "?" only opens the kit window and needs an instrument. Any port but 1 means port
// 2, so 0 or 3 set port 2. Only port 1 reads the file's thru block; port 2 skips it.
std::string SelectKit(ServerState& st, const std::string& FileName, std::int16_t port) {
    Session& s = st.session;
    if (FileName == "?") {
        if (!HasInstrument(st)) return RefuseWithoutInstrument(st);
        st.ShowWindow(kCalKitForm);
        return "OK";
    }
    const int p = port == 1 ? 1 : 2;
    try {
        // The whole file is read and checked before the kit in use changes.
        const KitFile kit =
            ReadKitFile(FileName, p == 1 ? ThruBlock::Read : ThruBlock::Skip, st.ReadStop());
        // The changes are made on a copy. A RuntimeError from the read leaves s.calKit as it was.
        CalKitPortData next = s.calKit.Port[p];
        next.KitName = kit.Name;
        next.KitMale = kit.Male;
        // The load and short/open flags are cleared before the file is applied, so nothing from
        // the previous kit survives. LoadDataAvail is then taken from the file.
        next.LoadDataAvail = next.LoadDataOn = false;
        next.ShortOpenDataOn = false;
        ApplyKitFileToPort(kit, next);
        next.LoadDataAvail = kit.LoadData;
        s.calKit.Port[p] = next;
        if (p == 1) {
            // The thru table is replaced only when the file has thru data; otherwise the old table
            // stays, with ThruDataOn false.
            s.calKit.ThruDataOn = kit.ThruData;
            if (kit.ThruData) s.calKit.ThruTable = kit.Thru;
            // Without thru data the one-kit type cannot be chosen.
            if (!kit.ThruData && SelectedCalType(s) == CalType::OneKit)
                s.windows.Calibration.CalTypeOption = CalTypeOption(CalType::Insertable);
        }
        ShowCalKitSettings(s);
        return "OK";
    } catch (const RuntimeError& e) {
        return Refuse(st, "Error", FileRefused(FileName, e.description));
    }
}

// v holds nine values in kNames order: two offsets in mm, C0 to C3, ShortL in units of 1e-12, and
// the two losses.
std::string SetKit(ServerState& st, const std::string& name, const std::string& Ksex,
                   const Variant* v, std::int16_t port, const Variant& MData,
                   const std::string& FileName, const Variant& TData,
                   const std::string& FileName2) {
    Session& s = st.session;
    static constexpr const char* kNames[9] = {"Koff", "Koff2",  "CF0",      "CF1",     "CF2",
                                              "CF3",  "ShortL", "OffLoss1", "OffLoss2"};
    // The file being read when a run-time error comes (a conversion's names
    // its argument).
    const std::string* file = nullptr;
    // Offsets in mm, kept in m as Singles.
    auto metres = [&](int i) {
        // Millimetres become metres, so 25 becomes 0.025. A finite value too large for a float is
        // refused here because the cast would make it infinite. A value that is not finite passes
        // through and is refused with the others below.
        const double m = NumberArgument<double>(kNames[i], v[i]) / 1000;
        if (std::isfinite(m) && std::fabs(m) > std::numeric_limits<float>::max())
            throw RuntimeError(ErrorNumber::Overflow, "VeskControl2",
                               ArgumentRefused(kNames[i], v[i],
                                               "outside -3.402823E+41 to 3.402823E+41 mm, a "
                                               "32-bit float of metres (Overflow)"));
        return static_cast<float>(m);
    };
    auto number = [&](int i) { return NumberArgument<double>(kNames[i], v[i]); };
    try {
        // Everything is converted and read first; the kit changes only when
        // all of it succeeded.
        const int p = port == 1 ? 1 : 2;
        CalKitPortData next = s.calKit.Port[p];
        const float shortOffset = metres(0), openOffset = metres(1);
        const double c0 = number(2), c1 = number(3), c2 = number(4), c3 = number(5);
        // A ShortL of 5 is kept as 5e-12.
        const double shortL = number(6) * 1e-12;
        const float shortLoss = NumberArgument<float>(kNames[7], v[7]),
                    openLoss = NumberArgument<float>(kNames[8], v[8]);
        // A standard's value that is not finite makes every calibration with it void.
        const double kept[9] = {double(shortOffset), double(openOffset), c0, c1, c2, c3, shortL,
                                double(shortLoss),   double(openLoss)};
        // This runs before any file is read, so a non-finite value refuses the call with the kit
        // unchanged.
        for (int i = 0; i < 9; ++i)
            if (!std::isfinite(kept[i]))
                return Refuse(st, "Error", ArgumentRefused(kNames[i], v[i], kNotFinite));
        const bool loadData = BoolArgument("MData", MData);
        const bool thruData = p == 1 && BoolArgument("TData", TData);
        // Text after a file's 201 rows (an "EOF" line) is passed over, and
        // the answer's reason names it.
        std::string loadAfter, thruAfter;
        // file points at the name being read, so the catch below can name that file; it is cleared
        // afterwards so that later errors name none.
        file = &FileName;
        if (loadData)
            next.LoadTable = ReadLoadDataFileNamingFaults(FileName, st.ReadStop(), &loadAfter);
        ThruTable thru{};
        file = &FileName2;
        if (thruData) thru = ReadThruDataFileNamingFaults(FileName2, st.ReadStop(), &thruAfter);
        file = nullptr;

        // On port 1 the load flags are cleared and set again only with load data. On port 2 they
        // keep their old values unless load data is given.
        if (p == 1) next.LoadDataOn = next.LoadDataAvail = false;
        if (loadData) next.LoadDataOn = next.LoadDataAvail = true;
        next.KitName = WithoutDoubleQuotes(name);
        next.KitMale = Upper(Ksex) == "MALE";
        next.ShortOffset = shortOffset;
        // ShortDelay and OpenDelay are derived from the offsets in metres; they are not taken as
        // arguments.
        next.ShortDelay = static_cast<float>(shortOffset / kLightSpeed);
        next.OpenOffset = openOffset;
        next.OpenDelay = static_cast<float>(openOffset / kLightSpeed);
        next.C0 = c0;
        next.C1 = c1;
        next.C2 = c2;
        next.C3 = c3;
        next.ShortL = shortL;
        next.ShortLoss = shortLoss;
        next.OpenLoss = openLoss;
        s.calKit.Port[p] = next;
        // Without thru data, ThruDataOn and the table are left as they were, not cleared.
        if (thruData) {
            s.calKit.ThruDataOn = true;
            s.calKit.ThruTable = thru;
        }
        s.windows.Calibration.Text[p == 1 ? CalibrationWindowState::Port1KitBox
                                          : CalibrationWindowState::Port2KitBox] = next.KitName;
        // For example, "a.txt: <text>; b.txt: <text>". The kit is already set, so the answer stays
        // "OK", with the reason recorded by Refuse.
        std::string passedOver;
        if (!loadAfter.empty()) passedOver = ShownFileName(FileName) + ": " + loadAfter;
        if (!thruAfter.empty())
            passedOver +=
                (passedOver.empty() ? "" : "; ") + ShownFileName(FileName2) + ": " + thruAfter;
        if (!passedOver.empty()) return Refuse(st, "OK", "the kit is set; " + passedOver);
        return "OK";
    } catch (const RuntimeError& e) {
        return Refuse(st, "Error", file ? FileRefused(*file, e.description) : e.description);
    }
}

// Any port but 1 saves port 2. WriteFileReplacing returns an empty string on success. A failure is
// thrown as a PathFileAccess error naming the file, rather than returned as a refusal.
std::string SaveKit(ServerState& st, const Variant& FileName, std::int16_t port) {
    const std::string name = FileName.ToText();
    // A stop ends a wait for another program's save of the file (error 18).
    const std::string failure =
        WriteFileReplacing(name, StoreKitText(st.session, port == 1 ? 1 : 2), st.ReadStop());
    if (!failure.empty())
        throw RuntimeError(ErrorNumber::PathFileAccess, "SaveKit",
                           FileRefused(name, failure, "save"));
    return "OK";
}

} // namespace vesk::ops
