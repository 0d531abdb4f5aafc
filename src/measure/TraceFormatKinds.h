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

// Which way a format's value runs against the quantity memory hold compares
// of its points (its HoldQuantity: the log or linear magnitude, the SWR, the
// real or imaginary part, the phase). Up: the value grows with it, as every
// format's does today. Down: the value falls as it grows, as return loss
// (minus the LogMag) falls as the reflection grows. Memory hold's "Max"
// keeps the largest value shown, so on a Down row it keeps the smallest
// quantity (MemoryHold.cpp). The markers' searches with their bands and
// autoscale read the values as shown (DisplayData), which run the row's way
// already: the peak of a return loss is the dip of the reflection, and its
// -3 dB band is the dip's +3 dB band.
enum class ValueRuns : std::uint8_t { Up, Down };

// Where a format's first scale puts its reference value when the display
// window's list selects it, as the list counts the graticule's lines from
// the top (0 to 9): Fourth, line 4 (the start-up's LogMag: 0 dB with the
// room below it); Middle, the middle line (5 of 10 divisions, 6 of 12: a
// quantity either side of 0); Lowest, the lowest line listed (9: a quantity
// that does not go below the reference, as a delay, a magnitude, an SWR from
// 1 or a return loss from 0 dB). None: a chart whose scale is its own (Smith,
// polar) keeps the boxes as they are.
enum class StartLine : std::uint8_t { None, Fourth, Middle, Lowest };
struct StartScale {
    StartLine line = StartLine::None;
    double ref = 0;    // the reference value, in the row's default unit
    double perDiv = 0; // the scale per division, in the same unit
};

// How the markers' -3 dB and -6 dB band search finds the band's edges on the
// trace: Decibels takes its values as dB, the edges that many dB below a peak
// (above a minimum); Ratio takes them as linear magnitudes, the edges at the
// ratio 10^(-band/20) (10^(band/20)) of the extreme. None has no band: the
// search clears the band boxes and puts marker 1 alone on the extreme. The
// automation library's FndPt searches a band in Decibels only.
enum class BandSearch : std::uint8_t { None, Decibels, Ratio };

} // namespace vesk
