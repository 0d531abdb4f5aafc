/*
 * Builds the limit-line set-up dialog: Alarm and Enable Limits checks, an Apply and Close button,
 * and a tab for each of channels 1 to 4. Each tab holds a Show Limits check, an Apply button and
 * six segments of four text boxes. The text boxes write straight into the window record's Text
 * array, and Alarm and Enable into its Check array. Show Limits and the Apply buttons run set-up
 * procedures through Run. Controls are stored in text_ and check_ at their box numbers, so Refresh
 * shows every control that exists from the record entry with the same number.
 */
#include "setup/ui/NewLimitsSetWindow.h"

#include "core/SetupWindowNames.h"
#include "core/records/WindowState.h"
#include "core/ui/ControlBinding.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/NewLimitsSet.h"
#include "setup/ui/SetupWidgets.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vesk {

NewLimitsSetWindow::NewLimitsSetWindow(SetupContext& context, QWidget* parent)
    : SetupWindow(context, kNewLimitsSet, parent) {
    NewLimitsSetState& w = S().windows.NewLimitsSet;
    auto* alarm = NamedCheck(this, "Check38", QStringLiteral("Alarm"));
    auto* enable = NamedCheck(this, "Check37", QStringLiteral("Enable Limits"));
    check_[38] = alarm;
    check_[37] = enable;
    // Alarm and Enable only store 1 or 0 at check numbers 37 and 38, and no procedure runs when
    // they change.
    for (int box : {37, 38})
        OnTicked(check_[std::size_t(box)], this, [this, box](bool on) {
            S().windows.NewLimitsSet.Check.at(std::size_t(box)) = on ? 1 : 0;
        });
    auto* applyClose = NamedButton(this, "Command1", QStringLiteral("Apply and Close"));
    connect(applyClose, &QPushButton::clicked, this,
            [this] { Run([this] { ApplyAndCloseLimits(S()); }); });

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(QStringLiteral("SSTab1"));
    // kApply is indexed by channel from 1, so its entry 0 is never read. Channel 3's Apply button,
    // for example, is named Command6.
    static const std::array<const char*, 5> kApply{"", "Command2", "Command3", "Command6",
                                                   "Command8"};
    for (int c = 1; c <= 4; ++c) {
        // One background element per page, as the colour scheme expects.
        auto* page = new QWidget(tabs_);
        page->setObjectName(QStringLiteral("SSBCCntrl%1").arg(c - 1));
        page->setAutoFillBackground(true);
        auto* pageLayout = new QVBoxLayout(page);
        // kLimitShowBox turns the channel into its Show Limits check number, which both names the
        // control and places it in check_.
        const int showBox = kLimitShowBox[std::size_t(c)];
        auto* show =
            NamedCheck(page, (QByteArray("Check") + QByteArray::number(showBox)).constData(),
                       QStringLiteral("Show Limits"));
        check_[std::size_t(showBox)] = show;
        // LimitShow_Click receives the channel number, not the check box number.
        OnTicked(show, this, [this, c](bool on) {
            Run([this, c, on] { LimitShow_Click(S(), c, on ? 1 : 0); });
        });
        auto* apply = NamedButton(page, kApply[std::size_t(c)], QStringLiteral("Apply"));
        connect(apply, &QPushButton::clicked, this,
                [this, c] { Run([this, c] { ApplyLimitChannel(S(), c); }); });
        auto* top = new QHBoxLayout;
        top->addWidget(show);
        top->addStretch();
        top->addWidget(apply);
        pageLayout->addLayout(top);
        auto* segments = new QGridLayout;
        // The six segments fill a grid three columns wide. Segment n goes to row (n - 1) / 3 and
        // column (n - 1) % 3, so segment 4 starts the second row at column 0.
        for (int n = 1; n <= 6; ++n) {
            const QString caption = c == 1 && n == 2 ? QStringLiteral("Segment 2 ")
                                                     : QStringLiteral("Segment %1").arg(n);
            auto* frame = new QGroupBox(caption, page);
            auto* form = new QFormLayout(frame);
            static const char* const kLabels[] = {"Start Freq (MHz)", "Stop Freq (MHz)",
                                                  "Upper Limit", "Lower Limit"};
            for (int k = 0; k < 4; ++k) {
                // Each segment takes four consecutive box numbers after the channel's base: start,
                // stop, upper, lower. For a base b, segment 1's start is b + 1 and segment 2's
                // lower limit (n = 2, k = 3) is b + 4*2 - 3 + 3 = b + 8.
                const int box = kLimitTextBase[std::size_t(c)] + 4 * n - 3 + k;
                auto* text =
                    NamedText(frame, (QByteArray("Text") + QByteArray::number(box)).constData());
                // The box writes into this record entry through a reference it keeps, so the entry
                // must stay at the same address for as long as the box exists.
                BindText(text, w.Text[std::size_t(box)]);
                // Apply leaves out a segment that starts at 0, the boxes'
                // first text, without a word.
                if (k == 0)
                    text->setToolTip(
                        QStringLiteral("The segment is used only when its start is above 0 MHz"));
                text_[std::size_t(box)] = text;
                form->addRow(QString::fromLatin1(kLabels[k]), text);
            }
            segments->addWidget(frame, (n - 1) / 3, (n - 1) % 3);
        }
        pageLayout->addLayout(segments);
        tabs_->addTab(page, QStringLiteral("Channel %1").arg(c));
    }

    auto* top = new QHBoxLayout;
    top->addWidget(alarm);
    top->addWidget(enable);
    top->addStretch();
    top->addWidget(applyClose);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(top);
    outer->addWidget(tabs_);
    Refresh();
}

void NewLimitsSetWindow::Refresh() {
    const NewLimitsSetState& w = S().windows.NewLimitsSet;
    // Slot 0 and any number without a control stay null and are skipped, so record entries with no
    // box are never shown.
    for (std::size_t i = 1; i < text_.size(); ++i)
        if (text_[i]) ShowText(text_[i], w.Text[i]);
    for (std::size_t i = 1; i < check_.size(); ++i)
        if (check_[i]) ShowCheck(check_[i], w.Check.at(i));
}

void NewLimitsSetWindow::CloseBox() {
    CloseNewLimitsSet(S());
}

} // namespace vesk
