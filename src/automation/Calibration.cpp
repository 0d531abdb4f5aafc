// Remote calibration and the calibration files.
#include "automation/ServerOps.h"

#include "app/StateFiles.h"
#include "automation/CalTypeNames.h"
#include "calibration/ApplyCal.h"
#include "calibration/CalBackup.h"
#include "calibration/CalibrationStore.h"
#include "calibration/Solvers.h"
#include "calibration/Standards.h"
#include "core/CalibrationWindowNames.h"
#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileReplace.h"
#include "instrument/PlanUpload.h"
#include "instrument/UsbLink.h"
#include "measure/ErrorCorrection.h"
#include "session/WindowStates.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vesk::ops {

namespace {

// Why the traces hold no measurement once a calibration is put in force:
// what they hold was corrected by another.
constexpr const char* kSinceCalibration = "since the calibration was applied or loaded";

// What loading a calibration file can change, kept so a damaged file
// changes nothing.
struct CalFileSnapshot {
    SweepPlan plan;
    CalibrationState cal;
    ErrorTermSet terms, backup;
    CalKitPort kits;
    MeasuredSParams measured;
    ReferencePlanes planes;
    ZoConversion zo;
    EmbeddingNetworks embedding;
    TimeDomainSettings td;
    HardwareCorrections hw;
    WindowStates windows;
    DisplaySettings display;
    bool memoryStored;
    explicit CalFileSnapshot(const Session& s)
        : plan(s.sweepPlan), cal(s.calibration), terms(s.errorTerms), backup(s.backupTerms),
          kits(s.calKit), measured(s.measured), planes(s.refPlanes), zo(s.zo),
          embedding(s.embedding), td(s.timeDomain), hw(s.hardwareCorrections), windows(s.windows),
          display(s.display), memoryStored(s.traces.MemoryStored) {}
    void Restore(Session& s) const {
        s.sweepPlan = plan;
        s.calibration = cal;
        s.errorTerms = terms;
        s.backupTerms = backup;
        s.calKit = kits;
        s.measured = measured;
        s.refPlanes = planes;
        s.zo = zo;
        s.embedding = embedding;
        s.timeDomain = td;
        s.hardwareCorrections = hw;
        s.windows = windows;
        s.display = display;
        s.traces.MemoryStored = memoryStored;
    }
};

// A calibration file's text, read whole before anything changes (`stop`,
// when given, is asked during a long read). Answers "" or, for a file that
// cannot be read, "Cannot read <file>: ..." with the error flag set.
std::string ReadCalText(ServerState& st, const std::string& path, std::string& text,
                        const FileReadStop& stop) {
    const std::string failure = ReadWholeFile(path, text, stop);
    if (failure.empty()) return {};
    st.dll.ErrFlag = true;
    return failure;
}

// The reader's settings commands while this thread holds no instrument
// (before FND, after CloseVNA): the file's bandwidth, CW mode and plan are
// taken into the state and nothing is sent, since only an open link may
// reach the instrument.
class UnlinkedServices final : public InstrumentServices {
public:
    using InstrumentServices::InstrumentServices;
    void SetBandwidth() override {}
    void SetBandwidthIndex(std::int32_t /*index*/) override {}
    void SetCWMode(bool /*on*/, float /*ms*/) override {}
    void SetTriggerMode() override {}
    void LoadFreqSweep() override {}
};

// The plan a calibration file brought goes to the instrument now when the
// link is open; otherwise the instrument holds none of it.
void SendFilePlan(ServerState& st) {
    if (st.session.usbLink.UsbOpen)
        LoadFreqSweep(st.session);
    else
        st.session.sweepPlan.SweepLoaded = false;
}

// A read's failure as the boxes show it.
std::string BoxText(const std::string& failure) {
    return "Error (" + failure + ")";
}

// The calibration-file reader on the text of `file`, its failures made
// visible: "OK", the reader's "Error (type)..." for another kind of file, or
// "Error" for a file that breaks off (the state then stays as it was, and
// the error flag is set); each failure with its reason, a file cut short
// before its last line saying so. A stop asked for during the parse ends it
// with nothing taken, the answer "Error" and the call error 18.
std::string LoadCalText(ServerState& st, const std::string& file, const std::string& text) {
    Session& s = st.session;
    const CalFileSnapshot before(s);
    bool damaged = false;
    std::string reason;
    UnlinkedServices unlinked(s);
    unlinked.loadScratch = st.services.loadScratch;
    AppServices& services = s.usbLink.UsbOpen ? static_cast<AppServices&>(st.services) : unlinked;
    const std::string answer =
        ServerReadCalText(s, services, text, damaged, st.dll.CalFileExtra, st.ParseStop(), &reason);
    st.services.loadScratch = services.loadScratch;
    if (damaged) {
        before.Restore(s);
        st.dll.ErrFlag = true;
        if (const std::string cutShort = CutShortReason(text); !cutShort.empty()) {
            const std::string note = BeforeSaveNote(
                file, [](std::string_view copy) { return StateFileHeaderFirst(copy, false); });
            return Refuse(st, "Error", FileRefused(file, cutShort + note, "load"));
        }
        const std::string what = reason.empty() ? "it holds a value that cannot be used" : reason;
        return Refuse(st, "Error",
                      FileRefused(file, what + "; nothing was loaded, and the error flag is set"));
    }
    constexpr std::string_view kOtherKind = "Error (type)";
    if (answer == "OK") {
        MarkDerivedStale(st);
        NewCalibrationInForce(st, kSinceCalibration);
    } else if (answer.rfind(kOtherKind, 0) == 0)
        st.refusal = FileRefused(file, "it is not a calibration file; its first line is " +
                                           Quoted(answer.substr(kOtherKind.size())));
    else
        st.refusal = FileRefused(file, answer);
    return answer;
}

// The reader's answer as a box shows it: "Error" alone names nothing, so
// the reason it was answered follows on a second line.
std::string ReaderBoxText(const ServerState& st, const std::string& answer) {
    return answer == "Error" && !st.refusal.empty() ? answer + "\n" + st.refusal : answer;
}

// Both, for the library's window (whose call a stop cannot end while it is
// open): the read's failure, or the reader's answer.
std::string ReadCalFile(ServerState& st, const std::string& path) {
    std::string text;
    const std::string failure = ReadCalText(st, path, text, {});
    return failure.empty() ? LoadCalText(st, path, text) : BoxText(failure);
}

// What a step may change, restored when the step fails. Steps keep their
// readings in the standards only: the error terms change only when the
// calibration is applied.
struct StepSnapshot {
    StandardData std;
    CalibrationState cal;
    int isoBox;
    explicit StepSnapshot(const Session& s)
        : std(s.calStore.Std), cal(s.calibration),
          isoBox(s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck]) {}
    void Restore(Session& s) const {
        s.calStore.Std = std;
        s.calibration = cal;
        s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] = isoBox;
    }
};

struct Row {
    CalType type;
    const char* std;
    std::function<void(Session&)> step;
    std::function<void(CalStepFlags&)> flags;
};

const std::vector<Row>& Rows() {
    using F = CalStepFlags;
    static const std::vector<Row> rows = [] {
        std::vector<Row> r = {
            {CalType::S11, "OPEN", Open_CalS11, [](F& f) { f.OpenStepDone = true; }},
            {CalType::S11, "SHORT", Short_Cal, [](F& f) { f.ShortStepDone = true; }},
            {CalType::S11, "LOAD", Load_CalS11, [](F& f) { f.LoadStepDone = true; }},
            {CalType::S21, "THRU", ThruCalS21, [](F& f) { f.ThruStepDone = true; }},
            {CalType::S21, "ISOLATION", IsoCalS21, [](F& f) { f.IsolationStepDone = true; }},
            {CalType::S11S21, "OPEN", Open_CalS11S21, [](F& f) { f.OpenStepDone = true; }},
            {CalType::S11S21, "SHORT", Short_Cal3, [](F& f) { f.ShortStepDone = true; }},
            {CalType::S11S21, "LOAD", Load_CalS11S21, [](F& f) { f.LoadStepDone = true; }},
            {CalType::S11S21, "THRU", ThruCalS11S21, [](F& f) { f.ThruStepDone = true; }},
            {CalType::S11S21, "ISOLATION", IsoCalS11S21, [](F& f) { f.IsolationStepDone = true; }},
            {CalType::Insertable, "OPEN", Open_CalIns, [](F& f) { f.OpenStepDone = true; }},
            {CalType::Insertable, "SHORT", Short_Cal2, [](F& f) { f.ShortStepDone = true; }},
            {CalType::Insertable, "LOAD", Load_CalIns, [](F& f) { f.LoadStepDone = true; }},
            {CalType::Insertable, "THRU", ThruCalIns, [](F& f) { f.ThruStepDone = true; }},
            {CalType::Insertable, "ISOLATION0", IsoCal2Port,
             [](F& f) { f.IsolationStepDone = true; }},
            {CalType::Insertable, "ISOLATION1", IsoCal2Port,
             [](F& f) { f.IsolationStepDone = true; }},
        };
        for (const CalType t : {CalType::OneKit, CalType::UnknownThru}) {
            const bool ut = t == CalType::UnknownThru;
            // The unknown-thru solve takes every standard from the full
            // reading (free of the switch terms), as its loads and thru are:
            // short/open pairs read one direction at a time would not fit them.
            auto shortOpen = [ut](Session& s, bool shortOnPort1) {
                if (ut)
                    ShortOpen_Cal2(s, shortOnPort1);
                else
                    ShortOpen_Cal(s, shortOnPort1);
            };
            r.push_back({t, "SHORTP1OPENP2", [shortOpen](Session& s) { shortOpen(s, true); },
                         [](F& f) {
                             f.Port1ShortDone = f.Port2OpenDone = true;
                             if (f.Port2ShortDone) f.ShortStepDone = true;
                             if (f.Port1OpenDone) f.OpenStepDone = true;
                         }});
            r.push_back({t, "OPENP1SHORTP2", [shortOpen](Session& s) { shortOpen(s, false); },
                         [](F& f) {
                             f.Port2ShortDone = f.Port1OpenDone = true;
                             if (f.Port1ShortDone) f.ShortStepDone = true;
                             if (f.Port2OpenDone) f.OpenStepDone = true;
                         }});
            r.push_back({t, "LOADP1SHORTP2",
                         ut ? std::function<void(Session&)>([](Session& s) { Match_Cal5(s, true); })
                            : [](Session& s) { Match_Cal4(s, true); },
                         [](F& f) {
                             f.Port1LoadDone = true;
                             if (f.Port2LoadDone) f.LoadStepDone = f.IsolationStepDone = true;
                         }});
            r.push_back(
                {t, "LOADP2SHORTP1",
                 ut ? std::function<void(Session&)>([](Session& s) { Match_Cal5(s, false); })
                    : [](Session& s) { Match_Cal4(s, false); },
                 [](F& f) {
                     f.Port2LoadDone = true;
                     if (f.Port1LoadDone) f.LoadStepDone = f.IsolationStepDone = true;
                 }});
            r.push_back({t, "THRU", ut ? ThruCal5 : ThruCal4, [](F& f) { f.ThruStepDone = true; }});
        }
        return r;
    }();
    return rows;
}

// What a step's procedure reads, as the solves need it: a step measured
// for one type serves another only with what it read. An S11 standard is
// port 1's alone; S11+S21 adds the leakage to port 2 with it; ALL reads both
// ports and the thru both ways. The isolation of S21 is the crosstalk with
// both ports terminated, which the enhanced ALL step (a short and an open)
// does not measure. The one-kit and unknown-thru types keep their own pairs.
const char* const kTerminatedIsolation = "isolation with both ports terminated";

std::vector<std::string> WhatItReads(CalType type, const std::string& std) {
    std::string name = std == "LOAD" ? "load" : std == "SHORT" ? "short" : "open";
    if (std == "LOAD" || std == "SHORT" || std == "OPEN") {
        if (type == CalType::S11) return {"port-1 " + name};
        if (type == CalType::S11S21) return {"port-1 " + name, "leakage with the " + name};
        if (type == CalType::Insertable)
            return {"port-1 " + name, "port-2 " + name, "leakage with the " + name};
    }
    if (std == "THRU") {
        if (type == CalType::S21 || type == CalType::S11S21) return {"forward thru"};
        if (type == CalType::Insertable) return {"forward thru", "reverse thru"};
    }
    if (std == "ISOLATION" || std == "ISOLATION0") return {kTerminatedIsolation};
    return {};
}

// What the type's solve takes from the steps, with the step that reads it.
std::vector<std::pair<std::string, const char*>> WhatItNeeds(CalType type) {
    std::vector<std::pair<std::string, const char*>> needs;
    const bool reflections =
        type == CalType::S11 || type == CalType::S11S21 || type == CalType::Insertable;
    for (const char* std : {"LOAD", "SHORT", "OPEN"}) {
        if (!reflections) break;
        const std::vector<std::string> read = WhatItReads(type, std);
        for (const std::string& item : read)
            needs.emplace_back(item, std);
    }
    if (type == CalType::S21 || type == CalType::S11S21 || type == CalType::Insertable)
        for (const std::string& item : WhatItReads(type, "THRU"))
            needs.emplace_back(item, "THRU");
    return needs;
}

// The standards each flag stands for, by keyword, for the plan check.
bool PerPort(const std::string& std) {
    return std.find('P') != std::string::npos && std != "OPEN";
}

// An input box of the solve ended without a value it takes: why, when it
// is not a cancel.
struct InputCancelled {
    std::string why;
};

constexpr const char* kCalTypes = "not S11, S21, S11+S21, ALL, ALLN or ALLUT";

// The standards a calibration type measures, joined by ", "; empty for a
// type that is none.
std::string StandardsOf(const std::string& type) {
    const std::optional<CalType> calType = CalTypeOf(type);
    std::string out;
    for (const Row& r : Rows())
        if (calType == r.type) out += (out.empty() ? "" : ", ") + std::string(r.std);
    return out;
}

} // namespace

std::string SelectCal(ServerState& st, const std::string& FileName) {
    Session& s = st.session;
    if (FileName == "?") {
        if (!HasInstrument(st)) return RefuseWithoutInstrument(st);
        st.ShowWindow(kCalibration);
        const HeldStops held(st);
        LoadFreqSweep(s);
        return "OK";
    }
    std::string text;
    // A stop during a long read ends the call there (error 18).
    const std::string failure = ReadCalText(st, FileName, text, st.ReadStop());
    std::string answer = failure.empty() ? std::string{} : BoxText(failure);
    if (!failure.empty()) st.refusal = FileRefused(FileName, failure);
    bool loaded = false;
    // A stop ends the file's read; once its plan is in force it waits for
    // the plan to be in the instrument whole.
    const HeldStops held(st);
    if (answer.empty()) {
        answer = LoadCalText(st, FileName, text);
        loaded = answer != "Error";
    }
    if (answer != "OK")
        s.host.MsgBox(ReaderBoxText(st, answer), "Load Cal", MsgButtons::OK, MsgIcon::Exclamation);
    if (loaded) SendFilePlan(st);
    return answer == "OK" ? "OK" : "Error";
}

std::string LoadCal(ServerState& st, const Variant& FileName) {
    try {
        Session& s = st.session;
        const std::string name = FileName.ToText();
        if (name == "?") {
            if (!HasInstrument(st)) return RefuseWithoutInstrument(st);
            st.ShowWindow(kSaveLoadWindow);
            const HeldStops held(st);
            LoadFreqSweep(s);
            return "OK";
        }
        std::string text;
        // A stop during a long read ends the call there (error 18).
        const std::string failure = ReadCalText(st, name, text, st.ReadStop());
        if (!failure.empty()) {
            // The answer stays "Error", as scripts compare it; the file and
            // what failed go with it (VeskControl2_LastError).
            return Refuse(st, "Error", FileRefused(name, failure));
        }
        // A stop ends the file's read; once its plan is in force it waits
        // for the plan to be in the instrument whole.
        const HeldStops held(st);
        const std::string answer = LoadCalText(st, name, text);
        if (answer != "Error") SendFilePlan(st);
        return answer;
    } catch (const RuntimeError& e) {
        return Refuse(st, "Error", e.description);
    }
}

std::string SaveCal(ServerState& st, const Variant& FileName) {
    const std::string name = FileName.ToText();
    if (name == "?") {
        if (!HasInstrument(st)) return RefuseWithoutInstrument(st);
        st.ShowWindow(kSaveLoadWindow);
        return "OK";
    }
    std::string failure;
    // A stop ends a wait for another program's save of the file (error 18).
    const std::string answer =
        ServerWriteCalFile(st.session, name, st.dll.CalFileExtra, &failure, st.ReadStop());
    if (!failure.empty()) st.refusal = FileRefused(name, failure, "save");
    return answer;
}

namespace {

// Both buttons' dialogs list every file and the calibration files (the
// host's dialogs start on the first entry) and open in the user's data folder.
constexpr const char* kSaveLoadFilter = "All Files (*.*)|*.*|cal_files(*.cal)|*.cal|";

void Exclaim(ServerState& st, const std::string& text, const char* caption) {
    st.host.MsgBox(text, caption, MsgButtons::OK, MsgIcon::Exclamation);
}

} // namespace

// A cancelled dialog is an empty name: nothing happens. A run-time error
// shows its description.
void SaveLoadLoadCal(ServerState& st) {
    const std::string name = st.host.OpenFileDialog("Load Calibration", kSaveLoadFilter, 2,
                                                    st.session.paths.UserDataDir);
    if (name.empty()) return;
    try {
        const std::string answer = ReadCalFile(st, name);
        if (answer != "OK") Exclaim(st, ReaderBoxText(st, answer), "Load Cal1");
    } catch (const RuntimeError& e) {
        Exclaim(st, e.description, "Load Cal2");
    }
}

void SaveLoadSaveCal(ServerState& st) {
    const std::string name = st.host.SaveFileDialog("Save Calibration", kSaveLoadFilter, 2,
                                                    st.session.paths.UserDataDir, "");
    if (name.empty()) return;
    try {
        const std::string answer = ServerWriteCalFile(st.session, name, st.dll.CalFileExtra);
        if (answer != "OK") Exclaim(st, answer, "Save Cal");
    } catch (const RuntimeError& e) {
        Exclaim(st, e.description, "Save Cal");
    }
}

std::string MeasCal(ServerState& st, const std::string& caltype, const std::string& Standard) {
    if (!HasInstrument(st)) return RefuseWithoutInstrument(st);
    Session& s = st.session;
    const std::string type = Upper(caltype), std = Upper(Standard);
    const std::optional<CalType> calType = CalTypeOf(type);
    if ((calType == CalType::S11 && (std == "THRU" || std == "ISOLATION")) ||
        (calType == CalType::S21 && (std == "OPEN" || std == "SHORT" || std == "LOAD")))
        return Refuse(st, "Invalid request",
                      ArgumentRefused("Standard", Standard,
                                      "not a standard of " + type + ": " + StandardsOf(type)));
    const StepSnapshot before(s);
    s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] =
        1; // "Enhanced isolation"
    const Row* row = nullptr;
    for (const Row& r : Rows())
        if (calType == r.type && std == r.std) row = &r;
    if (row == nullptr || (calType == CalType::OneKit && !s.calKit.ThruDataOn)) {
        before.Restore(s);
        if (StandardsOf(type).empty())
            return Refuse(st, "Error", ArgumentRefused("caltype", caltype, kCalTypes));
        if (row == nullptr)
            return Refuse(st, "Error",
                          ArgumentRefused("Standard", Standard,
                                          "not a standard of " + type + ": " + StandardsOf(type)));
        return Refuse(st, "Error",
                      ArgumentRefused("caltype", caltype,
                                      "ALLN needs the thru data of the port-1 kit (SelectKit or "
                                      "SetKit with them first)"));
    }
    if (calType == CalType::OneKit || calType == CalType::UnknownThru)
        s.calibration.IsolationMethod = 1;
    if (calType == CalType::Insertable && std == "ISOLATION0") {
        s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] = 0;
        s.calibration.IsolationMethod = 0;
    }
    if (calType == CalType::Insertable && std == "ISOLATION1") s.calibration.IsolationMethod = 1;

    // A step reports its failures only in boxes; here they are the answer:
    // no plan in the instrument, no answer, a cancelled prompt, a record cut short.
    s.calStore.AbortCalRequested = false;
    s.calStore.CalCommsError = false;
    s.usbLink.NoResponse = false;
    try {
        row->step(s);
    } catch (...) {
        before.Restore(s);
        throw;
    }
    if (s.calStore.AbortCalRequested || s.calStore.CalCommsError || s.usbLink.NoResponse ||
        !s.sweepPlan.SweepLoaded) {
        const std::string why =
            !s.sweepPlan.SweepLoaded ? "no plan is loaded in the instrument (SetFreqPlan first)"
            : s.usbLink.NoResponse   ? "the instrument did not answer"
            : s.calStore.CalCommsError
                ? "the instrument's readings were cut short; measure the standard again"
                : "the step was cancelled";
        before.Restore(s);
        s.calStore.AbortCalRequested = false;
        return Refuse(st, "Error", std + " of " + type + " was not measured: " + why);
    }
    // Standards measured on another plan can never be solved with this one:
    // they stop counting, so the steps an earlier calibration of another type
    // left at another plan do not hold this one incomplete.
    const StepPlan plan = CurrentPlan(s);
    for (const auto& [name, measuredOn] : st.steps.Plans)
        if (!(measuredOn == plan)) {
            st.steps = {};
            break;
        }
    row->flags(st.steps);
    // The enhanced isolation step overwrites the terminated one's crosstalk.
    if (std == "ISOLATION1") st.steps.Measured.erase(kTerminatedIsolation);
    for (const std::string& item : WhatItReads(*calType, std))
        st.steps.Measured.insert(item);
    st.steps.Plans[std] = plan;
    return "OK";
}

namespace {

// The steps the type lacks, ", "-separated; empty when none. S11 needs the
// three reflection standards, S21 the thru, the others all four.
std::string MissingSteps(const CalStepFlags& f, CalType calType) {
    std::string missing;
    auto lacks = [&](bool done, const char* step) {
        if (!done) missing += (missing.empty() ? "" : ", ") + std::string(step);
    };
    if (calType == CalType::OneKit || calType == CalType::UnknownThru) {
        // These measure each port's standards in pairs: their own keywords.
        lacks(f.Port1ShortDone && f.Port2OpenDone, "SHORTP1OPENP2");
        lacks(f.Port2ShortDone && f.Port1OpenDone, "OPENP1SHORTP2");
        lacks(f.Port1LoadDone, "LOADP1SHORTP2");
        lacks(f.Port2LoadDone, "LOADP2SHORTP1");
    } else if (calType != CalType::S21) {
        lacks(f.LoadStepDone, "LOAD");
        lacks(f.ShortStepDone, "SHORT");
        lacks(f.OpenStepDone, "OPEN");
    }
    if (calType != CalType::S11) lacks(f.ThruStepDone, "THRU");
    return missing;
}

// The steps measured, but for a type whose procedure did not read what this
// type's solve needs: "LOAD (port-2 load), THRU (reverse thru)"; empty when none.
std::string StepsReadForLess(const CalStepFlags& f, CalType calType) {
    std::map<std::string, std::string> lacking; // step -> what it lacks
    for (const auto& [item, std] : WhatItNeeds(calType))
        if (!f.Measured.contains(item)) {
            std::string& what = lacking[std];
            what += (what.empty() ? "" : ", ") + item;
        }
    std::string out;
    for (const char* std : {"LOAD", "SHORT", "OPEN", "THRU"})
        if (lacking.contains(std))
            out += (out.empty() ? "" : ", ") + std::string(std) + " (" + lacking[std] + ")";
    return out;
}

// "OPEN and THRU were measured on another plan than the one in force":
// standards measured so cannot be solved together. Empty when none was.
std::string MeasuredOnAnotherPlan(const CalStepFlags& f, const StepPlan& plan) {
    std::vector<std::string> otherPlan;
    for (const auto& [name, measuredOn] : f.Plans)
        if (!(measuredOn == plan)) otherPlan.push_back(name);
    if (otherPlan.empty()) return {};
    std::string names;
    for (std::size_t k = 0; k < otherPlan.size(); ++k)
        names += (k == 0 ? "" : k + 1 == otherPlan.size() ? " and " : ", ") + otherPlan[k];
    return names + (otherPlan.size() == 1 ? " was" : " were") +
           " measured on another plan than the one in force";
}

// What a solve changes, kept so that a solve that ends early changes nothing.
struct SolveSnapshot {
    ErrorTermSet terms;
    CalibrationState cal;
    HardwareCorrections hw;
    explicit SolveSnapshot(const Session& s)
        : terms(s.errorTerms), cal(s.calibration), hw(s.hardwareCorrections) {}
    void Restore(Session& s) const {
        s.errorTerms = terms;
        s.calibration = cal;
        s.hardwareCorrections = hw;
    }
};

// An input box left empty (Cancel) ends the calibration instead of asking
// again. A box asks again only after refusing its answer, so the same
// answer given again would be refused for ever: it ends the calibration
// too. The client's handler answers; `last` holds the box answered last.
struct LastAnswer {
    std::string prompt, answer;
};
HeadlessHost::InputHandler AnsweredOnce(const HeadlessHost::InputHandler& original,
                                        LastAnswer& last) {
    return [&original, &last](const std::string& prompt, const std::string& title,
                              const std::string& def) -> std::optional<std::string> {
        std::optional<std::string> answer;
        if (original) answer = original(prompt, title, def);
        if (!answer || answer->empty()) throw InputCancelled{};
        if (prompt == last.prompt && *answer == last.answer)
            throw InputCancelled{"the input box " + Quoted(prompt) + " refused the answer " +
                                 Quoted(*answer) + " and was given it again"};
        last = {prompt, *answer};
        return answer;
    };
}

// The type's error terms solved from the standards measured.
void SolveTerms(Session& s, CalType calType) {
    CalibrationState& c = s.calibration;
    const bool enhanced =
        s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] == 1;
    if (calType == CalType::S11 || calType == CalType::S11S21) {
        SolveOnePort(s);
        c.CalUnknownThru = false;
        if (calType == CalType::S11S21) {
            c.IsolationMethod = 1;
            s.windows.Calibration.Check[CalibrationWindowState::EnhancedIsoCheck] = 1;
        }
    } else if (calType == CalType::Insertable) {
        Solve12TermTwoKits(s);
        c.CalUnknownThru = false;
    } else if (calType == CalType::OneKit) {
        c.IsolationMethod = enhanced ? 1 : 0;
        c.CalUnknownThru = false;
        Solve12TermDefinedThru(s);
    } else if (calType == CalType::UnknownThru) {
        c.IsolationMethod = enhanced ? 1 : 0;
        c.CalUnknownThru = true;
        // False when its length box was cancelled (a callback that ended
        // the call cancels it too), or a length refused was given again:
        // nothing is applied.
        std::string why;
        if (!SolveUnknownThru(s, &why)) throw InputCancelled{why};
        if (!s.hardwareCorrections.HardwareCorrectionsOff)
            InterpolateHwCorrections(s, s.sweepPlan.StartFreq, s.sweepPlan.StepFreq,
                                     s.sweepPlan.NumPoints);
    }
}

// The type's calibration marked in force, with what it measures, and the
// response terms of S21 and S11+S21 solved.
void MarkInForce(Session& s, CalType calType) {
    CalibrationState& c = s.calibration;
    c.CalDone = true;
    c.CalS11 = c.CalS21 = c.CalS11S21 = c.Cal12Term = false;
    if (calType == CalType::S11) {
        c.CalS11 = true;
        c.MeasMode = "S11";
    } else if (calType == CalType::S21) {
        c.CalS21 = true;
        c.MeasMode = "S21";
    } else if (calType == CalType::Insertable) {
        c.Cal12Term = true;
        c.MeasMode = "All";
    } else if (calType == CalType::OneKit || calType == CalType::UnknownThru) {
        c.Cal12Term = true;
        c.MeasMode = "Alln";
    } else {
        c.CalS11S21 = true;
        c.MeasMode = "both";
    }
    if (calType == CalType::S21) SolveResponseS21(s);
    if (calType == CalType::S11S21) SolveS11S21(s);
    c.ThruCalDone = calType != CalType::S11;
}

// The steps' measurements used up (the per-port pairs' plans stay), and the
// reference planes back at the calibration's own.
void ClearStepsAndPlanes(ServerState& st) {
    Session& s = st.session;
    CalibrationStore& store = s.calStore;
    store.ThruMeasured = store.IsoMeasured = store.IsoEnhanced = store.LoadLeakMeasured = false;
    store.IsoDone = false;
    if (s.calStore.ResetCalStepButtons) s.calStore.ResetCalStepButtons();

    CalStepFlags& f = st.steps;
    f.ZoWarningArmed = true;
    f.LoadStepDone = f.ShortStepDone = f.OpenStepDone = f.IsolationStepDone = f.ThruStepDone =
        false;
    f.Measured.clear();
    std::erase_if(f.Plans, [](const auto& e) { return !PerPort(e.first); });
    ReferencePlanes& r = s.refPlanes;
    r.RefPlaneDistance = r.RefPlaneDelay = 0;
    r.RefPlaneS11 = r.RefPlaneS21 = r.RefPlaneS12 = r.RefPlaneS22 = 0;
    r.RefDelayS11 = r.RefDelayS21 = r.RefDelayS12 = r.RefDelayS22 = 0;
}

} // namespace

std::string AppCal(ServerState& st, const std::string& caltype) {
    Session& s = st.session;
    const std::string type = Upper(caltype);
    const std::optional<CalType> parsed = CalTypeOf(type);
    // Not a calibration type: nothing solved, nothing consumed.
    if (!parsed) return Refuse(st, "Error", ArgumentRefused("caltype", caltype, kCalTypes));
    const CalType calType = *parsed;
    const std::string missing = MissingSteps(st.steps, calType);
    if (!missing.empty())
        return Refuse(st, "Error (incomplete cal)",
                      "the " + type + " calibration lacks the step(s) " + missing);
    const std::string readForLess = StepsReadForLess(st.steps, calType);
    if (!readForLess.empty())
        return Refuse(st, "Error (incomplete cal)",
                      "the " + type + " calibration lacks the step(s) " + readForLess +
                          ": measured for another type, whose step does not read it; measure "
                          "them for " +
                          type);
    const std::string otherPlan = MeasuredOnAnotherPlan(st.steps, CurrentPlan(s));
    if (!otherPlan.empty()) return Refuse(st, "Error (incomplete cal)", otherPlan);

    const SolveSnapshot before(s);
    // The measured transmission standards go into the terms only now: the
    // steps leave the calibration in force alone.
    StageRawTransmissions(s, calType);
    const HeadlessHost::InputHandler original = st.host.onInput;
    LastAnswer last;
    st.host.onInput = AnsweredOnce(original, last);
    try {
        SolveTerms(s, calType);
    } catch (const InputCancelled& e) {
        st.host.onInput = original;
        before.Restore(s);
        return Refuse(st, "Error",
                      (e.why.empty() ? "an input box of the solve was cancelled" : e.why) +
                          "; nothing was applied");
    } catch (...) {
        st.host.onInput = original;
        before.Restore(s);
        throw;
    }
    st.host.onInput = original;

    // The response solver keeps the crosstalk only when the window's
    // isolation flag says the step was measured; the steps record it here.
    s.calStore.IsoDone =
        st.steps.IsolationStepDone &&
        (calType != CalType::S21 || st.steps.Measured.contains(kTerminatedIsolation));
    MarkInForce(s, calType);
    ClearStepsAndPlanes(st);
    s.calibration.CalLevel = CInt(s.sweepPlan.Port1Level);
    CopyTerms(s);
    s.calibration.CalInterpolated = false;
    NewCalibrationInForce(st, kSinceCalibration);
    return "OK";
}

} // namespace vesk::ops
