#pragma once

#include <memory>

namespace vesk {

// Each window's record, declared in the header of the subsystem that owns it
// (the member's comment names it). A source includes the header of each
// window record it reads, so an edit of one rebuilds what reads that window,
// not everything that reads another.
struct CalibrationWindowState; // core/records/CalibrationWindowState.h
struct CalKitFormState;        // core/records/CalibrationWindowState.h
struct EnhanceParaState;       // core/records/WindowState.h
struct DisplayParaState;       // core/records/WindowState.h
struct MemoryParaState;        // setup/MemoryParaState.h
struct TdrOptsState;           // core/records/WindowState.h
struct NewLimitsSetState;      // core/records/WindowState.h
struct LimitsSetState;         // core/records/WindowState.h
struct LabelState;             // core/records/WindowState.h
struct MarkersSetState;        // core/records/WindowState.h
struct AdjMarkersState;        // graph/AdjMarkersState.h
struct HardwareInfoState;      // core/records/WindowState.h
struct WindowRecords;          // session/Session.cpp

// The hidden dialogs' controls, one record per window. `Session::windows`; a
// value, so a load can keep a copy to put back: a copy copies every record,
// and its references name its own records.
struct WindowStates {
    WindowStates();
    WindowStates(const WindowStates& other);
    WindowStates& operator=(const WindowStates& other);
    ~WindowStates();

private:
    explicit WindowStates(std::unique_ptr<WindowRecords> records);

    // Made before, and given back after, the references to its members.
    std::unique_ptr<WindowRecords> records_;

public:
    CalibrationWindowState& Calibration;
    CalKitFormState& CalKitForm;
    EnhanceParaState& EnhancePara;
    DisplayParaState& DisplayPara;
    MemoryParaState& MemoryPara;
    TdrOptsState& TDR_Opts;
    NewLimitsSetState& NewLimitsSet;
    LimitsSetState& LimitsSet;
    LabelState& LabelGraphics;
    MarkersSetState& MarkersSet;
    AdjMarkersState& AdjMarkers;
    HardwareInfoState& HardwareInfo;
};

} // namespace vesk
