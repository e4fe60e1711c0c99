// Arithmetic of the pane windows: where the caption tabs of a group sit,
// which tab a strip pixel belongs to, which drop zone a point of a window
// falls in, how tall a window may be, and how a moved window snaps to the
// screen and to its neighbours. No widget here; the windows feed it numbers.
#pragma once

#include <cstdint>
#include <vector>

namespace dock {

// Strip of a group: the first group of a window has no splitter band above.
inline constexpr int32_t kStripHeightFirst = 19;
inline constexpr int32_t kSplitterBand = 4;
inline constexpr int32_t kStripMinWidth = 200;
inline constexpr int32_t kTabOverlap = 9;
inline constexpr int32_t kSnapDistance = 8;

inline int32_t stripHeight(bool first) {
    return first ? kStripHeightFirst : kStripHeightFirst + kSplitterBand;
}

struct TDockRect {
    int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    int32_t width() const { return Right - Left; }
    int32_t height() const { return Bottom - Top; }
    bool contains(int32_t x, int32_t y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    bool operator==(const TDockRect&) const = default;
};

inline TDockRect boundsRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    return {x, y, x + w, y + h};
}

// The menu arrow at the right end of a strip, for drawing and hit test alike.
TDockRect arrowRect(int32_t width, int32_t height, bool first);

struct TTabEntry {
    int32_t width = 0; // width of the tab image
    bool display = true;
};
// Left edge of every tab (undisplayed tabs keep 0) for a strip `stripWidth`
// wide: neighbours overlap by 9 pixels, and a row wider than the strip less
// the arrow's room is squeezed, the first tab staying at x = 4.
std::vector<int32_t> layoutTabs(const std::vector<TTabEntry>& tabs, int32_t stripWidth);

// The order tabs are drawn in: displayed tabs left of the active one from the
// left, those right of it from the right end inwards, the active one last.
std::vector<int32_t> tabDrawOrder(const std::vector<TTabEntry>& tabs, int32_t active);

// Which tab owns a strip pixel. Tabs are stamped in drawing order, so a tab
// drawn later wins where two overlap.
class TTabHitMap {
public:
    void reset(int32_t w, int32_t h);
    // Stamps tab `index` wherever alpha (w x h, row-major) is not 0.
    void stamp(int32_t index, int32_t left, int32_t top, int32_t w, int32_t h, const uint8_t* alpha);
    // -1 where no tab is; the point is clamped into the map.
    int32_t tabIndexAt(int32_t x, int32_t y) const;
    int32_t width() const { return FWidth; }
    int32_t height() const { return FHeight; }

private:
    int32_t FWidth = 0, FHeight = 0;
    std::vector<int16_t> FMap;
};

// One group as the size and drop arithmetic sees it.
struct TGroupMetrics {
    bool validActive = false; // the group has an active pane
    bool first = false;       // group 0 of its window
    bool paneVisible = false; // the active pane is shown
    bool paneDisplay = false; // the active pane is listed as shown
    bool collapsed = false;   // the active pane is collapsed to its tab
    int32_t stripWidth = kStripMinWidth;
    int32_t stripMinWidth = kStripMinWidth, stripMaxWidth = 0;
    int32_t paneHeight = 0;
    int32_t paneMinWidth = 0, paneMinHeight = 0, paneMaxWidth = 0, paneMaxHeight = 0;
    int32_t top = 0; // strip top in the window's client area
    int32_t height() const { return stripHeight(first); }
};

int32_t paneHeight(const TGroupMetrics& g);
int32_t minPaneWidth(const TGroupMetrics& g);
int32_t minPaneHeight(const TGroupMetrics& g);
int32_t maxPaneWidth(const TGroupMetrics& g);
int32_t maxPaneHeight(const TGroupMetrics& g);

// Window sizes over its groups (0 for a maximum: no limit).
int32_t calcClientHeight(const std::vector<TGroupMetrics>& groups);
int32_t calcMinClientWidth(const std::vector<TGroupMetrics>& groups);
int32_t calcMaxClientWidth(const std::vector<TGroupMetrics>& groups);
int32_t calcMinClientHeight(const std::vector<TGroupMetrics>& groups);
int32_t calcMaxClientHeight(const std::vector<TGroupMetrics>& groups);

// Drop zone under client height y: i for a tab of group i, Count + i for a
// new group before group i, -1 for a new group after the last (and for a
// window without groups).
int32_t calcDockIndex(const std::vector<TGroupMetrics>& groups, int32_t y);
// Feedback rectangle of a zone in client coordinates; false without groups.
bool calcDockRect(const std::vector<TGroupMetrics>& groups, int32_t index, TDockRect& rect);

// Snapping of a moved rectangle (shifted, never resized). The distances go in
// and come back reduced by what was used; see snapFloatRect.
void snapInside(TDockRect& r, const TDockRect& area, int32_t& dx, int32_t& dy);
void snapBeside(TDockRect& r, const TDockRect& other, int32_t& dx, int32_t& dy);
// Monitors by inside snapping, then the main window's client area (when
// given) by inside snapping, then every other window by beside snapping.
void snapFloatRect(TDockRect& r, const std::vector<TDockRect>& monitors, const TDockRect* client,
                   const std::vector<TDockRect>& others);

} // namespace dock
