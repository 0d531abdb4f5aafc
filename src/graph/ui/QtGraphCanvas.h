#pragma once

#include "core/WorkCrew.h"
#include "graph/GraphCanvas.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPointF>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vesk {

// A colour of the colour scheme (0x00BBGGRR or a system colour) as a QColor.
QColor ColourToQColor(std::int32_t colour);
// A pen style of the graph (kDrawSolid ...) as Qt's.
Qt::PenStyle GraphPenStyle(std::int32_t style);
// The graph's font: the platform's sans-serif.
QFont GraphFont();
// Draws a polyline with the painter's pen as drawPolyline does, in runs where
// a wide pen's line doubles back on itself all the time.
void StrokePolyline(QPainter& p, const QPointF* points, int count);

// The graph picture on two images: the frozen background and the current
// picture (background plus what was drawn since the last freeze).
// Coordinates are device-independent pixels; the images hold size x device
// pixel ratio pixels, so a high-DPI screen gets a sharp picture rather than a
// doubled one. Frames, grid lines and rectangles are drawn without
// antialiasing so that they land on whole pixels as laid out; traces, circles
// and arcs are antialiased.
class QtGraphCanvas final : public GraphCanvas {
public:
    // dpi sets how font point sizes become (device-independent) pixels.
    explicit QtGraphCanvas(QSize size = QSize(1, 1), double dpi = 96.0);
    ~QtGraphCanvas() override;

    // New, blank pictures of this size; the caller redraws.
    void Resize(QSize size);
    // Device pixels per picture pixel (1 on an ordinary screen, 2 on a
    // high-DPI one); new, blank pictures, and the caller redraws.
    void SetDevicePixelRatio(double ratio);
    double DevicePixelRatio() const { return ratio_; }
    // Screen dots per inch that font point sizes are taken at.
    double Dpi() const { return dpi_; }
    // The picture's size in device-independent pixels.
    QSize Size() const { return size_; }
    // The current picture (drawing is flushed first), Size() x ratio pixels.
    const QImage& Image();
    // Called by Refresh, e.g. to repaint the widget that shows the picture.
    void SetRefreshHandler(std::function<void()> handler) { onRefresh_ = std::move(handler); }

    double ScaleLeft() const override { return 0; }
    double ScaleTop() const override { return 0; }
    double ScaleWidth() const override { return size_.width(); }
    double ScaleHeight() const override { return size_.height(); }

    void Cls() override;
    void Freeze() override;
    void Refresh() override;

    void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
    void DrawPolyline(const std::int32_t* xy, int count) override;
    void DrawRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override;
    void DrawEllipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override;
    void DrawArc(double cx, double cy, double r, double start, double end) override;
    void FillRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                       std::int32_t colour) override;
    void PrintText(std::int32_t x, std::int32_t y, std::string_view text) override;
    double TextWidth(std::string_view text) override;
    double TextHeight(std::string_view text) override;

    // Lines and polylines of a batch are kept until EndBatch or the next
    // other drawing; strokes whose pixels cannot meet are then drawn on up to
    // four threads (large batches only), each group of strokes that may
    // share a pixel in its order on one thread, so the picture is the one
    // drawing them one by one gives.
    void BeginBatch() override;
    void EndBatch() override;

    void ClipTo(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) override;
    void ClipOff() override;

protected:
    void FontChanged() override;

private:
    // Device pixels a stroke can touch: those within these bounds.
    struct Reach {
        double left, top, right, bottom;
        bool Meets(const Reach& o) const {
            return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
        }
    };
    // A stroke of a batch: a line (aliased) or a polyline (antialiased,
    // points [first, first + count) of batchPoints_) in its pen; its cost is
    // the pixel steps along it, roughly what it takes to draw.
    struct Stroke {
        bool polyline;
        QPen pen;
        QPoint a, b;
        std::size_t first, count;
        Reach reach;
        std::size_t cost;
        QRect clip; // null: none
    };
    QPainter& Painter(bool forText = false, bool smooth = false);
    QPainter& BeginPainting();
    static void CopyPixels(const QImage& from, QImage& to);
    static void ApplyClip(QPainter& p, const QRect& clip);
    void EndPainting();
    void ApplyPen(QPainter& p);
    QPen CurrentPen() const;
    Reach ReachOf(double left, double top, double right, double bottom, const QPen& pen) const;
    void DrawBatch();
    void DrawStroke(QPainter& p, const Stroke& stroke) const;
    const QFontMetricsF& Metrics();
    // A font of the graph in one size and weight, kept while the canvas lives:
    // a QFont changed in place looks its glyphs up again every time, and the
    // graph goes through the same few fonts on every redraw.
    struct Font {
        int size;
        bool bold;
        QFont font;
        std::optional<QFontMetricsF> metrics;
        std::unordered_map<std::string, double> widths; // text widths measured
    };
    QImage Blank(QSize size) const;

    double dpi_;
    double ratio_ = 1.0;
    QSize size_;
    QImage image_, frozen_;
    bool drawnSinceFreeze_ = false; // image_ is no longer the frozen picture
    bool freezePending_ = false;    // frozen_ is still to take image_'s pixels
    std::unique_ptr<QPainter> painter_;
    QFont font_;
    std::vector<Font> fonts_;
    std::size_t currentFont_ = std::size_t(-1); // none before the constructor's
    bool painterHasFont_ = false;               // painter_ holds the current font
    std::vector<QPointF> points_;
    QRect clip_; // what drawing is kept to (ClipTo), null for the whole picture
    std::unique_ptr<WorkCrew> workers_; // started by the first large batch
    bool batching_ = false;
    std::vector<Stroke> batch_;
    std::vector<QPointF> batchPoints_;
    std::function<void()> onRefresh_;
};

} // namespace vesk
