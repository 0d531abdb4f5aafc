#pragma once

#include "core/ProcedureRunner.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace vesk {

struct Session;

// "CompareDataForm" ("Compare data"): the two uncertainty files, the heading,
// Compare, the result pages and Save results. Shown modeless; "Close" hides
// it, the title bar's close box unloads it (its next showing loads it again).
class CompareDataWindow : public QDialog, public ProcedureRunner {
    Q_OBJECT

public:
    explicit CompareDataWindow(Session& session, QWidget* parent = nullptr);
    // Runs the window's load when it is not loaded, shows the record and the window.
    void Open();
    void Refresh() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Session& session_;
    QPushButton* command1_ = nullptr;
    QPushButton* command2_ = nullptr;
    QPushButton* command5_ = nullptr;
    QPushButton* command7_ = nullptr;
    QCheckBox* check1_ = nullptr;
    QLabel *instFile_ = nullptr, *refFile_ = nullptr;
    QPlainTextEdit* text1_ = nullptr;
    QPlainTextEdit* text2_ = nullptr;
};

} // namespace vesk
