/*
 * Handles the memory window: storing each chosen channel's corrected trace in its memory table,
 * choosing the memory maths, erasing all memories and setting the trace hold. The math option
 * shown and the display's math name are kept in step both ways through the options' offsets from
 * PlusOption.
 */
#include "setup/MemoryPara.h"

#include "core/DisplayChoices.h"
#include "core/SetupWindowNames.h"
#include "core/records/DisplayState.h"
#include "core/records/TraceState.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/SetupCommon.h"
#include "setup/SetupState.h"

#include <array>

namespace vesk {

void MemoryParaLoad(Session& s) {
    MemoryParaState& w = s.windows.MemoryPara;
    // Runs its body once; later showings keep the chosen hold.
    if (w.Loaded) return;
    w.Loaded = true;
    SelectHold(s, 0);
}

void ShowMemoryMathInForce(Session& s) {
    const std::optional<MemoryMathKind> math = MemoryMathOf(s.display.MemoryMath);
    // The kind's offset from Plus is added to PlusOption; a name that gives no kind shows no
    // option (0).
    s.windows.MemoryPara.MathOption =
        math ? MemoryParaState::PlusOption + int(*math) - int(MemoryMathKind::Plus) : 0;
}

bool StoreData(Session& s) {
    MemoryParaState& w = s.windows.MemoryPara;
    // Option 0 or anything above 5 is refused with no data changed.
    if (w.ChannelOption < 1 || w.ChannelOption > MemoryParaState::AllChannelsOption) {
        s.host.MsgBox("No Channel Selected.", {}, MsgButtons::OK, MsgIcon::Exclamation);
        return false;
    }
    const bool all = w.ChannelOption == MemoryParaState::AllChannelsOption;
    const int first = all ? 1 : w.ChannelOption;
    const int last = all ? 4 : w.ChannelOption;
    MeasuredSParams& m = s.measured;
    const int n = PlanPoints(s);
    for (int c = first; c <= last; ++c) {
        DisplayRecord& r = s.display.Channel[c];
        const std::optional<SParam> param = SParamOf(r.Parameter);
        // The channel is marked valid even when its parameter names no S-parameter; its memory
        // table is then left as it was.
        r.MemValid = true;
        r.MemParam = r.Parameter;
        if (!param) continue;
        const auto arrays = m.Corrected(*param);
        for (int p = 1; p <= n; ++p) {
            // The table is 1-based while the corrected arrays are 0-based.
            s.traces.MemoryData(c, p, 1) = (*arrays.re)[p - 1];
            s.traces.MemoryData(c, p, 2) = (*arrays.im)[p - 1];
        }
    }
    s.traces.MemoryStored = true;
    // The display's maths changes only when a math option is chosen.
    if (w.MathOption >= MemoryParaState::PlusOption &&
        w.MathOption <= MemoryParaState::DivideOption)
        s.display.MemoryMath =
            kMemoryMathNames[std::size_t(w.MathOption - MemoryParaState::PlusOption)];
    s.host.RedrawGraphs(true);
    return true;
}

void MemoryMath_Click(Session& s, int option) {
    if (option < MemoryParaState::PlusOption || option > MemoryParaState::DivideOption) return;
    s.windows.MemoryPara.MathOption = option;
    s.display.MemoryMath = kMemoryMathNames[std::size_t(option - MemoryParaState::PlusOption)];
    s.host.RedrawGraphs(true);
}

void EraseAllMemory(Session& s) {
    for (int c = 1; c <= 4; ++c)
        s.display.Channel[c].MemValid = false;
    s.traces.MemoryStored = false;
    s.display.DisplayMode = "Data";
    SelectHold(s, 0);
}

void SelectHold(Session& s, int hold) {
    // Values 0 to 2 set exactly one flag; any other value clears all three.
    s.display.Holdoff = hold == 0;
    s.display.Holdmax = hold == 1;
    s.display.Holdmin = hold == 2;
}

void CloseMemoryPara(Session& s) {
    HideSetUpWindow(s, kMemoryPara, "SetMemory");
}

} // namespace vesk
