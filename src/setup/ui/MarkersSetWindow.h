#pragma once

#include "setup/ui/SetupWindow.h"

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vesk {

// "MarkersSet" ("Markers Set Up").
class MarkersSetWindow final : public SetupWindow {
    Q_OBJECT

public:
    MarkersSetWindow(SetupContext& context, QWidget* parent);
    void Refresh() override;

protected:
    void CloseBox() override;
    void CloseButton() override;

private:
    std::array<QRadioButton*, 9> active_{};
    std::array<QCheckBox*, 9> display_{}, ref_{};
    std::array<QCheckBox*, 13> band_{};
    QRadioButton *on_, *off_, *mhz_, *ns_;
    QLineEdit* text1_;
    QLabel* label2_;
};

} // namespace vesk
