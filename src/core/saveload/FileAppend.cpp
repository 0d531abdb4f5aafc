#include "core/saveload/FileAppend.h"

#include "core/saveload/FileErrors.h"
#include "core/saveload/OpenFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

// What goes before `text` appended to the file `fd` of `size` bytes: where
// its last line was cut short (a full disk stopped an earlier append part
// way), the end of that line, so the text starts on a line of its own: "\n"
// after a carriage return, else the line end the text itself uses ("\r\n"
// or "\n"). Nothing for an empty file, one that ends in a line end, or one
// this user may not read.
std::string_view LineEndFirst(int fd, off_t size, std::string_view text) {
    if (size <= 0 || text.empty()) return {};
    char last = '\n';
    ssize_t n;
    do
        n = ::pread(fd, &last, 1, size - 1);
    while (n < 0 && errno == EINTR);
    if (n != 1 || last == '\n') return {};
    if (last == '\r') return "\n";
    const std::size_t end = text.find('\n');
    return end != std::string_view::npos && end > 0 && text[end - 1] == '\r' ? "\r\n" : "\n";
}

} // namespace

AppendOutcome AppendFileText(const std::string& path, std::string_view text) {
    AppendOutcome out;
    struct stat st{};
    if (::stat(path.c_str(), &st) == 0) {
        out.notPlain = NotPlainType(st.st_mode);
    } else if (errno != ENOENT) {
        out.error = errno;
        return out;
    }
    if (out.notPlain == 0) {
        // Without waiting, should a pipe have been put there since: its open
        // would wait for a reader. Not made the controlling terminal. Read
        // too, for its last byte; a file this user may write and not read is
        // appended to all the same.
        constexpr int kOpen = O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        FileDescriptor file(::open(path.c_str(), O_RDWR | kOpen, 0666));
        if (file.get() < 0 && errno == EACCES)
            file = FileDescriptor(::open(path.c_str(), O_WRONLY | kOpen, 0666));
        if (file.get() < 0) {
            out.error = errno;
            return out;
        }
        out.opened = true;
        if (::fstat(file.get(), &st) != 0) {
            out.error = errno;
            return out;
        }
        out.notPlain = NotPlainType(st.st_mode);
        if (out.notPlain == 0) {
            const std::string_view lineEnd = LineEndFirst(file.get(), st.st_size, text);
            out.error = lineEnd.empty() ? WriteAll(file.get(), text)
                                        : WriteAll(file.get(), std::string(lineEnd) += text);
            // A network file system may report a failed write only at the close.
            const int closed = file.Close();
            if (out.error == 0) out.error = closed;
            return out;
        }
    }
    out.error = NotPlainError(out.notPlain);
    return out;
}

bool AppendFoundNoFolder(const AppendOutcome& outcome) {
    return !outcome.opened && outcome.notPlain == 0 && outcome.error == ENOENT;
}

std::string DescribeAppendFailure(const std::string& path, const AppendOutcome& outcome) {
    if (outcome.error == 0) return {};
    if (outcome.notPlain != 0) return DescribeNotPlain("Cannot write", path, outcome.notPlain);
    return DescribePathError("Cannot write", path, outcome.error, false);
}

} // namespace vesk
