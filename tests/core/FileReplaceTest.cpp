// Saving by way of a temporary file, the removal of temporaries left by an
// interrupted save, and the limits of numbers in files.
#include "core/FileReplace.h"
#include "core/FileValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cfloat>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vesk {
namespace {

namespace fs = std::filesystem;

class SaveFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vesk_filereplace_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.insert(e.path().filename().string());
        return names;
    }
    fs::path dir;
};

TEST_F(SaveFolder, ReplacesTheFileAndLeavesNoTemporary) {
    Write("DefCal.cal", "old");
    EXPECT_EQ(ReplaceFileContents(Path("DefCal.cal"), "new state").error, 0);
    EXPECT_EQ(Read("DefCal.cal"), "new state");
    EXPECT_EQ(Names(), std::set<std::string>{"DefCal.cal"});
    const std::string prefix = Path("a.kit") + ".vesk-save-" + std::to_string(::getpid()) + "-";
    const std::string first = SaveTempPath(Path("a.kit")), second = SaveTempPath(Path("a.kit"));
    EXPECT_EQ(first.rfind(prefix, 0), 0u) << first;
    EXPECT_EQ(second.rfind(prefix, 0), 0u) << second;
    EXPECT_NE(first, second);
}

// Two threads saving one file at once, each its own text: every save
// succeeds, the file is always one whole text, and no temporary is left.
TEST_F(SaveFolder, TwoSavesOfOneFileAtOnceLeaveOneWholeVersion) {
    const std::string texts[2] = {std::string(200000, 'a'), std::string(150000, 'b')};
    std::atomic<int> failures{0};
    auto saver = [&](int which) {
        for (int round = 0; round < 100; ++round)
            if (ReplaceFileContents(Path("DefCal.cal"), texts[which]).error != 0) ++failures;
    };
    std::thread a(saver, 0), b(saver, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures, 0);
    const std::string last = Read("DefCal.cal");
    EXPECT_TRUE(last == texts[0] || last == texts[1]) << last.size() << " bytes";
    EXPECT_EQ(Names(), std::set<std::string>{"DefCal.cal"});
}

TEST_F(SaveFolder, AFailedSaveKeepsTheOldFileAndRemovesItsTemporary) {
    Write("DefCal.cal", "old");
    fs::create_directory(dir / "Busy.cal"); // the rename over a folder fails
    EXPECT_NE(ReplaceFileContents(Path("Busy.cal"), "text").error, 0);
    EXPECT_EQ(ReplaceFileContents(Path("none/DefCal.cal"), "x").error, ENOENT);
    EXPECT_EQ(ReplaceFileContents(Path("") + "/", "x").error, EISDIR);
    EXPECT_EQ(Names(), (std::set<std::string>{"Busy.cal", "DefCal.cal"}));
    EXPECT_EQ(Read("DefCal.cal"), "old");
}

// A save run in a child process: as a user who may not write the folder
// (the tests may run as root, who may write anything), or with a limit on
// the size of a file, so that writing fails part of the way.
SaveOutcome SaveInChild(const std::string& path, const std::string& text, bool asUser,
                        rlim_t sizeLimit) {
    SaveOutcome saved;
    int fds[2];
    if (::pipe(fds) != 0) {
        saved.error = errno;
        return saved;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (asUser && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(1);
        if (sizeLimit != 0) {
            std::signal(SIGXFSZ, SIG_IGN); // the write answers EFBIG instead
            const rlimit limit{sizeLimit, sizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(1);
        }
        saved = ReplaceFileContents(path, text);
        const int answer[3] = {saved.error, saved.inPlace, saved.partial};
        const bool sent = ::write(fds[1], answer, sizeof answer) == ssize_t(sizeof answer);
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    int answer[3] = {-1, 0, 0};
    const bool got = ::read(fds[0], answer, sizeof answer) == ssize_t(sizeof answer);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    saved.error = got ? answer[0] : -1;
    saved.inPlace = answer[1] != 0;
    saved.partial = answer[2] != 0;
    return saved;
}

// Every way a save meets the file it replaces: through links, keeping the
// file's mode, in place where no temporary file can be made beside it, and
// removing what ended processes left there.
TEST_F(SaveFolder, SavesKeepWhatTheFileWasAndLeaveNoTemporaries) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t created = 0666 & ~mask;
    // A name one short of the longest: one with a temporary's suffix is too long.
    const std::string longName = std::string(240, 'n') + ".s2p";
    const std::string gone = ".vesk-save-2147483000-3"; // no process has that id
    const std::string running = ".vesk-save-1-3";       // init runs as long as the system does
    const std::string ours = ".vesk-save-" + std::to_string(::getpid()) + "-999999";
    using SetUp = std::function<std::string(const fs::path&)>; // answers the path saved
    auto file = [](const fs::path& p, const std::string& text, mode_t mode) {
        std::ofstream(p, std::ios::binary) << text;
        fs::permissions(p, fs::perms(mode));
    };
    struct Case {
        const char* what;
        SetUp setUp;
        std::string written; // the file that holds the new text after the save
        mode_t mode;         // its permission bits
        std::set<std::string> names;
        int error = 0;
        bool inPlace = false, partial = false;
        std::string failure = {}; // DescribeSaveFailure, "<file>" for the file's name
        bool asUser = false;
        rlim_t sizeLimit = 0;
        std::string holds = {}; // what `written` holds instead of the new text
    };
    const Case cases[] = {
        {"a file keeps its mode",
         [&](const fs::path& d) {
             file(d / "a.s2p", "an older and longer text", 0640);
             return (d / "a.s2p").string();
         },
         "a.s2p",
         0640,
         {"a.s2p"}},
        {"a new file has the mode the user creates files with",
         [&](const fs::path& d) { return (d / "new.cal").string(); },
         "new.cal",
         created,
         {"new.cal"}},
        {"a relative link is written through and kept",
         [&](const fs::path& d) {
             fs::create_directory(d / "kits");
             file(d / "kits" / "t.kit", "old", 0600);
             fs::create_symlink("kits/t.kit", d / "l.kit");
             return (d / "l.kit").string();
         },
         "kits/t.kit",
         0600,
         {"kits", "kits/t.kit", "l.kit"}},
        {"a chain of links, one absolute",
         [&](const fs::path& d) {
             file(d / "t.cal", "old", 0604);
             fs::create_symlink(d / "t.cal", d / "one.cal");
             fs::create_symlink("one.cal", d / "two.cal");
             return (d / "two.cal").string();
         },
         "t.cal",
         0604,
         {"t.cal", "one.cal", "two.cal"}},
        {"a link to no file makes the file it names",
         [&](const fs::path& d) {
             fs::create_symlink("made.cal", d / "l.cal");
             return (d / "l.cal").string();
         },
         "made.cal",
         created,
         {"made.cal", "l.cal"}},
        {"temporaries of ended processes beside the file go, through a link too",
         [&](const fs::path& d) {
             fs::create_directory(d / "kits");
             for (const std::string& name :
                  {"a.kit" + gone, "b.cal" + gone, "c.kit" + running, "d.kit" + ours})
                 file(d / "kits" / name, "half a file", 0644);
             fs::create_symlink("kits/t.kit", d / "l.kit");
             return (d / "l.kit").string();
         },
         "kits/t.kit",
         created,
         {"kits", "l.kit", "kits/t.kit", "kits/c.kit" + running, "kits/d.kit" + ours}},
        {"a name too long for a temporary is written in place",
         [&](const fs::path& d) {
             file(d / longName, "an older and longer text", 0604);
             file(d / ("x.s2p" + gone), "half a file", 0644);
             return (d / longName).string();
         },
         longName,
         0604,
         {longName},
         0,
         true},
        {"a folder the user may not write: the file in it is written in place",
         [&](const fs::path& d) {
             fs::create_directory(d / "locked");
             file(d / "locked" / "w.dat", "an older and longer text", 0666);
             fs::permissions(d / "locked", fs::perms(0555));
             return (d / "locked" / "w.dat").string();
         },
         "locked/w.dat",
         0666,
         {"locked", "locked/w.dat"},
         0,
         true,
         false,
         "",
         true},
        {"a new file there fails, saying so",
         [&](const fs::path& d) {
             fs::create_directory(d / "locked");
             fs::permissions(d / "locked", fs::perms(0555));
             return (d / "locked" / "w.dat").string();
         },
         "",
         0,
         {"locked"},
         EACCES,
         true,
         false,
         "Permission denied: no temporary file could be made beside <file>, nor could it be "
         "written in place",
         true},
        {"written in place, a failure part of the way says the file may be incomplete",
         [&](const fs::path& d) {
             file(d / longName, "old", 0644);
             return (d / longName).string();
         },
         longName,
         0644,
         {longName},
         EFBIG,
         true,
         true,
         std::string(std::strerror(EFBIG)) + ": no temporary file could be made beside <file>, "
                                             "which was written in place and may be incomplete",
         false,
         8,
         "! the ne"},
        {"with a temporary, the same failure leaves the old file whole",
         [&](const fs::path& d) {
             file(d / "a.s2p", "old", 0644);
             return (d / "a.s2p").string();
         },
         "a.s2p",
         0644,
         {"a.s2p"},
         EFBIG,
         false,
         false,
         "Cannot write <file>: " + std::string(std::strerror(EFBIG)),
         false,
         8,
         "old"},
    };
    const std::string text = "! the new text\n1 2 3\n";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path d = dir / std::to_string(++n);
        fs::create_directory(d);
        const std::string path = c.setUp(d);
        const bool link = fs::is_symlink(fs::symlink_status(path));
        SaveOutcome saved = SaveInChild(path, text, c.asUser, c.sizeLimit);
        EXPECT_EQ(saved.error, c.error) << std::strerror(saved.error);
        EXPECT_EQ(saved.inPlace, c.inPlace);
        EXPECT_EQ(saved.partial, c.partial);
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(d))
            names.insert(e.path().lexically_relative(d).string());
        EXPECT_EQ(names, c.names);
        if (!c.written.empty()) {
            std::ifstream in(d / c.written, std::ios::binary);
            std::ostringstream got;
            got << in.rdbuf();
            EXPECT_EQ(got.str(), c.holds.empty() ? text : c.holds);
            EXPECT_EQ(fs::status(d / c.written).permissions(), fs::perms(c.mode));
        }
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(path)), link);
        if (!c.failure.empty()) {
            saved.file = path;
            std::string failure = c.failure;
            if (const std::size_t at = failure.find("<file>"); at != std::string::npos)
                failure.replace(at, 6, path);
            EXPECT_EQ(DescribeSaveFailure(saved), failure);
        }
        std::error_code ec;
        fs::permissions(d / "locked", fs::perms(0755), ec); // to be removed
    }
}

TEST_F(SaveFolder, StaleTemporariesAreRemovedAndNothingElse) {
    // A process id above any the kernel hands out: that saver has gone.
    const std::string gone = ".vesk-save-2147483000";
    const std::string own = ".vesk-save-" + std::to_string(::getpid());
    const std::string running = ".vesk-save-1"; // init runs as long as the system does
    const std::vector<std::string> notOurs = {
        "DefCal.cal",          "notes.tmp12",           "x.vesk-save-",
        "y.vesk-save-12z",     ".vesk-save-5",          "z.vesk-save-99999999999",
        "c.cal.vesk-save-12-", "d.cal.vesk-save-12-3x", "e.cal.vesk-save--3"};
    for (const std::string& name : notOurs)
        Write(name, "text");
    auto writeTemporaries = [&] {
        // Names as this version writes them (with a count) and as earlier ones did.
        for (const std::string& name : std::vector<std::string>{
                 "DefCal.cal" + gone, "m.kit" + gone + "-17", "a.kit" + own, "n.kit" + own + "-4",
                 "b.sta" + running, "o.sta" + running + "-9"})
            Write(name, "text");
    };
    writeTemporaries();
    fs::create_directory(dir / ("folder" + gone));
    std::set<std::string> kept(notOurs.begin(), notOurs.end());
    kept.insert({"b.sta" + running, "o.sta" + running + "-9", "folder" + gone});

    // While running, another thread of ours may be saving: only ended savers' go.
    EXPECT_EQ(RemoveStaleSaveFiles(dir.string(), OwnSaves::Keep), 2);
    std::set<std::string> keptWithOurs = kept;
    keptWithOurs.insert({"a.kit" + own, "n.kit" + own + "-4"});
    EXPECT_EQ(Names(), keptWithOurs);

    writeTemporaries();
    EXPECT_EQ(RemoveStaleSaveFiles(dir.string()), 4);
    EXPECT_EQ(Names(), kept);
    EXPECT_EQ(RemoveStaleSaveFiles(Path("missing")), 0);
}

TEST(FileValues, WritersKeepNumbersWithinWhatReadersAccept) {
    const double dmax = std::numeric_limits<double>::max();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(FileDouble(dmax), kFileDoubleLimit);
    EXPECT_EQ(FileDouble(-inf), -kFileDoubleLimit);
    EXPECT_EQ(FileDouble(nan), 0);
    for (double v : {0.0, -0.0, DBL_MIN, 4.9e-324, -1e30, 123.5})
        EXPECT_EQ(FileDouble(v), v);
    EXPECT_TRUE(std::signbit(FileDouble(-0.0)));
    EXPECT_EQ(FileSingle(FLT_MAX), float(kFileSingleLimit));
    EXPECT_EQ(FileSingle(-std::numeric_limits<float>::infinity()), -float(kFileSingleLimit));
    EXPECT_EQ(FileSingle(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    for (float v : {0.0f, FLT_MIN, 1.4e-45f, -2.5f})
        EXPECT_EQ(FileSingle(v), v);
    EXPECT_TRUE(SaneDouble(FileDouble(dmax)));
    EXPECT_TRUE(SaneSingle(FileSingle(FLT_MAX)));
    EXPECT_FALSE(SaneDouble(nan));
    EXPECT_FALSE(SaneSingle(std::numeric_limits<float>::quiet_NaN()));
}

TEST(FileValues, TablesRiseByAtLeastOneHertzOnceTheyHoldData) {
    using Table = std::array<StandardTableRow, kStandardTableRows>;
    Table good{};
    for (int r = 0; r < kStandardTableRows; ++r)
        good[r] = {300e3 + 30e6 * r, 0.5f, -0.5f};
    EXPECT_TRUE(SaneTable(good));
    EXPECT_TRUE(SaneTable(Table{})); // never filled
    struct Case {
        const char* what;
        int row;
        double freq;
        float re;
    };
    const Case cases[] = {
        {"equal rows", 7, good[6].Freq, 0.5f},
        {"falling rows", 7, good[6].Freq - 1, 0.5f},
        {"half a hertz apart", 7, good[6].Freq + 0.5, 0.5f},
        {"1e303 MHz in hertz", 200, std::numeric_limits<double>::infinity(), 0.5f},
        {"1e293 MHz", 200, 1e299, 0.5f},
        {"beyond 1 THz", 200, 1.1e12, 0.5f},
        {"a negative frequency", 0, -1, 0.5f},
        {"a value beyond the single limit", 3, good[3].Freq, 1e20f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Table t = good;
        t[c.row].Freq = c.freq;
        t[c.row].Re = c.re;
        EXPECT_FALSE(SaneTable(t));
    }
    Table nearZero = good;
    nearZero[0].Freq = 0;
    nearZero[1].Freq = 1e-300; // two rows 1e-300 Hz apart
    EXPECT_FALSE(SaneTable(nearZero));
    std::array<ThruTableRow, kStandardTableRows> thru{};
    EXPECT_TRUE(SaneTable(thru));
    thru[0].Freq = 1e6;
    EXPECT_FALSE(SaneTable(thru)); // data in the first row only: the next rows fall
}

} // namespace
} // namespace vesk
