#pragma once

// A few threads kept for work that splits into independent parts (the
// per-point sections of a large file, the points of a solve, the far-apart
// strokes of a picture): starting a thread costs 30 to 300 us on a loaded
// machine, more than many of the parts take, so the threads are started by
// the first run that needs them and kept, waiting, until the crew goes.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk {

// Threads at most, the calling one among them.
inline constexpr int kMaxCrewThreads = 4;

class WorkCrew {
public:
    WorkCrew() = default;
    ~WorkCrew();
    WorkCrew(const WorkCrew&) = delete;
    WorkCrew& operator=(const WorkCrew&) = delete;

    // Runs part(i) for each i in [0, parts) on up to `threads` threads (at
    // most kMaxCrewThreads and the machine's cores): part 0 on the calling
    // thread, which then takes parts as the others do, each part by
    // whichever thread is free; returns when all have run. `part` must not
    // throw.
    template <class Part> void Run(int parts, Part& part, int threads = kMaxCrewThreads) {
        if (parts <= 1 || threads <= 1) {
            for (int i = 0; i < parts; ++i)
                part(i);
            return;
        }
        RunErased(parts, threads, [](void* p, int i) { (*static_cast<Part*>(p))(i); }, &part);
    }

private:
    using Erased = void (*)(void*, int);
    void RunErased(int parts, int threads, Erased fn, void* context);
    void Work(int index);
    void TakeParts();

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    // Set under mutex_ for a run, read by the threads that take part in it.
    Erased fn_ = nullptr;
    void* context_ = nullptr;
    int parts_ = 0;   // parts of the run under way
    int helpers_ = 0; // kept threads that take part in the run under way
    int busy_ = 0;    // kept threads taking parts (under mutex_)
    bool stop_ = false;
    // The next part not yet taken: parts are taken without the lock, so
    // a run of many small parts does not queue on it.
    std::atomic<int> next_{0};
    std::vector<std::thread> threads_;
};

// The machine's cores, at least 1.
int CrewCores();

} // namespace vesk
