/*
 * Builds the calibration window, its step windows, the time-domain sweep calculator and the
 * enhanced-isolation note as Qt dialogs over the session's window state. Edits in the plan and kit
 * boxes go straight into that state. Option, tick and button clicks go through Act, which runs the
 * calibration action and then repaints this window and the host's others. Refresh copies the whole
 * state back into the controls, and a 100 ms timer repeats it while the window is shown. This lets
 * captions and progress written by a running step appear. While CalStepActive is set, the plan,
 * the type, the ticks, Apply and Close are locked.
 */
#include "calibration/ui/CalibrationWindow.h"

#include "calibration/ApplyCal.h"
#include "calibration/CalWindow.h"
#include "calibration/CalibrationStore.h"
#include "calibration/TdrFreqSettings.h"
#include "core/CalibrationWindowNames.h"
#include "core/WindowTable.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/SweepState.h"
#include "core/ui/ControlBinding.h"
#include "graph/ColourScheme.h"
#include "graph/ui/QtGraphCanvas.h"
#include "session/Session.h"
#include "session/WindowStates.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Reads the std::string as UTF-8.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A label beside `control` in `parent`, which names it to an assistive tool.
QLabel* Labelling(QWidget* parent, const char* caption, QWidget* control) {
    // The caption is taken as Latin-1, so only plain ASCII captions are passed here.
    auto* label = new QLabel(QString::fromLatin1(caption), parent);
    NameByLabel(label, control);
    return label;
}

} // namespace

QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Not auto-default, so pressing Enter in one of the dialog's boxes does not trigger whichever
    // button last had focus.
    b->setAutoDefault(false);
    return b;
}

void ShowStepButton(const Session& s, QPushButton* b, const StepButton& state) {
    b->setText(Q(state.Caption));
    b->setEnabled(state.Enabled);
    // The highlight is shown through the Button palette role. It uses the colour scheme's
    // highlight or plain button colour, so a scheme change shows on the next repaint.
    QPalette p = b->palette();
    p.setColor(QPalette::Button, ColourToQColor(state.Highlighted ? s.colourScheme.ColHighlight
                                                                  : s.colourScheme.ColButton));
    b->setPalette(p);
}

CalibrationWindow::CalibrationWindow(Session& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName(QLatin1String(kCalibration));
    setWindowTitle(QString::fromUtf8(WindowCaption(kCalibration)));
    setModal(true);

    QGroupBox* sweep = MakeSweepFrame();
    QGroupBox* frame3 = MakeTypeFrame();
    QGroupBox* frame4 = MakeKitFrame();
    QGroupBox* frame1 = MakeReflectionFrame();
    QGroupBox* frame2 = MakeTransmissionFrame();
    // Needs check_[1] to check_[3], which the sweep and transmission frames create, so it must
    // come after them.
    ConnectChecks();

    appCal_ = MakeButton(this, "App_Cal", "Apply Cal");
    clsCal_ = MakeButton(this, "Cls_Cal", "Close");
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    demoNote_ = new QLabel(this);
    demoNote_->setObjectName(QStringLiteral("DemoNote"));
    demoNote_->setWordWrap(true);
    // Stays hidden until Refresh finds a non-empty note in DemoStepsNote.
    demoNote_->hide();

    // Needs every step button, Apply Cal, Close and the Command buttons to exist already, so it
    // runs last of the builders.
    ConnectButtons();

    auto* layout = new QGridLayout(this);
    // The sweep frame spans rows 0 and 1 of column 0. The type and kit frames stack beside it, and
    // reflection and transmission share row 2.
    layout->addWidget(sweep, 0, 0, 2, 1);
    layout->addWidget(frame3, 0, 1);
    layout->addWidget(frame4, 1, 1);
    layout->addWidget(frame1, 2, 0);
    layout->addWidget(frame2, 2, 1);
    layout->addWidget(demoNote_, 3, 0, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(progress_, 1);
    bottom->addWidget(appCal_);
    bottom->addWidget(clsCal_);
    layout->addLayout(bottom, 4, 0, 1, 2);

    // The steps yield after every point; the progress and the captions
    // follow while the window stays open.
    auto* timer = new QTimer(this);
    // The timer belongs to the window and runs for its life, but Refresh is skipped while the
    // window is hidden.
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, [this] {
        if (isVisible()) Refresh();
    });
    timer->start();
}

// "Set Sweep Frequency": units, start, stop, step, point count, level and CW mode.
QGroupBox* CalibrationWindow::MakeSweepFrame() {
    auto* sweep = new QGroupBox(QStringLiteral("Set Sweep Frequency"), this);
    sweep->setObjectName(QStringLiteral("Sweep_Range"));
    auto* sg = new QGridLayout(sweep);
    sg->addWidget(new QLabel(QStringLiteral("Units:"), sweep), 0, 0);
    const struct {
        int n;
        const char* caption;
    } units[] = {{1, "MHz"}, {2, "kHz"}, {8, "GHz"}};
    int col = 1;
    for (const auto& u : units) {
        auto* o = new QRadioButton(QString::fromLatin1(u.caption), sweep);
        o->setObjectName(QStringLiteral("Option%1").arg(u.n));
        option_[std::size_t(u.n)] = o;
        sg->addWidget(o, 0, col++);
        const int n = u.n;
        OnChosen(o, this, [this, n] { Act([this, n] { UnitOptionClick(session_, n); }); });
    }
    check_[1] = new QCheckBox(QStringLiteral("Centre/Span format"), sweep);
    sg->addWidget(check_[1], 1, 0, 1, 4);
    // These captions are placeholders; Refresh replaces them with the state's Label1 and Label2
    // each time.
    label1_ = new QLabel(QStringLiteral("Start"), sweep);
    label1_->setObjectName(QStringLiteral("Label1"));
    label2_ = new QLabel(QStringLiteral("Stop"), sweep);
    label2_->setObjectName(QStringLiteral("Label2"));
    // Boxes 1, 2, 3, 6 and 7 write every edit straight into the state's Text at the same index,
    // with no Act and no repaint. The .at throws if the state has fewer boxes.
    for (int i : {1, 2, 3, 6, 7}) {
        text_[std::size_t(i)] = new QLineEdit(sweep);
        text_[std::size_t(i)]->setObjectName(QStringLiteral("Text%1").arg(i));
        OnTextChanged(text_[std::size_t(i)], this, [this, i](const QString& t) {
            session_.windows.Calibration.Text.at(std::size_t(i)) = t.toStdString();
        });
    }
    text_[1]->setToolTip(QStringLiteral("Start frequency"));
    text_[2]->setToolTip(QStringLiteral("Stop frequency"));
    text_[3]->setToolTip(QStringLiteral("Calculated frequency step"));
    // The step is derived from the plan, so the box only shows it.
    text_[3]->setEnabled(false);
    // Each box is named by the label beside it, not by the frame's caption.
    NameByLabel(label1_, text_[1]);
    NameByLabel(label2_, text_[2]);
    sg->addWidget(label1_, 2, 0);
    sg->addWidget(text_[1], 2, 1, 1, 3);
    sg->addWidget(label2_, 3, 0);
    sg->addWidget(text_[2], 3, 1, 1, 3);
    sg->addWidget(Labelling(sweep, "Step", text_[3]), 4, 0);
    sg->addWidget(text_[3], 4, 1, 1, 3);
    pntsCombo_ = new QComboBox(sweep);
    sg->addWidget(Labelling(sweep, "Sweep Points", pntsCombo_), 5, 0);
    pntsCombo_->setObjectName(QStringLiteral("PntsCombo"));
    // The list's index, not its text, is stored in PntsCombo; Refresh selects it again from that
    // index.
    for (int i = 0; i < int(kSweepPoints.size()); ++i)
        pntsCombo_->addItem(Q(SweepPointsEntry(i)));
    OnEntryChosen(pntsCombo_, this, [this](int i) { session_.windows.Calibration.PntsCombo = i; });
    sg->addWidget(pntsCombo_, 5, 1, 1, 2);
    command2_ = MakeButton(sweep, "Command2", "TDR Opts");
    sg->addWidget(command2_, 5, 3);
    sg->addWidget(Labelling(sweep, "Level (dBm)", text_[6]), 6, 0);
    sg->addWidget(text_[6], 6, 1);
    sg->addWidget(new QLabel(QStringLiteral("(+6 to -20)"), sweep), 6, 2);
    check_[2] = new QCheckBox(QStringLiteral("CW mode"), sweep);
    check_[2]->setToolTip(QStringLiteral("Set CW (time) sweep. CW Frequency is Sart value above"));
    sg->addWidget(check_[2], 7, 0);
    sg->addWidget(new QLabel(QStringLiteral("use Start freq"), sweep), 7, 1);
    sg->addWidget(Labelling(sweep, "Time /point (ms)", text_[7]), 8, 0);
    sg->addWidget(text_[7], 8, 1);
    command1_ = MakeButton(sweep, "Command1", "Apply");
    sg->addWidget(command1_, 8, 3);
    return sweep;
}

// "Measurement": the calibration types.
QGroupBox* CalibrationWindow::MakeTypeFrame() {
    auto* frame3 = new QGroupBox(QStringLiteral("Measurement"), this);
    frame3->setObjectName(QStringLiteral("Frame3"));
    auto* tg = new QVBoxLayout(frame3);
    // Listed in this order on screen. The number, not the position, names each option and is
    // passed to CalTypeClick.
    const struct {
        int n;
        const char *caption, *tip;
    } types[] = {
        {3, "S11", "Reflection calibration (1 port correction)"},
        {4, "S21", "Frequency response and isolation correction"},
        {6, "S11 + S21",
         "One port correction plus frequency response, isolation and source match correction"},
        {5, "Insertable DUT(2 cal kits)",
         "Select to carry out a full 12-term calibration (2 cal kits required)"},
        {7, "Non-insertable DUT (1 cal kit)",
         "Select to carry out a full 12-term calibration for DUT with same sex connection at "
         "both ports (1 cal kit required, characterised thru' needed)"},
        {9, "Non-insertable DUT (unknown thru cal)",
         "Select to carry out a full 8-term calibration for DUT with same sex connection at both "
         "ports (1 cal kit required, can use an uncharacterised thru')"},
    };
    for (const auto& t : types) {
        auto* o = new QRadioButton(QString::fromLatin1(t.caption), frame3);
        o->setObjectName(QStringLiteral("Option%1").arg(t.n));
        o->setToolTip(QString::fromLatin1(t.tip));
        option_[std::size_t(t.n)] = o;
        tg->addWidget(o);
        const int n = t.n;
        OnChosen(o, this, [this, n] { Act([this, n] { CalTypeClick(session_, n); }); });
    }
    return frame3;
}

// "Cal Kit Loaded": the kits' names.
QGroupBox* CalibrationWindow::MakeKitFrame() {
    auto* frame4 = new QGroupBox(QStringLiteral("Cal Kit Loaded"), this);
    frame4->setObjectName(QStringLiteral("Frame4"));
    auto* kg = new QHBoxLayout(frame4);
    for (int i : {4, 5}) {
        text_[std::size_t(i)] = new QLineEdit(frame4);
        text_[std::size_t(i)]->setObjectName(QStringLiteral("Text%1").arg(i));
        kg->addWidget(text_[std::size_t(i)]);
    }
    // Box 4 is only filled from the state and never written back. Box 5 is editable, writes into
    // Port2KitBox, and is enabled by Text5Enabled at each repaint.
    text_[4]->setReadOnly(true);
    text_[4]->setToolTip(QStringLiteral("Kit used on port 1 / 2"));
    text_[5]->setToolTip(QStringLiteral("Kit used on port 2"));
    OnTextChanged(text_[5], this, [this](const QString& t) {
        session_.windows.Calibration.Text[CalibrationWindowState::Port2KitBox] = t.toStdString();
    });
    return frame4;
}

// "Reflection": the load, short and open steps.
QGroupBox* CalibrationWindow::MakeReflectionFrame() {
    auto* frame1 = new QGroupBox(QStringLiteral("Reflection"), this);
    frame1->setObjectName(QStringLiteral("Frame1"));
    auto* rg = new QHBoxLayout(frame1);
    // The captions here are placeholders; Refresh sets each caption, the enabled state and the
    // colour from the state's step buttons.
    mCal_ = MakeButton(frame1, "M_Cal", "Load");
    sCal_ = MakeButton(frame1, "S_Cal", "Short");
    oCal_ = MakeButton(frame1, "O_Cal", "Open");
    for (QPushButton* b : {mCal_, sCal_, oCal_})
        rg->addWidget(b);
    return frame1;
}

// "Transmission": the isolation and thru steps, "Enhanced isolation" and its note.
QGroupBox* CalibrationWindow::MakeTransmissionFrame() {
    auto* frame2 = new QGroupBox(QStringLiteral("Transmission"), this);
    frame2->setObjectName(QStringLiteral("Frame2"));
    auto* xg = new QGridLayout(frame2);
    isoCal_ = MakeButton(frame2, "Iso_Cal", "Isolation");
    thruCal_ = MakeButton(frame2, "Thru_Cal", "Through");
    check_[3] = new QCheckBox(QStringLiteral("Enhanced isolation"), frame2);
    check_[3]->setToolTip(QStringLiteral("Check for enhanced isolation calibration for  DUTs with "
                                         "poor match - best when using  IF bandwidth < 1 kHz"));
    command3_ = MakeButton(frame2, "Command3", "Info");
    xg->addWidget(isoCal_, 0, 0);
    xg->addWidget(thruCal_, 0, 1);
    xg->addWidget(check_[3], 1, 0);
    xg->addWidget(command3_, 1, 1);
    return frame2;
}

// Check1 to Check3 of the frames: their names and clicks.
void CalibrationWindow::ConnectChecks() {
    for (int i : {1, 2, 3}) {
        check_[std::size_t(i)]->setObjectName(QStringLiteral("Check%1").arg(i));
        OnTicked(check_[std::size_t(i)], this, [this, i](bool ticked) {
            Act([this, i, ticked] {
                // The click functions take the tick as 1 or 0, the form the state's Check array
                // keeps.
                const int v = ticked ? 1 : 0;
                if (i == 1) Check1Click(session_, v);
                if (i == 2) Check2Click(session_, v);
                if (i == 3) Check3Click(session_, v);
            });
        });
    }
}

// The step buttons, the plan's Apply, Apply Cal, Close and the two notes.
void CalibrationWindow::ConnectButtons() {
    const struct {
        QPushButton* button;
        CalStep step;
    } steps[] = {{mCal_, CalStep::Load},
                 {sCal_, CalStep::Short},
                 {oCal_, CalStep::Open},
                 {isoCal_, CalStep::Isolation},
                 {thruCal_, CalStep::Through}};
    for (const auto& st : steps) {
        const CalStep step = st.step;
        // Every step button hands its CalStep to StepClick, which decides from the type what the
        // step measures.
        connect(st.button, &QPushButton::clicked, this,
                [this, step] { Act([this, step] { StepClick(session_, step); }); });
    }
    connect(command1_, &QPushButton::clicked, this, [this] {
        // Refresh disables this button under a step as well. This guard also covers a click that
        // arrives before the next repaint has locked it.
        if (session_.calStore.CalStepActive) return; // no plan change under a running step
        Act([this] { PlanApplyClick(session_); });
    });
    connect(appCal_, &QPushButton::clicked, this,
            [this] { Act([this] { AppCalClick(session_); }); });
    // Close goes through reject, so it obeys the same step guard as the close box.
    connect(clsCal_, &QPushButton::clicked, this, [this] { reject(); });
    connect(command2_, &QPushButton::clicked, this, [this] {
        CalibrationStore& st = session_.calStore;
        // The button shows its highlight colour while the calculator is open. TdrExit clears it
        // again when the calculator is left.
        session_.windows.Calibration.Command2Highlighted = true;
        Refresh();
        // Blocks until the calculator closes. The repaint after it shows the cleared highlight and
        // any plan the calculator wrote into this window's boxes.
        if (st.ShowModal) st.ShowModal(kTdrFreqSettings);
        Refresh();
    });
    connect(command3_, &QPushButton::clicked, this, [this] {
        // With the hook unset, Info does nothing.
        if (session_.calStore.ShowModal) session_.calStore.ShowModal(kIsoInfo);
    });
}

void CalibrationWindow::Act(const std::function<void()>& action) {
    // The repaints follow every action, even one that changed nothing, so the controls always end
    // up matching the state.
    action();
    Refresh();
    session_.host.RefreshWindows();
}

void CalibrationWindow::Refresh() {
    const CalibrationWindowState& w = session_.windows.Calibration;
    const CalibrationStore& st = session_.calStore;
    for (int i : {1, 2, 3, 4, 5, 6, 7}) {
        // Boxes 4 and 5 are included, so a loaded kit's name appears even though box 4 has no edit
        // handler.
        ShowBoxText(text_[std::size_t(i)], Q(w.Text.at(std::size_t(i))));
    }
    text_[5]->setEnabled(w.Text5Enabled);
    text_[7]->setEnabled(w.Text7Enabled);
    label1_->setText(Q(w.Label1));
    label2_->setText(Q(w.Label2));
    ShowListEntry(pntsCombo_, w.PntsCombo);
    for (int i : {1, 2, 3})
        ShowTicked(check_[std::size_t(i)], w.Check.at(std::size_t(i)) == 1);
    for (int n : {1, 2, 8})
        ShowChosen(option_[std::size_t(n)], w.UnitOption == n);
    for (int n : {3, 4, 5, 6, 7, 9})
        ShowChosen(option_[std::size_t(n)], w.CalTypeOption == n);
    ShowStepButton(session_, mCal_, w.M_Cal);
    ShowStepButton(session_, sCal_, w.S_Cal);
    ShowStepButton(session_, oCal_, w.O_Cal);
    StepButton iso = w.Iso_Cal;
    // IsoCalEnabled, not the step's own Enabled flag, decides whether Isolation can be pressed.
    iso.Enabled = w.IsoCalEnabled;
    ShowStepButton(session_, isoCal_, iso);
    ShowStepButton(session_, thruCal_, w.Thru_Cal);
    // TDR Opts is always enabled with a fixed caption; only its colour follows the state.
    ShowStepButton(session_, command2_, StepButton{"TDR Opts", true, w.Command2Highlighted});
    appCal_->setText(Q(w.App_Cal));
    progress_->setValue(w.ProgressBar1);
    const QString note = Q(DemoStepsNote(session_));
    // The text is set only when it differs, so the 100 ms repaint does not reset the label each
    // time.
    if (demoNote_->text() != note) demoNote_->setText(note);
    demoNote_->setVisible(!note.isEmpty());
    // Nothing that changes the plan or the type may run under a step.
    const bool idle = !st.CalStepActive;
    for (int n : {1, 2, 8, 3, 4, 5, 6, 7, 9})
        option_[std::size_t(n)]->setEnabled(idle);
    check_[1]->setEnabled(idle);
    check_[2]->setEnabled(idle);
    // Enhanced isolation needs both an idle window and the state's own Check3Enabled.
    check_[3]->setEnabled(idle && w.Check3Enabled);
    command1_->setEnabled(idle);
    clsCal_->setEnabled(idle);
}

void CalibrationWindow::closeEvent(QCloseEvent* event) {
    // The window is never unloaded: the close box hides it like Close.
    event->ignore();
    reject();
}

void CalibrationWindow::reject() {
    // While a step runs, the window neither closes nor runs CloseCalibration.
    if (session_.calStore.CalStepActive) return;
    CloseCalibration(session_);
    // QDialog::reject ends the exec started by ShowModal, and it is called only while the window
    // is shown.
    if (isVisible()) QDialog::reject();
}

// ---- Step windows ------------------------------------------------------------

StepWindow::StepWindow(Session& session, Kind kind, QWidget* parent)
    : QDialog(parent), session_(session), kind_(kind) {
    const struct {
        const char *name, *caption;
    } names[] = {{kMatchCal, "Load Cal"},
                 {kShortCal, "Short/Open Cal"},
                 {kOpenCal, "Open Calibration"},
                 {kThruCalForm, "Through Cal (unknown thru calibration)"}};
    // The table is indexed by int(kind), so Kind's order must stay Match, ShortOpen, Open, Thru.
    const auto& n = names[int(kind)];
    setObjectName(QString::fromLatin1(n.name));
    setWindowTitle(QString::fromLatin1(n.caption));
    setModal(true);
    auto* frame = new QGroupBox(QStringLiteral("Click to Measure"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* fl = new QVBoxLayout(frame);
    // The thru window has one measuring button and the others have two. buttons_ is indexed from
    // 1.
    const int measuring = kind == Kind::Thru ? 1 : 2;
    for (int b = 1; b <= measuring; ++b) {
        buttons_[std::size_t(b)] = MakeButton(frame, b == 1 ? "Command1" : "Command2", "");
        fl->addWidget(buttons_[std::size_t(b)]);
        connect(buttons_[std::size_t(b)], &QPushButton::clicked, this, [this, b] {
            // b, 1 or 2, tells the click function which of the window's two buttons was pressed.
            switch (kind_) {
            case Kind::Match:
                MatchCalClick(session_, b);
                break;
            case Kind::ShortOpen:
                ShortCalClick(session_, b);
                break;
            case Kind::Open:
                OpenCalClick(session_, b);
                break;
            case Kind::Thru:
                ThruCalFormMeasure(session_);
                break;
            }
            // The repaint shows the captions and colours the click wrote into the state.
            Refresh();
        });
    }
    // With only one measuring button, the thru window's Close takes the name Command2.
    auto* close = MakeButton(this, kind == Kind::Thru ? "Command2" : "Command3", "Close");
    connect(close, &QPushButton::clicked, this, [this] {
        // The three close functions may return false, which keeps the window open. The thru window
        // always closes.
        bool leave = true;
        switch (kind_) {
        case Kind::Match:
            leave = MatchCalClose(session_);
            break;
        case Kind::ShortOpen:
            leave = ShortCalClose(session_);
            break;
        case Kind::Open:
            leave = OpenCalClose(session_);
            break;
        case Kind::Thru:
            break;
        }
        if (leave) hide();
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addWidget(close);
    Refresh();
}

void StepWindow::Refresh() {
    const CalibrationWindowState& w = session_.windows.Calibration;
    if (kind_ == Kind::Thru) {
        ShowStepButton(session_, buttons_[1], w.ThruCalMeasure);
        return;
    }
    // MatchCal, ShortCal and OpenCal are arrays whose entries 1 and 2 belong to buttons 1 and 2.
    const decltype(w.MatchCal)& b = kind_ == Kind::Match       ? w.MatchCal
                                    : kind_ == Kind::ShortOpen ? w.ShortCal
                                                               : w.OpenCal;
    for (int i : {1, 2})
        ShowStepButton(session_, buttons_[std::size_t(i)], b[std::size_t(i)]);
}

TdrFreqSettingsWindow::TdrFreqSettingsWindow(Session& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName(QLatin1String(kTdrFreqSettings));
    setWindowTitle(QString::fromUtf8(WindowCaption(kTdrFreqSettings)));
    setModal(true);
    auto* frame = new QGroupBox(QStringLiteral("Select number of sweep points"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* fl = new QHBoxLayout(frame);
    static const char* const counts[] = {"", "512", "1024", "2048", "4096"};
    // The static_assert fails the build if the caption table and option_ disagree in size.
    static_assert(OneEntryPerControl<decltype(option_)>(counts));
    for (int i = 1; i < int(option_.size()); ++i) {
        option_[std::size_t(i)] = new QRadioButton(QString::fromLatin1(counts[i]), frame);
        option_[std::size_t(i)]->setObjectName(QStringLiteral("Option%1").arg(i));
        fl->addWidget(option_[std::size_t(i)]);
        OnChosen(option_[std::size_t(i)], this, [this, i] {
            // Only the chosen option is stored. TdrCalculateRange maps it to a point count later,
            // so choosing alone changes no plan.
            session_.calStore.TdrFreqSettings.PointsOption = i;
            Refresh();
        });
    }
    auto* grid = new QGridLayout;
    static const char* const labels[] = {"",
                                         "Enter start freq (MHz)",
                                         "Enter stop freq (MHz)",
                                         "Effective dielectric constant",
                                         "range, ns",
                                         "metres",
                                         "resolution, ps"};
    static_assert(OneEntryPerControl<decltype(text_)>(labels));
    for (int i = 1; i < int(text_.size()); ++i) {
        text_[std::size_t(i)] = new QLineEdit(this);
        text_[std::size_t(i)]->setObjectName(QStringLiteral("Text%1").arg(i));
        auto* label = new QLabel(QString::fromLatin1(labels[i]), this);
        NameByLabel(label, text_[std::size_t(i)]);
        grid->addWidget(label, i, 0);
        grid->addWidget(text_[std::size_t(i)], i, 1);
        // Each edit goes into the state's Text at the same index, which is what TdrCalculateRange
        // reads.
        OnTextChanged(text_[std::size_t(i)], this, [this, i](const QString& t) {
            session_.calStore.TdrFreqSettings.Text.at(std::size_t(i)) = t.toStdString();
        });
    }
    auto* calculate = MakeButton(this, "Command1", "Calculate range");
    auto* apply = MakeButton(this, "Command2", "Apply parameters to calibration window");
    auto* exit = MakeButton(this, "Command3", "Exit");
    connect(calculate, &QPushButton::clicked, this, [this] {
        TdrCalculateRange(session_);
        // The calculation rewrites the start, stop, dielectric, range, distance and resolution
        // boxes, so they are repainted from the state.
        Refresh();
    });
    // Only the calibration window's state changes here, and that window repaints when this modal
    // one returns.
    connect(apply, &QPushButton::clicked, this, [this] { TdrApplyToCalibration(session_); });
    connect(exit, &QPushButton::clicked, this, [this] { reject(); });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(grid);
    layout->addWidget(calculate);
    layout->addWidget(apply);
    layout->addWidget(exit);
    Refresh();
}

void TdrFreqSettingsWindow::Refresh() {
    const TdrFreqSettingsState& t = session_.calStore.TdrFreqSettings;
    for (int i = 1; i < int(text_.size()); ++i)
        ShowBoxText(text_[std::size_t(i)], Q(t.Text.at(std::size_t(i))));
    for (int i = 1; i < int(option_.size()); ++i)
        ShowChosen(option_[std::size_t(i)], t.PointsOption == i);
}

void TdrFreqSettingsWindow::closeEvent(QCloseEvent* event) {
    // The close box is routed through reject, so it also runs TdrExit.
    event->ignore();
    reject();
}

void TdrFreqSettingsWindow::reject() {
    // TdrExit runs on Exit and on the close box, so the TDR Opts highlight is always cleared.
    TdrExit(session_);
    if (isVisible()) QDialog::reject();
}

// A fixed text with no state, so the desktop's repaint leaves it as it is.
IsoInfoWindow::IsoInfoWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QLatin1String(kIsoInfo));
    setWindowTitle(QString::fromUtf8(WindowCaption(kIsoInfo)));
    setModal(true);
    auto* label = new QLabel(
        QStringLiteral("Enhanced isolation calibration measures the isolation (crosstalk) at each "
                       "reflection calibration step in order to determine the effect of the "
                       "impedance connected to each test port. In this way the effect can be "
                       "modelled and minimised. Enhanced isolation is generally used with low "
                       "resolution bandwidths and high test signal levels "),
        this);
    label->setObjectName(QStringLiteral("Label1"));
    label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
}

} // namespace vesk
