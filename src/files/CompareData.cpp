/*
 * Compares the calibrated live S-parameters with a reference measurement held in the four trace
 * memories and renders the results as text. CompareWithReference works out, at every sweep point,
 * the magnitude and phase differences and a combined uncertainty, then writes one tab-separated
 * row per point into the four row lists. BuildPage pages those rows into Text1 under PageCursor
 * and PageRows, and CompareReportText lays the same rows out under fixed-width headings for
 * saving. The kColumns table drives the screen headings, the row fields and the report headings
 * together, so adding or moving a column there changes all three. CompareDataLoad resets the
 * state, and the comparison must run before any paging or saving has rows to show.
 */
#include "files/CompareData.h"

#include "files/FileIo.h"
#include "files/Uncertainty.h"

#include "core/Complex.h"
#include "core/Errors.h"
#include "core/FilesWindowNames.h"
#include "core/NumberText.h"
#include "core/records/AppState.h"
#include "core/records/CalState.h"
#include "core/records/DisplayState.h"
#include "core/records/FilesState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "core/saveload/FileErrors.h"
#include "session/Session.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

namespace {

// Window name passed to the host when the compare window is hidden.
constexpr const char* kWindow = kCompareDataForm;
constexpr const char* kCrLf = "\r\n";
// Lines a page may fill, section headings included; BuildPage counts a heading as 4 lines and the
// gap before a following section as 2 more.
constexpr int kPageLines = 27;

// Sections in screen order, SParam's: rows 1 to N are S11, then S21, S12, S22.
constexpr const std::array<SParam, 4>& kSections = kSParams;

// S22 breaks out of the switch so that every path returns a list; each list must already hold
// NumPoints entries, because callers index it by point without checking.
std::vector<std::string>& RowsOf(CompareDataState& w, SParam section) {
    switch (section) {
    case SParam::S11:
        return w.S11Rows;
    case SParam::S21:
        return w.S21Rows;
    case SParam::S12:
        return w.S12Rows;
    case SParam::S22:
        break;
    }
    return w.S22Rows;
}

// Reuses the non-const lookup; the cast only serves to pick the list and nothing is written
// through it.
const std::vector<std::string>& RowsOf(const CompareDataState& w, SParam section) {
    return RowsOf(const_cast<CompareDataState&>(w), section);
}

// The values of one result row: frequency (Hz), live and reference
// magnitude (dB) and phase (degrees), their differences, the instrument's,
// the reference's and the combined uncertainties (dB, degrees).
struct ComparePoint {
    double freqHz = 0;
    double liveDb = 0, refDb = 0;
    float livePh = 0, refPh = 0;
    float dMag = 0, dPh = 0;
    float uiMag = 0, uiPh = 0, urMag = 0, urPh = 0;
    float totMag = 0, totPh = 0;
    bool s22 = false; // S22 rows give the reference phase uncertainty two places
    bool fail = false;
};

// One column of the results, everything each of its three showings needs:
// the screen page's heading, the row's field, and the report's headings.
struct CompareColumn {
    // Heading on the screen page, the headings separated by one TAB; "#"
    // stands for the parameter ("S11" ...).
    std::string_view heading{};
    // The page-up view's heading per section where it differs from
    // `heading` (empty: the same): it spaces some headings of S12 and S22
    // its own way.
    std::array<std::string_view, 4> pageUpHeading{};
    // TABs before the field in a row (none before the first column).
    std::string_view rowGap{};
    // Formats this column's value from a computed point; CompareRow puts `rowGap` before it.
    std::string (*field)(const ComparePoint&) = nullptr;
    // Report: the column's heading on the second heading line, padded to
    // `reportWidth` characters; a column that starts a group of columns gives
    // the group's heading on the first line (spanning the group) and its
    // phrase in the line that names the columns (null: the column belongs to
    // the group before it).
    std::string_view reportHeading{};
    // Widths add up along a group: 16, 17, 27, 20, 24, 24, 24 and 6, which gives a 158-character
    // rule under the report headings.
    std::size_t reportWidth = 0;
    // An empty group name still starts a group, so its width keeps the following group headings
    // aligned; the first column must have one, because ReportHeading adds to groups.back().
    const char* reportGroup = nullptr;
    const char* reportPhrase = nullptr;
};

// The columns in order: the screen headings, the rows and the report
// headings all follow this table.
constexpr auto kColumns = std::to_array<CompareColumn>({
    {.heading = "Freq (MHz)",
     .field = [](const ComparePoint& v) { return Format(v.freqHz / 1e6, "#0.00"); },
     .reportHeading = "(MHz)",
     .reportWidth = 16,
     .reportGroup = "",
     .reportPhrase = "Freq (MHz)"},
    {.heading = "# Mg",
     .rowGap = "\t\t",
     .field = [](const ComparePoint& v) { return Format(v.liveDb, "#0.00"); },
     .reportHeading = "Mag dB",
     .reportWidth = 9,
     .reportGroup = "Measurement",
     .reportPhrase = ", Measured Mag & phase"},
    {.heading = "# ph",
     .rowGap = "\t",
     .field = [](const ComparePoint& v) { return Format(v.livePh, "#0.00"); },
     .reportHeading = "Ph",
     .reportWidth = 8},
    {.heading = "Ref # Mg",
     .rowGap = "\t",
     .field = [](const ComparePoint& v) { return Format(v.refDb, "#0.00"); },
     .reportHeading = "Mag dB",
     .reportWidth = 17,
     .reportGroup = "----- Reference ---",
     .reportPhrase = ", Reference Mag & phase"},
    {.heading = "Ref # ph",
     .rowGap = "\t\t",
     .field = [](const ComparePoint& v) { return Format(v.refPh, "#0.00"); },
     .reportHeading = "Ph",
     .reportWidth = 10},
    {.heading = "Delta Mg",
     .rowGap = "\t\t",
     .field = [](const ComparePoint& v) { return Format(v.dMag, "*0.00"); },
     .reportHeading = "delta dB",
     .reportWidth = 10,
     .reportGroup = "----- Delta  ------",
     .reportPhrase = ", Delta Mag & phase"},
    {.heading = "Delta ph",
     .rowGap = "\t",
     .field = [](const ComparePoint& v) { return Format(v.dPh, "*0.00"); },
     .reportHeading = "delta Ph",
     .reportWidth = 10},
    {.heading = "U(Mg)",
     .rowGap = "\t",
     .field = [](const ComparePoint& v) { return Format(v.uiMag, "#0.00"); },
     .reportHeading = "Un dB",
     .reportWidth = 8,
     .reportGroup = " Uncertainty",
     .reportPhrase = ", Instrument Mag & phase uncty"},
    {.heading = "U(ph)",
     .rowGap = "\t",
     .field = [](const ComparePoint& v) { return Format(v.uiPh, "#0.0"); },
     .reportHeading = "Un Ph",
     .reportWidth = 16},
    {.heading = "         Ref U(Mg)",
     .rowGap = "\t\t",
     .field = [](const ComparePoint& v) { return Format(v.urMag, "#0.00"); },
     .reportHeading = "Un dB",
     .reportWidth = 8,
     .reportGroup = " Uncertainty",
     .reportPhrase = ", Reference Mag & phase uncty"},
    {.heading = "Ref U(ph)",
     .pageUpHeading = {"", "", "", "\tRef U(ph)"},
     .rowGap = "\t",
     .field = [](const ComparePoint& v) { return Format(v.urPh, v.s22 ? "#0.00" : "#0.0"); },
     .reportHeading = "Un Ph",
     .reportWidth = 16},
    {.heading = "          Total U(Mg)",
     .pageUpHeading = {"", "", "            Total U(Mg)", "            Total U(Mg)"},
     .rowGap = "\t\t",
     .field = [](const ComparePoint& v) { return Format(v.totMag, "#0.00"); },
     .reportHeading = "Un dB",
     .reportWidth = 16,
     .reportGroup = "----- Uncertainy ----",
     .reportPhrase = ", Combined Mag & phase uncty"},
    {.heading = "         Total U(ph)",
     .pageUpHeading = {"", "", "       Total U(ph)", "       Total U(ph)"},
     .rowGap = "\t\t",
     .field = [](const ComparePoint& v) { return Format(v.totPh, "#0.0"); },
     .reportHeading = "Un Ph",
     .reportWidth = 8},
    {.heading = " Pass/Fail",
     .rowGap = "\t",
     .field = [](const ComparePoint& v) { return std::string(v.fail ? "Fail" : "Pass"); },
     .reportHeading = "Result",
     .reportWidth = 6,
     .reportGroup = "",
     .reportPhrase = " Test result"},
});

// A column heading with the parameter in place of "#".
std::string WithParameter(std::string_view heading, std::string_view parameter) {
    // For example "Ref # Mg" with "S21" becomes "Ref S21 Mg"; every '#' is replaced.
    std::string out;
    for (char c : heading) {
        if (c == '#')
            out += parameter;
        else
            out += c;
    }
    return out;
}

// The heading block of a section.
std::string Heading(SParam section, bool pageUp) {
    const std::string_view p = SParamName(section);
    // The block is exactly four lines (name, short rule, tab-separated headings, long rule), which
    // matches the 4 that BuildPage adds for a heading.
    std::string h = std::string(p) + " Measurement" + kCrLf + std::string(29, '-') + kCrLf;
    for (const CompareColumn& c : kColumns) {
        if (&c != &kColumns.front()) h += '\t';
        // Indexed by the enum's value, so the arrays follow SParam order (S11, S21, S12, S22); an
        // empty entry falls back to the normal heading.
        const std::string_view own = c.pageUpHeading[std::size_t(section)];
        h += WithParameter(pageUp && !own.empty() ? own : c.heading, p);
    }
    h += kCrLf + std::string(322, '-') + kCrLf;
    return h;
}

// A heading line of the report: each text padded to its width, the line's
// trailing blanks dropped.
std::string ReportLine(const std::vector<std::pair<std::string_view, std::size_t>>& texts) {
    // For example ("Mag dB", 9) gives "Mag dB" and three blanks; a text already as wide as its
    // width or wider is kept whole with no padding.
    std::string line;
    for (const auto& [text, width] : texts) {
        line += text;
        if (text.size() < width) line.append(width - text.size(), ' ');
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// The report's heading lines of a section: the groups of columns, the
// columns, and a rule as wide as the columns.
std::string ReportHeading() {
    // Each column adds its width to the latest group, so a group spans its first column and all
    // the columns up to the next one that names a group.
    std::vector<std::pair<std::string_view, std::size_t>> groups, columns;
    std::size_t width = 0;
    for (const CompareColumn& c : kColumns) {
        if (c.reportGroup) groups.emplace_back(c.reportGroup, 0);
        groups.back().second += c.reportWidth;
        columns.emplace_back(c.reportHeading, c.reportWidth);
        width += c.reportWidth;
    }
    return ReportLine(groups) + kCrLf + ReportLine(columns) + kCrLf + std::string(width, '-') +
           kCrLf;
}

// Steps 2 and 3 of a page: the heading line, then headings and rows until 27
// lines are used. Answers the number of rows shown.
int BuildPage(Session& s, bool pageUp) {
    // Fills Text1 and moves PageCursor past the rows it shows; the cursor is 1-based over all 4·n
    // rows, S11 first.
    CompareDataState& w = s.files.CompareData;
    const int n = s.sweepPlan.NumPoints;
    const int total = 4 * n;
    std::string text =
        w.Text2 + (w.ComparePassed ? " [Test passed]" : " [Test failed]") + kCrLf + kCrLf;
    std::array<bool, 4> headed{};
    int rows = 0;
    for (int line = 1; line <= kPageLines; ++line) {
        // Once every row is shown, the remaining lines stay empty; with n == 0 the total is 0, so
        // the division below is never reached.
        if (w.PageCursor > total) continue;
        // For example with n = 51, cursor 52 is section 1 (S21) and its row index is 52 - 1 - 51 =
        // 0.
        const int section = (w.PageCursor - 1) / n;
        const SParam param = kSections[std::size_t(section)];
        if (!headed[std::size_t(section)]) {
            // Two blank lines separate a section from one headed earlier on the same page; a page
            // that starts mid-section still repeats the heading, because `headed` is fresh on each
            // page.
            if (section > 0 && headed[std::size_t(section - 1)]) {
                text += std::string(kCrLf) + kCrLf;
                line += 2;
            }
            text += Heading(param, pageUp);
            line += 4;
            headed[std::size_t(section)] = true;
        }
        if (line >= kPageLines) continue; // the row waits for the next page
        text += RowsOf(w, param)[std::size_t(w.PageCursor - 1 - section * n)];
        ++w.PageCursor;
        ++rows;
    }
    w.Text1 = text;
    return rows;
}

void Refuse(Session& s, const char* text) {
    s.host.MsgBox(text, "", MsgButtons::OK, MsgIcon::None);
}

// Channels are indexed by their number, 1 to 4, not from 0.
bool MemoryHolds(const Session& s, int channel, const char* param) {
    const DisplayRecord& d = s.display.Channel[std::size_t(channel)];
    return d.MemValid && d.MemParam == param;
}

bool AllMemoriesSet(const Session& s) {
    // Channel c must hold the memory of the c-th parameter in screen order: 1 S11, 2 S21, 3 S12, 4
    // S22; the comparison reads memory c as that parameter's reference.
    for (int c = 1; c <= 4; ++c)
        if (!MemoryHolds(s, c, SParamName(kSections[std::size_t(c - 1)]))) return false;
    return true;
}

// Strips blanks only; tabs and CR are left in place.
std::string_view Trimmed(std::string_view v) {
    while (!v.empty() && v.front() == ' ')
        v.remove_prefix(1);
    while (!v.empty() && v.back() == ' ')
        v.remove_suffix(1);
    return v;
}

} // namespace

std::size_t CompareColumnCount() {
    return kColumns.size();
}

// Lines are split on LF with a trailing CR dropped, and a final empty piece after a closing
// newline is not counted as a line, so "" gives "".
std::string CompareTableText(const std::string& page) {
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at <= page.size();) {
        std::size_t end = page.find('\n', at);
        if (end == std::string::npos) end = page.size();
        std::string_view line(page.data() + at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (end < page.size() || !line.empty()) lines.push_back(line);
        at = end + 1;
    }
    std::vector<std::vector<std::string_view>> cells(lines.size());
    std::vector<std::size_t> widths;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        // Lines without a TAB (titles, rules, blank lines) are copied unchanged and do not affect
        // the column widths.
        if (line.find('\t') == std::string_view::npos) continue;
        for (std::size_t at = 0; at < line.size();) {
            std::size_t end = line.find('\t', at);
            if (end == std::string_view::npos) end = line.size();
            // Runs of TABs produce no empty cells, except a leading empty cell when the line
            // starts with a TAB; for example "a\t\tbb" gives the cells "a" and "bb".
            if (end > at || at == 0) cells[i].push_back(Trimmed(line.substr(at, end - at)));
            at = end + 1;
        }
        for (std::size_t c = 0; c < cells[i].size(); ++c) {
            if (c >= widths.size()) widths.push_back(0);
            widths[c] = std::max(widths[c], cells[i][c].size());
        }
    }
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (cells[i].empty()) {
            out += lines[i];
        } else {
            for (std::size_t c = 0; c < cells[i].size(); ++c) {
                out += cells[i][c];
                // Every cell but the last is padded to its column's widest cell plus two blanks;
                // widths are shared by all tabbed lines, so headings and rows align only when
                // their cell counts match.
                if (c + 1 < cells[i].size()) out.append(widths[c] + 2 - cells[i][c].size(), ' ');
            }
        }
        out += '\n';
    }
    return out;
}

// Text1 shows a placeholder and the paging and saving commands are disabled until a comparison
// runs; clearing InstTableLoaded makes CompareWithReference refuse until the instrument table is
// loaded again.
void CompareDataLoad(Session& s) {
    CompareDataState& w = s.files.CompareData;
    w.Loaded = true;
    w.Text1 = std::string("- no data -") + kCrLf;
    w.Command5Enabled = w.Command7Enabled = false;
    w.PageCursor = 1;
    w.PageRows = 42;
    s.files.Uncertainty.InstTableLoaded = false;
}

void CompareDataUnload(Session& s) {
    s.files.CompareData.Loaded = false;
    s.host.HideWindow(kWindow);
}

void CompareClose_Click(Session& s) {
    s.host.HideWindow(kWindow);
}

// When ticked, reference uncertainties are taken as 0 and the check for a loaded reference table
// is skipped.
void CompareCheck1_Click(Session& s, bool ticked) {
    s.files.CompareData.Check1 = ticked;
    s.files.CompareData.Command2Enabled = !ticked;
}

// `passed` is only ever cleared, so the caller sets it to true before the first row.
std::string CompareRow(double f, double liveRe, double liveIm, double refRe, double refIm,
                       float uiMag, float uiPh, float urMag, float urPh, bool s22, bool& passed) {
    ComparePoint v;
    v.freqHz = f;
    v.liveDb = LogMagDb(liveRe, liveIm);
    v.livePh = PhaseDeg(liveRe, liveIm);
    v.refDb = LogMagDb(refRe, refIm);
    v.refPh = PhaseDeg(refRe, refIm);
    v.dMag = static_cast<float>(v.liveDb - v.refDb);
    // The difference is wrapped into [-180, 180]; for example live 170 and reference -170 give
    // 340, which becomes -20.
    v.dPh = v.livePh - v.refPh;
    if (v.dPh < -180)
        v.dPh += 360;
    else if (v.dPh > 180)
        v.dPh -= 360;
    v.uiMag = uiMag, v.uiPh = uiPh, v.urMag = urMag, v.urPh = urPh;
    // Root sum of squares, computed in double; for example 0.3 dB and 0.4 dB give 0.5 dB.
    v.totMag = static_cast<float>(std::sqrt(double(uiMag) * uiMag + double(urMag) * urMag));
    v.totPh = static_cast<float>(std::sqrt(double(uiPh) * uiPh + double(urPh) * urPh));
    v.s22 = s22;
    // A difference equal to the combined uncertainty counts as a failure, so with both
    // uncertainties at 0 every point fails.
    v.fail = std::fabs(v.dMag) >= v.totMag || std::fabs(v.dPh) >= v.totPh;
    if (v.fail) passed = false;
    std::string row;
    for (const CompareColumn& c : kColumns) {
        row += c.rowGap;
        row += c.field(v);
    }
    return row + kCrLf;
}

void CompareWithReference(Session& s) {
    CompareDataState& w = s.files.CompareData;
    const UncertaintyTables& t = s.files.Uncertainty;
    // The checks run in this order and the first that applies shows its message and leaves all
    // rows and the pass flag untouched.
    if (!s.calibration.Cal12Term && !s.calibration.CalUnknownThru) {
        Refuse(s, "This utility requires a full s-parameter calibration. Aborting.");
        return;
    }
    if (!t.InstTableLoaded) {
        Refuse(s, "No uncerrtainty data has been loaded. Aborting.");
        return;
    }
    // Without a reference table every reference lookup answers 200 dB and
    // 360 degrees, and every point would pass on that alone.
    if (!w.Check1 && t.RefReflCount == 0 && t.RefTransCount == 0) {
        Refuse(s, "No reference uncertainty data has been loaded. Aborting.");
        return;
    }
    if (!AllMemoriesSet(s)) {
        Refuse(s, "Reference measurement (all 4 s-parameter) not loaded into memory or display "
                  "not set as expected. Aborting.");
        return;
    }
    w.ComparePassed = true;
    const MeasuredSParams& m = s.measured;
    const int n = s.sweepPlan.NumPoints;
    for (int p = 0; p < n; ++p) {
        const double f = s.sweepPlan.FreqOfPoint(p + 1);
        // Memory data is addressed by channel, 1-based point and plane, where planes 1 and 2 are
        // passed on as the real and imaginary parts.
        auto mem = [&](int c, int plane) { return s.traces.MemoryData(c, p + 1, plane); };
        // Live and reference values in the order S11, S21, S12, S22.
        const std::array<std::array<double, 2>, 4> live{{{m.CorrS11Re[p], m.CorrS11Im[p]},
                                                         {m.CorrS21Re[p], m.CorrS21Im[p]},
                                                         {m.CorrS12Re[p], m.CorrS12Im[p]},
                                                         {m.CorrS22Re[p], m.CorrS22Im[p]}}};
        std::array<std::array<double, 2>, 4> ref{};
        // Memory c goes to slot c-1, which is the parameter AllMemoriesSet checked for that
        // channel.
        for (int c = 1; c <= 4; ++c)
            ref[std::size_t(c - 1)] = {mem(c, 1), mem(c, 2)};
        std::array<float, 4> uiMag{}, uiPh{}, urMag{}, urPh{};
        for (const SParam q : kSParams) {
            const std::size_t i = std::size_t(q);
            const auto& l = live[i];
            const auto& r = ref[i];
            if (IsReflection(q))
                InstReflUncert(t, f, l[0], l[1], uiMag[i], uiPh[i]);
            else
                InstTransUncert(t, f, l[0], l[1], uiMag[i], uiPh[i]);
            if (w.Check1) continue; // reference uncertainty ignored: 0
            if (IsReflection(q))
                RefReflUncert(t, f, r[0], r[1], urMag[i], urPh[i]);
            else
                RefTransUncert(t, f, r[0], r[1], urMag[i], urPh[i]);
        }
        // Each parameter writes only its own row list, so this order changes nothing but the order
        // in which the pass flag is cleared.
        for (const SParam q : {SParam::S11, SParam::S22, SParam::S21, SParam::S12}) {
            const std::size_t i = std::size_t(q);
            const auto& l = live[i];
            const auto& r = ref[i];
            RowsOf(w, q)[std::size_t(p)] =
                CompareRow(f, l[0], l[1], r[0], r[1], uiMag[i], uiPh[i], urMag[i], urPh[i],
                           q == SParam::S22, w.ComparePassed);
        }
    }
    // After the rows are rebuilt, paging starts again from the first S11 row.
    w.PageCursor = 1;
    ShowNextPage(s);
    w.Command5Enabled = w.Command7Enabled = true;
}

void ShowNextPage(Session& s) {
    CompareDataState& w = s.files.CompareData;
    // With every row already shown, Text1 and PageRows are left as they were.
    if (w.PageCursor > 4 * s.sweepPlan.NumPoints) return;
    w.PageRows = BuildPage(s, false) - 1;
}

void ShowPrevPage(Session& s) {
    CompareDataState& w = s.files.CompareData;
    const int total = 4 * s.sweepPlan.NumPoints;
    // Steps back twice the last page's row count from the cursor, which stands just past the page
    // shown; for example with cursor 45 and PageRows 21 the new start is 3.
    int cursor = w.PageCursor < 2 * w.PageRows ? 1 : w.PageCursor - 2 * w.PageRows;
    // Keeps at least six rows in view near the end; the clamp to 1 that follows also covers fewer
    // than 7 rows in total.
    if (cursor > total - 6) cursor = total - 6;
    if (cursor < 1) cursor = 1;
    w.PageCursor = cursor;
    const int rows = BuildPage(s, true) - 1;
    w.PageRows = rows < 2 ? 1 : rows;
}

std::string CompareReportText(const Session& s, const DateTimeStamp& stamp) {
    const CompareDataState& w = s.files.CompareData;
    std::string out = w.Text2 + kCrLf;
    out += std::string(w.ComparePassed ? "Test passed. " : "Test failed. ") + stamp.date + " " +
           stamp.time + kCrLf;
    out += std::string(" ") + kCrLf;
    // Concatenates the phrases of the columns that start groups into one line that names all the
    // columns.
    for (const CompareColumn& c : kColumns)
        if (c.reportPhrase) out += c.reportPhrase;
    out += kCrLf;
    const std::string heading = ReportHeading();
    // The report lists S11, S22, S21 and S12, an order unlike the screen's S11, S21, S12, S22.
    for (const SParam section : {SParam::S11, SParam::S22, SParam::S21, SParam::S12}) {
        out += std::string(" ") + kCrLf;
        out += std::string(SParamName(section)) + " Results" + kCrLf;
        out += heading;
        const auto& rows = RowsOf(w, section);
        for (int p = 0; p < s.sweepPlan.NumPoints; ++p)
            out += rows[std::size_t(p)];
    }
    return out;
}

// Writes CompareReportText to a file the user picks, starting in the diagnostics folder.
void SaveCompareResults(Session& s, const DateTimeStamp& stamp) {
    const std::string folder = s.paths.DiagnosticDir;
    const std::string name = s.host.SaveFileDialog("Save results", kTxtFilter, 2, folder, "");
    // An empty name means the dialog was cancelled, and nothing is written.
    if (name.empty()) return;
    try {
        ReplaceFileText(name, CompareReportText(s, stamp));
    } catch (const RuntimeError& e) {
        // A failed write is reported with the error's description and the folder's shown name, and
        // the function returns normally.
        s.host.MsgBox(e.description, " " + ShownFileName(folder) + " directory not found.",
                      MsgButtons::OK, MsgIcon::Exclamation);
    }
}

} // namespace vesk
