// The window records are held by reference: a copy (a load's put-back
// snapshot) must hold records of its own, and an assignment must change the
// values, never which records the references name.

#include "session/WindowStates.h"

#include "core/records/CalibrationWindowState.h"
#include "core/records/WindowState.h"
#include "graph/AdjMarkersState.h"
#include "setup/MemoryParaState.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

void Mark(WindowStates& w, int n) {
    w.Calibration.CalTypeOption = n;
    w.EnhancePara.InputAverages = std::to_string(n);
    w.MemoryPara.MathOption = n;
    w.AdjMarkers.MkVal[3] = std::to_string(n);
}

void ExpectMarked(const WindowStates& w, int n) {
    EXPECT_EQ(w.Calibration.CalTypeOption, n);
    EXPECT_EQ(w.EnhancePara.InputAverages, std::to_string(n));
    EXPECT_EQ(w.MemoryPara.MathOption, n);
    EXPECT_EQ(w.AdjMarkers.MkVal[3], std::to_string(n));
}

TEST(WindowStates, ACopyKeepsItsValuesWhenTheOriginalChanges) {
    WindowStates live;
    Mark(live, 1);
    const WindowStates snapshot(live);
    EXPECT_NE(&snapshot.EnhancePara, &live.EnhancePara);
    EXPECT_NE(&snapshot.MemoryPara, &live.MemoryPara);
    Mark(live, 2);
    ExpectMarked(snapshot, 1);
    ExpectMarked(live, 2);
}

TEST(WindowStates, AnAssignmentPutsValuesBackAndKeepsTheRecordsApart) {
    WindowStates live;
    Mark(live, 1);
    WindowStates snapshot;
    snapshot = live;
    const EnhanceParaState* own = &live.EnhancePara;
    Mark(live, 2);
    live = snapshot;
    ExpectMarked(live, 1);
    EXPECT_EQ(&live.EnhancePara, own);
    Mark(live, 3);
    ExpectMarked(snapshot, 1);
    live = live;
    ExpectMarked(live, 3);
}

} // namespace
} // namespace vesk
