#pragma once

// The program's file dialogs. Filters come in the "Description|*.ext|..."
// form; on this desktop a "*.*" pattern means every file (a name without a
// dot included), the description is shown as it stands, the given entry is
// preselected, and a save dialog adds the selected entry's suffix to a name
// typed without one.

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QWidget;

namespace vesk {

struct FileFilterEntry {
    QString text;         // shown in the dialog: "cal_files(*.cal)"
    QStringList patterns; // what it matches: "*.cal"; "*" for "*.*"
    QString suffix;       // added to a saved name without one: "cal"; "" for every file
};

// The entries of a "Description|*.ext|..." filter; an entry whose pattern is
// empty is left out.
std::vector<FileFilterEntry> ParseFileFilter(const std::string& filter);

// `name` with `.suffix` of `entry` added when its last path component has no
// suffix of its own.
QString WithFilterSuffix(const QString& name, const FileFilterEntry& entry);

enum class FileDialogMode { Open, Save };

struct FileDialogRequest {
    FileDialogMode mode = FileDialogMode::Open;
    std::string title;
    std::string filter;
    int filterIndex = 1; // 1-based entry preselected
    std::string initialDir;
    std::string defaultName; // save dialogs: the name offered
    QWidget* parent = nullptr;
};

struct FileDialogAnswer {
    std::string fileName; // "" when the user cancelled
    int filterIndex = 0;  // 1-based entry selected when the dialog closed
};

// Shows the dialog modally. A saved name has the selected entry's suffix;
// the dialog asks before an existing file (under that name) is replaced, but
// first refuses what a save there would refuse for what it is (a named
// pipe, a device, a socket; a folder's name opens the folder), and stays
// open for another name.
FileDialogAnswer RunFileDialog(const FileDialogRequest& request);

// For a dialog about to ask about, or open, the file a save writes at
// `name`: where that is no plain file (a named pipe, a device, a socket, or a
// folder unless `folderOpens`), says so in a message box over `dialog`,
// titled as it is, as the save would ("Cannot save <file>: it is a named
// pipe, not a plain file"), and answers true. Looks at what is there
// without opening it, so nothing waits on a pipe.
bool RefusedAsNotPlain(QWidget* dialog, const QString& name, bool folderOpens);

} // namespace vesk
