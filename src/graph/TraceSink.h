#pragma once

#include "measure/MeasureState.h"
#include "session/Session.h"

namespace vesk {

// The graph as the measurement engine sees it: formatted points go into the
// trace store, and the engine's redraws clear the picture to its frozen
// background and draw the traces and markers again. Attach it with
// session.measure.Graph = &sink for as long as it lives.
class TraceSink final : public GraphSink {
public:
    explicit TraceSink(Session& session) : session_(session) {}
    void SetTracePoint(int point, int pane, int trace, double value, double value2) override;
    void DrawTracesAndMarkers() override;

private:
    Session& session_;
};

} // namespace vesk
