#pragma once

#include "core/UserHome.h"

#include <string>

namespace vesk {

struct AppPaths;

// The folder of the running program, without a trailing slash.
std::string ExecutableFolder();
// The folder of the program's read-only files (Demo folder, guides, default
// calibration) for a program in `programDir`: the installed data folder
// (share/veskvna2 beside bin/) when it exists, else `programDir` itself, as
// in the build tree where they are made beside the program.
std::string ProgramDataFolder(const std::string& programDir);

// The user's documents folder for the home folder `home`, as the desktop
// names it (XDG_DOCUMENTS_DIR in user-dirs.dirs, $HOME standing for `home`),
// else home/Documents.
std::string DocumentsFolder(const std::string& home);
// The user data folder: Veskworks/VeskVNA2 in the documents folder, or the
// one in home/Documents when only that one exists.
std::string UserDataFolderFor(const std::string& home);

// Sets the user data paths. A missing user data folder is created (with
// the documents folder, the folders above it and Veskworks when missing),
// and with it its Diagnostic and CalKits folders; an existing one is left as
// it is. Throws RuntimeError with the failure's description when a folder
// cannot be made.
void BuildUserDataPaths(AppPaths& paths, const std::string& home);
// Sets the program and demo paths from the folder of the program's files.
void SetProgramPaths(AppPaths& paths, const std::string& programDir);

// Creates a folder (not its parents) when missing; "" or the failure's
// description, which names the folder.
std::string MakeFolder(const std::string& dir);
// The same with the folders above it that are missing, from the top down;
// the failure names the folder that could not be made.
std::string MakeFolderWithParents(const std::string& dir);

} // namespace vesk
