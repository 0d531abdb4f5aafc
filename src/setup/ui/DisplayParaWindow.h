/*
 * Declares the Display Set Up window, whose controls mirror DisplayParaState and are filled by
 * Refresh.
 */
#pragma once

#include "core/ControlArray.h"
#include "core/records/WindowState.h"
#include "setup/ui/SetupWindow.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace vesk {

// "DisplayPara" ("Display Set Up").
class DisplayParaWindow final : public SetupWindow {
    Q_OBJECT

public:
    DisplayParaWindow(SetupContext& context, QWidget* parent);
    void Refresh() override;

protected:
    void CloseBox() override;

private:
    // Both arrays are addressed by option number from 1, the same numbering as ChannelOption and
    // LayoutOption.
    NumberedControls<QRadioButton, DisplayParaState::kChannelOptions> channel_{};
    NumberedControls<QRadioButton, DisplayParaState::kLayoutOptions> layout_{};
    // These plain pointers are assigned in the constructor before it calls Refresh.
    QComboBox *parameters_, *graphType_, *units_, *refPos_, *actCh_;
    QLineEdit *ref_, *sens_;
    QCheckBox *check1_, *check2_;
};

} // namespace vesk
