// Writers of the calibration and status files. Line by line: every call
// below is one line of the file.
#include "app/FastNumbers.h"
#include "app/FileItems.h"
#include "app/FileRuns.h"
#include "app/StateFiles.h"
#include "core/Errors.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileRead.h"
#include "core/saveload/FileReplace.h"
#include "core/saveload/TextCheck.h"

#include "core/NumberText.h"
#include "core/records/CalKitState.h"
#include "core/records/CalState.h"
#include "core/records/ColourSchemeState.h"
#include "core/records/DisplayState.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/records/WindowState.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>
#include <unistd.h>

namespace vesk {

namespace {

// Pieces written and not yet in the file at most.
constexpr int kPieceSlots = 32;

// What the per-point sections of one file share: the threads, and the texts
// of the pieces on their way into the file (room reused piece after piece:
// memory touched for the first time costs more than the writing).
struct RowRuns {
    WorkCrew crew;
    std::array<std::string, kPieceSlots> texts;
};

// Writes the lines of points [first, last) with row(out, k). Many points are
// written by several threads: each takes the next piece of some 32 KB of
// lines and writes it into a text of its own; whichever thread finds the
// next piece in order done appends it to the file, and the ones done after
// it. The file gets the same lines in the same order as from one thread, no
// thread waits for another's piece to go in, and no text larger than a piece
// is needed. `numbersPerRow` sizes the pieces.
template <class Row>
void WriteRows(RowRuns& runs, FileLineWriter& w, int first, int last, int numbersPerRow,
               const Row& row) {
    if (FileRunCount(last - first) == 1) {
        for (int k = first; k < last; ++k)
            row(w, k);
        return;
    }
    const int rowsPerPiece = std::max(16, (32 << 10) / (20 * std::max(1, numbersPerRow)));
    const int pieces = (last - first + rowsPerPiece - 1) / rowsPerPiece;
    std::atomic<int> next{0};     // the next piece to write
    std::atomic<int> appended{0}; // pieces in the file
    // Per slot: 1 + the piece its text holds once written, and whether the
    // writing succeeded.
    std::array<std::atomic<int>, kPieceSlots> done{};
    std::array<bool, kPieceSlots> written{};
    std::atomic<bool> appending{false};
    // The first piece that failed, and why.
    std::mutex failureMutex;
    int failedPiece = pieces;
    std::exception_ptr failure;
    auto fail = [&](int piece) {
        const std::lock_guard<std::mutex> lock(failureMutex);
        if (piece < failedPiece) {
            failedPiece = piece;
            failure = std::current_exception();
        }
    };
    auto isDone = [&](int piece) {
        return piece < pieces && done[std::size_t(piece % kPieceSlots)].load() == piece + 1;
    };
    // Appends the pieces that are next in order and done. One thread at a
    // time; a thread that finds another at it leaves its piece to that one,
    // which looks once more after letting go.
    auto appendDone = [&] {
        for (;;) {
            if (appending.exchange(true)) return;
            int piece = appended.load();
            for (; isDone(piece); ++piece) {
                const std::size_t slot = std::size_t(piece % kPieceSlots);
                try {
                    if (written[slot]) w.Lines(runs.texts[slot]);
                } catch (...) {
                    fail(piece);
                }
                appended.store(piece + 1);
                appended.notify_all();
            }
            appending.store(false);
            if (!isDone(piece)) return;
        }
    };
    auto writer = [&](int) {
        for (int piece = next.fetch_add(1); piece < pieces; piece = next.fetch_add(1)) {
            // The slot's previous piece must be in the file before its text
            // is written over.
            for (int in = appended.load(); in <= piece - kPieceSlots; in = appended.load())
                appended.wait(in);
            const std::size_t slot = std::size_t(piece % kPieceSlots);
            written[slot] = false;
            try {
                std::string& text = runs.texts[slot];
                text.clear();
                FileLineWriter out(text);
                const int a = first + piece * rowsPerPiece;
                const int b = std::min(last, a + rowsPerPiece);
                for (int k = a; k < b; ++k)
                    row(out, k);
                out.Finish();
                written[slot] = true;
            } catch (...) {
                fail(piece);
            }
            done[slot].store(piece + 1);
            appendDone();
        }
    };
    runs.crew.Run(std::min(pieces, kMaxCrewThreads), writer);
    if (failure) std::rethrow_exception(failure);
}

// Sections shared by both files.

void WriteEnhancement(FileLineWriter& w, const Session& s) {
    const SweepPlan& p = s.sweepPlan;
    const ReferencePlanes& r = s.refPlanes;
    w.TextLine("[enhancement]");
    w.IntLine(p.BandwidthIndex);
    w.FlagLine(p.AverageWasReset);
    w.FlagLine(p.SmoothingOn);
    w.Int(p.InstrumentTriggerMode).Int(p.TriggerMode).EndLine();
    w.Flag(p.CWMode).Single(float(p.CWTime)).EndLine();
    w.TextLine(s.calibration.MeasMode);
    w.FlagLine(s.timeDomain.TdComputed);
    w.TextLine(p.SweepStatusText);
    w.FlagLine(s.traces.MemoryStored);
    w.TextLine(s.display.DisplayMode);
    w.TextLine(s.display.MemoryMath);
    w.Single(float(p.Port1Level))
        .Int(p.LevelSetting2)
        .Int(s.calibration.CalLevel)
        .Int(s.calibration.CalAverages)
        .Int(p.SmoothingPercent)
        .EndLine();
    w.TextLine(r.RefPlaneUnit);
    // The distance and the S21 and S12 planes are singles; the S11 and S22
    // entries carry whatever number they hold.
    w.Single(float(r.RefPlaneDistance)).Single(float(r.RefPlaneDelay)).EndLine();
    w.DoublePair(r.RefPlaneS11, r.RefDelayS11);
    w.Single(float(r.RefPlaneS21)).Single(float(r.RefDelayS21)).EndLine();
    w.DoublePair(r.RefPlaneS22, r.RefDelayS22);
    w.Single(float(r.RefPlaneS12)).Single(float(r.RefDelayS12)).EndLine();
    w.TextLine(s.display.DisplayLayout);
    w.SingleLine(r.EffDielectric);
}

void WriteExtraSettling(FileLineWriter& w, const Session& s) {
    w.TextLine("[extrasynthsettling]");
    w.IntLine(s.sweepPlan.ExtraSynthSettling);
}

void WriteTdr(FileLineWriter& w, const Session& s) {
    const TimeDomainSettings& t = s.timeDomain;
    w.TextLine("[TDR]");
    w.TextLine(t.TdWindow);
    w.SingleLine(t.TdTermResistance);
    w.TextLine(t.TdTermination);
    w.IntLine(t.KaiserBeta);
    w.DoubleLine(t.TdStart);
    w.DoubleLine(t.TdStop);
}

void WriteDisplayRecordHead(FileLineWriter& w, const DisplayRecord& d, bool withMemory) {
    w.TextLine(d.Units);
    w.Double(d.RefValue).Int(d.RefPos).Double(d.Scale).EndLine();
    w.TextLine(d.Parameter);
    w.TextLine(d.Format);
    w.FlagLine(d.Active);
    if (withMemory) {
        w.FlagLine(d.MemValid);
        w.TextLine(d.MemParam);
    }
    w.FlagLine(d.LimitsOn);
}

void WriteDisplayData(RowRuns& runs, FileLineWriter& w, const Session& s, bool statusFile) {
    const int n = s.sweepPlan.NumPoints;
    const TraceData& t = s.traces;
    const ChannelArray<float>& lim = s.limits.LimitData;
    w.TextLine("[displaydata]");
    for (int c = 1; c <= 4; ++c) {
        WriteDisplayRecordHead(w, s.display.Channel[c], !statusFile);
        WriteRows(runs, w, 1, n + 1, statusFile ? 2 : 9, [&](FileLineWriter& out, int k) {
            if (statusFile) {
                out.Single(lim(c, k, 1)).Single(lim(c, k, 2)).EndLine();
                return;
            }
            out.DoublePair(t.DisplayData(c, k, 1), t.DisplayData(c, k, 2));
            out.DoublePair(t.MemoryData(c, k, 1), t.MemoryData(c, k, 2));
            out.Single(lim(c, k, 1)).Single(lim(c, k, 2)).EndLine();
            out.Single(t.SmoothedData(c, k, 1)).Single(t.SmoothedData(c, k, 2)).EndLine();
            out.SingleLine(t.DisplayExtra(c, k, 1));
        });
    }
}

void WriteMarkers(FileLineWriter& w, const Session& s) {
    w.TextLine("[markers]");
    for (const Marker& m : s.markers.MarkerSettings) {
        w.FlagLine(m.Enabled);
        w.FlagLine(m.Delta);
        w.FlagLine(m.Reference);
        w.IntLine(m.Point);
    }
    w.FlagLine(s.markers.ShowMarkerTable);
}

// The editor's "Show Limits" boxes of the four tabs, "Alarm", "Enable Limits".
constexpr int kWrittenNewLimitChecks[] = {1, 3, 11, 28, 38, 37};
// The four-segment window's channel boxes of segments 2 to 4.
constexpr int kWrittenLegacyLimitChecks[] = {7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 19};

void WriteLimits(FileLineWriter& w, const Session& s) {
    const LimitsSetState& legacy = s.windows.LimitsSet;
    w.TextLine("[limits]");
    w.FlagLine(s.limits.LimitsOn);
    for (int i = 3; i <= 16; ++i)
        w.DoubleLine(Val(legacy.Text[i]));
    for (int i : kWrittenNewLimitChecks)
        w.IntLine(s.windows.NewLimitsSet.Check.at(i));
    for (int i : kWrittenLegacyLimitChecks)
        w.IntLine(legacy.Check.at(i));
}

void WriteDisplay(FileLineWriter& w, const Session& s) {
    const ColourScheme& col = s.colourScheme;
    const LabelState& label = s.windows.LabelGraphics;
    w.TextLine("[display]");
    w.IntLine(s.display.ActiveChannel);
    for (std::int32_t c : {col.ColGraphBack, col.ColGrid, col.ColData, col.ColMemory, col.ColText,
                           col.ColOutline, col.ColLimit})
        w.IntLine(c);
    w.TextLine(label.Text1);
    for (int i = 1; i <= 3; ++i)
        w.IntLine(label.Check.at(i));
    for (const std::string& h : s.display.LabelHistory)
        w.TextLine(h);
    w.FlagLine(s.display.ShowAxisValues);
    w.IntLine(col.ColBackground);
    w.IntLine(col.ColButton);
    w.IntLine(col.ColHighlight);
}

// The nine-line and thirteen-line groups of "[errorterms]", and the
// unknown-thru boxes (arrays 7 and 8 come third and fourth).
constexpr int kWrittenUtBoxOrder[] = {1, 2, 7, 8, 3, 4, 5, 6};

void WriteUnknownThru(RowRuns& runs, FileLineWriter& w, const ErrorTermSet& e, int n) {
    WriteRows(runs, w, 0, n, 16, [&](FileLineWriter& out, int k) {
        for (int b : kWrittenUtBoxOrder)
            out.Double(e.UtBox1[b][k]);
        out.EndLine();
        for (int b : kWrittenUtBoxOrder)
            out.Double(e.UtBox2[b][k]);
        out.EndLine();
    });
    WriteRows(runs, w, 0, n, 2,
              [&](FileLineWriter& out, int k) { out.DoublePair(e.UtTransRe[k], e.UtTransIm[k]); });
}

void WriteErrorTerms(RowRuns& runs, FileLineWriter& w, const Session& s) {
    const int n = s.sweepPlan.NumPoints;
    const ErrorTermSet& e = s.errorTerms;
    const MeasuredSParams& m = s.measured;
    w.TextLine("[errorterms]");
    WriteRows(runs, w, 0, n, 18, [&](FileLineWriter& out, int k) {
        out.DoublePair(e.EdfRe[k], e.EdfIm[k]);
        out.DoublePair(e.ErfRe[k], e.ErfIm[k]);
        out.DoublePair(e.EsfRe[k], e.EsfIm[k]);
        out.DoublePair(e.ExfRe[k], e.ExfIm[k]);
        out.DoublePair(e.EtfRe[k], e.EtfIm[k]);
        out.DoublePair(m.CorrS11Re[k], m.CorrS11Im[k]);
        out.DoublePair(m.CorrS22Re[k], m.CorrS22Im[k]);
        out.DoublePair(m.CorrS21Re[k], m.CorrS21Im[k]);
        out.DoublePair(m.CorrS12Re[k], m.CorrS12Im[k]);
    });
    WriteRows(runs, w, 0, n, 26, [&](FileLineWriter& out, int k) {
        out.DoublePair(e.EdrRe[k], e.EdrIm[k]);
        out.DoublePair(e.ErrRe[k], e.ErrIm[k]);
        out.DoublePair(e.EsrRe[k], e.EsrIm[k]);
        out.DoublePair(e.ExrRe[k], e.ExrIm[k]);
        out.DoublePair(e.EtrRe[k], e.EtrIm[k]);
        out.DoublePair(e.ElfRe[k], e.ElfIm[k]);
        out.DoublePair(e.ElrRe[k], e.ElrIm[k]);
        out.DoublePair(e.Exf0Re[k], e.Exf0Im[k]);
        out.DoublePair(e.Exr0Re[k], e.Exr0Im[k]);
        out.DoublePair(e.ExfK1Re[k], e.ExfK1Im[k]);
        out.DoublePair(e.ExrK1Re[k], e.ExrK1Im[k]);
        out.DoublePair(e.ExfK2Re[k], e.ExfK2Im[k]);
        out.DoublePair(e.ExrK2Re[k], e.ExrK2Im[k]);
    });
    if (s.calibration.CalUnknownThru) WriteUnknownThru(runs, w, e, n);
}

void WriteInterpolation(RowRuns& runs, FileLineWriter& w, const Session& s) {
    const CalibrationState& c = s.calibration;
    const ErrorTermSet& b = s.backupTerms;
    const int n = c.BackupPoints;
    w.TextLine("[interpolation]");
    w.FlagLine(c.CalInterpolated);
    w.Double(c.BackupStart).Double(c.BackupStop).Int(c.BackupPoints).Double(c.BackupStep).EndLine();
    WriteRows(runs, w, 0, n, 36, [&](FileLineWriter& out, int k) {
        out.DoublePair(b.EdfRe[k], b.EdfIm[k]);
        out.DoublePair(b.ErfRe[k], b.ErfIm[k]);
        out.DoublePair(b.EsfRe[k], b.EsfIm[k]);
        out.DoublePair(b.ExfRe[k], b.ExfIm[k]);
        out.DoublePair(b.EtfRe[k], b.EtfIm[k]);
        out.DoublePair(b.EdrRe[k], b.EdrIm[k]);
        out.DoublePair(b.ErrRe[k], b.ErrIm[k]);
        out.DoublePair(b.EsrRe[k], b.EsrIm[k]);
        out.DoublePair(b.ExrRe[k], b.ExrIm[k]);
        out.DoublePair(b.EtrRe[k], b.EtrIm[k]);
        out.DoublePair(b.ElfRe[k], b.ElfIm[k]);
        out.DoublePair(b.ElrRe[k], b.ElrIm[k]);
        out.DoublePair(b.Exf0Re[k], b.Exf0Im[k]);
        out.DoublePair(b.Exr0Re[k], b.Exr0Im[k]);
        out.DoublePair(b.ExfK1Re[k], b.ExfK1Im[k]);
        out.DoublePair(b.ExrK1Re[k], b.ExrK1Im[k]);
        out.DoublePair(b.ExfK2Re[k], b.ExfK2Im[k]);
        out.DoublePair(b.ExrK2Re[k], b.ExrK2Im[k]);
    });
    if (c.CalUnknownThru) WriteUnknownThru(runs, w, b, n);
}

void WriteStandardTable(FileLineWriter& w,
                        const std::array<StandardTableRow, kStandardTableRows>& table) {
    for (const StandardTableRow& row : table)
        w.Double(row.Freq / 1e6).Single(row.Re).Single(row.Im).EndLine();
}

void WriteKitPort(FileLineWriter& w, const CalKitPortData& k, AppFlavour flavour) {
    const bool server = flavour == AppFlavour::Server;
    w.TextLine(k.KitName);
    w.FlagLine(k.KitMale);
    w.Single(k.ShortOffset);
    if (server)
        w.Single(float(k.ShortDelay));
    else
        w.Double(k.ShortDelay);
    w.Single(k.OpenOffset);
    if (server)
        w.Single(float(k.OpenDelay));
    else
        w.Double(k.OpenDelay);
    w.Double(k.C0).Double(k.C1).Double(k.C2).Double(k.C3).EndLine();
    w.DoubleLine(k.ShortL);
    if (server)
        w.Single(float(k.ShortLoss)).Single(float(k.OpenLoss)).EndLine();
    else
        w.DoublePair(k.ShortLoss, k.OpenLoss);
    w.FlagLine(k.LoadDataAvail);
    w.FlagLine(k.LoadDataOn);
    WriteStandardTable(w, k.LoadTable);
}

void WriteCalKit(FileLineWriter& w, const Session& s, AppFlavour flavour) {
    const CalKitPort& kit = s.calKit;
    w.TextLine("[calkit]");
    WriteKitPort(w, kit.Port[1], flavour);
    WriteKitPort(w, kit.Port[2], flavour);
    w.FlagLine(kit.ThruDataOn);
    for (const ThruTableRow& row : kit.ThruTable) {
        w.Double(row.Freq / 1e6);
        for (float v : row.Values)
            w.Single(v);
        w.EndLine();
    }
    w.IntLine(s.calibration.IsolationMethod);
    // The short and open blocks. The reader takes the first block after the
    // isolation method as port 1's and reads tables only after a "True" flag,
    // so: port 1's flag is written whenever any block follows (alone when
    // port 1 has none), and tables only follow a "True" flag.
    const CalKitPortData& p1 = kit.Port[1];
    const CalKitPortData& p2 = kit.Port[2];
    auto block = [&](const CalKitPortData& p, bool inUse) {
        const bool tables = inUse && p.ShortOpenDataAvail;
        w.FlagLine(tables);
        if (!tables) return;
        WriteStandardTable(w, p.ShortTable);
        WriteStandardTable(w, p.OpenTable);
    };
    if (p1.ShortOpenDataOn || p2.ShortOpenDataOn) block(p1, p1.ShortOpenDataOn);
    if (p2.ShortOpenDataOn) block(p2, true);
}

} // namespace

std::string CalFileText(const Session& s, AppFlavour flavour) {
    std::string out;
    CalFileText(s, out, flavour);
    return out;
}

void CalFileText(const Session& s, std::string& out, AppFlavour flavour) {
    CalFileText(s, out, flavour, CalFileExtraValues{});
}

void CalFileText(const Session& s, std::string& out, AppFlavour flavour,
                 const CalFileExtraValues& extra) {
    const SweepPlan& p = s.sweepPlan;
    const CalibrationState& c = s.calibration;
    const bool desktop = flavour == AppFlavour::Desktop;
    out.clear();
    // About 25 characters per number; most of the file is per-point pairs.
    out.reserve(std::size_t(std::max(p.NumPoints, 0)) * (desktop ? 2600 : 1500) +
                std::size_t(std::max<int>(c.BackupPoints, 0)) * 1300 + 40000);
    RowRuns runs;
    FileLineWriter w(out);
    w.TextLine(kCalFileHeader);
    // The check stands at the same place in every calibration file: a copy
    // of one save's start and another's rest holds one of the two whole.
    const std::size_t checkAt = w.Size();
    w.Lines(kTextCheckSpace);
    w.TextLine("[sweepplan]");
    w.Int(p.NumPoints)
        .Double(p.FreqUnit)
        .Int(p.AverageCount)
        .Double(p.StartFreq)
        .Double(p.StopFreq)
        .Double(p.StepFreq)
        .EndLine();
    w.FlagLine(p.SweepLoaded);
    w.TextLine("[calibration]");
    for (bool flag : {c.CalDone, c.CalS11, c.CalS21, c.CalS11S21, c.Cal12Term, c.CalUnknownThru})
        w.FlagLine(flag);
    WriteEnhancement(w, s);
    WriteExtraSettling(w, s);
    w.TextLine("[systemimpedance]");
    w.SingleLine(s.zo.SysZo);
    w.FlagLine(s.zo.ExternalZoMatch);
    const auto& mem = s.traces.MemorySParams;
    WriteRows(runs, w, 0, p.NumPoints, 8, [&](FileLineWriter& out, int k) {
        for (int i = 0; i < 8; i += 2)
            out.DoublePair(mem[i][k], mem[i + 1][k]);
    });
    WriteTdr(w, s);
    WriteErrorTerms(runs, w, s);
    if (desktop) {
        WriteDisplayData(runs, w, s, false);
        WriteMarkers(w, s);
        WriteLimits(w, s);
        WriteDisplay(w, s);
    }
    WriteInterpolation(runs, w, s);
    if (!desktop) {
        w.TextLine(kCalFileExtraHeader);
        w.Int(extra[0]).Int(extra[1]).EndLine();
    }
    WriteCalKit(w, s, flavour);
    w.TextLine("EOF");
    w.Finish();
    FillTextCheck(out, checkAt, &runs.crew);
}

std::string StatusFileText(const Session& s) {
    std::string out;
    out.reserve(std::size_t(s.sweepPlan.NumPoints) * 80 + 4000);
    RowRuns runs;
    FileLineWriter w(out);
    w.TextLine(kStatusFileHeader);
    const std::size_t checkAt = w.Size();
    w.Lines(kTextCheckSpace);
    WriteEnhancement(w, s);
    WriteExtraSettling(w, s);
    WriteTdr(w, s);
    WriteDisplayData(runs, w, s, true);
    WriteMarkers(w, s);
    WriteLimits(w, s);
    WriteDisplay(w, s);
    w.TextLine("EOF");
    w.Finish();
    FillTextCheck(out, checkAt, &runs.crew);
    return out;
}

std::string WithoutDoubleQuotes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '"') out += c;
    return out;
}

// ---- Files -------------------------------------------------------------------

std::string WriteFileReplacing(const std::string& path, const std::string& text,
                               const FileStop& stop) {
    if (std::filesystem::path(path).filename().empty()) return "Bad file name or number";
    return DescribeSaveFailure(ReplaceFileContents(path, text, stop));
}

std::string ReadWholeFile(const std::string& path, std::string& text, const FileReadStop& stop) {
    // A calibration file of the largest plan (10,001 points) is about 23 MB:
    // 256 MiB is no calibration or status file.
    constexpr std::size_t kCalFileCap = std::size_t(256) << 20; // bytes
    return DescribeReadFailure(path, ReadFileContents(path, text, kCalFileCap, stop));
}

std::string ServerWriteCalFile(const Session& session, const std::string& path,
                               const CalFileExtraValues& extra, std::string* failure,
                               const FileStop& stop) {
    std::string why;
    try {
        std::string text;
        CalFileText(session, text, AppFlavour::Server, extra);
        // A long plan's text takes a while to build: a stop asked for
        // meanwhile ends the save here, before the file is touched.
        if (stop && stop())
            why = "Cannot save " + ShownFileName(path) + ": stopped before the file was touched";
        else
            why = WriteFileReplacing(path, text, stop);
    } catch (const RuntimeError&) {
        throw; // a stop, which ends the call
    } catch (const std::exception& e) {
        why = "Cannot save " + ShownFileName(path) + ": " + e.what();
    }
    if (failure) *failure = why;
    return why.empty() ? "OK" : "Error reading data";
}

} // namespace vesk
