// Reader of the calibration and status files: header check, a loop over the
// item stream that reads every section it recognises, and the apply phase
// that brings the dialogs, the status bar and the instrument in line.
#include "app/AppServices.h"
#include "app/Defaults.h"
#include "app/FileItems.h"
#include "app/FileParts.h"
#include "app/RunControl.h"
#include "app/StateFiles.h"

#include "core/BulkRoom.h"
#include "core/CalKitState.h"
#include "core/CalState.h"
#include "core/CalibrationStoreState.h"
#include "core/CalibrationWindowState.h"
#include "core/ColourSchemeState.h"
#include "core/Complex.h"
#include "core/DisplayChoices.h"
#include "core/DisplayState.h"
#include "core/EnhanceState.h"
#include "core/Errors.h"
#include "core/FileErrors.h"
#include "core/FileReplace.h"
#include "core/FileValues.h"
#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/SweepState.h"
#include "core/TextCheck.h"
#include "core/TraceState.h"
#include "core/WindowState.h"
#include "instrument/Settings.h"
#include "instrument/SynthPlan.h"
#include "measure/TraceFormats.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk {

namespace {

constexpr double kSpeedOfLight = 299792458.0; // m/s

constexpr const char* kSectionHeaders[] = {
    "[sweepplan]",       "[calibration]", "[enhancement]", "[extrasynthsettling]",
    "[systemimpedance]", "[TDR]",         "[errorterms]",  "[displaydata]",
    "[markers]",         "[limits]",      "[display]",     "[interpolation]",
    "[calkit]"};

bool IsSectionHeader(std::string_view item) {
    for (const char* h : kSectionHeaders)
        if (item == h) return true;
    return false;
}

// The 19 point counts of the calibration window's list, entries 0 to 18.
constexpr int kPointCounts[] = {51,   101,  201,  401,  512,  801,  1001, 1024, 2001, 2048,
                                3001, 4001, 4096, 5001, 6001, 7001, 8001, 9001, 10001};

template <class T> void RequireRange(T value, long lo, long hi, bool arrayIndex) {
    if (value < lo || value > hi) {
        if (arrayIndex) ThrowSubscriptOutOfRange();
        ThrowInvalidPropertyValue();
    }
}

// A check box takes only the states 0, 1 and 2.
int CheckState(std::int16_t v) {
    RequireRange(v, 0, 2, false);
    return v;
}

} // namespace

namespace {

// The large arrays of the records a load writes, f(array) for each in a
// fixed order. Whatever else the records hold is copied with them.
template <class F> void EachLargeArray(ErrorTermSet& e, F f) {
    for (PlanArray<double>* a : TermArrays(e))
        f(*a);
}
template <class F> void EachLargeArray(MeasuredSParams& m, F f) {
    for (PlanArray<double>* a :
         {&m.RawS11Re, &m.RawS11Im, &m.RawS21Re, &m.RawS21Im, &m.RawS12Re, &m.RawS12Im, &m.RawS22Re,
          &m.RawS22Im, &m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im, &m.CorrS12Re,
          &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im})
        f(*a);
}
template <class F> void EachLargeArray(TraceData& t, F f) {
    f(t.DisplayData.Values());
    f(t.DisplayComplex.Values());
    f(t.MemoryData.Values());
    f(t.SmoothedData.Values());
    f(t.DisplayExtra.Values());
    for (PlanArray<double>& a : t.MemorySParams)
        f(a);
}
template <class F> void EachLargeArray(LimitSettings& l, F f) {
    f(l.LimitData.Values());
}

// Runs fn() with the record's large arrays set aside, empty in the record,
// so that copying or swapping the record moves only the rest of it; puts
// them back however fn() ends.
template <class R, class Fn> void WithoutLargeArrays(R& record, Fn fn) {
    std::vector<std::vector<double>> doubles;
    std::vector<std::vector<float>> floats;
    EachLargeArray(record, [&](auto& a) {
        if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::vector<double>>)
            doubles.emplace_back();
        else
            floats.emplace_back();
    });
    // Swapping twice puts every array back where it was.
    const auto swapAll = [&] {
        std::size_t d = 0, f = 0;
        EachLargeArray(record, [&](auto& a) {
            if constexpr (std::is_same_v<std::decay_t<decltype(a)>, std::vector<double>>)
                a.swap(doubles[d++]);
            else
                a.swap(floats[f++]);
        });
    };
    swapAll();
    try {
        fn();
    } catch (...) {
        swapAll();
        throw;
    }
    swapAll();
}

// The values of the large arrays, one array after another in one block that
// is kept from load to load.
class SavedArrays {
public:
    // Saves every array each(f) passes to f, making room first.
    template <class Each> void Save(Each each) {
        std::size_t bytes = 0;
        each([&](const auto& a) { bytes += Span(a); });
        if (room_.size() < bytes) room_ = BulkRoom(bytes);
        sizes_.clear();
        std::size_t at = 0;
        each([&](const auto& a) {
            sizes_.push_back(a.size());
            if (!a.empty()) std::memcpy(room_.data() + at, a.data(), a.size() * sizeof a[0]);
            at += Span(a);
        });
    }

    // Gives the arrays each(f) passes to f the values Save took, in the
    // same order.
    template <class Each> void Restore(Each each) {
        std::size_t at = 0, k = 0;
        each([&](auto& a) {
            a.resize(sizes_[k++]);
            if (!a.empty()) std::memcpy(a.data(), room_.data() + at, a.size() * sizeof a[0]);
            at += Span(a);
        });
    }

private:
    // Each array's room, in whole cache lines.
    template <class T> static std::size_t Span(const std::vector<T>& a) {
        return (a.size() * sizeof(T) + 63) & ~std::size_t(63);
    }

    BulkRoom room_;
    std::vector<std::size_t> sizes_;
};

} // namespace

// Copies of every record a load writes. A file that fails to read part-way
// has already changed some of them: the copies put them back, so a damaged
// file leaves the state in use as it was. The copies are kept by the
// services between loads and assigned over, so each load reuses their
// memory: touching tens of megabytes of fresh memory costs more than the
// copy itself. The large arrays' values go into one block asked of the
// system at once (see core/BulkRoom.h), the rest of their records is copied
// as it stands.
struct LoadScratch {
    void Take(Session& s) {
        EachRecord(s, *this, [](const auto& from, auto& copy) { copy = from; });
        arrays.Save([&](auto f) {
            EachLargeRecord(s, *this, [&](auto& record, auto&) { EachLargeArray(record, f); });
        });
        EachLargeRecord(s, *this, [](auto& from, auto& copy) {
            WithoutLargeArrays(from, [&] {
                if (copy)
                    *copy = from;
                else
                    copy.emplace(from);
            });
        });
    }

    // Swapped rather than moved, so the scratch keeps the memory the
    // session gives up for the next load.
    void RestoreTo(Session& s) {
        EachRecord(s, *this, [](auto& record, auto& copy) {
            using std::swap;
            swap(record, copy);
        });
        EachLargeRecord(s, *this, [](auto& record, auto& copy) {
            WithoutLargeArrays(record, [&] {
                using std::swap;
                swap(record, *copy);
            });
        });
        arrays.Restore([&](auto f) {
            EachLargeRecord(s, *this, [&](auto& record, auto&) { EachLargeArray(record, f); });
        });
    }

    // Calls f(the session's record, its copy) for every record a load
    // writes but those below.
    template <class S, class F> static void EachRecord(S& s, LoadScratch& c, F f) {
        f(s.sweepPlan, c.sweepPlan);
        f(s.calibration, c.calibration);
        f(s.calKit, c.calKit);
        f(s.calStore.KitPathP1, c.kitPathP1);
        f(s.calStore.KitPathP2, c.kitPathP2);
        f(s.display, c.display);
        f(s.markers, c.markers);
        f(s.refPlanes, c.refPlanes);
        f(s.zo, c.zo);
        f(s.timeDomain, c.timeDomain);
        f(s.colourScheme, c.colourScheme);
        f(s.windows, c.windows);
    }

    // The same for the records with large arrays, whose copies are made on
    // the first load without them.
    template <class F> static void EachLargeRecord(Session& s, LoadScratch& c, F f) {
        f(s.errorTerms, c.errorTerms);
        f(s.backupTerms, c.backupTerms);
        f(s.measured, c.measured);
        f(s.traces, c.traces);
        f(s.limits, c.limits);
    }

    SweepPlan sweepPlan;
    CalibrationState calibration;
    CalKitPort calKit;
    std::string kitPathP1, kitPathP2;
    DisplaySettings display;
    MarkerSetting markers;
    ReferencePlanes refPlanes;
    ZoConversion zo;
    TimeDomainSettings timeDomain;
    ColourScheme colourScheme;
    WindowStates windows;
    std::optional<ErrorTermSet> errorTerms, backupTerms;
    std::optional<MeasuredSParams> measured;
    std::optional<TraceData> traces;
    std::optional<LimitSettings> limits;
    SavedArrays arrays;
};

namespace {

// The sections whose values CheckValues looks at once they have been read.
enum SectionBit : unsigned {
    kReadPlan = 1u << 0,
    kReadEnhancement = 1u << 1,
    kReadImpedance = 1u << 2,
    kReadTdr = 1u << 3,
    kReadTerms = 1u << 4,
    kReadDisplayData = 1u << 5,
    kReadInterpolation = 1u << 6,
    kReadKit = 1u << 7,
};

void RequireSane(bool sane) {
    if (!sane) ThrowInvalidPropertyValue();
}

// A frequency of the plan or of the back-up plan (Hz): what the synthesiser
// can make, or 0 (a plan not yet set).
void RequirePlanFrequency(double hz) {
    RequireSane(hz >= 0 && hz <= kMaxSynthHz);
}

// The re-interpolation splines the terms over the back-up points, dividing
// by their spacing (Hz). `plan` names the plan in the refusal.
void RequireBackupSpacing(int points, double step, const char* plan) {
    if (points > 1 && !(step >= kMinTableStepHz))
        throw RuntimeError(ErrorNumber::Described, "",
                           std::string("the points of ") + plan + " are less than 1 Hz apart");
}

void RequireSaneArrays(std::initializer_list<const PlanArray<double>*> arrays, int points) {
    for (const PlanArray<double>* a : arrays)
        for (int k = 0; k < points; ++k)
            RequireSane(SaneDouble((*a)[k]));
}

// Every error-term array of a set, the unknown-thru ones included.
void RequireSaneTerms(const ErrorTermSet& e, int points) {
    for (const PlanArray<double>* a : TermArrays(e))
        for (int k = 0; k < points; ++k)
            RequireSane(SaneDouble((*a)[k]));
}

class Reader {
public:
    Reader(Session& s, AppServices& svc, std::string_view text, AppFlavour flavour,
           const FileReadStop& stop)
        : s_(s), svc_(svc), text_(text), in_(text), desktop_(flavour == AppFlavour::Desktop),
          stop_(stop) {
        // A byte order mark an editor put before the header is no part of it.
        in_.MoveTo(ByteOrderMarkSize(text));
    }

    LoadOutcome Run();
    std::string header;
    // Why a damaged file was refused, as ServerReadCalText gives it; empty
    // otherwise.
    std::string reason;
    // The library's two integers, as read from the file.
    CalFileExtraValues extra{};
    // The file the text was read from, or "".
    std::string file;

private:
    void ReadSection(std::string_view name);
    void SweepPlanSection();
    void CalibrationSection();
    void EnhancementSection();
    void ExtraSettlingSection();
    void SystemImpedanceSection();
    void TdrSection();
    void ErrorTermsSection();
    void UnknownThruGroups(ErrorTermSet& e, int n);
    void DisplayDataSection();
    void MarkersSection();
    void LimitsSection();
    void DisplaySection();
    void InterpolationSection();
    void CalKitSection();
    void KitPort(CalKitPortData& k);
    void StandardTable(std::array<StandardTableRow, kStandardTableRows>& table);
    bool ShortOpenBlock(int port);
    void ApplyDesktop();
    void ApplyServer();
    void ApplyKitPort(int port);
    void ApplyCalibrationAndKits();
    void ApplyPlanBoxes();
    void ApplyCWMode();
    void ApplySysZo();
    bool StatusPointCountMismatch(std::string& description);
    void CheckValues();
    bool OwnsBackup() const;
    void OwnTermsAsBackup();
    void AskStop();

    void Pair(double& re, double& im) { ReadPair(in_, re, im); }
    static void ReadPair(ItemReader& in, double& re, double& im) {
        re = in.Double();
        im = in.Double();
    }
    template <class Row> void ReadRows(int first, int last, int linesPerRow, const Row& row);

    Session& s_;
    AppServices& svc_;
    std::string_view text_;
    ItemReader in_;
    bool desktop_;
    bool statusFile_ = false;
    unsigned read_ = 0; // SectionBits of the sections read
    const FileReadStop& stop_;
    std::size_t nextStop_ = kFileReadChunk; // the offset at which stop_ is asked next
    std::exception_ptr stopped_;            // what stop_ threw
    WorkCrew crew_;
};

// Ends the section loop by a StopAsked when the stop check, asked once per
// kFileReadChunk of text passed, answers true or throws (kept in stopped_).
struct StopAsked {};

void Reader::AskStop() {
    if (!stop_ || in_.Offset() < nextStop_) return;
    nextStop_ = in_.Offset() + kFileReadChunk;
    try {
        if (!stop_()) return;
    } catch (...) {
        stopped_ = std::current_exception();
    }
    throw StopAsked{};
}

// Reads points [first, last) with row(in, k), each point's items on
// `linesPerRow` lines as the writer lays them out. Many points are read in
// runs on several threads, each from its own lines. A run that fails in any
// way, or whose lines hold other than exactly its points' items, sends the
// whole range back to be read item by item on this thread, which then finds
// the first fault in file order and reports it as ever; the values a run
// read are all read again. The threads only read the text and write their
// own points' values.
template <class Row> void Reader::ReadRows(int first, int last, int linesPerRow, const Row& row) {
    const int parts = FilePartCount(last - first);
    std::array<std::size_t, kMaxFileParts + 1> cuts{};
    if (parts > 1 && in_.RowCuts(last - first, linesPerRow, parts, cuts.data())) {
        std::array<bool, kMaxFileParts> whole{};
        auto part = [&](int i) {
            ItemReader part = in_.Part(cuts[std::size_t(i)], cuts[std::size_t(i) + 1]);
            try {
                const int end = FilePartStart(first, last, i + 1, parts);
                for (int k = FilePartStart(first, last, i, parts); k < end; ++k)
                    row(part, k);
                whole[std::size_t(i)] = part.AtEnd();
            } catch (...) {
                whole[std::size_t(i)] = false;
            }
        };
        crew_.Run(parts, part);
        bool all = true;
        for (int i = 0; i < parts; ++i)
            all = all && whole[std::size_t(i)];
        if (all) {
            in_.MoveTo(cuts[std::size_t(parts)]);
            return;
        }
    }
    for (int k = first; k < last; ++k)
        row(in_, k);
}

// The first item of a file, looked at no further than this many bytes: a
// header is a dozen characters, and a file of another kind may begin with a
// line of any length.
constexpr std::size_t kHeaderScan = 64;
// The most of a refused first item an answer carries (bytes).
constexpr std::size_t kHeaderShown = 32;

// A refused first item as an answer shows it: its start, with anything but
// printable ASCII as '?'.
std::string ShownHeader(std::string_view item) {
    return PrintableText(item.substr(0, kHeaderShown));
}

LoadOutcome Reader::Run() {
    std::string failure;
    bool outOfMemory = false;
    std::string_view first;
    if (!in_.AtEnd()) {
        ItemReader bounded(text_.substr(in_.Offset(), kHeaderScan));
        first = bounded.NextRaw();
    }
    bool accepted = first == kCalFileHeader || (desktop_ && first == kStatusFileHeader);
    // The whole item must be the header, also where blanks run past the
    // bytes looked at.
    if (accepted) {
        const std::string_view whole = in_.NextRaw();
        accepted = whole == first;
        if (!accepted) first = whole;
    }
    // A zero byte in the first line is where a save or a copy broke off (a
    // file of zeros from its start, a header cut through), not a file of
    // another kind: it is refused as cut short below, with the copy's note.
    const bool zeroInFirstLine =
        text_.substr(0, text_.find_first_of("\r\n")).find('\0') != std::string_view::npos;
    if (!accepted && !zeroInFirstLine) {
        header = ShownHeader(first);
        if (desktop_)
            s_.host.MsgBox("Not a Valid Cal File (invalid header)", "Load Cal", MsgButtons::OK,
                           MsgIcon::Exclamation);
        return LoadOutcome::InvalidHeader;
    }
    if (accepted) header = std::string(first);
    statusFile_ = accepted && header == kStatusFileHeader;

    // Refused before anything is taken: a file cut short would otherwise load
    // the sections it still holds over the state in use and keep the rest,
    // and zeros would pass as unknown items.
    const std::string cutShort = CutShortReason(text_, &crew_);
    if (!svc_.loadScratch) svc_.loadScratch = std::make_shared<LoadScratch>();
    LoadScratch& saved = *svc_.loadScratch;
    saved.Take(s_);
    try {
        if (!cutShort.empty()) {
            // Only a copy of a file of the kind this load reads.
            auto ofKind = [this](std::string_view copy) {
                return StateFileHeaderFirst(copy, desktop_);
            };
            const std::string note = file.empty() ? std::string() : BeforeSaveNote(file, ofKind);
            throw RuntimeError(ErrorNumber::Described, "", cutShort + note);
        }
        // A status file holds no point count: one saved with another plan
        // size would be read out of step, so it is refused before anything
        // is taken from it.
        if (statusFile_ && StatusPointCountMismatch(failure))
            throw RuntimeError(ErrorNumber::Described, "", failure);
        while (!in_.AtEnd()) {
            AskStop();
            std::string_view item = in_.NextRaw();
            if (IsSectionHeader(item)) {
                ReadSection(item);
            } else if (!desktop_ && item == kCalFileExtraHeader) {
                extra[0] = in_.Int32();
                extra[1] = in_.Int32();
            }
        }
        // Everything is read and checked before the dialogs, the status bar
        // and the instrument are told of it.
        CheckValues();
        OwnTermsAsBackup();
        if (desktop_)
            ApplyDesktop();
        else
            ApplyServer();
        return LoadOutcome::Loaded;
    } catch (const StopAsked&) {
        saved.RestoreTo(s_);
        if (stopped_) std::rethrow_exception(stopped_);
        return LoadOutcome::Stopped;
    } catch (const RuntimeError& e) {
        failure = e.description;
        // An item that is no value of its type is named by its line, as the
        // file's text stands.
        if (e.number == ErrorNumber::TypeMismatch || e.number == ErrorNumber::Overflow) {
            const std::string line = std::to_string(LineOfOffset(text_, in_.ItemOffset()));
            reason = "a value on line " + line + " cannot be read (" + failure + ")";
            failure += ", line " + line;
        } else if (e.number == ErrorNumber::Described) {
            reason = failure;
        } else {
            reason = "it holds a value that cannot be used (" + failure + ")";
        }
    } catch (const std::bad_alloc&) {
        // Not the file's fault: the library passes it on (its answer is
        // error 7, "Out of memory"), the desktop names it.
        outOfMemory = true;
        failure = "Out of memory";
    } catch (const std::exception& e) {
        failure = e.what();
    }
    saved.RestoreTo(s_);
    if (outOfMemory && !desktop_) throw std::bad_alloc();

    if (!desktop_) {
        s_.host.MsgBox("Error reading last status data. Using default settings.",
                       "VNA Initialisation", MsgButtons::OK, MsgIcon::Information);
        // The message promises the defaults: give them.
        InitialiseDefaults(s_, svc_, AppFlavour::Server);
        return LoadOutcome::FailedReset;
    }
    s_.host.MsgBox("Not a Valid Cal File (" + failure + ")", "Load Cal", MsgButtons::OK,
                   MsgIcon::Exclamation);
    return LoadOutcome::Failed;
}

// Values the file may hold only within what they mean (see core/FileValues.h),
// and what the apply phase divides by.
void Reader::CheckValues() {
    const SweepPlan& p = s_.sweepPlan;
    const int n = p.NumPoints;
    if (read_ & kReadPlan) {
        for (double hz : {p.StartFreq, p.StopFreq, p.StepFreq})
            RequirePlanFrequency(hz);
        RequireSane(p.FreqUnit >= 1 && p.FreqUnit <= 1e9);
    }
    if (read_ & kReadEnhancement) {
        const ReferencePlanes& r = s_.refPlanes;
        for (double v : {p.CWTime, p.Port1Level, r.RefPlaneDistance, r.RefPlaneDelay, r.RefPlaneS11,
                         r.RefDelayS11, r.RefPlaneS21, r.RefDelayS21, r.RefPlaneS22, r.RefDelayS22,
                         r.RefPlaneS12, r.RefDelayS12})
            RequireSane(SaneDouble(v));
    }
    if (read_ & kReadImpedance) {
        RequireSane(SaneSingle(s_.zo.SysZo));
        for (const PlanArray<double>& a : s_.traces.MemorySParams)
            RequireSaneArrays({&a}, n);
    }
    if (read_ & kReadTdr) {
        const TimeDomainSettings& t = s_.timeDomain;
        RequireSane(SaneSingle(t.TdTermResistance) && SaneDouble(t.TdStart) &&
                    SaneDouble(t.TdStop));
    }
    if (read_ & kReadTerms) {
        RequireSaneTerms(s_.errorTerms, n);
        const MeasuredSParams& m = s_.measured;
        RequireSaneArrays({&m.CorrS11Re, &m.CorrS11Im, &m.CorrS21Re, &m.CorrS21Im, &m.CorrS12Re,
                           &m.CorrS12Im, &m.CorrS22Re, &m.CorrS22Im},
                          n);
    }
    if (read_ & kReadDisplayData) {
        for (int c = 1; c <= 4; ++c) {
            const DisplayRecord& d = s_.display.Channel[c];
            RequireSane(SaneDouble(d.RefValue) && SaneDouble(d.Scale));
            const TraceData& t = s_.traces;
            for (int k = 1; k <= n; ++k)
                for (int i = 1; i <= 2; ++i) {
                    RequireSane(SaneSingle(s_.limits.LimitData(c, k, i)));
                    // A status file carries the limits only.
                    if (statusFile_) continue;
                    RequireSane(
                        SaneDouble(t.DisplayData(c, k, i)) && SaneDouble(t.MemoryData(c, k, i)) &&
                        SaneSingle(t.SmoothedData(c, k, i)) && SaneSingle(t.DisplayExtra(c, k, 1)));
                }
        }
    }
    if (read_ & kReadInterpolation) {
        const CalibrationState& c = s_.calibration;
        for (double hz : {c.BackupStart, c.BackupStop, c.BackupStep})
            RequirePlanFrequency(hz);
        RequireBackupSpacing(c.BackupPoints, c.BackupStep, "its calibration's plan");
        RequireSaneTerms(s_.backupTerms, c.BackupPoints);
    }
    // A plan that becomes the back-up passes as a back-up read from a file
    // would, or the file saved from this state would be refused.
    if (OwnsBackup()) RequireBackupSpacing(n, p.StepFreq, "its plan");
    if (read_ & kReadKit) {
        const CalKitPort& kit = s_.calKit;
        RequireSane(SaneKitPort(kit.Port[1]) && SaneKitPort(kit.Port[2]) &&
                    SaneTable(kit.ThruTable));
    }
    // The time axis divides by the span and by the points less one.
    if (p.StopFreq == p.StartFreq || n < 2) throw RuntimeError::DivisionByZero("ReadCalStatusFile");
}

// A calibration file that gives its terms without their back-up (one
// written before the window colours existed, whose "[interpolation]" header
// "[display]" used up, or one edited) is backed up by its own terms on the
// plan they were read for, as an Apply Cal backs up its terms: a later plan
// interpolates these, never the calibration in force before the load.
bool Reader::OwnsBackup() const {
    return !statusFile_ && (read_ & kReadTerms) && !(read_ & kReadInterpolation);
}

void Reader::OwnTermsAsBackup() {
    if (!OwnsBackup()) return;
    const SweepPlan& p = s_.sweepPlan;
    CalibrationState& c = s_.calibration;
    c.CalInterpolated = false;
    c.BackupStart = p.StartFreq;
    c.BackupStop = p.StopFreq;
    c.BackupStep = p.StepFreq;
    c.BackupPoints = static_cast<std::int16_t>(p.NumPoints);
    const auto from = TermArrays(std::as_const(s_.errorTerms));
    const auto to = TermArrays(s_.backupTerms);
    for (std::size_t a = 0; a < from.size(); ++a)
        std::copy_n(from[a]->begin(), p.NumPoints, to[a]->begin());
}

bool Reader::StatusPointCountMismatch(std::string& description) {
    ItemReader scan = in_;
    while (!scan.AtEnd())
        if (scan.NextRaw() == "[displaydata]") break;
    if (scan.AtEnd()) return false;
    long items = 0;
    while (!scan.AtEnd()) {
        std::string_view item = scan.NextRaw();
        if (IsSectionHeader(item) || item == "EOF") break;
        ++items;
    }
    // Per channel: units, three numbers, parameter, format, Active and
    // LimitsOn, then an upper and a lower limit per point.
    const long n = s_.sweepPlan.NumPoints;
    if (items == 4 * (8 + 2 * n)) return false;
    const long extra = items - 32;
    if (extra > 0 && extra % 8 == 0)
        description = "status file saved for " + std::to_string(extra / 8) + " points, " +
                      std::to_string(n) + " points in use";
    else
        description = "status file limit data damaged";
    return true;
}

void Reader::ReadSection(std::string_view name) {
    struct Bit {
        const char* section;
        unsigned bit;
    };
    for (const Bit& b : {Bit{"[sweepplan]", kReadPlan}, Bit{"[enhancement]", kReadEnhancement},
                         Bit{"[systemimpedance]", kReadImpedance}, Bit{"[TDR]", kReadTdr},
                         Bit{"[errorterms]", kReadTerms}, Bit{"[displaydata]", kReadDisplayData},
                         Bit{"[interpolation]", kReadInterpolation}, Bit{"[calkit]", kReadKit}})
        if (name == b.section) read_ |= b.bit;
    if (name == "[sweepplan]")
        SweepPlanSection();
    else if (name == "[calibration]")
        CalibrationSection();
    else if (name == "[enhancement]")
        EnhancementSection();
    else if (name == "[extrasynthsettling]")
        ExtraSettlingSection();
    else if (name == "[systemimpedance]")
        SystemImpedanceSection();
    else if (name == "[TDR]")
        TdrSection();
    else if (name == "[errorterms]")
        ErrorTermsSection();
    else if (name == "[displaydata]")
        DisplayDataSection();
    else if (name == "[markers]")
        MarkersSection();
    // The library keeps no limit windows: it passes the section over.
    else if (name == "[limits]" && desktop_)
        LimitsSection();
    else if (name == "[display]")
        DisplaySection();
    else if (name == "[interpolation]")
        InterpolationSection();
    else if (name == "[calkit]")
        CalKitSection();
}

void Reader::SweepPlanSection() {
    SweepPlan& p = s_.sweepPlan;
    std::int32_t points = in_.Int32();
    // Every per-point array holds 10,001 points.
    RequireRange(points, 1, kMaxPlanPoints, true);
    p.NumPoints = points;
    p.FreqUnit = in_.Double();
    std::int16_t averages = in_.Int16();
    // The averages size the moving averages of the loops.
    RequireRange(averages, 1, 255, false);
    p.AverageCount = averages;
    p.StartFreq = in_.Double();
    p.StopFreq = in_.Double();
    p.StepFreq = in_.Double();
    p.SweepLoaded = in_.Flag();
}

void Reader::CalibrationSection() {
    CalibrationState& c = s_.calibration;
    c.CalDone = in_.Flag();
    c.CalS11 = in_.Flag();
    c.CalS21 = in_.Flag();
    c.CalS11S21 = in_.Flag();
    c.Cal12Term = in_.Flag();
    c.CalUnknownThru = in_.Flag();
}

void Reader::EnhancementSection() {
    SweepPlan& p = s_.sweepPlan;
    ReferencePlanes& r = s_.refPlanes;
    std::int16_t bw = CInt(ItemReader::NumberOf(in_.NextRaw()));
    RequireRange(bw, 0, 10, false); // an entry of the bandwidth list
    p.BandwidthIndex = bw;
    p.AverageWasReset = in_.Flag();
    p.SmoothingOn = in_.Flag();
    std::int16_t instrumentMode = CInt(ItemReader::NumberOf(in_.NextRaw()));
    std::int16_t mode = CInt(ItemReader::NumberOf(in_.NextRaw()));
    // Trigger modes are sent to the instrument as they stand.
    for (std::int16_t m : {instrumentMode, mode})
        if (m != 0 && m != 1 && m != 2 && m != 4) ThrowInvalidPropertyValue();
    p.InstrumentTriggerMode = instrumentMode;
    p.TriggerMode = mode;
    p.CWMode = in_.Flag();
    p.CWTime = in_.Single();
    s_.calibration.MeasMode = in_.Text();
    s_.timeDomain.TdComputed = in_.Flag();
    p.SweepStatusText = in_.Text();
    s_.traces.MemoryStored = in_.Flag();
    s_.display.DisplayMode = in_.Text();
    s_.display.MemoryMath = in_.Text();
    p.Port1Level = in_.Single();
    p.LevelSetting2 = in_.Int16();
    s_.calibration.CalLevel = in_.Int16();
    s_.calibration.CalAverages = in_.Int16();
    p.SmoothingPercent = in_.Int16();
    r.RefPlaneUnit = in_.Text();
    r.RefPlaneDistance = in_.Single();
    r.RefPlaneDelay = in_.Single();
    Pair(r.RefPlaneS11, r.RefDelayS11);
    r.RefPlaneS21 = in_.Single();
    r.RefDelayS21 = in_.Single();
    Pair(r.RefPlaneS22, r.RefDelayS22);
    r.RefPlaneS12 = in_.Single();
    r.RefDelayS12 = in_.Single();
    s_.display.DisplayLayout = in_.Text();
    double eff = Val(in_.NextRaw());
    if (!(eff >= 1)) eff = 1;
    if (eff > 50) eff = 50;
    r.EffDielectric = float(eff);
}

void Reader::ExtraSettlingSection() {
    std::int16_t v = in_.Int16();
    s_.sweepPlan.ExtraSynthSettling = std::int16_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void Reader::SystemImpedanceSection() {
    s_.zo.SysZo = in_.Single();
    s_.zo.ExternalZoMatch = in_.Flag();
    auto& mem = s_.traces.MemorySParams;
    ReadRows(0, s_.sweepPlan.NumPoints, 4, [&](ItemReader& in, int k) {
        for (int i = 0; i < 8; i += 2)
            ReadPair(in, mem[i][k], mem[i + 1][k]);
    });
}

void Reader::TdrSection() {
    TimeDomainSettings& t = s_.timeDomain;
    t.TdWindow = in_.Text();
    t.TdTermResistance = in_.Single();
    t.TdTermination = in_.Text();
    t.KaiserBeta = in_.Int16();
    t.TdStart = in_.Double();
    t.TdStop = in_.Double();
}

constexpr int kUtBoxOrder[] = {1, 2, 7, 8, 3, 4, 5, 6};

void Reader::UnknownThruGroups(ErrorTermSet& e, int n) {
    ReadRows(0, n, 2, [&](ItemReader& in, int k) {
        for (int b : kUtBoxOrder)
            e.UtBox1[b][k] = in.Double();
        for (int b : kUtBoxOrder)
            e.UtBox2[b][k] = in.Double();
    });
    ReadRows(0, n, 1, [&](ItemReader& in, int k) { ReadPair(in, e.UtTransRe[k], e.UtTransIm[k]); });
}

void Reader::ErrorTermsSection() {
    ErrorTermSet& e = s_.errorTerms;
    MeasuredSParams& m = s_.measured;
    const int n = s_.sweepPlan.NumPoints;
    ReadRows(0, n, 9, [&](ItemReader& in, int k) {
        ReadPair(in, e.EdfRe[k], e.EdfIm[k]);
        ReadPair(in, e.ErfRe[k], e.ErfIm[k]);
        ReadPair(in, e.EsfRe[k], e.EsfIm[k]);
        ReadPair(in, e.ExfRe[k], e.ExfIm[k]);
        ReadPair(in, e.EtfRe[k], e.EtfIm[k]);
        ReadPair(in, m.CorrS11Re[k], m.CorrS11Im[k]);
        ReadPair(in, m.CorrS22Re[k], m.CorrS22Im[k]);
        ReadPair(in, m.CorrS21Re[k], m.CorrS21Im[k]);
        ReadPair(in, m.CorrS12Re[k], m.CorrS12Im[k]);
    });
    ReadRows(0, n, 13, [&](ItemReader& in, int k) {
        ReadPair(in, e.EdrRe[k], e.EdrIm[k]);
        ReadPair(in, e.ErrRe[k], e.ErrIm[k]);
        ReadPair(in, e.EsrRe[k], e.EsrIm[k]);
        ReadPair(in, e.ExrRe[k], e.ExrIm[k]);
        ReadPair(in, e.EtrRe[k], e.EtrIm[k]);
        ReadPair(in, e.ElfRe[k], e.ElfIm[k]);
        ReadPair(in, e.ElrRe[k], e.ElrIm[k]);
        ReadPair(in, e.Exf0Re[k], e.Exf0Im[k]);
        ReadPair(in, e.Exr0Re[k], e.Exr0Im[k]);
        ReadPair(in, e.ExfK1Re[k], e.ExfK1Im[k]);
        ReadPair(in, e.ExrK1Re[k], e.ExrK1Im[k]);
        ReadPair(in, e.ExfK2Re[k], e.ExfK2Im[k]);
        ReadPair(in, e.ExrK2Re[k], e.ExrK2Im[k]);
    });
    if (s_.calibration.CalUnknownThru) UnknownThruGroups(e, n);
}

void Reader::DisplayDataSection() {
    const bool calForm = !statusFile_;
    const int n = s_.sweepPlan.NumPoints;
    TraceData& t = s_.traces;
    ChannelArray<float>& lim = s_.limits.LimitData;
    for (int c = 1; c <= 4; ++c) {
        DisplayRecord& d = s_.display.Channel[c];
        d.Units = in_.Text();
        d.RefValue = in_.Double();
        std::int16_t refPos = in_.Int16();
        RequireRange(refPos, 0, 9, false); // an entry of the reference-position list
        d.RefPos = refPos;
        d.Scale = in_.Double();
        d.Parameter = in_.Text();
        d.Format = in_.Text();
        d.Active = in_.Flag();
        if (calForm) {
            d.MemValid = in_.Flag();
            d.MemParam = in_.Text();
        }
        d.LimitsOn = in_.Flag();
        ReadRows(1, n + 1, calForm ? 5 : 1, [&](ItemReader& in, int k) {
            if (calForm) {
                ReadPair(in, t.DisplayData(c, k, 1), t.DisplayData(c, k, 2));
                ReadPair(in, t.MemoryData(c, k, 1), t.MemoryData(c, k, 2));
            }
            lim(c, k, 1) = in.Single();
            lim(c, k, 2) = in.Single();
            if (calForm) {
                t.SmoothedData(c, k, 1) = in.Single();
                t.SmoothedData(c, k, 2) = in.Single();
                t.DisplayExtra(c, k, 1) = in.Single();
            }
        });
    }
}

void Reader::MarkersSection() {
    for (Marker& m : s_.markers.MarkerSettings) {
        m.Enabled = in_.Flag();
        m.Delta = in_.Flag();
        m.Reference = in_.Flag();
        std::int16_t point = in_.Int16();
        // The graph indexes its point stores with it.
        RequireRange(point, 0, kMaxPlanPoints, true);
        m.Point = point;
    }
    s_.markers.ShowMarkerTable = in_.Flag();
}

constexpr int kNewLimitChecks[] = {1, 3, 11, 28, 38, 37};
constexpr int kLegacyLimitChecks[] = {7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19};

void Reader::LimitsSection() {
    LimitsSetState& legacy = s_.windows.LimitsSet;
    s_.limits.LimitsOn = in_.Flag();
    for (int i = 3; i <= 16; ++i)
        legacy.Text[i] = Format(in_.Single(), "###0.0000");
    for (int i : kNewLimitChecks)
        s_.windows.NewLimitsSet.Check.at(i) = CheckState(in_.Int16());
    for (int i : kLegacyLimitChecks)
        legacy.Check.at(i) = CheckState(in_.Int16());
}

void Reader::DisplaySection() {
    DisplaySettings& d = s_.display;
    ColourScheme& col = s_.colourScheme;
    std::int16_t channel = in_.Int16();
    RequireRange(channel, 1, 4, false); // an entry of the active-channel list
    d.ActiveChannel = channel;
    for (std::int32_t* c : {&col.ColGraphBack, &col.ColGrid, &col.ColData, &col.ColMemory,
                            &col.ColText, &col.ColOutline, &col.ColLimit})
        *c = in_.Int32();
    if (!desktop_) {
        // The library keeps the history and drops the label settings.
        in_.NextRaw();
        for (int i = 0; i < 3; ++i)
            in_.Int16();
        for (std::string& h : d.LabelHistory)
            h = in_.Text();
        in_.Flag();
        return; // the window colours are passed over by the section loop
    }
    LabelState& label = s_.windows.LabelGraphics;
    label.LabList.clear();
    label.LabListIndex = -1;
    label.Text1 = in_.Text();
    for (int i = 1; i <= 3; ++i)
        label.Check.at(i) = CheckState(in_.Int16());
    for (std::string& h : d.LabelHistory) {
        h = in_.Text();
        label.LabList.push_back(h);
    }
    label.LabListIndex = 0;
    d.ShowAxisValues = in_.Flag();
    if (d.ShowAxisValues) s_.windows.DisplayPara.Check.at(1) = 1;
    // Files written before the window colours existed go on with
    // "[interpolation]" here; that header is then used up, and the section
    // loop passes its items over.
    std::string_view item = in_.NextRaw();
    if (item == "[interpolation]") return;
    col.ColBackground = CLng(Val(item));
    col.ColButton = in_.Int32();
    item = in_.NextRaw();
    if (item == "[interpolation]") return;
    col.ColHighlight = CLng(Val(item));
}

void Reader::InterpolationSection() {
    CalibrationState& c = s_.calibration;
    ErrorTermSet& b = s_.backupTerms;
    c.CalInterpolated = in_.Flag();
    c.BackupStart = in_.Double();
    c.BackupStop = in_.Double();
    std::int16_t points = in_.Int16();
    RequireRange(points, 0, kMaxPlanPoints, true);
    c.BackupPoints = points;
    c.BackupStep = in_.Double();
    ReadRows(0, points, 18, [&](ItemReader& in, int k) {
        ReadPair(in, b.EdfRe[k], b.EdfIm[k]);
        ReadPair(in, b.ErfRe[k], b.ErfIm[k]);
        ReadPair(in, b.EsfRe[k], b.EsfIm[k]);
        ReadPair(in, b.ExfRe[k], b.ExfIm[k]);
        ReadPair(in, b.EtfRe[k], b.EtfIm[k]);
        ReadPair(in, b.EdrRe[k], b.EdrIm[k]);
        ReadPair(in, b.ErrRe[k], b.ErrIm[k]);
        ReadPair(in, b.EsrRe[k], b.EsrIm[k]);
        ReadPair(in, b.ExrRe[k], b.ExrIm[k]);
        ReadPair(in, b.EtrRe[k], b.EtrIm[k]);
        ReadPair(in, b.ElfRe[k], b.ElfIm[k]);
        ReadPair(in, b.ElrRe[k], b.ElrIm[k]);
        ReadPair(in, b.Exf0Re[k], b.Exf0Im[k]);
        ReadPair(in, b.Exr0Re[k], b.Exr0Im[k]);
        ReadPair(in, b.ExfK1Re[k], b.ExfK1Im[k]);
        ReadPair(in, b.ExrK1Re[k], b.ExrK1Im[k]);
        ReadPair(in, b.ExfK2Re[k], b.ExfK2Im[k]);
        ReadPair(in, b.ExrK2Re[k], b.ExrK2Im[k]);
    });
    if (c.CalUnknownThru) UnknownThruGroups(b, points);
}

void Reader::StandardTable(std::array<StandardTableRow, kStandardTableRows>& table) {
    for (StandardTableRow& row : table) {
        row.Freq = in_.Double() * 1e6;
        row.Re = in_.Single();
        row.Im = in_.Single();
    }
}

void Reader::KitPort(CalKitPortData& k) {
    k.KitName = in_.Text();
    k.KitMale = in_.Flag();
    k.ShortOffset = in_.Single();
    k.ShortDelay = desktop_ ? in_.Double() : in_.Single();
    k.OpenOffset = in_.Single();
    k.OpenDelay = desktop_ ? in_.Double() : in_.Single();
    k.C0 = in_.Double();
    k.C1 = in_.Double();
    k.C2 = in_.Double();
    k.C3 = in_.Double();
    k.ShortL = in_.Double();
    k.ShortLoss = desktop_ ? in_.Double() : in_.Single();
    k.OpenLoss = desktop_ ? in_.Double() : in_.Single();
    k.LoadDataAvail = in_.Flag();
    k.LoadDataOn = in_.Flag();
    StandardTable(k.LoadTable);
}

// The electrical length of a standard from the phase step between two rows
// of its table, in metres.
float OffsetFromTable(const std::array<StandardTableRow, kStandardTableRows>& t, int lo, int hi) {
    double d = double(PhaseDeg(t[lo].Re, t[lo].Im)) - double(PhaseDeg(t[hi].Re, t[hi].Im));
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    d *= 3.141592654 / 180;
    const double df = t[hi].Freq - t[lo].Freq;
    if (df == 0) throw RuntimeError::DivisionByZero("ReadCalStatusFile");
    return float(d / df / 12.566370616 * kSpeedOfLight);
}

// One port's short/open block; false when the section ended ("EOF") instead.
bool Reader::ShortOpenBlock(int port) {
    CalKitPortData& k = s_.calKit.Port[port];
    CalKitFormState& form = s_.windows.CalKitForm;
    if (desktop_) {
        k.ShortOpenDataAvail = false;
        k.ShortOpenDataOn = false;
        if (port == 1) form.Check.at(4) = 0;
    } else if (port == 1) {
        k.ShortOpenDataOn = false;
    }
    std::string_view item = in_.NextRaw();
    if (item == "EOF") return false;
    if (!desktop_ && port == 2) k.ShortOpenDataOn = false;
    k.ShortOpenDataAvail = ItemReader::FlagOf(item);
    if (!k.ShortOpenDataAvail) return true;
    form.Check.at(port == 1 ? 4 : 5) = 1;
    StandardTable(k.ShortTable);
    StandardTable(k.OpenTable);
    k.ShortOpenDataOn = true;
    k.ShortOffset = OffsetFromTable(k.ShortTable, 199, 200);
    k.ShortLoss = 0;
    k.ShortL = 0;
    k.OpenOffset = OffsetFromTable(k.OpenTable, 99, 100);
    k.OpenLoss = 0;
    k.C0 = k.C1 = k.C2 = k.C3 = 0;
    return true;
}

void Reader::CalKitSection() {
    CalKitPort& kit = s_.calKit;
    KitPort(kit.Port[1]);
    KitPort(kit.Port[2]);
    kit.ThruDataOn = in_.Flag();
    s_.windows.CalKitForm.Check.at(3) = kit.ThruDataOn ? 1 : 0;
    for (ThruTableRow& row : kit.ThruTable) {
        row.Freq = in_.Double() * 1e6;
        for (float& v : row.Values)
            v = in_.Single();
    }
    s_.calibration.IsolationMethod = in_.Int16();
    if (ShortOpenBlock(1)) ShortOpenBlock(2);
    // The file has set the kits: the kit window's next Apply must not bring
    // back the kit files chosen before.
    s_.calStore.KitPathP1.clear();
    s_.calStore.KitPathP2.clear();
}

// ---- Apply phase ---------------------------------------------------------------

void Reader::ApplyKitPort(int port) {
    CalKitPortData& k = s_.calKit.Port[port];
    CalKitFormState& f = s_.windows.CalKitForm;
    const bool one = port == 1;
    if (one)
        f.Port1SexOption = k.KitMale ? 2 : 1;
    else
        f.Port2SexOption = k.KitMale ? 4 : 3;
    f.Text.at(one ? 16 : 17) = Format(double(k.ShortOffset) * 1000, "#0.000");
    f.Text.at(one ? 2 : 8) = Format(double(k.OpenOffset) * 1000, "#0.000");
    k.ShortDelay = double(k.ShortOffset) / kSpeedOfLight;
    k.OpenDelay = double(k.OpenOffset) / kSpeedOfLight;
    if (!desktop_) {
        k.ShortDelay = float(k.ShortDelay);
        k.OpenDelay = float(k.OpenDelay);
    }
    f.Text.at(one ? 18 : 21) = Format(k.OpenLoss, "#0.00");
    f.Text.at(one ? 19 : 20) = Format(k.ShortLoss, "#0.00");
    const int c0 = one ? 4 : 9;
    f.Text.at(c0) = Format(k.C0 / 1e-15, "#0.00");
    f.Text.at(c0 + 1) = Format(k.C1 / 1e-27, "#0.00");
    f.Text.at(c0 + 2) = Format(k.C2 / 1e-36, "#0.00");
    f.Text.at(c0 + 3) = Format(k.C3 / 1e-45, "#0.00");
    f.Text.at(one ? 13 : 14) = Format(k.ShortL / 1e-12, "#0.00");
    f.Check.at(one ? 1 : 2) = k.LoadDataAvail && k.LoadDataOn ? 1 : 0;
}

void Reader::ApplyPlanBoxes() {
    const SweepPlan& p = s_.sweepPlan;
    CalibrationWindowState& cal = s_.windows.Calibration;
    int entry = -1;
    for (int i = 0; i < 19; ++i)
        if (kPointCounts[i] == p.NumPoints) entry = i;
    if (entry >= 0) cal.PntsCombo = entry;
    if (p.FreqUnit == 1000) {
        cal.Text.at(1) = Format(p.StartFreq / 1000, "#######.0");
        cal.Text.at(2) = Format(p.StopFreq / 1000, "#######.0");
        cal.Text.at(3) = Format(p.StepFreq / 1000, "#######0.0");
    } else if (p.FreqUnit == 1000000) {
        cal.Text.at(1) = Format(p.StartFreq / 1000000, "###0.0000");
        cal.Text.at(2) = Format(p.StopFreq / 1000000, "###0.0000");
        cal.Text.at(3) = Format(p.StepFreq / 1000000, "###0.0000");
    }
}

// The span and step of the time axis; a plan of one point or no span has
// neither, and the load fails there.
void ComputeTimeAxis(Session& s) {
    const SweepPlan& p = s.sweepPlan;
    TimeDomainSettings& t = s.timeDomain;
    const double span = p.StopFreq - p.StartFreq;
    if (span == 0) throw RuntimeError::DivisionByZero("ReadCalStatusFile");
    t.TdSpan = float(double(p.NumPoints - 1) / span / 1e-9);
    if (p.NumPoints - 1 == 0) throw RuntimeError::DivisionByZero("ReadCalStatusFile");
    t.TdStep = (t.TdStop - t.TdStart) / (p.NumPoints - 1);
}

void Reader::ApplyCWMode() {
    SweepPlan& p = s_.sweepPlan;
    CalibrationWindowState& cal = s_.windows.Calibration;
    if (p.CWMode) {
        svc_.SetCWMode(true, float(p.CWTime));
        cal.Text7Enabled = true;
        cal.Check.at(2) = 1;
        if (desktop_) s_.host.SetStatusPanel(6, " CW");
    } else {
        svc_.SetCWMode(false, 10);
        cal.Text7Enabled = false;
        cal.Check.at(2) = 0;
    }
}

void Reader::ApplySysZo() {
    ZoConversion& zo = s_.zo;
    if (zo.SysZo < 10 || zo.SysZo > 200 || zo.SysZo != std::floor(zo.SysZo)) zo.SysZo = 50;
    zo.ConvertZoOn = zo.SysZo != 50;
    if (!desktop_) return;
    EnhanceParaState& e = s_.windows.EnhancePara;
    e.Check.at(3) = zo.ConvertZoOn ? 1 : 0;
    e.Text.at(1) = Format(zo.SysZo, "##0");
    e.Check.at(4) = zo.ExternalZoMatch ? 1 : 0;
}

// What both flavours apply of the calibration and the kits: the isolation
// option, the thru flag, both ports' kit names and kits, and the unknown-thru
// type with its hardware correction factors.
void Reader::ApplyCalibrationAndKits() {
    const SweepPlan& p = s_.sweepPlan;
    CalibrationState& c = s_.calibration;
    CalibrationWindowState& cal = s_.windows.Calibration;
    CalKitFormState& kitForm = s_.windows.CalKitForm;
    if (c.IsolationMethod == 1) {
        cal.Check.at(3) = 1;
        cal.IsoCalEnabled = false;
    }
    if (c.CalDone) c.ThruCalDone = c.CalS21 || c.Cal12Term || c.CalS11S21;

    kitForm.Text.at(1) = s_.calKit.Port[1].KitName;
    cal.Text.at(4) = s_.calKit.Port[1].KitName;
    ApplyKitPort(1);
    kitForm.Text.at(3) = s_.calKit.Port[2].KitName;
    cal.Text.at(5) = s_.calKit.Port[2].KitName;
    if (c.CalUnknownThru) {
        cal.CalTypeOption = 9;
        svc_.InterpolateHwCorrections(p.StartFreq, p.StepFreq, p.NumPoints);
    }
    // A one-kit calibration is saved with the measurement mode "Alln".
    else if (c.Cal12Term && CalMeasModeOf(c.MeasMode) == CalMeasMode::Alln)
        cal.CalTypeOption = 7;
    ApplyKitPort(2);
}

void Reader::ApplyDesktop() {
    SweepPlan& p = s_.sweepPlan;
    SweepControl& sc = s_.sweepControl;
    CalibrationWindowState& cal = s_.windows.Calibration;
    EnhanceParaState& enh = s_.windows.EnhancePara;

    cal.Check.at(3) = 0;
    ApplyCalibrationAndKits();

    enh.InputSmoothing = Format(p.SmoothingPercent, "#0");
    enh.InputAverages = Format(p.AverageCount, "#0");
    p.SmoothingOn = false;
    enh.ListDwell = p.BandwidthIndex;
    p.BandwidthRequest = p.BandwidthIndex;
    svc_.SetBandwidth();
    enh.Text.at(2) = Format(float(p.Port1Level), "#0.0");
    cal.Text.at(6) = enh.Text.at(2);

    enh.SmoothAper = Format(SmoothingAperture(p.SmoothingPercent, p.NumPoints), "##0");

    p.AverageRequest = p.AverageCount;
    sc.AverageOff = true;
    sc.AverageOn = false;
    sc.AverageChangePending = true;
    svc_.ResetAveraging();
    enh.InputAverages = Format(p.AverageCount, "##0");
    if (p.AverageCount > 1) {
        sc.AverageOn = true;
        sc.AverageOff = false;
    }

    UpdateDisplayButtons(s_);
    s_.windows.DisplayPara.ActChSel = s_.display.ActiveChannel - 1;
    for (int ch = 1; ch <= 4; ++ch)
        ApplyDisplayRecord(s_, ch);
    // The fields now hold channel 4's settings: show the selected channel's
    // again, so that the dialog's Apply cannot write them into another one.
    svc_.RestoreDisplay();

    std::array<std::int16_t, 8> points{};
    for (int i = 0; i < 8; ++i)
        points[i] = s_.markers.MarkerSettings[i].Point;
    svc_.UpdateActiveChannelLabels();
    for (int i = 0; i < 8; ++i)
        s_.markers.MarkerSettings[i].Point = points[i];

    ApplyPlanBoxes();

    TimeDomainSettings& t = s_.timeDomain;
    TdrOptsState& tdr = s_.windows.TDR_Opts;
    if (t.TdTermination == "Short")
        tdr.TerminationOption = 8;
    else if (t.TdTermination == "Open")
        tdr.TerminationOption = 7;
    else if (t.TdTermination == "Auto")
        tdr.TerminationOption = 6;
    if (t.TdWindow == "Rect")
        tdr.WindowOption = 1;
    else if (t.TdWindow == "RaisedCos")
        tdr.WindowOption = 2;
    else if (t.TdWindow == "KaiserB") {
        tdr.WindowOption = 3;
        tdr.Text.at(4) = Format(t.KaiserBeta, "##");
    }
    ComputeTimeAxis(s_);
    tdr.Text.at(1) = GeneralNumber(t.TdStart);
    tdr.Text.at(2) = GeneralNumber(t.TdStop);

    svc_.LimitsReLoad();

    const ReferencePlanes& r = s_.refPlanes;
    struct UnitEntry {
        const char* unit;
        int entry;
        double divisor;
    };
    for (const UnitEntry& u : {UnitEntry{"cm", 0, 0.01}, UnitEntry{"mm", 1, 0.001},
                               UnitEntry{"ns", 2, 0.299792458}, UnitEntry{"ps", 3, 0.000299792458}})
        if (r.RefPlaneUnit == u.unit) {
            enh.ListRefPlaneInput = u.entry;
            enh.TimeInput = Format(r.RefPlaneDistance / u.divisor, "###0.000");
        }
    enh.TimeInput = GeneralNumber(Val(enh.TimeInput) / std::sqrt(double(r.EffDielectric)));
    enh.Text.at(4) = Format(r.EffDielectric, "#0.00");

    ApplyCWMode();
    s_.host.SetStatusPanel(7, "Pts: " + std::to_string(p.NumPoints));
    ApplySysZo();
    p.SpanFreq = p.StopFreq - p.StartFreq;
    p.CentreFreq = p.StartFreq + (p.StopFreq - p.StartFreq) / 2;
}

void Reader::ApplyServer() {
    SweepPlan& p = s_.sweepPlan;
    CalibrationWindowState& cal = s_.windows.Calibration;
    ApplyCalibrationAndKits();
    p.BandwidthRequest = p.BandwidthIndex;
    svc_.SetBandwidthIndex(p.BandwidthIndex);
    cal.Text.at(6) = Format(float(p.Port1Level), "#0.0");
    p.AverageRequest = p.AverageCount;
    svc_.ResetAveraging();
    ApplyPlanBoxes();
    ComputeTimeAxis(s_);
    ApplyCWMode();
    ApplySysZo();
    p.SpanFreq = p.StopFreq - p.StartFreq;
    p.CentreFreq = p.StartFreq + (p.StopFreq - p.StartFreq) / 2;
}

} // namespace

int SmoothingAperture(int percent, int points) {
    int aperture = int(std::floor(double(percent) * points / 100));
    if (aperture < 1) aperture = 1;
    if (aperture > 3 && aperture % 2 == 0) --aperture;
    return aperture;
}

void ApplyDisplayRecord(Session& s, int channel) {
    const DisplayRecord& d = s.display.Channel[channel];
    DisplayParaState& w = s.windows.DisplayPara;
    // The display window's lists are the units in UnitsKind's order and the
    // parameters in SParam's, its layout buttons in LayoutKind's.
    if (const std::optional<UnitsKind> u = UnitsOf(d.Units)) w.ListUnits = int(*u);
    if (const std::optional<SParam> p = SParamOf(d.Parameter)) w.ListParameters = int(*p);
    const int i = GraphTypeEntry(d.Format, GraphTypeLookup::FileReader);
    if (i >= 0) w.ListGraphType = i;
    w.REFinput = GeneralNumber(d.RefValue);
    w.SensInput = GeneralNumber(d.Scale);
    if (d.RefPos < 0 || d.RefPos > 9) ThrowInvalidPropertyValue();
    w.ListRefPos = d.RefPos;
    const std::optional<LayoutKind> layout = LayoutOf(s.display.DisplayLayout);
    w.LayoutOption = layout ? int(*layout) + 1 : 0;
}

bool EndsWithLastLine(std::string_view text) {
    // Blanks, blank lines and the end-of-file byte (0x1A, Ctrl-Z, which some
    // editors add) may follow the last line.
    const std::size_t end = text.find_last_not_of(" \t\r\n\x1A");
    if (end == std::string_view::npos) return false;
    const std::size_t start = text.find_last_of("\r\n", end);
    const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
    ItemReader last(text.substr(from, end + 1 - from));
    return last.NextRaw() == "EOF" && last.AtEnd();
}

bool StateFileHeaderFirst(std::string_view text, bool status) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    ItemReader first(text.substr(0, kHeaderScan));
    if (first.AtEnd()) return false;
    const std::string_view item = first.NextRaw();
    return item == kCalFileHeader || (status && item == kStatusFileHeader);
}

std::string CutShortReason(std::string_view text, WorkCrew* crew) {
    if (std::string zeros = ZeroBytesReason(text); !zeros.empty()) return zeros;
    if (!EndsWithLastLine(text)) return kCutShortFile;
    return TextCheckFailure(text, crew);
}

LoadOutcome ReadCalStatusFile(Session& session, AppServices& services, std::string_view contents,
                              AppFlavour flavour, const FileReadStop& stop,
                              const std::string& file) {
    Reader reader(session, services, contents, flavour, stop);
    reader.file = file;
    return reader.Run();
}

std::string ServerReadCalFile(Session& session, AppServices& services, const std::string& path,
                              bool& errFlag) {
    CalFileExtraValues ignored{};
    return ServerReadCalFile(session, services, path, errFlag, ignored);
}

std::string ServerReadCalFile(Session& session, AppServices& services, const std::string& path,
                              bool& errFlag, CalFileExtraValues& extra) {
    std::string text;
    std::string failure = ReadWholeFile(path, text);
    if (!failure.empty()) {
        // A file that cannot be opened fails like a damaged one.
        session.host.MsgBox("Error reading last status data. Using default settings.",
                            "VNA Initialisation", MsgButtons::OK, MsgIcon::Information);
        InitialiseDefaults(session, services, AppFlavour::Server);
        errFlag = true;
        return "OK";
    }
    return ServerReadCalText(session, services, text, errFlag, extra);
}

std::string ServerReadCalText(Session& session, AppServices& services, std::string_view text,
                              bool& errFlag, CalFileExtraValues& extra, const FileReadStop& stop,
                              std::string* reason) {
    Reader reader(session, services, text, AppFlavour::Server, stop);
    reader.extra = extra;
    LoadOutcome outcome = reader.Run();
    if (reason != nullptr) *reason = reader.reason;
    if (outcome == LoadOutcome::Loaded) extra = reader.extra;
    if (outcome == LoadOutcome::InvalidHeader) return "Error (type)" + reader.header;
    if (outcome == LoadOutcome::Stopped) return "Error";
    if (outcome != LoadOutcome::Loaded) errFlag = true;
    return "OK";
}

} // namespace vesk
