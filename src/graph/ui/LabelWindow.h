#pragma once

#include "core/ControlArray.h"
#include "core/records/WindowState.h"
#include "session/Session.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace vesk {

// "LabelGraphics" ("Add Label"): composes the label drawn on printed and
// saved graphs. Shown modeless; closing only hides it. Its controls show the
// label settings of the session.
class LabelWindow : public QDialog {
    Q_OBJECT

public:
    LabelWindow(Session& session, QWidget* parent = nullptr);
    // Shows the settings (after a state file was read, say).
    void Refresh();
    // "Add" with the text typed or chosen.
    void Add();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Session& session_;
    QComboBox* labList_ = nullptr;
    ControlsOf<QCheckBox, decltype(LabelState::Check)> checks_{};
    QLineEdit* text1_ = nullptr;
};

} // namespace vesk
