#include "graph/MarkerSearch.h"

#include "core/PointArrays.h"
#include "core/records/DisplayState.h"
#include "core/records/SweepState.h"
#include "core/records/TraceState.h"
#include "measure/TraceFormatKinds.h"
#include "measure/TraceFormats.h"
#include "session/Session.h"

#include <cmath>
#include <string>

namespace vesk {

MarkerSearchResult MarkerSearch(Session& session, SearchKind kind, int bandDb) {
    MarkerSearchResult result;
    auto& markers = session.markers.MarkerSettings;
    const bool peak = kind == SearchKind::Peak;
    const bool band = bandDb == 3 || bandDb == 6;

    session.markers.ShowMarkerTable = true;
    if (band || !peak) markers[0].Enabled = true;

    int active = -1; // index into markers; the last with Reference wins
    for (int m = 0; m < 8; ++m)
        if (markers[m].Reference) active = m;
    int channel = 0;
    bool smith = false;
    for (int c = 1; c <= 4; ++c) {
        const auto& rec = session.display.Channel[c];
        if (!rec.Active) continue;
        channel = c;
        if (TraceFormatOf(rec.Format) == TraceFormatKind::Smith) smith = true;
    }
    if (channel == 0) return result; // no active channel: nothing to search
    const BandSearch search = BandSearchOf(session.display.Channel[channel].Format);
    const bool decibels = search == BandSearch::Decibels;
    const bool bandable = band && search != BandSearch::None;

    if (bandable) {
        // Exactly one delta reference (2) and one active marker (3).
        for (auto& m : markers)
            m.Reference = m.Delta = false;
        for (int m = 0; m < 3; ++m)
            markers[m].Enabled = true;
        markers[2].Reference = true;
        markers[1].Delta = true;
    }

    int points = session.sweepPlan.NumPoints;
    if (points > kMaxPlanPoints) points = kMaxPlanPoints;
    if (points < 1) return result;
    const auto& data = session.traces.DisplayData;
    auto v = [&](int p) { return data(channel, p, 1); };
    auto magnitude = [&](int p) {
        if (!smith) return v(p);
        double im = data(channel, p, 2);
        return std::sqrt(im * im + v(p) * v(p));
    };

    int e = 1;
    double best = magnitude(1);
    for (int p = 2; p <= points; ++p) {
        double m = magnitude(p);
        if (peak ? m > best : m < best) {
            best = m;
            e = p;
        }
    }
    result.extremePoint = e;

    if (band) {
        markers[0].Point = static_cast<std::int16_t>(e);
    } else if (active >= 0) {
        markers[active].Point = static_cast<std::int16_t>(e);
    } else {
        return result; // no active marker to move
    }
    if (band && !bandable) result.clearBandBoxes = true;

    const double extreme = v(e);
    // A band measured as a ratio to the extreme ("LinMag") has none at a
    // zero extreme, so only marker 1 is shown.
    if (bandable && (decibels || extreme != 0)) {
        const double level = peak ? -bandDb : bandDb; // dB
        const double targetRatio = std::pow(10.0, level / 20);
        const double stopRatio = std::pow(10.0, 1.5 * level / 20);
        auto distance = [&](int p) {
            return decibels ? std::fabs(v(p) - extreme - level)
                            : std::fabs(v(p) / extreme - targetRatio);
        };
        auto beyond = [&](int p) {
            if (decibels) return peak ? v(p) < extreme + 1.5 * level : v(p) > extreme + 1.5 * level;
            double ratio = v(p) / extreme;
            return peak ? ratio < stopRatio : ratio > stopRatio;
        };
        // The nearest point to the band level before the trace has gone
        // one and a half band levels past the extreme; the extreme itself
        // when that side has no such point.
        auto edge = [&](int from, int to, int dir) {
            double bestDistance = 1e9;
            int k = e;
            for (int p = from; dir < 0 ? p >= to : p <= to; p += dir) {
                double d = distance(p);
                if (d < bestDistance && (!peak || v(p) < extreme)) {
                    k = p;
                    bestDistance = d;
                }
                if (beyond(p)) break;
            }
            return k;
        };
        markers[1].Point = static_cast<std::int16_t>(edge(e - 1, 1, -1));
        markers[2].Point = static_cast<std::int16_t>(edge(e + 1, points, 1));
    }

    session.host.RedrawGraphs(false); // markers re-placed at their new points
    result.placed = true;
    return result;
}

} // namespace vesk
