#pragma once

#include "calibration/CalibrationStore.h"
#include "core/ControlArray.h"
#include "core/records/CalibrationWindowState.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace vesk {

struct Session;

// "CalKitForm" ("Calibration Kit Parameters"): both ports' kits, Load P1 Kit
// and Load P2 Kit as previews, Apply, and the kit editor. Modeless; Close
// and the close box only hide it.
class CalKitFormWindow : public QDialog {
    Q_OBJECT

public:
    // showEditor: opens "NewCalKit".
    CalKitFormWindow(Session& session, std::function<void()> showEditor, QWidget* parent = nullptr);
    void Refresh();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Session& session_;
    ControlsOf<QLineEdit, decltype(CalKitFormState::Text)> text_{};
    NumberedControls<QRadioButton, CalKitFormState::kSexOptions> option_{};
    ControlsOf<QCheckBox, decltype(CalKitFormState::Check)> check_{};
};

// The thru-loss plot of the kit editor ("NTGraph1"): frequency (GHz) 0 to 6
// across, loss (dB) -0.08 to 0.02 up, the points of the last Calculate.
class ThruLossPlot : public QWidget {
    Q_OBJECT

public:
    explicit ThruLossPlot(Session& session, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Session& session_;
};

// "NewCalKit" ("Cal Kit Editor"): builds kit files. Modeless; Close and the
// close box only hide it.
class NewCalKitWindow : public QDialog {
    Q_OBJECT

public:
    explicit NewCalKitWindow(Session& session, QWidget* parent = nullptr);
    void Refresh();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Session& session_;
    ControlsOf<QLineEdit, decltype(KitEditorState::Text)> text_{};
    NumberedControls<QRadioButton, KitEditorState::kSexOptions> option_{};
    ControlsOf<QCheckBox, decltype(KitEditorState::Check)> check_{};
    ThruLossPlot* plot_ = nullptr;

    void Act(const std::function<void()>& action);
};

} // namespace vesk
