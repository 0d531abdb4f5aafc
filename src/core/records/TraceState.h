#pragma once

#include "core/PointArrays.h"
#include "core/SParams.h"

#include <array>
#include <cstdint>
#include <string>

namespace vesk {

// One parameter's arrays: real and imaginary parts per plan point.
template <class Array> struct ReImArrays {
    Array* re;
    Array* im;
};

// Raw (averaged, uncorrected) and corrected S-parameters per plan point.
struct MeasuredSParams {
    PlanArray<double> RawS11Re = MakePlanArray<double>(), RawS11Im = MakePlanArray<double>();
    PlanArray<double> RawS21Re = MakePlanArray<double>(), RawS21Im = MakePlanArray<double>();
    PlanArray<double> RawS12Re = MakePlanArray<double>(), RawS12Im = MakePlanArray<double>();
    PlanArray<double> RawS22Re = MakePlanArray<double>(), RawS22Im = MakePlanArray<double>();
    PlanArray<double> CorrS11Re = MakePlanArray<double>(), CorrS11Im = MakePlanArray<double>();
    PlanArray<double> CorrS21Re = MakePlanArray<double>(), CorrS21Im = MakePlanArray<double>();
    PlanArray<double> CorrS12Re = MakePlanArray<double>(), CorrS12Im = MakePlanArray<double>();
    PlanArray<double> CorrS22Re = MakePlanArray<double>(), CorrS22Im = MakePlanArray<double>();
    // The impedance the corrected arrays are referred to by a conversion,
    // ohm: the one the last sweep converted them to, or the desktop's system
    // impedance step since; 50 where none was made (the conversion off, or an
    // external match presenting the impedance). A loaded file may set another
    // impedance without touching them.
    float ConvertedZo = 50;

    // A parameter's corrected arrays, and its raw ones.
    ReImArrays<PlanArray<double>> Corrected(SParam p) {
        return Pick<PlanArray<double>>(*this, p, false);
    }
    ReImArrays<const PlanArray<double>> Corrected(SParam p) const {
        return Pick<const PlanArray<double>>(*this, p, false);
    }
    ReImArrays<PlanArray<double>> Raw(SParam p) { return Pick<PlanArray<double>>(*this, p, true); }
    ReImArrays<const PlanArray<double>> Raw(SParam p) const {
        return Pick<const PlanArray<double>>(*this, p, true);
    }

private:
    // Array is PlanArray<double>, const for a const Self.
    template <class Array, class Self> static ReImArrays<Array> Pick(Self& m, SParam p, bool raw) {
        switch (p) {
        case SParam::S11:
            return raw ? ReImArrays<Array>{&m.RawS11Re, &m.RawS11Im}
                       : ReImArrays<Array>{&m.CorrS11Re, &m.CorrS11Im};
        case SParam::S21:
            return raw ? ReImArrays<Array>{&m.RawS21Re, &m.RawS21Im}
                       : ReImArrays<Array>{&m.CorrS21Re, &m.CorrS21Im};
        case SParam::S12:
            return raw ? ReImArrays<Array>{&m.RawS12Re, &m.RawS12Im}
                       : ReImArrays<Array>{&m.CorrS12Re, &m.CorrS12Im};
        case SParam::S22:
            break;
        }
        return raw ? ReImArrays<Array>{&m.RawS22Re, &m.RawS22Im}
                   : ReImArrays<Array>{&m.CorrS22Re, &m.CorrS22Im};
    }
};

// Formatted, complex, memory and smoothed values per channel, point and plane.
struct TraceData {
    ChannelArray<double> DisplayData;
    ChannelArray<double> DisplayComplex;
    ChannelArray<double> MemoryData;
    ChannelArray<float> SmoothedData;
    ChannelArray<float> DisplayExtra; // plane 1 only
    // The memory's own S-parameter set, elements 0 to 7 per plan point: S11,
    // S12, S21, S22, each real then imaginary.
    std::array<PlanArray<double>, 8> MemorySParams{MakeSet()};
    bool MemoryStored = false;

private:
    static std::array<PlanArray<double>, 8> MakeSet() {
        std::array<PlanArray<double>, 8> set;
        for (auto& a : set)
            a = MakePlanArray<double>();
        return set;
    }
};

// Limit lines: traces (plane 1 upper, plane 2 lower), segments, switches and
// the result of the last test.
struct LimitSegment {
    double StartMHz = 0, StopMHz = 0, Upper = 0, Lower = 0;
};
struct LimitSettings {
    ChannelArray<float> LimitData;
    std::array<std::array<LimitSegment, 7>, 5> Segments{}; // [channel 1-4][segment 1-6]
    bool LimitsOn = false;
    bool LimitsShow = false;
    bool LimitsAlarm = false;
    bool LimitFailed = false; // the last limit test found a failing point
    std::array<bool, 5> LimitFailGraph{};
    std::array<std::string, 5> LimitFailText{};
    std::array<std::int32_t, 5> LimitFailPoint{};
    LimitSettings() {
        for (int c = 1; c <= 4; ++c)
            for (int p = 0; p <= kMaxPlanPoints; ++p) {
                LimitData(c, p, 1) = 1000;
                LimitData(c, p, 2) = -1000;
            }
    }
};

// The eight markers (elements 0 to 7).
struct Marker {
    bool Enabled = false;
    bool Delta = false;
    bool Reference = false;
    std::int16_t Point = 0;
};
struct MarkerSetting {
    std::array<Marker, 8> MarkerSettings{};
    bool ShowMarkerTable = false;
};

} // namespace vesk
