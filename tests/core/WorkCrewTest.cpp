// The kept threads of a work crew: every part runs once, part 0 on the
// calling thread, and a run that asks for fewer threads than the crew keeps
// gets no more than it asked for.
#include "core/WorkCrew.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace vesk {
namespace {

struct Tally {
    std::vector<std::atomic<int>> runs;
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::thread::id firstPartThread;

    explicit Tally(int parts) : runs(std::size_t(parts)) {}
    void operator()(int i) {
        runs[std::size_t(i)]++;
        {
            const std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
            if (i == 0) firstPartThread = std::this_thread::get_id();
        }
        // Enough work that the kept threads wake and take parts too.
        volatile double sum = 0;
        for (int k = 0; k < 200000; ++k)
            sum = sum + k;
    }
};

TEST(WorkCrewTest, EveryPartOnceWithinTheThreadsAskedFor) {
    WorkCrew crew;
    const struct {
        int parts, threads;
    } runs[] = {{40, 4}, {40, 2}, {1, 4}, {7, 1}, {3, 4}, {40, 3}};
    for (const auto& r : runs) {
        Tally tally(r.parts);
        crew.Run(r.parts, tally, r.threads);
        for (int i = 0; i < r.parts; ++i)
            EXPECT_EQ(tally.runs[std::size_t(i)], 1) << r.parts << " parts, part " << i;
        EXPECT_EQ(tally.firstPartThread, std::this_thread::get_id()) << r.parts << " parts";
        EXPECT_LE(int(tally.threads.size()), std::min(r.threads, r.parts))
            << r.parts << " parts on " << r.threads << " threads";
    }
}

} // namespace
} // namespace vesk
