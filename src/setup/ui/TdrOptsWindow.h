/*
 * Declares the time-domain options dialog. It keeps its radio options and text boxes in arrays
 * indexed by control number, and it gives the close box and the Close Window button different
 * actions.
 */
#pragma once

#include "core/ControlArray.h"
#include "core/records/WindowState.h"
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
    NumberedControls<QRadioButton, TdrOptsState::kOptions> option_{}; // Option1 .. Option9
    ControlsOf<QLineEdit, decltype(TdrOptsState::Text)> text_{};      // Text1 .. Text4
};

} // namespace vesk
