#pragma once

#include "core/ControlArray.h"
#include "core/ProcedureRunner.h"
#include "graph/GraphInputState.h"
#include "graph/GraphInteraction.h"

#include <QDialog>

#include <array>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vesk {

// "AdjMarkers" ("Trace Markers"): the markers of the pane whose marker number
// was right-clicked, one row each: the frequency (MHz, or the time in ns on a
// time-domain pane), "Fix"/"UnFix" and
// the trace followed. Shown modeless; its controls show the session's record.
class AdjMarkersWindow : public QDialog, public ProcedureRunner {
    Q_OBJECT

public:
    AdjMarkersWindow(Session& session, GraphDialogs& dialogs, QWidget* parent = nullptr);
    // Shows the record.
    void Refresh() override;

    QLineEdit* MkVal(int row) const { return val_[std::size_t(row)]; }
    QPushButton* FixMk(int row) const { return fix_[std::size_t(row)]; }
    QPushButton* MkTrace(int row) const { return trace_[std::size_t(row)]; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Session& session_;
    GraphDialogs& dialogs_;
    QLabel* heading_ = nullptr; // "Freq (MHz)", or "Time (ns)" on a time-domain pane
    ControlsOf<QLineEdit, decltype(AdjMarkersState::MkVal)> val_{};
    ControlsOf<QPushButton, decltype(AdjMarkersState::FixMkCaption)> fix_{};
    ControlsOf<QPushButton, decltype(AdjMarkersState::MkTraceCaption)> trace_{};
};

} // namespace vesk
