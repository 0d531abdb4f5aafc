/*
 * Builds the "Enhancement Set Up" window over S().windows.EnhancePara. It has value boxes for
 * averages, smoothing, bandwidth, test level, CW time and settling, and a reference-plane frame
 * with units, value, dielectric and Auto Ref. There is also an active-channel label, a
 * de-embedding frame with network checks, on/off options, Zo conversion and Help, and Apply and
 * Close buttons. Text boxes bind to state fields; the Text and Check arrays are indexed by the
 * TextBox and CheckBox enumerators. Some controls only store a value that Apply reads later, while
 * others call a handler through Run. Refresh writes the state back, but it leaves the unit list
 * alone when no unit matches and the label alone when its text is empty.
 */
#include "setup/ui/EnhanceParaWindow.h"

#include "core/SetupWindowNames.h"
#include "core/records/WindowState.h"
#include "core/ui/ControlBinding.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/AutoRef.h"
#include "setup/EnhancePara.h"
#include "setup/NetworkLoader.h"
#include "setup/SetupCommon.h"
#include "setup/ui/SetupWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vesk {

using enum EnhanceParaState::TextBox;
using enum EnhanceParaState::CheckBox;

EnhanceParaWindow::EnhanceParaWindow(SetupContext& context, QWidget* parent)
    : SetupWindow(context, kEnhancePara, parent) {
    EnhanceParaState& w = S().windows.EnhancePara;

    auto* values = NamedFrame(this, "Frame1", QStringLiteral("Set Values"));
    auto* valuesForm = new QFormLayout(values);
    averages_ =
        NamedText(values, "InputAverages", QStringLiteral("Enter number of averages to be used"));
    BindText(averages_, w.InputAverages);
    smoothing_ =
        NamedText(values, "InputSmoothing", QStringLiteral("Enter smoothing percentage to apply"));
    BindText(smoothing_, w.InputSmoothing);
    smoothAper_ = NamedText(values, "SmoothAper",
                            QStringLiteral("Smoothing aperture (number of points) used"));
    // This box is read-only and has no binding; it only shows SmoothAper when Refresh runs.
    smoothAper_->setEnabled(false);
    QStringList bandwidths;
    for (const char* b : kBandwidthNames)
        bandwidths << QString::fromLatin1(b);
    dwell_ =
        NamedList(values, "ListDwell", bandwidths,
                  QStringLiteral("Time allowed for DUT to settle before measurement is taken"));
    // The bandwidth choice is only stored; no handler runs and nothing is refreshed.
    OnEntryChosen(dwell_, this, [this](int i) { S().windows.EnhancePara.ListDwell = i; });
    level_ = NamedText(values, "Text2");
    BindText(level_, w.Text[LevelBox]);
    cwTime_ = NamedText(values, "Text3");
    BindText(cwTime_, w.Text[CWDwellBox]);
    settling_ =
        NamedText(values, "Text5",
                  QStringLiteral("Enter vakue (0 to 255ms) for synthesisers to settle before "
                                 "each measurement (useful for narrow band measurements)"));
    BindText(settling_, w.Text[SettlingBox]);
    // This row's label is built as a widget so that it can carry the object name "LabelTestLevel",
    // which the text-captioned rows do not have.
    auto* levelLabel = new QLabel(QStringLiteral("P1 Level (-20 to +6 dBm)"), values);
    levelLabel->setObjectName(QStringLiteral("LabelTestLevel"));
    valuesForm->addRow(QStringLiteral("Averages (1-255)"), averages_);
    valuesForm->addRow(QStringLiteral("Smoothing (0-10%)"), smoothing_);
    valuesForm->addRow(QStringLiteral("Smoothing  (pts)"), smoothAper_);
    valuesForm->addRow(QStringLiteral("Bandwidth"), dwell_);
    valuesForm->addRow(levelLabel, level_);
    valuesForm->addRow(QStringLiteral("CW mode time (0.5 - 65 ms/pt)"), cwTime_);
    valuesForm->addRow(QStringLiteral("Extra synth settling time (ms)"), settling_);

    auto* plane =
        NamedFrame(this, "Frame2", QStringLiteral("Ref Plane (applies to active channel)"));
    auto* planeForm = new QFormLayout(plane);
    QStringList units;
    for (const char* u : kRefPlaneUnitNames)
        units << QString::fromLatin1(u);
    refUnit_ = NamedList(plane, "ListRefPlaneInput", units,
                         QStringLiteral("Select units of reference plane"));
    refUnit_->setEditable(true);
    // A typed unit that is none of the entries leaves the list without a
    // selection (-1); Apply then keeps the unit in force.
    connect(refUnit_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        // QComboBox::findText matches exactly and case-sensitively by default, so a spelling of an
        // entry that differs only in case is also stored as -1.
        S().windows.EnhancePara.ListRefPlaneInput = refUnit_->findText(text);
    });
    timeInput_ =
        NamedText(plane, "TimeInput", QStringLiteral("Value of measurement reference plane"));
    BindText(timeInput_, w.TimeInput);
    dielectric_ = NamedText(plane, "Text4",
                            QStringLiteral("Value applied reference plane settings and time domain "
                                           "markers' time and distance readouts"));
    BindText(dielectric_, w.Text[DielectricBox]);
    auto* autoRef =
        NamedButton(plane, "Command1", QStringLiteral("Auto Ref"),
                    QStringLiteral("Click to move reference plane (refer to users manual)"));
    connect(autoRef, &QPushButton::clicked, this, [this] { Run([this] { AutoRef(S()); }); });
    planeForm->addRow(QStringLiteral("Select Units"), refUnit_);
    planeForm->addRow(QStringLiteral("Enter Value"), timeInput_);
    planeForm->addRow(QStringLiteral("Eff dielectric"), dielectric_);
    planeForm->addRow(autoRef);

    auto* activeFrame = NamedFrame(this, "Frame4", QStringLiteral("Current active channel"));
    auto* activeRow = new QHBoxLayout(activeFrame);
    // This text is only a placeholder; Refresh replaces it once Label4 is non-empty.
    label4_ = new QLabel(QStringLiteral("Ch 1, measuring S11"), activeFrame);
    label4_->setObjectName(QStringLiteral("Label4"));
    label4_->setToolTip(
        QStringLiteral("You can set the active channel by clicking on a marker or in "
                       "the Display set up menu"));
    activeRow->addWidget(label4_);

    auto* deembed = NamedFrame(this, "Frame3", QStringLiteral("De-embedding"));
    auto* deembedGrid = new QGridLayout(deembed);
    const QString networkTip = QStringLiteral("Check if embedding network data is available");
    check1_ = NamedCheck(deembed, "Check1", QStringLiteral("Port 1 network"), networkTip);
    check2_ = NamedCheck(deembed, "Check2", QStringLiteral("Port 2 network"), networkTip);
    // The port is passed as an index: 0 for port 1 and 1 for port 2, with the tick passed as 1 or
    // 0.
    OnTicked(check1_, this,
             [this](bool on) { Run([this, on] { NetworkBox_Click(S(), 0, on ? 1 : 0); }); });
    OnTicked(check2_, this,
             [this](bool on) { Run([this, on] { NetworkBox_Click(S(), 1, on ? 1 : 0); }); });
    option1_ = NamedOption(deembed, "Option1", QStringLiteral("De-embed on"),
                           QStringLiteral("Enable de-embedding"));
    option2_ = NamedOption(deembed, "Option2", QStringLiteral("De-embed off"),
                           QStringLiteral("Disable de-embedding"));
    // The two options call separate handlers; Refresh maps DeembedOption 1 to "on" and 2 to "off".
    OnChosen(option1_, this, [this] { Run([this] { DeembedOn_Click(S()); }); });
    OnChosen(option2_, this, [this] { Run([this] { DeembedOff_Click(S()); }); });
    check3_ = NamedCheck(
        deembed, "Check3", QStringLiteral("Convert to System Zo"),
        QStringLiteral("Check to force impedance conversion from 50 ohms to value in box "));
    check4_ = NamedCheck(deembed, "Check4", QStringLiteral("External Zo match"),
                         QStringLiteral("If checked, use external matching networks"));
    // Both take effect only through Apply.
    OnTicked(check3_, this,
             [this](bool on) { S().windows.EnhancePara.Check[ConvertZoCheck] = on ? 1 : 0; });
    // This only stores the tick in the state; no handler runs and nothing is refreshed.
    OnTicked(check4_, this,
             [this](bool on) { S().windows.EnhancePara.Check[ExternalMatchCheck] = on ? 1 : 0; });
    zo_ = NamedText(deembed, "Text1",
                    QStringLiteral("System impedance (real, 10 to 200) to convert to"));
    BindText(zo_, w.Text[ZoBox]);
    auto* help = NamedButton(deembed, "Command2", QStringLiteral("Help"));
    connect(help, &QPushButton::clicked, this, [this] {
        // Passes the document file name and the context's shellOpen function to
        // OpenProgramDocument.
        Run([this] { OpenProgramDocument(S(), "ZoConversion.pdf", Context().shellOpen); });
    });
    deembedGrid->addWidget(check1_, 0, 0);
    deembedGrid->addWidget(check2_, 1, 0);
    deembedGrid->addWidget(option1_, 0, 1);
    deembedGrid->addWidget(option2_, 1, 1);
    deembedGrid->addWidget(check3_, 2, 0);
    deembedGrid->addWidget(check4_, 3, 0);
    deembedGrid->addWidget(zo_, 2, 1);
    deembedGrid->addWidget(help, 3, 1);

    auto* apply = NamedButton(this, "ApplyEnhance", QStringLiteral("Apply"),
                              QStringLiteral("Click to apply settings"));
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, [this] { Run([this] { ApplyEnhance(S()); }); });
    auto* close = NamedButton(this, "CloseEnhance", QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, [this] { Run([this] { CloseBox(); }); });

    // The values frame spans two rows on the left, the plane and active-channel frames stack on
    // the right, and de-embedding fills the bottom row across both columns.
    auto* grid = new QGridLayout;
    grid->addWidget(values, 0, 0, 2, 1);
    grid->addWidget(plane, 0, 1);
    grid->addWidget(activeFrame, 1, 1);
    grid->addWidget(deembed, 2, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(close);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(buttons);
    // This runs last, because Refresh uses every control pointer set above.
    Refresh();
}

void EnhanceParaWindow::Refresh() {
    const EnhanceParaState& w = S().windows.EnhancePara;
    ShowText(averages_, w.InputAverages);
    ShowText(smoothing_, w.InputSmoothing);
    ShowText(smoothAper_, w.SmoothAper);
    ShowEntry(dwell_, w.ListDwell);
    ShowText(level_, w.Text[LevelBox]);
    ShowText(cwTime_, w.Text[CWDwellBox]);
    ShowText(settling_, w.Text[SettlingBox]);
    // When the stored index is -1 the list is left alone, so a unit the user typed stays in the
    // box.
    if (w.ListRefPlaneInput >= 0) ShowEntry(refUnit_, w.ListRefPlaneInput);
    ShowText(timeInput_, w.TimeInput);
    ShowText(dielectric_, w.Text[DielectricBox]);
    ShowText(zo_, w.Text[ZoBox]);
    // An empty Label4 keeps the text already shown, which at first is the placeholder.
    if (!w.Label4.empty()) label4_->setText(QString::fromStdString(w.Label4));
    ShowCheck(check1_, w.Check[Port1NetworkCheck]);
    ShowCheck(check2_, w.Check[Port2NetworkCheck]);
    ShowCheck(check3_, w.Check[ConvertZoCheck]);
    ShowCheck(check4_, w.Check[ExternalMatchCheck]);
    // Any DeembedOption other than 1 or 2 passes false to both options.
    ShowOption(option1_, w.DeembedOption == 1);
    ShowOption(option2_, w.DeembedOption == 2);
}

// Hands the close to CloseEnhancePara with the session.
void EnhanceParaWindow::CloseBox() {
    CloseEnhancePara(S());
}

} // namespace vesk
