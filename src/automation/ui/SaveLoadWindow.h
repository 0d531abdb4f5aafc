#pragma once

#include <QDialog>

namespace vesk {

class ServerState;

// "SaveLoad" ("Save / Load calibration"): the library's window for loading
// or saving the calibration through file dialogs. Load Calibration and Save
// Calibration run the file work on the thread's state; Exit hides the
// window, which ends its modal showing.
class SaveLoadWindow : public QDialog {
    Q_OBJECT

public:
    explicit SaveLoadWindow(ServerState& state, QWidget* parent = nullptr);
};

} // namespace vesk
