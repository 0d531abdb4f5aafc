#pragma once

// The per-point sections of the largest calibration files hold about 1.6
// million numbers; turning them into text or back is nearly all of a save or
// a load. Each point's lines stand alone, so a section's points are split
// into a few runs that threads convert side by side, and the runs are joined
// in their order: the text and the values are those of one thread.

#include <algorithm>
#include <array>
#include <exception>
#include <system_error>
#include <thread>

namespace vesk {

// Threads at most, the calling one among them.
inline constexpr int kMaxFileParts = 4;

// How many runs `points` points are worth: a thread costs some 30 to 50 us
// to start, a point about a microsecond, so small sections stay on the
// calling thread.
inline int FilePartCount(int points) {
    constexpr int kMinPointsPerPart = 512;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(points / kMinPointsPerPart, 1, std::min(kMaxFileParts, cores));
}

// The first point of run `part` of `parts` over [first, last).
inline int FilePartStart(int first, int last, int part, int parts) {
    return first + int((long long)(last - first) * part / parts);
}

// Runs part(i) for i in [0, parts): part 0 on the calling thread, the others
// on threads of their own (or, when no thread can be had, on the calling
// thread after part 0), and waits for all. `part` must not throw.
template <class Part> void RunFileParts(int parts, Part&& part) {
    std::array<std::jthread, kMaxFileParts> threads;
    std::array<bool, kMaxFileParts> inline_{};
    for (int i = 1; i < parts; ++i) {
        try {
            threads[std::size_t(i)] = std::jthread([&part, i] { part(i); });
        } catch (const std::system_error&) {
            inline_[std::size_t(i)] = true;
        }
    }
    part(0);
    for (int i = 1; i < parts; ++i)
        if (inline_[std::size_t(i)]) part(i);
    // The threads join as they go out of scope.
}

} // namespace vesk
