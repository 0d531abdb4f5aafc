#include "core/Clock.h"

#include <chrono>
#include <thread>

namespace vesk {

std::int64_t SteadyClock::NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SteadyClock::WaitUntilMs(std::int64_t ms) {
    // Sleeping rather than spinning: the wait is between instrument commands,
    // where nothing else may run on this thread anyway.
    for (auto now = NowMs(); now < ms; now = NowMs())
        std::this_thread::sleep_for(std::chrono::milliseconds(ms - now));
}

} // namespace vesk
