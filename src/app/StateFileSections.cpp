// The reading of each section of a calibration or status file into the
// session's records, as the writer lays its items out.
#include "app/FileItems.h"
#include "app/FileRuns.h"
#include "app/StateFileReaderParts.h"

#include "core/Complex.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationStoreState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/ColourSchemeState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vesk::statefile {

namespace {

// Bounds are inclusive. An array index out of range raises the subscript error first, and any
// other field raises the invalid-property error. For example, a plan of 0 points, checked with lo
// 1 as an index, gives the subscript error.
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

// The order of the unknown-thru box arrays on each line, with arrays 7 and 8 third and fourth. It
// must match the writer's kWrittenUtBoxOrder, or the values land in the wrong arrays.
constexpr int kUtBoxOrder[] = {1, 2, 7, 8, 3, 4, 5, 6};

// The check boxes of the new limits editor, in file order. The list must stay equal to the
// writer's kWrittenNewLimitChecks.
constexpr int kNewLimitChecks[] = {1, 3, 11, 28, 38, 37};
// The legacy limits window's check boxes, in file order. The list must stay equal to the writer's
// kWrittenLegacyLimitChecks.
constexpr int kLegacyLimitChecks[] = {7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19};

// The electrical length of a standard from the phase step between two rows
// of its table, in metres.
float OffsetFromTable(const std::array<StandardTableRow, kStandardTableRows>& t, int lo, int hi) {
    // The phase of row lo minus that of row hi, wrapped into [-180, 180]. For example, phases 170
    // and -170 give 340, which becomes -20 degrees, or -0.349 rad after the next step.
    double d = double(PhaseDeg(t[lo].Re, t[lo].Im)) - double(PhaseDeg(t[hi].Re, t[hi].Im));
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    d *= 3.141592654 / 180;
    const double df = t[hi].Freq - t[lo].Freq;
    // Two rows with the same frequency would otherwise give an infinite or NaN length.
    if (df == 0) throw RuntimeError::DivisionByZero("ReadCalStatusFile");
    // The radians are divided by the frequency step and by 4π, then multiplied by the speed of
    // light.
    return float(d / df / 12.566370616 * kSpeedOfLight);
}

} // namespace

// Reads points [first, last) with row(in, k), each point's items on
// `linesPerRow` lines as the writer lays them out. Many points are read in
// runs on several threads, each from its own lines. A run that fails in any
// way, or whose lines hold other than exactly its points' items, sends the
// whole range back to be read item by item on this thread, which then finds
// the first fault in file order and reports it as ever; the values a run
// read are all read again. The threads only read the text and write their
// own points' values.
template <class Row> void Reader::ReadRows(int first, int last, int linesPerRow, const Row& row) {
    // A count of 1 skips the threads and reads every point on this thread.
    const int parts = FileRunCount(last - first);
    std::array<std::size_t, kMaxFileRuns + 1> cuts{};
    // RowCuts fills parts + 1 positions in the text, bounding each run's lines. When it returns
    // false, the item-by-item reading below is used.
    if (parts > 1 && in_.RowCuts(last - first, linesPerRow, parts, cuts.data())) {
        std::array<bool, kMaxFileRuns> whole{};
        // Each run reads only its own slice of the text and writes only points [FileRunStart(i),
        // FileRunStart(i + 1)).
        auto part = [&](int i) {
            ItemReader part = in_.Part(cuts[std::size_t(i)], cuts[std::size_t(i) + 1]);
            try {
                const int end = FileRunStart(first, last, i + 1, parts);
                for (int k = FileRunStart(first, last, i, parts); k < end; ++k)
                    row(part, k);
                // Items left over in the slice mean the cuts did not fall on point boundaries, so
                // the run counts as failed.
                whole[std::size_t(i)] = part.AtEnd();
            } catch (...) {
                // The exception is dropped here. The item-by-item pass meets the same fault and
                // reports it in file order.
                whole[std::size_t(i)] = false;
            }
        };
        // The flags in whole are read right after this call, so Run must return only once every
        // run has ended.
        crew_.Run(parts, part);
        bool all = true;
        for (int i = 0; i < parts; ++i)
            all = all && whole[std::size_t(i)];
        if (all) {
            // Moves the main reader past every run's lines, as if it had read them itself.
            in_.MoveTo(cuts[std::size_t(parts)]);
            return;
        }
    }
    // Any values the runs stored are written over here.
    for (int k = first; k < last; ++k)
        row(in_, k);
}

// First records in read_ which sections the file held, then reads the section. A name with no
// branch below is read by nothing here.
void Reader::ReadSection(std::string_view name) {
    struct Bit {
        const char* section;
        unsigned bit;
    };
    // Only these eight sections set a bit. The calibration, settling, markers, limits and display
    // sections set none.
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
    // Read into a local so that an out-of-range count never reaches the plan.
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
    // Read as a raw item, converted with NumberOf and CInt, and narrowed to 16 bits before the
    // range check.
    std::int16_t bw = CInt(ItemReader::NumberOf(in_.NextRaw()));
    RequireRange(bw, 0, 10, false); // an entry of the bandwidth list
    p.BandwidthIndex = bw;
    p.AverageWasReset = in_.Flag();
    p.SmoothingOn = in_.Flag();
    // Both modes are read before either is checked. Each must be 0, 1, 2 or 4, so 3 is rejected.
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
    // The S11 and S22 plane and delay are read as one pair, matching the writer's DoublePair,
    // which keeps their full precision.
    Pair(r.RefPlaneS11, r.RefDelayS11);
    r.RefPlaneS21 = in_.Single();
    r.RefDelayS21 = in_.Single();
    Pair(r.RefPlaneS22, r.RefDelayS22);
    r.RefPlaneS12 = in_.Single();
    r.RefDelayS12 = in_.Single();
    s_.display.DisplayLayout = in_.Text();
    // !(eff >= 1) also catches NaN, so NaN or 0.5 becomes 1 and 80 becomes 50.
    double eff = Val(in_.NextRaw());
    if (!(eff >= 1)) eff = 1;
    if (eff > 50) eff = 50;
    r.EffDielectric = float(eff);
}

void Reader::ExtraSettlingSection() {
    std::int16_t v = in_.Int16();
    // Clamped rather than rejected: -3 becomes 0 and 300 becomes 255.
    s_.sweepPlan.ExtraSynthSettling = std::int16_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

void Reader::SystemImpedanceSection() {
    s_.zo.SysZo = in_.Single();
    s_.zo.ExternalZoMatch = in_.Flag();
    auto& mem = s_.traces.MemorySParams;
    // Four lines per point, each a pair: arrays 0/1, 2/3, 4/5 and 6/7. The count is the NumPoints
    // the plan holds when this section is read.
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

void Reader::UnknownThruGroups(ErrorTermSet& e, int n) {
    // Two lines of eight numbers per point, UtBox1 then UtBox2, followed by a second pass of one
    // pair per point.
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
    // Nine lines per point. The corrected S22 pair comes before S21, as the writer lays them out.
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
    // The thirteen-line group comes after every point's nine-line group.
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
    // CalUnknownThru is whatever the calibration record holds now, which is set by "[calibration]"
    // when that section came first.
    if (s_.calibration.CalUnknownThru) UnknownThruGroups(e, n);
}

void Reader::DisplayDataSection() {
    // A calibration file adds the memory flag and parameter, and five lines per point. A status
    // file has only the limits line per point.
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
        // Display points run from 1 to n, unlike the error terms, which run from 0 to n - 1. In a
        // calibration file the lines are: display pair, memory pair, limits, smoothed, extra.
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

void Reader::LimitsSection() {
    LimitsSetState& legacy = s_.windows.LimitsSet;
    s_.limits.LimitsOn = in_.Flag();
    // Fourteen numbers are stored as text in the legacy window's boxes 3 to 16. For example, 1.5
    // becomes "1.5000".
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
    // The list is rebuilt from the history. Its index is -1 while the list is empty and 0 once it
    // is filled.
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
    // Only a true flag sets the box. A false one leaves the box as it was.
    if (d.ShowAxisValues) s_.windows.DisplayPara.Check.at(1) = 1;
    // Files written before the window colours existed end the section here,
    // keeping the colours in use. A calibration file goes on with
    // "[interpolation]": that header is then used up, and the section loop
    // passes its items over.
    const auto coloursEnd = [this] {
        if (!AtSectionEnd()) return false;
        if (Ahead() == "[interpolation]") in_.NextRaw();
        return true;
    };
    if (coloursEnd()) return;
    // The window colours are read as raw numbers through Val and CLng, not Int32.
    col.ColBackground = CLng(Val(in_.NextRaw()));
    col.ColButton = in_.Int32();
    if (coloursEnd()) return;
    col.ColHighlight = CLng(Val(in_.NextRaw()));
}

void Reader::InterpolationSection() {
    CalibrationState& c = s_.calibration;
    // The backup terms have their own point count from this section, independent of the sweep
    // plan's.
    ErrorTermSet& b = s_.backupTerms;
    c.CalInterpolated = in_.Flag();
    c.BackupStart = in_.Double();
    c.BackupStop = in_.Double();
    std::int16_t points = in_.Int16();
    // Zero is allowed and reads no rows.
    RequireRange(points, 0, kMaxPlanPoints, true);
    c.BackupPoints = points;
    c.BackupStep = in_.Double();
    // Eighteen lines per point, in the order the writer uses: the five forward terms, the five
    // reverse terms, then the rest.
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
    // Uses the backup count, not the sweep plan's.
    if (c.CalUnknownThru) UnknownThruGroups(b, points);
}

void Reader::StandardTable(std::array<StandardTableRow, kStandardTableRows>& table) {
    for (StandardTableRow& row : table) {
        // The file gives frequencies in MHz, which the writer divides down. They are stored here
        // in Hz.
        row.Freq = in_.Double() * 1e6;
        row.Re = in_.Single();
        row.Im = in_.Single();
    }
}

void Reader::KitPort(CalKitPortData& k) {
    k.KitName = in_.Text();
    k.KitMale = in_.Flag();
    k.ShortOffset = in_.Single();
    // Desktop files carry the delays and losses as doubles and the library's files as singles, as
    // the writer chooses by flavour.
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

// One port's short/open block; false when the section ended instead.
bool Reader::ShortOpenBlock(int port) {
    // Clears state before the block. On desktop, both flags are cleared for each port, and box 4
    // for port 1. In the library, port 1's On flag is cleared here, but port 2's only once the
    // section is known to go on, so it survives an early end.
    CalKitPortData& k = s_.calKit.Port[port];
    CalKitFormState& form = s_.windows.CalKitForm;
    if (desktop_) {
        k.ShortOpenDataAvail = false;
        k.ShortOpenDataOn = false;
        if (port == 1) form.Check.at(4) = 0;
    } else if (port == 1) {
        k.ShortOpenDataOn = false;
    }
    if (AtSectionEnd()) return false;
    if (!desktop_ && port == 2) k.ShortOpenDataOn = false;
    k.ShortOpenDataAvail = in_.Flag();
    if (!k.ShortOpenDataAvail) return true;
    // Box 4 is port 1's and box 5 is port 2's.
    form.Check.at(port == 1 ? 4 : 5) = 1;
    StandardTable(k.ShortTable);
    StandardTable(k.OpenTable);
    k.ShortOpenDataOn = true;
    // The offsets come from the short table's rows 199/200 and the open table's rows 99/100. The
    // other model terms are zeroed, so the tables stand in for them.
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
    // Port 1 and then port 2, in the order WriteCalKit writes them.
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
    // Port 2's block is read only after port 1's. The writer puts port 1's flag first whenever any
    // block follows.
    if (ShortOpenBlock(1)) ShortOpenBlock(2);
    // The file has set the kits: the kit window's next Apply must not bring
    // back the kit files chosen before.
    s_.calStore.KitPathP1.clear();
    s_.calStore.KitPathP2.clear();
}

} // namespace vesk::statefile
