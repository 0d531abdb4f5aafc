#include "files/ui/FilesDesktop.h"

namespace vesk {

FilesWindows CreateFilesWindows(Session& session, QWidget* owner) {
    FilesWindows w;
    w.SaveMeas = new SaveMeasWindow(session, owner);
    w.LoadMeas = new LoadMeasWindow(session, owner);
    w.CompareData = new CompareDataWindow(session, owner);
    w.P1dB = new P1dBWindow(session, owner);
    w.AmToPm = new AmToPmWindow(session, owner);
    // Windows of their own, not panels of the main window.
    for (QWidget* window : {static_cast<QWidget*>(w.SaveMeas), static_cast<QWidget*>(w.LoadMeas),
                            static_cast<QWidget*>(w.CompareData), static_cast<QWidget*>(w.P1dB),
                            static_cast<QWidget*>(w.AmToPm)})
        window->setWindowFlag(Qt::Window, true);
    return w;
}

} // namespace vesk
