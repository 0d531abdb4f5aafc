#pragma once

#include "core/ControlArray.h"
#include "setup/SetupState.h"
#include "setup/ui/SetupWindow.h"

#include <array>

class QRadioButton;

namespace vesk {

// "MemoryPara" ("Memory Set Up").
class MemoryParaWindow final : public SetupWindow {
    Q_OBJECT

public:
    MemoryParaWindow(SetupContext& context, QWidget* parent);
    void Refresh() override;

protected:
    void CloseBox() override;

private:
    // 1..4 CHn, 5 All
    NumberedControls<QRadioButton, MemoryParaState::kChannelOptions> channel_{};
    // 1 Plus, 2 Subtract, 3 Divide
    NumberedControls<QRadioButton, MemoryParaState::kMathOptions> math_{};
    std::array<QRadioButton*, 3> hold_{}; // Off, Max, Min
};

} // namespace vesk
