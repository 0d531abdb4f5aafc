#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// Line styles of the graph's pens.
enum DrawStyleCode : std::int32_t {
    kDrawSolid = 0,
    kDrawDash = 1,
    kDrawDot = 2,
    kDrawDashDot = 3,
    kDrawDashDotDot = 4,
    kDrawTransparent = 5,
};

// The surface the graph draws on: the main window's graph picture with its
// current pen, font and text position rules. Coordinates are pixels of the
// picture. The picture is persistent: Freeze makes everything drawn so far its
// background, and Cls goes back to that background, erasing only what was
// drawn after the last Freeze.
//
// Drawing rules, as the graph geometry assumes them:
//  - a line from (x1, y1) to (x2, y2) stops one pixel short of (x2, y2);
//  - a rectangle or ellipse given by (L, T, R, B) covers pixels L to R-1 and
//    T to B-1; both are outlines only;
//  - text is placed by its top-left corner, in the foreground colour, on a
//    transparent background; TextWidth and TextHeight measure the current font.
// Colours are 0x00BBGGRR values or system colours (see ColourScheme).
class GraphCanvas {
public:
    virtual ~GraphCanvas() = default;

    // The drawable area.
    virtual double ScaleLeft() const = 0;
    virtual double ScaleTop() const = 0;
    virtual double ScaleWidth() const = 0;
    virtual double ScaleHeight() const = 0;

    // Persistent picture.
    virtual void Cls() = 0;
    virtual void Freeze() = 0;
    virtual void Refresh() = 0;

    // Current pen.
    void SetForeColour(std::int32_t colour) { foreColour_ = colour; }
    std::int32_t ForeColour() const { return foreColour_; }
    void SetDrawStyle(std::int32_t style) { drawStyle_ = style; }
    std::int32_t DrawStyle() const { return drawStyle_; }
    void SetDrawWidth(std::int32_t width) { drawWidth_ = width; }
    std::int32_t DrawWidth() const { return drawWidth_; }

    // Current font: size in whole points, bold or regular.
    void SetFontSize(int points) {
        fontSize_ = points;
        FontChanged();
    }
    int FontSize() const { return fontSize_; }
    void SetFontBold(bool bold) {
        fontBold_ = bold;
        FontChanged();
    }
    bool FontBold() const { return fontBold_; }

    // Drawing in the current pen.
    virtual void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) = 0;
    // A polyline through count points given as x, y pairs (xy[2k], xy[2k+1]).
    virtual void DrawPolyline(const std::int32_t* xy, int count) = 0;
    virtual void DrawRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) = 0;
    virtual void DrawEllipse(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) = 0;
    // An arc of the circle about (cx, cy) with radius r, running
    // counterclockwise (as seen on the screen) from angle start to angle end,
    // in radians from the positive x direction.
    virtual void DrawArc(double cx, double cy, double r, double start, double end) = 0;
    // A solid rectangle in the given colour, pixels L to R-1 and T to B-1.
    virtual void FillRectangle(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b,
                               std::int32_t colour) = 0;

    // Text in the current font and foreground colour, top-left at (x, y).
    virtual void PrintText(std::int32_t x, std::int32_t y, std::string_view text) = 0;
    virtual double TextWidth(std::string_view text) = 0;
    virtual double TextHeight(std::string_view text) = 0;

    // Lines and polylines drawn after ClipTo are kept to the pixels l to r-1
    // and t to b-1 (a trace to its pane: a pen's width, its joins and the
    // soft edges of its strokes stop at the pane's edge), until ClipOff.
    // Surfaces that draw nothing ignore both.
    virtual void ClipTo(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        (void)l, (void)t, (void)r, (void)b;
    }
    virtual void ClipOff() {}

    // Lines and polylines drawn between BeginBatch and EndBatch may be put on
    // the picture as late as EndBatch (or the next other drawing), in any
    // order that leaves the picture exactly as drawing them one by one would:
    // a surface may then draw strokes far apart from each other at the same
    // time. Surfaces that draw at once ignore both.
    virtual void BeginBatch() {}
    virtual void EndBatch() {}

protected:
    virtual void FontChanged() {}

private:
    std::int32_t foreColour_ = 0;
    std::int32_t drawStyle_ = kDrawSolid;
    std::int32_t drawWidth_ = 1;
    int fontSize_ = 10;
    bool fontBold_ = false;
};

// A surface that draws nothing: the graph's state is kept up to date while no
// picture is attached (before the main window exists, in tests of other
// subsystems). Text is measured roughly so that label positions stay sane.
class NullGraphCanvas : public GraphCanvas {
public:
    double ScaleLeft() const override { return 0; }
    double ScaleTop() const override { return 0; }
    double ScaleWidth() const override { return 0; }
    double ScaleHeight() const override { return 0; }
    void Cls() override {}
    void Freeze() override {}
    void Refresh() override {}
    void DrawLine(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void DrawPolyline(const std::int32_t*, int) override {}
    void DrawRectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void DrawEllipse(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void DrawArc(double, double, double, double, double) override {}
    void FillRectangle(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t) override {}
    void PrintText(std::int32_t, std::int32_t, std::string_view) override {}
    double TextWidth(std::string_view text) override {
        return 0.6 * FontSize() * static_cast<double>(text.size());
    }
    double TextHeight(std::string_view) override { return 1.6 * FontSize(); }
};

} // namespace vesk
