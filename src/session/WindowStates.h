#pragma once

#include "core/WindowState.h"
#include "graph/AdjMarkersState.h"
#include "setup/MemoryParaState.h"

namespace vesk {

// The hidden dialogs' controls, one record per window, each in the header of
// the subsystem that owns it (core/WindowState.h when several share it).
// `Session::windows`; a value, so a load can keep a copy to put back.
struct WindowStates {
    CalibrationWindowState Calibration;
    CalKitFormState CalKitForm;
    EnhanceParaState EnhancePara;
    DisplayParaState DisplayPara;
    MemoryParaState MemoryPara;
    TdrOptsState TDR_Opts;
    NewLimitsSetState NewLimitsSet;
    LimitsSetState LimitsSet;
    LabelState LabelGraphics;
    MarkersSetState MarkersSet;
    AdjMarkersState AdjMarkers;
    HardwareInfoState HardwareInfo;
};

} // namespace vesk
