#pragma once

#include "calibration/CalibrationStore.h"

namespace vesk {

struct Session;

// "Calculate range": the plan from the start and the point count, with the
// time range (also into TdSpan), the distance and the resolution.
void TdrCalculateRange(Session& session);
// "Apply parameters to calibration window": the last calculated plan into
// the calibration window's plan boxes and point list (nothing is applied).
void TdrApplyToCalibration(Session& session);
// "Exit" and the close box: "TDR Opts" shows the button colour again.
void TdrExit(Session& session);

} // namespace vesk
