#pragma once

#include "graph/ColourSchemeLogic.h"

#include <deque>

namespace vesk::test {

// The colour dialog as a queue of answers; with none left it answers as a
// dialog closed without a choice.
class ScriptedPicker : public ColourPicker {
public:
    ColourPick Pick() override {
        ++picks;
        if (answers.empty()) return {};
        ColourPick p = answers.front();
        answers.pop_front();
        return p;
    }
    std::deque<ColourPick> answers;
    int picks = 0;
};

} // namespace vesk::test
