#pragma once

// Traces, circles and arcs are antialiased: a pixel a line passes over holds
// the line's colour blended with what lay under it. These tell such a pixel
// from one of another colour.

#include <QRgb>

#include <algorithm>
#include <cstdlib>

namespace vesk::test {

// True when `pixel` lies on the blend from `under` towards `colour` and is at
// least `cover` of the way there (0 < cover <= 1).
inline bool Inked(QRgb pixel, QRgb under, QRgb colour, double cover = 0.25) {
    double lo = 1.0, hi = 0.0;
    for (int shift : {0, 8, 16}) {
        const int p = int((pixel >> shift) & 0xFF), u = int((under >> shift) & 0xFF),
                  c = int((colour >> shift) & 0xFF);
        // A channel the blend hardly moves says nothing about the mix; it
        // must simply stay where both ends are.
        if (std::abs(c - u) < 24) {
            if (std::abs(p - u) > 24 && std::abs(p - c) > 24) return false;
            continue;
        }
        const double t = double(p - u) / double(c - u);
        lo = std::min(lo, t);
        hi = std::max(hi, t);
    }
    if (hi < lo) return false; // the colour cannot be told from what lay under it
    // One mix for every channel (rounding allows a little spread).
    return lo >= cover && hi <= 1.05 && hi - lo <= 0.2;
}

} // namespace vesk::test
