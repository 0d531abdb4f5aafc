// The models of a kit's standards over a plan's points: tabled or modelled
// opens and shorts through their offset lines, a block of points at a time.

#include "calibration/SolverModels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace vesk::solver {

namespace {

// Rebuilds both splines from all 201 rows, the real and imaginary parts on the same knots;
// DoCoeffs comes after the last XYAdd.
void AddTable(std::optional<CSplineObject>& re, std::optional<CSplineObject>& im, Host* host,
              const std::array<StandardTableRow, kStandardTableRows>& table) {
    re.emplace(host);
    im.emplace(host);
    re->init();
    im->init();
    for (const StandardTableRow& row : table) {
        re->XYAdd(row.Freq, row.Re);
        im->XYAdd(row.Freq, row.Im);
    }
    re->DoCoeffs();
    im->DoCoeffs();
}

KitSplines MakeKitSplines(Session& session, const CalKitPortData& kit) {
    KitSplines k;
    Host* host = &session.host;
    // Splines are built only for tables that are switched on, and short and open always together.
    if (kit.LoadDataOn) AddTable(k.loadRe, k.loadIm, host, kit.LoadTable);
    if (kit.ShortOpenDataOn) {
        AddTable(k.shortRe, k.shortIm, host, kit.ShortTable);
        AddTable(k.openRe, k.openIm, host, kit.OpenTable);
    }
    return k;
}

// The frequency ApplyDelay turns a value at (in CW mode the first point's,
// reached as a step of 0).
double DelayFreq(const SweepPlan& p, int point) {
    // In CW mode every point is turned at point 1's frequency.
    const int n = p.CWMode ? 1 : point;
    return p.FreqOfPoint(n);
}

OffsetLine LineOf(double delay, double loss, NumericFlavour flavour) {
    // The delay is doubled for the trip out and back; the attenuation comes from the loss and the
    // one-way delay.
    return {2 * delay, OffsetAttenuation(loss, delay, flavour), loss};
}

bool SameBits(double a, double b) {
    // Compares representations, so 0.0 and -0.0 differ: models are shared only when their inputs
    // are the same bit for bit.
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

} // namespace

// splines is declared before tabled, so it is already built when tabled tests it.
KitModel::KitModel(Session& s, const CalKitPortData& k)
    : kit(&k), splines(MakeKitSplines(s, k)),
      tabled(k.ShortOpenDataOn && splines.openRe && splines.shortRe),
      openLine(LineOf(k.OpenDelay, k.OpenLoss, Flavour(s))),
      shortLine(LineOf(k.ShortDelay, k.ShortLoss, Flavour(s))) {}

bool KitModel::SameModelsAs(const KitModel& other) const {
    const CalKitPortData &a = *kit, &b = *other.kit;
    // Only kits that read no table can match, and each value that feeds Fill's models is compared.
    return !a.LoadDataOn && !a.ShortOpenDataOn && !b.LoadDataOn && !b.ShortOpenDataOn &&
           SameBits(a.C0, b.C0) && SameBits(a.C1, b.C1) && SameBits(a.C2, b.C2) &&
           SameBits(a.C3, b.C3) && SameBits(a.ShortL, b.ShortL) &&
           SameBits(a.OpenDelay, b.OpenDelay) && SameBits(a.ShortDelay, b.ShortDelay) &&
           SameBits(a.OpenLoss, b.OpenLoss) && SameBits(a.ShortLoss, b.ShortLoss);
}

void PlanModels::Fill(KitModel& km) {
    const SweepPlan& plan = s_.sweepPlan;
    const NumericFlavour flavour = Flavour(s_);
    // The server goes a point at a time. The desktop takes up to kBlock points, at least 1 and
    // none past last_: from point 193 with last_ 201, that is 9.
    const int count =
        flavour == NumericFlavour::Server ? 1 : std::clamp(last_ - point_ + 1, 1, kBlock);
    km.first = point_;
    km.count = count;
    std::array<double, kBlock> f, root;
    for (int j = 0; j < count; ++j) {
        f[j] = PlanFreq(plan, point_ + j);
        root[j] = OffsetSkinRoot(f[j]);
    }
    // Open and short of point j at 2j and 2j + 1.
    const CalKitPortData& k = *km.kit;
    std::array<Cx, 2 * kBlock> g;
    std::array<double, 2 * kBlock> m;
    std::array<float, 2 * kBlock> phase; // degrees
    const OffsetLine* lines[2] = {&km.openLine, &km.shortLine};
    const double z0 = s_.zo.SysZo;
    for (int j = 0; j < count; ++j) {
        // The open's capacitance polynomial in frequency is raised to minOpenC_ when below it. At
        // 1 GHz a 50 fF open gives X = -1 / (2 pi * 1e9 * 5e-14), about -3183 ohm.
        double c = k.C0 + k.C1 * f[j] + k.C2 * f[j] * f[j] + k.C3 * f[j] * f[j] * f[j]; // F
        if (c < minOpenC_) c = minOpenC_;
        g[2 * j].im = -1 / (kTwoPi * f[j] * c);     // ohm
        g[2 * j + 1].im = kTwoPi * f[j] * k.ShortL; // ohm
    }
    for (int j = 0; j < count; ++j) {
        const double xOpen = g[2 * j].im, xShort = g[2 * j + 1].im;
        // The open and short of one point share a Div2, each computing (jX - z0) / (jX + z0), the
        // reflection of a reactance X.
        Div2({-z0, xOpen}, {z0, xOpen}, {-z0, xShort}, {z0, xShort}, g[2 * j], g[2 * j + 1],
             flavour);
    }
    for (int i = 0; i < 2 * count; ++i) {
        // The magnitude and phase feed RotateByDelay, which turns each standard by its line's
        // two-way delay.
        m[i] = std::sqrt(g[i].re * g[i].re + g[i].im * g[i].im);
        phase[i] = PhaseDeg(g[i].re, g[i].im, flavour);
    }
    for (int i = 0; i < 2 * count; ++i)
        RotateByDelay(m[i], phase[i], DelayFreq(plan, point_ + i / 2), lines[i % 2]->delay2,
                      g[i].re, g[i].im);
    for (int i = 0; i < 2 * count; ++i) {
        // Each standard is scaled by its line's loss factor at its frequency's skin-effect root.
        const double factor = OffsetLossFactorOf(root[i / 2], lines[i % 2]->attenuation, flavour);
        g[i].re *= factor;
        g[i].im *= factor;
    }
    // Lines with the same loss share one set of steps.
    const Steps& openSteps = StepsOf(km.openLine.loss, f, root, count);
    const Steps& shortSteps = StepsOf(km.shortLine.loss, f, root, count);
    for (int j = 0; j < count; ++j)
        ApplyOffsetSteps(openSteps.g1[j], g[2 * j], shortSteps.g1[j], g[2 * j + 1], km.open[j],
                         km.shortStd[j], flavour);
}

const PlanModels::Steps& PlanModels::StepsOf(double loss, const std::array<double, kBlock>& f,
                                             const std::array<double, kBlock>& root, int count) {
    // A set is reused when it belongs to this block and its loss has the same bits.
    for (int j = 0; j < stepCount_; ++j)
        if (steps_[j].first == point_ && SameBits(steps_[j].loss, loss)) return steps_[j];
    // Entries of an earlier block are free again.
    int j = 0;
    // Otherwise the first slot not holding this block's steps is overwritten, or a new slot is
    // appended when all of them hold it.
    while (j < stepCount_ && steps_[j].first == point_)
        ++j;
    if (j == stepCount_) ++stepCount_;
    Steps& fresh = steps_[j];
    fresh.loss = loss;
    fresh.first = point_;
    const NumericFlavour flavour = Flavour(s_);
    int i = 0;
    // Points go in pairs while both frequencies are positive; a point left over, or one with a
    // zero frequency, goes through OffsetStdStep alone.
    for (; i + 1 < count && f[i] > 0 && f[i + 1] > 0; i += 2) {
        // Two points' steps side by side: OffsetStdStep's operations.
        Cx zc[2];
        for (int k = 0; k < 2; ++k) {
            const double x = OffsetStepReactance(f[i + k], root[i + k], loss);
            // The step's impedance is 50 + x - jx, and its reflection is taken against 50 ohm.
            zc[k] = {50 + x, -x};
        }
        Cx q0, q1;
        Div2({zc[0].re - 50, zc[0].im}, {zc[0].re + 50, zc[0].im}, {zc[1].re - 50, zc[1].im},
             {zc[1].re + 50, zc[1].im}, q0, q1, flavour);
        fresh.g1[i] = {q0.re, q0.im, true};
        fresh.g1[i + 1] = {q1.re, q1.im, true};
    }
    for (; i < count; ++i)
        fresh.g1[i] = OffsetStdStep(f[i], root[i], loss, flavour);
    return fresh;
}

} // namespace vesk::solver
