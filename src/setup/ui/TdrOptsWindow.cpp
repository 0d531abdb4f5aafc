/*
 * Builds the time-domain options dialog: numbered radio options in three frames for range,
 * termination and window, and four text boxes. Each option stores its number in one of three
 * record fields, chosen by the option's number, so one option per group shows selected at a time.
 * Refresh marks any option whose number equals any of the three fields. The T1 and T2 boxes go
 * through TdrTimeText_Change, while the other boxes bind straight to the record's Text. Apply runs
 * ApplyTdrOpts and Close Window runs CloseButton, both through Run.
 */
#include "setup/ui/TdrOptsWindow.h"

#include "core/SetupWindowNames.h"
#include "core/records/WindowState.h"
#include "core/ui/ControlBinding.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/TdrOpts.h"
#include "setup/ui/SetupWidgets.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vesk {

TdrOptsWindow::TdrOptsWindow(SetupContext& context, QWidget* parent)
    : SetupWindow(context, kTdrOpts, parent) {
    TdrOptsState& w = S().windows.TDR_Opts;
    struct OptionSpec {
        int number;
        const char* caption;
        const char* tip;
    };
    auto makeOption = [this](QWidget* frame, QLayout* layout, const OptionSpec& o) {
        const QByteArray name = QByteArray("Option") + QByteArray::number(o.number);
        auto* option = NamedOption(frame, name.constData(), QString::fromLatin1(o.caption),
                                   QString::fromLatin1(o.tip));
        option_[std::size_t(o.number)] = option;
        layout->addWidget(option);
        OnChosen(option, this, [this, n = o.number] {
            TdrOptsState& st = S().windows.TDR_Opts;
            // Groups are told apart only by number. Any n up to KaiserOption is a window choice,
            // then up to EnterRangeOption a range choice, and anything above is termination. The
            // numbers passed to makeOption below must stay inside those bounds.
            if (n <= TdrOptsState::KaiserOption)
                st.WindowOption = n;
            else if (n <= TdrOptsState::EnterRangeOption)
                st.RangeOption = n;
            else
                st.TerminationOption = n;
            // Refreshing after the store clears the group's other options, since the field now
            // holds only the new number.
            Refresh();
        });
    };
    auto makeText = [this, &w](QWidget* frame, int n, const char* tip) {
        const QByteArray name = QByteArray("Text") + QByteArray::number(n);
        auto* box = NamedText(frame, name.constData(), QString::fromLatin1(tip));
        text_[std::size_t(n)] = box;
        // T1 and T2 go through a procedure instead of a plain binding, and Refresh then shows
        // whatever it wrote to the record.
        if (n <= 2)
            OnTextChanged(box, this, [this, n](const QString& t) {
                TdrTimeText_Change(S(), n, t.toStdString());
                Refresh();
            });
        else
            BindText(box, w.Text.at(std::size_t(n)));
        return box;
    };

    auto* range = NamedFrame(this, "Frame1", QStringLiteral("X-Axis Range"));
    auto* rangeLayout = new QFormLayout(range);
    // Option numbers are not in frame order: range uses 4 and 5, termination 6 to 9, window 1 to
    // 3. Each number decides the field it is stored in.
    makeOption(range, rangeLayout, {4, "Full", ""});
    makeOption(range, rangeLayout, {5, "Enter T1, T2", ""});
    rangeLayout->addRow(QStringLiteral("T1 (ns)"), makeText(range, 1, ""));
    rangeLayout->addRow(QStringLiteral("T2 (ns)"), makeText(range, 2, ""));

    auto* term = NamedFrame(this, "Frame2", QStringLiteral("dc Termination"));
    auto* termLayout = new QVBoxLayout(term);
    makeOption(term, termLayout, {6, "Auto", "Check to select automatic selection (typical)"});
    makeOption(term, termLayout, {7, "Open circuit", "Check if termination is open circuit"});
    makeOption(term, termLayout, {8, "Short circuit", "Check if termination is short circuit"});
    makeOption(term, termLayout,
               {9, "Resitive", "Check if termination is resistive (enter value below)"});
    termLayout->addWidget(makeText(term, 3, "Resistive termination value"));

    auto* window = NamedFrame(this, "Frame3", QStringLiteral("Window Function"));
    auto* windowLayout = new QFormLayout(window);
    makeOption(
        window, windowLayout,
        {1, "Rectangular", "Check to apply Rectangular window filtering to time domain data"});
    makeOption(window, windowLayout,
               {2, "Hanning", "Check to apply Hanning window filtering to time domain data"});
    makeOption(
        window, windowLayout,
        {3, "Kaiser Bessel", "Check to apply Kaiser Bessel window filtering to time domain data"});
    windowLayout->addRow(QStringLiteral("Order"),
                         makeText(window, 4, "Kaiser Bessel window order"));

    auto* apply = NamedButton(this, "Command1", QStringLiteral("Apply"));
    // Enter presses Apply, the default button.
    apply->setDefault(true);
    connect(apply, &QPushButton::clicked, this, [this] { Run([this] { ApplyTdrOpts(S()); }); });
    auto* close = NamedButton(this, "Command2", QStringLiteral("Close Window"));
    // The Close Window button runs CloseButton, the same action as Esc, while the close box runs
    // CloseBox. The two differ only in the flag they pass to CloseTdrOpts.
    connect(close, &QPushButton::clicked, this, [this] { Run([this] { CloseButton(); }); });

    auto* frames = new QHBoxLayout;
    frames->addWidget(range);
    frames->addWidget(term);
    frames->addWidget(window);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(apply);
    buttons->addWidget(close);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(frames);
    outer->addLayout(buttons);
    Refresh();
}

void TdrOptsWindow::Refresh() {
    const TdrOptsState& w = S().windows.TDR_Opts;
    // Since each group stores its own field, up to three options show selected at once.
    for (int n = 1; n <= TdrOptsState::kOptions; ++n)
        ShowOption(option_[std::size_t(n)],
                   n == w.WindowOption || n == w.RangeOption || n == w.TerminationOption);
    for (int n = 1; n < int(text_.size()); ++n)
        ShowText(text_[std::size_t(n)], w.Text.at(std::size_t(n)));
}

void TdrOptsWindow::CloseBox() {
    CloseTdrOpts(S(), true);
}

void TdrOptsWindow::CloseButton() {
    CloseTdrOpts(S(), false);
}

} // namespace vesk
