/*
 * Keeps the "Calibration Kit Parameters" window's boxes and both ports' kits in use in step.
 * CalKitFormLoad fills the boxes from s.calKit and forgets any remembered kit paths.
 * CalKitLoadClick reads a chosen kit file, remembers its path on success and shows its values as
 * ApplyKitFileToPort would leave them. For each port, CalKitApplyClick first applies the
 * remembered file to the kit in use and then lays the boxes over it. Each click first makes sure
 * the form was loaded, so the paths and boxes it reads have been set.
 */
#include "calibration/KitForm.h"

#include "calibration/ApplyCal.h"
#include "calibration/CalWindow.h"
#include "calibration/CalibrationStore.h"
#include "calibration/KitFile.h"
#include "calibration/KitValues.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalibrationWindowState.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <memory>

namespace vesk {

using enum CalKitFormState::TextBox;
using enum CalKitFormState::CheckBox;
using enum CalKitFormState::SexButton;

namespace {

// Turns a one-way offset into its delay in TakeBoxes: 30 mm gives 0.03 / 299792458, about 100 ps.
constexpr double kLightSpeed = 299792458; // m/s
constexpr const char* kKitFilter = "All Files (*.*)|*.*|kit_files(*.kit)|*.kit|";

// The boxes of a port: name, offsets, losses, C0 (then C1..C3), L.
struct PortBoxes {
    // c0 names the first of four boxes; C1 to C3 are reached as c0 + 1 to c0 + 3, so those enum
    // values must stay consecutive.
    CalKitFormState::TextBox name, openOffset, shortOffset, openLoss, shortLoss, c0, l;
    CalKitFormState::CheckBox load, shortOpen;
};
constexpr PortBoxes kBoxes[3] = {
    {},
    {Port1KitBox, Port1OpenOffsetBox, Port1ShortOffsetBox, Port1OpenLossBox, Port1ShortLossBox,
     Port1C0Box, Port1InductanceBox, Port1LoadCheck, Port1ShortOpenCheck},
    {Port2KitBox, Port2OpenOffsetBox, Port2ShortOffsetBox, Port2OpenLossBox, Port2ShortLossBox,
     Port2C0Box, Port2InductanceBox, Port2LoadCheck, Port2ShortOpenCheck}};

std::string& KitPath(Session& s, int port) {
    return port == 1 ? s.calStore.KitPathP1 : s.calStore.KitPathP2;
}

void ShowCoefficients(CalKitFormState& f, const PortBoxes& b, double c0, double c1, double c2,
                      double c3) {
    // The coefficients are shown scaled: C0 in fF, C1 by 1e-27, C2 by 1e-36, C3 by 1e-45, so C0 =
    // 2.5e-14 F reads "25.00". TakeBoxes multiplies back by the same factors.
    f.Text.at(std::size_t(b.c0)) = Format(c0 / 1e-15, "#0.00");
    f.Text.at(std::size_t(b.c0 + 1)) = Format(c1 / 1e-27, "#0.00");
    f.Text.at(std::size_t(b.c0 + 2)) = Format(c2 / 1e-36, "#0.00");
    f.Text.at(std::size_t(b.c0 + 3)) = Format(c3 / 1e-45, "#0.00");
}

// Name, sex, offsets (mm, in the given format) and C0 to C3 of a port.
void ShowCommon(CalKitFormState& f, int port, const std::string& name, bool male, float shortOffset,
                float openOffset, const char* offsetFormat, double c0, double c1, double c2,
                double c3) {
    const PortBoxes& b = kBoxes[port];
    f.Text[b.name] = name;
    if (port == 1)
        f.Port1SexOption = male ? Port1MaleOption : Port1FemaleOption;
    else
        f.Port2SexOption = male ? Port2MaleOption : Port2FemaleOption;
    // Offsets are held in metres and shown in mm: 0.0125 m with "#0.000" reads "12.500".
    f.Text[b.shortOffset] = Format(double(shortOffset) * 1000, offsetFormat);
    f.Text[b.openOffset] = Format(double(openOffset) * 1000, offsetFormat);
    ShowCoefficients(f, b, c0, c1, c2, c3);
}

// A kit as read from its file (or as now in use) in the port's boxes.
void ShowKit(Session& s, int port, const KitFile& k) {
    CalKitFormState& f = s.windows.CalKitForm;
    const PortBoxes& b = kBoxes[port];
    ShowCommon(f, port, k.Name, k.Male, k.ShortOffset, k.OpenOffset, "#0.000", k.C0, k.C1, k.C2,
               k.C3);
    f.Text[b.l] = Format(k.L / 1e-12, "#0.00");
    f.Text[b.shortLoss] = Format(k.ShortLoss, "#0.0");
    f.Text[b.openLoss] = Format(k.OpenLoss, "#0.0");
    f.Check[b.load] = k.LoadData ? 1 : 0;
    f.Check[b.shortOpen] = k.ShortOpenFlagRead && k.ShortOpenData ? 1 : 0;
    if (port == 1) {
        f.Check[ThruCheck] = k.ThruData ? 1 : 0;
        f.Text[ThruLengthBox] = "No data";
        if (k.ThruData) {
            // A scratch kit carries only the thru table to ThruElectricalLengthMm, leaving the kit
            // in use untouched. "No data" stays when the last two thru rows share a frequency.
            auto kits = std::make_unique<CalKitPort>();
            kits->ThruTable = k.Thru;
            if (const auto mm = ThruElectricalLengthMm(*kits))
                f.Text[ThruLengthBox] = Format(*mm, "#0.00");
        }
    }
}

// The kit file read for a port, the values that a short/open block replaces
// already cleared, as ApplyKitFileToPort would leave the port.
KitFile AsApplied(KitFile k) {
    if (k.ShortOpenFlagRead && k.ShortOpenData) {
        // A pair of rows sharing a frequency gives no offset, and the offset read from the file is
        // kept.
        k.ShortOffset = ShortOffsetFromTable(k.ShortTable).value_or(k.ShortOffset);
        k.OpenOffset = OpenOffsetFromTable(k.OpenTable).value_or(k.OpenOffset);
        k.C0 = k.C1 = k.C2 = k.C3 = k.L = k.ShortLoss = k.OpenLoss = 0;
    }
    return k;
}

// The boxes of a port into the kit in use.
void TakeBoxes(Session& s, int port) {
    const CalKitFormState& f = s.windows.CalKitForm;
    const PortBoxes& b = kBoxes[port];
    CalKitPortData& k = s.calKit.Port[std::size_t(port)];
    const auto box = [&](int i) { return Val(f.Text.at(std::size_t(i))); };
    // Ticking the load box sets both flags; unticking clears both, so the port stops using its
    // load table. The loss boxes and the short/open box are not read here: those values stay as
    // ReadRememberedKit or earlier code left them.
    k.LoadDataAvail = k.LoadDataOn = f.Check[b.load] == 1;
    k.KitName = f.Text[b.name];
    k.ShortOffset = float(box(b.shortOffset) / 1000);
    k.ShortDelay = double(k.ShortOffset) / kLightSpeed;
    k.OpenOffset = float(box(b.openOffset) / 1000);
    k.OpenDelay = double(k.OpenOffset) / kLightSpeed;
    k.KitMale =
        port == 1 ? f.Port1SexOption == Port1MaleOption : f.Port2SexOption == Port2MaleOption;
    k.C0 = box(b.c0) * 1e-15;
    k.C1 = box(b.c0 + 1) * 1e-27;
    k.C2 = box(b.c0 + 2) * 1e-36;
    k.C3 = box(b.c0 + 3) * 1e-45;
    k.ShortL = box(b.l) * 1e-12;
}

const char* FailureTitle(int port) {
    return port == 1 ? "Check kit data. P1 Load kit" : "Check kit data. P2 Load kit";
}

// Reads a port's remembered kit file into the kit in use (ReadKitP1/P2).
// The file is read whole into a scratch copy first: a damaged one leaves the
// kit in use as it was and only unticks the port's load box.
void ReadRememberedKit(Session& s, int port) {
    const std::string& path = KitPath(s, port);
    // No file has been chosen since the form was loaded, so the kit in use is left to the boxes
    // alone.
    if (path.empty()) return;
    CalKitFormState& f = s.windows.CalKitForm;
    KitFile k;
    try {
        k = ReadKitFile(path, port == 1 ? ThruBlock::Read : ThruBlock::Skip);
        // ApplyKitFileToPort works on a copy of the port, and the copy replaces the port only once
        // it succeeds.
        auto scratch = std::make_unique<CalKitPortData>(s.calKit.Port[std::size_t(port)]);
        ApplyKitFileToPort(k, *scratch);
        s.calKit.Port[std::size_t(port)] = *scratch;
    } catch (const RuntimeError& e) {
        s.host.MsgBox(e.description, FailureTitle(port), MsgButtons::OK, MsgIcon::Exclamation);
        // Unticking the load box makes the TakeBoxes that follows clear the port's load flags.
        f.Check[kBoxes[port].load] = 0;
        return;
    }
    if (port == 1) {
        CalKitPort& kits = s.calKit;
        // ThruDataOn follows the file, but a file without a thru keeps the earlier thru table.
        kits.ThruDataOn = k.ThruData;
        if (k.ThruData) kits.ThruTable = k.Thru;
        // The one-kit type needs the kit's thru.
        if (!k.ThruData && SelectedCalType(s) == CalType::OneKit)
            CalTypeClick(s, CalTypeOption(CalType::Insertable));
    }
    // Showing the applied values lets TakeBoxes, run next, read them back. The offsets pass
    // through three-decimal mm text, so they come back rounded to the micrometre.
    ShowKit(s, port, AsApplied(k));
}

} // namespace

void CalKitFormLoad(Session& s) {
    CalKitFormState& f = s.windows.CalKitForm;
    s.calStore.KitFormLoaded = true;
    // With the paths forgotten, Apply reads no file until a Load succeeds.
    s.calStore.KitPathP1.clear();
    s.calStore.KitPathP2.clear();
    for (int port : {1, 2}) {
        const CalKitPortData& k = s.calKit.Port[std::size_t(port)];
        const PortBoxes& b = kBoxes[port];
        ShowCommon(f, port, k.KitName, k.KitMale, k.ShortOffset, k.OpenOffset, "#0.00", k.C0, k.C1,
                   k.C2, k.C3);
        f.Check[b.load] = k.LoadDataAvail && k.LoadDataOn ? 1 : 0;
        // The L box is not filled from the kit in use; it only gets "0" when empty, and the loss
        // boxes keep whatever they hold.
        if (f.Text[b.l].empty()) f.Text[b.l] = "0";
    }
    if (f.Text[ThruLengthBox].empty()) f.Text[ThruLengthBox] = "0.00";
}

void EnsureCalKitFormLoaded(Session& s) {
    if (!s.calStore.KitFormLoaded) CalKitFormLoad(s);
}

void CalKitLoadClick(Session& s, int port) {
    EnsureCalKitFormLoaded(s);
    const std::string path =
        s.host.OpenFileDialog("Load cal kit", kKitFilter, 2, s.paths.CalKitDir);
    if (path.empty()) return; // cancelled: nothing changes
    KitFile k;
    try {
        k = ReadKitFile(path, port == 1 ? ThruBlock::Read : ThruBlock::Skip);
        AsApplied(k); // a derivation that cannot be made fails here, not at Apply
    } catch (const RuntimeError& e) {
        s.host.MsgBox(e.description, FailureTitle(port), MsgButtons::OK, MsgIcon::Exclamation);
        s.windows.CalKitForm.Check[kBoxes[port].load] = 0;
        return;
    }
    KitPath(s, port) = path;
    ShowKit(s, port, AsApplied(k));
}

void CalKitApplyClick(Session& s) {
    EnsureCalKitFormLoaded(s);
    CalKitFormState& f = s.windows.CalKitForm;
    ReadRememberedKit(s, 1);
    // This comes after port 1's file, which sets ThruDataOn from its flag: an unticked thru box
    // turns it off even when the file had a thru.
    if (f.Check[ThruCheck] != 1) s.calKit.ThruDataOn = false;
    // The boxes come after the file, so they override its name, offsets, delays, sex, C0 to C3 and
    // L.
    TakeBoxes(s, 1);
    ReadRememberedKit(s, 2);
    TakeBoxes(s, 2);
    s.windows.Calibration.Text[CalibrationWindowState::Port2KitBox] = s.calKit.Port[2].KitName;
    s.windows.Calibration.Text[CalibrationWindowState::Port1KitBox] = s.calKit.Port[1].KitName;
}

} // namespace vesk
