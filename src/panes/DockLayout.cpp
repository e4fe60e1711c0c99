/*
 * Turns plain numbers about a pane window into tab positions, size limits, drop zones and snapped
 * positions. The free functions keep no state; only the hit map does, and it has to be reset to
 * the strip's size before tabs are stamped into it. Tab layout gives the left edges and the draw
 * order gives the sequence for drawing and stamping, so that a pixel lookup agrees with the
 * picture. Window sizes are sums or maxima over the per-group functions, and the zone index found
 * for a point is what the feedback rectangle is computed from.
 */
#include "panes/DockLayout.h"

#include <algorithm>
#include <cstdlib>

namespace dock {

TDockRect arrowRect(int32_t width, int32_t height, bool first) {
    // The extra 2 pixels are half the splitter band, which centres the arrow in the part below the
    // band: a height of 19 gives y = 2, and 23 gives 4 + 2 = 6.
    return boundsRect(width - 19, (height - 15) / 2 + (first ? 0 : 2), 17, 15);
}

std::vector<int32_t> layoutTabs(const std::vector<TTabEntry>& tabs, int32_t stripWidth) {
    std::vector<int32_t> left(tabs.size(), 0);
    int32_t x = 4;
    for (size_t i = 0; i < tabs.size(); ++i) {
        if (!tabs[i].display) continue;
        left[i] = x;
        x += tabs[i].width - kTabOverlap;
    }
    // x ends kTabOverlap short of the last tab's right edge. With a strip of 200 and three tabs of
    // 80 the edges are 4, 75 and 146 and x is 217, so the overflow is 217 - 170 = 47.
    const int32_t overflow = x - (stripWidth - 30);
    // Returning for a single tab also keeps the division below from dividing by zero.
    if (overflow < 0 || tabs.size() <= 1) return left;
    // The step spreads the overflow over every pane of the group, shown or
    // not, so a hidden pane leaves a little slack rather than a jump.
    const float step = static_cast<float>(overflow) / static_cast<float>(tabs.size() - 1);
    int32_t k = 1;
    for (size_t i = 1; i < tabs.size(); ++i) {
        if (!tabs[i].display) continue;
        // The shift is computed from k instead of being added up, so rounding does not accumulate.
        // With a step of 23.5 the edges 75 and 146 become 51 and 99; the last tab then ends at
        // 179, just before the arrow at 181.
        left[i] -= static_cast<int32_t>(static_cast<float>(k) * step + 0.5f);
        ++k;
    }
    return left;
}

// Five shown tabs with tab 2 active give 0, 1, 4, 3, 2, so each inactive tab is overlapped on the
// side facing the active one. An active index out of range gives an empty order.
std::vector<int32_t> tabDrawOrder(const std::vector<TTabEntry>& tabs, int32_t active) {
    std::vector<int32_t> order;
    const int32_t n = static_cast<int32_t>(tabs.size());
    if (active < 0 || active >= n) return order;
    for (int32_t i = 0; i < active; ++i)
        if (tabs[i].display) order.push_back(i);
    for (int32_t i = n - 1; i > active; --i)
        if (tabs[i].display) order.push_back(i);
    order.push_back(active);
    return order;
}

void TTabHitMap::reset(int32_t w, int32_t h) {
    // At least one cell is kept so that the clamp in tabIndexAt has a valid upper bound.
    FWidth = std::max(w, 1);
    FHeight = std::max(h, 1);
    FMap.assign(static_cast<size_t>(FWidth) * FHeight, -1);
}

void TTabHitMap::stamp(int32_t index, int32_t left, int32_t top, int32_t w, int32_t h, const uint8_t* alpha) {
    for (int32_t y = 0; y < h; ++y) {
        const int32_t my = top + y;
        if (my < 0 || my >= FHeight) continue;
        for (int32_t x = 0; x < w; ++x) {
            const int32_t mx = left + x;
            // Transparent pixels leave the earlier owner in place, so a tab underneath can still
            // be hit there.
            if (mx < 0 || mx >= FWidth || alpha[static_cast<size_t>(y) * w + x] == 0) continue;
            FMap[static_cast<size_t>(my) * FWidth + mx] = static_cast<int16_t>(index);
        }
    }
}

// A point outside the strip reads the nearest border cell and may therefore still name a tab.
// Before the first reset the answer is -1.
int32_t TTabHitMap::tabIndexAt(int32_t x, int32_t y) const {
    if (FMap.empty()) return -1;
    x = std::clamp(x, 0, FWidth - 1);
    y = std::clamp(y, 0, FHeight - 1);
    return FMap[static_cast<size_t>(y) * FWidth + x];
}

int32_t paneHeight(const TGroupMetrics& g) {
    // A group without an active pane takes no height at all, not even that of its strip.
    if (!g.validActive) return 0;
    if (g.collapsed) return g.height();
    return g.height() + g.paneHeight;
}

int32_t minPaneWidth(const TGroupMetrics& g) {
    return g.validActive && g.paneVisible ? std::max(g.paneMinWidth, g.stripMinWidth) : g.stripMinWidth;
}

int32_t minPaneHeight(const TGroupMetrics& g) {
    if (!g.validActive || !g.paneDisplay) return 0;
    if (g.collapsed) return g.height();
    return g.paneMinHeight + g.height();
}

int32_t maxPaneWidth(const TGroupMetrics& g) {
    return g.validActive && g.paneVisible ? std::max(g.paneMaxWidth, g.stripMaxWidth) : g.stripMaxWidth;
}

int32_t maxPaneHeight(const TGroupMetrics& g) {
    if (!g.validActive || !g.paneVisible) return g.height();
    // 0 means no limit here, so the strip is added only to a real limit.
    return g.paneMaxHeight > 0 ? g.paneMaxHeight + g.height() : 0;
}

int32_t calcClientHeight(const std::vector<TGroupMetrics>& groups) {
    int32_t h = 0;
    for (const TGroupMetrics& g : groups) h += paneHeight(g);
    return h;
}

int32_t calcMinClientWidth(const std::vector<TGroupMetrics>& groups) {
    int32_t w = 0;
    for (const TGroupMetrics& g : groups) w = std::max(w, minPaneWidth(g));
    return w;
}

int32_t calcMaxClientWidth(const std::vector<TGroupMetrics>& groups) {
    int32_t w = 0;
    for (const TGroupMetrics& g : groups) w = std::max(w, maxPaneWidth(g));
    return w;
}

// Only the last group absorbs a change of the window's height; the others
// keep theirs.
static int32_t heightAboveLast(const std::vector<TGroupMetrics>& groups) {
    int32_t h = 0;
    for (size_t i = 0; i + 1 < groups.size(); ++i) h += paneHeight(groups[i]);
    return h;
}

int32_t calcMinClientHeight(const std::vector<TGroupMetrics>& groups) {
    if (groups.empty()) return 0;
    return minPaneHeight(groups.back()) + heightAboveLast(groups);
}

int32_t calcMaxClientHeight(const std::vector<TGroupMetrics>& groups) {
    if (groups.empty()) return 0;
    const int32_t last = maxPaneHeight(groups.back());
    // The 0 is passed on before anything is added; otherwise "no limit" would become a limit as
    // tall as the groups above.
    return last == 0 ? 0 : last + heightAboveLast(groups);
}

// y is made relative to one group after the other, so the lowest 16 pixels of a group reach the
// next one as a negative y. With two groups of 119 pixels, 0 to 15 gives 2, 16 to 102 gives 0, 103
// to 150 gives 3, 151 to 221 gives 1, and 222 onwards gives -1.
int32_t calcDockIndex(const std::vector<TGroupMetrics>& groups, int32_t y) {
    const int32_t count = static_cast<int32_t>(groups.size());
    for (int32_t i = 0; i < count; ++i) {
        if (y < 16 || (i > 0 && y < 32)) return count + i;
        const int32_t h = paneHeight(groups[i]);
        if (y < h - 16) return i;
        y -= h;
    }
    return -1;
}

bool calcDockRect(const std::vector<TGroupMetrics>& groups, int32_t index, TDockRect& rect) {
    const int32_t count = static_cast<int32_t>(groups.size());
    if (count == 0) return false;
    if (index >= 0 && index < count) {
        const TGroupMetrics& g = groups[index];
        rect = boundsRect(0, g.top, g.stripWidth, g.height());
        if (!g.first) rect.Top += kSplitterBand;
        if (g.paneVisible) rect.Bottom += g.paneHeight;
    } else if (index >= count && index < 2 * count) {
        const TGroupMetrics& g = groups[index - count];
        // The bar is centred on the top edge of the first strip, or on the middle of the splitter
        // band of a later one: a strip at 119 has its band at 119 to 123 and the bar at 117 to
        // 125.
        rect = boundsRect(0, g.top - (g.first ? 4 : 2), g.stripWidth, 8);
    } else {
        const TGroupMetrics& g = groups.back();
        rect = boundsRect(0, g.top + g.height() - 4 + (g.paneVisible ? g.paneHeight : 0), g.stripWidth, 8);
    }
    return true;
}

static void shiftX(TDockRect& r, int32_t d) {
    r.Left += d;
    r.Right += d;
}
static void shiftY(TDockRect& r, int32_t d) {
    r.Top += d;
    r.Bottom += d;
}

// Only a rectangle that touches or overlaps the area is considered, and each axis is settled
// separately. Left and top are tested first, so they win when both opposite edges are close
// enough.
void snapInside(TDockRect& r, const TDockRect& a, int32_t& dx, int32_t& dy) {
    if (!(a.Right >= r.Left && r.Top <= a.Bottom && r.Right >= a.Left && r.Bottom >= a.Top)) return;
    if (std::abs(r.Left - a.Left) <= dx) {
        const int32_t d = r.Left - a.Left;
        shiftX(r, -d);
        dx -= d;
    } else if (std::abs(r.Right - a.Right) <= dx) {
        const int32_t d = r.Right - a.Right;
        shiftX(r, -d);
        dx -= d;
    }
    if (std::abs(r.Top - a.Top) <= dy) {
        const int32_t d = r.Top - a.Top;
        shiftY(r, -d);
        dy -= d;
    } else if (std::abs(r.Bottom - a.Bottom) <= dy) {
        const int32_t d = r.Bottom - a.Bottom;
        shiftY(r, -d);
        dy -= d;
    }
}

// The rectangle is first put against a side of the other one, and only then are tops or bottoms
// lined up. With the other's right edge at 100 and top at 50, a rectangle at 105, 52 ends at 100,
// 50.
void snapBeside(TDockRect& r, const TDockRect& o, int32_t& dx, int32_t& dy) {
    if (!(o.Right + dx >= r.Left && o.Bottom + dy >= r.Top && o.Left - dx <= r.Right &&
          o.Top - dy <= r.Bottom))
        return;
    int32_t rx = dx, ry = dy;
    bool moved = false;
    if (std::abs(r.Left - o.Right) <= dx) {
        const int32_t d = r.Left - o.Right;
        shiftX(r, -d);
        rx = dx - d;
        moved = true;
    } else if (std::abs(r.Right - o.Left) <= dx) {
        const int32_t d = r.Right - o.Left;
        shiftX(r, -d);
        rx = dx - d;
        moved = true;
    }
    if (moved || r.Right == o.Left || r.Left == o.Right) {
        if (std::abs(r.Top - o.Top) <= dy) {
            const int32_t d = r.Top - o.Top;
            shiftY(r, -d);
            ry = dy - d;
        } else if (std::abs(r.Bottom - o.Bottom) <= dy) {
            const int32_t d = r.Bottom - o.Bottom;
            shiftY(r, -d);
            ry = dy - d;
        }
    }
    // Once the side-by-side pass has used some distance, the pass for above and below is skipped.
    // A rectangle that was already exactly in place has used none and goes on.
    if (rx != dx || ry != dy) {
        dx = rx;
        dy = ry;
        return;
    }
    moved = false;
    if (std::abs(r.Top - o.Bottom) <= dy) {
        const int32_t d = r.Top - o.Bottom;
        shiftY(r, -d);
        ry = dy - d;
        moved = true;
    } else if (std::abs(r.Bottom - o.Top) <= dy) {
        const int32_t d = r.Bottom - o.Top;
        shiftY(r, -d);
        ry = dy - d;
        moved = true;
    }
    if (moved || r.Top == o.Bottom || r.Bottom == o.Top) {
        if (std::abs(r.Left - o.Left) <= dx) {
            const int32_t d = r.Left - o.Left;
            shiftX(r, -d);
            rx = dx - d;
        } else if (std::abs(r.Right - o.Right) <= dx) {
            const int32_t d = r.Right - o.Right;
            shiftX(r, -d);
            rx = dx - d;
        }
    }
    dx = rx;
    dy = ry;
}

void snapFloatRect(TDockRect& r, const std::vector<TDockRect>& monitors, const TDockRect* client,
                   const std::vector<TDockRect>& others) {
    int32_t dx = kSnapDistance, dy = kSnapDistance;
    // Every monitor is tried at the full distance; what the last one leaves
    // is what the main window and the other windows may still use.
    for (const TDockRect& m : monitors) {
        dx = kSnapDistance;
        dy = kSnapDistance;
        snapInside(r, m, dx, dy);
    }
    if (client) snapInside(r, *client, dx, dy);
    for (const TDockRect& o : others) snapBeside(r, o, dx, dy);
}

} // namespace dock
