#pragma once

// "DisplayPara" ("Display Set Up"): per display channel the parameter, graph
// type, unit, reference and scale; the layout, the active channel, "Display
// values on graph" and "Convert marker readout". Works on the window's
// record (WindowStates::DisplayPara); Apply checks the entries in a fixed
// order and stores them in the channel's DisplayRecord.

#include "core/DisplayChoices.h"
#include "measure/TraceFormats.h"

#include <array>
#include <cstddef>
#include <string>

namespace vesk {

struct Session;

// The graph-type list: the trace formats' list names, in the table's order.
inline constexpr std::array<const char*, kTraceFormats.size()> kGraphTypeNames = [] {
    std::array<const char*, kTraceFormats.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kTraceFormats[i].listName;
    return names;
}();
// The unit list is kUnitNames (core/DisplayChoices.h).

// The load (once): lists on their first entries, layout "CH1", channel 1's
// record in the controls.
void DisplayParaLoad(Session& session);
// Copies channel `channel`'s record, the layout and its marker read-out
// option into the controls. The graph calls it at every left-button release.
void RestoreDisplay(Session& session, int channel);
// CH1Select .. CH4Select.
void DisplayChannel_Click(Session& session, int channel);
// A selection in ListGraphType or ListParameters (entry index).
void ListGraphType_Click(Session& session, int entry);
void ListParameters_Click(Session& session, int entry);
// A selection in ListUnits: a change within one quantity's units (U and mU;
// ps, ns and us) converts the reference and scale entries to the new unit.
// A new graph type (ListGraphType_Click) also puts its own first reference,
// reference line and scale into the entries.
void ListUnits_Click(Session& session, int entry);
// Check1 "Display values on graph" and Check2 "Convert marker readout" set
// to `value` (0 or 1).
void DisplayCheck1_Click(Session& session, int value);
void DisplayCheck2_Click(Session& session, int value);
// "Apply": the checks in order, then the store and the redraw. Answers
// whether the entries were stored.
bool ApplyDisplay(Session& session);
// The refusal of TD on a plan of `points` points, which has no time axis:
// the counts that have one and where they are set.
std::string TdPointsRefusal(int points);
// "Close" and the close box: hidden, Timer1 on, SetDisplay unhighlighted.
void CloseDisplayPara(Session& session);

} // namespace vesk
