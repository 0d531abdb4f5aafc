// The session's records, made and owned here: the one source that includes
// every state header, so that a source that takes a Session includes only
// the headers of the records it reads.

#include "session/Session.h"

#include "calibration/CalibrationStore.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "graph/AdjMarkersState.h"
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
#include "session/WindowStates.h"
#include "setup/MemoryParaState.h"
#include "setup/SetupState.h"
#include "siggen/SigGenState.h"

#include <utility>

namespace vesk {

// Holds every window record by value and is defined only in this source. The WindowStates
// references point into one heap-allocated instance, and only this file needs the complete type of
// each record.
struct WindowRecords {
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

// Members are initialised in the order they are declared in the header. records_ comes before the
// references, so it is already filled when each reference binds to records_->X. Declaring a
// reference above records_ would dereference a null pointer.
WindowStates::WindowStates(std::unique_ptr<WindowRecords> records)
    : records_(std::move(records)), Calibration(records_->Calibration),
      CalKitForm(records_->CalKitForm), EnhancePara(records_->EnhancePara),
      DisplayPara(records_->DisplayPara), MemoryPara(records_->MemoryPara),
      TDR_Opts(records_->TDR_Opts), NewLimitsSet(records_->NewLimitsSet),
      LimitsSet(records_->LimitsSet), LabelGraphics(records_->LabelGraphics),
      MarkersSet(records_->MarkersSet), AdjMarkers(records_->AdjMarkers),
      HardwareInfo(records_->HardwareInfo) {}

// Value-initialises a fresh set of window records and hands them to the private constructor.
WindowStates::WindowStates() : WindowStates(std::make_unique<WindowRecords>()) {}

// Copies other's records into a new WindowRecords. The copy's references then bind to its own
// records, so changing the copy leaves other as it was.
WindowStates::WindowStates(const WindowStates& other)
    : WindowStates(std::make_unique<WindowRecords>(*other.records_)) {}

// The references keep naming this object's own records; only their values
// change.
WindowStates& WindowStates::operator=(const WindowStates& other) {
    *records_ = *other.records_;
    return *this;
}

// Defaulted here because WindowRecords is complete in this file, and the unique_ptr's deleter
// needs the complete type. A defaulted destructor in the header would fail to compile where
// WindowRecords is only forward-declared.
WindowStates::~WindowStates() = default;

// The backing store for every Session reference member. The members are built in declaration order
// and destroyed in reverse order.
struct SessionRecords {
    SweepPlan sweepPlan;
    SweepControl sweepControl;
    CalibrationState calibration;
    ErrorTermSet errorTerms;
    ErrorTermSet backupTerms;
    CalKitPort calKit;
    CalibrationStore calStore;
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
    GraphInputState graphInput;
    UsbLinkState usbLink;
    SynthesiserTables synthesiserTables;
    DemoState demoState;
    DemoSelectState demoSelect;
    AppPaths paths;
    InstrumentInfo instrumentInfo;
    Form1State form1;
    // A WindowStates held by value, whose default constructor allocates its own WindowRecords, so
    // the window records live on a second heap block.
    WindowStates windows;
    FactoryTables factoryTables;
    ReceiverFilter receiverFilter;
    InstrumentEcho instrumentEcho;
    HardwareCorrections hardwareCorrections;
    MeasureState measure;
    SigGenState sigGen;
    FilesState files;
    SetupState setup;
};

// records_ is declared before every reference in Session, so it is built first and each reference
// binds to a constructed member. host and clock are the caller's objects and must outlive the
// session.
Session::Session(Host& host, Clock& clock)
    : records_(std::make_unique<SessionRecords>()), host(host), clock(clock),
      sweepPlan(records_->sweepPlan), sweepControl(records_->sweepControl),
      calibration(records_->calibration), errorTerms(records_->errorTerms),
      backupTerms(records_->backupTerms), calKit(records_->calKit), calStore(records_->calStore),
      measured(records_->measured), display(records_->display), traces(records_->traces),
      limits(records_->limits), markers(records_->markers), refPlanes(records_->refPlanes),
      zo(records_->zo), embedding(records_->embedding), timeDomain(records_->timeDomain),
      colourScheme(records_->colourScheme), graph(records_->graph),
      graphInput(records_->graphInput), usbLink(records_->usbLink),
      synthesiserTables(records_->synthesiserTables), demoState(records_->demoState),
      demoSelect(records_->demoSelect), paths(records_->paths),
      instrumentInfo(records_->instrumentInfo), form1(records_->form1), windows(records_->windows),
      factoryTables(records_->factoryTables), receiverFilter(records_->receiverFilter),
      instrumentEcho(records_->instrumentEcho), hardwareCorrections(records_->hardwareCorrections),
      measure(records_->measure), sigGen(records_->sigGen), files(records_->files),
      setup(records_->setup) {}

// Defaulted here for the same reason as the WindowStates destructor: SessionRecords is complete
// only in this source.
Session::~Session() = default;

} // namespace vesk
