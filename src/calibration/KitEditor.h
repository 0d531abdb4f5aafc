#pragma once

#include "calibration/CalibrationStore.h"

namespace vesk {

struct Session;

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
