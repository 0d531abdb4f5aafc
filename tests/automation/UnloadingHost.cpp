// A C program that loads the automation library with dlopen, has LoadCal
// give up on a file another program holds, unloads the library, and only
// then sees the holder let go of the file: nothing of the library may still
// run once it is unloaded (what did would run in memory no longer mapped).
// Written against the C interface alone, as a C host is; the library's path
// is its argument. Exits 0, or 1 saying what went wrong; a crash ends it
// by its signal.
#include "automation/VeskControl2.h"
#include "support/Leftovers.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Library {
    decltype(&VeskControl2_Create) create;
    decltype(&VeskControl2_Destroy) destroy;
    decltype(&VeskControl2_Invoke) invoke;
    decltype(&VeskControl2_LastError) lastError;
};

struct Load {
    const Library* library;
    std::string path;
    std::string answer, reason;
};

// LoadCal of the held file, on a thread of its own that has ended before
// the library goes: a thread's own state of the library (its thread-local
// objects) would keep the library loaded while the thread lives.
void* LoadHeldFile(void* arg) {
    Load& load = *static_cast<Load*>(arg);
    VeskControl2_Object* object = load.library->create();
    if (object == nullptr) return nullptr;
    VeskControl2_Value name{};
    name.kind = VC2_TEXT;
    name.text = load.path.c_str();
    char answer[256] = "", source[256] = "", description[1024] = "";
    load.library->invoke(object, "LoadCal", &name, 1, answer, sizeof answer, nullptr);
    load.library->lastError(source, sizeof source, description, sizeof description);
    load.answer = answer;
    load.reason = description;
    load.library->destroy(object);
    return nullptr;
}

int Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    return 1;
}

// This process's threads (their ids), as /proc lists them.
std::set<std::string> Threads() {
    std::set<std::string> ids;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec))
        ids.insert(task.path().filename().string());
    return ids;
}

// The names of this process's threads that are not among `before`, the ones
// it had before the library was loaded (the main one, and a sanitizer's own
// background thread where the build has one).
std::string NewThreads(const std::set<std::string>& before) {
    std::string names;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        if (before.count(task.path().filename().string()) != 0) continue;
        std::string name;
        std::getline(std::ifstream(task.path() / "comm"), name);
        names += (names.empty() ? "" : ", ") + name + " (" + task.path().filename().string() + ")";
    }
    return names;
}

// How long the library's threads may take to end once it is unloaded, in
// seconds: a moment, and a loaded machine's worth of room.
constexpr int kThreadsEndWithin = 60;

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return Fail("usage: UnloadingHost <path of libVeskControl2.so>");
    const char* libraryPath = argv[1];
    // In the temporary folder the run gives ($TMPDIR, else /tmp), as every
    // test's folder is.
    std::string pattern;
    try {
        pattern = (std::filesystem::temp_directory_path() / "vesk_unloading_host_XXXXXX").string();
    } catch (const std::filesystem::filesystem_error& e) {
        return Fail(std::string("no temporary folder: ") + e.what());
    }
    if (::mkdtemp(pattern.data()) == nullptr)
        return Fail("mkdtemp " + pattern + ": " + std::strerror(errno));
    const char* folder = pattern.c_str();
    vesk::test::RemoveWhenKilled(folder);
    // The library's user folder goes there, not in the real home.
    ::setenv("HOME", folder, 1);
    const std::string path = std::string(folder) + "/held.cal";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs("a calibration another program is writing\n", f);
        std::fclose(f);
    }
    // The other program: holds the file as a save in place under way holds
    // it, doing nothing to it, until told to let go (its pipe closed).
    int held[2], letGo[2];
    if (::pipe(held) != 0 || ::pipe(letGo) != 0) return Fail("pipe");
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(letGo[1]);
        const int fd = ::open(path.c_str(), O_RDONLY);
        char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'h' : 'x';
        (void)!::write(held[1], &c, 1);
        while (::read(letGo[0], &c, 1) > 0) {
        }
        ::_exit(0);
    }
    ::close(letGo[0]);
    char c = 0;
    if (::read(held[0], &c, 1) != 1 || c != 'h') return Fail("the holder could not lock the file");

    // ThreadSanitizer starts a thread of its own at a process's first
    // pthread_create: one made and joined first, so that it is among the
    // threads counted before the library is loaded.
    pthread_t first;
    if (::pthread_create(&first, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0)
        return Fail("pthread");
    ::pthread_join(first, nullptr);
    const std::set<std::string> before = Threads();
    void* handle = ::dlopen(libraryPath, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return Fail(std::string("dlopen: ") + ::dlerror());
    Library library{
        reinterpret_cast<decltype(&VeskControl2_Create)>(::dlsym(handle, "VeskControl2_Create")),
        reinterpret_cast<decltype(&VeskControl2_Destroy)>(::dlsym(handle, "VeskControl2_Destroy")),
        reinterpret_cast<decltype(&VeskControl2_Invoke)>(::dlsym(handle, "VeskControl2_Invoke")),
        reinterpret_cast<decltype(&VeskControl2_LastError)>(
            ::dlsym(handle, "VeskControl2_LastError"))};
    if (!library.create || !library.destroy || !library.invoke || !library.lastError)
        return Fail("the library lacks a function of the C interface");
    Load load{&library, path, {}, {}};
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, LoadHeldFile, &load) != 0) return Fail("pthread");
    ::pthread_join(thread, nullptr);
    int failed = 0;
    if (load.answer != "Error" ||
        load.reason.find("in use by another program") == std::string::npos)
        failed = Fail("LoadCal of the held file answered \"" + load.answer + "\", \"" +
                      load.reason + "\"");

    ::dlclose(handle);
    // Gone indeed: else the rest would prove nothing.
    if (void* still = ::dlopen(libraryPath, RTLD_NOW | RTLD_NOLOAD)) {
        ::dlclose(still);
        failed = Fail("the library stayed loaded after dlclose");
    }
    // Nothing of the library runs any more: this process has only the
    // threads it had before loading it (a thread on its way out is waited
    // for). One the library left waiting on the file would otherwise wake,
    // in memory no longer mapped, once the holder lets go.
    std::string left = NewThreads(before);
    for (int waited = 0; !left.empty() && waited < kThreadsEndWithin * 100; ++waited) {
        ::usleep(10 * 1000);
        left = NewThreads(before);
    }
    if (!left.empty())
        failed = Fail("threads still ran " + std::to_string(kThreadsEndWithin) +
                      " s after the library was unloaded: " + left);
    ::close(letGo[1]);
    int status = 0;
    ::waitpid(holder, &status, 0);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    vesk::test::Forget(folder);
    return failed;
}
