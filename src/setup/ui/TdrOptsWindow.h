#pragma once

#include "setup/ui/SetupWindow.h"

#include <array>

class QLineEdit;
class QRadioButton;

namespace vesk {

// "TDR_Opts" ("Time Domain Options").
class TdrOptsWindow final : public SetupWindow {
    Q_OBJECT

public:
    TdrOptsWindow(SetupContext& context, QWidget* parent);
    void Refresh() override;

protected:
    void CloseBox() override;
    void CloseButton() override;

private:
    std::array<QRadioButton*, 10> option_{}; // Option1 .. Option9
    std::array<QLineEdit*, 5> text_{};      // Text1 .. Text4
};

} // namespace vesk
