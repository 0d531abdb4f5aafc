#include "core/FileReplace.h"

#include "core/FileErrors.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <signal.h>
#include <sys/stat.h>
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

// Follows a symbolic link at `file` (and a link it names, and so on) to the
// file it names, which a save writes. Answers 0 or the errno value.
int LinkedFile(std::string& file) {
    namespace fs = std::filesystem;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(file, ec))) return 0;
        const fs::path to = fs::read_symlink(file, ec);
        if (ec) return ec.value();
        file = (to.is_absolute() ? to : fs::path(file).parent_path() / to).string();
    }
    return ELOOP;
}

// Writes all of `text` at the descriptor's offset: 0 or the errno value.
int WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Rewrites the file itself, where no temporary file can be made beside it.
// The text goes over the old one and only then is the file cut to its
// length: overwriting the old text takes no room a full disk lacks (on file
// systems that overwrite in place), so such a failure comes before the old
// text is cut away.
void WriteInPlace(SaveOutcome& out, std::string_view text) {
    out.inPlace = true;
    const int fd = ::open(out.file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        out.error = errno;
        return;
    }
    int err = WriteAll(fd, text);
    if (err == 0 && ::ftruncate(fd, static_cast<off_t>(text.size())) != 0) err = errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    out.error = err;
    out.partial = err != 0;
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

SaveOutcome ReplaceFileContents(const std::string& path, std::string_view text) {
    SaveOutcome out;
    out.file = path;
    if (std::filesystem::path(path).filename().empty()) {
        out.error = EISDIR;
        return out;
    }
    out.error = LinkedFile(out.file);
    if (out.error != 0) return out;
    struct stat old {};
    const bool replacing = ::stat(out.file.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    // Created exclusively: a name left by an ended process with our id is
    // passed over, never written into.
    std::string temp;
    int fd = -1, openError = 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = SaveTempPath(out.file);
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        openError = fd < 0 ? errno : 0;
        if (openError != 0 && openError != EEXIST) break;
    }
    if (fd >= 0) {
        // The new file has the old one's permission bits, set before any text
        // is in it; a file system without them (FAT) refuses, and the save
        // goes on.
        if (replacing) (void)::fchmod(fd, old.st_mode & 07777);
        int err = WriteAll(fd, text);
        // On the disk before the rename, or a power loss could leave an empty
        // file where the old one was.
        if (err == 0 && ::fsync(fd) != 0) err = errno;
        if (::close(fd) != 0 && err == 0) err = errno;
        if (err == 0 && ::rename(temp.c_str(), out.file.c_str()) != 0) err = errno;
        if (err != 0) ::unlink(temp.c_str());
        out.error = err;
    } else if (openError == ENOENT || openError == ENOTDIR) {
        out.error = openError; // no folder: no file to write either
    } else {
        WriteInPlace(out, text);
    }
    const std::filesystem::path folder = std::filesystem::path(out.file).parent_path();
    RemoveStaleSaveFiles(folder.empty() ? "." : folder.string(), OwnSaves::Keep);
    return out;
}

std::string DescribeSaveFailure(const SaveOutcome& outcome) {
    if (outcome.error == 0) return {};
    std::string text = DescribeFileError(outcome.error, false);
    if (!outcome.inPlace) return "Cannot write " + outcome.file + ": " + text;
    text += ": no temporary file could be made beside " + outcome.file;
    text += outcome.partial ? ", which was written in place and may be incomplete"
                            : ", nor could it be written in place";
    return text;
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
