/*
 * Builds the "Markers Set Up" window over S().windows.MarkersSet. For each marker there is an
 * active-marker option, a display check and a reference check. The window also has an on/off
 * switch, a placement box with MHz/ns units, peak and minimum search frames with band checks and
 * Find buttons, an active-channel label, and Apply and Close buttons. Object names follow fixed
 * numbers: the marker checks skip Check9 to Check12, which the band checks use, and the band
 * checks are also stored and read by those numbers. Refresh writes the state back, including the
 * enabled flags of the reference checks and of the unit options. The close box and the Close
 * button both call CloseMarkersSet, with true and false respectively.
 */
#include "setup/ui/MarkersSetWindow.h"

#include "core/SetupWindowNames.h"
#include "core/records/WindowState.h"
#include "core/ui/ControlBinding.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/MarkersSet.h"
#include "setup/ui/SetupWidgets.h"

#include <QCheckBox>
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
// Joins a stem and a number, so ("Check", 13) gives "Check13".
QByteArray Name(const char* stem, int n) {
    return QByteArray(stem) + QByteArray::number(n);
}
} // namespace

MarkersSetWindow::MarkersSetWindow(SetupContext& context, QWidget* parent)
    : SetupWindow(context, kMarkersSet, parent) {
    MarkersSetState& w = S().windows.MarkersSet;

    auto* activeFrame = NamedFrame(this, "ActiveMarker", QStringLiteral("Active Marker"));
    auto* activeGrid = new QGridLayout(activeFrame);
    auto* markersFrame = NamedFrame(this, "DisplayMarkers", QStringLiteral("Markers"));
    auto* markersGrid = new QGridLayout(markersFrame);
    for (int m = 1; m <= MarkersSetState::kMarkers; ++m) {
        const QString caption = QStringLiteral("Marker %1").arg(m);
        auto* option =
            NamedOption(activeFrame, Name("Option", m + 2).constData(), caption,
                        m <= 4 ? QStringLiteral("Check to make marker %1 the active marker").arg(m)
                               : QString());
        OnChosen(option, this, [this, m] { Run([this, m] { MarkerOption_Click(S(), m); }); });
        active_[std::size_t(m)] = option;
        // Markers fill columns of four: marker 5 goes to row 0, column 1.
        activeGrid->addWidget(option, (m - 1) % 4, (m - 1) / 4);

        // Markers 1 to 4 use display Check1–4 and reference Check5–8; later markers jump past
        // 9–12, so marker 5 uses display Check13 and reference Check17.
        const int displayBox = m <= 4 ? m : m + 8;
        const int refBox = m <= 4 ? m + 4 : m + 12;
        auto* display = NamedCheck(markersFrame, Name("Check", displayBox).constData(), caption,
                                   m <= 4 ? QStringLiteral("Check to display marker") : QString());
        OnTicked(display, this, [this, m](bool on) {
            Run([this, m, on] { MarkerDisplayBox_Click(S(), m, on ? 1 : 0); });
        });
        auto* ref =
            NamedCheck(markersFrame, Name("Check", refBox).constData(), QStringLiteral("Ref"),
                       m <= 4 ? QStringLiteral("Check to make marker %1 the reference marker and "
                                               "enable delta marker")
                                    .arg(m)
                              : QString());
        OnTicked(ref, this, [this, m](bool on) {
            Run([this, m, on] { MarkerRefBox_Click(S(), m, on ? 1 : 0); });
        });
        display_[std::size_t(m)] = display;
        ref_[std::size_t(m)] = ref;
        // Each group of four markers takes two grid columns, display then reference: marker 5 goes
        // to row 0, columns 2 and 3.
        markersGrid->addWidget(display, (m - 1) % 4, (m - 1) / 4 * 2);
        markersGrid->addWidget(ref, (m - 1) % 4, (m - 1) / 4 * 2 + 1);
    }

    auto* switchFrame = NamedFrame(this, "Frame2", QStringLiteral("Display Markers"));
    auto* switchRow = new QHBoxLayout(switchFrame);
    on_ = NamedOption(switchFrame, "Option1", QStringLiteral("On"));
    off_ = NamedOption(switchFrame, "Option2", QStringLiteral("Off"));
    OnChosen(on_, this, [this] { Run([this] { MarkerDisplayOption_Click(S(), 1); }); });
    OnChosen(off_, this, [this] { Run([this] { MarkerDisplayOption_Click(S(), 2); }); });
    switchRow->addWidget(on_);
    switchRow->addWidget(off_);

    auto* placeFrame = NamedFrame(this, "Frame4", QStringLiteral("Place Active Marker"));
    auto* placeRow = new QHBoxLayout(placeFrame);
    text1_ = NamedText(placeFrame, "Text1",
                       QStringLiteral("Enter freq (or time) where active marker will be placed"));
    BindText(text1_, w.Text1);
    mhz_ = NamedOption(placeFrame, "Option13", QStringLiteral("MHz"));
    ns_ = NamedOption(placeFrame, "Option14", QStringLiteral("ns"));
    // 13 and 14 are the same numbers as the options' names; Refresh compares UnitOption against
    // them.
    OnChosen(mhz_, this, [this] {
        S().windows.MarkersSet.UnitOption = 13;
        Refresh();
    });
    OnChosen(ns_, this, [this] {
        S().windows.MarkersSet.UnitOption = 14;
        Refresh();
    });
    placeRow->addWidget(text1_);
    placeRow->addWidget(mhz_);
    placeRow->addWidget(ns_);

    // box is used three times: as the suffix of the check's object name, as its index in band_,
    // and as the number passed to MarkerBandBox_Click.
    struct BandSpec {
        int box;
        const char* caption;
        const char* tip;
    };
    // Builds one search frame with two band checks and a Find button that calls FindMarker with
    // kind, and returns the frame for the grid.
    auto searchFrame = [this](const char* name, const QString& caption, BandSpec a, BandSpec b,
                              const char* findTip, SearchKind kind) {
        auto* frame = NamedFrame(this, name, caption);
        auto* layout = new QVBoxLayout(frame);
        for (const BandSpec& spec : {a, b}) {
            auto* box =
                NamedCheck(frame, Name("Check", spec.box).constData(),
                           QString::fromLatin1(spec.caption), QString::fromLatin1(spec.tip));
            // spec.box is copied into n, so each check keeps its own number after the loop moves
            // on.
            OnTicked(box, this, [this, n = spec.box](bool on) {
                Run([this, n, on] { MarkerBandBox_Click(S(), n, on ? 1 : 0); });
            });
            band_[std::size_t(spec.box)] = box;
            layout->addWidget(box);
        }
        // The peak button is named "Command3" and the minimum button "Command4".
        auto* find = NamedButton(frame, kind == SearchKind::Peak ? "Command3" : "Command4",
                                 QStringLiteral("Find"), QString::fromLatin1(findTip));
        connect(find, &QPushButton::clicked, this,
                [this, kind] { Run([this, kind] { FindMarker(S(), kind); }); });
        layout->addWidget(find);
        return frame;
    };
    auto* peak = searchFrame("Frame3", QStringLiteral("Peak search"),
                             {9, "add -3 dB band", "Check to place MKs 2 & 3 on -3 dB bandwidth"},
                             {10, "add -6 dB band", "Check to place MKs 2 & 3 on -6 dB bandwidth"},
                             "Click to place marker at peak", SearchKind::Peak);
    auto* min = searchFrame("Frame5", QStringLiteral("Min search"),
                            {11, "add +3 dB band", "Check to place MKs 2 & 3 on +3 dB bandwidth"},
                            {12, "add +6 dB band", "Check to place MKs 2 & 3 on +6 dB bandwidth"},
                            "Click to place marker at minimum", SearchKind::Minimum);

    auto* channelFrame = NamedFrame(this, "Frame6", QStringLiteral("Current active channel"));
    auto* channelRow = new QHBoxLayout(channelFrame);
    label2_ = new QLabel(QStringLiteral("Ch 1, measuring S11"), channelFrame);
    label2_->setObjectName(QStringLiteral("Label2"));
    channelRow->addWidget(label2_);
    auto* label1 = new QLabel(QStringLiteral("Active channel search"), this);
    label1->setObjectName(QStringLiteral("Label1"));

    // Apply is named "Command2" and Close "Command1"; Close goes through the CloseButton override
    // rather than CloseBox.
    auto* apply = NamedButton(this, "Command2", QStringLiteral("Apply"));
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, [this] { Run([this] { ApplyMarkers(S()); }); });
    auto* close = NamedButton(this, "Command1", QStringLiteral("Close"));
    connect(close, &QPushButton::clicked, this, [this] { Run([this] { CloseButton(); }); });

    auto* grid = new QGridLayout;
    grid->addWidget(activeFrame, 0, 0);
    grid->addWidget(markersFrame, 0, 1);
    grid->addWidget(switchFrame, 1, 0);
    grid->addWidget(placeFrame, 1, 1);
    grid->addWidget(label1, 2, 0, 1, 2);
    grid->addWidget(peak, 3, 0);
    grid->addWidget(min, 3, 1);
    grid->addWidget(channelFrame, 4, 0);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(close);
    grid->addLayout(buttons, 4, 1);
    setLayout(grid);
    // This runs last, because Refresh uses every control pointer set above.
    Refresh();
}

void MarkersSetWindow::Refresh() {
    const MarkersSetState& w = S().windows.MarkersSet;
    // Slot 0 is skipped; each marker m from 1 reads the option, display, reference and
    // reference-enabled state at the same index.
    for (std::size_t m = 1; m < active_.size(); ++m) {
        ShowOption(active_[m], w.ActiveOption == int(m));
        ShowCheck(display_[m], w.DisplayBox[m]);
        ShowCheck(ref_[m], w.RefBox[m]);
        ref_[m]->setEnabled(w.RefBoxEnabled[m]);
    }
    // Only the band checks 9 to 12 exist as controls; at() checks each index against the size of
    // the state's Check array.
    for (std::size_t b = 9; b <= 12; ++b)
        ShowCheck(band_[b], w.Check.at(b));
    ShowOption(on_, w.DisplayOption == 1);
    ShowOption(off_, w.DisplayOption == 2);
    ShowOption(mhz_, w.UnitOption == 13);
    ShowOption(ns_, w.UnitOption == 14);
    // Whether each unit option can be chosen comes from the state, not from the controls.
    mhz_->setEnabled(w.Option13Enabled);
    ns_->setEnabled(w.Option14Enabled);
    ShowText(text1_, w.Text1);
    // An empty Label2 keeps the text already shown, which at first is the placeholder.
    if (!w.Label2.empty()) label2_->setText(QString::fromStdString(w.Label2));
}

// The close box passes true to CloseMarkersSet.
void MarkersSetWindow::CloseBox() {
    CloseMarkersSet(S(), true);
}

// The Close button passes false to CloseMarkersSet.
void MarkersSetWindow::CloseButton() {
    CloseMarkersSet(S(), false);
}

} // namespace vesk
