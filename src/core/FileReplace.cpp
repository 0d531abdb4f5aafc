#include "core/FileReplace.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <signal.h>
#include <system_error>
#include <unistd.h>

namespace vesk {

namespace {

constexpr std::string_view kSaveMarker = ".vesk-save-";

// The process id a temporary file's name carries, or 0 when the name is not
// one of ours: "<name>.vesk-save-<pid>-<count>", or "<name>.vesk-save-<pid>"
// as earlier versions wrote it.
pid_t SaverOf(std::string_view name) {
    const std::size_t at = name.rfind(kSaveMarker);
    if (at == std::string_view::npos || at == 0) return 0;
    std::string_view digits = name.substr(at + kSaveMarker.size());
    if (const std::size_t dash = digits.find('-'); dash != std::string_view::npos) {
        const std::string_view count = digits.substr(dash + 1);
        if (count.empty() || count.find_first_not_of("0123456789") != std::string_view::npos)
            return 0;
        digits = digits.substr(0, dash);
    }
    if (digits.empty()) return 0;
    long long pid = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (ec != std::errc{} || end != digits.data() + digits.size() || pid <= 0) return 0;
    if (pid > 0x7fffffff) return 0;
    return static_cast<pid_t>(pid);
}

bool ProcessRuns(pid_t pid) {
    // EPERM: it runs under another user, which still counts.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

} // namespace

std::string SaveTempPath(const std::string& path) {
    static std::atomic<std::uint64_t> count{0};
    return path + std::string(kSaveMarker) + std::to_string(::getpid()) + "-" +
           std::to_string(++count);
}

int ReplaceFileContents(const std::string& path, std::string_view text) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    if (target.filename().empty()) return EISDIR;
    // Created exclusively: a name left by an ended process with our id is
    // passed over, never written into.
    std::string temp;
    std::FILE* f = nullptr;
    for (int attempt = 0; attempt < 100 && f == nullptr; ++attempt) {
        temp = SaveTempPath(path);
        errno = 0;
        f = std::fopen(temp.c_str(), "wbx");
        if (f == nullptr && errno != EEXIST) break;
    }
    if (f == nullptr) return errno != 0 ? errno : EIO;
    int err = 0;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size()) err = errno != 0 ? errno : EIO;
    if (std::fflush(f) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    // On the disk before the rename, or a power loss could leave an empty
    // file where the old one was.
    if (err == 0 && ::fsync(::fileno(f)) != 0) err = errno != 0 ? errno : EIO;
    if (std::fclose(f) != 0 && err == 0) err = errno != 0 ? errno : EIO;
    if (err == 0) {
        std::error_code ec;
        fs::rename(temp, target, ec);
        if (!ec) return 0;
        err = ec.value();
    }
    std::error_code ignore;
    fs::remove(temp, ignore);
    return err;
}

int RemoveStaleSaveFiles(const std::string& folder, OwnSaves own) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return 0;
    const pid_t self = ::getpid();
    int removed = 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        std::error_code typeError;
        if (!it->is_regular_file(typeError)) continue;
        const pid_t saver = SaverOf(it->path().filename().native());
        if (saver == 0) continue;
        if (saver == self ? own == OwnSaves::Keep : ProcessRuns(saver)) continue;
        std::error_code removeError;
        if (fs::remove(it->path(), removeError)) ++removed;
    }
    return removed;
}

} // namespace vesk
