#pragma once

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
    std::array<QLineEdit*, 25> texts_{};
    std::array<QPushButton*, 23> commands_{};
    std::array<QRadioButton*, 13> options_{};
    std::array<QCheckBox*, 4> checks_{};
    QLabel *panel1_ = nullptr, *panel2_ = nullptr;
};

} // namespace vesk
