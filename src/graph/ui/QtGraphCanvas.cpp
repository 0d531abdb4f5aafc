#include "graph/ui/QtGraphCanvas.h"

#include "graph/ColourScheme.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QPen>
#include <QRect>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

QColor ColourToQColor(std::int32_t colour) {
    if (IsSystemColour(colour)) {
        const QPalette palette = QGuiApplication::palette();
        switch (colour & 0xFF) {
        case 5: // window background
            return palette.color(QPalette::Base);
        case 8: // window text
            return palette.color(QPalette::Text);
        case 13:
            return palette.color(QPalette::Highlight);
        case 14:
            return palette.color(QPalette::HighlightedText);
        case 15: // button face
            return palette.color(QPalette::Button);
        case 18:
            return palette.color(QPalette::ButtonText);
        default:
            return palette.color(QPalette::Window);
        }
    }
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

Qt::PenStyle GraphPenStyle(std::int32_t style) {
    switch (style) {
    case kDrawDash:
        return Qt::DashLine;
    case kDrawDot:
        return Qt::DotLine;
    case kDrawDashDot:
        return Qt::DashDotLine;
    case kDrawDashDotDot:
        return Qt::DashDotDotLine;
    case kDrawTransparent:
        return Qt::NoPen;
    default:
        return Qt::SolidLine;
    }
}

QFont GraphFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

namespace {

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QtGraphCanvas::QtGraphCanvas(QSize size, double dpi) : dpi_(dpi) {
    font_ = GraphFont();
    FontChanged();
    Resize(size);
}

QtGraphCanvas::~QtGraphCanvas() {
    EndPainting();
}

QImage QtGraphCanvas::Blank(QSize size) const {
    const QSize pixels = (QSizeF(size.expandedTo(QSize(1, 1))) * ratio_).toSize();
    QImage img(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    img.setDevicePixelRatio(ratio_);
    // The logical resolution: fonts take their pixel size from it and the
    // painter scales them by the ratio with everything else.
    const int dotsPerMeter = static_cast<int>(std::lround(dpi_ / 0.0254));
    img.setDotsPerMeterX(dotsPerMeter);
    img.setDotsPerMeterY(dotsPerMeter);
    img.fill(Qt::white);
    return img;
}

void QtGraphCanvas::Resize(QSize size) {
    EndPainting();
    size_ = size.expandedTo(QSize(1, 1));
    image_ = Blank(size_);
    frozen_ = image_;
    metrics_.reset();
}

void QtGraphCanvas::SetDevicePixelRatio(double ratio) {
    if (!(ratio > 0) || !std::isfinite(ratio)) ratio = 1.0;
    if (ratio == ratio_) return;
    ratio_ = ratio;
    Resize(size_);
}

const QImage& QtGraphCanvas::Image() {
    EndPainting();
    return image_;
}

QPainter& QtGraphCanvas::Painter(bool forText, bool smooth) {
    if (!painter_) {
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->setRenderHint(QPainter::TextAntialiasing, true);
        painter_->setBrush(Qt::NoBrush);
    }
    painter_->setRenderHint(QPainter::Antialiasing, smooth);
    if (forText) {
        painter_->setFont(font_);
        painter_->setPen(ColourToQColor(ForeColour()));
    } else {
        ApplyPen(*painter_);
    }
    return *painter_;
}

void QtGraphCanvas::EndPainting() {
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

void QtGraphCanvas::ApplyPen(QPainter& p) {
    // Width 1 is one picture pixel: a cosmetic pen on an ordinary screen (a
    // line stops short of its end point, as the layout of frames and ticks
    // assumes), scaled with the picture on a high-DPI one.
    QPen pen(ColourToQColor(ForeColour()));
    if (DrawWidth() > 1)
        pen.setWidth(DrawWidth());
    else if (ratio_ > 1)
        pen.setWidthF(1.0);
    else
        pen.setWidth(0);
    pen.setStyle(GraphPenStyle(DrawStyle()));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
}

void QtGraphCanvas::Cls() {
    EndPainting();
    image_ = frozen_;
}

void QtGraphCanvas::Freeze() {
    EndPainting();
    frozen_ = image_;
}

void QtGraphCanvas::Refresh() {
    if (onRefresh_) onRefresh_();
}

void QtGraphCanvas::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    if (x1 == x2 && y1 == y2) return; // a line to its own start draws nothing
    Painter().drawLine(QPoint(x1, y1), QPoint(x2, y2));
}

// Antialiased shapes are drawn through pixel centres, so a one-pixel line
// along a row or column stays one pixel wide instead of smearing over two.
constexpr double kPixelCentre = 0.5;

void QtGraphCanvas::DrawPolyline(const std::int32_t* xy, int count) {
    if (count < 2) return;
    points_.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        points_[std::size_t(i)] =
            QPointF(xy[2 * i] + kPixelCentre, xy[2 * i + 1] + kPixelCentre);
    Painter(false, true).drawPolyline(points_.data(), count);
}

void QtGraphCanvas::DrawRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    if (r - l < 1 || b - t < 1) return;
    // An outline of pixels l to r-1 and t to b-1.
    Painter().drawRect(QRect(l, t, r - l - 1, b - t - 1));
}

void QtGraphCanvas::DrawEllipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    if (r - l < 1 || b - t < 1) return;
    Painter(false, true)
        .drawEllipse(QRectF(l + kPixelCentre, t + kPixelCentre, r - l - 1, b - t - 1));
}

void QtGraphCanvas::DrawArc(double cx, double cy, double r, double start, double end) {
    if (!(r > 0) || !std::isfinite(r)) return;
    double span = end - start;
    if (span < 0) span += 2 * std::numbers::pi;
    const double toSixteenths = 180.0 / std::numbers::pi * 16.0;
    Painter(false, true)
        .drawArc(QRectF(cx - r + kPixelCentre, cy - r + kPixelCentre, 2 * r, 2 * r),
                      static_cast<int>(std::lround(start * toSixteenths)),
                      static_cast<int>(std::lround(span * toSixteenths)));
}

void QtGraphCanvas::FillRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                                  std::int32_t colour) {
    if (r <= l || b <= t) return;
    Painter().fillRect(QRect(l, t, r - l, b - t), ColourToQColor(colour));
}

void QtGraphCanvas::PrintText(std::int32_t x, std::int32_t y, std::string_view text) {
    if (text.empty()) return;
    QPainter& p = Painter(true);
    p.drawText(QPointF(x, y + Metrics().ascent()), ToQString(text));
}

double QtGraphCanvas::TextWidth(std::string_view text) {
    return Metrics().horizontalAdvance(ToQString(text));
}

double QtGraphCanvas::TextHeight(std::string_view) {
    return Metrics().height();
}

void QtGraphCanvas::FontChanged() {
    font_.setPointSize(std::max(1, FontSize()));
    font_.setBold(FontBold());
    metrics_.reset();
}

const QFontMetricsF& QtGraphCanvas::Metrics() {
    if (!metrics_) metrics_.emplace(font_, &image_);
    return *metrics_;
}

} // namespace vesk
