/*
 * Builds the signal generator utility window from a static table of frame designs and keeps its
 * controls in step with the session's FreqGen2 record. The constructor walks the table once. For
 * each frame it creates labelled edit boxes, command buttons, option radio buttons and an optional
 * plan-file check box, and files each control in an array indexed by its number from the state
 * enums. Edits write straight into the record's Text strings, while buttons, options and checks
 * pass their number to the FreqGen2 procedures through Run. Refresh reads the record back onto
 * those arrays: text, enabled state, choices, ticks, bold Stop captions and the two status panels.
 */
#include "siggen/ui/FreqGen2Window.h"

#include "core/SigGenWindowNames.h"
#include "core/ui/ControlBinding.h"
#include "core/ui/FrameFlow.h"
#include "session/Session.h"
#include "siggen/SigGenState.h"
#include "siggen/SigGenUtility.h"
#include "siggen/SigGenUtilityState.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>

namespace vesk {

using enum FreqGen2State::TextBox;
using enum FreqGen2State::OptionButton;
using enum FreqGen2State::PlanCheck;
using enum FreqGen2State::CommandButton;

namespace {

// Only the frequency-hop and phase-hop dwell boxes use this tip; the level-hop and sweep dwell
// boxes have none.
constexpr const char* kDwellTip = "Enter dwell time between 25 and 65500 us";

// One frame of the window: its boxes (number, label, unit), buttons (number,
// caption), options (number, caption) and plan-file box.
struct Box {
    // TextBox number; it makes the edit's name "Text<n>" and indexes both texts_ and the record's
    // Text array.
    int n;
    const char* label;
    const char* unit;
    // Null means no tool tip is set.
    const char* tip = nullptr;
};
// Serves both command buttons (CommandButton numbers) and option radio buttons (OptionButton
// numbers).
struct Btn {
    int n;
    const char* caption;
};
struct FrameDesign {
    const char* title;
    std::vector<Box> boxes;
    std::vector<Btn> buttons;
    std::vector<Btn> options;
    // When set, the options go into a nested group box with this title spanning the frame; when
    // null they take a row of the frame's own grid.
    const char* optionTitle = nullptr; // the options' own frame ("Trigger")
    // PlanCheck number of the frame's "Get plan from file" box; zero means the frame has none.
    int check = 0;
    const char* checkTip = nullptr;
};

const std::vector<FrameDesign>& Frames() {
    // Built on the first call as a function-local static. Its order is the order in which frames
    // enter the flow layout.
    static const std::vector<FrameDesign> frames{
        {"Frequency set",
         {{FrequencyBox, "Frequency", "MHz"}, {FrequencyStepBox, "Frequency step", "MHz"}},
         {{SetFrequencyButton, "Set frequency"},
          {FrequencyUpButton, "Up"},
          {FrequencyDownButton, "Down"}},
         {}},
        {"Phase set",
         {{PhaseBox, "Phase", "deg"}, {PhaseStepBox, "Phase step", "deg"}},
         {{SetPhaseButton, "Set phase"}, {PhaseUpButton, "Up"}, {PhaseDownButton, "Down"}},
         {}},
        {"Amplitude set",
         {{LevelBox, "Output level", "dBm"}, {LevelStepBox, "Amplitude step", "dBm"}},
         {{SetLevelButton, "Set level"}, {LevelUpButton, "Up"}, {LevelDownButton, "Down"}},
         {}},
        {"FM Modulation",
         {{DeviationBox, "Deviation", "kHz", "Enter deviation value (200kHz max)"}},
         {},
         {{FmOff, "Off"}, {Fm400Hz, "400Hz"}, {Fm1kHz, "1kHz"}}},
        {"AM Modulation",
         {{AmDepthBox, "Modulation", "(%)", "Enter modulation depth value (90% max)"}},
         {},
         {{AmOff, "Off"}, {Am400Hz, "400Hz"}, {Am1kHz, "1kHz"}}},
        {"Frequency sweep",
         {{SweepStartBox, "Start frequency", "MHz"},
          {SweepStopBox, "Stop frequency", "MHz"},
          {SweepStepBox, "Step size", "MHz"},
          {SweepDwellBox, "Dwell", "us"}},
         {{FreqSweepStartButton, "Start"}, {FreqSweepStopButton, "Stop"}},
         {{SweepFreeRun, "Free run"}, {SweepRising, "Ext +edge"}, {SweepFalling, "Ext -edge"}},
         "Trigger",
         FreqPlanFile},
        {"Level sweep",
         {{LevelSweepStartBox, "Start level", "dBm"},
          {LevelSweepStopBox, "Stop level", "dBm"},
          {LevelSweepStepBox, "Amplitude step", "dB"},
          {LevelSweepDwellBox, "Dwell", "us"}},
         {{LevelSweepStartButton, "Start"}, {LevelSweepStopButton, "Stop"}},
         {{LevelFreeRun, "Free run"}, {LevelRising, "Ext +edge"}, {LevelFalling, "Ext -edge"}},
         "Trigger",
         LevelPlanFile},
        {"Frequency hop",
         {{HopFrequency1Box, "Frequency 1", "MHz"},
          {HopFrequency2Box, "Frequency 2", "MHz"},
          {HopDwellBox, "Dwell", "us", kDwellTip}},
         {{FreqHopStartButton, "Start"}, {FreqHopStopButton, "Stop"}},
         {}},
        {"Phase hop",
         {{PhaseHopStepBox, "Phase step", "deg"},
          {PhaseHopDwellBox, "Dwell time", "us", kDwellTip}},
         {{PhaseHopStartButton, "Start"}, {PhaseHopStopButton, "Stop"}},
         {}},
        {"Level hop",
         {{HopLevel1Box, "Level 1", "dBm"},
          {HopLevel2Box, "Level 2", "dBm"},
          {LevelHopDwellBox, "Dwell time", "us"}},
         {{LevelHopStartButton, "Start"}, {LevelHopStopButton, "Stop"}},
         {}},
        {"Complex sweep",
         {},
         {{ComplexStartButton, "Start"}, {ComplexStopButton, "Stop"}},
         {},
         nullptr,
         ComplexPlanFile,
         "Click to load phase & amplitude sweep plan from file"},
    };
    return frames;
}

} // namespace

FreqGen2Window::FreqGen2Window(Session& session, QWidget* parent)
    : SigGenWindow(session, kFreqGen2, parent) {
    // Edit keeps a reference to each Text string, so the record must outlive the window's edits.
    FreqGen2State& w = session.sigGen.FreqGen2;
    // Four frames a row where the window is wide enough, fewer where not.
    auto* frames = new FrameFlowLayout(4);
    for (const FrameDesign& f : Frames()) {
        auto* frame = new QGroupBox(QString::fromUtf8(f.title), this);
        auto* inner = new QGridLayout(frame);
        int row = 0;
        for (const Box& b : f.boxes) {
            // The edit is bound to w.Text[n]. at() throws if a table number is past the record's
            // array.
            QLineEdit* edit =
                Edit(("Text" + std::to_string(b.n)).c_str(), w.Text.at(std::size_t(b.n)));
            edit->setParent(frame);
            if (b.tip) edit->setToolTip(QString::fromUtf8(b.tip));
            // Refresh dereferences every slot from 1 up, so the table must supply each TextBox
            // number in that range.
            texts_[std::size_t(b.n)] = edit;
            inner->addWidget(new QLabel(QString::fromUtf8(b.label), frame), row, 0);
            inner->addWidget(edit, row, 1);
            // Each box takes one grid row: label in column 0, edit in 1, unit in 2. Then row moves
            // on.
            inner->addWidget(new QLabel(QString::fromUtf8(b.unit), frame), row++, 2);
        }
        // Buttons go across a single row under the boxes. For example, Frequency set puts "Set
        // frequency" in column 0, "Up" in 1 and "Down" in 2.
        int column = 0;
        for (const Btn& b : f.buttons) {
            const int n = b.n;
            QPushButton* button =
                Button(("Command" + std::to_string(n)).c_str(), b.caption,
                       [this, n] { FreqGen2_Command(session_, session_.sigGen.FreqGen2, n); });
            button->setParent(frame);
            // Refresh reads the Stop buttons' slots here, so those numbers must be filled by the
            // table.
            commands_[std::size_t(n)] = button;
            inner->addWidget(button, row, column++);
        }
        // Advances unconditionally, including for frames with no buttons such as FM and AM.
        ++row;
        QWidget* optionParent = frame;
        QGridLayout* optionLayout = inner;
        int optionRow = row;
        // Only the two sweep frames give their options a titled "Trigger" group.
        if (f.optionTitle) {
            auto* trigger = new QGroupBox(QString::fromUtf8(f.optionTitle), frame);
            optionLayout = new QGridLayout(trigger);
            optionParent = trigger;
            optionRow = 0;
            // The nested group spans all three columns on its own row of the frame's grid.
            inner->addWidget(trigger, row++, 0, 1, 3);
        }
        column = 0;
        for (const Btn& o : f.options) {
            const int n = o.n;
            auto* option = new QRadioButton(QString::fromUtf8(o.caption), optionParent);
            option->setObjectName(QStringLiteral("Option%1").arg(n));
            // A choice runs the option procedure through Run with this radio button's number.
            OnChosen(option, this, [this, n] {
                Run([this, n] { FreqGen2_Option(session_, session_.sigGen.FreqGen2, n); });
            });
            options_[std::size_t(n)] = option;
            optionLayout->addWidget(option, optionRow, column++);
        }
        // Options laid out directly in the frame's grid used the current row, so row advances.
        // With a nested group, row already advanced when the group was added.
        if (!f.optionTitle && !f.options.empty()) ++row;
        // Only the frequency sweep, level sweep and complex sweep frames set a check number.
        if (f.check) {
            const int n = f.check;
            auto* check = new QCheckBox(QStringLiteral("Get plan from file"), frame);
            check->setObjectName(QStringLiteral("Check%1").arg(n));
            if (f.checkTip) check->setToolTip(QString::fromUtf8(f.checkTip));
            // The new tick state goes to the procedure together with the check's number.
            OnTicked(check, this, [this, n](bool ticked) {
                Run([this, n, ticked] {
                    FreqGen2_Check(session_, session_.sigGen.FreqGen2, n, ticked);
                });
            });
            checks_[std::size_t(n)] = check;
            inner->addWidget(check, row++, 0, 1, 3);
        }
        frames->addWidget(frame);
    }

    // The close box runs this through closeEvent, so closing asks the unload procedure rather than
    // closing directly.
    onClose = [this] { FreqGen2_QueryUnload(session_, session_.sigGen.FreqGen2); };
    // The Close button stays out of the frame table. It is parented to the window and added to the
    // flow as an item of its own.
    commands_[CloseButton] = Button("Command10", "Close", [this] {
        FreqGen2_Command(session_, session_.sigGen.FreqGen2, CloseButton);
    });
    frames->addWidget(commands_[CloseButton]);
    // Places the Close button at the bottom right of its flow cell.
    frames->setAlignment(commands_[CloseButton], Qt::AlignBottom | Qt::AlignRight);

    auto* status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("StatusBar1"));
    status->setSizeGripEnabled(false);
    panel1_ = new QLabel(status);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    panel2_ = new QLabel(status);
    panel2_->setObjectName(QStringLiteral("Panel2"));
    status->addWidget(panel1_, 1);
    status->addWidget(panel2_, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addWidget(status);
    // Fills every control from the record before the window is first shown.
    Refresh();
}

void FreqGen2Window::Refresh() {
    const FreqGen2State& w = session_.sigGen.FreqGen2;
    for (std::size_t n = 1; n < texts_.size(); ++n) {
        ShowBoxText(texts_[n], QString::fromStdString(w.Text.at(n)));
        texts_[n]->setEnabled(w.TextEnabled.at(n));
    }
    for (std::size_t n = 1; n < options_.size(); ++n)
        ShowChosen(options_[n], w.Option.at(n));
    for (std::size_t n = 1; n < checks_.size(); ++n)
        ShowTicked(checks_[n], w.Check.at(n));
    // A running list shows by its Stop button's bold caption.
    for (int n : {12, 14, 16, 18, 20, 22}) {
        QFont font = commands_[std::size_t(n)]->font();
        // at() throws if a number is past the StopBold array.
        font.setBold(w.StopBold.at(std::size_t(n)));
        commands_[std::size_t(n)]->setFont(font);
    }
    panel1_->setText(QString::fromStdString(w.Panel1));
    panel2_->setText(QString::fromStdString(w.Panel2));
}

} // namespace vesk
