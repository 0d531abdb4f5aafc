#include "app/Paths.h"

#include "core/saveload/FileErrors.h"
#include "core/saveload/FileRead.h"

#include "core/Errors.h"
#include "core/records/AppState.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk {

namespace fs = std::filesystem;

std::string ExecutableFolder() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path(ec).string();
    return exe.parent_path().string();
}

std::string ProgramDataFolder(const std::string& programDir) {
    // The build names the installed data folder relative to the installed
    // program's folder.
    const fs::path data = (fs::path(programDir) / VESK_DATA_FROM_PROGRAM).lexically_normal();
    std::error_code ec;
    if (!programDir.empty() && fs::is_directory(data, ec)) return data.string();
    return programDir;
}

std::string DocumentsFolder(const std::string& home) {
    // The desktop's folder names (xdg-user-dirs): lines such as
    // XDG_DOCUMENTS_DIR="$HOME/Dokumente" in user-dirs.dirs of the user's
    // configuration folder; the last such line counts.
    std::string config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') config = xdg;
    if (config.empty()) config = home + "/.config";
    // A few lines; 1 MiB is no such file. One that cannot be read (missing,
    // or a pipe or device put there) names no folder.
    constexpr std::size_t kUserDirsCap = std::size_t(1) << 20; // bytes
    std::string dirs;
    (void)ReadFileContents(config + "/user-dirs.dirs", dirs, kUserDirsCap);
    const std::string key = "XDG_DOCUMENTS_DIR=";
    std::string found;
    bool any = false;
    for (std::size_t at = 0; at < dirs.size();) {
        const std::size_t end = std::min(dirs.find('\n', at), dirs.size());
        const std::string line = dirs.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() > 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        if (value.size() > 1 && value.back() == '/') value.pop_back();
        found = value;
        any = true;
    }
    return any && !found.empty() ? found : home + "/Documents";
}

std::string UserDataFolderFor(const std::string& home) {
    const std::string below = "/Veskworks/VeskVNA2";
    const std::string folder = DocumentsFolder(home) + below;
    // Earlier versions kept it in ~/Documents whatever the desktop's
    // documents folder: a user who has one there keeps it, calibrations,
    // kits and logs, until the desktop's folder has one of its own.
    const std::string earlier = home + "/Documents" + below;
    std::error_code ec;
    if (folder != earlier && !fs::is_directory(folder, ec) && fs::is_directory(earlier, ec))
        return earlier;
    return folder;
}

std::string MakeFolder(const std::string& dir) {
    if (::mkdir(dir.c_str(), 0755) == 0) return {};
    const int err = errno;
    std::error_code ec;
    if (err == EEXIST && fs::is_directory(dir, ec)) return {};
    return DescribePathError("Cannot create folder", dir, err, false);
}

std::string MakeFolderWithParents(const std::string& dir) {
    // The folders missing above it, nearest first: up to the first that is
    // there, or that cannot be looked at (its making then says why).
    std::vector<std::string> missing;
    for (fs::path at = dir; !at.empty();) {
        struct stat st{};
        if (::stat(at.c_str(), &st) == 0) break;
        const int err = errno;
        missing.push_back(at.string());
        if (err != ENOENT) break;
        const fs::path parent = at.parent_path();
        if (parent == at) break;
        at = parent;
    }
    if (missing.empty()) return MakeFolder(dir); // there: a folder, or says what it is
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (std::string failure = MakeFolder(*it); !failure.empty()) return failure;
    return {};
}

namespace {
void MustMake(const std::string& failure) {
    if (!failure.empty()) throw RuntimeError(ErrorNumber::PathNotFound, "Form_Load", failure);
}
void MustMakeFolder(const std::string& dir) {
    MustMake(MakeFolder(dir));
}
} // namespace

void BuildUserDataPaths(AppPaths& p, const std::string& home) {
    const std::string dir = UserDataFolderFor(home);
    std::error_code ec;
    const bool existed = fs::is_directory(dir, ec);
    if (!existed) {
        // A home or documents folder that is not there yet is made too.
        const std::string documents = DocumentsFolder(home);
        if (!fs::is_directory(documents, ec)) MustMake(MakeFolderWithParents(documents));
        if (!fs::is_directory(documents + "/Veskworks", ec))
            MustMakeFolder(documents + "/Veskworks");
        MustMakeFolder(dir);
    }
    p.UserDataDir = dir;
    p.UserDataPath = dir + "/";
    p.DiagnosticDir = p.UserDataPath + "Diagnostic";
    p.DiagnosticPath = p.DiagnosticDir + "/";
    p.CalKitDir = p.UserDataPath + "CalKits";
    p.CalKitPath = p.CalKitDir + "/";
    // The sub-folders come only with a new user data folder.
    if (!existed) {
        MustMakeFolder(p.DiagnosticDir);
        MustMakeFolder(p.CalKitDir);
    }
}

void SetProgramPaths(AppPaths& p, const std::string& programDir) {
    p.ProgramDir = programDir;
    p.ProgramPath = programDir + "/";
    p.DemoDir = p.ProgramPath + "Demo";
    p.DemoPath = p.DemoDir + "/";
}

} // namespace vesk
