#include "core/Complex.h"

#include "core/Errors.h"

#include <cmath>

namespace vesk {

namespace complex_detail {

void CDivFailed(double& re, double& im, NumericFlavour flavour) {
    if (flavour == NumericFlavour::Server) throw RuntimeError::Overflow("CDiv");
    re = 1e-6;
    im = 1e-9;
}

float PhaseDegLibm(double re, double im, NumericFlavour flavour) {
    const double pi = flavour == NumericFlavour::Server ? kPiServer : kPiDesktop;
    double a;
    if (std::fabs(re) < 1e-9) {
        // Near the imaginary axis the angle is taken as if re were +1e-9,
        // without the quadrant correction.
        a = std::atan(im / 1e-9);
    } else {
        a = std::atan(im / re);
        if (re < 0) a += im >= 0 ? pi : -pi;
    }
    // The angle is held as a Single before it is scaled to degrees.
    const float aSingle = static_cast<float>(a);
    return static_cast<float>(static_cast<double>(aSingle) * 180 / pi);
}

} // namespace complex_detail

void CSqrt(double re, double im, double& r1Re, double& r1Im, double& r2Re, double& r2Im) {
    const double m = std::sqrt(re * re + im * im);
    // The sign factor im / |im| is undefined at im = 0; taking it as +1 there
    // gives the principal root (sqrt(re) for re >= 0, j sqrt(-re) for re < 0).
    const double sign = im < 0 ? -1.0 : 1.0;
    double s = std::sqrt((m - re) / 2) * sign;
    if (std::fabs(s) < 1e-12) s = s < 0 ? -1e-12 : 1e-12;
    const double rootRe = std::sqrt((re + m) / 2);
    r1Re = rootRe;
    r1Im = s;
    r2Re = -rootRe;
    r2Im = -s;
}

void PolarToRect(double magnitude, double angle, float& re, float& im) {
    const float pRe = static_cast<float>(magnitude * std::cos(angle));
    const float pIm = static_cast<float>(magnitude * std::sin(angle));
    re = pRe;
    im = pIm;
}

double SwrOf(double re, double im) {
    double g = std::sqrt(re * re + im * im);
    if (g > 0.99) g = 0.99;
    return (1 + g) / (1 - g);
}

} // namespace vesk
