/*
 * Builds the non-modal "Adjust Markers" dialog and keeps it in step with the session's
 * AdjMarkersState record. The dialog has eight marker rows, and each row holds a value box, a Fix
 * button and a trace button. Text typed into a box is written straight into the record, so the
 * procedures read it without asking the widgets. Button clicks run the AdjMarkers_ procedures
 * through the ProcedureRunner's Run. Those procedures change the record, and Refresh copies its
 * heading, texts, captions and enabled flags back onto the widgets.
 */
#include "graph/ui/AdjMarkersWindow.h"
#include "core/ui/ControlBinding.h"
#include "graph/GraphInputState.h"
#include "session/WindowStates.h"

#include "core/GraphWindowNames.h"
#include "core/WindowTable.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

AdjMarkersWindow::AdjMarkersWindow(Session& session, GraphDialogs& dialogs, QWidget* parent)
    : QDialog(parent), ProcedureRunner(session.host), session_(session), dialogs_(dialogs) {
    setObjectName(QLatin1String(kAdjMarkers));
    setWindowTitle(QString::fromUtf8(WindowCaption(kAdjMarkers)));
    setModal(false);

    auto* frame = new QGroupBox(QStringLiteral("Adjust Markers"), this);
    frame->setObjectName(QStringLiteral("MarkFreq"));
    auto* grid = new QGridLayout(frame);
    struct Heading {
        const char* name;
        const char* caption;
        int column;
    };
    for (const Heading& h : {Heading{"Label7", "Freq (MHz)", 1}, Heading{"Label5", "Mode", 2},
                             Heading{"Label6", "Trace", 3}}) {
        auto* label = new QLabel(QString::fromLatin1(h.caption), frame);
        label->setObjectName(QString::fromLatin1(h.name));
        grid->addWidget(label, 0, h.column);
        // The column-1 label is kept so that Refresh can replace its caption with the record's
        // ValHeading. Refresh dereferences it, so this heading must stay in the list.
        if (h.column == 1) heading_ = label;
    }
    // The row labels' names and captions, "Marler 8" included, as the
    // window has always shown them.
    static const char* const kRowLabels[] = {"Label1", "Label2", "Label3",  "Label4",
                                             "Label8", "Label9", "Label10", "Label11"};
    static const char* const kRowCaptions[] = {"Marker 1", "Marker 2", "Marker 3", "Marker 4",
                                               "Marker 5", "Marker 6", "Marker 7", "Marler 8"};
    // Rows 1 .. 8 of the record's arrays (element 0 unused).
    constexpr int kRows = int(std::tuple_size_v<decltype(val_)>) - 1;
    // Every per-row table must match the row count taken from val_. A nine-element val_ gives
    // eight rows, so fix_ and trace_ need nine elements and the label tables need eight.
    static_assert(std::size(kRowLabels) == kRows && std::size(kRowCaptions) == kRows &&
                  std::tuple_size_v<decltype(fix_)> == kRows + 1 &&
                  std::tuple_size_v<decltype(trace_)> == kRows + 1);
    for (int row = 1; row <= kRows; ++row) {
        auto* label = new QLabel(QString::fromLatin1(kRowCaptions[row - 1]), frame);
        label->setObjectName(QString::fromLatin1(kRowLabels[row - 1]));
        grid->addWidget(label, row, 0);
        auto* val = new QLineEdit(frame);
        val->setObjectName(QStringLiteral("Mk%1Val").arg(row));
        // The row is captured by value so that each box writes its own MkVal element. For example,
        // the fifth box writes MkVal[5], the element that Refresh later reads back into that same
        // box.
        OnTextChanged(val, this, [this, row](const QString& text) {
            session_.windows.AdjMarkers.MkVal[std::size_t(row)] = text.toStdString();
        });
        auto* fix = new QPushButton(QStringLiteral("Fix"), frame);
        fix->setObjectName(QStringLiteral("FixMk%1").arg(row));
        // The button starts disabled, and Refresh then sets it from FixMkEnabled for its row.
        fix->setEnabled(false);
        connect(fix, &QPushButton::clicked, this,
                [this] { Run([this] { AdjMarkers_FixClick(session_); }); });
        auto* trace = new QPushButton(QStringLiteral("Memory"), frame);
        trace->setObjectName(QStringLiteral("Mk%1Trace").arg(row));
        // Only the first four rows get tooltips.
        if (row <= 4) {
            fix->setToolTip(QStringLiteral("Click to fix marker"));
            trace->setToolTip(QStringLiteral("Click to move marker between memory and live trace"));
        }
        connect(trace, &QPushButton::clicked, this,
                [this, row] { Run([this, row] { AdjMarkers_TraceClick(session_, row); }); });
        val_[std::size_t(row)] = val;
        fix_[std::size_t(row)] = fix;
        trace_[std::size_t(row)] = trace;
        grid->addWidget(val, row, 1);
        grid->addWidget(fix, row, 2);
        grid->addWidget(trace, row, 3);
    }

    auto* apply = new QPushButton(QStringLiteral("Apply Freq"), this);
    apply->setObjectName(QStringLiteral("Command2"));
    apply->setToolTip(QStringLiteral("Click to move marker to set frequency"));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("Command1"));
    close->setToolTip(QStringLiteral("Click to exit"));
    connect(apply, &QPushButton::clicked, this,
            [this] { Run([this] { AdjMarkers_ApplyFreqClick(session_); }); });
    connect(close, &QPushButton::clicked, this,
            [this] { Run([this] { AdjMarkers_CloseClick(session_, dialogs_); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(apply);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(frame);
    layout->addLayout(buttons);
    // Refresh is called last because it reads heading_ and every row's widgets, all of which must
    // exist by then.
    Refresh();
}

void AdjMarkersWindow::Refresh() {
    const AdjMarkersState& w = session_.windows.AdjMarkers;
    heading_->setText(QString::fromStdString(w.ValHeading));
    // The loop starts at 1 because element 0 of each array is unused. It runs through the last
    // element, matching the rows built in the constructor.
    for (std::size_t row = 1; row < val_.size(); ++row) {
        ShowBoxText(val_[row], QString::fromStdString(w.MkVal[row]));
        val_[row]->setEnabled(w.MkValEnabled[row]);
        fix_[row]->setText(QString::fromStdString(w.FixMkCaption[row]));
        fix_[row]->setEnabled(w.FixMkEnabled[row]);
        trace_[row]->setText(QString::fromStdString(w.MkTraceCaption[row]));
        trace_[row]->setEnabled(w.MkTraceEnabled[row]);
    }
}

void AdjMarkersWindow::closeEvent(QCloseEvent* event) {
    // The close box only closes the window: the adjusted pane stays
    // selected and the graph is not redrawn ("Close" does both); the next
    // right click on a marker shows the window again.
    event->accept();
}

} // namespace vesk
