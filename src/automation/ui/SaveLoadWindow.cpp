/*
 * Builds the SaveLoad dialog: a "Select" group box of three vertically stacked buttons, two
 * running the calibration load or save on the given state and one hiding the dialog.
 */
#include "automation/ui/SaveLoadWindow.h"

#include "automation/ServerOps.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

SaveLoadWindow::SaveLoadWindow(ServerState& state, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("SaveLoad"));
    setWindowTitle(QStringLiteral("Save / Load calibration"));
    auto* frame = new QGroupBox(QStringLiteral("Select"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* buttons = new QVBoxLayout(frame);
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(QString::fromLatin1(caption), frame);
        b->setObjectName(QString::fromLatin1(name));
        // Off so that pressing Enter in the dialog clicks none of the three buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    // The lambdas hold the state by reference, so it must outlive the dialog; the dialog is the
    // connections' context.
    connect(button("Command1", "Load Calibration"), &QPushButton::clicked, this,
            [&state] { ops::SaveLoadLoadCal(state); });
    connect(button("Command2", "Save Calibration"), &QPushButton::clicked, this,
            [&state] { ops::SaveLoadSaveCal(state); });
    connect(button("Command3", "Exit"), &QPushButton::clicked, this, &QWidget::hide);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
}

} // namespace vesk
