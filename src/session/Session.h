#pragma once

#include "core/Clock.h"
#include "core/Host.h"

#include <memory>

namespace vesk {

// The records, each declared in its subsystem's state header (the member's
// comment names it). Session.h only declares them: a source includes the
// header of each record it reads, so an edit of a state header rebuilds what
// reads that record, not everything that takes a Session.
struct SweepPlan;           // core/records/SweepState.h
struct SweepControl;        // core/records/SweepState.h
struct CalibrationState;    // core/records/CalState.h
struct ErrorTermSet;        // core/records/CalState.h
struct CalKitPort;          // core/records/CalKitState.h
struct HardwareCorrections; // core/records/CalState.h
struct MeasuredSParams;     // core/records/TraceState.h
struct DisplaySettings;     // core/records/DisplayState.h
struct TraceData;           // core/records/TraceState.h
struct LimitSettings;       // core/records/TraceState.h
struct MarkerSetting;       // core/records/TraceState.h
struct ReferencePlanes;     // core/records/EnhanceState.h
struct ZoConversion;        // core/records/EnhanceState.h
struct EmbeddingNetworks;   // core/records/EnhanceState.h
struct TimeDomainSettings;  // core/records/EnhanceState.h
struct AppPaths;            // core/records/AppState.h
struct InstrumentInfo;      // core/records/AppState.h
struct Form1State;          // core/records/AppState.h
struct UsbLinkState;        // instrument/UsbLink.h
struct SynthesiserTables;   // instrument/PlanState.h
struct DemoState;           // instrument/DemoState.h
struct DemoSelectState;     // instrument/DemoState.h
struct FactoryTables;       // instrument/Levels.h
struct ReceiverFilter;      // instrument/Receivers.h
struct InstrumentEcho;      // instrument/Settings.h
struct MeasureState;        // measure/MeasureState.h
struct CalibrationStore;    // core/records/CalibrationStoreState.h
struct ColourScheme;        // core/records/ColourSchemeState.h
struct GraphState;          // graph/GraphState.h
struct GraphInputState;     // graph/GraphInputState.h
struct SigGenState;         // siggen/SigGenState.h
struct FilesState;          // core/records/FilesState.h
struct SetupState;          // setup/SetupState.h
struct WindowStates;        // session/WindowStates.h
struct SessionRecords;      // session/Session.cpp

// The program's shared state: every record that the subsystems read and
// write, gathered in one object that the composition root owns and passes by
// reference. The records are made and owned in session/Session.cpp, the one
// source that includes every state header; the session hands each out as a
// reference, so `s.files.X` reads as a member where core/records/FilesState.h is
// included. Each subsystem adds its own records as members (and to
// SessionRecords).
struct Session {
    Session(Host& host, Clock& clock);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    // Made before, and given back after, the references to its members.
    std::unique_ptr<SessionRecords> records_;

public:
    Host& host;
    Clock& clock;

    SweepPlan& sweepPlan;
    SweepControl& sweepControl;
    CalibrationState& calibration;
    ErrorTermSet& errorTerms;
    ErrorTermSet& backupTerms; // the calibration before interpolation onto a new plan
    CalKitPort& calKit;
    CalibrationStore& calStore; // the calibration window's measured standards and step flags
    MeasuredSParams& measured;
    DisplaySettings& display;
    TraceData& traces;
    LimitSettings& limits;
    MarkerSetting& markers;
    ReferencePlanes& refPlanes;
    ZoConversion& zo;
    EmbeddingNetworks& embedding;
    TimeDomainSettings& timeDomain;
    ColourScheme& colourScheme;
    GraphState& graph;
    GraphInputState& graphInput; // the graph's drag, edit and marker-window state
    UsbLinkState& usbLink;
    SynthesiserTables& synthesiserTables; // VCO tables, segment table, plan cache
    DemoState& demoState;
    DemoSelectState& demoSelect;
    AppPaths& paths;
    InstrumentInfo& instrumentInfo;
    Form1State& form1;
    WindowStates& windows; // the hidden dialogs' controls
    FactoryTables& factoryTables;
    ReceiverFilter& receiverFilter;
    InstrumentEcho& instrumentEcho;
    HardwareCorrections& hardwareCorrections;
    MeasureState& measure;
    SigGenState& sigGen; // the signal generator and service windows
    FilesState& files;   // the measurement-file windows and compare-data tables
    SetupState& setup;   // the set-up windows' own working data
};

} // namespace vesk
