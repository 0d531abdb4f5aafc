#include "files/TouchstoneReader.h"

#include "files/FileIo.h"
#include "files/MeasFileWriter.h"

#include "core/CSpline.h"
#include "core/DisplayChoices.h"
#include "core/Errors.h"
#include "core/FilesWindowNames.h"
#include "core/Matrix2.h"
#include "core/NumberText.h"
#include "core/SParams.h"
#include "core/WorkCrew.h"
#include "core/records/AppState.h"
#include "core/records/DisplayState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "session/Session.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vesk {

namespace {

constexpr const char* kTouchstoneWindow = kLoadMeas;
constexpr const char* kTouchstoneCaption = "Load Data";
constexpr float kPi = 3.1415927f;
// Rows (or rows and plan points) from which a load's conversions and splines
// run side by side: below it, waking the crew costs more than it saves.
constexpr int kParallelRows = 2000;

// Columns of a parameter's pair in a row.
int FirstColumnOf(const std::string& p) {
    // The columns after the frequency are SParam's order, two a parameter.
    const std::optional<SParam> param = SParamOf(p);
    return param ? 1 + 2 * static_cast<int>(*param) : 0;
}

using LoadedRows = std::vector<std::array<float, LoadMeasState::kColumns>>;

// What a load works in, kept from one load to the next on the loading
// thread: a 10,001-row file's text, its table and its columns on the plan
// are about 1,300 pages, and memory taken fresh for each load costs a page
// fault at each page's first touch (more than the parse and the splines
// together). Only the room is kept: every load fills what it uses.
struct LoadRoom {
    std::string text;                            // the file
    LoadedRows rows;                             // the table before it is taken
    CSplineColumns splines;                      // the knots' terms
    std::vector<float> knots;                    // the rows' frequencies
    std::vector<float> ys;                       // the loaded columns, one after the other
    std::vector<std::vector<double>> y2, values; // per column: its spline, its values on the plan
    bool inUse = false;                          // a load on this thread works in it
};

// A text larger than this (a file of long comments) is let go after its
// load rather than kept for the next; a 10,001-row file is about 1.5 MB.
constexpr std::size_t kKeptTextBytes = std::size_t(16) << 20;

LoadRoom& Room() {
    thread_local LoadRoom room;
    return room;
}

// Whether a file is named as a two-port Touchstone file (".s2p", any case).
bool TwoPortName(const std::string& path) {
    constexpr std::string_view kExtension = ".s2p";
    if (path.size() < kExtension.size()) return false;
    const std::string_view end = std::string_view(path).substr(path.size() - kExtension.size());
    return std::equal(end.begin(), end.end(), kExtension.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == b;
    });
}

} // namespace

void MAtoRI(float m, float a, float& re, float& im) {
    // Folding the angle into the first quadrant keeps 0 and 180 degrees exact.
    float b;
    float reSign = 1, imSign = 1;
    if (a > 90) {
        b = 180 - a;
        reSign = -1;
    } else if (a >= 0) {
        b = a;
    } else if (a >= -90) {
        b = -a;
        imSign = -1;
    } else {
        b = 180 + a;
        reSign = -1;
        imSign = -1;
    }
    const float rad = b * kPi / 180;
    re = static_cast<float>(reSign * m * std::cos(double(rad)));
    im = static_cast<float>(imSign * m * std::sin(double(rad)));
}

void DBtoRI(float d, float a, float& re, float& im) {
    const float m = static_cast<float>(std::pow(10.0, double(d) / 20));
    MAtoRI(m, a, re, im);
}

TouchstoneRead ReadTouchstoneLines(TextLines& lines, LoadMeasState& data, const std::string& path) {
    auto fail = [](const std::string& description) {
        return RuntimeError(ErrorNumber::InvalidCall, "LoadMeas", description);
    };
    // A file of more ports, by its name, is not read at all.
    if (const std::optional<std::string> named = MultiPortNameFailure(path)) throw fail(*named);
    TouchstoneRead r;
    TouchstoneScanner scan(lines, TwoPortName(path) ? TouchstoneScanner::ShortLines::TwoPortFile
                                                    : TouchstoneScanner::ShortLines::Loose);
    // A file that fails while being read says so in the file's own words, with its name.
    const auto raiseReadError = [&] {
        if (scan.ReadError() != 0 && scan.ReadError() != EFBIG)
            RaiseFileError(path, scan.ReadError(), true);
    };
    if (!scan.ReadOptionLine()) {
        raiseReadError();
        throw fail(scan.Error());
    }
    r.options = scan.Options();
    if (!std::isfinite(static_cast<float>(r.options.impedance)))
        throw fail("reference impedance out of range");

    // Rows go to a scratch table first, so that a file refused half way
    // leaves the window's table as it was. Nothing here calls out, so the
    // thread's table is free.
    LoadedRows& rows = Room().rows;
    rows.clear();
    rows.reserve(data.LoadedData.size());
    TouchstoneRow row;
    int i = 0;
    while (scan.NextRow(row)) {
        if (i >= LoadMeasState::kRows) throw fail(TooManyRowsText(LoadMeasState::kRows));
        // Cells a row does not fill keep what the table held there.
        rows.push_back(std::size_t(i) < data.LoadedData.size()
                           ? data.LoadedData[std::size_t(i)]
                           : std::array<float, LoadMeasState::kColumns>{});
        auto& cells = rows.back();
        cells[0] = static_cast<float>(row.frequency);
        const int n = std::min(row.count, TouchstoneRow::kMaxValues);
        for (int k = 0; k < n; ++k)
            cells[std::size_t(k + 1)] = static_cast<float>(row.values[std::size_t(k)]);
        r.n = row.count;
        ++i;
    }
    raiseReadError();
    if (!scan.Error().empty()) throw fail(scan.Error());
    if (i == 0) throw fail("no data rows");
    if (ParameterCountFor(r.n) == 0) throw fail("Unsupported number of values in a data row");
    // Other parameters than S come as whole one- or two-port matrices; H and G
    // exist for two ports only.
    const char kind = r.options.parameter;
    if (kind != 'S' && r.n != 8 && (r.n != 2 || kind == 'H' || kind == 'G'))
        throw fail(std::string(1, kind) + "-parameter rows of " + std::to_string(r.n) +
                   " values cannot be loaded");
    // The table grows with the rows a file holds and keeps what lies beyond
    // them from earlier loads.
    if (data.LoadedData.size() < rows.size()) data.LoadedData.resize(rows.size());
    std::copy(rows.begin(), rows.end(), data.LoadedData.begin());
    r.last = i - 1;
    return r;
}

TouchstoneRead ReadTouchstoneText(std::string_view text, LoadMeasState& data) {
    TextLines lines(text);
    return ReadTouchstoneLines(lines, data, {});
}

int ParameterCountFor(int n) {
    switch (n) {
    case 2:
        return 1;
    case 4:
    case 6:
        return 2;
    case 8:
        return 4;
    default:
        return 0;
    }
}

void ConvertLoadedData(const TouchstoneRead& read, LoadMeasState& data) {
    const TouchstoneFormat format = read.options.format;
    if (format == TouchstoneFormat::MA || format == TouchstoneFormat::DB) {
        // Each row on its own: a large file's rows in a few runs side by side
        // (a sine and a cosine per value pair, most of the conversion's time).
        const int rows = read.last + 1;
        const int runs = rows >= kParallelRows ? kMaxCrewThreads : 1;
        auto run = [&](int r) {
            for (int i = int(std::int64_t(rows) * r / runs);
                 i < int(std::int64_t(rows) * (r + 1) / runs); ++i) {
                auto& row = data.LoadedData[std::size_t(i)];
                for (int col = 1; col + 1 <= read.n; col += 2) {
                    float re = 0, im = 0;
                    if (format == TouchstoneFormat::MA)
                        MAtoRI(row[std::size_t(col)], row[std::size_t(col + 1)], re, im);
                    else
                        DBtoRI(row[std::size_t(col)], row[std::size_t(col + 1)], re, im);
                    row[std::size_t(col)] = re;
                    row[std::size_t(col + 1)] = im;
                }
            }
        };
        FileCrew().Run(runs, run);
    }

    if (read.options.parameter != 'S') {
        const int ports = read.n == 8 ? 2 : 1;
        for (int i = 0; i <= read.last; ++i) {
            auto& row = data.LoadedData[std::size_t(i)];
            double values[8];
            for (int k = 0; k < read.n; ++k)
                values[k] = row[std::size_t(k + 1)];
            if (!ToScattering(read.options.parameter, ports, values))
                throw RuntimeError(ErrorNumber::Overflow, "LoadMeas",
                                   "the row at " + TouchstoneNumberText(row[0]) +
                                       " Hz has no S-parameters");
            for (int k = 0; k < read.n; ++k)
                row[std::size_t(k + 1)] = static_cast<float>(values[k]);
        }
    }

    const double z = read.options.impedance;
    const int pairs = read.n / 2;
    if (z == 50 || read.n % 2 != 0 || pairs < 1 || pairs > 4) return;
    for (int i = 0; i <= read.last; ++i) {
        auto& row = data.LoadedData[std::size_t(i)];
        // Parameters the file lacks take part as 1e-6 + j0; their results are dropped.
        auto in = [&](int pair, int part) {
            return pair <= pairs ? double(row[std::size_t(2 * pair - 1 + part)])
                                 : (part == 0 ? 1e-6 : 0.0);
        };
        double r11Re, r11Im, r12Re, r12Im, r21Re, r21Im, r22Re, r22Im;
        // File order S11, S21, S12, S22 is pairs 1, 2, 3, 4. The conversion
        // works on S itself, so a thru or an open (no impedance matrix) stays
        // what it is.
        ConvertToSystemZo(static_cast<float>(z), 50, in(1, 0), in(1, 1), in(3, 0), in(3, 1),
                          in(2, 0), in(2, 1), in(4, 0), in(4, 1), r11Re, r11Im, r12Re, r12Im, r21Re,
                          r21Im, r22Re, r22Im);
        const double results[5][2] = {
            {0, 0}, {r11Re, r11Im}, {r21Re, r21Im}, {r12Re, r12Im}, {r22Re, r22Im}};
        for (int pair = 1; pair <= pairs; ++pair) {
            row[std::size_t(2 * pair - 1)] = static_cast<float>(results[pair][0]);
            row[std::size_t(2 * pair)] = static_cast<float>(results[pair][1]);
        }
    }
}

namespace {

// Column `col` of the loaded rows 0 to last, interpolated by a cubic spline
// onto every point of the plan. One row has no interval to interpolate in:
// it holds across the plan. `host` hears the spline's complaints; none comes
// when no two rows share a frequency.
std::vector<double> ColumnOnPlan(const LoadedRows& rows, int col, int last, const SweepPlan& plan,
                                 Host* host) {
    std::vector<double> out(std::size_t(std::max(plan.NumPoints, 0)));
    if (last == 0) {
        std::fill(out.begin(), out.end(), double(rows[0][std::size_t(col)]));
        return out;
    }
    CSplineObject spline(host);
    spline.Reserve(last + 1);
    for (int i = 0; i <= last; ++i)
        spline.XYAdd(rows[std::size_t(i)][0], rows[std::size_t(i)][std::size_t(col)]);
    spline.DoCoeffs();
    CSplineObject::Hint hint; // the plan rises
    for (int k = 1; k <= plan.NumPoints; ++k)
        out[std::size_t(k - 1)] = spline.GetYValue(plan.FreqOfPoint(k), hint);
    return out;
}

// Puts a parameter's values on the plan into channel c's memory trace or
// the live corrected arrays, and redraws.
void StoreOnChannel(Session& s, int c, const std::string& p, const std::vector<double>& re,
                    const std::vector<double>& im, bool toMemory) {
    const auto live = s.measured.Corrected(SParamOf(p).value_or(SParam::S22));
    for (int k = 1; k <= s.sweepPlan.NumPoints; ++k) {
        const std::size_t at = std::size_t(k - 1);
        if (toMemory) {
            s.traces.MemoryData(c, k, 1) = re[at];
            s.traces.MemoryData(c, k, 2) = im[at];
        } else {
            (*live.re)[at] = re[at];
            (*live.im)[at] = im[at];
        }
    }
    if (toMemory) {
        DisplayRecord& d = s.display.Channel[c];
        d.MemValid = true;
        d.MemParam = d.Parameter;
        s.traces.MemoryStored = true;
    }
    s.host.RedrawGraphs();
}

// Whether two of the rows 0 to last share a frequency: the spline then has
// an interval of no width, and says so through the host as it meets it.
bool SharedFrequency(const LoadedRows& rows, int last) {
    for (int i = 1; i <= last; ++i)
        if (rows[std::size_t(i)][0] == rows[std::size_t(i - 1)][0]) return true;
    return false;
}

} // namespace

void LoadParamToChannel(Session& s, int c, const std::string& p, int last, bool toMemory) {
    const int col = FirstColumnOf(p);
    const auto& rows = s.files.LoadMeas.LoadedData;
    const auto re = ColumnOnPlan(rows, col, last, s.sweepPlan, &s.host);
    const auto im = ColumnOnPlan(rows, col + 1, last, s.sweepPlan, &s.host);
    StoreOnChannel(s, c, p, re, im, toMemory);
}

namespace {

// Loads the parameters of `channels` onto the plan, each channel's values
// stored and drawn in turn as LoadParamToChannel does, and every value the
// one it gives. The splines share what depends on their knots alone, and
// the columns are computed in a few groups side by side. LoadParamToChannel
// itself serves one row (no spline: the row holds across the plan) and two
// rows at one frequency (its spline tells the host as it meets them).
void LoadChannels(Session& s, const std::vector<int>& channels, int last, bool toMemory) {
    const auto& rows = s.files.LoadMeas.LoadedData;
    if (channels.empty()) return;
    if (last == 0 || SharedFrequency(rows, last)) {
        for (int c : channels)
            LoadParamToChannel(s, c, s.display.Channel[c].Parameter, last, toMemory);
        return;
    }
    // The thread's room, unless a load on this thread already works in it
    // (one started from a box a load shows): that one works in room of its
    // own.
    LoadRoom own;
    LoadRoom& room = Room().inUse ? own : Room();
    struct InUse {
        LoadRoom& room;
        explicit InUse(LoadRoom& r) : room(r) { room.inUse = true; }
        ~InUse() { room.inUse = false; }
    } inUse(room);

    const std::size_t knots = std::size_t(last) + 1;
    std::vector<float>& x = room.knots;
    x.resize(knots);
    for (std::size_t i = 0; i < knots; ++i)
        x[i] = rows[i][0];
    room.splines.SetKnots(x.data(), knots);
    const CSplineColumns& splines = room.splines;

    // Two columns (real, imaginary) per channel, each copied out of the rows
    // into `ys`, one after the other.
    const std::size_t columns = channels.size() * 2;
    std::vector<float>& ys = room.ys;
    ys.resize(columns * knots);
    std::vector<const float*> column(columns);
    std::vector<int> columnOf(columns);
    for (std::size_t i = 0; i < columns; ++i) {
        column[i] = ys.data() + i * knots;
        columnOf[i] = FirstColumnOf(s.display.Channel[channels[i / 2]].Parameter) + int(i % 2);
    }
    // Each group in one part: its second derivatives (the group's sweeps in
    // step), then its values at every point of the plan, each point's
    // interval and weights found once for the group's columns (once per
    // group costs less than a second run of the crew).
    const SweepPlan& plan = s.sweepPlan;
    const int points = std::max(plan.NumPoints, 0);
    std::vector<std::vector<double>>& y2 = room.y2;
    y2.resize(columns);
    std::vector<std::vector<double>>& values = room.values;
    values.resize(columns);
    for (std::vector<double>& v : values)
        v.resize(std::size_t(points));
    const int groups = std::min(int(columns), kMaxCrewThreads);
    std::vector<std::exception_ptr> failed(std::size_t(groups), nullptr);
    auto group = [&](int g) {
        const std::size_t from = columns * std::size_t(g) / std::size_t(groups);
        const std::size_t to = columns * std::size_t(g + 1) / std::size_t(groups);
        for (std::size_t i = from; i < to; ++i)
            for (std::size_t k = 0; k < knots; ++k)
                ys[i * knots + k] = rows[k][std::size_t(columnOf[i])];
        try {
            splines.SecondDerivs(column.data() + from, 1, int(to - from), y2.data() + from);
        } catch (...) {
            failed[std::size_t(g)] = std::current_exception();
            return;
        }
        CSplineObject::Hint hint; // the plan rises
        for (int k = 1; k <= points; ++k) {
            const CSplineColumns::Point at = splines.At(plan.FreqOfPoint(k), hint);
            for (std::size_t i = from; i < to; ++i)
                values[i][std::size_t(k - 1)] = CSplineColumns::Value(at, column[i], 1, y2[i]);
        }
    };
    FileCrew().Run(groups, group, int(knots) + points >= kParallelRows ? kMaxCrewThreads : 1);
    for (const auto& f : failed)
        if (f) std::rethrow_exception(f);
    for (std::size_t j = 0; j < channels.size(); ++j) {
        const int c = channels[j];
        StoreOnChannel(s, c, s.display.Channel[c].Parameter, values[2 * j], values[2 * j + 1],
                       toMemory);
    }
}

// "2 (S21)", "2 (S21) and 4 (S22)", "2 (S21), 3 (S12) and 4 (S22)".
std::string ChannelList(const Session& s, const std::vector<int>& channels) {
    std::vector<std::string> items;
    for (const int c : channels)
        items.push_back(std::to_string(c) + " (" + s.display.Channel[c].Parameter + ")");
    return ListText(items);
}

// What a load says of the channels whose parameter the file does not hold:
// they keep what they showed.
std::string LeftOutNote(const Session& s, int params, const std::vector<int>& kept, bool toMemory) {
    if (kept.empty()) return {};
    const char* held = params == 1 ? "S11 only" : "S11 and S21 only";
    const bool one = kept.size() == 1;
    return std::string("The file holds ") + held + ": channel" + (one ? " " : "s ") +
           ChannelList(s, kept) + (one ? " kept its " : " kept their ") +
           (toMemory ? "memory trace" : "live trace") + (one ? "." : "s.");
}

// Where a load put the file: into the memory traces of the channels loaded,
// or into the live traces they draw (which the next sweep replaces).
std::string LoadedNote(const Session& s, const std::vector<int>& loaded, bool toMemory) {
    if (loaded.empty()) return {};
    const bool one = loaded.size() == 1;
    return std::string("The file was loaded into the ") + (toMemory ? "memory" : "live") +
           (one ? " trace of channel " : " traces of channels ") + ChannelList(s, loaded) + ".";
}

// What a load says of the file's parameters that no loaded channel shows:
// they are taken nowhere, and a live trace keeps the sweep's values of them.
std::string NotShownNote(const Session& s, int params, const std::vector<int>& loaded) {
    std::vector<std::string> left;
    // The file's parameters in its order: S11; S11 and S21; or all four.
    for (int i = 0; i < params; ++i) {
        const auto p = static_cast<SParam>(i);
        if (std::none_of(loaded.begin(), loaded.end(),
                         [&](int c) { return SParamOf(s.display.Channel[c].Parameter) == p; }))
            left.emplace_back(SParamName(p));
    }
    if (left.empty()) return {};
    const bool one = left.size() == 1;
    return "The file's " + ListText(left) + (one ? " was" : " were") +
           " not loaded: no channel shows " + (one ? "it." : "them.");
}

// Keeps what the load put in the live arrays of the channels' parameters,
// and the file it came from, for a save to tell it from a later sweep.
void KeepLiveLoads(Session& s, const std::vector<int>& channels, const std::string& path) {
    const std::size_t points = std::size_t(std::max(s.sweepPlan.NumPoints, 0));
    for (const int c : channels) {
        const SParam p = SParamOf(s.display.Channel[c].Parameter).value_or(SParam::S22);
        const auto live = s.measured.Corrected(p);
        LoadMeasState::LiveLoad& kept = s.files.LoadMeas.LiveLoads[std::size_t(p)];
        kept.file = path;
        kept.re.assign(live.re->begin(), live.re->begin() + std::ptrdiff_t(points));
        kept.im.assign(live.im->begin(), live.im->begin() + std::ptrdiff_t(points));
    }
}

// A frequency of a note, in MHz as the plan is set.
std::string MHzText(double hz, int digits) {
    return GeneralNumber(hz / 1e6, digits) + " MHz";
}

// What a load says of the plan points outside the file's frequencies, from
// `first` to `last` (Hz, as the table holds them): the splines carry their
// end intervals on there, which is no measurement.
std::string OutsideNote(const SweepPlan& plan, float first, float last) {
    constexpr int kFileDigits = 7; // a single's digits
    constexpr int kPlanDigits = 12;
    std::vector<std::pair<double, double>> runs; // plan frequencies outside, from and to
    bool inRun = false;
    int points = 0;
    for (int k = 1; k <= plan.NumPoints; ++k) {
        const double f = plan.FreqOfPoint(k);
        const float stored = static_cast<float>(f);
        const bool outside = stored < first || stored > last;
        if (outside && inRun) {
            runs.back().second = f;
        } else if (outside) {
            runs.emplace_back(f, f);
        }
        inRun = outside;
        points += outside;
    }
    if (runs.empty()) return {};
    std::string where;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0) where += " and ";
        where += runs[i].first == runs[i].second
                     ? "at " + MHzText(runs[i].first, kPlanDigits)
                     : "from " + MHzText(runs[i].first, kPlanDigits) + " to " +
                           MHzText(runs[i].second, kPlanDigits);
    }
    const std::string range =
        first == last ? "only " + MHzText(first, kFileDigits)
                      : MHzText(first, kFileDigits) + " to " + MHzText(last, kFileDigits);
    const bool one = points == 1;
    return std::string("The plan's point") + (one ? " " : "s ") + where + (one ? " lies" : " lie") +
           " outside the file's frequencies (" + range +
           "): " + (one ? "its value is" : "their values are") +
           " extended from the file's end rows.";
}

} // namespace

bool LoadTouchstoneFile(Session& s, const std::string& path) {
    LoadMeasState& window = s.files.LoadMeas;
    try {
        // Read whole, without waiting on a pipe. 10,001 rows of four
        // parameters are about 1.5 MB, with comments a few MB: 256 MiB is no
        // measurement file.
        constexpr std::size_t kTouchstoneCap = std::size_t(256) << 20; // bytes
        // Into the thread's text: nothing between the read and the parse
        // calls out, so no other load can be working in it.
        std::string& text = Room().text;
        struct LetGo { // a text of more than kKeptTextBytes, however the parse ends
            std::string& text;
            ~LetGo() {
                if (text.capacity() > kKeptTextBytes) std::string().swap(text);
            }
        } letGo{text};
        ReadTextFile(path, kTouchstoneCap, text);
        TextLines lines(text);
        const TouchstoneRead read = [&] {
            try {
                return ReadTouchstoneLines(lines, window, path);
            } catch (const RuntimeError& e) {
                throw RuntimeError(e.number, e.source, TouchstoneTextFailure(text, e.description));
            }
        }();
        const int params = ParameterCountFor(read.n);
        ConvertLoadedData(read, window);

        const bool toMemory = window.DestinationOption == LoadMeasState::ToMemoryOption;
        const std::optional<LayoutKind> layout = LayoutOf(s.display.DisplayLayout);
        int first = 0, lastChannel = -1;
        if (layout) {
            const LayoutSpan span = LayoutChannels(*layout);
            first = span.first;
            lastChannel = span.last;
        }
        std::vector<int> channels, kept; // loaded; showing a parameter the file does not hold
        for (int c = first; c <= lastChannel && c >= 1; ++c) {
            const std::optional<SParam> p = SParamOf(s.display.Channel[c].Parameter);
            if (p == SParam::S11 || (p == SParam::S21 && params >= 2) ||
                ((p == SParam::S12 || p == SParam::S22) && params == 4))
                channels.push_back(c);
            else if (p)
                kept.push_back(c);
        }
        LoadChannels(s, channels, read.last, toMemory);
        if (!toMemory) KeepLiveLoads(s, channels, path);

        std::string note = LeftOutNote(s, params, kept, toMemory);
        if (const std::string notShown = NotShownNote(s, params, channels); !notShown.empty())
            note += (note.empty() ? "" : "\n") + notShown;
        if (!channels.empty()) {
            const auto& rows = window.LoadedData;
            const std::string outside =
                OutsideNote(s.sweepPlan, rows[0][0], rows[std::size_t(read.last)][0]);
            if (!outside.empty()) note += (note.empty() ? "" : "\n") + outside;
        }
        // A note says first where the file went, memory or live trace.
        if (const std::string loaded = LoadedNote(s, channels, toMemory);
            !note.empty() && !loaded.empty())
            note = loaded + "\n" + note;
        if (!note.empty())
            s.host.MsgBox(note, kTouchstoneCaption, MsgButtons::OK, MsgIcon::Information);
        return true;
    } catch (const RuntimeError& e) {
        s.host.MsgBox(TouchstoneLoadFailure(e.description), kTouchstoneCaption, MsgButtons::OK,
                      MsgIcon::Exclamation);
    } catch (const std::exception& e) {
        s.host.MsgBox(TouchstoneLoadFailure(e.what()), kTouchstoneCaption, MsgButtons::OK,
                      MsgIcon::Exclamation);
    }
    return false;
}

void ReadTouchstoneFile(Session& s) {
    const std::string name =
        s.host.OpenFileDialog("Load Touchstone Data", kSpFilter, 2, s.paths.UserDataDir);
    if (name.empty()) return;
    LoadTouchstoneFile(s, name);
}

void LoadMeasClose_Click(Session& s) {
    s.host.HideWindow(kTouchstoneWindow);
}

} // namespace vesk
