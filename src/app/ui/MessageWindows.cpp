/*
 * Builds three small windows. The first is a tool window that stays on top and shows a caption and
 * one centred line of text. The second is a tool window with a label and a progress bar. The third
 * is a modal chooser that shows the session's DemoSelectState record. Its options write the choice
 * into the record and then Sync redraws every option from it, so the record holds which one is
 * ticked. Its button hands the choice to DemoSelectCommand1Click on the session.
 */
#include "app/ui/MessageWindows.h"

#include "core/WindowNames.h"
#include "core/WindowTable.h"
#include "core/ui/ControlBinding.h"
#include "core/ui/LinedUp.h"
#include "instrument/Demo.h"
#include "instrument/DemoState.h"
#include "session/Session.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vesk {

MessageWindow::MessageWindow(const QString& objectName, const QString& caption, const QString& text,
                             QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName(objectName);
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(this);
    frame->setObjectName("Frame1");
    auto* inner = new QVBoxLayout(frame);
    auto* label = new QLabel(text, frame);
    label->setObjectName("Label1");
    label->setAlignment(Qt::AlignCenter);
    inner->addWidget(label);
    layout->addWidget(frame);
    resize(300, 90);
}

EepromDataWindow::EepromDataWindow(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(kEepromData);
    setWindowTitle(QString::fromUtf8(WindowCaption(kEepromData)));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel("Loading factory data", this);
    label->setObjectName("Label1");
    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar1");
    bar_->setRange(0, 100);
    bar_->setValue(0);
    layout->addWidget(label);
    layout->addWidget(bar_);
    resize(320, 90);
}

void EepromDataWindow::SetProgress(int value, int max) {
    // The range is set before the value because QProgressBar ignores a value outside its current
    // range, so a value above the old maximum would be lost. A max of 0 with value 0 makes Qt show
    // its busy indicator instead of a percentage.
    bar_->setRange(0, max);
    bar_->setValue(value);
}

DemoSelectWindow::DemoSelectWindow(Session& session, QWidget* parent)
    : QDialog(parent), session_(session) {
    setObjectName(kDemoSelect);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(this);
    frame->setObjectName("Frame1");
    QFont bold = frame->font();
    bold.setBold(true);
    frame->setFont(bold);
    auto* inner = new QVBoxLayout(frame);
    // The loops index OptionCaption, OptionValue and options_ with the same i, so the three arrays
    // must have the same size.
    static_assert(std::tuple_size_v<decltype(DemoSelectState::OptionCaption)> ==
                  std::tuple_size_v<decltype(options_)>);
    // Slot 0 of options_ stays null, so the options are Option1 onward and every loop here starts
    // at 1.
    for (int i = 1; i < int(options_.size()); ++i) {
        auto* option = new LinedUpOption(frame);
        option->setObjectName(QString("Option%1").arg(i));
        // The options would otherwise inherit the frame's bold font, so only the frame's title is
        // bold.
        option->setFont(font());
        inner->addWidget(option);
        OnChosen(option, this, [this, i] {
            DemoSelectSetOption(session_.demoSelect, i);
            Sync();
        });
        options_[std::size_t(i)] = option;
    }
    command1_ = new QPushButton(this);
    command1_->setObjectName("Command1");
    layout->addWidget(frame);
    layout->addWidget(command1_);
    connect(command1_, &QPushButton::clicked, this, [this] {
        DemoSelectCommand1Click(session_); // hides the window through the host
    });
    // Until this first Sync the options and the button have no text.
    Sync();
}

void DemoSelectWindow::Sync() {
    const DemoSelectState& w = session_.demoSelect;
    setWindowTitle(QString::fromStdString(w.Caption));
    // The box is found by the object name the constructor gave it, so the two names must stay the
    // same.
    findChild<QGroupBox*>("Frame1")->setTitle(QString::fromStdString(w.Frame1Caption));
    for (std::size_t i = 1; i < options_.size(); ++i) {
        options_[i]->setText(QString::fromStdString(w.OptionCaption[i]));
        ShowChosen(options_[i], w.OptionValue[i]);
    }
    command1_->setText(QString::fromStdString(w.Command1Caption));
}

void DemoSelectWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Else the first choice has it: Up would do nothing and Space would
    // pick it over the one ticked.
    for (std::size_t i = 1; i < options_.size(); ++i)
        if (options_[i]->isChecked()) options_[i]->setFocus(Qt::OtherFocusReason);
}

} // namespace vesk
