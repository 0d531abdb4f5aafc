#include "app/Form1Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace vesk {

namespace {

constexpr std::size_t kNone = kForm1ControlCount;
constexpr std::size_t kOnWindow = kForm1ControlCount;

int Px(double twips) {
    return int(std::lround(twips / kTwipsPerPixel));
}

bool IsFrame(const ControlDesign& c) {
    return std::string_view(c.kind) == "frame";
}

bool IsLabel(const ControlDesign& c) {
    return std::string_view(c.kind) == "label";
}

// The design's rectangles on the window, in twips.
struct TwipRect {
    int left, top, width, height;
};

TwipRect OnWindow(std::size_t i) {
    const ControlDesign& c = kForm1Controls[i];
    TwipRect r{c.left, c.top, c.width, c.height};
    if (c.container) {
        const ControlDesign& f = kForm1Controls[Form1ControlIndex(c.container)];
        r.left += f.left;
        r.top += f.top;
    }
    return r;
}

bool Inside(const TwipRect& a, const TwipRect& b) {
    return a.left >= b.left && a.top >= b.top && a.left + a.width <= b.left + b.width &&
           a.top + a.height <= b.top + b.height;
}

// The frame a control moves with: its container, or for a control placed on
// the window over a frame, that frame; kOnWindow for the rest.
std::array<std::size_t, kForm1ControlCount> Hosts() {
    std::array<std::size_t, kForm1ControlCount> host{};
    for (std::size_t i = 0; i < kForm1ControlCount; ++i) {
        const ControlDesign& c = kForm1Controls[i];
        host[i] = kOnWindow;
        if (c.container) {
            host[i] = Form1ControlIndex(c.container);
        } else if (!IsFrame(c)) {
            for (std::size_t f = 0; f < kForm1ControlCount; ++f)
                if (IsFrame(kForm1Controls[f]) && !kForm1Controls[f].container &&
                    Inside(OnWindow(i), OnWindow(f)))
                    host[i] = f;
        }
    }
    return host;
}

bool SameRow(const ControlRect& a, const ControlRect& b) {
    return a.top < b.Bottom() && b.top < a.Bottom();
}

// One pass of the row flow: every control keeps its scaled place unless a
// wider control to its left in the same row pushes it along. Frames grow to
// hold what they hold. lower and minWidth carry the column alignments.
struct Flow {
    const std::array<std::size_t, kForm1ControlCount>& host;
    const std::array<ControlRect, kForm1ControlCount>& scaled; // relative to host
    const std::array<int, kForm1ControlCount>& need;
    const std::array<int, kForm1ControlCount>& lower;
    const std::array<int, kForm1ControlCount>& minWidth;
    std::array<ControlRect, kForm1ControlCount> placed{};

    // The pixels a control's caption occupies in its row: a label's text
    // only (labels lie under the buttons they share room with).
    int Occupied(std::size_t i) const {
        return IsLabel(kForm1Controls[i]) ? need[i] : placed[i].width;
    }

    void Members(std::size_t container, std::vector<std::size_t>& out) const {
        out.clear();
        for (std::size_t i = 0; i < kForm1ControlCount; ++i)
            if (host[i] == container) out.push_back(i);
        std::stable_sort(out.begin(), out.end(), [this](std::size_t a, std::size_t b) {
            return scaled[a].left < scaled[b].left;
        });
    }

    void Run(std::size_t container) {
        std::vector<std::size_t> members;
        Members(container, members);
        for (std::size_t i : members) {
            placed[i] = scaled[i];
            if (!IsLabel(kForm1Controls[i]))
                placed[i].width = std::max({scaled[i].width, need[i], minWidth[i]});
            if (IsFrame(kForm1Controls[i])) Run(i); // sizes the frame first
        }
        for (std::size_t k = 0; k < members.size(); ++k) {
            const std::size_t j = members[k];
            int left = std::max(scaled[j].left, lower[j]);
            for (std::size_t m = 0; m < k; ++m) {
                const std::size_t i = members[m];
                if (scaled[i].left < scaled[j].left && SameRow(scaled[i], scaled[j]))
                    left = std::max(left, placed[i].left + Occupied(i) + kForm1MinGap);
            }
            placed[j].left = left;
        }
        // A label reaches no further than the next control of its row.
        for (std::size_t i : members) {
            if (!IsLabel(kForm1Controls[i])) continue;
            int width = std::max(scaled[i].width, need[i]);
            for (std::size_t j : members)
                if (j != i && scaled[j].left > scaled[i].left && SameRow(scaled[i], scaled[j]))
                    width = std::min(width, placed[j].left - kForm1MinGap - placed[i].left);
            placed[i].width = std::max(width, need[i]);
        }
        if (container == kOnWindow || members.empty()) return;
        // The frame keeps its design margin to the right of what it holds.
        int scaledRight = 0, placedRight = 0;
        for (std::size_t i : members) {
            scaledRight = std::max(scaledRight, scaled[i].Right());
            placedRight = std::max(placedRight, placed[i].Right());
        }
        const int margin = std::max(scaled[container].width - scaledRight, 2);
        placed[container].width = std::max(placed[container].width, placedRight + margin);
    }
};

} // namespace

std::size_t Form1ControlIndex(const char* name) {
    for (std::size_t i = 0; i < kForm1ControlCount; ++i)
        if (std::strcmp(kForm1Controls[i].name, name) == 0) return i;
    return kNone;
}

Form1Placement PlaceForm1(double v, double h, int chromeHeight,
                          const std::array<int, kForm1ControlCount>& needWidth) {
    Form1Placement p;
    p.windowWidth = Px(kForm1Width * h);
    p.windowHeight = Px(kForm1Height * v);
    p.clientHeight = std::max(p.windowHeight - chromeHeight, 1);
    // The design gives its controls the window less the status bar; here the
    // menu bar takes its share too, so the vertical factor is that of the
    // room actually left between the two bars.
    const double vc = double(p.clientHeight) * kTwipsPerPixel / (kForm1Height - kStatusBarHeight);

    const auto host = Hosts();
    std::array<ControlRect, kForm1ControlCount> scaled{};
    for (std::size_t i = 0; i < kForm1ControlCount; ++i) {
        const ControlDesign& c = kForm1Controls[i];
        const TwipRect r = OnWindow(i);
        const TwipRect origin = host[i] == kOnWindow ? TwipRect{0, 0, 0, 0} : OnWindow(host[i]);
        scaled[i] = {Px((r.left - origin.left) * h), Px((r.top - origin.top) * vc),
                     c.scaled ? Px(c.width * h) : Px(c.width),
                     c.scaled ? Px(c.height * vc) : Px(c.height)};
    }

    // Controls the design puts in one column (the same left on the window)
    // stay in one column, and those of the same size keep the same width.
    std::array<int, kForm1ControlCount> lower{}, minWidth{};
    for (std::size_t i = 0; i < kForm1ControlCount; ++i)
        lower[i] = scaled[i].left;
    Flow flow{host, scaled, needWidth, lower, minWidth};
    auto absoluteLeft = [&](std::size_t i) {
        return flow.placed[i].left + (host[i] == kOnWindow ? 0 : flow.placed[host[i]].left);
    };
    for (int pass = 0; pass < int(kForm1ControlCount); ++pass) {
        flow.Run(kOnWindow);
        bool changed = false;
        for (std::size_t i = 0; i < kForm1ControlCount; ++i)
            for (std::size_t j = 0; j < kForm1ControlCount; ++j) {
                if (OnWindow(i).left != OnWindow(j).left) continue;
                if (const int behind = absoluteLeft(i) - absoluteLeft(j); behind > 0) {
                    lower[j] = flow.placed[j].left + behind;
                    changed = true;
                }
                if (kForm1Controls[i].width == kForm1Controls[j].width &&
                    flow.placed[i].width > flow.placed[j].width) {
                    minWidth[j] = flow.placed[i].width;
                    changed = true;
                }
            }
        if (!changed) break;
    }

    int right = 0, bottom = 0;
    for (std::size_t i = 0; i < kForm1ControlCount; ++i) {
        ControlRect r = flow.placed[i];
        // Controls on the window that move with a frame go back to window
        // coordinates.
        if (host[i] != kOnWindow && !kForm1Controls[i].container) {
            r.left += flow.placed[host[i]].left;
            r.top += flow.placed[host[i]].top;
        }
        p.controls[i] = r;
        if (!kForm1Controls[i].container) {
            right = std::max(right, r.Right());
            bottom = std::max(bottom, r.Bottom());
        }
    }
    // To the right the window keeps at least the gap between two controls.
    p.fits = right + kForm1MinGap <= p.windowWidth && bottom <= p.clientHeight;
    p.windowWidth = std::max(p.windowWidth, right + kForm1MinGap);
    p.clientWidth = p.windowWidth;
    p.line1 = {Px(kLine1X1 * h), Px(kLine1Y * vc) - 1, Px((kLine1X2 - kLine1X1) * h), 3};
    return p;
}

namespace {

// The controls below the graph on the window, in blocks that share no
// column (a frame with the buttons over it, two frames one above the
// other), left to right.
struct Block {
    int left = 0, right = 0;
    std::vector<std::size_t> members;
};

std::vector<Block> BlocksBelow(const Form1Placement& p, std::size_t graph) {
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < kForm1ControlCount; ++i) {
        const ControlRect& r = p.controls[i];
        if (i == graph || kForm1Controls[i].container || r.top < p.controls[graph].Bottom())
            continue;
        Block joined{r.left, r.Right(), {i}};
        for (auto b = blocks.begin(); b != blocks.end();) {
            if (b->left < joined.right && joined.left < b->right) {
                joined.left = std::min(joined.left, b->left);
                joined.right = std::max(joined.right, b->right);
                joined.members.insert(joined.members.end(), b->members.begin(), b->members.end());
                b = blocks.erase(b);
            } else {
                ++b;
            }
        }
        blocks.push_back(std::move(joined));
    }
    std::sort(blocks.begin(), blocks.end(),
              [](const Block& a, const Block& b) { return a.left < b.left; });
    return blocks;
}

// The blocks below the graph in rows no wider than `width`: a block that
// would reach past it starts a row of its own under the last, at the first
// block's left, the design's gaps kept within a row. The client area grows
// by the rows added.
Form1Placement WrapBelow(const Form1Placement& design, std::size_t graph, int width) {
    Form1Placement p = design;
    const std::vector<Block> blocks = BlocksBelow(design, graph);
    if (blocks.empty()) return p;
    const auto bottom = [&p](const Block& b) {
        int at = 0;
        for (std::size_t i : b.members)
            at = std::max(at, p.controls[i].Bottom());
        return at;
    };
    const auto top = [&p](const Block& b) {
        int at = p.clientHeight;
        for (std::size_t i : b.members)
            at = std::min(at, p.controls[i].top);
        return at;
    };
    int designBottom = 0;
    for (const Block& b : blocks)
        designBottom = std::max(designBottom, bottom(b));
    int shift = 0, down = 0, rowBottom = bottom(blocks.front());
    for (std::size_t k = 1; k < blocks.size(); ++k) {
        const Block& b = blocks[k];
        if (b.right + shift + kForm1MinGap > width) {
            shift = blocks.front().left - b.left;
            down = rowBottom + kForm1MinGap - top(b);
        }
        for (std::size_t i : b.members) {
            p.controls[i].left += shift;
            p.controls[i].top += down;
        }
        rowBottom = std::max(rowBottom, bottom(b));
    }
    p.clientHeight += std::max(rowBottom - designBottom, 0);
    return p;
}

int RightOfOthers(const Form1Placement& p, std::size_t graph) {
    int right = 0;
    for (std::size_t i = 0; i < kForm1ControlCount; ++i)
        if (i != graph && !kForm1Controls[i].container)
            right = std::max(right, p.controls[i].Right());
    return right;
}

} // namespace

Form1Placement FitForm1(const Form1Placement& design, int roomWidth, int roomHeight, int bar) {
    const std::size_t graph = Form1ControlIndex("PicGraph");
    const ControlRect& picture = design.controls[graph];
    const int narrowest = std::max((picture.width + 2) / 3, 1);
    const int shortest = std::max((picture.height + 2) / 3, 1);
    // The scroll bars the least client area still needs in this room (a
    // bar taken narrows the room, which can call for the other), and the
    // room left beside them.
    bool across = false, down = false;
    Form1Placement p;
    int width = roomWidth, height = roomHeight;
    for (int pass = 0; pass < 3; ++pass) {
        width = roomWidth - (down ? bar : 0);
        height = roomHeight - (across ? bar : 0);
        p = WrapBelow(design, graph, width);
        const int leastWidth =
            std::max(RightOfOthers(p, graph), picture.left + narrowest) + kForm1MinGap;
        const int leastHeight = p.clientHeight - (picture.height - shortest);
        const bool needAcross = across || leastWidth > width;
        const bool needDown = down || leastHeight > height;
        if (needAcross == across && needDown == down) break;
        across = needAcross;
        down = needDown;
    }
    ControlRect& g = p.controls[graph];
    g.width = std::clamp(width - kForm1MinGap - g.left, narrowest, picture.width);
    g.height = std::clamp(height - (p.clientHeight - picture.height), shortest, picture.height);
    const int up = picture.height - g.height;
    for (std::size_t i = 0; i < kForm1ControlCount; ++i)
        if (i != graph && !kForm1Controls[i].container && p.controls[i].top >= picture.Bottom())
            p.controls[i].top -= up;
    p.clientHeight -= up;
    if (g.width < picture.width || p.controls != design.controls)
        p.clientWidth = std::min(std::max(RightOfOthers(p, graph), g.Right()) + kForm1MinGap,
                                 design.clientWidth);
    return p;
}

StatusPanelArray StatusPanelWidths(const StatusPanelArray& need, const StatusPanelArray& least,
                                   int room) {
    StatusPanelArray width = need;
    int over = 0;
    for (const int w : width)
        over += w;
    over -= room;
    for (int rank = 1; rank <= kStatusPanelCount && over > 0; ++rank)
        for (std::size_t i = 0; i < width.size(); ++i) {
            if (kStatusPanels[i].cut != rank) continue;
            const int give = std::clamp(width[i] - least[i], 0, over);
            width[i] -= give;
            over -= give;
        }
    return width;
}

} // namespace vesk
