#pragma once

// The amplifier-test windows: "P1dBForm" ("P1dB Utility") and "AMtoPM" ("AM
// to PM Utility"), each with its plot ("NTGraph1") drawn with Qt Charts.
// Both are shown modally; Close hides them, the title bar's close box
// unloads them (their next showing loads them again).

#include "core/ControlArray.h"
#include "core/ProcedureRunner.h"
#include "core/records/AmpTestState.h"

#include <QDialog>

#include <array>
#include <functional>
#include <string>
#include <type_traits>

class QChartView;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QProgressBar;
class QPushButton;

namespace vesk {

struct Session;

// The text boxes Text1 .. Text7 of both windows, numbered as their records'
// (each record names its own boxes; the shared view walks them by number).
using AmpTestTexts = decltype(P1dBState::Text.values);
static_assert(std::is_same_v<AmpTestTexts, decltype(AmToPmState::Text.values)>);

// Shows a plot record: axis captions and ranges, one line per record line,
// a legend of their names when the record asks for one.
void ShowAmpPlot(QChartView* view, const AmpPlot& plot);

// What both windows share: the text boxes that write their record, the
// plot, and printing a capture of the window.
class AmpTestWindow : public QDialog, public ProcedureRunner {
    Q_OBJECT

public:
    // Printing goes to this printer without a dialog (null: the printer dialog).
    void SetPrinter(QPrinter* printer) { printer_ = printer; }
    QChartView* Plot() const { return plot_; }

protected:
    AmpTestWindow(Session& session, std::string name, QWidget* parent);
    // A text box Text<n> bound to entry n of the record's texts.
    QLineEdit* TextBox(int n, AmpTestTexts& texts, const char* tip = nullptr);
    QPushButton* Button(const char* caption, const char* name, const char* tip);
    // Runs a procedure with the hourglass, as Run does.
    template <class F> void Busy(F&& f);
    void Print();
    void reject() override; // Esc: the Close button
    void closeEvent(QCloseEvent* event) override;
    virtual void CloseClick() = 0;
    virtual void Unload() = 0;
    void Refresh() override = 0;

    Session& session_;
    std::string name_;
    QChartView* plot_ = nullptr;
    QPrinter* printer_ = nullptr;
    ControlsOf<QLineEdit, AmpTestTexts> text_{};
};

// Beside the P1dB and gain boxes while either holds the -99.00 that stands
// for no result.
inline constexpr char kNoResultNote[] =
    "-99.00 means no result: no test has run yet, or the test found none.";

class P1dBWindow final : public AmpTestWindow {
    Q_OBJECT

public:
    explicit P1dBWindow(Session& session, QWidget* parent = nullptr);
    // Loads the window when it is not loaded, then shows the record.
    void Open();
    void Refresh() override;

private:
    void CloseClick() override;
    void Unload() override;

    ControlsOf<QCheckBox, decltype(P1dBState::Check)> check_{};
    QPushButton* command5_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* resultNote_ = nullptr;
};

class AmToPmWindow final : public AmpTestWindow {
    Q_OBJECT

public:
    explicit AmToPmWindow(Session& session, QWidget* parent = nullptr);
    void Open();
    void Refresh() override;

private:
    void CloseClick() override;
    void Unload() override;

    QPushButton* command5_ = nullptr;
};

} // namespace vesk
