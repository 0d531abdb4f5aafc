#pragma once

// What a trace format computes and converts, apart from the table of formats
// (TraceFormats.h): the routing's records (MeasureState.h) hold these, so a
// row added to the table rebuilds only what reads the table.

#include <cstdint>

namespace vesk {

// How the routing formats a channel's points (TraceFormat.cpp). A name that
// is no row's is Other and shows nothing.
enum class TraceFormatKind : std::uint8_t {
    Other,
    LogMag,
    Phase,
    Smith,
    PolarLinear,
    Swr,
    GroupDelay,
    LinMag,
    Real,
    Imag,
    Td
};

// What memory hold compares, the data point against the memory's, on a
// reflection or transmission channel. None keeps the memory as stored.
enum class HoldQuantity : std::uint8_t { None, LogMag, LinMag, Swr, Real, Imag, Phase };

// What "Convert marker readout" shows of a reflection instead of the trace:
// |Z| and 1/|Z|, R and G, or X and B (ohms and mho). None: the option is
// disabled for the format.
enum class ImpedanceReadout : std::uint8_t { None, Impedance, Resistance, Reactance };

} // namespace vesk
