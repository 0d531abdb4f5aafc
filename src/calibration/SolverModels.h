#pragma once

// The error-term solvers' models of a kit's standards over the points of a
// plan, for their files alone.

#include "calibration/SolverArithmetic.h"
#include "calibration/Solvers.h"
#include "core/CSpline.h"
#include "core/records/CalKitState.h"

#include <array>
#include <optional>

namespace vesk::solver {

// The real and imaginary splines of a table share their knots, so one hint
// serves both.
inline Cx SplineAt(std::optional<CSplineObject>& re, std::optional<CSplineObject>& im,
                   CSplineObject::Hint& hint, double f) {
    return {re->GetYValue(f, hint), im->GetYValue(f, hint)};
}

// Splines through a port's load, short and open tables, built once per solve
// for the tables in use, with where each was last read (the solve's points
// rise).
struct KitSplines {
    std::optional<CSplineObject> loadRe, loadIm, shortRe, shortIm, openRe, openIm;
    CSplineObject::Hint load, shortStd, open;
};

// What a modelled open or short needs that stays the same over a solve.
struct OffsetLine {
    double delay2;      // s: the line's two-way delay
    double attenuation; // at 1 GHz, as OffsetLossFactor takes it
    double loss;        // Gohm/s
};

// Points modelled together. A standard's model is a long chain of divisions,
// a sine and an exponential; taken stage by stage over a block of points,
// the chains of neighbouring points overlap in the processor instead of
// waiting on one another.
inline constexpr int kBlock = 16;

// A kit with what stays the same from point to point worked out once per
// solve, and its modelled open and short over the current block of points.
struct KitModel {
    const CalKitPortData* kit;
    KitSplines splines;
    bool tabled; // short and open from the kit's tables
    OffsetLine openLine, shortLine;
    int first = 0, count = 0; // the block: plan points first to first + count - 1
    std::array<Cx, kBlock> open, shortStd;

    KitModel(Session& s, const CalKitPortData& k);

    // Whether the kit models its standards exactly as `other` does, reading
    // no table (a table may complain as it is read, so each is read).
    bool SameModelsAs(const KitModel& other) const;
};

// The standards of the kits in use (one, or one on each port) point by
// point: Begin(n), then Port(1) and Port(2). The open and short models are
// worked out a block of points at a time; each frequency's skin-effect root
// and each distinct loss's impedance step are worked out once and shared by
// every standard that uses them; a port whose kit models exactly as port
// 1's shares port 1's models. Same operations in the same order as one
// standard at a time: the same numbers.
class PlanModels {
public:
    // Models points up to `last` (the plan's last point when 0).
    PlanModels(Session& s, const CalKitPortData& kit1, const CalKitPortData* kit2, double minOpenC,
               int last = 0)
        : s_(s), minOpenC_(minOpenC), last_(last > 0 ? last : s.sweepPlan.NumPoints) {
        kits_[0].emplace(s, kit1);
        if (kit2) {
            kits_[1].emplace(s, *kit2);
            shared_ = kits_[1]->SameModelsAs(*kits_[0]);
        }
    }

    // Moves to plan point n (1-based).
    void Begin(int point) { point_ = point; }

    // The models of port p's kit (1 or 2) at the point.
    StandardModels Port(int p) {
        if (p == 2 && shared_) return port1_;
        KitModel& km = *kits_[p - 1];
        const double f = PlanFreq(s_.sweepPlan, point_);
        StandardModels m;
        if (km.tabled) {
            // Tabled standards are taken as they are: the table already
            // holds any offset.
            m.open = SplineAt(km.splines.openRe, km.splines.openIm, km.splines.open, f);
            m.shortStd = SplineAt(km.splines.shortRe, km.splines.shortIm, km.splines.shortStd, f);
        } else {
            if (point_ < km.first || point_ >= km.first + km.count) Fill(km);
            m.open = km.open[point_ - km.first];
            m.shortStd = km.shortStd[point_ - km.first];
        }
        if (km.kit->LoadDataOn && km.splines.loadRe)
            m.load = SplineAt(km.splines.loadRe, km.splines.loadIm, km.splines.load, f);
        if (p == 1) port1_ = m;
        return m;
    }

private:
    // The impedance steps of a loss over the current block.
    struct Steps {
        double loss = 0; // Gohm/s
        int first = 0;   // the block's first point; 0 none yet
        std::array<OffsetStep, kBlock> g1;
    };

    // The kit's open and short, modelled as lumped terminations of impedance
    // jX referred to z0 seen through their offset lines (two-way delay, the
    // line's loss, its impedance step), from the current point on. The
    // server's arithmetic errors stop a solve: it goes a point at a time, so
    // that it stops where it always has.
    void Fill(KitModel& km);

    // The impedance steps of a loss over the block from the current point,
    // worked out when a line first needs them.
    const Steps& StepsOf(double loss, const std::array<double, kBlock>& f,
                         const std::array<double, kBlock>& root, int count);

    Session& s_;
    double minOpenC_;
    int last_;
    std::optional<KitModel> kits_[2];
    bool shared_ = false;
    int point_ = 1;
    StandardModels port1_;
    std::array<Steps, 4> steps_; // at most two lines on each of two kits
    int stepCount_ = 0;
};

} // namespace vesk::solver
