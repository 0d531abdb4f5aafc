/*
 * Builds the "Display Set Up" window and keeps it in step with S().windows.DisplayPara. The window
 * has channel options, parameter and graph lists, vertical-axis boxes and checks, layout options,
 * an active-channel list, and Apply and Close buttons. Each control writes into that state in one
 * of two ways: bound text boxes and some lists store a value directly, while the rest call a
 * handler through Run with the session. Refresh copies the state back into every control. The
 * constructor calls Refresh only after every member pointer has been set.
 */
#include "setup/ui/DisplayParaWindow.h"

#include "core/SetupWindowNames.h"
#include "core/records/WindowState.h"
#include "core/ui/ControlBinding.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/Autoscale.h"
#include "setup/DisplayPara.h"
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

namespace {
// Converts a table of C strings to Latin-1 QStrings in table order, so entry i of the list is
// names[i] and a list index can be matched against the same table.
QStringList Names(const auto& names) {
    QStringList out;
    for (const char* n : names)
        out << QString::fromLatin1(n);
    return out;
}
} // namespace

DisplayParaWindow::DisplayParaWindow(SetupContext& context, QWidget* parent)
    : SetupWindow(context, kDisplayPara, parent) {
    DisplayParaState& w = S().windows.DisplayPara;

    auto* select = NamedFrame(this, "Frame1", QStringLiteral("Select "));
    auto* selectRow = new QHBoxLayout(select);
    // Channels are numbered from 1, and each option is stored at its own number so that Refresh
    // can compare that index with ChannelOption.
    for (int c = 1; c <= DisplayParaState::kChannelOptions; ++c) {
        // For example, c = 2 gives the object name "CH2Select".
        const QByteArray name = QByteArray("CH") + QByteArray::number(c) + "Select";
        auto* option = NamedOption(select, name.constData(), QStringLiteral("CH%1").arg(c),
                                   QStringLiteral("Check to set channel %1 parameters").arg(c));
        // c is captured by value, so each option passes its own channel number to
        // DisplayChannel_Click.
        OnChosen(option, this, [this, c] { Run([this, c] { DisplayChannel_Click(S(), c); }); });
        channel_[std::size_t(c)] = option;
        selectRow->addWidget(option);
    }

    auto* param = NamedFrame(this, "Frame2", QStringLiteral("Parameter / Graph Type"));
    auto* paramForm = new QFormLayout(param);
    parameters_ = NamedList(param, "ListParameters", Names(kParameterNames),
                            QStringLiteral("Select parameter to display"));
    graphType_ = NamedList(param, "ListGraphType", Names(kGraphTypeNames),
                           QStringLiteral("Select graph type to display"));
    paramForm->addRow(QStringLiteral("Parameter"), parameters_);
    paramForm->addRow(QStringLiteral("Graph"), graphType_);
    OnEntryChosen(parameters_, this,
                  [this](int i) { Run([this, i] { ListParameters_Click(S(), i); }); });
    OnEntryChosen(graphType_, this,
                  [this](int i) { Run([this, i] { ListGraphType_Click(S(), i); }); });

    auto* vert = NamedFrame(this, "Frame3", QStringLiteral("Vertical Axis"));
    auto* vertForm = new QFormLayout(vert);
    units_ = NamedList(vert, "ListUnits", Names(kUnitNames));
    OnEntryChosen(units_, this, [this](int i) { Run([this, i] { ListUnits_Click(S(), i); }); });
    ref_ = NamedText(vert, "REFinput");
    BindText(ref_, w.REFinput);
    // The reference-position entries are the texts "1" to "10", in order.
    QStringList positions;
    for (int i = 1; i <= 10; ++i)
        positions << QString::number(i);
    refPos_ = NamedList(vert, "ListRefPos", positions,
                        QStringLiteral("Select reference position (1 is at the top)"));
    // No handler runs and nothing is refreshed here; the chosen index is only stored in the state.
    OnEntryChosen(refPos_, this, [this](int i) { S().windows.DisplayPara.ListRefPos = i; });
    sens_ = NamedText(vert, "SensInput");
    BindText(sens_, w.SensInput);
    check1_ = NamedCheck(vert, "Check1", QStringLiteral("Display values on graph"));
    // The tick is passed on as an int, 1 or 0.
    OnTicked(check1_, this,
             [this](bool on) { Run([this, on] { DisplayCheck1_Click(S(), on ? 1 : 0); }); });
    check2_ = NamedCheck(vert, "Check2", QStringLiteral("Convert marker readout"),
                         QStringLiteral("Enable alternative marker readouts on reflection "
                                        "measurements"));
    OnTicked(check2_, this,
             [this](bool on) { Run([this, on] { DisplayCheck2_Click(S(), on ? 1 : 0); }); });
    auto* autoscale = NamedButton(vert, "SelectAutoscale", QStringLiteral("Autoscale"));
    connect(autoscale, &QPushButton::clicked, this, [this] {
        // ChannelOption is read when the button is clicked, so Autoscale uses whichever channel is
        // selected at that moment.
        Run([this] { SelectAutoscale(S(), S().windows.DisplayPara.ChannelOption); });
    });
    vertForm->addRow(QStringLiteral("Units"), units_);
    vertForm->addRow(QStringLiteral("Reference"), ref_);
    vertForm->addRow(QStringLiteral("Ref Position"), refPos_);
    vertForm->addRow(QStringLiteral("Sensitivity"), sens_);
    vertForm->addRow(check1_);
    vertForm->addRow(check2_);
    vertForm->addRow(autoscale);

    auto* layoutFrame = NamedFrame(this, "Frame4", QStringLiteral("Display Channels"));
    auto* layoutRow = new QHBoxLayout(layoutFrame);
    const char* layouts[] = {"ALL", "CH1", "CH1, CH2", "CH3, CH4"};
    // Keeps the caption table the same length as kLayoutOptions, so layouts[i - 1] stays in range
    // for every i in the loop below.
    static_assert(std::size(layouts) == DisplayParaState::kLayoutOptions);
    for (int i = 1; i <= DisplayParaState::kLayoutOptions; ++i) {
        const QByteArray name = QByteArray("Option") + QByteArray::number(i);
        auto* option =
            NamedOption(layoutFrame, name.constData(), QString::fromLatin1(layouts[i - 1]));
        // Stores the layout number and then refreshes, so the layout radio buttons follow the
        // stored value and not only the click.
        OnChosen(option, this, [this, i] {
            S().windows.DisplayPara.LayoutOption = i;
            Refresh();
        });
        layout_[std::size_t(i)] = option;
        layoutRow->addWidget(option);
    }
    // The entries are "1" to "4"; the index of the chosen entry is stored in ActChSel without
    // calling a handler.
    actCh_ = NamedList(this, "ActChSel", {"1", "2", "3", "4"},
                       QStringLiteral("Select channel for marker readout"));
    OnEntryChosen(actCh_, this, [this](int i) { S().windows.DisplayPara.ActChSel = i; });

    auto* apply = NamedButton(this, "ApplyDisplay", QStringLiteral("Apply"));
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, [this] { Run([this] { ApplyDisplay(S()); }); });
    auto* close = NamedButton(this, "CloseDisplayPara", QStringLiteral("Close"));
    // The Close button takes the same path as the close box, through the CloseBox override.
    connect(close, &QPushButton::clicked, this, [this] { Run([this] { CloseBox(); }); });

    // The select frame fills the top row across both columns, and the vertical-axis frame spans
    // rows 1 and 2 in the right column.
    auto* grid = new QGridLayout;
    grid->addWidget(select, 0, 0, 1, 2);
    grid->addWidget(param, 1, 0);
    grid->addWidget(vert, 1, 1, 2, 1);
    grid->addWidget(layoutFrame, 2, 0);
    auto* act = new QHBoxLayout;
    act->addWidget(new QLabel(QStringLiteral("Active Channel"), this));
    act->addWidget(actCh_);
    act->addStretch();
    act->addWidget(apply);
    act->addWidget(close);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addLayout(act);
    // This must come last, because Refresh dereferences every control pointer set above.
    Refresh();
}

// Pushes each DisplayPara field into its control: an option is shown as set only where its number
// equals the stored ChannelOption or LayoutOption.
void DisplayParaWindow::Refresh() {
    const DisplayParaState& w = S().windows.DisplayPara;
    for (int i = 1; i <= DisplayParaState::kChannelOptions; ++i)
        ShowOption(channel_[std::size_t(i)], w.ChannelOption == i);
    for (int i = 1; i <= DisplayParaState::kLayoutOptions; ++i)
        ShowOption(layout_[std::size_t(i)], w.LayoutOption == i);
    ShowEntry(parameters_, w.ListParameters);
    ShowEntry(graphType_, w.ListGraphType);
    ShowEntry(units_, w.ListUnits);
    ShowEntry(refPos_, w.ListRefPos);
    ShowEntry(actCh_, w.ActChSel);
    ShowText(ref_, w.REFinput);
    ShowText(sens_, w.SensInput);
    // The first check is read from the Check array at ValuesOnGraphCheck, while the second has its
    // own Check2 field.
    ShowCheck(check1_, w.Check[DisplayParaState::ValuesOnGraphCheck]);
    ShowCheck(check2_, w.Check2);
    // Whether the second check can be used comes from the state, so a handler can grey it out by
    // changing Check2Enabled.
    check2_->setEnabled(w.Check2Enabled);
}

// Hands the close to CloseDisplayPara with the session.
void DisplayParaWindow::CloseBox() {
    CloseDisplayPara(S());
}

} // namespace vesk
