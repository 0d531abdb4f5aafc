#pragma once

#include "core/ControlArray.h"
#include "siggen/SigGenUtilityState.h"
#include "siggen/ui/ServiceWindows.h"

#include <array>

class QCheckBox;
class QLabel;

namespace vesk {

// "FreqGen2" ("Signal generator utility"): the CW set frames, FM and AM
// modulation, frequency and level sweeps and hops, phase hop, complex sweep,
// the plan-file boxes and the status bar's mode and trigger panels.
class FreqGen2Window final : public SigGenWindow {
    Q_OBJECT

public:
    FreqGen2Window(Session& session, QWidget* parent = nullptr);
    void Refresh() override;

private:
    ControlsOf<QLineEdit, decltype(FreqGen2State::Text)> texts_{};
    ControlsOf<QPushButton, decltype(FreqGen2State::StopBold)> commands_{};
    ControlsOf<QRadioButton, decltype(FreqGen2State::Option)> options_{};
    ControlsOf<QCheckBox, decltype(FreqGen2State::Check)> checks_{};
    QLabel *panel1_ = nullptr, *panel2_ = nullptr;
};

} // namespace vesk
