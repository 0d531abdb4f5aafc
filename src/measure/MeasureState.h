#pragma once

#include "core/DisplayChoices.h"
#include "core/MovingAver.h"
#include "core/NumericFlavour.h"
#include "core/PointArrays.h"
#include "measure/TraceFormatKinds.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// The routing of corrected points into the display channels (TraceFormat.h)
// works on these: the parameters and formats a channel can show (the
// formats' kinds, TraceFormatKinds.h, apart from their table); the units and
// memory maths that change its numbers are the display's (core/DisplayChoices.h).
enum class RoutedParam : std::uint8_t { None, S11, S21, S12, S22 };

// The display's texts (layout, each channel's parameter, format and units,
// memory mode and maths) read once into numbers, so that routing a sweep's
// points compares no text. A plan shows the display as it was when made.
struct ChannelRoute {
    RoutedParam param = RoutedParam::None;
    TraceFormatKind format = TraceFormatKind::Other;
    PointValue value = nullptr;               // the format's row's value of a point
    bool milli = false;                       // "mU" scales the value (the row offers it)
    bool keepsPoint = false;                  // a reflection's point kept for the read-out
    bool reflectionOnly = false;              // the format shows nothing of S21 and S12
    std::optional<UnitsKind> units;           // none for a name no list holds
    std::optional<MemoryMathKind> memoryMath; // none unless the channel's memory applies
};
struct RoutePlan {
    int first = 1, last = 0;               // the layout's channels; none for an unknown layout
    std::array<ChannelRoute, 5> channel{}; // 1 to 4
    // By parameter: the layout's channels that show it, in channel order, so
    // that routing a value visits only those.
    std::array<std::array<std::int8_t, 4>, 5> channelsOf{};
    std::array<std::int8_t, 5> channelCount{};
};

// A plan kept from point to point with the display texts it was read from.
// Comparing the texts that the plan read costs less than reading them into a
// plan again, and a display changed in any way (from a window, a file or the
// server, during a sweep's yields) gives a fresh plan at the next point.
struct RoutePlanCache {
    RoutePlan plan;
    bool made = false;
    std::string layout, mode, math;
    std::optional<DisplayModeKind> modeKind;             // the mode's kind, read once with `mode`
    std::array<std::string, 5> parameter, format, units; // channels 1 to 4
    std::array<bool, 5> memValid{};
};

// What the measurement engine hands the graph: single plotted points of a
// pane's trace, and the drawing of every pane from those points. The graph
// implements it; until one is attached, points go nowhere.
class GraphSink {
public:
    virtual ~GraphSink() = default;
    // point: 1-based plan point; pane: display channel - 1; trace: 0 the data
    // trace, 1 the memory trace. Stores the point, draws nothing.
    virtual void SetTracePoint(int point, int pane, int trace, double value, double value2) = 0;
    // Clears the graph, draws traces and markers from the stored points and
    // shows the result.
    virtual void DrawTracesAndMarkers() = 0;
};

// Transform sizes: at most 4096 frequency points in, 8192 time samples out.
inline constexpr int kTdMaxFreqPoints = 4096;
inline constexpr int kTdMaxSamples = 8192;

struct TdFftPlans; // FFT plans and buffers, owned by the transform

// The time-domain transform's arrays, kept between sweeps.
struct TimeDomainWork {
    // The rotated spectrum, 1-based plan point (sized for the largest plan so
    // that any plan's points can be stored; the transform reads 1 to M).
    std::vector<double> TdResultRe = std::vector<double>(kMaxPlanPoints + 1);
    std::vector<double> TdResultIm = std::vector<double>(kMaxPlanPoints + 1);
    // Working spectrum X(0) to X(M); its dc term survives an unknown
    // termination keyword.
    std::vector<double> SpectrumRe = std::vector<double>(kTdMaxFreqPoints + 1);
    std::vector<double> SpectrumIm = std::vector<double>(kTdMaxFreqPoints + 1);
    // Impulse response h(0) to h(N - 1).
    std::vector<double> FFTWork = std::vector<double>(kTdMaxSamples);
    // Step response: desktop samples 1 to N, the server's from 0.
    std::vector<double> TdInput = std::vector<double>(kTdMaxSamples + 1);
    // The step-response spline's second derivatives, knots from 1.
    std::vector<double> SplineY2 = std::vector<double>(kTdMaxSamples + 1);
    std::shared_ptr<TdFftPlans> Fft;
};

// The measurement engine's own state.
struct MeasureState {
    // Desktop program or automation server: the server's processors draw
    // nothing and its readers flag no overloads.
    NumericFlavour Flavour = NumericFlavour::Desktop;
    GraphSink* Graph = nullptr;
    // The main window's STOP handler; without one the loops clear the run
    // flag and hide "Updating at end of sweep" themselves.
    std::function<void()> StopMeasurementClick;
    // Shows the calibration window modally; without one the loops ask the
    // host to show the window named "Calibration".
    std::function<void()> ShowCalibration;
    // The moving averages over sweeps, one per averaged raw ratio; created on
    // first use and kept.
    std::optional<MovingAver> Aver1, Aver2, Aver3, Aver4;
    // Group delay: the phase (degrees) of the point formatted last, per
    // display channel (1 to 4) and trace (0 data, 1 memory).
    std::array<std::array<float, 2>, 5> GroupDelayPhase{};
    // The display's routes as the last routed point read them.
    RoutePlanCache Routes;
    TimeDomainWork Td;
};

} // namespace vesk
