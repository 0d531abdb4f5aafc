/*
 * Builds the save and load measurement dialogs over the session's SaveMeas and LoadMeas records.
 * Each control writes its record, either directly or through a procedure started with Run, and
 * Refresh copies the record back onto the controls, so the widgets always show what the record
 * holds. The save dialog's format buttons come from the kSaveKindButtons table, and compile-time
 * checks make sure every format option has exactly one row before any button is placed.
 */
#include "files/ui/MeasFileWindows.h"

#include "core/ui/ControlBinding.h"
#include "files/MeasFileWriter.h"
#include "files/TouchstoneReader.h"

#include "core/FilesWindowNames.h"
#include "core/SParams.h"
#include "core/WindowTable.h"
#include "core/records/FilesState.h"
#include "session/Session.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The first kind button, of Option1 to Option<kFormatOptions>, that has not
// exactly one row in kSaveKindButtons; 0 when each has its row.
constexpr int KindButtonWithoutItsRow() {
    // For each option number it counts the table rows naming it and stops at the first count other
    // than one: with options 1..4 and rows for 1, 2, 3, 3, it returns 3. Being constexpr, it is
    // evaluated inside the static_assert below.
    for (int option = 1; option <= SaveMeasState::kFormatOptions; ++option) {
        int rows = 0;
        for (const SaveKindButton& k : kSaveKindButtons)
            rows += k.option == option ? 1 : 0;
        if (rows != 1) return option;
    }
    return 0;
}

} // namespace

SaveMeasWindow::SaveMeasWindow(Session& session, QWidget* parent)
    : QDialog(parent), ProcedureRunner(session.host), session_(session) {
    setObjectName(QLatin1String(kSaveMeas));
    setWindowTitle(QString::fromUtf8(WindowCaption(kSaveMeas)));

    auto* frame1 = new QGroupBox(QStringLiteral("Select"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* selectGrid = new QGridLayout(frame1);
    // Check1..Check4 are the parameters in the columns' order.
    static constexpr const char* kChecks[] = {"",
                                              SParamName(SParam::S11),
                                              SParamName(SParam::S21),
                                              SParamName(SParam::S12),
                                              SParamName(SParam::S22),
                                              "Apply memory math",
                                              "Save uncorrected data"};
    // kChecks starts with an empty entry so that its index matches check_'s; slot 0 is never
    // filled, because the loop below and Refresh both start at 1.
    static_assert(OneEntryPerControl<decltype(check_)>(kChecks));
    // The second row's two boxes share the row's width in a row of their
    // own: spread over two columns each of the grid, a box's width was the
    // sum of two halves rounded down, a pixel short of its text.
    auto* secondRow = new QHBoxLayout;
    selectGrid->addLayout(secondRow, 1, 0, 1, 4);
    for (int i = 1; i < int(check_.size()); ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(kChecks[i]), frame1);
        box->setObjectName(QStringLiteral("Check%1").arg(i));
        check_[std::size_t(i)] = box;
        // Boxes 1 to 4 sit one per column of grid row 0. The later ones go in the second row with
        // stretch 1 each, so they split its width equally.
        if (i <= 4)
            selectGrid->addWidget(box, 0, i - 1);
        else
            secondRow->addWidget(box, 1);
        OnTicked(box, this, [this, i](bool ticked) {
            Run([this, i, ticked] {
                // Boxes 5 and 6 go through their procedures; the parameter boxes only store their
                // tick, and at() throws rather than writing past the record's Check.
                if (i == 5)
                    SaveMeasCheck5_Click(session_, ticked);
                else if (i == 6)
                    SaveMeasCheck6_Click(session_, ticked);
                else
                    session_.files.SaveMeas.Check.at(std::size_t(i)) = ticked;
            });
        });
    }

    auto* frame2 = new QGroupBox(QStringLiteral("Format"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* formatGrid = new QGridLayout(frame2);
    // Placed as the kinds read best, named as the buttons are numbered.
    static_assert(std::size(kSaveKindButtons) == SaveMeasState::kFormatOptions,
                  "kSaveKindButtons (MeasFileWindows.h) needs one row, the button's number and "
                  "caption, for each of SaveMeasState::kFormatOptions kind buttons");
    // Together with the size check above, one row per option means the rows and options
    // 1..kFormatOptions match one to one, so every option_ slot from 1 to kFormatOptions gets
    // exactly one button.
    static_assert(KindButtonWithoutItsRow() == 0,
                  "a kind button has no row, or more than one, in kSaveKindButtons "
                  "(MeasFileWindows.h): Option<n>, n the number the comparison reduces to");
    int place = 0;
    for (const SaveKindButton& k : kSaveKindButtons) {
        auto* button = new QRadioButton(QString::fromLatin1(k.caption), frame2);
        button->setObjectName(QStringLiteral("Option%1").arg(k.option));
        option_[std::size_t(k.option)] = button;
        // Buttons fill the columns top to bottom, three to a column: places 0 to 2 land in column
        // 0, and place 3 lands at row 0 of column 1. Rows 3 and 4 are left for the comment label
        // and box.
        formatGrid->addWidget(button, place % 3, place / 3);
        ++place;
        const int option = k.option;
        OnChosen(button, this, [this, option] {
            Run([this, option] { SaveMeasOption_Click(session_, option); });
        });
    }
    auto* label1 = new QLabel(QStringLiteral("Touchstone  comment"), frame2);
    label1->setObjectName(QStringLiteral("Label1"));
    tcomment_ = new QComboBox(frame2);
    tcomment_->setObjectName(QStringLiteral("Tcomment"));
    tcomment_->setEditable(true);
    // Typing never adds a list entry; Refresh rebuilds the list from the record's CommentHistory.
    tcomment_->setInsertPolicy(QComboBox::NoInsert);
    formatGrid->addWidget(label1, 3, 0);
    formatGrid->addWidget(tcomment_, 4, 0, 1, 2);
    // Every change to the edit text, typed or picked from the list, is stored in the record at
    // once.
    connect(tcomment_, &QComboBox::editTextChanged, this,
            [this](const QString& text) { session_.files.SaveMeas.Tcomment = text.toStdString(); });

    auto* save = new QPushButton(QStringLiteral("Save "), this);
    save->setObjectName(QStringLiteral("Command1"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Command2"));
    connect(save, &QPushButton::clicked, this,
            [this] { Run([this] { WriteMeasFile(session_); }); });
    connect(close, &QPushButton::clicked, this,
            [this] { Run([this] { SaveMeasClose_Click(session_); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame1);
    layout->addWidget(frame2);
    layout->addLayout(buttons);
    Refresh();
}

void SaveMeasWindow::Refresh() {
    const SaveMeasState& w = session_.files.SaveMeas;
    for (std::size_t i = 1; i < check_.size(); ++i) {
        ShowTicked(check_[i], w.Check.at(i));
    }
    // Only boxes 5 and 6 can be disabled, each by its own flag in the record.
    check_[5]->setEnabled(w.Check5Enabled);
    check_[6]->setEnabled(w.Check6Enabled);
    for (std::size_t i = 1; i < option_.size(); ++i) {
        // Only the button whose number equals FormatOption is chosen; a FormatOption that matches
        // no button leaves none chosen.
        ShowChosen(option_[i], int(i) == w.FormatOption);
    }
    // Blocked so that clear, addItem and setCurrentIndex do not fire editTextChanged and overwrite
    // Tcomment with an empty or list text before the record's own text is shown.
    const QSignalBlocker block(tcomment_);
    tcomment_->clear();
    for (const std::string& entry : w.CommentHistory)
        tcomment_->addItem(QString::fromStdString(entry));
    tcomment_->setCurrentIndex(w.TcommentListIndex);
    // Setting the index puts that entry's text in the edit box, so the record's own Tcomment is
    // written after it to take precedence.
    tcomment_->setEditText(QString::fromStdString(w.Tcomment));
}

LoadMeasWindow::LoadMeasWindow(Session& session, QWidget* parent)
    : QDialog(parent), ProcedureRunner(session.host), session_(session) {
    setObjectName(QLatin1String(kLoadMeas));
    setWindowTitle(QString::fromUtf8(WindowCaption(kLoadMeas)));
    setModal(false);

    auto* frame1 = new QGroupBox(QStringLiteral("Load Data  "), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    option1_ = new QRadioButton(QStringLiteral("Load to memory"), frame1);
    option1_->setObjectName(QStringLiteral("Option1"));
    option2_ = new QRadioButton(QStringLiteral("Load to live trace"), frame1);
    option2_->setObjectName(QStringLiteral("Option2"));
    auto* options = new QVBoxLayout(frame1);
    options->addWidget(option1_);
    options->addWidget(option2_);
    OnChosen(option1_, this, [this] {
        // Choosing a destination only stores 1 or 2, and Refresh then shows the record, so the two
        // buttons always match it.
        session_.files.LoadMeas.DestinationOption = 1;
        Refresh();
    });
    OnChosen(option2_, this, [this] {
        session_.files.LoadMeas.DestinationOption = 2;
        Refresh();
    });

    auto* select = new QPushButton(QStringLiteral("Select Data File"), this);
    select->setObjectName(QStringLiteral("Command1"));
    select->setDefault(true);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Command2"));
    connect(select, &QPushButton::clicked, this, [this] {
        Run([this] { ReadTouchstoneFile(session_); });
        // The file dialog and the box leave the keys with the main window:
        // they come back here, for the next file.
        if (isVisible()) {
            raise();
            activateWindow();
        }
    });
    connect(close, &QPushButton::clicked, this,
            [this] { Run([this] { LoadMeasClose_Click(session_); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(select);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame1);
    layout->addLayout(buttons);
    Refresh();
}

void LoadMeasWindow::Refresh() {
    // Any DestinationOption other than 1, including 0, shows as Load to live trace.
    const bool memory = session_.files.LoadMeas.DestinationOption == 1;
    ShowChosen(option1_, memory);
    ShowChosen(option2_, !memory);
}

} // namespace vesk
