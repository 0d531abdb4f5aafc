#pragma once

#include "core/ControlArray.h"
#include "core/records/WindowState.h"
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
    // Text1 .. Text120 (those of the segments)
    ControlsOf<QLineEdit, decltype(NewLimitsSetState::Text)> text_{};
    // Check1, 3, 11, 28, 37, 38
    ControlsOf<QCheckBox, decltype(NewLimitsSetState::Check)> check_{};
};

} // namespace vesk
