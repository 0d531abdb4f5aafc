#pragma once

// The trace formats a display channel can show, one row each, in the order of
// the display window's graph-type list. Every place that names a format reads
// it from here: the display window's list, units, first scale and checks, the
// calibration and status files' reader, the routing of points
// (TraceFormat.h), memory hold and which way it keeps, the marker read-out and
// search with its band, the limit lines, and the automation library's GetData
// keywords. A row may stand anywhere in the table: the files store a format
// by its name. A new format is a row here. One whose
// point is a single value of its complex point is of the kind Value and has
// that computation in its row (`value`), which the routing and the automation
// library both call, so it needs nothing else; a format of another kind needs
// the kind's routine in both (TraceFormat.cpp's switch over TraceFormatKind
// lists every kind; automation/Traces.cpp answers "Error" for a kind it has
// no routine for).
// Every column is a choice the row makes (TraceFormatTable in tests/automation
// walks the rows, naming a row that shows or answers no value).

#include "measure/TraceFormatKinds.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk {

// The single-valued formats' computations (TraceFormat.cpp).
double LogMagValue(double re, double im, NumericFlavour flavour);
double PhaseValue(double re, double im, NumericFlavour flavour);
// The desktop holds the magnitude to 0.99 in single precision (an SWR of at
// most 199), the library to 0.999 (at most 1999).
double SwrValue(double re, double im, NumericFlavour flavour);
double LinMagValue(double re, double im, NumericFlavour flavour);
double RealValue(double re, double im, NumericFlavour flavour);
double ImagValue(double re, double im, NumericFlavour flavour);

struct TraceFormatRow {
    // The channel's format as DisplayRecord::Format holds it and the
    // calibration and status files store it.
    std::string_view name;
    // Its entry in the display window's graph-type list.
    const char* listName;
    // How the routing formats its points: Value where the row gives its
    // `value`.
    TraceFormatKind kind;
    // Its value of one point; null for a format computed from the whole
    // trace (group delay, time domain: the kind's own routine) or drawn as
    // the point itself (Smith chart, polar). A value shown in "mU" is a
    // thousand times the value in U where the row's units offer "mU".
    PointValue value;
    // The units "Apply" accepts with it, separated by spaces; empty: any.
    std::string_view units;
    // The unit that selecting it in the list selects; empty: the unit stays.
    const char* defaultUnit;
    // The reference value, its line and the scale per division that selecting
    // it in the list proposes (in the default unit); StartLine::None keeps
    // the boxes as they are.
    StartScale start;
    // Shown of S11 and S22 only: "Apply" refuses it on a transmission, and a
    // transmission routed to it shows nothing.
    bool reflectionOnly;
    HoldQuantity hold;
    // Which way the value runs against the hold's quantity: memory hold's
    // "Max" keeps the largest value shown whichever way it runs.
    ValueRuns runs;
    ImpedanceReadout readout;
    // How the markers' band search finds the band's edges.
    BandSearch band;
    // Whether a marker on a reflection also reads as the impedance of the
    // line at its place (ohms), the trace's value taken as the reflection
    // coefficient there (the time domain's step response).
    bool lineImpedance;
    // Whether the channel's limit lines are drawn and tested: a Smith chart
    // has no value axis to hold them.
    bool limitLines;
    // The automation library's GetData keyword (upper case); empty: none.
    std::string_view keyword;
    // The keyword's place in the automation help's lists of the formats
    // (GetData's MeasType, FndPt's band functions, the Python package's
    // trace()), counted from 1; 0 without a keyword. The build writes those
    // lists from this column and the two after it (WriteTraceFormats.cpp in
    // src/automation), so a row's keyword is in every one of them.
    int helpPlace;
    // What GetData's help says of the format in brackets after its keyword
    // (the unit of its values, what it needs); empty: nothing.
    std::string_view getDataHelp;
    // The same in the help of the Python package's trace().
    std::string_view traceHelp;
    // Whether the files' reader selects its list entry when a channel stored
    // with it is loaded; a format the reader does not know leaves the list's
    // selection as it was.
    bool fileSelectsList;
};

inline constexpr auto kTraceFormats = std::to_array<TraceFormatRow>({
    {.name = "LogMag",
     .listName = "LogMag",
     .kind = TraceFormatKind::Value,
     .value = LogMagValue,
     .units = "dB",
     .defaultUnit = "dB",
     .start = {StartLine::Fourth, 0, 10},
     .reflectionOnly = false,
     .hold = HoldQuantity::LogMag,
     .runs = ValueRuns::Up,
     .readout = ImpedanceReadout::None,
     .band = BandSearch::Decibels,
     .lineImpedance = false,
     .limitLines = true,
     .keyword = "LOGMAG",
     .helpPlace = 3,
     .getDataHelp = "dB",
     .traceHelp = "dB",
     .fileSelectsList = true},
    {.name = "Phase",
     .listName = "Phase",
     .kind = TraceFormatKind::Value,
     .value = PhaseValue,
     .units = "deg",
     .defaultUnit = "deg",
     .start = {StartLine::Middle, 0, 45},
     .reflectionOnly = false,
     .hold = HoldQuantity::Phase,
     .runs = ValueRuns::Up,
     .readout = ImpedanceReadout::None,
     .band = BandSearch::None,
     .lineImpedance = false,
     .limitLines = true,
     .keyword = "PHASE",
     .helpPlace = 5,
     .getDataHelp = "degrees",
     .traceHelp = "degrees",
     .fileSelectsList = true},
    // A Smith chart is stored under its short name, and its memory hold
    // compares the SWR.
    {.name = "Smith",
     .listName = "Smith (S11, S22)",
     .kind = TraceFormatKind::Smith,
     .value = nullptr,
     .units = "",
     .defaultUnit = "",
     .start = {StartLine::None, 0, 0},
     .reflectionOnly = true,
     .hold = HoldQuantity::Swr,
     .runs = ValueRuns::Up,
     .readout = ImpedanceReadout::None,
     .band = BandSearch::None,
     .lineImpedance = false,
     .limitLines = false,
     .keyword = "",
     .helpPlace = 0,
     .getDataHelp = "",
     .traceHelp = "",
     .fileSelectsList = true},
    // An SWR trace's memory is kept as stored.
    {.name = "SWR",
     .listName = "SWR",
     .kind = TraceFormatKind::Value,
     .value = SwrValue,
     .units = "U mU",
     .defaultUnit = "U",
     .start = {StartLine::Lowest, 1, 1},
     .reflectionOnly = true,
     .hold = HoldQuantity::None,
     .runs = ValueRuns::Up,
     .readout = ImpedanceReadout::None,
     .band = BandSearch::None,
     .lineImpedance = false,
     .limitLines = true,
     .keyword = "SWR",
     .helpPlace = 6,
     .getDataHelp = "",
     .traceHelp = "",
     .fileSelectsList = true},
    {.name = "Group Delay",
     .listName = "Group Delay",
     .kind = TraceFormatKind::GroupDelay,
     .value = nullptr,
     .units = "ps ns us",
     .defaultUnit = "ns",
     .start = {StartLine::Lowest, 0, 1},
     .reflectionOnly = false,
     .hold = HoldQuantity::None,
     .runs = ValueRuns::Up,
     .readout = ImpedanceReadout::None,
     .band = BandSearch::None,
     .lineImpedance = false,
     .limitLines = true,
     .keyword = "GD",
     .helpPlace = 7,
     .getDataHelp = "s; 0 on a plan without a frequency step: before FND, and in CW mode",
     .traceHelp = "group delay, s",
     .fileSelectsList = true},
    {.name = "LinMag",
     .listName = "LinMag",
     .kind = TraceFormatKind::Value,
     .value = LinMagValue,
     .units = "U mU",
     .defaultUnit = "U",
     .start = {StartLine::Lowest, 0, 0.1},
     .reflectionOnly = false,
     .hold = HoldQuantity::LinMag,
     .runs = ValueRuns::Up,
     .readout = ImpedanceReadout::Impedance,
     .band = BandSearch::Ratio,
     .lineImpedance = false,
     .limitLines = true,
     .keyword = "LINMAG",
     .helpPlace = 4,
     .getDataHelp = "",
     .traceHelp = "",
     .fileSelectsList = true},
    {.name = "Real",
     .listName = "Real",
     .kind = TraceFormatKind::Value,
     .value = RealValue,
     .units = "U mU",
     .defaultUnit = "U",
     .start = {StartLine::Middle, 0, 0.2},
     .reflectionOnly = false,
     .hold = HoldQuantity::Real,
     .runs = ValueRuns::Up,
     .readout = ImpedanceReadout::Resistance,
     .band = BandSearch::None,
     .lineImpedance = false,
     .limitLines = true,
     .keyword = "REAL",
     .helpPlace = 1,
     .getDataHelp = "",
     .traceHelp = "",
     .fileSelectsList = true},
    {.name = "Imag",
     .listName = "Imag",
     .kind = TraceFormatKind::Value,
     .value = ImagValue,
     .units = "U mU",
     .defaultUnit = "U",
     .start = {StartLine::Middle, 0, 0.2},
     .reflectionOnly = false,
     .hold = HoldQuantity::Imag,
     .runs = ValueRuns::Up,
     .readout = ImpedanceReadout::Reactance,
     .band = BandSearch::None,
     .lineImpedance = false,
     .limitLines = true,
     .keyword = "IMAG",
     .helpPlace = 2,
     .getDataHelp = "",
     .traceHelp = "",
     .fileSelectsList = true},
    {.name = "TD",
     .listName = "TD",
     .kind = TraceFormatKind::Td,
     .value = nullptr,
     .units = "U mU",
     .defaultUnit = "U",
     .start = {StartLine::Middle, 0, 0.1},
     .reflectionOnly = false,
     .hold = HoldQuantity::None,
     .runs = ValueRuns::Up,
     .readout = ImpedanceReadout::None,
     .band = BandSearch::None,
     .lineImpedance = true,
     .limitLines = true,
     .keyword = "TD",
     .helpPlace = 8,
     .getDataHelp = "ns; needs 1024 points",
     .traceHelp = "time domain",
     .fileSelectsList = true},
    // The files' reader has never selected the polar display in the list.
    {.name = "Polar linear",
     .listName = "Polar linear",
     .kind = TraceFormatKind::PolarLinear,
     .value = nullptr,
     .units = "U mU",
     .defaultUnit = "U",
     .start = {StartLine::None, 0, 0},
     .reflectionOnly = false,
     .hold = HoldQuantity::None,
     .runs = ValueRuns::Up,
     .readout = ImpedanceReadout::None,
     .band = BandSearch::None,
     .lineImpedance = false,
     .limitLines = true,
     .keyword = "",
     .helpPlace = 0,
     .getDataHelp = "",
     .traceHelp = "",
     .fileSelectsList = false},
});

// The row of a channel's format; null for a name that is no row's.
constexpr const TraceFormatRow* FindTraceFormat(std::string_view name) {
    for (const TraceFormatRow& row : kTraceFormats)
        if (row.name == name) return &row;
    return nullptr;
}

// Which names a lookup of the display window's graph-type list takes.
enum class GraphTypeLookup : std::uint8_t {
    // The calibration and status files' reader: a stored name alone, and only
    // of a row whose fileSelectsList.
    FileReader,
    // The display window: a stored name or a list name, of any row (a channel
    // may hold a format under either).
    DisplayWindow,
};

// The graph-type list entry of a channel's format, its row's place in the
// table; -1 for a name the lookup does not take.
constexpr int GraphTypeEntry(std::string_view format, GraphTypeLookup lookup) {
    for (std::size_t i = 0; i < kTraceFormats.size(); ++i) {
        const TraceFormatRow& row = kTraceFormats[i];
        const bool takes = lookup == GraphTypeLookup::FileReader
                               ? row.fileSelectsList && row.name == format
                               : row.name == format || format == row.listName;
        if (takes) return static_cast<int>(i);
    }
    return -1;
}

// The kind of a channel's format; Other for a name that is no row's.
constexpr TraceFormatKind TraceFormatOf(std::string_view name) {
    const TraceFormatRow* row = FindTraceFormat(name);
    return row ? row->kind : TraceFormatKind::Other;
}

// How a channel's format searches the markers' band; None for a name that
// is no row's.
constexpr BandSearch BandSearchOf(std::string_view format) {
    const TraceFormatRow* row = FindTraceFormat(format);
    return row ? row->band : BandSearch::None;
}

// Whether a channel's format has its limit lines drawn and tested; a name that
// is no row's keeps them.
constexpr bool HasLimitLines(std::string_view format) {
    const TraceFormatRow* row = FindTraceFormat(format);
    return row ? row->limitLines : true;
}

// The row of an automation GetData keyword (upper case); null for none.
constexpr const TraceFormatRow* FindTraceKeyword(std::string_view keyword) {
    if (keyword.empty()) return nullptr;
    for (const TraceFormatRow& row : kTraceFormats)
        if (row.keyword == keyword) return &row;
    return nullptr;
}

// Whether "Apply" accepts the unit with the format.
constexpr bool AcceptsUnit(const TraceFormatRow& row, std::string_view unit) {
    if (row.units.empty()) return true;
    std::string_view rest = row.units;
    while (!rest.empty()) {
        const std::size_t end = rest.find(' ');
        if (rest.substr(0, end) == unit) return true;
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    return false;
}

} // namespace vesk
