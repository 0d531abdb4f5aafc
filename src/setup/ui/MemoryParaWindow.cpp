/*
 * Builds the memory set-up dialog: three frames of radio buttons for display channel, math
 * function and trace hold, plus Store Data, Erase All and Close Window buttons. Choosing a channel
 * only writes the window record and redraws. The math, hold, store, erase and close actions go
 * through Run to the set-up procedures, which work on the session. Refresh takes the channel and
 * math choices from the window record but the three hold states from the display settings, so the
 * hold buttons follow whatever procedure set those flags. The constructor ends with Refresh so the
 * controls start from the records.
 */
#include "setup/ui/MemoryParaWindow.h"

#include "core/SetupWindowNames.h"
#include "core/records/DisplayState.h"
#include "core/ui/ControlBinding.h"
#include "session/Session.h"
#include "session/WindowStates.h"
#include "setup/MemoryPara.h"
#include "setup/SetupState.h"
#include "setup/ui/SetupWidgets.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vesk {

MemoryParaWindow::MemoryParaWindow(SetupContext& context, QWidget* parent)
    : SetupWindow(context, kMemoryPara, parent) {
    auto* channelFrame = NamedFrame(this, "Frame1", QStringLiteral("Channel"));
    auto* channelRow = new QVBoxLayout(channelFrame);
    // Options run from 1 to kChannelOptions and the last number is the "All" option. For example,
    // with five options, 1 to 4 are named MCH1Select to MCH4Select with captions CH1 to CH4, and 5
    // is MAllSelect.
    for (int c = 1; c <= MemoryParaState::kChannelOptions; ++c) {
        const bool all = c == MemoryParaState::kChannelOptions;
        const QByteArray name =
            all ? QByteArray("MAllSelect") : QByteArray("MCH") + QByteArray::number(c) + "Select";
        auto* option =
            NamedOption(channelFrame, name.constData(),
                        all ? QStringLiteral("All") : QStringLiteral("CH%1").arg(c),
                        all ? QStringLiteral("Check to select all display channels")
                            : QStringLiteral("Check to select display channel %1").arg(c));
        // A channel choice calls no procedure and is not run through Run. It only stores the
        // option number that Refresh compares against, then redraws this window.
        OnChosen(option, this, [this, c] {
            S().windows.MemoryPara.ChannelOption = c;
            Refresh();
        });
        // channel_ is indexed by the same 1-based number that goes into ChannelOption, so Refresh
        // can match control and record by index.
        channel_[std::size_t(c)] = option;
        channelRow->addWidget(option);
    }

    auto* mathFrame = NamedFrame(this, "Frame2", QStringLiteral("Math"));
    auto* mathRow = new QVBoxLayout(mathFrame);
    const char* mathNames[] = {"PlusSelect", "SubtractSelect", "DivideSelect"};
    const char* mathCaptions[] = {"Data + Memory", "Data - Memory", "Data / Memory"};
    const char* mathTips[] = {"Check to set math function to vector addition",
                              "Check to set math function to vector subtraction",
                              "Check to set math function to vector division"};
    // The three tables must each hold kMathOptions entries. Adding a math option without its name,
    // caption and tip fails to compile instead of reading past an array.
    static_assert(std::size(mathNames) == MemoryParaState::kMathOptions &&
                  std::size(mathCaptions) == MemoryParaState::kMathOptions &&
                  std::size(mathTips) == MemoryParaState::kMathOptions);
    // Math options are numbered from 1, so the tables are read at i - 1 while math_ and
    // MemoryMath_Click take i itself. For example, i = 2 builds SubtractSelect and passes 2 to the
    // procedure.
    for (int i = 1; i <= MemoryParaState::kMathOptions; ++i) {
        auto* option =
            NamedOption(mathFrame, mathNames[i - 1], QString::fromLatin1(mathCaptions[i - 1]),
                        QString::fromLatin1(mathTips[i - 1]));
        OnChosen(option, this, [this, i] { Run([this, i] { MemoryMath_Click(S(), i); }); });
        math_[std::size_t(i)] = option;
        mathRow->addWidget(option);
    }

    auto* holdFrame = NamedFrame(this, "Frame3", QStringLiteral("Trace Hold"));
    auto* holdRow = new QVBoxLayout(holdFrame);
    const char* holdNames[] = {"Holdoff", "Holdmax", "Holdmin"};
    const char* holdCaptions[] = {"Off", "Max ", "Min"};
    const char* holdTips[] = {"Check to disable memory trace hold",
                              "Check to hold memory trace at peak values",
                              "Check to hold memory trace at minimum values"};
    // The hold count comes from the size of hold_ itself, and the static_assert makes the name,
    // caption and tip tables match it.
    constexpr std::size_t kHolds = std::tuple_size_v<decltype(hold_)>;
    static_assert(std::size(holdNames) == kHolds && std::size(holdCaptions) == kHolds &&
                  std::size(holdTips) == kHolds);
    // Hold options are indexed from 0, unlike channel and math. SelectHold receives 0 for Off, 1
    // for Max and 2 for Min, the order Refresh uses for Holdoff, Holdmax and Holdmin.
    for (int i = 0; i < int(kHolds); ++i) {
        auto* option = NamedOption(holdFrame, holdNames[i], QString::fromLatin1(holdCaptions[i]),
                                   QString::fromLatin1(holdTips[i]));
        OnChosen(option, this, [this, i] { Run([this, i] { SelectHold(S(), i); }); });
        hold_[std::size_t(i)] = option;
        holdRow->addWidget(option);
    }

    auto* store = NamedButton(this, "StoreData", QStringLiteral("Store Data"),
                              QStringLiteral("Click to store data to memory"));
    // As the default button, Store Data is the one Enter presses in the dialog.
    store->setDefault(true);
    connect(store, &QPushButton::clicked, this, [this] { Run([this] { StoreData(S()); }); });
    auto* erase = NamedButton(this, "Command2", QStringLiteral("Erase All"),
                              QStringLiteral("Erase all memory"));
    connect(erase, &QPushButton::clicked, this, [this] {
        Run([this] {
            EraseAllMemory(S());
            // The main window's display buttons are updated only when the context supplies that
            // hook, so a context without it never calls an empty function.
            if (Context().updateDisplayButtons) Context().updateDisplayButtons();
        });
    });
    auto* close = NamedButton(this, "Command1", QStringLiteral("Close Window"));
    connect(close, &QPushButton::clicked, this, [this] { Run([this] { CloseBox(); }); });

    auto* frames = new QHBoxLayout;
    frames->addWidget(channelFrame);
    frames->addWidget(mathFrame);
    frames->addWidget(holdFrame);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(store);
    buttons->addWidget(erase);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(frames);
    outer->addLayout(buttons);
    Refresh();
}

void MemoryParaWindow::Refresh() {
    // Two records feed the controls: the window state holds the chosen channel and math numbers,
    // the display settings hold the hold flags.
    const MemoryParaState& w = S().windows.MemoryPara;
    const DisplaySettings& d = S().display;
    for (int c = 1; c <= MemoryParaState::kChannelOptions; ++c)
        ShowOption(channel_[std::size_t(c)], w.ChannelOption == c);
    for (int i = 1; i <= MemoryParaState::kMathOptions; ++i)
        ShowOption(math_[std::size_t(i)], w.MathOption == i);
    // Each hold button follows its own display flag rather than one stored index.
    ShowOption(hold_[0], d.Holdoff);
    ShowOption(hold_[1], d.Holdmax);
    ShowOption(hold_[2], d.Holdmin);
}

void MemoryParaWindow::CloseBox() {
    CloseMemoryPara(S());
}

} // namespace vesk
