#pragma once

// "LimitsSet" ("Limit Lines Set Up"), the four-segment limit editor whose
// controls the state files keep: four frequency segments shared by the
// display channels ticked under each. No menu shows it; its Apply is
// UpLimits.

namespace vesk {

struct Session;

// Rewrites every channel's limit table from the four segments (points
// without a limit at +/-100000). Answers false after a refusal, which
// leaves the window open and the earlier segments written.
bool UpLimits(Session& session);

} // namespace vesk
