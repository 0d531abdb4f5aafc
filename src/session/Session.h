#pragma once

#include "calibration/CalibrationStore.h"
#include "core/AppState.h"
#include "core/CalState.h"
#include "core/Clock.h"
#include "core/EnhanceState.h"
#include "core/Host.h"
#include "core/SweepState.h"
#include "core/TraceState.h"
#include "core/WindowState.h"
#include "files/FilesState.h"
#include "graph/ColourScheme.h"
#include "graph/GraphInputState.h"
#include "graph/GraphState.h"
#include "instrument/DemoState.h"
#include "instrument/Levels.h"
#include "instrument/PlanState.h"
#include "instrument/Receivers.h"
#include "instrument/Settings.h"
#include "instrument/UsbLink.h"
#include "measure/MeasureState.h"
#include "setup/SetupState.h"
#include "siggen/SigGenState.h"

namespace vesk {

// The hidden dialogs' controls, one record per window, each in the header of
// the subsystem that owns it (core/WindowState.h when several share it).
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

// The program's shared state: every record that the subsystems read and
// write, gathered in one object that the composition root owns and passes by
// reference. Each subsystem adds its own records as members.
struct Session {
    Session(Host& host, Clock& clock) : host(host), clock(clock) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Host& host;
    Clock& clock;

    SweepPlan sweepPlan;
    SweepControl sweepControl;
    CalibrationState calibration;
    ErrorTermSet errorTerms;
    ErrorTermSet backupTerms; // the calibration before interpolation onto a new plan
    CalKitPort calKit;
    CalibrationStore calStore; // the calibration window's measured standards and step flags
    MeasuredSParams measured;
    DisplaySettings display;
    TraceData traces;
    LimitSettings limits;
    MarkerSetting markers;
    ReferencePlanes refPlanes;
    ZoConversion zo;
    EmbeddingNetworks embedding;
    TimeDomainSettings timeDomain;
    ColourScheme colourScheme;
    GraphState graph;
    GraphInputState graphInput; // the graph's drag, edit and marker-window state
    UsbLinkState usbLink;
    SynthesiserTables synthesiserTables; // VCO tables, segment table, plan cache
    DemoState demoState;
    DemoSelectState demoSelect;
    AppPaths paths;
    InstrumentInfo instrumentInfo;
    Form1State form1;
    WindowStates windows; // the hidden dialogs' controls
    FactoryTables factoryTables;
    ReceiverFilter receiverFilter;
    InstrumentEcho instrumentEcho;
    HardwareCorrections hardwareCorrections;
    MeasureState measure;
    SigGenState sigGen; // the signal generator and service windows
    FilesState files;   // the measurement-file windows and compare-data tables
    SetupState setup;   // the set-up windows' own working data
};

} // namespace vesk
