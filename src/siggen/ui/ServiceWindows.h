#pragma once

// The signal generator and the service windows on the desktop: each a
// QDialog named after its window, with children named after its controls,
// showing the session's record and forwarding its buttons to the siggen
// procedures.

#include "core/ProcedureRunner.h"

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vesk {

struct Session;

// What the windows of this folder share: the session, a Refresh that shows
// the record, and the close box doing what the window's own close does.
class SigGenWindow : public QDialog, public ProcedureRunner {
    Q_OBJECT

public:
    // The window's caption is its row's (core/WindowTable.cpp).
    SigGenWindow(Session& session, const char* name, QWidget* parent);
    // Shows the record.
    void Refresh() override = 0;
    // True once the window's Load has run (its first showing).
    bool Loaded() const { return loaded_; }
    void SetLoaded() { loaded_ = true; }

protected:
    void closeEvent(QCloseEvent* event) override;
    // A push button named `name`; a click runs `action` through Run.
    QPushButton* Button(const char* name, const char* caption, std::function<void()> action);
    // A one-line box named `name` whose edits go into `text`.
    QLineEdit* Edit(const char* name, std::string& text);
    // What the close box runs (the window's close procedure).
    std::function<void()> onClose;

    Session& session_;

private:
    bool loaded_ = false;
};

// "FreqGen" ("Signal Generator"): CW frequency and level, Apply and on/off.
class FreqGenWindow final : public SigGenWindow {
    Q_OBJECT

public:
    FreqGenWindow(Session& session, QWidget* parent = nullptr);
    void Refresh() override;

private:
    QLineEdit *text1_, *text2_;
    QPushButton* command3_;
};

// "HardwareInfo" ("Hardware Information"): the identity text.
class HardwareInfoWindow final : public SigGenWindow {
    Q_OBJECT

public:
    HardwareInfoWindow(Session& session, QWidget* parent = nullptr);
    void Refresh() override;

private:
    QPlainTextEdit* text1_;
    QLabel* note_;
};

// "DiagnosticsTests" ("Hardware Diagnostics"): the self-test rows, the dumps
// and the two options.
class DiagnosticsTestsWindow final : public SigGenWindow {
    Q_OBJECT

public:
    DiagnosticsTestsWindow(Session& session, QWidget* parent = nullptr);
    void Refresh() override;

private:
    QLineEdit *text1_, *text3_, *text4_, *text5_;
    QProgressBar* progress_;
    QPushButton *start_, *calTerms_, *receiverData_;
    QRadioButton *option1_, *option2_, *option3_, *option4_;
};

// What "EepromBk" and "EepromRest" share: a progress bar, the button that
// starts the run and "Close / Abort".
class EepromWindow : public SigGenWindow {
    Q_OBJECT

protected:
    EepromWindow(Session& session, const char* name, const char* startCaption,
                 std::function<void()> start, std::function<void()> close, QWidget* parent);
    // Shows the run's progress (per cent); no second run starts while one runs.
    void ShowRun(int progress, bool running);

private:
    QProgressBar* progress_;
    QPushButton* start_;
};

// "EepromBk" ("EEPROM Back Up"): reads the instrument's EEPROM into a file.
class EepromBkWindow final : public EepromWindow {
    Q_OBJECT

public:
    EepromBkWindow(Session& session, QWidget* parent = nullptr);
    void Refresh() override;
};

// "EepromRest" ("Restore EEPROM"): writes a back-up file into the EEPROM.
class EepromRestWindow final : public EepromWindow {
    Q_OBJECT

public:
    EepromRestWindow(Session& session, QWidget* parent = nullptr);
    void Refresh() override;
};

} // namespace vesk
