#pragma once

// The parts of the error-term solvers (calibration/Solvers.h) that their
// files share, for those files alone: each part is described where it is
// defined.
//   SolverArithmetic.h     complex arithmetic, a point at a time and two side by side
//   SolverModels.h/.cpp    the models of a kit's standards over a plan's points
//   Solvers.cpp            a port's one-port terms, the one-port and response solves
//   SolverTwelveTerm.cpp   the twelve-term solves
//   SolverUnknownThru.cpp  the unknown-thru solve
// and here: the spreading of a solve's points over threads.

#include "calibration/SolverArithmetic.h"
#include "calibration/SolverModels.h"
#include "calibration/Solvers.h"
#include "core/records/CalKitState.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <initializer_list>
#include <limits>
#include <system_error>
#include <thread>

namespace vesk::solver {

// Solvers.cpp
void StoreOnePort(ErrorTermSet& e, bool forward, int i, const OnePortTerms& t);
OnePortTerms SolvePort1(Session& s, const StandardModels& g, int i);
OnePortTerms SolvePort2(Session& s, const StandardModels& g, int i);
std::array<OnePortTerms, 2> SolvePortPair(const Session& s, int port, const StandardModels& g0,
                                          const StandardModels& g1, int i);
Cx CorrectReflection(const Session& s, Cx m, Cx ed, Cx es, Cx er);
bool EnhancedIsolationTicked(const Session& s);
bool PointsSpreadable(const Session& s, std::initializer_list<const CalKitPortData*> kits);

// A thread starts work 50 to 300 us after it is asked for; a point takes
// 0.1 to 0.3 us to solve. A thread of its own pays for itself from about
// this many points.
inline constexpr int kMinPointsPerThread = 2000;
// Points taken at a time: small enough that a thread that starts late or
// runs slowly leaves little for the others to wait on at the end.
inline constexpr int kPointsPerChunk = 256;

// Runs solve(first, last) over plan points 1 to `points`, on the calling
// thread and (for a large plan) up to `threads` - 1 helper threads, each
// taking the next chunk of neighbouring points until none are left. Each
// point is solved once, by whichever thread takes its chunk, and its terms
// depend on that point alone, so the terms are the same whichever thread
// takes it. All threads end before this returns; then the failure of the
// earliest chunk that failed, if any, is thrown (a thread stops at its
// first failure). Nothing here speaks to the Host. The threads are started
// here and end with the solve rather than kept in a WorkCrew: a solve is a
// single burst, and waking kept threads and ending them costs a tenth of it.
template <class Solve> void SpreadPoints(int points, int threads, const Solve& solve) {
    const int hardware = static_cast<int>(std::thread::hardware_concurrency());
    if (hardware > 0) threads = std::min(threads, hardware);
    const int helpers =
        std::clamp(points / kMinPointsPerThread, 1, std::clamp(threads, 1, kSolveThreads)) - 1;
    if (helpers == 0) return solve(1, points);

    const int chunks = (points + kPointsPerChunk - 1) / kPointsPerChunk;
    std::atomic<int> next{0};
    struct Failure {
        int chunk = std::numeric_limits<int>::max();
        std::exception_ptr error;
    };
    std::array<Failure, kSolveThreads> failed; // thread t's at t; the calling thread's at 0
    const auto work = [&](int t) {
        for (int c = next++; c < chunks; c = next++) {
            const int first = 1 + c * kPointsPerChunk;
            try {
                solve(first, std::min(points, first + kPointsPerChunk - 1));
            } catch (...) {
                failed[t] = {c, std::current_exception()};
                return;
            }
        }
    };
    std::array<std::thread, kSolveThreads - 1> helping;
    for (int h = 0; h < helpers; ++h) {
        try {
            helping[h] = std::thread(work, h + 1);
        } catch (const std::system_error&) {
            break; // no more threads to be had: fewer hands, the same chunks
        }
    }
    work(0);
    for (std::thread& h : helping)
        if (h.joinable()) h.join();
    const Failure& first =
        *std::min_element(failed.begin(), failed.end(),
                          [](const Failure& a, const Failure& b) { return a.chunk < b.chunk; });
    if (first.error) std::rethrow_exception(first.error);
}

} // namespace vesk::solver
