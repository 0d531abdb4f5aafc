#pragma once

#include "core/ControlArray.h"
#include "graph/ColourScheme.h"
#include "graph/ColourSchemeLogic.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QFrame;

namespace vesk {

// The system colour dialog.
class QtColourPicker final : public ColourPicker {
public:
    explicit QtColourPicker(QWidget* parent = nullptr) : parent_(parent) {}
    ColourPick Pick() override;

private:
    QWidget* parent_;
};

// "Colours" ("Set Main Display Colours"): ten preview boxes, the print
// choice, "Set defaults" and "Close". Shown modeless; closing only hides it.
class ColoursWindow : public QDialog {
    Q_OBJECT

public:
    // picker null: the system colour dialog.
    ColoursWindow(Session& session, SchemeTarget& target, ColourPicker* picker = nullptr,
                  QWidget* parent = nullptr);

    // Shows the scheme: the boxes' colours and "Print using default colours".
    void ColourFormUpdate();
    // A click on box 1 to 10.
    void ClickBox(int box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Session& session_;
    SchemeTarget& target_;
    QtColourPicker systemPicker_;
    ColourPicker* picker_;
    NumberedControls<QFrame, ColourScheme::kBoxes> boxes_{}; // Picture1 .. Picture10
    QCheckBox* check1_ = nullptr;
};

} // namespace vesk
