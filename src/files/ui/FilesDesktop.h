#pragma once

// The measurement-file and amplifier-test windows on the desktop: created
// once (hidden) under the main window and opened by their menu items.

#include "files/ui/AmpTestWindows.h"
#include "files/ui/CompareDataWindow.h"
#include "files/ui/MeasFileWindows.h"

#include <functional>
#include <vector>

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

// A window with how its menu item shows it, for the desktop to register
// from its row.
struct FilesWindowShow {
    QWidget* window;
    std::function<void()> show;
};

// The five windows, each with how it is shown.
std::vector<FilesWindowShow> FilesWindowShows(const FilesWindows& w);

} // namespace vesk
