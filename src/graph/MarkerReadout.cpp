// Marker read-outs: the blocks of the markers box and the compact values
// beside the panes. The drawing of the traces calls these in its fixed order;
// their texts come with the marker read-out work and draw nothing yet.
#include "graph/Graph.h"

namespace vesk {

void ShowMarkerReadout(Session&, int, int, int) {}
void ShowCompactMarkerValue(Session&, int, int, int) {}
void ShowDeltaReadout(Session&, int, int, int) {}

} // namespace vesk
