#pragma once

#include <string>

namespace vesk {

struct Session;

// The calibration window ("Calibration") as procedures on the session's
// records: the window record (texts, check boxes, type option, point list)
// and the calibration store's controls (captions, enabled states, colours).
// Setting an option or a check box from code runs the same procedure as a
// click.

// PntsCombo's entry `index` of kSweepPoints (core/records/SweepState.h).
std::string SweepPointsEntry(int index);
// The entry of a point count; -1 when the list has none.
int SweepPointsIndex(int points);

// The window's load: runs once, on the first access to the window.
void CalibrationLoad(Session& session);
void EnsureCalibrationLoaded(Session& session);

// The window as the user opens it: loaded, its progress bar empty (what a
// plan upload or an earlier step left in it is over).
void OpenCalibration(Session& session);
// What the window says, beside its step buttons, of the steps in demo mode;
// "" outside demo mode.
std::string DemoStepsNote(const Session& session);

// Option1 "MHz", Option2 "kHz", Option8 "GHz".
void UnitOptionClick(Session& session, int option);
// Option3 to Option7 and Option9: select the type and reset the steps. The
// one-kit type without the kit's characterised thru is refused, saying what
// to choose instead, and selects the insertable type.
void CalTypeClick(Session& session, int option);
// The check boxes with their new state (0 or 1).
void Check1Click(Session& session, int value); // "Centre/Span format"
void Check2Click(Session& session, int value); // "CW mode"
void Check3Click(Session& session, int value); // "Enhanced isolation"

void ResetCalStepButtons(Session& session);
void SetCalButtons(Session& session);
void UpdateCalFreqParameters(Session& session);
void DelCal(Session& session);
bool TestAbortCal(const Session& session);
// Close and the close box: the window hides, "Sweep and Calibration" shows
// the button colour again.
void CloseCalibration(Session& session);

// "Apply" of the plan (Command1).
void PlanApplyClick(Session& session);

// The step buttons M_Cal, S_Cal, O_Cal, Iso_Cal and Thru_Cal.
enum class CalStep { Load, Short, Open, Isolation, Through };
void StepClick(Session& session, CalStep step);

// The step windows' buttons (1 or 2) and close buttons; a close answers
// whether the window may hide (false: the user chose to stay).
void MatchCalClick(Session& session, int button);
bool MatchCalClose(Session& session);
void ShortCalClick(Session& session, int button);
bool ShortCalClose(Session& session);
void OpenCalClick(Session& session, int button);
bool OpenCalClose(Session& session);
void ThruCalFormMeasure(Session& session);

} // namespace vesk
