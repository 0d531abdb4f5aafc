#pragma once

#include <algorithm>
#include <cmath>

namespace vesk {

// Turning a value of magnitude m and phase (degrees, as PhaseDeg gives it)
// by a phase turn (degrees): the rotation the reference planes and the
// offset-line standards use. The value is rebuilt from a sine and a square
// root, not by a complex product, and the stored traces depend on exactly
// that arithmetic.
//
// In two steps, so that a caller turning several values can work out all
// their angles before it takes their sines: the angle in radians whose sine
// gives the new imaginary part, and the signs the value is rebuilt with.
struct TurnAngle {
    double m = 0;     // magnitude
    double angle = 0; // radians
    bool negativeIm = false, negativeRe = false;
};

inline TurnAngle AngleOfPhaseTurn(double m, double phaseDeg, double turn) {
    // Degrees to radians as the rotation has always used it (not full precision).
    constexpr double kDegToRad = 0.01745329;
    TurnAngle a;
    a.m = m;
    double h = phaseDeg - turn; // degrees
    if (h < -360 || h > 360) h -= std::trunc(h / 360) * 360;
    if (h < -180) h += 360;
    if (h > 180) h -= 360;
    // At exactly 90 degrees the second branch applies and the real part
    // comes out as a tiny negative number.
    if (h > 0 && h < 90) {
        a.angle = h * kDegToRad;
    } else if (h >= 90) {
        a.angle = (180 - h) * kDegToRad;
        a.negativeRe = true;
    } else if (h >= -90) {
        a.angle = -h * kDegToRad;
        a.negativeIm = true;
    } else {
        a.angle = (h + 180) * kDegToRad;
        a.negativeIm = a.negativeRe = true;
    }
    return a;
}

// The turned value from its angle's sine.
inline void RebuildTurned(const TurnAngle& a, double sine, double& outRe, double& outIm) {
    const double newIm = a.negativeIm ? -a.m * sine : a.m * sine;
    const double root = std::sqrt(std::max(0.0, a.m * a.m - newIm * newIm));
    outRe = a.negativeRe ? -root : root;
    outIm = newIm;
}

} // namespace vesk
