#pragma once

namespace vesk {

struct Session;

// The display dialog's "Autoscale" for display channel `channel` (1 to 4):
// proposes a scale, reference value and unit in the dialog's boxes from the
// values the channel shows, and sets the reference line at once. A flat
// trace (or no channel) changes nothing.
void SelectAutoscale(Session& session, int channel);

} // namespace vesk
