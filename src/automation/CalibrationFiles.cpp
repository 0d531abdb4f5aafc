// The calibration files: SelectCal, LoadCal, SaveCal and the buttons of the
// window "SaveLoad".
#include "automation/ServerOps.h"

#include "app/StateFiles.h"
#include "core/CalibrationWindowNames.h"
#include "core/records/AppState.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileReplace.h"
#include "instrument/PlanUpload.h"
#include "instrument/UsbLink.h"
#include "session/WindowStates.h"

#include <string>

namespace vesk::ops {

namespace {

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
        // A file an earlier build saved after ALLUT and another type holds
        // the unknown thru's mark with that type: the type is what is in
        // force.
        if (!s.calibration.Cal12Term) s.calibration.CalUnknownThru = false;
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

} // namespace vesk::ops
