#pragma once

#include <cstdint>
#include <string>

namespace vesk {

struct Session;

// The time-domain view of a sweep on a harmonic plan (points at k times the
// frequency step, 512, 1024, 2048 or 4096 of them): a windowed inverse
// transform of the rotated spectrum gives the impulse response, its running
// sum the step response, and a natural cubic spline through the step
// response gives its value at any display time.

// Transform size N for the plan: twice the points for the four harmonic plan
// sizes, 2048 otherwise (and always 2048 in the automation server).
int TdTransformSize(const Session& session);

// Fills FFTWork (impulse response h(0) to h(N - 1)) and TdInput (step
// response) from TdResultRe/TdResultIm (1 to N/2). window: "Rect",
// "RaisedCos" or "KaiserB"; termination (the dc term): "Auto", "Open",
// "Short" or "Res" (with termResistance in ohm).
void TimeDomainTransform(Session& session, const std::string& window,
                         const std::string& termination, std::int16_t kaiserBeta,
                         double termResistance);

// Whether the transform has a time axis for a plan of `points` points: 512,
// 1024, 2048 or 4096, powers of two for its FFT.
bool HarmonicPlanSize(int points);

// Prepares the spline through the step-response samples. A TdSpan of 0 is
// set to 10 ns. Answers false, preparing nothing, for a plan size that has no
// time axis (anything but 512, 1024, 2048 or 4096 points).
bool TDSplineSetup(Session& session);

// The step response at time t (seconds), extrapolated beyond the samples
// with the end intervals' cubics. 0 for a plan size without a time axis.
double TDSplineValue(Session& session, double t);

// The modified Bessel function I0 by its power series, 21 terms.
double BesselI0(double x);

} // namespace vesk
