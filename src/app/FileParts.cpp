#include "app/FileParts.h"

#include <system_error>

namespace vesk {

namespace {
int Cores() {
    return int(std::max(1u, std::thread::hardware_concurrency()));
}
} // namespace

int FilePartCount(int points) {
    constexpr int kMinPointsPerPart = 512;
    if (Cores() == 1) return 1;
    return std::clamp(points / kMinPointsPerPart, 1, kMaxFileParts);
}

FilePartCrew::~FilePartCrew() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void FilePartCrew::RunErased(int parts, Erased fn, void* context) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int helpers = std::min({parts, kMaxFileThreads, Cores()}) - 1;
    while (int(threads_.size()) < helpers) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break; // the calling thread takes the runs left over
        }
    }
    fn_ = fn;
    context_ = context;
    parts_ = parts;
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

void FilePartCrew::Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || next_ < parts_; });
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
