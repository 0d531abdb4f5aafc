#pragma once

// The front panel of the main window: START and STOP, the trigger row, the
// display row, Average and Smooth and the six timers. Each handler works on
// the session's records; the window shows them. The graph's mouse and keys
// reach their work through graph/ui/GraphInput.h.

#include <cstdint>

namespace vesk {

struct Session;
class AppServices;

void StartMeasurement_Click(Session& session, AppServices& services);
// Also called by the loops when the instrument stops answering.
void StopMeasurement_Click(Session& session);

// Trigger-mode buttons: TriggerMode 0 Auto, 1 +Ext, 2 -Ext, 4 Manual.
void TriggerModeButton_Click(Session& session, AppServices& services, std::int16_t mode);
void TrigButton_Click(Session& session, AppServices& services);
void UpdateTrigButtons(Session& session);

void DataButton_Click(Session& session, AppServices& services);
void DataMemButton_Click(Session& session, AppServices& services);
void MemMathButton_Click(Session& session, AppServices& services);
void UpdateDisplayButtons(Session& session);

void AverButton_Click(Session& session, AppServices& services);
void SmoothButton_Click(Session& session, AppServices& services);

// Timer ticks.
void Timer1_Timer(Session& session);
void Timer2_Timer(Session& session);
void Timer3_Timer(Session& session);
void Timer4_Timer(Session& session);
void Timer5_Timer(Session& session);
void Timer6_Timer(Session& session);

// The calibration status text for panel 3 from the calibration flags, the
// last set flag winning: "UNCAL", "S21 Cal", "S11 Cal", "12 Term Cal (U/T)",
// "12 Term Cal", "S11+S21 Cal", with "?" when the terms were interpolated.
void RestoreCalStatusPanel(Session& session);

// The back colour of a command button, by control name. The Average and
// Smooth buttons show their switches (AverageOff, SmoothingOn), so whoever
// changes those recolours them.
std::int32_t ButtonColour(const Session& session, const char* button);
void SetButtonColour(Session& session, const char* button, bool highlighted);

} // namespace vesk
