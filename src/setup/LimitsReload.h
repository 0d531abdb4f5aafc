#pragma once

namespace vesk {

struct Session;

// Rebuilds the limit window's segment texts from the limit tables after a
// state file has been read (up to six segments per channel), recomputes
// the limit switches from the window's boxes, hides the window and redraws.
void LimitsReLoad(Session& session);

} // namespace vesk
