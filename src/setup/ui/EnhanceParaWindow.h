/*
 * Declares the Enhancement Set Up window, whose controls mirror EnhanceParaState and are filled by
 * Refresh.
 */
#pragma once

#include "setup/ui/SetupWindow.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vesk {

// "EnhancePara" ("Enhancement Set Up").
class EnhanceParaWindow final : public SetupWindow {
    Q_OBJECT

public:
    EnhanceParaWindow(SetupContext& context, QWidget* parent);
    void Refresh() override;

protected:
    void CloseBox() override;

private:
    // Every pointer is assigned in the constructor before Refresh first reads it.
    QLineEdit *averages_, *smoothing_, *smoothAper_, *level_, *cwTime_, *settling_;
    QLineEdit *timeInput_, *dielectric_, *zo_;
    QComboBox *dwell_, *refUnit_;
    // Shows Label4 from the state, but only when that text is non-empty.
    QLabel* label4_;
    QCheckBox *check1_, *check2_, *check3_, *check4_;
    QRadioButton *option1_, *option2_;
};

} // namespace vesk
