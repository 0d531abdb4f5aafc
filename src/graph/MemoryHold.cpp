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

HoldQuantity QuantityOf(const std::string& format, const std::string& param) {
    const std::optional<SParam> p = SParamOf(param);
    const TraceFormatRow* row = FindTraceFormat(format);
    if (!row || !p) return HoldQuantity::None;
    if (row->reflectionOnly && !IsReflection(*p)) return HoldQuantity::None;
    return row->hold;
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

bool HoldCompare(const Session& s, int point, const std::string& param, const std::string& format,
                 double memRe, double memIm) {
    const HoldQuantity q = QuantityOf(format, param);
    const std::optional<SParam> p = SParamOf(param);
    if (q == HoldQuantity::None || !p || point < 1 || point > kMaxPlanPoints) return false;
    const auto arrays = s.measured.Corrected(*p);
    const double re = (*arrays.re)[point - 1], im = (*arrays.im)[point - 1];
    const bool maxHold = s.display.Holdmax;
    if (q == HoldQuantity::Phase) {
        // Phases are compared as Singles.
        const float d = PhaseDeg(re, im), mem = PhaseDeg(memRe, memIm);
        return maxHold ? d >= mem : d <= mem;
    }
    const double d = Quantity(q, re, im), mem = Quantity(q, memRe, memIm);
    return maxHold ? d >= mem : d <= mem;
}

} // namespace vesk
