#pragma once

#include "calibration/CalibrationStore.h"
#include "core/ControlArray.h"
#include "core/records/CalibrationWindowState.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vesk {

struct Session;
struct StepButton;

// A command button of the calibration windows, named after its control.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption);

// Shows a command button of the calibration windows: caption, enabled state
// and the highlight or button colour of the scheme.
void ShowStepButton(const Session& session, QPushButton* button, const StepButton& state);

// "Calibration": plan entry, calibration type, kit names, the step buttons
// and Apply Cal. Shown modally; the close box and Close only hide it.
class CalibrationWindow : public QDialog {
    Q_OBJECT

public:
    explicit CalibrationWindow(Session& session, QWidget* parent = nullptr);

    // Shows the window record and the calibration store's controls.
    void Refresh();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Esc presses Close

private:
    Session& session_;
    ControlsOf<QLineEdit, decltype(CalibrationWindowState::Text)> text_{};
    ControlsOf<QCheckBox, decltype(CalibrationWindowState::Check)> check_{};
    NumberedControls<QRadioButton, CalibrationWindowState::kOptions> option_{};
    QLabel *label1_ = nullptr, *label2_ = nullptr;
    QLabel* demoNote_ = nullptr; // "DemoNote", under the step buttons in demo mode
    QComboBox* pntsCombo_ = nullptr;
    QPushButton *command1_ = nullptr, *command2_ = nullptr, *command3_ = nullptr;
    QPushButton *mCal_ = nullptr, *sCal_ = nullptr, *oCal_ = nullptr, *isoCal_ = nullptr,
                *thruCal_ = nullptr, *appCal_ = nullptr, *clsCal_ = nullptr;
    QProgressBar* progress_ = nullptr;

    // Runs an action of the window and shows its outcome.
    void Act(const std::function<void()>& action);
    // The window's frames; the constructor makes them in the order of the
    // focus chain.
    QGroupBox* MakeSweepFrame();
    QGroupBox* MakeTypeFrame();
    QGroupBox* MakeKitFrame();
    QGroupBox* MakeReflectionFrame();
    QGroupBox* MakeTransmissionFrame();
    void ConnectChecks();
    void ConnectButtons();
};

// A step window with one button per standard pair ("MatchCal", "ShortCal",
// "OpenCal") or the one measuring button of "ThruCalForm". Closing by the
// close box hides it without a question.
class StepWindow : public QDialog {
    Q_OBJECT

public:
    enum class Kind { Match, ShortOpen, Open, Thru };
    StepWindow(Session& session, Kind kind, QWidget* parent = nullptr);
    void Refresh();

private:
    Session& session_;
    Kind kind_;
    // Command1 and Command2, numbered as the record's measuring buttons.
    ControlsOf<QPushButton, decltype(CalibrationWindowState::MatchCal)> buttons_{};
};

// "TDR_Freq_settings" ("TDR Sweep settings"): the time-domain sweep
// calculator of the calibration window's "TDR Opts".
class TdrFreqSettingsWindow : public QDialog {
    Q_OBJECT

public:
    explicit TdrFreqSettingsWindow(Session& session, QWidget* parent = nullptr);
    void Refresh();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    Session& session_;
    ControlsOf<QLineEdit, decltype(TdrFreqSettingsState::Text)> text_{};
    NumberedControls<QRadioButton, TdrFreqSettingsState::kPointsOptions> option_{};
};

// "Iso_Info": the enhanced isolation note.
class IsoInfoWindow : public QDialog {
    Q_OBJECT

public:
    explicit IsoInfoWindow(QWidget* parent = nullptr);
};

} // namespace vesk
