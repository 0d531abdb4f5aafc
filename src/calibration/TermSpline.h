#pragma once

#include <complex>
#include <vector>

namespace vesk {

// One complex error term, sampled at equal frequency steps, read between and
// beyond its samples: how a calibration's terms are re-interpolated onto
// another plan (CalBackup.h).
//
// The terms of a real instrument turn with frequency by the delay of its
// cables and couplers (a 2 ns term turns 43 degrees over a 59.5 MHz step), and
// a cubic spline through such a turning term is poor, most of all next to its
// ends, where the natural spline's zero curvature is far from the term's: a
// thru read 0.22 dB off in a calibration's first interval. So the term's
// electrical delay is taken out first: the phase it turns per step, from the
// sum of each sample times its neighbour's conjugate (the samples' own
// weights; a term that does not turn, or a term of zeros, turns by nothing),
// kept only where the term turned back bends less from step to step than the
// term as it is (a term that is a straight line, or noise, or of fewer than
// four samples, is splined as it stands). What is left changes slowly; its real and imaginary parts
// are each splined, in double precision, with "not-a-knot" ends (the first two and the last two
// intervals are each one cubic, not a cubic bent to zero curvature at the end), and the delay is
// put back at the point read.
//
// Over such terms the error next to the ends is then of the order of that
// inside: on the virtual instrument's terms over 50 to 6000 MHz in 59.5 MHz
// steps, a transmission term is 1e-7 off inside and at most 1e-4 in the first
// interval (the couplers' roll-off, whose curvature at 50 MHz is the term's
// own), where the natural spline left 1e-3 inside and 3e-2 there.
class TermSpline {
public:
    // `points` samples, k = 0 to points - 1, the real parts in re[k] and the
    // imaginary parts in im[k]. With one sample the term is that value
    // everywhere; with none it is 0.
    TermSpline(const double* re, const double* im, int points);

    // The term at t steps from the first sample; outside 0 to points - 1
    // the end intervals' cubics extrapolate.
    std::complex<double> At(double t) const;

    // The phase (radians) the term turns per step and is splined without;
    // 0 when it is splined as it stands.
    double TurnPerStep() const { return turn_; }

private:
    std::vector<std::complex<double>> y_;  // the samples, turned back
    std::vector<std::complex<double>> y2_; // their second derivatives (per step^2)
    double turn_ = 0;
};

} // namespace vesk
