#pragma once

#include <sys/resource.h>

namespace vesk::bench {

// Pages this process has touched for the first time so far (minor and major
// faults): a load's new pages are the difference across it.
inline long PageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

} // namespace vesk::bench
