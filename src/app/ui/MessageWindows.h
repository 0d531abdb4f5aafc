#pragma once

// The small windows of the main window that have no code of their own: the
// message windows shown while something waits, the progress window of the
// start-up and the demonstration chooser.

#include "core/ControlArray.h"
#include "instrument/DemoState.h"

#include <QDialog>
#include <QWidget>

class QLabel;
class QProgressBar;
class QRadioButton;
class QPushButton;

namespace vesk {

struct Session;

// A caption and one line of text, shown without blocking.
class MessageWindow : public QWidget {
    Q_OBJECT

public:
    MessageWindow(const QString& objectName, const QString& caption, const QString& text,
                  QWidget* parent = nullptr);
};

// "EEPROMdata": "Loading factory data" with its progress bar ProgressBar1.
class EepromDataWindow : public QWidget {
    Q_OBJECT

public:
    explicit EepromDataWindow(QWidget* parent = nullptr);
    void SetProgress(int value, int max);

private:
    QProgressBar* bar_;
};

// "DemoSelect": the four demonstrations and the button that takes the one
// ticked. Shows the session's window record; the button runs its procedure.
class DemoSelectWindow : public QDialog {
    Q_OBJECT

public:
    DemoSelectWindow(Session& session, QWidget* parent = nullptr);
    // Shows the record: captions, the option ticked, the colours.
    void Sync();

protected:
    // The keyboard's focus starts on the choice ticked.
    void showEvent(QShowEvent* e) override;

private:
    Session& session_;
    ControlsOf<QRadioButton, decltype(DemoSelectState::OptionValue)> options_{}; // Option1 .. 4
    QPushButton* command1_ = nullptr;
};

} // namespace vesk
