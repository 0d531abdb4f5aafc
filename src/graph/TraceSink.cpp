/*
 * Passes the measurement engine's formatted trace points into the session's trace store and
 * answers its redraw requests with RefreshTraces.
 */
#include "graph/TraceSink.h"

#include "graph/Graph.h"
#include "graph/GraphState.h"

namespace vesk {

void TraceSink::SetTracePoint(int point, int pane, int trace, double value, double value2) {
    vesk::SetTracePoint(session_.graph, point, pane, trace, value, value2);
}

void TraceSink::DrawTracesAndMarkers() {
    RefreshTraces(session_);
}

} // namespace vesk
