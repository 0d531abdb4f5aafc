#include "core/WorkCrew.h"

#include <algorithm>
#include <system_error>

namespace vesk {

int CrewCores() {
    // Asked once: each asking reads a file of the system, three system calls
    // that take tens of microseconds on a virtual machine, and every run asks.
    static const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return cores;
}

WorkCrew::~WorkCrew() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void WorkCrew::RunErased(int parts, int threads, Erased fn, void* context) {
    const int wanted = std::min({parts, threads, kMaxCrewThreads, CrewCores()}) - 1;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        fn_ = fn;
        context_ = context;
        parts_ = parts;
        helpers_ = wanted;
        next_.store(1);
    }
    wake_.notify_all();
    // Threads still to start are started with the run already set, so they
    // go straight to its parts rather than queue on the lock first.
    while (int(threads_.size()) < wanted) {
        const int index = int(threads_.size());
        try {
            threads_.emplace_back([this, index] { Work(index); });
        } catch (const std::system_error&) {
            break; // the calling thread takes the parts left over
        }
    }
    fn(context, 0);
    TakeParts();
    // Every part is taken; the run ends when the threads that took some
    // have finished them and left it.
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [this] { return busy_ == 0; });
    parts_ = 0;
}

void WorkCrew::TakeParts() {
    for (int i = next_++; i < parts_; i = next_++)
        fn_(context_, i);
}

void WorkCrew::Work(int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A run that asked for fewer threads leaves the others waiting.
        wake_.wait(lock,
                   [this, index] { return stop_ || (next_.load() < parts_ && index < helpers_); });
        if (stop_) return;
        ++busy_;
        lock.unlock();
        TakeParts();
        lock.lock();
        if (--busy_ == 0) done_.notify_one();
    }
}

} // namespace vesk
