#pragma once

#include "setup/ui/SetupWindow.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QTabWidget;

namespace vesk {

// "NewLimitsSet" ("Limit Lines Set Up"): four channel tabs of six segments.
class NewLimitsSetWindow final : public SetupWindow {
    Q_OBJECT

public:
    NewLimitsSetWindow(SetupContext& context, QWidget* parent);
    void Refresh() override;

protected:
    void CloseBox() override;

private:
    QTabWidget* tabs_;
    std::array<QLineEdit*, 121> text_{}; // Text1 .. Text120 (those of the segments)
    std::array<QCheckBox*, 39> check_{}; // Check1, 3, 11, 28, 37, 38
};

} // namespace vesk
