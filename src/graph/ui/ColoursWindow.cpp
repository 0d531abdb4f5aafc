/*
 * Builds the modeless colour scheme window and the system colour picker it falls back on. Each of
 * the ten preview frames is watched by the window's event filter. A release on a frame goes
 * through ClickBox to ColourBox_Click with the picker, and ColourFormUpdate then repaints every
 * frame from the session's scheme. "Set defaults" takes the same route through
 * ColourDefaults_Click, while the print tick box writes straight to the session.
 */
#include "graph/ui/ColoursWindow.h"

#include "core/GraphWindowNames.h"
#include "core/WindowTable.h"
#include "core/ui/ControlBinding.h"
#include "graph/ColourScheme.h"
#include "graph/ui/QtGraphCanvas.h"
#include "graph/ui/SchemePainter.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

ColourPick QtColourPicker::Pick() {
    // The dialog opens on white and is parented to the window given to this picker.
    const QColor c = QColorDialog::getColor(Qt::white, parent_, QStringLiteral("Color"));
    ColourPick pick;
    // getColor returns an invalid colour when the user cancels, so the pick goes back as
    // ColourPick starts out, with no colour set.
    if (!c.isValid()) return pick; // cancelled
    pick.Outcome = ColourPick::Result::Picked;
    pick.Colour = ColourScheme::Rgb(c.red(), c.green(), c.blue());
    return pick;
}

// picker_ falls back to systemPicker_, which is declared before picker_ and so is built first. A
// picker passed in is only pointed to, never deleted here.
ColoursWindow::ColoursWindow(Session& session, SchemeTarget& target, ColourPicker* picker,
                             QWidget* parent)
    : QDialog(parent), session_(session), target_(target), systemPicker_(this),
      picker_(picker ? picker : &systemPicker_) {
    setObjectName(QLatin1String(kColours));
    setWindowTitle(QString::fromUtf8(WindowCaption(kColours)));
    setModal(false);

    static const char* const kLabels[] = {
        "Graphics background", "Grid lines",         "Data trace / mkr readout",
        "Memory trace",        "General text",       "Outlines",
        "Limit lines",         "General background", "Command buttons",
        "Highlight button"};
    // The labels are indexed by box number minus one, so their count must equal the box count.
    static_assert(std::size(kLabels) == ColourScheme::kBoxes);
    auto* frame = new QGroupBox(QStringLiteral("Click on preview boxes to set colours"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    for (int box = 1; box <= ColourScheme::kBoxes; ++box) {
        auto* preview = new QFrame(frame);
        preview->setObjectName(QStringLiteral("Picture%1").arg(box));
        preview->setFrameShape(QFrame::Box);
        preview->setFixedSize(40, 20);
        preview->setAutoFillBackground(true);
        preview->setProperty(kPictureBoxProperty, true);
        preview->setCursor(Qt::PointingHandCursor);
        // Only boxes 1 to 7 carry the tooltip.
        if (box <= 7) preview->setToolTip(QStringLiteral("Click here to set colour"));
        // Clicks reach the window through eventFilter, which maps the watched frame back to its
        // box number.
        preview->installEventFilter(this);
        boxes_[std::size_t(box)] = preview;
        auto* label = new QLabel(QString::fromLatin1(kLabels[box - 1]), frame);
        // The boxes fill two columns of five. Box 7 gives row 1 and column 2, with its label in
        // column 3.
        const int row = (box - 1) % 5, column = (box - 1) / 5 * 2;
        grid->addWidget(preview, row, column);
        grid->addWidget(label, row, column + 1);
    }

    check1_ = new QCheckBox(QStringLiteral("Print using default colours"), this);
    check1_->setObjectName(QStringLiteral("Check1"));
    check1_->setToolTip(QStringLiteral("Uncheck to print using current colours"));
    auto* defaults = new QPushButton(QStringLiteral("Set defaults"), this);
    defaults->setObjectName(QStringLiteral("Command1"));
    defaults->setToolTip(QStringLiteral("Reset colours to default settings"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Command2"));
    close->setToolTip(QStringLiteral("Close and exit"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(check1_);
    buttons->addStretch();
    buttons->addWidget(defaults);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);

    // The tick writes to the session at once. No box colour depends on it, so no repaint follows.
    OnTicked(check1_, this, [this](bool ticked) { PrintDefaultColours_Click(session_, ticked); });
    connect(defaults, &QPushButton::clicked, this, [this] {
        ColourDefaults_Click(session_, target_);
        // Repaints the frames with the restored colours.
        ColourFormUpdate();
    });
    // Close only hides the window, so ShowColours later shows the same object again.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);

    // The user's colours are shown as they are, the window colours included.
    ColourFormUpdate();
}

void ColoursWindow::ColourFormUpdate() {
    for (int box = 1; box <= ColourScheme::kBoxes; ++box) {
        QFrame* preview = boxes_[std::size_t(box)];
        QPalette p = preview->palette();
        // Each frame shows its colour through the palette's Window role, which autoFillBackground
        // paints.
        p.setColor(QPalette::Window, ColourToQColor(SchemeColour(session_.colourScheme, box)));
        preview->setPalette(p);
    }
    ShowTicked(check1_, session_.colourScheme.PrintDefaultColours);
}

void ColoursWindow::ClickBox(int box) {
    ColourBox_Click(session_, target_, *picker_, box);
    ColourFormUpdate();
}

// Only button releases on a preview frame are handled and consumed. Presses, moves and events of
// other objects go on to QDialog.
bool ColoursWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        for (int box = 1; box <= ColourScheme::kBoxes; ++box) {
            if (watched == boxes_[std::size_t(box)]) {
                ClickBox(box);
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace vesk
