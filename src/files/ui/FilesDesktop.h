#pragma once

// The measurement-file and amplifier-test windows on the desktop: created
// once (hidden) under the main window, opened by their menu items, named for
// the host's show and hide, and painted by the colour scheme.

#include "files/ui/AmpTestWindows.h"
#include "files/ui/CompareDataWindow.h"
#include "files/ui/MeasFileWindows.h"

#include "core/FilesWindowNames.h"
#include "graph/ui/SchemePainter.h"

namespace vesk {

struct FilesWindows {
    SaveMeasWindow* SaveMeas = nullptr;
    LoadMeasWindow* LoadMeas = nullptr;
    CompareDataWindow* CompareData = nullptr;
    P1dBWindow* P1dB = nullptr;
    AmToPmWindow* AmToPm = nullptr;
};

// The five windows, children of `owner` (which deletes them).
FilesWindows CreateFilesWindows(Session& session, QWidget* owner);

// Creates the windows and connects them: `services` registers how each is
// shown (RegisterModal, RegisterModeless), `host` finds them by name
// (RegisterWindow) and `scheme` paints them.
template <class Services, class DesktopHostType>
FilesWindows ConnectFilesWindows(Session& session, Services& services, DesktopHostType& host,
                                 QtSchemeTarget& scheme, QWidget* owner) {
    const FilesWindows w = CreateFilesWindows(session, owner);
    services.RegisterModal(kSaveMeas, [w] {
        w.SaveMeas->Refresh();
        w.SaveMeas->exec();
    });
    services.RegisterModeless(kLoadMeas, [w] {
        w.LoadMeas->Refresh();
        w.LoadMeas->show();
        w.LoadMeas->raise();
    });
    services.RegisterModeless(kCompareDataForm, [w] { w.CompareData->Open(); });
    services.RegisterModal(kP1dBForm, [w] {
        w.P1dB->Open();
        w.P1dB->exec();
    });
    services.RegisterModal(kAMtoPM, [w] {
        w.AmToPm->Open();
        w.AmToPm->exec();
    });
    const std::pair<const char*, QWidget*> named[] = {{kSaveMeas, w.SaveMeas},
                                                      {kLoadMeas, w.LoadMeas},
                                                      {kCompareDataForm, w.CompareData},
                                                      {kP1dBForm, w.P1dB},
                                                      {kAMtoPM, w.AmToPm}};
    for (const auto& [name, window] : named) {
        host.RegisterWindow(name, window);
        QWidget* target = window;
        scheme.Register(name, [target] { return target; });
    }
    return w;
}

} // namespace vesk
