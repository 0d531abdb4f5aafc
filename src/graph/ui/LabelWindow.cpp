/*
 * The modeless dialog that composes the graph label. The label state lives in
 * session_.windows.LabelGraphics and the session's label history, not in the controls.
 * LabelGraphics_Load fills the state before the controls are built. Each tick writes straight into
 * Check. Add hands the typed text and today's date to LabelGraphics_AddClick. Refresh then
 * rebuilds every control from the state.
 */
#include "graph/ui/LabelWindow.h"

#include "core/GraphWindowNames.h"
#include "core/WindowTable.h"
#include "core/records/DisplayState.h"
#include "core/records/WindowState.h"
#include "core/ui/ControlBinding.h"
#include "core/ui/WindowPattern.h"
#include "graph/GraphLabel.h"
#include "session/WindowStates.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

LabelWindow::LabelWindow(Session& session, QWidget* parent) : QDialog(parent), session_(session) {
    setObjectName(QLatin1String(kLabelGraphics));
    setWindowTitle(QString::fromUtf8(WindowCaption(kLabelGraphics)));
    setModal(false);
    // Loaded first so that the Refresh at the end of the constructor shows the loaded settings.
    LabelGraphics_Load(session_);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("Enter measurement label below"), frame), 0, 0, 1, 3);
    labList_ = new QComboBox(frame);
    labList_->setObjectName(QStringLiteral("LabList"));
    labList_->setEditable(true);
    // Typed text never joins the list by itself; the list comes only from LabelHistory, refilled
    // by Refresh after an Add.
    labList_->setInsertPolicy(QComboBox::NoInsert);
    labList_->setToolTip(QStringLiteral("Label for printing & saving graphics"));
    grid->addWidget(labList_, 1, 0, 1, 3);

    grid->addWidget(new QLabel(QStringLiteral("Label options"), frame), 2, 0, 1, 3);
    // Entry 0 is empty because boxes use Check indexes 1 to 3. The static_assert ties both arrays'
    // length to checks_.
    static const char* const kChecks[] = {"", "Date", "Status", "Show"};
    static const char* const kTips[] = {"", "Add today's date", "Add instrument status",
                                        "Enable label"};
    static_assert(OneEntryPerControl<decltype(checks_)>(kChecks) &&
                  OneEntryPerControl<decltype(checks_)>(kTips));
    // Slot 0 of checks_ is never filled and stays null; Refresh also starts at 1.
    for (int i = 1; i < int(checks_.size()); ++i) {
        auto* check = new QCheckBox(QString::fromLatin1(kChecks[i]), frame);
        check->setObjectName(QStringLiteral("Check%1").arg(i));
        check->setToolTip(QString::fromLatin1(kTips[i]));
        OnTicked(check, this,
                 [this, i](bool on) { session_.windows.LabelGraphics.Check.at(i) = on ? 1 : 0; });
        checks_[std::size_t(i)] = check;
        // Box i goes in column i - 1, so the three boxes share row 3.
        grid->addWidget(check, 3, i - 1);
    }

    grid->addWidget(new QLabel(QStringLiteral("Preview"), frame), 4, 0, 1, 3);
    text1_ = new QLineEdit(frame);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setReadOnly(true);
    text1_->setToolTip(QStringLiteral("Actual label to be used"));
    ScrollFreeText(text1_);
    grid->addWidget(text1_, 5, 0, 1, 3);

    auto* add = new QPushButton(QStringLiteral("Add"), frame);
    add->setObjectName(QStringLiteral("Command1"));
    add->setToolTip(QStringLiteral("Click to add text with options (see preview)"));
    auto* close = new QPushButton(QStringLiteral("Close"), frame);
    close->setObjectName(QStringLiteral("Command2"));
    grid->addWidget(add, 6, 0);
    grid->addWidget(close, 6, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);

    connect(add, &QPushButton::clicked, this, &LabelWindow::Add);
    // Close hides the dialog just as the title bar's close does.
    connect(close, &QPushButton::clicked, this, &QDialog::hide);
    Refresh();
}

void LabelWindow::Refresh() {
    const LabelState& w = session_.windows.LabelGraphics;
    // Signals are blocked so clearing and refilling the list doesn't report index changes while it
    // is rebuilt.
    labList_->blockSignals(true);
    labList_->clear();
    for (const std::string& entry : session_.display.LabelHistory)
        labList_->addItem(QString::fromStdString(entry));
    // A negative stored index shows the first entry.
    labList_->setCurrentIndex(w.LabListIndex >= 0 ? w.LabListIndex : 0);
    labList_->blockSignals(false);
    for (int i = 1; i < int(checks_.size()); ++i) {
        ShowTicked(checks_[std::size_t(i)], w.Check.at(i) == 1);
    }
    text1_->setText(QString::fromStdString(w.Text1));
}

void LabelWindow::Add() {
    // Today's date in the user's short locale format, taken at the moment of the click.
    const QString today = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
    LabelGraphics_AddClick(session_, labList_->currentText().toStdString(), today.toStdString());
    Refresh();
}

void LabelWindow::closeEvent(QCloseEvent* event) {
    // The close is refused and the dialog hidden, so the same dialog and its controls are shown
    // again next time.
    event->ignore();
    hide();
}

} // namespace vesk
