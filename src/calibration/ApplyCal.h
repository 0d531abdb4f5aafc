#pragma once

#include "calibration/CalibrationStore.h"

#include <optional>

namespace vesk {

struct Session;

// The type chosen by the calibration window's option buttons (Option3 S11,
// Option4 S21, Option5 insertable, Option6 S11+S21, Option7 one kit, Option9
// unknown thru); none for any other option number.
std::optional<CalType> SelectedCalType(const Session& session);
// The refusal of the one-kit type when port 1's kit has no thru table.
inline constexpr const char* kNoThruDataText =
    "Cal kit (Port 1/2) does not have calibrated Thru Standard.";

// The option button of a type.
int CalTypeOption(CalType type);

// The calibration window's "Apply Cal": checks that the steps of the chosen
// type were measured, solves the error terms, puts the calibration in force
// (flags, status panels 3 and 4, level), clears the reference planes,
// redraws, logs "Cal complete: ", takes the back-up of the new terms and
// hides the window. While a step runs it only asks that step to abort.
void AppCalClick(Session& session);
// What Apply Cal answers in demo mode: the demonstration's own calibration,
// its default, is the one in force, as the window's note says.
inline constexpr char kDemoApplyCalText[] =
    "This function is not available in demo mode. Using default calibration.\n\nThe "
    "demonstration's calibration stays in force: the simulated steps measured nothing to "
    "solve.";

// Puts what this calibration measured of the transmission standards (thru,
// isolation, the load steps' leakage) into the error terms the solvers start
// from, and chooses the isolation the type uses; the steps themselves never
// touch the calibration in force. Whatever was not measured is no crosstalk.
void StageRawTransmissions(Session& session, CalType type);

} // namespace vesk
