#pragma once

// The memory window's record alone, which the session's window records hold:
// an edit of the set-up record (SetupState.h) rebuilds only its readers.

namespace vesk {

// "MemoryPara": the channel to store and the memory maths (the trace-hold
// options are DisplaySettings' Holdoff, Holdmax and Holdmin).
struct MemoryParaState {
    int ChannelOption = 0; // 0 none, 1 to 4 MCH1Select .. MCH4Select, 5 MAllSelect
    int MathOption = 0;    // 0 none, 1 PlusSelect, 2 SubtractSelect, 3 DivideSelect
    static constexpr int kChannelOptions = 5, kMathOptions = 3;
    enum ChannelButton : int { AllChannelsOption = 5 }; // 1 to 4 are the channels
    enum MathButton : int { PlusOption = 1, SubtractOption = 2, DivideOption = 3 };
    bool Loaded = false;
};

} // namespace vesk
