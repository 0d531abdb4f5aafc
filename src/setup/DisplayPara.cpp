#include "setup/DisplayPara.h"

#include "core/DisplayChoices.h"
#include "core/NumberText.h"
#include "core/SParams.h"
#include "core/SetupWindowNames.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/WindowState.h"
#include "graph/GraphInteraction.h"
#include "graph/GraphState.h"
#include "measure/TimeDomain.h"
#include "measure/TraceChecks.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/SetupCommon.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

namespace {

std::string Entry(const auto& names, int i) {
    return i >= 0 && i < int(names.size()) ? names[std::size_t(i)] : "";
}

// The trace format of a graph-type list entry; null for none.
const TraceFormatRow* GraphTypeRow(int entry) {
    return entry >= 0 && entry < int(kTraceFormats.size()) ? &kTraceFormats[std::size_t(entry)]
                                                           : nullptr;
}

// "Convert marker readout" only means something for a reflection shown in a
// format that reads out as an impedance.
void Check2Rule(Session& s) {
    DisplayParaState& w = s.windows.DisplayPara;
    const std::string p = Entry(kParameterNames, w.ListParameters);
    const TraceFormatRow* row = GraphTypeRow(w.ListGraphType);
    const bool enable = IsReflection(p) && row && row->readout != ImpedanceReadout::None;
    w.Check2Enabled = enable;
    if (!enable) w.Check2 = 0;
}

void Refuse(Session& s, const char* text, bool restore) {
    s.host.MsgBox(text);
    if (restore) RestoreDisplay(s, s.windows.DisplayPara.ChannelOption);
}

// A format's first reference value, reference line and scale per division,
// in its default unit, where the user picks it: its row's `start` (the line
// that of the graticule of `divisions`). None for a chart whose scale is its
// own.
struct FirstScale {
    double ref;
    int pos;
    double perDiv;
};

std::optional<FirstScale> StartScaleOf(const TraceFormatRow& row, int divisions) {
    int pos = 0;
    switch (row.start.line) {
    case StartLine::None:
        return std::nullopt;
    case StartLine::Fourth:
        pos = 4;
        break;
    case StartLine::Middle:
        pos = divisions == 10 ? 5 : 6;
        break;
    case StartLine::Lowest:
        pos = 9; // the lowest line the list offers
        break;
    }
    return FirstScale{row.start.ref, pos, row.start.perDiv};
}

// The units refusal names the units the graph type takes (`units`, as a
// format row lists them) and where they are chosen.

// What a value in the unit list's entry `from` is multiplied by to read in
// entry `to`: 1 between units of different quantities.
double UnitRatio(int from, int to) {
    const auto exponent = [](std::optional<UnitsKind> u) -> std::optional<int> {
        switch (u.value_or(UnitsKind::Db)) {
        case UnitsKind::Ps:
            return -12;
        case UnitsKind::Ns:
            return -9;
        case UnitsKind::Us:
            return -6;
        default:
            return std::nullopt;
        }
    };
    const std::string a = Entry(kUnitNames, from), b = Entry(kUnitNames, to);
    const std::optional<UnitsKind> ua = UnitsOf(a), ub = UnitsOf(b);
    const bool linearA = ua == UnitsKind::U || ua == UnitsKind::MilliU;
    const bool linearB = ub == UnitsKind::U || ub == UnitsKind::MilliU;
    if (linearA && linearB && ua != ub) return ua == UnitsKind::U ? 1000 : 0.001;
    const std::optional<int> ea = exponent(ua), eb = exponent(ub);
    if (ea && eb) return std::pow(10.0, *ea - *eb);
    return 1;
}

std::string UnitsRefusal(std::string_view graphType, std::string_view units) {
    std::vector<std::string_view> names;
    while (!units.empty()) {
        const std::size_t end = units.find(' ');
        names.push_back(units.substr(0, end));
        units = end == std::string_view::npos ? std::string_view{} : units.substr(end + 1);
    }
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += std::string(i == 0                  ? ""
                            : i + 1 == names.size() ? " or "
                                                    : ", ") +
                std::string(names[i]);
    return "Invalid Units Selection\n" + std::string(graphType) + " is shown in " + list +
           (names.size() > 1 ? ": choose one of them" : ": choose it") +
           " in the Units list, then Apply.";
}

} // namespace

std::string TdPointsRefusal(int points) {
    return "Warning: TD Only with calibration using even number of Sweep points\n"
           "TD needs 512, 1024, 2048 or 4096 points; the plan has " +
           std::to_string(points) +
           ". Choose one of them (the \"(TD)\" entries of the points list, or \"TDR Opts\") "
           "in the \"Calibration\" window (the \"Sweep and Calibration\" button), Apply the plan "
           "there, then choose TD again.";
}

void DisplayParaLoad(Session& s) {
    DisplayParaState& w = s.windows.DisplayPara;
    if (w.LoadDone) return;
    // The file reader may have filled the controls before the first showing;
    // the load keeps what it wrote and only sets the channel shown.
    w.ConvertNoteOn = false;
    w.LayoutOption = DisplayParaState::Ch1LayoutOption;
    w.ChannelOption = 1;
    RestoreDisplay(s, 1);
    w.ConvertNoteOn = true;
    w.LoadDone = true;
}

void RestoreDisplay(Session& s, int channel) {
    if (channel < 1 || channel > 4) return;
    DisplayParaState& w = s.windows.DisplayPara;
    const DisplayRecord& r = s.display.Channel[channel];
    if (int i = NameIndex(kUnitNames, r.Units); i >= 0) w.ListUnits = i;
    if (int i = NameIndex(kParameterNames, r.Parameter); i >= 0) w.ListParameters = i;
    const int type = GraphTypeEntry(r.Format, GraphTypeLookup::DisplayWindow);
    // The stored unit stays selected: a restore shows the record as it is,
    // so a group delay kept in "ps" is not turned into "ns" by the next Apply.
    if (type >= 0) w.ListGraphType = type;
    Check2Rule(s);
    w.REFinput = StrNumber(r.RefValue);
    w.ListRefPos = std::clamp<int>(r.RefPos, 0, 9);
    w.SensInput = StrNumber(r.Scale);
    if (int i = NameIndex(kLayoutNames, s.display.DisplayLayout); i >= 0) w.LayoutOption = i + 1;
    const bool alt = s.display.AltMarkerReadout[std::size_t(channel - 1)] == -1;
    DisplayCheck2_Click(s, alt ? 1 : 0);
}

void DisplayChannel_Click(Session& s, int channel) {
    DisplayParaState& w = s.windows.DisplayPara;
    w.ChannelOption = channel;
    w.ConvertNoteOn = false;
    RestoreDisplay(s, channel);
    w.ConvertNoteOn = true;
}

void ListGraphType_Click(Session& s, int entry) {
    DisplayParaState& w = s.windows.DisplayPara;
    const int before = w.ListGraphType;
    w.ListGraphType = entry;
    if (!w.LoadDone) return;
    // An entry outside the list selects "U", as the formats without a unit of
    // their own do.
    const TraceFormatRow* row = GraphTypeRow(entry);
    const std::string unit = row ? row->defaultUnit : "U";
    if (!unit.empty()) w.ListUnits = NameIndex(kUnitNames, unit);
    // Another format gets a scale of its own: 2 ns per division kept from a
    // group delay would flatten a transmission in dB against one edge.
    if (row && entry != before)
        if (const std::optional<FirstScale> start = StartScaleOf(*row, s.graph.VertDivisions)) {
            w.REFinput = StrNumber(start->ref);
            w.ListRefPos = start->pos;
            w.SensInput = StrNumber(start->perDiv);
        }
    Check2Rule(s);
}

void ListUnits_Click(Session& s, int entry) {
    DisplayParaState& w = s.windows.DisplayPara;
    const int before = w.ListUnits;
    w.ListUnits = entry;
    // The same quantity in another unit of its family: the reference and the
    // scale keep their meaning (100 mU per division becomes 0.1 U).
    const double factor = UnitRatio(before, entry);
    if (factor == 1) return;
    w.REFinput = StrNumber(Val(w.REFinput) * factor);
    w.SensInput = StrNumber(Val(w.SensInput) * factor);
}

void ListParameters_Click(Session& s, int entry) {
    s.windows.DisplayPara.ListParameters = entry;
    Check2Rule(s);
}

void DisplayCheck1_Click(Session& s, int value) {
    s.windows.DisplayPara.Check[DisplayParaState::ValuesOnGraphCheck] = value;
    s.display.ShowAxisValues = value == 1;
}

void DisplayCheck2_Click(Session& s, int value) {
    DisplayParaState& w = s.windows.DisplayPara;
    const bool becomesChecked = value == 1 && w.Check2 != 1;
    w.Check2 = value;
    if (!becomesChecked || !w.ConvertNoteOn) return;
    const TraceFormatRow* row = GraphTypeRow(w.ListGraphType);
    const char* note = nullptr;
    switch (row ? row->readout : ImpedanceReadout::None) {
    case ImpedanceReadout::Impedance:
        note = "Main panel marker readout will be Impedance (ohms) and Admittance (mho)";
        break;
    case ImpedanceReadout::Resistance:
        note = "Main panel marker readout will be Resistance (ohms) and Conductance (mho)";
        break;
    case ImpedanceReadout::Reactance:
        note = "Main panel marker readout will be Reactance (ohms) and Susceptance (mho)";
        break;
    case ImpedanceReadout::None:
        break;
    }
    if (note) s.host.MsgBox(note, "Display setup", MsgButtons::OK);
}

bool ApplyDisplay(Session& s) {
    DisplayParaState& w = s.windows.DisplayPara;
    const int v = w.ChannelOption;
    if (v < 1 || v > 4) return false;
    DisplaySettings& d = s.display;
    DisplayRecord& rec = d.Channel[v];
    const std::string p = Entry(kParameterNames, w.ListParameters);
    const TraceFormatRow* row = GraphTypeRow(w.ListGraphType);
    const std::string u = Entry(kUnitNames, w.ListUnits);
    const TraceFormatKind kind = row ? row->kind : TraceFormatKind::Other;
    const bool smith = kind == TraceFormatKind::Smith;
    const bool transmissionRefused = row && row->reflectionOnly && !IsReflection(p);
    const auto refuseTransmission = [&] {
        Refuse(s, (std::string(row->name) + " only available with Reflection Parameter").c_str(),
               true);
    };

    // A Smith chart of a transmission is refused before the memory warning,
    // the other formats of reflections only after it.
    if (smith && transmissionRefused) {
        refuseTransmission();
        return false;
    }
    if (DisplayModeOf(d.DisplayMode) != DisplayModeKind::Data && p != rec.MemParam && rec.MemValid)
        s.host.MsgBox("Warning: Parameter changed, memory trace cannot be displayed.");
    if (transmissionRefused) {
        refuseTransmission();
        return false;
    }
    if (kind == TraceFormatKind::Td) {
        for (int c = 1; c <= 4; ++c)
            if (c != v && TraceFormatOf(d.Channel[c].Format) == TraceFormatKind::Td) {
                Refuse(s, "TD only allowed on one channel", true);
                return false;
            }
        const int n = s.sweepPlan.NumPoints;
        if (!HarmonicPlanSize(n)) {
            Refuse(s, TdPointsRefusal(n).c_str(), true);
            return false;
        }
    }
    const double scale = Val(w.SensInput);
    if (!smith && !(scale > 0)) {
        Refuse(s, "Invalid Y-axis Scale", false);
        return false;
    }
    // Outside the list, the units of a format without units of its own.
    const std::optional<UnitsKind> unit = UnitsOf(u);
    const bool unitsOk =
        row ? AcceptsUnit(*row, u) : unit == UnitsKind::U || unit == UnitsKind::MilliU;
    if (!unitsOk) {
        Refuse(s,
               (row ? UnitsRefusal(row->listName, row->units)
                    : UnitsRefusal("A display without a graph type", "U mU"))
                   .c_str(),
               false);
        return false;
    }
    const int active = w.ActChSel + 1;
    using L = DisplayParaState::LayoutButton;
    const bool shown = w.LayoutOption == L::AllLayoutOption ||
                       (w.LayoutOption == L::Ch1LayoutOption && active == 1) ||
                       (w.LayoutOption == L::Ch1Ch2LayoutOption && (active == 1 || active == 2)) ||
                       (w.LayoutOption == L::Ch3Ch4LayoutOption && (active == 3 || active == 4));
    if (!shown || active < 1 || active > 4) {
        Refuse(s, "Active channel must be Displayed", false);
        return false;
    }

    const bool otherTrace = rec.Parameter != p || rec.Format != (row ? row->name : "");
    rec.Units = u;
    rec.RefValue = Val(w.REFinput);
    rec.RefPos = static_cast<std::int16_t>(w.ListRefPos);
    rec.Scale = scale;
    rec.Parameter = p;
    rec.Format = row ? row->name : "";
    // The last limit test's failure was of what the channel showed before.
    if (otherTrace) ForgetLimitFailure(s, v);
    d.DisplayLayout = kLayoutNames[std::size_t(std::clamp(w.LayoutOption, 1, 4) - 1)];
    for (int c = 1; c <= 4; ++c)
        d.Channel[c].Active = c == active;
    d.ActiveChannel = static_cast<std::int16_t>(active);
    ShowActivePlaneInEnhance(s);
    d.AltMarkerReadout[std::size_t(v - 1)] = w.Check2 == 1 ? -1 : 0;
    UpdateActiveChannelLabels(s);
    s.host.RedrawGraphs(true);
    return true;
}

void CloseDisplayPara(Session& s) {
    HideSetUpWindow(s, kDisplayPara, "SetDisplay");
    s.host.SetTimerEnabled(TimerId::Timer1, true);
}

} // namespace vesk
