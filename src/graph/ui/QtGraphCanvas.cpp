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
#include <cstring>
#include <exception>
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

void StrokePolyline(QPainter& p, const QPointF* points, int count) {
    // A wide (non-cosmetic) pen's polyline is filled as one outline. A trace
    // of noise, such as a memory-maths difference or a group delay, crosses
    // itself at nearly every point, and Qt's rasterizer fills such an outline
    // in time that grows far faster than the line: 1.3 s for 401 points
    // across a 900 x 450 pane at scale 2, against 40 ms drawn a segment at a
    // time. A sweep's redraw held the window's events (a screen reader's
    // questions among them) for seconds. Such a line turns back at every
    // other point and travels many times its extent; it is drawn in runs of
    // at most kRunSegments segments and kRunTravel pixels of travel that
    // share their end points (long runs of short segments crossing within a
    // few pixels fill slowly too). Any other line (a smooth trace, a spiral
    // on the Smith chart) is drawn whole, as before.
    constexpr double kWholeLineTravel = 8; // travel, in multiples of width + height
    constexpr double kRunTravel = 256;     // pixels
    constexpr int kRunSegments = 4;
    const QPen& pen = p.pen();
    if (pen.isCosmetic() || pen.style() != Qt::SolidLine || count < 3) {
        p.drawPolyline(points, count);
        return;
    }
    auto step = [&](int i) {
        return std::max(std::abs(points[i].x() - points[i - 1].x()),
                        std::abs(points[i].y() - points[i - 1].y()));
    };
    double travel = 0, left = points[0].x(), right = left, top = points[0].y(), bottom = top;
    int turns = 0; // reversals of the vertical direction
    double lastRise = 0;
    for (int i = 1; i < count; ++i) {
        travel += step(i);
        const double rise = points[i].y() - points[i - 1].y();
        if (rise != 0) {
            turns += lastRise != 0 && (rise > 0) != (lastRise > 0);
            lastRise = rise;
        }
        left = std::min(left, points[i].x());
        right = std::max(right, points[i].x());
        top = std::min(top, points[i].y());
        bottom = std::max(bottom, points[i].y());
    }
    if (turns < count / 4 || travel <= kWholeLineTravel * (right - left + bottom - top + 1)) {
        p.drawPolyline(points, count);
        return;
    }
    int start = 0;
    double run = 0;
    for (int i = 1; i < count; ++i) {
        run += step(i);
        if (run >= kRunTravel || i - start == kRunSegments || i == count - 1) {
            p.drawPolyline(points + start, i - start + 1);
            start = i;
            run = 0;
        }
    }
}

namespace {

QString CanvasQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

QtGraphCanvas::QtGraphCanvas(QSize size, double dpi) : dpi_(dpi) {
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
    frozen_ = image_.copy();
    drawnSinceFreeze_ = false;
    freezePending_ = false;
    // Text is measured on the picture: measure again on the new one.
    for (Font& f : fonts_) {
        f.metrics.reset();
        f.widths.clear();
    }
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

QPainter& QtGraphCanvas::BeginPainting() {
    if (!painter_) {
        // The picture is about to change: a freeze not yet taken is taken now.
        if (freezePending_) CopyPixels(image_, frozen_);
        freezePending_ = false;
        drawnSinceFreeze_ = true;
        painter_ = std::make_unique<QPainter>(&image_);
        painter_->setRenderHint(QPainter::TextAntialiasing, true);
        painter_->setBrush(Qt::NoBrush);
        painterHasFont_ = false;
    }
    return *painter_;
}

void QtGraphCanvas::CopyPixels(const QImage& from, QImage& to) {
    // Both pictures have the same size and format; copying into the pixels
    // the target already has spares allocating (and the system zeroing) a
    // new picture each time.
    std::memcpy(to.bits(), from.constBits(), std::size_t(from.sizeInBytes()));
}

QPainter& QtGraphCanvas::Painter(bool forText, bool smooth) {
    // Whatever a batch holds was drawn before this.
    if (!batch_.empty()) DrawBatch();
    BeginPainting();
    ApplyClip(*painter_, clip_);
    painter_->setRenderHint(QPainter::Antialiasing, smooth);
    if (forText) {
        if (!painterHasFont_) painter_->setFont(font_);
        painterHasFont_ = true;
        painter_->setPen(ColourToQColor(ForeColour()));
    } else {
        ApplyPen(*painter_);
    }
    return *painter_;
}

void QtGraphCanvas::ApplyClip(QPainter& p, const QRect& clip) {
    if (clip.isNull()) {
        if (p.hasClipping()) p.setClipping(false);
    } else if (!p.hasClipping() || p.clipBoundingRect() != QRectF(clip)) {
        p.setClipRect(clip);
    }
}

void QtGraphCanvas::ClipTo(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    // A rectangle of no pixels keeps nothing: one pixel off the picture.
    clip_ = r > l && b > t ? QRect(l, t, r - l, b - t) : QRect(-2, -2, 1, 1);
}

void QtGraphCanvas::ClipOff() {
    clip_ = QRect();
}

void QtGraphCanvas::EndPainting() {
    if (!batch_.empty()) DrawBatch();
    if (painter_) {
        painter_->end();
        painter_.reset();
    }
}

QPen QtGraphCanvas::CurrentPen() const {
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
    return pen;
}

void QtGraphCanvas::ApplyPen(QPainter& p) {
    p.setPen(CurrentPen());
    p.setBrush(Qt::NoBrush);
}

// The frozen picture is a second image of the same size. Freezing only notes
// that the current picture is the background; it is copied when something
// is drawn over it. Clearing copies the background back only when something
// was drawn since.
void QtGraphCanvas::Cls() {
    EndPainting();
    if (!drawnSinceFreeze_) return;
    CopyPixels(frozen_, image_);
    drawnSinceFreeze_ = false;
}

void QtGraphCanvas::Freeze() {
    EndPainting();
    freezePending_ = true;
    drawnSinceFreeze_ = false;
}

void QtGraphCanvas::Refresh() {
    if (onRefresh_) onRefresh_();
}

void QtGraphCanvas::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    if (x1 == x2 && y1 == y2) return; // a line to its own start draws nothing
    if (batching_) {
        const QPen pen = CurrentPen();
        const Reach reach =
            ReachOf(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2), pen);
        const std::size_t cost =
            std::size_t(std::max(std::abs(double(x2) - x1), std::abs(double(y2) - y1))) + 1;
        batch_.push_back({false, pen, QPoint(x1, y1), QPoint(x2, y2), 0, 0, reach, cost, clip_});
        return;
    }
    Painter().drawLine(QPoint(x1, y1), QPoint(x2, y2));
}

// Antialiased shapes are drawn through pixel centres, so a one-pixel line
// along a row or column stays one pixel wide instead of smearing over two.
constexpr double kCanvasPixelCentre = 0.5;

void QtGraphCanvas::DrawPolyline(const std::int32_t* xy, int count) {
    if (count < 2) return;
    std::vector<QPointF>& points = batching_ ? batchPoints_ : points_;
    const std::size_t first = batching_ ? points.size() : 0;
    points.resize(first + static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        points[first + std::size_t(i)] =
            QPointF(xy[2 * i] + kCanvasPixelCentre, xy[2 * i + 1] + kCanvasPixelCentre);
    if (!batching_) {
        StrokePolyline(Painter(false, true), points_.data(), count);
        return;
    }
    double left = xy[0], right = xy[0], top = xy[1], bottom = xy[1], steps = 0;
    for (int i = 1; i < count; ++i) {
        const double x = xy[2 * i], y = xy[2 * i + 1];
        steps += std::max(std::abs(x - xy[2 * i - 2]), std::abs(y - xy[2 * i - 1]));
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    const QPen pen = CurrentPen();
    const Reach reach = ReachOf(left + kCanvasPixelCentre, top + kCanvasPixelCentre,
                                right + kCanvasPixelCentre, bottom + kCanvasPixelCentre, pen);
    batch_.push_back({true,
                      pen,
                      {},
                      {},
                      first,
                      std::size_t(count),
                      reach,
                      std::size_t(steps) + std::size_t(count),
                      clip_});
}

// ---- Batches ----------------------------------------------------------------------

namespace {

// Below this many pixel steps a batch is drawn on the calling thread:
// starting a thread costs some 30 to 50 us, about what a few thousand steps
// of antialiased line take.
constexpr std::size_t kThreadedBatchCost = 4000;
constexpr std::size_t kBatchThreads = kMaxCrewThreads;

} // namespace

void QtGraphCanvas::BeginBatch() {
    batching_ = true;
}

void QtGraphCanvas::EndBatch() {
    batching_ = false;
    if (!batch_.empty()) DrawBatch();
}

QtGraphCanvas::Reach QtGraphCanvas::ReachOf(double left, double top, double right, double bottom,
                                            const QPen& pen) const {
    // In device pixels: a cosmetic pen is one pixel wide, a wide one half its
    // width each side, twice that at a mitred corner; antialiasing tints one
    // more pixel each side, and one is kept for rounding.
    const double width = pen.widthF() > 0 ? pen.widthF() * ratio_ : 1.0;
    const double margin = std::ceil(width) + 2;
    return {std::floor(left * ratio_) - margin, std::floor(top * ratio_) - margin,
            std::ceil(right * ratio_) + margin, std::ceil(bottom * ratio_) + margin};
}

void QtGraphCanvas::DrawStroke(QPainter& p, const Stroke& stroke) const {
    ApplyClip(p, stroke.clip);
    p.setRenderHint(QPainter::Antialiasing, stroke.polyline);
    p.setPen(stroke.pen);
    p.setBrush(Qt::NoBrush);
    if (stroke.polyline)
        StrokePolyline(p, batchPoints_.data() + stroke.first, int(stroke.count));
    else
        p.drawLine(stroke.a, stroke.b);
}

void QtGraphCanvas::DrawBatch() {
    QPainter& painter = BeginPainting();
    const std::size_t n = batch_.size();

    // Strokes that may touch a common pixel belong together, transitively:
    // their order decides that pixel. Strokes of different groups touch
    // different pixels, so the groups may be drawn in any order, or at once.
    std::vector<std::size_t> root(n);
    auto find = [&](std::size_t i) {
        while (root[i] != i)
            i = root[i] = root[root[i]];
        return i;
    };
    for (std::size_t i = 0; i < n; ++i) {
        root[i] = i;
        for (std::size_t j = 0; j < i; ++j)
            if (batch_[i].reach.Meets(batch_[j].reach)) {
                const std::size_t a = find(i), b = find(j);
                root[std::max(a, b)] = std::min(a, b);
            }
    }
    // Each group to the thread with the least work so far, largest first;
    // this thread, already running while the others wake, takes the largest.
    std::vector<std::size_t> groupCost(n, 0);
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        groupCost[find(i)] += batch_[i].cost;
        total += batch_[i].cost;
    }
    std::vector<std::size_t> groups;
    for (std::size_t i = 0; i < n; ++i)
        if (find(i) == i) groups.push_back(i);
    const std::size_t threads =
        total < kThreadedBatchCost ? 1 : std::min(kBatchThreads, groups.size());
    std::vector<std::size_t> threadOf(n, 0);
    if (threads > 1) {
        std::stable_sort(groups.begin(), groups.end(),
                         [&](std::size_t a, std::size_t b) { return groupCost[a] > groupCost[b]; });
        std::vector<std::size_t> load(threads, 0);
        for (std::size_t g : groups) {
            const std::size_t t =
                std::size_t(std::min_element(load.begin(), load.end()) - load.begin());
            load[t] += groupCost[g];
            threadOf[g] = t;
        }
        for (std::size_t i = 0; i < n; ++i)
            threadOf[i] = threadOf[find(i)];
    }

    // Thread t draws its strokes in their order; thread 0 is this one, on the
    // picture's own painter, the others paint through images over the same
    // pixels.
    auto draw = [&](QPainter& p, std::size_t t) {
        for (std::size_t i = 0; i < n; ++i)
            if (threadOf[i] == t) DrawStroke(p, batch_[i]);
    };
    std::vector<std::exception_ptr> errors(threads);
    uchar* const bits = threads > 1 ? image_.bits() : nullptr;
    auto job = [&](std::size_t t) {
        try {
            if (t == 0) {
                draw(painter, 0);
                return;
            }
            QImage view(bits, image_.width(), image_.height(), image_.bytesPerLine(),
                        image_.format());
            view.setDevicePixelRatio(ratio_);
            QPainter p(&view);
            draw(p, t);
        } catch (...) {
            errors[t] = std::current_exception();
        }
    };
    if (threads > 1) {
        if (!workers_) workers_ = std::make_unique<WorkCrew>();
        // Part 0 runs on this thread, as job(0) must.
        auto part = [&](int t) { job(std::size_t(t)); };
        workers_->Run(int(threads), part, int(threads));
    } else {
        job(0);
    }
    batch_.clear();
    batchPoints_.clear();
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
}

void QtGraphCanvas::DrawRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    if (r - l < 1 || b - t < 1) return;
    // An outline of pixels l to r-1 and t to b-1.
    Painter().drawRect(QRect(l, t, r - l - 1, b - t - 1));
}

void QtGraphCanvas::DrawEllipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    if (r - l < 1 || b - t < 1) return;
    Painter(false, true)
        .drawEllipse(QRectF(l + kCanvasPixelCentre, t + kCanvasPixelCentre, r - l - 1, b - t - 1));
}

void QtGraphCanvas::DrawArc(double cx, double cy, double r, double start, double end) {
    if (!(r > 0) || !std::isfinite(r)) return;
    double span = end - start;
    if (span < 0) span += 2 * std::numbers::pi;
    const double toSixteenths = 180.0 / std::numbers::pi * 16.0;
    Painter(false, true)
        .drawArc(QRectF(cx - r + kCanvasPixelCentre, cy - r + kCanvasPixelCentre, 2 * r, 2 * r),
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
    p.drawText(QPointF(x, y + Metrics().ascent()), CanvasQString(text));
}

double QtGraphCanvas::TextWidth(std::string_view text) {
    // The same few texts (axis values, "0", marker numbers) are measured over
    // and over; a read-out's changing values are not kept for ever.
    constexpr std::size_t kKeptWidths = 512;
    const QFontMetricsF& m = Metrics();
    Font& f = fonts_[currentFont_];
    const auto found = f.widths.find(std::string(text));
    if (found != f.widths.end()) return found->second;
    const double width = m.horizontalAdvance(CanvasQString(text));
    if (f.widths.size() >= kKeptWidths) f.widths.clear();
    f.widths.emplace(std::string(text), width);
    return width;
}

double QtGraphCanvas::TextHeight(std::string_view) {
    return Metrics().height();
}

void QtGraphCanvas::FontChanged() {
    const int size = std::max(1, FontSize());
    const bool bold = FontBold();
    std::size_t i = 0;
    while (i < fonts_.size() && (fonts_[i].size != size || fonts_[i].bold != bold))
        ++i;
    if (i == fonts_.size()) {
        QFont font = GraphFont();
        font.setPointSize(size);
        font.setBold(bold);
        fonts_.push_back({size, bold, font, std::nullopt, {}});
    }
    if (i != currentFont_) {
        currentFont_ = i;
        font_ = fonts_[i].font;
        painterHasFont_ = false;
    }
}

const QFontMetricsF& QtGraphCanvas::Metrics() {
    Font& f = fonts_[currentFont_];
    if (!f.metrics) f.metrics.emplace(f.font, &image_);
    return *f.metrics;
}

} // namespace vesk
