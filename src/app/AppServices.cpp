/*
 * Supplies the desktop operations that AppServices implements itself rather than leaving as
 * no-ops: folders come from the path helpers, and both file dialogs are forwarded to the session's
 * host with fixed titles.
 */
#include "app/AppServices.h"

#include "app/Paths.h"

#include "core/Host.h"

namespace vesk {

std::string AppServices::HomeFolder() {
    return ProfileHome();
}

// The program's read-only data folder is located relative to the running executable's folder.
std::string AppServices::ProgramFolder() {
    return ProgramDataFolder(ExecutableFolder());
}

std::string AppServices::OpenFileDialog(const std::string& filter, int filterIndex,
                                        const std::string& initialDir) {
    return host_.OpenFileDialog("Open", filter, filterIndex, initialDir);
}

std::string AppServices::SaveFileDialog(const std::string& filter, int filterIndex,
                                        const std::string& initialDir) {
    return host_.SaveFileDialog("Save As", filter, filterIndex, initialDir, {});
}

} // namespace vesk
