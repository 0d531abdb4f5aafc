/*
 * Implements the shared base of the signal generator and service dialogs and five windows built on
 * it. SigGenWindow names and captions the dialog, and gives Button and Edit helpers: clicks go
 * through Run and edits are bound to record strings. It also turns the close box into a call of
 * onClose. Each window's constructor builds its controls, wires them to its procedures with its
 * record in the session, and ends with Refresh, which copies the record onto the controls. The two
 * EEPROM windows share EepromWindow and differ only in caption, start and close actions, and which
 * record flag marks a run.
 */
#include "siggen/ui/ServiceWindows.h"

#include "core/SigGenWindowNames.h"
#include "core/WindowTable.h"
#include "core/records/WindowState.h"
#include "core/ui/ControlBinding.h"
#include "service/DiagnosticDumps.h"
#include "service/Diagnostics.h"
#include "service/EepromBackup.h"
#include "service/HardwareInfo.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "siggen/SigGen.h"
#include "siggen/SigGenState.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace vesk {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Range 0 to 100, read as per cent; every window using it names its bar "ProgressBar1".
QProgressBar* ProgressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QStringLiteral("ProgressBar1"));
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

// The layout is returned without a parent; it gets one when a window adds it with addLayout.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets) {
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    return row;
}

} // namespace

// ---- SigGenWindow ------------------------------------------------------------------

SigGenWindow::SigGenWindow(Session& session, const char* name, QWidget* parent)
    : QDialog(parent), ProcedureRunner(session.host), session_(session) {
    // SigGenDesktop reads this name back to find the window's table row and to look the window up.
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(QString::fromUtf8(WindowCaption(name)));
}

void SigGenWindow::closeEvent(QCloseEvent* event) {
    // The close box does what the window's close does; that hides it.
    event->ignore();
    // The event is ignored, so Qt never closes the dialog itself; with onClose unset the close box
    // does nothing.
    Run([this] {
        if (onClose) onClose();
    });
}

QPushButton* SigGenWindow::Button(const char* name, const char* caption,
                                  std::function<void()> action) {
    auto* button = new QPushButton(QString::fromLatin1(caption), this);
    button->setObjectName(QString::fromLatin1(name));
    // With auto-default off, Enter triggers only buttons made default explicitly (Apply, Refresh,
    // Start Tests).
    button->setAutoDefault(false);
    // The action is copied into the slot, and each click runs it through Run.
    connect(button, &QPushButton::clicked, this, [this, action] { Run(action); });
    return button;
}

QLineEdit* SigGenWindow::Edit(const char* name, std::string& text) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QString::fromLatin1(name));
    // text is captured by reference, so the record string must outlive the box; each text change
    // the box signals is written into it.
    OnTextChanged(edit, this, [&text](const QString& value) { text = value.toStdString(); });
    return edit;
}

// ---- FreqGen -----------------------------------------------------------------------

FreqGenWindow::FreqGenWindow(Session& session, QWidget* parent)
    : SigGenWindow(session, kFreqGen, parent) {
    FreqGenState& w = session.sigGen.FreqGen;
    auto* frame = new QGroupBox(QStringLiteral("Frequency and Level"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    // Edit parents the boxes to the window; adding them to the frame's grid moves them into the
    // frame.
    text1_ = Edit("Text1", w.Text1);
    text2_ = Edit("Text2", w.Text2);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(new QLabel(QStringLiteral("Freq (MHz)"), frame), 0, 0);
    grid->addWidget(text1_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Level (dBm)"), frame), 1, 0);
    grid->addWidget(text2_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("(+6 to -20)"), frame), 1, 2);

    // The caption starts empty; Refresh sets it from Command3Caption.
    command3_ =
        Button("Command3", "", [this] { FreqGen_OnOff(session_, session_.sigGen.FreqGen); });
    auto* apply =
        Button("Command1", "Apply", [this] { FreqGen_Apply(session_, session_.sigGen.FreqGen); });
    apply->setDefault(true); // Enter
    onClose = [this] { FreqGen_Close(session_, session_.sigGen.FreqGen); };
    // Button copies onClose as it stands here, so the Close button and the close box run the same
    // procedure.
    auto* close = Button("Command2", "Close", onClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(Row({command3_, apply, close}));
    Refresh();
}

void FreqGenWindow::Refresh() {
    const FreqGenState& w = session_.sigGen.FreqGen;
    ShowBoxText(text1_, Q(w.Text1));
    ShowBoxText(text2_, Q(w.Text2));
    command3_->setText(Q(w.Command3Caption));
}

// ---- HardwareInfo ------------------------------------------------------------------

HardwareInfoWindow::HardwareInfoWindow(Session& session, QWidget* parent)
    : SigGenWindow(session, kHardwareInfo, parent) {
    text1_ = new QPlainTextEdit(this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setReadOnly(true);
    // A fixed-pitch font keeps the record's tab-aligned columns lined up.
    text1_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text1_->setMinimumSize(420, 260);
    auto* refresh = Button("Command2", "Refresh", [this] { HardwareInfo_Refresh(session_); });
    refresh->setDefault(true);
    onClose = [this] { HardwareInfo_Close(session_); };
    auto* close = Button("Command1", "Close", onClose);

    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("DemoNote"));
    note_->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text1_);
    layout->addWidget(note_);
    layout->addLayout(Row({refresh, close}));
    Refresh();
}

void HardwareInfoWindow::Refresh() {
    // The text shows as the records hold it: CR LF line ends, tabs kept.
    QString text = Q(session_.windows.HardwareInfo.Text1);
    // Only CR LF pairs become LF; a lone CR stays in the text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text1_->setPlainText(text);
    const QString note = Q(HardwareInfoNote(session_));
    note_->setText(note);
    // The note takes space only when there is one to show.
    note_->setVisible(!note.isEmpty());
}

// ---- DiagnosticsTests --------------------------------------------------------------

DiagnosticsTestsWindow::DiagnosticsTestsWindow(Session& session, QWidget* parent)
    : SigGenWindow(session, kDiagnosticsTests, parent) {
    DiagnosticsTestsState& w = session.sigGen.DiagnosticsTests;
    auto* results = new QGroupBox(this);
    auto* grid = new QGridLayout(results);
    // edit points at the member that receives the row's box, so the loop fills text1_ to text5_
    // without a member array.
    struct RowDesign {
        const char* name;
        const char* label;
        QLineEdit** edit;
    };
    int row = 0;
    // Rows come in this order; there is no Text2 row.
    for (const RowDesign& r : {RowDesign{"Text1", "Synthesiser Range", &text1_},
                               RowDesign{"Text3", "Test Signal Levels", &text3_},
                               RowDesign{"Text4", "Receiver Levels", &text4_},
                               RowDesign{"Text5", "Receiver Crosstalk", &text5_}}) {
        auto* edit = new QLineEdit(results);
        edit->setObjectName(QString::fromLatin1(r.name));
        edit->setReadOnly(true);
        *r.edit = edit;
        grid->addWidget(new QLabel(QString::fromLatin1(r.label), results), row, 0);
        grid->addWidget(edit, row++, 1);
    }
    progress_ = ProgressBar(this);

    // The lambdas outlive the constructor, so they capture this pointer into the session's record
    // rather than the local reference.
    DiagnosticsTestsState* state = &w;
    // start_, calTerms_ and receiverData_ are all assigned before any click can run this lambda.
    start_ = Button("Command1", "Start Tests", [this, state] {
        // The run yields to the window system; meanwhile it cannot start again.
        start_->setEnabled(false);
        calTerms_->setEnabled(false);
        receiverData_->setEnabled(false);
        // The start procedure's return value goes into the record's Completed flag.
        state->Completed = DiagnosticsTests_Start(session_, *state);
    });
    start_->setDefault(true);
    onClose = [this, state] { DiagnosticsTests_Close(session_, *state); };
    auto* close = Button("Command2", "Close", onClose);
    calTerms_ = Button("Command3", "Cal Terms",
                       [this, state] { DiagnosticsTests_CalTerms(session_, *state); });
    receiverData_ = Button("Command4", "Receiver data",
                           [this, state] { DiagnosticsTests_ReceiverData(session_, *state); });

    // Builds a radio button in the given group and adds it to that group's layout. While tests
    // run, its choices are dropped without calling the procedure.
    auto option = [this](QGroupBox* frame, const char* name, const char* caption,
                         std::function<void()> action) {
        auto* o = new QRadioButton(QString::fromLatin1(caption), frame);
        o->setObjectName(QString::fromLatin1(name));
        OnChosen(o, this, [this, action] {
            if (session_.sigGen.DiagnosticsTests.Running) return;
            Run(action);
        });
        frame->layout()->addWidget(o);
        return o;
    };
    auto* corrections = new QGroupBox(QStringLiteral("Miscellaneous corrections"), this);
    // Each group gets its layout before the option helper calls frame->layout(), which would
    // otherwise be null.
    corrections->setLayout(new QHBoxLayout);
    option1_ = option(corrections, "Option1", "ON",
                      [this, state] { DiagnosticsTests_Corrections(session_, *state, true); });
    option2_ = option(corrections, "Option2", "OFF",
                      [this, state] { DiagnosticsTests_Corrections(session_, *state, false); });
    auto* returnToStart = new QGroupBox(QStringLiteral("Return to start after sweep"), this);
    returnToStart->setLayout(new QHBoxLayout);
    option3_ = option(returnToStart, "Option3", "Yes",
                      [this, state] { DiagnosticsTests_ReturnToStart(session_, *state, true); });
    option4_ = option(returnToStart, "Option4", "No",
                      [this, state] { DiagnosticsTests_ReturnToStart(session_, *state, false); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(results);
    layout->addWidget(progress_);
    layout->addLayout(Row({start_, close}));
    layout->addLayout(Row({calTerms_, receiverData_}));
    layout->addWidget(corrections);
    layout->addWidget(returnToStart);
    Refresh();
}

void DiagnosticsTestsWindow::Refresh() {
    const DiagnosticsTestsState& w = session_.sigGen.DiagnosticsTests;
    text1_->setText(Q(w.Text1));
    text3_->setText(Q(w.Text3));
    text4_->setText(Q(w.Text4));
    text5_->setText(Q(w.Text5));
    progress_->setValue(w.ProgressBar1);
    // Refresh re-enables these buttons once Running clears, which undoes the disabling done by
    // Start Tests.
    for (QPushButton* b : {start_, calTerms_, receiverData_})
        b->setEnabled(!w.Running);
    // Each pair shows one flag: Option1 true checks ON, false checks OFF; the same holds for
    // Option3 with Yes and No.
    ShowChosen(option1_, w.Option1);
    ShowChosen(option2_, !w.Option1);
    ShowChosen(option3_, w.Option3);
    ShowChosen(option4_, !w.Option3);
}

// ---- EepromBk and EepromRest -------------------------------------------------------

EepromWindow::EepromWindow(Session& session, const char* name, const char* startCaption,
                           std::function<void()> start, std::function<void()> close,
                           QWidget* parent)
    : SigGenWindow(session, name, parent) {
    progress_ = ProgressBar(this);
    // The start action is moved into the click lambda, which disables the button before calling
    // it.
    start_ = Button("Command1", startCaption, [this, start = std::move(start)] {
        start_->setEnabled(false); // the run yields; no second one meanwhile
        start();
    });
    // onClose must be set before the Close / Abort button copies it; otherwise the button would
    // hold an empty function.
    onClose = std::move(close);
    auto* closeButton = Button("Command2", "Close / Abort", onClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(progress_);
    layout->addLayout(Row({start_, closeButton}));
}

// Refresh calls this; the start button comes back only when the record says no run is going.
void EepromWindow::ShowRun(int progress, bool running) {
    progress_->setValue(progress);
    start_->setEnabled(!running);
}

// The lambdas use session_ only when clicked, after the base constructor has set it.
EepromBkWindow::EepromBkWindow(Session& session, QWidget* parent)
    : EepromWindow(
          session, kEepromBk, "Back Up",
          [this] { EepromBk_BackUp(session_, session_.sigGen.EepromBk); },
          [this] { EepromBk_Close(session_, session_.sigGen.EepromBk); }, parent) {
    Refresh();
}

void EepromBkWindow::Refresh() {
    const EepromBkState& w = session_.sigGen.EepromBk;
    // Reading marks a back-up in progress.
    ShowRun(w.ProgressBar1, w.Reading);
}

EepromRestWindow::EepromRestWindow(Session& session, QWidget* parent)
    : EepromWindow(
          session, kEepromRest, "Start",
          [this] { EepromRest_Start(session_, session_.sigGen.EepromRest); },
          [this] { EepromRest_Close(session_, session_.sigGen.EepromRest); }, parent) {
    Refresh();
}

void EepromRestWindow::Refresh() {
    const EepromRestState& w = session_.sigGen.EepromRest;
    // Writing marks a restore in progress.
    ShowRun(w.ProgressBar1, w.Writing);
}

} // namespace vesk
