/*
 * Runs the cal kit editor on session.calStore.KitEditor: its text boxes, check boxes, sex option
 * and EditorKit, the kit being built. The load fills the boxes from the port-1 kit. Loading an
 * existing kit reads a kit file into EditorKit and marks, through the Kept flags, which data came
 * with it. Saving asks for data files only for ticked boxes whose data is not kept, models an
 * ideal thru if asked, converts the box texts back to SI units and writes the kit file. The boxes
 * show offsets in mm, C0 in fF, C1 to C3 scaled by 1e-27, 1e-36 and 1e-45, and the inductance in
 * pH.
 */
#include "calibration/KitEditor.h"

#include "calibration/CalibrationStore.h"
#include "calibration/KitFile.h"
#include "core/Complex.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "session/Session.h"

#include <cmath>

namespace vesk {

using enum KitEditorState::TextBox;
using enum KitEditorState::CheckBox;
using enum KitEditorState::SexButton;

namespace {

constexpr double kLightSpeed = 299792458; // m/s
constexpr const char* kKitFilter = "All Files (*.*)|*.*|kit_files(*.kit)|*.kit|";
constexpr const char* kDatFilter = "All Files (*.*)|*.*|dat_files(*.dat)|*.dat|";
constexpr const char* kTitle = "Cal Kit Editor";

KitEditorState& Ed(Session& s) {
    return s.calStore.KitEditor;
}

// The model's rows: 300 kHz to 6000.3 MHz in 30 MHz steps (Hz).
double ModelFreq(int row) {
    return 300000 + row * 30000000.0;
}

// A standard data file into a table; false after the failure was shown, or
// when the dialog was cancelled.
template <class Table, class Reader>
bool ReadDat(Session& s, Table& table, Reader read, const char* title) {
    const std::string path = s.host.OpenFileDialog(title, kDatFilter, 2, s.paths.UserDataDir);
    if (path.empty()) return false;
    try {
        // The table is assigned only when the read succeeds, so a failed read leaves it as it was.
        table = read(path, {});
        return true;
    } catch (const RuntimeError& e) {
        s.host.MsgBox(e.description, title, MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
}

// Only Yes goes on; No stops the caller.
bool Continue(Session& s, const char* question) {
    return s.host.MsgBox(question, "Load data", MsgButtons::YesNo, MsgIcon::None) == MsgResult::Yes;
}

bool Prompt(Session& s, const char* text) {
    return s.host.MsgBox(text, "Save Kit", MsgButtons::OKCancel, MsgIcon::None) == MsgResult::OK;
}

} // namespace

void NewCalKitLoad(Session& s) {
    KitEditorState& e = Ed(s);
    e.Loaded = true;
    e.Text[NameBox] = "New kit";
    e.SexOption = MaleOption;
    e.Check[LoadDataCheck] = e.Check[ThruDataCheck] = 0;
    e.LoadDataKept = e.ThruDataKept = false;
    const CalKitPortData& k = s.calKit.Port[1];
    // For example, a 0.012 m open offset shows as "12.00" and a C0 of 5e-15 F as "5.00".
    e.Text[OpenOffsetBox] = Format(double(k.OpenOffset) * 1000, "#0.00");
    e.Text[C0Box] = Format(k.C0 / 1e-15, "#0.00");
    e.Text[C1Box] = Format(k.C1 / 1e-27, "#0.00");
    e.Text[C2Box] = Format(k.C2 / 1e-36, "#0.00");
    e.Text[C3Box] = Format(k.C3 / 1e-45, "#0.00");
}

void EnsureNewCalKitLoaded(Session& s) {
    if (!Ed(s).Loaded) NewCalKitLoad(s);
}

void NewKitClick(Session& s) {
    EnsureNewCalKitLoaded(s);
    KitEditorState& e = Ed(s);
    e.Text[NameBox] = "New kit";
    e.SexOption = MaleOption;
    // Going through KitEditorCheckClick clears the Kept flags as well. The short/open and
    // ideal-thru boxes and EditorKit's tables are not touched.
    KitEditorCheckClick(s, LoadDataCheck, 0);
    KitEditorCheckClick(s, ThruDataCheck, 0);
    for (KitEditorState::TextBox i : {OpenOffsetBox, C0Box, C1Box, C2Box, C3Box, ShortOffsetBox,
                                      OpenLossBox, ShortLossBox, InductanceBox})
        e.Text[i] = "0.0";
}

void KitEditorCheckClick(Session& s, int box, int value) {
    KitEditorState& e = Ed(s);
    // at() throws std::out_of_range for a box number outside the array.
    e.Check.at(std::size_t(box)) = value;
    // Ticking keeps the Kept flag. Unticking clears it, so ticking the box again makes the save
    // ask for a new file.
    if (value == 1) return;
    if (box == LoadDataCheck) e.LoadDataKept = false;
    if (box == ThruDataCheck) e.ThruDataKept = false;
    if (box == ShortOpenDataCheck) e.ShortOpenDataKept = false;
}

void LoadExistingKitClick(Session& s) {
    EnsureNewCalKitLoaded(s);
    const std::string path = s.host.OpenFileDialog(kTitle, kKitFilter, 2, s.paths.CalKitDir);
    if (path.empty()) return;
    // Read whole into a scratch copy: a damaged file leaves the editor as it was.
    KitFile k;
    try {
        k = ReadKitFile(path);
    } catch (const RuntimeError& err) {
        s.host.MsgBox(err.description, "Check kit data. P1 Load kit", MsgButtons::OK,
                      MsgIcon::Exclamation);
        return;
    }
    KitEditorState& e = Ed(s);
    // For a kit with short/open data, the capacitances and inductance are zeroed; the short/open
    // tables take their place, as ApplyKitFileToPort does for a port.
    const bool shortOpen = k.ShortOpenFlagRead && k.ShortOpenData;
    if (shortOpen) k.C0 = k.C1 = k.C2 = k.C3 = k.L = 0;
    e.EditorKit = k;
    e.Check[LoadDataCheck] = k.LoadData ? 1 : 0;
    e.Check[ThruDataCheck] = k.ThruData ? 1 : 0;
    e.Check[ShortOpenDataCheck] = shortOpen ? 1 : 0;
    e.LoadDataKept = k.LoadData;
    e.ThruDataKept = k.ThruData;
    e.ShortOpenDataKept = shortOpen;
    e.Text[NameBox] = k.Name;
    e.SexOption = k.Male ? MaleOption : FemaleOption;
    e.Text[ShortOffsetBox] = Format(double(k.ShortOffset) * 1000, "#0.000");
    e.Text[OpenOffsetBox] = Format(double(k.OpenOffset) * 1000, "#0.000");
    e.Text[C0Box] = Format(k.C0 / 1e-15, "#0.00");
    e.Text[C1Box] = Format(k.C1 / 1e-27, "#0.00");
    e.Text[C2Box] = Format(k.C2 / 1e-36, "#0.00");
    e.Text[C3Box] = Format(k.C3 / 1e-45, "#0.00");
    e.Text[InductanceBox] = Format(k.L / 1e-12, "#0.00");
    e.Text[ShortLossBox] = Format(k.ShortLoss, "#0.0");
    e.Text[OpenLossBox] = Format(k.OpenLoss, "#0.0");
    // The first matching case wins, and the short/open flag counts only together with both load
    // and thru. A kit with short/open data alone gets no note.
    const char* note = nullptr;
    if (k.ThruData && k.LoadData && shortOpen)
        note = "This kit has Short/Open, Load and Thru data. If the new kit is to have different "
               "data, uncheck and then re-check the data boxes, else leave boxes unchecked.";
    else if (k.ThruData && k.LoadData)
        note = "This kit has Load and Thru data. If the new kit is to have different data, "
               "uncheck and then re-check the data boxes, else leave boxes unchecked.";
    else if (k.ThruData)
        note = "This kit has Thru data. If the new kit is to have different data, uncheck and "
               "then re-check the thru data box, else leave box unchecked.";
    else if (k.LoadData)
        note = "This kit has Load data. If the new kit is to have different data, uncheck and "
               "then re-check the load data box, else leave box unchecked.";
    if (note) s.host.MsgBox(note, kTitle, MsgButtons::OK, MsgIcon::Information);
}

bool IdealThruModel(Session& s) {
    KitEditorState& e = Ed(s);
    const double length = Val(e.Text[ThruLengthBox]) / 1000;               // m
    const double f0 = Val(e.Text[LossFreqBox]) * 1e9;                      // Hz
    const double t = length / kLightSpeed;                                 // s
    // The box takes a loss figure that is turned into dB at f0. With t the line's delay, 1e9 ×
    // 4.3429 × t / 50 converts it to decibels.
    const double loss0 = Val(e.Text[ThruLossBox]) * 1e9 * 4.3429 * t / 50; // dB at f0
    // The test also catches a negative or NaN frequency, which plain equality with zero would
    // miss.
    if (!(f0 > 0)) {
        s.host.MsgBox("Division by zero", "Thru model error", MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    for (int i = 0; i < kStandardTableRows; ++i) {
        ThruTableRow& r = e.EditorKit.Thru[std::size_t(i)];
        const double f = ModelFreq(i);
        // The loss grows with √(f/f0). For example, 1 dB at f0 = 1 GHz becomes −2 dB at 4 GHz, a
        // magnitude of 10^(−0.1) ≈ 0.794.
        const double lossDb = -loss0 * std::sqrt(f / f0);
        r.Freq = f;
        r.Values = {};
        float re, im;
        PolarToRect(std::pow(10.0, lossDb / 20), -2 * 3.1415927 * f * t, re, im);
        // Values hold S11, S21, S12 and S22 as real and imaginary pairs, so only S21 and S12 are
        // set. The zeroed S11 and S22 make the line matched.
        r.Values[2] = r.Values[4] = re;
        r.Values[3] = r.Values[5] = im;
    }
    return true;
}

void CalculateThruLossClick(Session& s) {
    KitEditorState& e = Ed(s);
    e.ThruLossPlot.clear();
    const double t = Val(e.Text[ThruLengthBox]) / 1000 / kLightSpeed;
    const double f0 = Val(e.Text[LossFreqBox]) * 1e9;
    // 20·log10(e^(−k√(f/f0))) = −8.686·k·√(f/f0). Dividing by 100 here therefore gives the same dB
    // as IdealThruModel's 4.3429/50. The plot's x axis is in GHz.
    const double k = Val(e.Text[ThruLossBox]) * 1e9 * t / 100;
    // Unlike IdealThruModel, no message is shown; the plot, already cleared, stays empty.
    if (!(f0 > 0)) return; // no loss frequency: nothing to plot
    for (int i = 0; i < kStandardTableRows; ++i) {
        const double f = ModelFreq(i);
        double x = std::exp(-k * std::sqrt(f / f0));
        e.ThruLossPlot.emplace_back(f / 1e9, 20 * Log10Floor(x));
    }
}

// Data is gathered in order: load file, thru file, ideal thru, then short and open files. With
// both thru boxes ticked, the ideal model overwrites the table read from file. Cancelling any
// prompt ends the save with nothing written. A failed read unticks its box and asks whether to go
// on.
void SaveKitClick(Session& s) {
    EnsureNewCalKitLoaded(s);
    KitEditorState& e = Ed(s);
    KitFile& k = e.EditorKit;
    if (e.Check[LoadDataCheck] == 1 && !e.LoadDataKept) {
        if (!Prompt(s, "Select file holding Match Load data")) return;
        if (!ReadDat(s, k.LoadTable, ReadStandardDataFile, "P1 Load Cal")) {
            KitEditorCheckClick(s, LoadDataCheck, 0);
            if (!Continue(s, "Error reading Load data. Continue?")) return;
        }
    }
    if (e.Check[ThruDataCheck] == 1 && !e.ThruDataKept) {
        if (!Prompt(s, "Select file holding Thru Standard data")) return;
        if (!ReadDat(s, k.Thru, ReadThruDataFile, "P1 Load Cal")) {
            KitEditorCheckClick(s, ThruDataCheck, 0);
            if (!Continue(s, "Error reading Thru data. Continue?")) return;
        }
    }
    // IdealThruModel has already shown its message by the time this branch runs.
    if (e.Check[IdealThruCheck] == 1 && !IdealThruModel(s)) {
        e.Check[IdealThruCheck] = 0;
        e.ThruDataKept = false;
        if (!Continue(s, "Error computing Thru data. Continue?")) return;
    }
    if (e.Check[ShortOpenDataCheck] == 1 && !e.ShortOpenDataKept) {
        if (!Prompt(s, "Select file holding Short Standard data")) return;
        if (!ReadDat(s, k.ShortTable, ReadStandardDataFile, "P1 Short Cal")) {
            KitEditorCheckClick(s, ShortOpenDataCheck, 0);
            if (!Continue(s, "Error reading Short data. Continue?")) return;
        }
        if (!Prompt(s, "Now select file holding Open Standard data")) return;
        if (!ReadDat(s, k.OpenTable, ReadStandardDataFile, "P1 Open Cal")) {
            KitEditorCheckClick(s, ShortOpenDataCheck, 0);
            if (!Continue(s, "Error reading Open data. Continue?")) return;
        }
    }
    // The conversion reverses the load's scaling: "5.00" in C0 becomes 5e-15 F.
    k.C0 = Val(e.Text[C0Box]) * 1e-15;
    k.C1 = Val(e.Text[C1Box]) * 1e-27;
    k.C2 = Val(e.Text[C2Box]) * 1e-36;
    k.C3 = Val(e.Text[C3Box]) * 1e-45;
    k.ShortOffset = float(Val(e.Text[ShortOffsetBox]) / 1000);
    // The delay is the offset over the speed of light; 10 mm gives about 33.4 ps.
    k.ShortDelay = double(k.ShortOffset) / kLightSpeed;
    k.L = Val(e.Text[InductanceBox]) * 1e-12;
    k.OpenOffset = float(Val(e.Text[OpenOffsetBox]) / 1000);
    k.OpenDelay = double(k.OpenOffset) / kLightSpeed;
    k.OpenLoss = Val(e.Text[OpenLossBox]);
    k.ShortLoss = Val(e.Text[ShortLossBox]);

    const std::string path =
        s.host.SaveFileDialog(kTitle, kKitFilter, 2, s.paths.CalKitDir, e.Text[NameBox] + ".kit");
    if (path.empty()) return;
    // The flags are set on the copy that is written, so EditorKit keeps the flags it was loaded
    // with.
    KitFile out = k;
    out.Name = e.Text[NameBox];
    out.Male = e.SexOption != FemaleOption;
    out.LoadData = e.Check[LoadDataCheck] == 1;
    // Either thru box marks the kit as carrying thru data.
    out.ThruData = e.Check[ThruDataCheck] == 1 || e.Check[IdealThruCheck] == 1;
    // Every kit this editor writes carries a short/open flag.
    out.ShortOpenFlagRead = true;
    out.ShortOpenData = e.Check[ShortOpenDataCheck] == 1;
    try {
        WriteKitFile(path, out);
    } catch (const RuntimeError& err) {
        // A failed write is only shown. EditorKit already holds the values taken from the boxes.
        s.host.MsgBox(err.description, "Load Cal", MsgButtons::OK, MsgIcon::Exclamation);
    }
}

} // namespace vesk
