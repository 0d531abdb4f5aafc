#pragma once

// A virtual X server with a window manager, for what only a real one shows:
// a window the manager maps a moment after the program shows it, its frame,
// the screen's own pixels. Xvfb on a display number it picks itself, with
// openbox managing it; a test skips, saying why, where either is not
// installed, and fails where they are installed and do not come up. A test
// program runs itself again on that server
// (`RunOnServer`), since the application's platform, font and scale are
// fixed when the application is made.

#include "support/Leftovers.h"
#include "support/Skips.h"
#include "support/TimeFactor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef VESK_TEST_XCB
#include <xcb/xcb.h>
#endif

extern char** environ;

namespace vesk::test {

// The full name of `program` on PATH, "" where it is not there.
inline std::string OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string full = (dir.empty() ? "." : dir) + "/" + program;
        if (::access(full.c_str(), X_OK) == 0) return full;
    }
    return {};
}

// The environment with `set` added (or replacing a variable of that name),
// as execve takes it.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& set) {
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (!set.contains(entry.substr(0, entry.find('=')))) entries_.push_back(entry);
        }
        for (const auto& [name, value] : set)
            entries_.push_back(name + "=" + value);
        for (std::string& entry : entries_)
            pointers_.push_back(entry.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

private:
    std::vector<std::string> entries_;
    std::vector<char*> pointers_;
};

// Starts `argv` with the environment `env`, its output to `output` ("" keeps
// the test's), keeping the descriptor `inherit` open (-1: none): the process
// id, or -1. The process gets SIGTERM when the thread that started it ends,
// so a test killed at its time limit leaves no X server, window manager or
// run of itself behind: start it on a thread that lives as long as it is
// needed (the test's own, or one the test starts for the server and joins
// once the server has ended).
inline pid_t Spawn(const std::vector<std::string>& argv, Environment& env,
                   const std::string& output = {}, int inherit = -1) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid != 0) return pid < 0 ? -1 : pid;
    // The child of a process that may run several threads: only calls that
    // are safe after fork until exec. A parent that ended before the signal
    // was asked for has already handed the child to another process.
    if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(127);
    if (!output.empty()) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(1, 2) < 0) ::_exit(127);
    }
    if (inherit >= 0 && ::fcntl(inherit, F_SETFD, 0) != 0) ::_exit(127);
    ::execve(args[0], args.data(), env.get());
    ::_exit(127);
}

// Whether the process `pid` that the test started has ended: then it is
// reaped, `pid` set to -1 (its number may be another's now) and `how` says
// how it ended.
inline bool Ended(pid_t& pid, std::string& how) {
    int status = 0;
    if (pid <= 0 || ::waitpid(pid, &status, WNOHANG) != pid) return false;
    pid = -1;
    how = WIFEXITED(status)     ? "ended with status " + std::to_string(WEXITSTATUS(status))
          : WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                : "ended";
    return true;
}

// Ends the process `pid` that the test started, and reaps it.
inline void EndProcess(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

#ifdef VESK_TEST_XCB
// The atom `name` on the connection `c`, XCB_NONE where it cannot be had.
inline xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    xcb_atom_t a = XCB_NONE;
    if (auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name),
                                        nullptr)) {
        a = r->atom;
        std::free(r);
    }
    return a;
}
#endif

// Whether a window manager manages the screen of the X server `display`:
// it owns the screen's manager selection and names the window it keeps for
// the EWMH check, which names itself too. Without the xcb headers, true.
inline bool ManagedScreen(const std::string& display) {
#ifdef VESK_TEST_XCB
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool managed = false;
    const auto atom = [c](const char* name) { return InternAtom(c, name); };
    // The window the property `check` of `window` names, XCB_NONE if none.
    const auto named = [c](xcb_window_t window, xcb_atom_t check) {
        xcb_window_t w = XCB_NONE;
        if (auto* r = xcb_get_property_reply(
                c, xcb_get_property(c, 0, window, check, XCB_ATOM_WINDOW, 0, 1), nullptr)) {
            if (r->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(r) == 4)
                w = *static_cast<xcb_window_t*>(xcb_get_property_value(r));
            std::free(r);
        }
        return w;
    };
    if (c && !xcb_connection_has_error(c)) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_window_t owner = XCB_NONE;
        if (auto* r = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom("WM_S0")),
                                                    nullptr)) {
            owner = r->owner;
            std::free(r);
        }
        const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
        const xcb_window_t wm = named(root, check);
        managed = owner != XCB_NONE && wm != XCB_NONE && named(wm, check) == wm;
    }
    if (c) xcb_disconnect(c);
    return managed;
#else
    (void)display;
    return true;
#endif
}

// The end of the log `path`, for a failure that names why: the folder it
// is in goes with the test.
inline std::string LogEnd(const std::string& path) {
    std::ifstream in(path);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr std::size_t kShown = 2000;
    return text.size() > kShown ? "..." + text.substr(text.size() - kShown) : text;
}

// How long an X server and its window manager may take to come up: a start
// takes a second of processor time, and several start at once beside the
// rest of the suite on a loaded machine.
inline constexpr std::chrono::seconds kXStartLimit{60};

// openbox managing the screen of the X server `display`, its files in
// `folder`; Ready() once it manages the screen (within kXStartLimit),
// Problem() why not, at once where openbox ends meanwhile or `serverEnded`
// answers that the server has (with how it ended, its log's end). Ended with
// this object.
class WindowManager {
public:
    WindowManager(const std::string& display, const std::string& folder,
                  const std::function<std::string()>& serverEnded = {}) {
        const std::string openbox = OnPath("openbox");
        if (openbox.empty()) {
            problem_ = "openbox is not installed";
            return;
        }
        // openbox runs its start-up command once it has taken the screen.
        const std::string ready = folder + "/openbox.ready";
        std::error_code ec;
        std::filesystem::remove(ready, ec);
        Environment onDisplay({{"DISPLAY", display}, {"HOME", folder}});
        // touch by its full name: openbox would try each folder of PATH.
        const std::string touch = OnPath("touch");
        pid_ = Spawn(
            {openbox, "--sm-disable", "--startup", (touch.empty() ? "touch" : touch) + " " + ready},
            onDisplay, folder + "/openbox.log");
        const auto until = std::chrono::steady_clock::now() + kXStartLimit;
        std::string how;
        while (pid_ > 0) {
            if (std::filesystem::exists(ready) && ManagedScreen(display)) {
                ready_ = true;
                return;
            }
            if (Ended(pid_, how)) {
                problem_ = "openbox " + how + " before it took the screen; its log:\n" +
                           LogEnd(folder + "/openbox.log");
                return;
            }
            if (serverEnded) {
                problem_ = serverEnded();
                if (!problem_.empty()) return;
            }
            if (std::chrono::steady_clock::now() >= until) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        problem_ = (pid_ > 0 ? "openbox did not take the screen in " +
                                   std::to_string(kXStartLimit.count()) + " s; its log:\n"
                             : "openbox did not start; its log:\n") +
                   LogEnd(folder + "/openbox.log");
    }
    ~WindowManager() { EndProcess(pid_); }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    bool Ready() const { return ready_; }
    const std::string& Problem() const { return problem_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string problem_;
};

class XServer {
public:
    // A `width` x `height` screen at 24 bits, started here, with openbox
    // managing it where `managed` (else a test starts one itself, see
    // WindowManager); Ready() says whether they run, Problem() why not,
    // Installed() whether both programs are there to be started (a server
    // that is installed and does not come up is a failure, not a skip).
    XServer(int width, int height, bool managed = true) {
        const std::string xvfb = OnPath("Xvfb"), openbox = OnPath("openbox");
        if (xvfb.empty() || openbox.empty()) {
            problem_ = "Xvfb and openbox are not both installed";
            return;
        }
        installed_ = true;
        std::string folder =
            (std::filesystem::temp_directory_path() / "vesk_xserver_XXXXXX").string();
        if (!::mkdtemp(folder.data())) {
            problem_ = "no temporary folder";
            return;
        }
        folder_ = folder;
        RemoveWhenKilled(folder_);
        // Xvfb writes the display number it took to this pipe once it
        // listens. Close-on-exec, Xvfb's end handed to it alone: a server
        // that ends then closes the last write end at once, and its start
        // fails there, not at the time limit, while other tests' servers
        // start beside it (each would otherwise hold the others' ends).
        int numberPipe[2];
        if (::pipe2(numberPipe, O_CLOEXEC) != 0) {
            problem_ = "no pipe";
            return;
        }
        Environment plain({});
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        // Without GLX: the program's windows draw no OpenGL, and the server
        // would load its software renderer for it at every start, half of
        // the 0.9 s of processor time a start takes. Without a reset when
        // its last client leaves (the window manager ended before the
        // server, a check of the screen before the manager has connected):
        // a reset compiles the keymap again (xkbcomp, 0.1 s), for nothing.
        // Listening on Linux's abstract socket alone (-nolisten unix): the
        // server makes no socket or lock file in /tmp/.X11-unix and /tmp,
        // which a server killed with the run (SIGKILL) would leave there,
        // one that another user cannot remove; the abstract name goes with
        // the process, and a display number in use is refused at its bind.
        xvfb_ = Spawn({xvfb, "-displayfd", std::to_string(numberPipe[1]), "-screen", "0", screen,
                       "-nolisten", "tcp", "-nolisten", "unix", "-extension", "GLX", "-noreset"},
                      plain, folder_ + "/xvfb.log", numberPipe[1]);
        ::close(numberPipe[1]);
        display_ = ":" + ReadLine(numberPipe[0], kXStartLimit);
        ::close(numberPipe[0]);
        if (xvfb_ < 0 || display_ == ":") {
            problem_ = "Xvfb did not start; its log:\n" + LogEnd(folder_ + "/xvfb.log");
            return;
        }
        if (managed) {
            manager_ = std::make_unique<WindowManager>(display_, folder_, [this] {
                std::string how;
                return Ended(xvfb_, how) ? "Xvfb " + how + " while openbox started; its log:\n" +
                                               LogEnd(folder_ + "/xvfb.log")
                                         : std::string();
            });
            if (!manager_->Ready()) {
                problem_ = manager_->Problem();
                return;
            }
        }
        ready_ = true;
    }
    ~XServer() {
        manager_.reset();
        EndProcess(xvfb_);
        if (!folder_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
            Forget(folder_);
        }
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ready() const { return ready_; }
    bool Installed() const { return installed_; }
    const std::string& Problem() const { return problem_; }
    const std::string& Display() const { return display_; }

    // How long a run on the server may take. The sanitizers' builds run it up
    // to ten times slower (a file dialog typed into key by key took 122 s
    // under AddressSanitizer at a load of 30): the bound grows with the
    // suite's time factor (TimeFactor.h).
    static constexpr std::chrono::seconds kRunLimit{120 * kTimeFactor};

    struct Run {
        int status = -1; // the exit status, -1 where it did not end by itself
        std::string output;
    };
    // Runs this test program's test `test` on the server with `env` added to
    // the environment (QT_FONT_DPI, QT_SCALE_FACTOR ...), and gives its exit
    // status and output; a run longer than `limit` is ended.
    Run RunOnServer(const std::string& test, std::map<std::string, std::string> env,
                    std::chrono::seconds limit = kRunLimit) const {
        env["DISPLAY"] = display_;
        env[kFolder] = folder_;
        env["QT_QPA_PLATFORM"] = "xcb";
        env[kOnServer] = "1";
        // Where no session gives Qt a runtime folder, it would make one of
        // its own in the temporary folder and leave it: the server's serves.
        if (std::getenv("XDG_RUNTIME_DIR") == nullptr) env["XDG_RUNTIME_DIR"] = folder_;
        // The windows draw no OpenGL and the server has no GLX: Qt would
        // load the OpenGL libraries for nothing.
        env["QT_XCB_GL_INTEGRATION"] = "none";
        // A session bus that is not there: Qt would reach the desktop's or,
        // where none runs, fork the whole run to start one (dbus-launch).
        env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + folder_ + "/no-session-bus";
        // The run's folders go with this test's, by its remover.
        const int leftovers = leftovers::Channel();
        const std::string channel = leftovers::InheritedChannel(leftovers);
        if (!channel.empty()) env[leftovers::kInheritedChannel] = channel;
        Environment environment(env);
        const std::string log = folder_ + "/run.log";
        Run run;
        const pid_t pid = Spawn(
            {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + test},
            environment, log, leftovers);
        if (pid < 0) return run;
        const auto until = std::chrono::steady_clock::now() + limit;
        int status = 0;
        pid_t done = 0;
        while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (done == pid && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
        else if (done == 0)
            EndProcess(pid);
        std::ifstream in(log);
        run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (done == 0)
            run.output +=
                "\n(ended: still running after " + std::to_string(limit.count()) + " s)\n";
        return run;
    }

    // Set in a run on the server: its tests run only there.
    static constexpr const char* kOnServer = "VESK_ON_X_SERVER";
    static bool OnServer() { return std::getenv(kOnServer) != nullptr; }
    // The server's folder, in a run on it: a window manager a test starts
    // keeps its files there.
    static constexpr const char* kFolder = "VESK_X_SERVER_FOLDER";

private:
    static std::string ReadLine(int fd, std::chrono::seconds limit) {
        std::string line;
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char c = 0;
            if (::read(fd, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

    std::string folder_, display_, problem_;
    pid_t xvfb_ = -1;
    std::unique_ptr<WindowManager> manager_;
    bool ready_ = false, installed_ = false;
};

// Whether the run on a server ran the test `test` and it passed: a filter
// that names no test of the program runs nothing and ends 0.
inline bool RanAndPassed(const XServer::Run& run, const std::string& test) {
    return run.status == 0 && run.output.find("[       OK ] " + test + " (") != std::string::npos;
}

// The main() of a program whose tests run themselves again on X servers:
// off its server a run lists and runs the screens' tests alone, leaving out
// the suite `onServer` ("OnXServer") that runs only there.
inline int RunXServerTests(int argc, char** argv, const std::string& onServer) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!XServer::OnServer()) {
        std::string filter = GTEST_FLAG_GET(filter);
        filter += (filter.find('-') == std::string::npos ? "-" : ":") + onServer + ".*";
        GTEST_FLAG_SET(filter, filter);
    }
    return ExitCodeOf(RUN_ALL_TESTS());
}

} // namespace vesk::test
