#pragma once

#include "graph/GraphCanvas.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace vesk {

// A graph picture kept as a list of drawing operations rather than pixels,
// so that it can be painted at any resolution: the printer gets vector lines
// and real text instead of an enlarged screen image. It keeps the canvas
// rules of the screen picture (Freeze marks the background, Cls drops what
// was drawn since) and measures text in the same font at the same dpi, so
// the graph lays out exactly as on the screen.
class GraphDisplayList final : public GraphCanvas {
public:
    GraphDisplayList(double width, double height, double dpi = 96.0);
    ~GraphDisplayList() override;

    double ScaleLeft() const override { return 0; }
    double ScaleTop() const override { return 0; }
    double ScaleWidth() const override { return width_; }
    double ScaleHeight() const override { return height_; }

    void Cls() override;
    void Freeze() override;
    void Refresh() override {}

    void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
    void DrawPolyline(const std::int32_t* xy, int count) override;
    void DrawRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override;
    void DrawEllipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override;
    void DrawArc(double cx, double cy, double r, double start, double end) override;
    void FillRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                       std::int32_t colour) override;
    void PrintText(std::int32_t x, std::int32_t y, std::string_view text) override;
    void ClipTo(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override;
    void ClipOff() override;
    double TextWidth(std::string_view text) override;
    double TextHeight(std::string_view text) override;

    // Paints the list with the painter's current transform taking picture
    // pixels to the device; `colour` turns a scheme colour into the colour
    // painted (e.g. the nearest of the printer's standard colours).
    void Paint(QPainter& painter, const std::function<QColor(std::int32_t)>& colour) const;

    std::size_t Size() const { return ops_.size(); }

protected:
    void FontChanged() override;

private:
    enum class Kind { Line, Polyline, Rectangle, Ellipse, Arc, Fill, Text, Clip };
    struct Op {
        Kind kind;
        std::int32_t colour, style, width;
        int fontSize;
        bool bold;
        std::vector<double> v; // coordinates, as the kind needs them (Clip: none for off)
        std::string text;
    };
    Op& Add(Kind kind);
    const QFontMetricsF& Metrics();

    double width_, height_, dpi_;
    QFont font_;
    QImage metricsDevice_; // an image at the screen's dpi, for text sizes
    std::optional<QFontMetricsF> metrics_;
    std::vector<Op> ops_;
    std::size_t frozen_ = 0;
};

} // namespace vesk
