// The first load of a calibration file in a process, run by bench_app's
// BM_FirstLoadOfLargestCalFile in a fresh process for each measurement: a
// process that has loaded once has its memory mapped and its threads'
// buffers made, so a benchmark loop only ever times later loads.
//
// Usage: bench_first_cal_load <folder holding DefCal.cal, ending in '/'>
// Builds the session as start-up does, then loads DefCal.cal as start-up
// does, twice, and prints both loads' times in nanoseconds, then the page
// faults of each (pages touched for the first time, the process's threads'
// included), first then second. Exits 1 when a load did not bring in the file's 10,001 points.
#include "app/AppServices.h"
#include "app/FileCommands.h"

#include "core/Clock.h"
#include "core/records/AppState.h"
#include "core/records/SweepState.h"
#include "session/Session.h"

#include "NullHost.h"
#include "PageFaults.h"
#include "core/PointArrays.h"

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

// The load's time (ns) and the pages it touched for the first time.
struct Load {
    long long ns;
    long faults;
};

Load TimedLoad(vesk::Session& s, vesk::AppServices& services, bool& loaded) {
    s.sweepPlan.NumPoints = 51;
    const long faults = vesk::bench::PageFaults();
    const auto start = std::chrono::steady_clock::now();
    vesk::LoadDefaultCal(s, services);
    const auto end = std::chrono::steady_clock::now();
    loaded = loaded && s.sweepPlan.NumPoints == vesk::kMaxPlanPoints;
    return {std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count(),
            vesk::bench::PageFaults() - faults};
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    vesk::bench::NullHost host;
    vesk::ManualClock clock;
    auto s = std::make_unique<vesk::Session>(host, clock);
    vesk::AppServices services(host);
    s->paths.UserDataPath = argv[1];
    bool loaded = true;
    const Load first = TimedLoad(*s, services, loaded);
    const Load second = TimedLoad(*s, services, loaded);
    std::printf("%lld %lld %ld %ld\n", first.ns, second.ns, first.faults, second.faults);
    return loaded ? 0 : 1;
}
