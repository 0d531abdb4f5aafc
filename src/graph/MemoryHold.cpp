// Maximum and minimum hold of a channel's memory trace.
#include "core/Complex.h"
#include "core/PointArrays.h"
#include "core/SParams.h"
#include "core/records/DisplayState.h"
#include "core/records/TraceState.h"
#include "graph/Graph.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"

namespace vesk {

namespace {

HoldQuantity QuantityOf(const TraceFormatRow& row, SParam param) {
    if (row.reflectionOnly && !IsReflection(param)) return HoldQuantity::None;
    return row.hold;
}

double Quantity(HoldQuantity q, double re, double im) {
    switch (q) {
    case HoldQuantity::LogMag:
        return LogMagDb(re, im);
    case HoldQuantity::LinMag:
        return Magnitude(re, im);
    case HoldQuantity::Swr:
        return SwrOf(re, im);
    case HoldQuantity::Real:
        return re;
    case HoldQuantity::Imag:
        return im;
    case HoldQuantity::None:  // nothing compared
    case HoldQuantity::Phase: // compared as Singles (HoldCompare)
        break;
    }
    return 0;
}

} // namespace

bool HoldReplaces(const TraceFormatRow& row, SParam param, bool maxHold, double re, double im,
                  double memRe, double memIm) {
    const HoldQuantity q = QuantityOf(row, param);
    if (q == HoldQuantity::None) return false;
    // The largest value shown is the largest quantity where the value runs
    // up with it, the smallest where it runs down (return loss).
    const bool largest = maxHold == (row.runs == ValueRuns::Up);
    if (q == HoldQuantity::Phase) {
        // Phases are compared as Singles.
        const float d = PhaseDeg(re, im), mem = PhaseDeg(memRe, memIm);
        return largest ? d >= mem : d <= mem;
    }
    const double d = Quantity(q, re, im), mem = Quantity(q, memRe, memIm);
    return largest ? d >= mem : d <= mem;
}

bool HoldCompare(const Session& s, int point, const std::string& param, const std::string& format,
                 double memRe, double memIm) {
    const TraceFormatRow* row = FindTraceFormat(format);
    const std::optional<SParam> p = SParamOf(param);
    if (!row || !p || QuantityOf(*row, *p) == HoldQuantity::None || point < 1 ||
        point > kMaxPlanPoints)
        return false;
    const auto arrays = s.measured.Corrected(*p);
    return HoldReplaces(*row, *p, s.display.Holdmax, (*arrays.re)[point - 1],
                        (*arrays.im)[point - 1], memRe, memIm);
}

} // namespace vesk
