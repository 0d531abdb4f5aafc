/*
 * Declares the Markers Set Up window, whose controls mirror MarkersSetState and are filled by
 * Refresh.
 */
#pragma once

#include "core/ControlArray.h"
#include "core/records/WindowState.h"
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
    // Addressed by marker number from 1, the same numbering as ActiveOption.
    NumberedControls<QRadioButton, MarkersSetState::kMarkers> active_{}; // by marker
    // Each of these arrays is typed with decltype of the matching state array, so one index
    // addresses both the check and its field, such as band_[9] and Check[9].
    ControlsOf<QCheckBox, decltype(MarkersSetState::DisplayBox)> display_{};
    ControlsOf<QCheckBox, decltype(MarkersSetState::RefBox)> ref_{};
    ControlsOf<QCheckBox, decltype(MarkersSetState::Check)> band_{};
    // These pointers are assigned once in the constructor.
    QRadioButton *on_, *off_, *mhz_, *ns_;
    QLineEdit* text1_;
    QLabel* label2_;
};

} // namespace vesk
