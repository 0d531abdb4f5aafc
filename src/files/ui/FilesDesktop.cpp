/*
 * Creates the five windows once under one owner and pairs each with how its menu item shows it: it
 * refreshes or loads the window first, then runs it modally through exec or shows and raises it
 * for modeless use.
 */
#include "files/ui/FilesDesktop.h"

namespace vesk {

FilesWindows CreateFilesWindows(Session& session, QWidget* owner) {
    FilesWindows w;
    w.SaveMeas = new SaveMeasWindow(session, owner);
    w.LoadMeas = new LoadMeasWindow(session, owner);
    w.CompareData = new CompareDataWindow(session, owner);
    w.P1dB = new P1dBWindow(session, owner);
    w.AmToPm = new AmToPmWindow(session, owner);
    return w;
}

std::vector<FilesWindowShow> FilesWindowShows(const FilesWindows& w) {
    // Each lambda copies the struct of pointers, so it stays usable after this call returns, for
    // as long as the owner keeps the windows.
    return {{w.SaveMeas,
             [w] {
                 w.SaveMeas->Refresh();
                 w.SaveMeas->exec();
             }},
            {w.LoadMeas,
             [w] {
                 w.LoadMeas->Refresh();
                 w.LoadMeas->show();
                 w.LoadMeas->raise();
             }},
            {w.CompareData, [w] { w.CompareData->Open(); }},
            {w.P1dB,
             [w] {
                 w.P1dB->Open();
                 w.P1dB->exec();
             }},
            {w.AmToPm, [w] {
                 w.AmToPm->Open();
                 w.AmToPm->exec();
             }}};
}

} // namespace vesk
