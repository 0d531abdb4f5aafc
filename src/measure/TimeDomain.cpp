#include "measure/TimeDomain.h"

#include "core/NumericFlavour.h"
#include "core/records/EnhanceState.h"
#include "core/records/SweepState.h"
#include "measure/MeasureState.h"
#include "session/Session.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>

namespace vesk {

// One FFT size's plan and buffers (complex-to-real of N points).
struct TdFftPlans {
    int n = 0;
    double* samples = nullptr;    // N real outputs
    fftw_complex* bins = nullptr; // N / 2 + 1 complex inputs
    fftw_plan plan = nullptr;
    ~TdFftPlans();
};

namespace {

// The FFT library's planner keeps process-wide state and must not run on two
// threads at once; the automation server keeps one session per client thread.
std::mutex& FftPlannerMutex() {
    static std::mutex m;
    return m;
}

constexpr int kServerTransformSize = 2048;
constexpr int kServerSplineKnots = 2047;
constexpr double kServerSampleSpacing = 6.103516e-11; // s
constexpr double kTimeOffset = 5e-9;                  // s: the axis starts 5 ns early
// The angle step of the sum, as the transform has always used it; 2 pi to
// the precision of this literal.
constexpr double kTwoPiLiteral = 6.2831853;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kPiLiteral = 3.14159265;

bool IsServer(const Session& session) {
    return session.measure.Flavour == NumericFlavour::Server;
}

TdFftPlans& PlansFor(TimeDomainWork& td, int n) {
    if (!td.Fft || td.Fft->n != n) {
        td.Fft.reset(); // its destructor takes the planner lock itself
        auto plans = std::make_shared<TdFftPlans>();
        std::lock_guard<std::mutex> lock(FftPlannerMutex());
        plans->n = n;
        plans->samples = fftw_alloc_real(static_cast<std::size_t>(n));
        plans->bins = fftw_alloc_complex(static_cast<std::size_t>(n / 2 + 1));
        plans->plan = fftw_plan_dft_c2r_1d(n, plans->bins, plans->samples, FFTW_ESTIMATE);
        td.Fft = std::move(plans);
    }
    return *td.Fft;
}

// Knots of the step-response spline: count, spacing and the first time.
struct Knots {
    int count = 0;
    double dt = 0; // s
};

bool KnotsOf(Session& session, Knots& knots) {
    if (IsServer(session)) {
        // The transform's samples lie 1 / (N step) apart: the knots follow the
        // plan's own step (the fixed spacing fits an 8 MHz step only).
        const double step = session.sweepPlan.StepFreq;
        const double dt = step > 0 ? 1.0 / (kServerTransformSize * step) : kServerSampleSpacing;
        knots = {kServerSplineKnots, dt};
        return true;
    }
    TimeDomainSettings& tds = session.timeDomain;
    if (tds.TdSpan == 0) tds.TdSpan = 10; // ns
    const int points = session.sweepPlan.NumPoints;
    if (!HarmonicPlanSize(points)) return false;
    // The last sample falls exactly at TdSpan - 5 ns.
    knots = {2 * points, tds.TdSpan * 1e-9 / (2 * points - 1)};
    return true;
}

} // namespace

bool HarmonicPlanSize(int points) {
    return points == 512 || points == 1024 || points == 2048 || points == 4096;
}

TdFftPlans::~TdFftPlans() {
    std::lock_guard<std::mutex> lock(FftPlannerMutex());
    if (plan != nullptr) fftw_destroy_plan(plan);
    fftw_free(samples);
    fftw_free(bins);
}

int TdTransformSize(const Session& session) {
    if (IsServer(session)) return kServerTransformSize;
    const int points = session.sweepPlan.NumPoints;
    return HarmonicPlanSize(points) ? 2 * points : kServerTransformSize;
}

double BesselI0(double x) {
    // Sum over k = 0 to 20 of (x / 2)^(2k) / (k!)^2, each term from the one
    // before it.
    const double q = (x / 2) * (x / 2);
    double term = 1, sum = 1;
    for (int k = 1; k <= 20; ++k) {
        term *= q / (static_cast<double>(k) * k);
        sum += term;
    }
    return sum;
}

void TimeDomainTransform(Session& session, const std::string& window,
                         const std::string& termination, std::int16_t kaiserBeta,
                         double termResistance) {
    TimeDomainWork& td = session.measure.Td;
    const int n = TdTransformSize(session);
    const int m = n / 2;
    std::vector<double>& xRe = td.SpectrumRe;
    std::vector<double>& xIm = td.SpectrumIm;
    for (int k = 1; k <= m; ++k) {
        xRe[k] = td.TdResultRe[k];
        xIm[k] = td.TdResultIm[k];
    }
    xIm[0] = 0;

    // The dc term, which the sweep does not measure. An unknown keyword
    // leaves the previous one.
    if (termination == "Auto") {
        // Quadratic extrapolation to 0 Hz, held to the physical -1 to +1.
        double dc = 3 * xRe[1] - 3 * xRe[2] + xRe[3];
        if (!(dc >= -1)) dc = -1;
        if (dc > 1) dc = 1;
        xRe[0] = dc;
    } else if (termination == "Short") {
        xRe[0] = -1;
    } else if (termination == "Open") {
        xRe[0] = 1;
    } else if (termination == "Res") {
        xRe[0] = (termResistance - 50) / (termResistance + 50);
    }

    if (window == "RaisedCos") {
        // The taper ends at 0.5 + 0.5 cos(pi / 4) = 0.8536, not at 0.
        for (int i = 0; i <= m; ++i) {
            const double w = 0.5 + 0.5 * std::cos(kPiLiteral * i / n / 2);
            xRe[i] *= w;
            xIm[i] *= w;
        }
    } else if (window == "KaiserB") {
        const double beta = kaiserBeta;
        const double norm = BesselI0(beta);
        for (int i = 0; i <= m; ++i) {
            const double r = static_cast<double>(i) / m;
            const double w = BesselI0(beta * std::sqrt(1 - r * r)) / norm;
            xRe[i] *= w;
            xIm[i] *= w;
        }
    }

    // One-sided spectrum: conjugate, scale by 1 / M, halve the end bins'
    // real parts.
    for (int i = 0; i <= m; ++i) {
        xRe[i] = xRe[i] / m;
        xIm[i] = -xIm[i] / m;
    }
    xRe[0] /= 2;
    xRe[m] /= 2;

    // h(j) = sum over i = 0 to M of Re X(i) cos(a i j / N) + Im X(i) sin(a i j / N)
    // with a = 6.2831853 (not quite 2 pi). With a = 2 pi exactly this is one
    // inverse real FFT; the literal's small shortfall makes the sum the exact
    // one at the time j (1 - eps), eps = 1 - a / (2 pi), which a first-order
    // step along the derivative (a second FFT) reproduces to about 1e-10.
    TdFftPlans& fft = PlansFor(td, n);
    const double eps = 1 - kTwoPiLiteral / kTwoPi;
    std::vector<double>& h = td.FFTWork;

    fft.bins[0][0] = xRe[0];
    fft.bins[0][1] = 0;
    for (int i = 1; i < m; ++i) {
        fft.bins[i][0] = xRe[i] / 2;
        fft.bins[i][1] = -xIm[i] / 2;
    }
    fft.bins[m][0] = xRe[m]; // the sine of the last bin vanishes at whole j
    fft.bins[m][1] = 0;
    fftw_execute(fft.plan);
    for (int j = 0; j < n; ++j)
        h[j] = fft.samples[j];

    // dh/dj = sum of (2 pi i / N) (Im X cos - Re X sin).
    fft.bins[0][0] = 0;
    fft.bins[0][1] = 0;
    for (int i = 1; i < m; ++i) {
        const double w = kTwoPi * i / n;
        fft.bins[i][0] = w * xIm[i] / 2;
        fft.bins[i][1] = w * xRe[i] / 2;
    }
    fft.bins[m][0] = kTwoPi * m / n * xIm[m];
    fft.bins[m][1] = 0;
    fftw_execute(fft.plan);
    for (int j = 0; j < n; ++j)
        h[j] -= j * eps * fft.samples[j];

    // Step response: the running sum of the impulse response.
    std::vector<double>& step = td.TdInput;
    if (IsServer(session)) {
        step[0] = h[0];
        for (int k = 1; k < n; ++k)
            step[k] = step[k - 1] + h[k];
    } else {
        step[1] = h[0];
        for (int k = 2; k <= n; ++k)
            step[k] = step[k - 1] + h[k - 1];
    }
}

bool TDSplineSetup(Session& session) {
    Knots knots;
    if (!KnotsOf(session, knots)) return false;
    TimeDomainWork& td = session.measure.Td;
    const int n = knots.count;
    const double dt = knots.dt;
    auto t = [&](int k) { return (k - 1) * dt - kTimeOffset; };
    const std::vector<double>& y = td.TdInput;
    std::vector<double>& y2 = td.SplineY2;
    std::vector<double> u(static_cast<std::size_t>(n) + 1, 0.0);
    // Natural cubic spline: second derivative 0 at both ends, tridiagonal
    // sweep and back substitution.
    y2[1] = 0;
    u[1] = 0;
    for (int k = 2; k <= n - 1; ++k) {
        const double sig = (t(k) - t(k - 1)) / (t(k + 1) - t(k - 1));
        const double p = sig * y2[k - 1] + 2;
        y2[k] = (sig - 1) / p;
        u[k] =
            (6 * ((y[k + 1] - y[k]) / (t(k + 1) - t(k)) - (y[k] - y[k - 1]) / (t(k) - t(k - 1))) /
                 (t(k + 1) - t(k - 1)) -
             sig * u[k - 1]) /
            p;
    }
    y2[n] = 0;
    for (int k = n - 1; k >= 1; --k)
        y2[k] = y2[k] * y2[k + 1] + u[k];
    return true;
}

double TDSplineValue(Session& session, double t) {
    Knots knots;
    if (!KnotsOf(session, knots)) return 0;
    const TimeDomainWork& td = session.measure.Td;
    const int n = knots.count;
    auto tk = [&](int k) { return (k - 1) * knots.dt - kTimeOffset; };
    int lo = 1, hi = n;
    while (hi - lo > 1) {
        const int sum = hi + lo;
        int mid = sum / 2;
        if (sum % 2 != 0 && mid % 2 != 0) ++mid; // a half rounds to the even integer
        if (t < tk(mid))
            hi = mid;
        else
            lo = mid;
    }
    const double h = tk(hi) - tk(lo);
    const std::vector<double>& y = td.TdInput;
    const std::vector<double>& y2 = td.SplineY2;
    if (h == 0) {
        session.host.MsgBox("Cubic Spline Data Error", "TD Computation", MsgButtons::OK,
                            MsgIcon::Information);
        return y[lo]; // no interval to interpolate in: the sample itself
    }
    const double a = (tk(hi) - t) / h;
    const double b = (t - tk(lo)) / h;
    return a * y[lo] + b * y[hi] +
           ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[hi]) * (h * h) / 6;
}

} // namespace vesk
