#pragma once

// What a measured trace depends on besides the device: the settings in
// force when it was measured, kept beside it, and what of them differs from
// the settings in force now.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk {

struct Session;

// A plan as the measured points know it: a standard, or a trace, measured
// on one is none of another's.
struct StepPlan {
    double start = 0, step = 0;
    std::int32_t points = 0;
    bool cw = false;
    bool operator==(const StepPlan&) const = default;
};

// The settings a trace (or a memory trace, or the receivers) was measured
// under. `calibration` tells one calibration put in force from another
// (DllTraceBuffers::calibrationSerial), `networks` one set of embedding
// networks from another (DllTraceBuffers::networkSerial).
struct MeasureConditions {
    StepPlan plan;
    std::uint64_t calibration = 0;
    std::string calType = "UnCal";  // as GetInfo "CALTYPE" names it
    StepPlan calPlan;               // the plan the calibration was made on
    float level = 0;                // port-1 level, dBm
    std::array<double, 4> planes{}; // reference planes, m (S11, S21, S12, S22)
    // The impedance the values are referenced to, ohm: the system
    // impedance while a conversion or an external match is on, else 50.
    float zo = 50;
    // The system impedance is met by a match outside the instrument, so the
    // values are not converted to it: they are another measurement than one
    // converted from 50 ohm.
    bool externalMatch = false;
    // The sweeps a measurement averages (AVER): the receivers' waves are
    // averaged as complex numbers, so their values depend on it.
    std::int32_t averages = 1;
    // The dwell per point of a CW plan, ms: the x of its points.
    double cwTime = 0;
    bool deembedOn = false;
    std::uint64_t networks = 0;
    bool operator==(const MeasureConditions&) const = default;
};

// Which settings a value depends on: a corrected trace on all of them but
// the averaging, the receivers (RAWDATA) on the plan, the level and the
// averaging alone; the x of both on the CW dwell time.
enum class MeasuredValues { Corrected, Receivers };

// What differs between the settings a value was measured under and those
// in force, one phrase each in a fixed order ("the port-1 level (-5 dBm
// then; 5 dBm now)"); empty when nothing that value depends on differs.
std::vector<std::string> DifferingConditions(const MeasureConditions& then,
                                             const MeasureConditions& now,
                                             MeasuredValues values = MeasuredValues::Corrected);
// The phrases joined by ", ".
std::string JoinConditions(const std::vector<std::string>& differing);

// The settings in force in a session, with the serials of its calibration
// and its networks.
MeasureConditions ConditionsInForce(const Session& s, std::uint64_t calibration,
                                    std::uint64_t networks);

} // namespace vesk
