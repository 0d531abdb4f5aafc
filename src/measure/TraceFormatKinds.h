#pragma once

// What a trace format computes and converts, apart from the table of formats
// (TraceFormats.h): the routing's records (MeasureState.h) hold these, so a
// row added to the table rebuilds only what reads the table.

#include "core/NumericFlavour.h"

#include <cstdint>

namespace vesk {

// The value a format shows of one complex point (re + j im), in its first
// unit (dB, degrees, U): the desktop's routing with its own numbers
// (NumericFlavour::Desktop), the automation library's with the server's.
using PointValue = double (*)(double re, double im, NumericFlavour flavour);

// How the routing formats a channel's points (TraceFormat.cpp): a kind is
// what the routing and the automation library tell apart, not a format. A
// format whose point is one value of its complex point is Value, its
// computation in its row (TraceFormats.h); Smith and PolarLinear draw the
// point itself; GroupDelay and Td are computed from the whole trace. A name
// that is no row's is Other and shows nothing.
enum class TraceFormatKind : std::uint8_t { Other, Value, Smith, PolarLinear, GroupDelay, Td };

// What memory hold compares, the data point against the memory's, on a
// reflection or transmission channel. None keeps the memory as stored.
enum class HoldQuantity : std::uint8_t { None, LogMag, LinMag, Swr, Real, Imag, Phase };

// What "Convert marker readout" shows of a reflection instead of the trace:
// |Z| and 1/|Z|, R and G, or X and B (ohms and mho). None: the option is
// disabled for the format.
enum class ImpedanceReadout : std::uint8_t { None, Impedance, Resistance, Reactance };

// How the markers' -3 dB and -6 dB band search finds the band's edges on the
// trace: Decibels takes its values as dB, the edges that many dB below a peak
// (above a minimum); Ratio takes them as linear magnitudes, the edges at the
// ratio 10^(-band/20) (10^(band/20)) of the extreme. None has no band: the
// search clears the band boxes and puts marker 1 alone on the extreme. The
// automation library's FndPt searches a band in Decibels only.
enum class BandSearch : std::uint8_t { None, Decibels, Ratio };

} // namespace vesk
