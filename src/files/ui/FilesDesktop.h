#pragma once

// The measurement-file and amplifier-test windows on the desktop: created
// once (hidden) under the main window, opened by their menu items, named for
// the host's show and hide, and painted by the colour scheme.

#include "files/ui/AmpTestWindows.h"
#include "files/ui/CompareDataWindow.h"
#include "files/ui/MeasFileWindows.h"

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
    services.RegisterModal("SaveMeas", [w] {
        w.SaveMeas->Refresh();
        w.SaveMeas->exec();
    });
    services.RegisterModeless("LoadMeas", [w] {
        w.LoadMeas->Refresh();
        w.LoadMeas->show();
        w.LoadMeas->raise();
    });
    services.RegisterModeless("CompareDataForm", [w] { w.CompareData->Open(); });
    services.RegisterModal("P1dBForm", [w] {
        w.P1dB->Open();
        w.P1dB->exec();
    });
    services.RegisterModal("AMtoPM", [w] {
        w.AmToPm->Open();
        w.AmToPm->exec();
    });
    const std::pair<const char*, QWidget*> named[] = {{"SaveMeas", w.SaveMeas},
                                                      {"LoadMeas", w.LoadMeas},
                                                      {"CompareDataForm", w.CompareData},
                                                      {"P1dBForm", w.P1dB},
                                                      {"AMtoPM", w.AmToPm}};
    for (const auto& [name, window] : named) {
        host.RegisterWindow(name, window);
        QWidget* target = window;
        scheme.Register(name, [target] { return target; });
    }
    return w;
}

} // namespace vesk
