#pragma once

// The measurement-file windows: "Save Measurements" and "Load Touchstone
// Data". Each shows its record of the session and forwards its buttons to
// the procedures of files/.

#include "core/ControlArray.h"
#include "core/ProcedureRunner.h"
#include "core/records/FilesState.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QRadioButton;

namespace vesk {

struct Session;

// A kind button of "SaveMeas": its number (Option<n>, SaveMeasState's
// FormatButton) and its caption.
struct SaveKindButton {
    int option;
    const char* caption;
};

// The kind buttons in the window's grid, placed as the kinds read best: a
// line for each of the grid's two columns, top to bottom. Each of the
// SaveMeasState::kFormatOptions buttons has one row.
// clang-format off
inline constexpr SaveKindButton kSaveKindButtons[] = {
    {4, "LogMag+Phase"},     {1, "Mag + Phase"},       {2, "Real + Imag"},
    {3, "Touchstone (S2p)"}, {5, "Touchstone (S1p)"},  {6, "TD (magnitude)"}};
// clang-format on

// "SaveMeas": parameters, kind of file, the Touchstone comment, Save and
// Close. Shown modally; Close and a cancelled dialog hide it, a failed save
// leaves it open with its options.
class SaveMeasWindow : public QDialog, public ProcedureRunner {
    Q_OBJECT

public:
    explicit SaveMeasWindow(Session& session, QWidget* parent = nullptr);
    // Shows the record.
    void Refresh() override;

    QCheckBox* Check(int i) const { return check_[std::size_t(i)]; }
    QRadioButton* Option(int i) const { return option_[std::size_t(i)]; }
    QComboBox* Tcomment() const { return tcomment_; }

private:
    Session& session_;
    ControlsOf<QCheckBox, decltype(SaveMeasState::Check)> check_{};
    NumberedControls<QRadioButton, SaveMeasState::kFormatOptions> option_{};
    QComboBox* tcomment_ = nullptr;
};

// "LoadMeas": to memory or to the live trace, "Select Data File" and Close.
// Shown modeless; it stays open after a load.
class LoadMeasWindow : public QDialog, public ProcedureRunner {
    Q_OBJECT

public:
    explicit LoadMeasWindow(Session& session, QWidget* parent = nullptr);
    void Refresh() override;

private:
    Session& session_;
    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;
};

} // namespace vesk
