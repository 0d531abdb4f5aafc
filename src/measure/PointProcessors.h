#pragma once

#include <cstdint>
#include <string>

namespace vesk {

struct Session;

// The point processors of the four measurement modes and of the two-port
// mode after an unknown-thru calibration. A sweep loop calls its processor
// whenever bytes are waiting; the processor takes the points whose data have
// come (at most NumPoints / 100 per call, at least 1), and for each: reads
// the receivers, averages over sweeps, corrects with the error terms, turns
// to the reference planes, removes embedding networks, converts to the
// system impedance, stores raw and corrected values, routes them to the
// display channels, redraws when due and yields once to the window system.
// The automation server's processors stop after the conversion (no routing,
// drawing or averages panel) and yield. Each answers "OK".
//
// A processor never goes past NumPoints: bytes still waiting once the sweep's
// last point is taken are read off and dropped. A point whose record came
// short is not stored, and the call ends there.
std::string ProcessS11Point(Session& session);
std::string ProcessS11S21Point(Session& session);
std::string ProcessS21Point(Session& session);
std::string ProcessAllPoint(Session& session);
std::string ProcessAllPointUT(Session& session);

// The steps of a two-port point after its records were read (the raw ratios
// stored at plan index k): averaging, crosstalk in use, twelve-term
// correction, planes, de-embedding, conversion, routing, redraw and yield.
void CorrectAllPoint(Session& session, int k);

// Points taken per call: NumPoints / 100 rounded half to even, at least 1.
int PointQuota(std::int32_t numPoints);

} // namespace vesk
