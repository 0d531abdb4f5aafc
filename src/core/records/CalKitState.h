#pragma once

// The calibration kits: each port's standards as coefficients and measured
// tables, and the thru's table. Apart from core/records/CalState.h (the calibration
// in force and its error terms), since the kit windows, the kit files and the
// standards' models read these and little else.

#include <array>
#include <string>

namespace vesk {

// A 201-row table of a measured standard: frequency (Hz) and a complex value,
// or for the thru eight value columns.
inline constexpr int kStandardTableRows = 201;
struct StandardTableRow {
    double Freq = 0; // Hz
    float Re = 0, Im = 0;
};
struct ThruTableRow {
    double Freq = 0; // Hz
    std::array<float, 8> Values{};
};

// The cal kit of one port.
struct CalKitPortData {
    std::string KitName;
    bool KitMale = true;
    float ShortOffset = 0;                 // m
    double ShortDelay = 0;                 // s
    float OpenOffset = 0;                  // m
    double OpenDelay = 0;                  // s
    double C0 = 0, C1 = 0, C2 = 0, C3 = 0; // open capacitance polynomial (F, F/Hz, ...)
    double ShortL = 0;                     // H
    double ShortLoss = 0, OpenLoss = 0;    // Gohm/s
    bool LoadDataAvail = false, LoadDataOn = false;
    bool ShortOpenDataAvail = false, ShortOpenDataOn = false;
    std::array<StandardTableRow, kStandardTableRows> LoadTable{}, ShortTable{}, OpenTable{};
};

// Both ports' kits (index 1 and 2; 0 unused) and the kit's thru table.
struct CalKitPort {
    std::array<CalKitPortData, 3> Port{};
    bool ThruDataOn = false;
    std::array<ThruTableRow, kStandardTableRows> ThruTable{};
};

} // namespace vesk
