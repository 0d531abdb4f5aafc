#include "core/WorkCrew.h"

#include <algorithm>
#include <system_error>

namespace vesk {

int CrewCores() {
    return int(std::max(1u, std::thread::hardware_concurrency()));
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
    std::unique_lock<std::mutex> lock(mutex_);
    const int wanted = std::min({parts, threads, kMaxCrewThreads, CrewCores()}) - 1;
    while (int(threads_.size()) < wanted) {
        const int index = int(threads_.size());
        try {
            threads_.emplace_back([this, index] { Work(index); });
        } catch (const std::system_error&) {
            break; // the calling thread takes the parts left over
        }
    }
    fn_ = fn;
    context_ = context;
    parts_ = parts;
    helpers_ = std::min(wanted, int(threads_.size()));
    next_ = 1;
    pending_ = parts;
    lock.unlock();
    wake_.notify_all();
    fn(context, 0);
    lock.lock();
    --pending_;
    while (next_ < parts_) {
        const int i = next_++;
        lock.unlock();
        fn(context, i);
        lock.lock();
        --pending_;
    }
    done_.wait(lock, [this] { return pending_ == 0; });
    parts_ = 0;
}

void WorkCrew::Work(int index) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A run that asked for fewer threads leaves the others waiting.
        wake_.wait(lock, [this, index] { return stop_ || (next_ < parts_ && index < helpers_); });
        if (stop_) return;
        const int i = next_++;
        const Erased fn = fn_;
        void* const context = context_;
        lock.unlock();
        fn(context, i);
        lock.lock();
        if (--pending_ == 0) done_.notify_one();
    }
}

} // namespace vesk
