#include "core/FileAppend.h"

#include "core/FileErrors.h"
#include "core/OpenFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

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
        // would wait for a reader. Not made the controlling terminal.
        FileDescriptor file(::open(
            path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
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
            out.error = WriteAll(file.get(), text);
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
