#include "files/ui/FilesDesktop.h"

namespace vesk {

FilesWindows CreateFilesWindows(Session& session, QWidget* owner) {
    FilesWindows w;
    w.SaveMeas = new SaveMeasForm(session, owner);
    w.LoadMeas = new LoadMeasForm(session, owner);
    w.CompareData = new CompareDataForm(session, owner);
    w.P1dB = new P1dBForm(session, owner);
    w.AmToPm = new AmToPmForm(session, owner);
    // Windows of their own, not panels of the main window.
    for (QWidget* window : {static_cast<QWidget*>(w.SaveMeas), static_cast<QWidget*>(w.LoadMeas),
                            static_cast<QWidget*>(w.CompareData), static_cast<QWidget*>(w.P1dB),
                            static_cast<QWidget*>(w.AmToPm)})
        window->setWindowFlag(Qt::Window, true);
    return w;
}

} // namespace vesk
