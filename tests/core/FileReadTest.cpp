// Reading a whole file: what each kind of path gets, the cap of a kind, and
// the stop check between chunks. Every read of the table runs in a child
// process under an alarm, so a read that waits (on a pipe nobody writes)
// fails the case instead of holding the tests; the unreadable file is read
// as `nobody` where the tests run as root.
#include "core/saveload/FileRead.h"
#include "core/saveload/FileAppend.h"
#include "core/saveload/FileErrors.h"
#include "core/saveload/FileReplace.h"
#include "core/saveload/OpenFile.h"
#include "support/PipeWatchdog.h"
#include "support/TempDir.h"
#include "support/TiedChild.h"
#include "support/UnixSocket.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vesk {
namespace {

namespace fs = std::filesystem;

class ReadFolder : public ::testing::Test {
protected:
    std::string Path(const std::string& name) const { return dir.File(name); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    test::TempDir dir;
};

// What a read in a child answered: its outcome, description and text, or
// how the child ended when it did not answer.
struct ChildRead {
    FileReadOutcome outcome;
    std::string description, text;
    std::string ended; // "" when it answered; "blocked" when the alarm ended it
};

ChildRead ReadInChild(const std::string& path, std::size_t cap, bool asNobody) {
    ChildRead read;
    int fds[2];
    if (::pipe(fds) != 0) {
        read.ended = "no pipe";
        return read;
    }
    const pid_t child = test::ForkTied();
    if (child == 0) {
        ::close(fds[0]);
        // The watchdog: a read still waiting after 30 s ends the child. (A
        // second was too short on a loaded machine, where the child's start
        // and its change of user alone can take one.)
        std::signal(SIGALRM, SIG_DFL);
        ::alarm(30);
        if (asNobody && ::geteuid() == 0 && !test::BecomeNobody()) ::_exit(2);
        std::string text;
        const FileReadOutcome out = ReadFileContents(path, text, cap);
        const std::string answer = std::to_string(out.error) + "\n" + std::to_string(out.notPlain) +
                                   "\n" + DescribeReadFailure(path, out) + "\n" + text;
        const bool sent = ::write(fds[1], answer.data(), answer.size()) == ssize_t(answer.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, std::size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        read.ended = WTERMSIG(status) == SIGALRM ? "blocked" : "signal";
        return read;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        read.ended = "exit " + std::to_string(WEXITSTATUS(status));
        return read;
    }
    const std::size_t first = answer.find('\n');
    const std::size_t second = answer.find('\n', first + 1);
    const std::size_t third = answer.find('\n', second + 1);
    read.outcome.error = std::stoi(answer.substr(0, first));
    read.outcome.notPlain = mode_t(std::stoul(answer.substr(first + 1, second - first - 1)));
    read.description = answer.substr(second + 1, third - second - 1);
    read.text = answer.substr(third + 1);
    return read;
}

// Every kind of path a load may be given, with what the reader answers.
TEST_F(ReadFolder, EachKindOfPathGetsItsAnswer) {
    Write("plain.cal", "calfile04\r\n");
    Write("empty.cal", "");
    fs::create_symlink(Path("plain.cal"), Path("link.cal"));
    fs::create_hard_link(Path("plain.cal"), Path("bench.cal"));
    // Named as a save's temporary: a file like any other to read.
    Write("report.cal.vesk-save-0123456789abcdef", "calfile04\r\n");
    ASSERT_EQ(::mkfifo(Path("pipe.cal").c_str(), 0600), 0);
    fs::create_directory(Path("folder.cal"));
    // Its folder open to all, so that only the file's own bits refuse it.
    fs::permissions(dir.path(), fs::perms(0755));
    Write("private.cal", "secret");
    ASSERT_EQ(::chmod(Path("private.cal").c_str(), 0), 0);
    Write("large.cal", "0123456789");
    const std::string socketPath = Path("socket.cal");
    const int sock = test::BoundUnixSocket(socketPath);
    ASSERT_GE(sock, 0) << socketPath << ": " << std::strerror(errno);

    constexpr std::size_t kCap = 1 << 20;
    const std::string notAFile = ": it is ", notPlain = ", not a plain file";
    const struct {
        std::string path;
        std::size_t cap;
        int error;
        mode_t notPlain;
        std::string failure; // after "Cannot read <path>"; "" when read
        std::string text;
        bool asNobody = false;
    } cases[] = {
        {Path("plain.cal"), kCap, 0, 0, "", "calfile04\r\n"},
        {Path("link.cal"), kCap, 0, 0, "", "calfile04\r\n"},
        {Path("bench.cal"), kCap, 0, 0, "", "calfile04\r\n"},
        {Path("report.cal.vesk-save-0123456789abcdef"), kCap, 0, 0, "", "calfile04\r\n"},
        {Path("empty.cal"), kCap, 0, 0, "", ""},
        {Path("large.cal"), 10, 0, 0, "", "0123456789"}, // exactly the cap
        {Path("large.cal"), 9, EFBIG, 0, ": it is larger than 9 bytes", ""},
        {"/proc/self/status", 1 << 10, EFBIG, 0, ": it is larger than 1 KB", ""},
        {Path("pipe.cal"), kCap, EINVAL, S_IFIFO, notAFile + "a named pipe" + notPlain, ""},
        {"/dev/zero", kCap, EINVAL, S_IFCHR, notAFile + "a device" + notPlain, ""},
        {"/dev/null", kCap, EINVAL, S_IFCHR, notAFile + "a device" + notPlain, ""},
        {socketPath, kCap, EINVAL, S_IFSOCK, notAFile + "a socket" + notPlain, ""},
        {Path("folder.cal"), kCap, EISDIR, S_IFDIR, notAFile + "a folder" + notPlain, ""},
        {Path("missing.cal"), kCap, ENOENT, 0, ": File not found", ""},
        {Path("none/missing.cal"), kCap, ENOENT, 0, ": File not found", ""},
        {Path("private.cal"), kCap, EACCES, 0, ": Permission denied", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " within " + std::to_string(c.cap) + " bytes");
        const ChildRead read = ReadInChild(c.path, c.cap, c.asNobody);
        ASSERT_EQ(read.ended, "");
        EXPECT_EQ(read.outcome.error, c.error);
        EXPECT_EQ(read.outcome.notPlain, c.notPlain);
        EXPECT_EQ(read.description,
                  c.failure.empty() ? "" : "Cannot read " + ShownFileName(c.path) + c.failure);
        EXPECT_EQ(read.text, c.text);
    }
    ::close(sock);
}

// What is no regular file is refused before it is opened: a program
// waiting to write a named pipe is never let go by the read (opening some
// devices has effects, as opening a pipe for reading has this one). An open
// of the pipe is seen as it happens (inotify queues IN_OPEN within the open
// call); the test's own open afterwards shows the watch and the waiting
// writer were there to see one.
TEST_F(ReadFolder, WhatIsNoRegularFileIsNeverOpened) {
    using Clock = std::chrono::steady_clock;
    const std::string fifo = Path("pipe.cal");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const FileDescriptor watch(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE(watch.get(), 0) << std::strerror(errno);
    ASSERT_GE(::inotify_add_watch(watch.get(), fifo.c_str(), IN_OPEN), 0) << std::strerror(errno);
    const auto opened = [&] {
        alignas(inotify_event) char events[4096];
        return ::read(watch.get(), events, sizeof events) > 0;
    };
    const pid_t writer = test::ForkTied();
    if (writer == 0) {
        ::alarm(120);
        const int fd = ::open(fifo.c_str(), O_WRONLY); // waits for a reader
        ::_exit(fd >= 0 ? 0 : 1);
    }
    // Only once the writer waits in open would a reader that opened the pipe
    // release it; on a loaded machine that may take a while.
    const std::string writerSyscall = "/proc/" + std::to_string(writer) + "/syscall";
    for (const auto until = Clock::now() + std::chrono::seconds(30);
         !test::InOpen(writerSyscall) && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(test::InOpen(writerSyscall)) << "the writer never waited in open within 30 s";
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the writer ended before the read";
    std::string text;
    EXPECT_EQ(ReadFileContents(fifo, text, 1 << 20).notPlain, mode_t(S_IFIFO));
    EXPECT_FALSE(opened()) << "the read opened the pipe";
    EXPECT_EQ(::waitpid(writer, &status, WNOHANG), 0) << "the pipe was opened";
    // The check itself: an open is seen, and it releases the writer.
    const FileDescriptor reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_GE(reader.get(), 0) << std::strerror(errno);
    EXPECT_TRUE(opened()) << "an open of the pipe was not seen: the check saw nothing";
    pid_t ended = 0;
    for (const auto until = Clock::now() + std::chrono::seconds(30);
         (ended = ::waitpid(writer, &status, WNOHANG)) == 0 && Clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ended == 0) {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, &status, 0);
    }
    EXPECT_TRUE(ended == writer && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the writer was not waiting for a reader: the check tried nothing";
}

// A file that is longer than its length said (those of /proc say 0) is read
// to its end, within the cap; past the cap it is refused.
TEST_F(ReadFolder, AFileLongerThanItsLengthIsReadToItsEndWithinTheCap) {
    std::string text = "left over";
    ASSERT_EQ(ReadFileContents("/proc/self/status", text, 1 << 20).error, 0);
    EXPECT_NE(text.find("Pid:"), std::string::npos);
    const FileReadOutcome refused = ReadFileContents("/proc/self/status", text, 16);
    EXPECT_EQ(refused.error, EFBIG);
    EXPECT_EQ(text, "");
}

// The stop check is asked between chunks, never before the first: a stop
// ends the read with ECANCELED, and one that throws passes its exception on;
// either way the text is empty and the file closed.
TEST_F(ReadFolder, AStopEndsALongReadBetweenChunks) {
    const std::string large(3 * kFileReadChunk + 5, 'x');
    Write("large.cal", large);
    Write("small.cal", std::string(kFileReadChunk - 1, 'y'));
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{});
    };
    const auto before = openFiles();
    std::string text;
    int asked = 0;
    ASSERT_EQ(ReadFileContents(Path("large.cal"), text, 4 * kFileReadChunk,
                               [&] { return ++asked, false; })
                  .error,
              0);
    EXPECT_EQ(text, large);
    EXPECT_EQ(asked, 3);

    asked = 0;
    ASSERT_EQ(
        ReadFileContents(Path("small.cal"), text, kFileReadChunk, [&] { return ++asked, true; })
            .error,
        0);
    EXPECT_EQ(asked, 0);

    const FileReadOutcome stopped =
        ReadFileContents(Path("large.cal"), text, 4 * kFileReadChunk, [&] { return ++asked == 2; });
    EXPECT_EQ(stopped.error, ECANCELED);
    EXPECT_EQ(text, "");
    EXPECT_EQ(DescribeReadFailure("large.cal", stopped),
              "Cannot read large.cal: " + std::string(std::strerror(ECANCELED)));

    text = "kept room";
    EXPECT_THROW(ReadFileContents(Path("large.cal"), text, 4 * kFileReadChunk,
                                  []() -> bool { throw std::runtime_error("stopped"); }),
                 std::runtime_error);
    EXPECT_EQ(text, "");
    EXPECT_EQ(openFiles(), before);
}

// A name in a reason is shown printably: a byte that starts no UTF-8
// character and a control or layout character as '?', a letter of any
// script as it is, and a long name cut, never inside a character, and
// followed by its length.
TEST(ShownFileName, ShowsANamePrintablyAndShortensALongOne) {
    const std::string accents = "/d/" + std::string(126, 'x') + [] {
        std::string e;
        for (int k = 0; k < 100; ++k)
            e += "\xC3\xA9";
        return e;
    }();
    const struct {
        std::string name, shown;
    } cases[] = {
        {"/home/u/x.cal", "/home/u/x.cal"},
        {"", ""},
        {"esc\x1b[31mred.cal", "esc?[31mred.cal"},
        {"two\nlines\r.cal", "two?lines?.cal"},
        {std::string("nul\0.cal", 8), "nul?.cal"},
        {"del\x7f.cal", "del?.cal"},
        {"caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x88.cal",
         "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x88.cal"},
        {"caf\xE9.cal", "caf?.cal"}, // Latin-1, not UTF-8
        {"csi\xC2\x9B"
         "2J.cal",
         "csi?2J.cal"}, // C1 control
        {"rtl\xE2\x80\xAE"
         "lac.exe",
         "rtl?lac.exe"},                       // turns the text's direction
        {"ls\xE2\x80\xA8.cal", "ls?.cal"},     // line separator
        {"over\xC0\xAF.cal", "over??.cal"},    // overlong '/'
        {"sur\xED\xA0\x80.cal", "sur???.cal"}, // a surrogate
        {"cut\xE6\x97", "cut??"},              // a character cut short
        {std::string(256, 'n'), std::string(256, 'n')},
        {std::string(257, 'n'), std::string(256, 'n') + "... (257 bytes)"},
        {std::string(5000, '\x1b'), std::string(256, '?') + "... (5000 bytes)"},
        // 256 bytes would end half way into an "é".
        {accents, accents.substr(0, 255) + "... (" + std::to_string(accents.size()) + " bytes)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShownFileName(c.name), c.shown) << c.name;
}

// Each of the core's reasons shows its file's name so: a read, a save and an
// append of a name that holds an escape sequence and a byte that is not
// UTF-8, and of one of 5,000 bytes.
TEST_F(ReadFolder, AReasonShowsItsFileNamePrintably) {
    fs::create_directory(Path("d"));
    const std::string raw = Path("d") + "/esc\x1b[31mred\xE9";
    // Byte for byte the raw name's length: under a long temporary folder
    // both are cut at one place and end with one length.
    const std::string shown = Path("d") + "/esc?[31mred?";
    const std::string longName = Path(std::string(5000 - Path("").size(), 'n'));
    for (const auto& [name, expected] :
         {std::pair{raw, shown},
          std::pair{longName, longName.substr(0, 256) + "... (5000 bytes)"}}) {
        SCOPED_TRACE(expected);
        const std::string missing = name + "/x.cal";
        const std::string missingShown = name == raw ? ShownFileName(expected + "/x.cal")
                                                     : longName.substr(0, 256) + "... (5006 bytes)";
        std::string text;
        EXPECT_EQ(DescribeReadFailure(missing, ReadFileContents(missing, text, 1 << 20)),
                  "Cannot read " + missingShown + ": " +
                      (name == raw ? "File not found" : "File name too long"));
        EXPECT_EQ(DescribeAppendFailure(missing, AppendFileText(missing, "line\r\n")),
                  "Cannot write " + missingShown + ": " +
                      (name == raw ? "Path not found" : "File name too long"));
    }
    ASSERT_EQ(::mkfifo(raw.c_str(), 0600), 0);
    EXPECT_EQ(DescribeSaveFailure(ReplaceFileContents(raw, "text")),
              "Cannot save " + ShownFileName(shown) + ": it is a named pipe, not a plain file");
}

} // namespace
} // namespace vesk
