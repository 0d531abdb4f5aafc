/*
 * Records every drawing call made on the canvas as an Op and replays the list onto any QPainter in
 * Paint. Each Op holds its kind, its coordinates and the pen and font state current at that call.
 * Freeze marks the end of the background in ops_, and Cls cuts the list back to that mark. Text is
 * measured in the same font on a one-pixel image set to the screen's dpi. Paint rescales the point
 * size to the target device's dpi, and replays clip ops inside whatever clip the painter already
 * has.
 */
#include "graph/ui/GraphDisplayList.h"

#include "graph/ui/QtGraphCanvas.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The screen picture draws antialiased shapes through pixel centres; the
// list keeps the same geometry.
constexpr double kPixelCentre = 0.5;

} // namespace

GraphDisplayList::GraphDisplayList(double width, double height, double dpi)
    : width_(width), height_(height), dpi_(dpi), font_(GraphFont()),
      metricsDevice_(1, 1, QImage::Format_RGB32) {
    // Converts dots per inch to dots per metre, an inch being 0.0254 m. 96 dpi gives 3779.5,
    // rounded to 3780.
    const int dotsPerMeter = static_cast<int>(std::lround(dpi_ / 0.0254));
    metricsDevice_.setDotsPerMeterX(dotsPerMeter);
    metricsDevice_.setDotsPerMeterY(dotsPerMeter);
    // Applies the canvas's current font size and weight to font_, now that the measuring image has
    // its resolution.
    FontChanged();
}

GraphDisplayList::~GraphDisplayList() = default;

void GraphDisplayList::Cls() {
    // Drops every op recorded after the last Freeze. With 12 frozen ops and 30 in all, 12 remain.
    // ops_ is never shorter than frozen_, so nothing is added.
    ops_.resize(frozen_, Op{Kind::Line, 0, 0, 0, 0, false, {}, {}});
}

void GraphDisplayList::Freeze() {
    frozen_ = ops_.size();
}

GraphDisplayList::Op& GraphDisplayList::Add(Kind kind) {
    // Each op keeps the colour, style, width and font in force at the call, so later changes to
    // them leave it as drawn.
    ops_.push_back({kind, ForeColour(), DrawStyle(), DrawWidth(), FontSize(), FontBold(), {}, {}});
    return ops_.back();
}

void GraphDisplayList::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                                std::int32_t y2) {
    // A zero-length line draws nothing and is not recorded.
    if (x1 == x2 && y1 == y2) return;
    Add(Kind::Line).v = {double(x1), double(y1), double(x2), double(y2)};
}

void GraphDisplayList::DrawPolyline(const std::int32_t* xy, int count) {
    if (count < 2) return;
    // xy holds count pairs of x and y, which is 2 * count values. Fewer than two points draw
    // nothing.
    Add(Kind::Polyline).v.assign(xy, xy + 2 * count);
}

void GraphDisplayList::DrawRectangle(std::int32_t l, std::int32_t t, std::int32_t r,
                                     std::int32_t b) {
    // Rectangles and ellipses need at least one pixel of width and height. The right and bottom
    // edges are exclusive, as Paint draws them.
    if (r - l < 1 || b - t < 1) return;
    Add(Kind::Rectangle).v = {double(l), double(t), double(r), double(b)};
}

void GraphDisplayList::DrawEllipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    if (r - l < 1 || b - t < 1) return;
    Add(Kind::Ellipse).v = {double(l), double(t), double(r), double(b)};
}

void GraphDisplayList::DrawArc(double cx, double cy, double r, double start, double end) {
    // The negated test also turns away a NaN radius.
    if (!(r > 0) || !std::isfinite(r)) return;
    Add(Kind::Arc).v = {cx, cy, r, start, end};
}

void GraphDisplayList::FillRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                                     std::int32_t colour) {
    if (r <= l || b <= t) return;
    Op& op = Add(Kind::Fill);
    // A fill carries its own colour instead of the fore colour.
    op.colour = colour;
    op.v = {double(l), double(t), double(r), double(b)};
}

void GraphDisplayList::PrintText(std::int32_t x, std::int32_t y, std::string_view text) {
    if (text.empty()) return;
    Op& op = Add(Kind::Text);
    op.v = {double(x), double(y)};
    op.text = std::string(text);
}

void GraphDisplayList::ClipTo(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    // The right and bottom are raised to at least the left and top. A reversed rectangle therefore
    // clips to zero size rather than a negative one.
    Add(Kind::Clip).v = {double(l), double(t), double(std::max(l, r)), double(std::max(t, b))};
}

void GraphDisplayList::ClipOff() {
    // A Clip op with no coordinates means clipping off.
    Add(Kind::Clip);
}

double GraphDisplayList::TextWidth(std::string_view text) {
    return Metrics().horizontalAdvance(ToQString(text));
}

// The height is the font's line height, whatever the text.
double GraphDisplayList::TextHeight(std::string_view) {
    return Metrics().height();
}

void GraphDisplayList::FontChanged() {
    font_.setPointSize(std::max(1, FontSize()));
    font_.setBold(FontBold());
    // The cached metrics belong to the old font, so they are dropped and rebuilt on next use.
    metrics_.reset();
}

const QFontMetricsF& GraphDisplayList::Metrics() {
    if (!metrics_) metrics_.emplace(font_, &metricsDevice_);
    return *metrics_;
}

void GraphDisplayList::Paint(QPainter& p, const std::function<QColor(std::int32_t)>& colour) const {
    p.save();
    p.setBrush(Qt::NoBrush);
    // Text is measured at the screen's dpi; on a device of another resolution
    // the point size is scaled so that it covers the same picture pixels.
    const QPaintDevice* device = p.device();
    // Without a device, the list's own dpi is used, which leaves point sizes unscaled.
    const double deviceDpi = device ? device->logicalDpiY() : dpi_;
    // The fonts of the texts, made once per size and weight: the font
    // painted with and the ascent of the font measured with.
    struct TextFont {
        int size;
        bool bold;
        QFont font;
        double ascent;
    };
    std::vector<TextFont> fonts;
    std::vector<QPointF> points;
    // A clip of the list's within the painter's own (the page's picture).
    const bool pageClip = p.hasClipping();
    const QRegion page = p.clipRegion();
    auto clipTo = [&](const std::vector<double>& v) {
        if (pageClip)
            p.setClipRegion(page);
        else
            p.setClipping(false);
        if (!v.empty())
            p.setClipRect(QRectF(v[0], v[1], v[2] - v[0], v[3] - v[1]),
                          pageClip ? Qt::IntersectClip : Qt::ReplaceClip);
    };
    for (const Op& op : ops_) {
        // Each op's scheme colour goes through the caller's function. The pen is set for every
        // kind, and a fill uses the colour directly.
        const QColor c = colour(op.colour);
        QPen pen(c);
        // One picture pixel wide at any enlargement.
        pen.setWidthF(std::max(1, op.width));
        pen.setStyle(GraphPenStyle(op.style));
        // Flat caps and mitre joins keep line ends at their coordinates rather than extending half
        // a pen width past them.
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        const std::vector<double>& v = op.v;
        switch (op.kind) {
        case Kind::Line:
            // Straight lines stay aliased and are shifted to pixel centres, so a one-pixel line
            // covers exactly one pixel row or column.
            p.setRenderHint(QPainter::Antialiasing, false);
            p.drawLine(QPointF(v[0] + kPixelCentre, v[1] + kPixelCentre),
                       QPointF(v[2] + kPixelCentre, v[3] + kPixelCentre));
            break;
        case Kind::Polyline:
            p.setRenderHint(QPainter::Antialiasing, true);
            points.resize(v.size() / 2);
            for (std::size_t i = 0; i < points.size(); ++i)
                points[i] = QPointF(v[2 * i] + kPixelCentre, v[2 * i + 1] + kPixelCentre);
            p.drawPolyline(points.data(), int(points.size()));
            break;
        case Kind::Rectangle:
            p.setRenderHint(QPainter::Antialiasing, false);
            // The width is r - l - 1 with the half-pixel shift. With l 10 and r 20, the outline
            // runs through 10.5 and 19.5, covering pixels 10 to 19.
            p.drawRect(
                QRectF(v[0] + kPixelCentre, v[1] + kPixelCentre, v[2] - v[0] - 1, v[3] - v[1] - 1));
            break;
        case Kind::Ellipse:
            p.setRenderHint(QPainter::Antialiasing, true);
            p.drawEllipse(
                QRectF(v[0] + kPixelCentre, v[1] + kPixelCentre, v[2] - v[0] - 1, v[3] - v[1] - 1));
            break;
        case Kind::Arc: {
            p.setRenderHint(QPainter::Antialiasing, true);
            // The end may lie before the start, and a negative span goes once more round the
            // circle. A start of 4.71 and an end of 1.57 give -3.14, which becomes 3.14.
            double span = v[4] - v[3];
            if (span < 0) span += 2 * std::numbers::pi;
            // Angles arrive in radians, while QPainter::drawArc takes sixteenths of a degree, so
            // pi becomes 2880.
            const double toSixteenths = 180.0 / std::numbers::pi * 16.0;
            p.drawArc(
                QRectF(v[0] - v[2] + kPixelCentre, v[1] - v[2] + kPixelCentre, 2 * v[2], 2 * v[2]),
                int(std::lround(v[3] * toSixteenths)), int(std::lround(span * toSixteenths)));
            break;
        }
        case Kind::Clip:
            clipTo(v);
            break;
        case Kind::Fill:
            // Fills are not shifted by half a pixel. They cover l to r - 1 and t to b - 1 whole.
            p.fillRect(QRectF(v[0], v[1], v[2] - v[0], v[3] - v[1]), c);
            break;
        case Kind::Text: {
            // Fonts are cached per size and weight for this Paint call only.
            auto f = std::find_if(fonts.begin(), fonts.end(), [&](const TextFont& t) {
                return t.size == op.fontSize && t.bold == op.bold;
            });
            if (f == fonts.end()) {
                QFont font = font_;
                // The point size is scaled by the list's dpi over the device's. 8 pt at 96 dpi
                // onto a 1200 dpi printer becomes 0.64 pt, the same 10.67 pixels the screen gives
                // it, before the painter's transform enlarges it.
                font.setPointSizeF(std::max(1, op.fontSize) * dpi_ / deviceDpi);
                font.setBold(op.bold);
                QFont measured = font_;
                measured.setPointSize(std::max(1, op.fontSize));
                measured.setBold(op.bold);
                // The ascent comes from the screen-dpi font, in picture pixels, matching the sizes
                // TextWidth and TextHeight gave the layout.
                const QFontMetricsF m(measured, &metricsDevice_);
                f = fonts.insert(fonts.end(), {op.fontSize, op.bold, font, m.ascent()});
            }
            p.setFont(f->font);
            // The ascent moves y from the text's top to the baseline that drawText expects.
            p.drawText(QPointF(v[0], v[1] + f->ascent), QString::fromStdString(op.text));
            break;
        }
        }
    }
    // Gives the caller back its painter's pen, brush, hints, clip and font as they were.
    p.restore();
}

} // namespace vesk
