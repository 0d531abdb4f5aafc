#pragma once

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
    std::array<QRadioButton*, 6> channel_{}; // 1..4 CHn, 5 All
    std::array<QRadioButton*, 4> math_{};    // 1 Plus, 2 Subtract, 3 Divide
    std::array<QRadioButton*, 3> hold_{};    // Off, Max, Min
};

} // namespace vesk
