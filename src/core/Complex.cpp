#include "core/Complex.h"

#include "core/Errors.h"

#include <cmath>

namespace vesk {

namespace {

constexpr double kPiDesktop = 3.14159265;
constexpr double kPiServer = 3.1415927;

// The arithmetic error of CDiv: the desktop's fixed stand-in result, or the
// server's overflow error to the calling method.
void CDivFailed(double& re, double& im, NumericFlavour flavour) {
    if (flavour == NumericFlavour::Server) throw RuntimeError::Overflow("CDiv");
    re = 1e-6;
    im = 1e-9;
}

} // namespace

void CDiv(double aRe, double aIm, double bRe, double bIm, double& re, double& im,
          NumericFlavour flavour) {
    double d = bRe * bRe + bIm * bIm;
    if (!std::isfinite(d)) return CDivFailed(re, im, flavour);
    // Exactly 1e-11, not the true value: a zero divisor gives a zero quotient
    // and a tiny one at most about 316,228 times the dividend.
    if (d < 1e-11) d = 1e-11;
    const double qRe = (aRe * bRe + aIm * bIm) / d;
    if (!std::isfinite(qRe)) return CDivFailed(re, im, flavour);
    re = qRe;
    const double qIm = (aIm * bRe - aRe * bIm) / d;
    if (!std::isfinite(qIm)) return CDivFailed(re, im, flavour);
    im = qIm;
}

void CMul(double aRe, double aIm, double bRe, double bIm, double& re, double& im) {
    const double pRe = aRe * bRe - aIm * bIm;
    const double pIm = aIm * bRe + aRe * bIm;
    re = pRe;
    im = pIm;
}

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

float PhaseDeg(double re, double im, NumericFlavour flavour) {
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

void PolarToRect(double magnitude, double angle, float& re, float& im) {
    const float pRe = static_cast<float>(magnitude * std::cos(angle));
    const float pIm = static_cast<float>(magnitude * std::sin(angle));
    re = pRe;
    im = pIm;
}

double Magnitude(double re, double im) {
    return std::sqrt(re * re + im * im);
}

double SwrOf(double re, double im) {
    double g = std::sqrt(re * re + im * im);
    if (g > 0.99) g = 0.99;
    return (1 + g) / (1 - g);
}

double LogMagDb(double re, double im, NumericFlavour flavour) {
    double magnitude = std::sqrt(re * re + im * im); // a copy: the floor lands here
    return 20 * Log10Floor(magnitude, flavour);
}

double Log10Floor(double& x, NumericFlavour flavour) {
    const double floor = flavour == NumericFlavour::Server ? 1e-10 : 1e-11;
    if (x < floor) x = floor;
    return std::log(x) / std::log(10.0);
}

} // namespace vesk
