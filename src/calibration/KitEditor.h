#pragma once

#include "calibration/KitFile.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

struct Session;

// "NewCalKit" ("Cal Kit Editor"): a kit of its own, edited in boxes and
// saved as a kit file; the kit in use is never changed.
struct KitEditorState {
    bool Loaded = false;
    // Text1 name; Text2 open offset and Text11 short offset (mm); Text12 open
    // and Text13 short loss (Gohm/s); Text4..Text7 C0..C3; Text3 L (pH);
    // Text8 thru length (mm), Text9 thru loss (Gohm/s), Text10 loss
    // frequency (GHz) of the ideal thru model.
    std::array<std::string, 14> Text{"",    "New kit", "0.0", "",  "0.0", "0.0", "0.0",
                                     "0.0", "5",       "2.0", "1", "0.0", "0.0", "0.0"};
    int SexOption = 2; // Option1 "Female", Option2 "Male"
    // Check1 load data, Check2 thru data, Check3 "Use ideal Thru model",
    // Check4 short/open data.
    std::array<int, 5> Check{};
    KitFile EditorKit; // the values and the four tables
    bool LoadDataKept = false, ThruDataKept = false, ShortOpenDataKept = false;
    // The last Calculate: (GHz, dB) per row.
    std::vector<std::pair<double, double>> ThruLossPlot;
};

void NewCalKitLoad(Session& session);
void EnsureNewCalKitLoaded(Session& session);
void NewKitClick(Session& session);            // "New Kit"
void LoadExistingKitClick(Session& session);   // "Load Existing Kit"
void SaveKitClick(Session& session);           // "Save Kit"
void CalculateThruLossClick(Session& session); // "Calculate"
// Check1, Check2, Check4 with their new state: unticking forgets the data
// that came with the loaded kit.
void KitEditorCheckClick(Session& session, int box, int value);
// The thru of a matched, lossy, dispersion-free line into the editor's thru
// table; false (after "Thru model error") when the entries make no model.
bool IdealThruModel(Session& session);

} // namespace vesk
