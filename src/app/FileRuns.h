#pragma once

// The per-point sections of the largest calibration files hold about 1.6
// million numbers; turning them into text or back is nearly all of a save or
// a load. Each point's lines stand alone, so a section's points are split
// into runs that a few threads (a WorkCrew) convert side by side, and the
// runs are put together in their order: the text and the values are those of
// one thread.

#include "core/WorkCrew.h"

namespace vesk {

// Runs at most. More runs than threads, taken by whichever thread is free,
// keep all busy to the end when one is held up (another program running).
inline constexpr int kMaxFileRuns = 16;

// How many runs `points` points are worth: a run costs some tens of
// microseconds to hand over, a point about a microsecond, so small sections
// stay on the calling thread.
int FileRunCount(int points);

// The first point of run `part` of `parts` over [first, last).
inline int FileRunStart(int first, int last, int part, int parts) {
    return first + int((long long)(last - first) * part / parts);
}

} // namespace vesk
