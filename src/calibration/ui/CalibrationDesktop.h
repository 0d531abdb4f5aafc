#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <string>

class QDialog;
class QWidget;

namespace vesk {

struct Session;
class CalibrationWindow;

// The calibration subsystem's windows on the desktop, created hidden with the
// main window as their owner and kept for the program's life: the
// calibration window, its step windows, the enhanced-isolation note, the kit
// windows and the time-domain sweep calculator. Connects the calibration
// store's hooks to them.
class CalibrationDesktop : public QObject {
    Q_OBJECT

public:
    // resyncMain: shows the main window's buttons after a window changed them.
    CalibrationDesktop(Session& session, QWidget* owner, std::function<void()> resyncMain);

    // Every window by its name.
    const std::map<std::string, QDialog*>& Windows() const { return windows_; }
    // "Calibration" and the step windows modally (returns when closed);
    // "CalKitForm" without blocking.
    void ShowModal(const std::string& name);
    void ShowModeless(const std::string& name);
    // The buttons of the type in force after a calibration was loaded.
    void SetCalButtons();

private:
    Session& session_;
    CalibrationWindow* calibration_ = nullptr;
    std::map<std::string, QDialog*> windows_;
    std::function<void()> resyncMain_;

    void RefreshAll();
};

} // namespace vesk
