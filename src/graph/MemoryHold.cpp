// Maximum and minimum hold of a channel's memory trace.
#include "core/Complex.h"
#include "graph/Graph.h"
#include "measure/TraceFormats.h"

namespace vesk {

namespace {

HoldQuantity QuantityOf(const std::string& format, const std::string& param) {
    const bool reflection = param == "S11" || param == "S22";
    const bool transmission = param == "S21" || param == "S12";
    const TraceFormatRow* row = FindTraceFormat(format);
    if (!row || (!reflection && !transmission)) return HoldQuantity::None;
    if (row->reflectionOnly && !reflection) return HoldQuantity::None;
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
    default:
        return 0;
    }
}

} // namespace

bool HoldCompare(const Session& s, int point, const std::string& param, const std::string& format,
                 double memRe, double memIm) {
    const HoldQuantity q = QuantityOf(format, param);
    if (q == HoldQuantity::None || point < 1 || point > kMaxPlanPoints) return false;
    const MeasuredSParams& m = s.measured;
    const int i = point - 1;
    double re = 0, im = 0;
    if (param == "S11") {
        re = m.CorrS11Re[i];
        im = m.CorrS11Im[i];
    } else if (param == "S22") {
        re = m.CorrS22Re[i];
        im = m.CorrS22Im[i];
    } else if (param == "S21") {
        re = m.CorrS21Re[i];
        im = m.CorrS21Im[i];
    } else {
        re = m.CorrS12Re[i];
        im = m.CorrS12Im[i];
    }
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
