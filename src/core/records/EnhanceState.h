#pragma once

#include "core/PointArrays.h"

#include <array>
#include <string>

namespace vesk {

// Reference-plane extension per S-parameter: lengths in m, delays in s.
struct ReferencePlanes {
    std::string RefPlaneUnit = "mm"; // "mm", "cm", "ns", "ps"
    double RefPlaneDistance = 0, RefPlaneDelay = 0;
    float EffDielectric = 1; // 1 to 50
    double RefPlaneS11 = 0, RefDelayS11 = 0;
    double RefPlaneS21 = 0, RefDelayS21 = 0;
    double RefPlaneS12 = 0, RefDelayS12 = 0;
    double RefPlaneS22 = 0, RefDelayS22 = 0;
};

// Conversion of corrected data to another system impedance.
struct ZoConversion {
    float SysZo = 50; // ohm, 10 to 200
    bool ConvertZoOn = false;
    bool ExternalZoMatch = false;
};

// Networks removed from the measurement at each port: eight arrays each, in
// Touchstone column order (S11 re/im, S21 re/im, S12 re/im, S22 re/im).
struct EmbeddingNetworks {
    std::array<PlanArray<double>, 8> Port1Network{MakeThru()}, Port2Network{MakeThru()};
    bool Port1NetworkLoaded = false, Port2NetworkLoaded = false;
    bool DeembedOn = false;

private:
    static std::array<PlanArray<double>, 8> MakeThru() {
        std::array<PlanArray<double>, 8> n;
        for (auto& a : n)
            a = MakePlanArray<double>();
        n[2] = MakePlanArray<double>(1.0); // S21 = 1
        n[4] = MakePlanArray<double>(1.0); // S12 = 1
        return n;
    }
};

// Time-domain transform settings; times in ns.
struct TimeDomainSettings {
    double TdStart = -5, TdStop = 50, TdStep = 0, TdSpan = 0;
    std::string TdWindow = "Rect"; // "Rect", "RaisedCos", "KaiserB"
    std::int16_t KaiserBeta = 6;
    std::string TdTermination = "Auto"; // "Auto", "Open", "Short", "Res"
    float TdTermResistance = 50;        // ohm
    bool TdReady = false;
    bool TdComputed = false;
};

} // namespace vesk
