#pragma once

// What the tests of the calibration and status files share: a state in which
// every saved item holds a value of its own, a write-read-write round trip,
// a digest of every record a load may write, and a file's lines to edit.

#include "AppTestSupport.h"

#include "app/Defaults.h"
#include "app/FileItems.h"
#include "app/StateFiles.h"

#include "calibration/CalibrationStore.h"
#include "core/Errors.h"
#include "core/NumberText.h"
#include "core/PointArrays.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "core/saveload/FileReplace.h"
#include "core/saveload/TextCheck.h"
#include "graph/ColourScheme.h"
#include "session/WindowStates.h"
#include "support/Digest.h"
#include "support/FileCalls.h"
#include "support/HandEdited.h"
#include "support/SaveMark.h"
#include "support/TiedChild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <sys/wait.h>
#include <unistd.h>
namespace vesk::test {

inline constexpr double kC = 299792458.0;

// Varied values: signs, magnitudes from 1e-9 to 1e6, and whole numbers. Each
// is a whole number of nine digits divided by an exact power of ten: one
// IEEE division, rounded alike by every compiler and library (a sin or pow
// may differ in the last bit, and the digests below would with it).
inline double Value(int i) {
    if (i % 11 == 0) return double(i % 97) - 40;
    static constexpr double kTens[] = {1,    1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                       1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
    const std::uint32_t h = static_cast<std::uint32_t>(i) * 2654435761u;
    const double digits = double(h % 1000000000u);
    return (h >> 31 != 0 ? -digits : digits) / kTens[18 - i % 16];
}
inline float SingleValue(int i) {
    return float(Value(i + 5000));
}

inline void FillErrorTerms(ErrorTermSet& e, int n, int seed) {
    int i = seed;
    for (PlanArray<double>* a :
         {&e.EdfRe,   &e.EdfIm,     &e.ErfRe,    &e.ErfIm,   &e.EsfRe,   &e.EsfIm,   &e.ExfRe,
          &e.ExfIm,   &e.EtfRe,     &e.EtfIm,    &e.EdrRe,   &e.EdrIm,   &e.ErrRe,   &e.ErrIm,
          &e.EsrRe,   &e.EsrIm,     &e.ExrRe,    &e.ExrIm,   &e.EtrRe,   &e.EtrIm,   &e.ElfRe,
          &e.ElfIm,   &e.ElrRe,     &e.ElrIm,    &e.Exf0Re,  &e.Exf0Im,  &e.Exr0Re,  &e.Exr0Im,
          &e.ExfK1Re, &e.ExfK1Im,   &e.ExrK1Re,  &e.ExrK1Im, &e.ExfK2Re, &e.ExfK2Im, &e.ExrK2Re,
          &e.ExrK2Im, &e.UtTransRe, &e.UtTransIm})
        for (int k = 0; k < n; ++k)
            (*a)[k] = Value(i++);
    for (int b = 1; b <= 8; ++b)
        for (int k = 0; k < n; ++k) {
            e.UtBox1[b][k] = Value(i++);
            e.UtBox2[b][k] = Value(i++);
        }
}

inline void FillTable(std::array<StandardTableRow, kStandardTableRows>& t, int seed) {
    for (int r = 0; r < kStandardTableRows; ++r)
        t[r] = {1e6 * (0.3 + r * 29.9985), SingleValue(seed + 2 * r),
                SingleValue(seed + 2 * r + 1)};
}

// A state in which every saved item holds its own value, and which a load
// leaves as it is (smoothing off, delays matching offsets, impedance valid).
inline void FillState(Session& s, int n, int backupPoints, bool unknownThru) {
    SweepPlan& p = s.sweepPlan;
    p.NumPoints = n;
    p.FreqUnit = 1000;
    p.AverageCount = 16;
    p.StartFreq = 1.5e6;
    // Within what the synthesiser makes, however many points.
    p.StepFreq = n > 1000 ? 5e5 : 2.5e6;
    p.StopFreq = 1.5e6 + p.StepFreq * (n - 1);
    p.SweepLoaded = true;
    CalibrationState& c = s.calibration;
    c.CalDone = c.Cal12Term = true;
    c.CalS11 = c.CalS21 = c.CalS11S21 = false;
    c.CalUnknownThru = unknownThru;
    p.BandwidthIndex = 7;
    p.AverageWasReset = true;
    p.SmoothingOn = false;
    p.InstrumentTriggerMode = 1;
    p.TriggerMode = 4;
    p.CWMode = true;
    p.CWTime = 2.5;
    c.MeasMode = "All";
    s.timeDomain.TdComputed = true;
    p.SweepStatusText = "SWEEP ON";
    s.traces.MemoryStored = true;
    s.display.DisplayMode = "Memory+";
    s.display.MemoryMath = "Divide";
    p.Port1Level = -12.5;
    p.LevelSetting2 = 3;
    c.CalLevel = -12;
    c.CalAverages = 4;
    p.SmoothingPercent = 7;
    ReferencePlanes& r = s.refPlanes;
    r.RefPlaneUnit = "ps";
    r.RefPlaneDistance = SingleValue(1);
    r.RefPlaneDelay = SingleValue(2);
    r.RefPlaneS11 = Value(3);
    r.RefDelayS11 = Value(4);
    r.RefPlaneS21 = SingleValue(5);
    r.RefDelayS21 = SingleValue(6);
    r.RefPlaneS22 = Value(7);
    r.RefDelayS22 = Value(8);
    r.RefPlaneS12 = SingleValue(9);
    r.RefDelayS12 = SingleValue(10);
    s.display.DisplayLayout = "three-four";
    r.EffDielectric = 2.25f;
    p.ExtraSynthSettling = 17;
    s.zo.SysZo = 75;
    s.zo.ExternalZoMatch = true;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < n; ++k)
            s.traces.MemorySParams[i][k] = Value(100000 + i * n + k);
    TimeDomainSettings& t = s.timeDomain;
    t.TdWindow = "KaiserB";
    t.TdTermResistance = 33.3f;
    t.TdTermination = "Res";
    t.KaiserBeta = 7;
    t.TdStart = -2.5;
    t.TdStop = 40.125;
    FillErrorTerms(s.errorTerms, n, 200000);
    for (PlanArray<double>* a :
         {&s.measured.CorrS11Re, &s.measured.CorrS11Im, &s.measured.CorrS21Re,
          &s.measured.CorrS21Im, &s.measured.CorrS12Re, &s.measured.CorrS12Im,
          &s.measured.CorrS22Re, &s.measured.CorrS22Im})
        for (int k = 0; k < n; ++k)
            (*a)[k] = Value(300000 + k * 8 + int(a - &s.measured.CorrS11Re));
    const char* units[] = {"", "dB", "deg", "ns", "U"};
    const char* params[] = {"", "S11", "S21", "S12", "S22"};
    const char* formats[] = {"", "LogMag", "Smith", "Group Delay", "Polar linear"};
    for (int ch = 1; ch <= 4; ++ch) {
        DisplayRecord& d = s.display.Channel[ch];
        d.Units = units[ch];
        d.RefValue = Value(400 + ch);
        d.RefPos = std::int16_t(ch * 2);
        d.Scale = Value(410 + ch);
        d.Parameter = params[ch];
        d.Format = formats[ch];
        d.Active = ch != 3;
        d.MemValid = ch % 2 == 1;
        d.MemParam = params[5 - ch];
        d.LimitsOn = ch == 2;
        for (int k = 1; k <= n; ++k) {
            const int base = 500000 + (ch * 10002 + k) * 9;
            s.traces.DisplayData(ch, k, 1) = Value(base);
            s.traces.DisplayData(ch, k, 2) = Value(base + 1);
            s.traces.MemoryData(ch, k, 1) = Value(base + 2);
            s.traces.MemoryData(ch, k, 2) = Value(base + 3);
            s.limits.LimitData(ch, k, 1) = SingleValue(base + 4);
            s.limits.LimitData(ch, k, 2) = SingleValue(base + 5);
            s.traces.SmoothedData(ch, k, 1) = SingleValue(base + 6);
            s.traces.SmoothedData(ch, k, 2) = SingleValue(base + 7);
            s.traces.DisplayExtra(ch, k, 1) = SingleValue(base + 8);
        }
    }
    for (int m = 0; m < 8; ++m) {
        Marker& mk = s.markers.MarkerSettings[m];
        mk.Enabled = m % 2 == 0;
        mk.Delta = m % 3 == 0;
        mk.Reference = m == 5;
        mk.Point = std::int16_t(m * 7 + 1);
    }
    s.markers.ShowMarkerTable = true;
    s.limits.LimitsOn = true;
    for (int i = 3; i <= 16; ++i)
        s.windows.LimitsSet.Text[i] = Format(i * 12.125 - 90, "###0.0000");
    for (int i : {1, 3, 11, 28, 38, 37})
        s.windows.NewLimitsSet.Check.at(i) = i % 2;
    for (int i : {7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19})
        s.windows.LimitsSet.Check.at(i) = i % 3;
    s.display.ActiveChannel = 3;
    ColourScheme& col = s.colourScheme;
    col.ColGraphBack = 0x102030;
    col.ColGrid = 0x405060;
    col.ColData = 0x708090;
    col.ColMemory = 0xA0B0C0;
    col.ColText = 1;
    col.ColOutline = 2;
    col.ColLimit = 3;
    col.ColBackground = ColourScheme::SystemColour(5);
    col.ColButton = 0x00C0FFEE;
    col.ColHighlight = 0x00E0C8A0; // not the start value (13872765)
    s.windows.LabelGraphics.Text1 = "DUT 7, after trim";
    s.windows.LabelGraphics.Check = {0, 1, 0, 2};
    s.display.LabelHistory = {"DUT 7, after trim", "first", " ", "x,y", "last one"};
    s.display.ShowAxisValues = true;
    c.CalInterpolated = true;
    c.BackupStart = 3e5;
    c.BackupStop = 6e9;
    c.BackupPoints = std::int16_t(backupPoints);
    c.BackupStep = (6e9 - 3e5) / std::max(1, backupPoints - 1);
    FillErrorTerms(s.backupTerms, backupPoints, 700000);
    for (int port = 1; port <= 2; ++port) {
        CalKitPortData& k = s.calKit.Port[port];
        k.KitName = port == 1 ? "SMA, female 3.5" : "N-type";
        k.KitMale = port == 1;
        // Offsets the file's seven digits carry exactly, since the load
        // derives the delays from them.
        k.ShortOffset = 0.0125f * float(port);
        k.ShortDelay = double(k.ShortOffset) / kC;
        k.OpenOffset = -3.5e-4f * float(port);
        k.OpenDelay = double(k.OpenOffset) / kC;
        k.C0 = 1.5e-15 * port;
        k.C1 = -2.75e-27;
        k.C2 = 3.125e-36;
        k.C3 = -4e-45;
        k.ShortL = 12.5e-12 * port;
        k.ShortLoss = 1.25 * port;
        k.OpenLoss = 0.5 * port;
        k.LoadDataAvail = true;
        k.LoadDataOn = port == 1;
        FillTable(k.LoadTable, 900000 + port * 1000);
    }
    s.calKit.ThruDataOn = true;
    for (int r = 0; r < kStandardTableRows; ++r) {
        s.calKit.ThruTable[r].Freq = 1e6 * (0.3 + r * 29.9985);
        for (int v = 0; v < 8; ++v)
            s.calKit.ThruTable[r].Values[v] = SingleValue(950000 + r * 8 + v);
    }
    c.IsolationMethod = 1;
}

// Write, read into a fresh session, write again: the bytes must agree.
struct RoundTrip : AppFixture {
    AppFixture other;
    std::string first, second;
    LoadOutcome outcome{};

    void Run(AppFlavour flavour = AppFlavour::Desktop) {
        first = CalFileText(s, flavour);
        outcome = ReadCalStatusFile(other.s, other.services, first, flavour);
        second = CalFileText(other.s, flavour);
    }
};

// Every record a load may write, as text: a failed load must leave it as it
// was, to the last bit of every number (the file forms keep 15 digits, so the
// error terms are compared whole as well).
inline std::string RecordsDigest(const Session& s) {
    std::string d = CalFileText(s) + StatusFileText(s) + s.calStore.KitPathP1 + "|" +
                    s.calStore.KitPathP2 + "|" + s.windows.Calibration.Text.at(4) + "|" +
                    s.windows.CalKitForm.Text.at(1);
    const auto bytes = [&](const void* p, std::size_t n) {
        d.append(static_cast<const char*>(p), n);
    };
    for (const ErrorTermSet* e : {&s.errorTerms, &s.backupTerms})
        for (const PlanArray<double>* a : {&e->EdfRe, &e->ErfIm, &e->EtrRe, &e->UtTransIm})
            bytes(a->data(), a->size() * sizeof(double));
    return d;
}

// Whether a line of a file is a section's header ("\"[display]\"").
inline bool IsHeaderLine(const std::string& line) {
    return line.size() > 4 && line.compare(0, 2, "\"[") == 0 &&
           line.compare(line.size() - 2, 2, "]\"") == 0;
}

// The line after the last of the section whose header is line `header`:
// the next section's header or "EOF". A value appended to a section lies
// before it, so a cut to it takes whatever a file of before had not.
inline int SectionEnd(const std::vector<std::string>& lines, int header) {
    int k = header + 1;
    while (k < int(lines.size()) && !IsHeaderLine(lines[std::size_t(k)]) &&
           lines[std::size_t(k)] != "\"EOF\"")
        ++k;
    return k;
}

// The sections of a file in their order: each header as it stands in the
// file ("\"[display]\"") and its lines, the header's among them.
inline std::vector<std::pair<std::string, int>>
SectionSizes(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, int>> out;
    for (int k = 0; k < int(lines.size()); ++k)
        if (IsHeaderLine(lines[std::size_t(k)]))
            out.emplace_back(lines[std::size_t(k)], SectionEnd(lines, k) - k);
    return out;
}

// The lines each point adds to a calibration file: per point of the plan
// the memory's 4, the error terms' 9 and 13 and 5 in each of the 4 display
// channels; per back-up point 18; with an unknown thru 3 more per point of
// each (its two box lines and its transmission).
inline int PointLines(int n, int b, bool unknownThru) {
    return 4 * n + (9 + 13) * n + 4 * 5 * n + 18 * b + (unknownThru ? 3 * (n + b) : 0);
}

// The lines of a calibration file of FillState(n, b, unknownThru): those of
// its points, and the others as the writer lays them out, counted in its own
// file of two points, so that a value added to a section counts by itself.
inline int CalFileLines(int n, int b, bool unknownThru) {
    static const int others = [] {
        AppFixture f;
        FillState(f.s, 2, 0, false);
        return CountLines(CalFileText(f.s)) - PointLines(2, 0, false);
    }();
    return others + PointLines(n, b, unknownThru);
}

struct Edited : AppFixture {
    std::vector<std::string> lines;
    Edited() {
        AppFixture source;
        FillState(source.s, 5, 5, false);
        lines = Lines(WithoutTextCheck(CalFileText(source.s)));
    }
    int Find(const std::string& line, int from = 0) const {
        for (int i = from; i < int(lines.size()); ++i)
            if (lines[i] == line) return i;
        return -1;
    }
    LoadOutcome Load() { return ReadCalStatusFile(s, services, JoinLines(lines)); }
};

} // namespace vesk::test
