#pragma once

// The per-point sections of the largest calibration files hold about 1.6
// million numbers; turning them into text or back is nearly all of a save or
// a load. Each point's lines stand alone, so a section's points are split
// into runs that a few threads convert side by side, and the runs are put
// together in their order: the text and the values are those of one thread.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk {

// Threads at most, the calling one among them.
inline constexpr int kMaxFileThreads = 4;
// Runs at most. More runs than threads, taken by whichever thread is free,
// keep all busy to the end when one is held up (another program running).
inline constexpr int kMaxFileParts = 16;

// How many runs `points` points are worth: a run costs some tens of
// microseconds to hand over, a point about a microsecond, so small sections
// stay on the calling thread.
int FilePartCount(int points);

// The first point of run `part` of `parts` over [first, last).
inline int FilePartStart(int first, int last, int part, int parts) {
    return first + int((long long)(last - first) * part / parts);
}

// The threads one save or load runs its sections' runs on. They are started
// by the first run that needs them and kept, waiting, until the crew goes:
// a file has a dozen such sections, and starting threads for each cost more
// than the smaller ones take.
class FilePartCrew {
public:
    FilePartCrew() = default;
    ~FilePartCrew();
    FilePartCrew(const FilePartCrew&) = delete;
    FilePartCrew& operator=(const FilePartCrew&) = delete;

    // Runs part(i) for each i in [0, parts) on up to kMaxFileThreads
    // threads, part 0 on the calling thread, which then takes runs as the
    // others do; returns when all have run. `part` must not throw.
    template <class Part> void Run(int parts, Part& part) {
        if (parts <= 1) {
            part(0);
            return;
        }
        RunErased(
            parts, [](void* p, int i) { (*static_cast<Part*>(p))(i); }, &part);
    }

private:
    using Erased = void (*)(void*, int);
    void RunErased(int parts, Erased fn, void* context);
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    Erased fn_ = nullptr;
    void* context_ = nullptr;
    int parts_ = 0;   // runs of the job under way
    int next_ = 0;    // the next run not yet taken
    int pending_ = 0; // runs taken or not that have not finished
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

} // namespace vesk
