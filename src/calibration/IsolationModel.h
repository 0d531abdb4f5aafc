#pragma once

#include <string>

namespace vesk {

struct Session;

// The enhanced-isolation model: the crosstalk in force depends on what
// terminates the ports, Exf = Exf0 + ExfK1 G1 + ExfK2 G2 and Exr = Exr0 +
// ExrK1 G1 + ExrK2 G2 (G1, G2 the raw reflections at ports 1 and 2). The
// coefficient procedures derive the six terms of one plan point (1-based)
// from the leakage measured while the standards were connected; above
// 100 MHz the two-port ones then refine them numerically.

// The insertable (two-kit) type: standards on both ports at once.
void IsoCoeffsInsertable(Session& session, int point);
// The one-kit and unknown-thru types: a different standard on each port.
void IsoCoeffsNonInsertable(Session& session, int point);
// The S11+S21 type, forward only and never refined.
void IsoCoeffsS11S21(Session& session, int point);

// Calibration kinds passed between the procedures: "insertable" picks the
// insertable pairs, any other text the non-insertable ones.
inline constexpr const char* kIsoInsertable = "insertable";
inline constexpr const char* kIsoNonInsertable = "non-insertable";

// How far the model misses the measured leakages: the mean magnitude of the
// eight differences over four standard pairs. Leaves Exf and Exr at the
// point as evaluated for the fourth pair.
double IsoResidual(Session& session, int point, const std::string& kind);
// Up to five passes of line searches over the twelve real parameters,
// ending early once the residual is 5e-6 or less.
void RefineIsoModel(Session& session, int point, const std::string& kind);
// One parameter's parabolic step from probes at 0.5, 1 and 1.5 times its
// value; a step that makes the residual worse is undone.
void IsoLineSearch(Session& session, double& parameter, int point, const std::string& kind);
// The vertex of the parabola through three points (divisors floored at 1e-21).
void ParabolaVertex(double x1, double x2, double x3, double y1, double y2, double y3, double& xv,
                    double& yv);

} // namespace vesk
