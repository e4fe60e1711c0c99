// The document's small selection store, the outline of a selection, and
// growing and shrinking a mask image by a width.
//
// TSelectMng keeps up to 32 slots, each an 8-bit selection image of the
// paper size with a thumbnail, an outline and a disabled flag. Shapes are
// drawn into a slot; slots can be stocked (copied into a new slot) and
// activated. The older line and fill events read it.
//
// TAnts is the outline (marching ants) of a selection as a list of pixel
// edges; the document window draws it with a moving dash pattern.
//
// expandMaskImage and contractMaskImage grow and shrink the level-0 image of
// a mask by a width, taking the maximum (minimum) over an octagon: the
// offsets (dx, dy) with |dx| <= r, |dy| <= r and |dx| + |dy| <= r + (r + 1)
// div 2. The filter costs the same few passes per pixel whatever r is.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/mask2.h"
#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/dibSection.h"
#include "image/exUtils.h"

// ---- the outline ----

// One pixel edge of a selection, in selection-image pixels. A vertical edge
// (ifRow) is the left border of column x on row y (x = width: the right
// border of the last column); a horizontal edge is the top border of row y
// on column x (y = height: the bottom border of the last row).
struct TAntsBuf {
    int32_t x, y;
    bool ifRow;
    bool operator==(const TAntsBuf&) const = default;
};

class TAnts {
public:
    TAnts() = default;
    TAnts(const TAnts&) = delete;
    TAnts& operator=(const TAnts&) = delete;

    void SetPosition(int32_t ofsx, int32_t ofsy, float rot, float mul);
    // Refreshes the edge list from a selection image: every border between a
    // selected (non-zero) pixel and an unselected one or the image's edge.
    // When memory runs out the list is left empty.
    void GetRegion(const TChannel& image);
    // Draws the edges onto dc (the window's memory bitmap): along each edge
    // pixel p of the run is black when (p + phase) mod 5 > 2, white otherwise.
    // Unrotated: both kinds of edge, m_mul + 1 pixels a run. Rotated: the
    // vertical edges as rotated unit segments, a black line with a white one
    // beside it. Pixels outside dc are skipped.
    void PutRegion(TMTC& dc, int32_t phase) const;

    int32_t m_bufnum = 0;
    std::vector<TAntsBuf> m_antbuf;
    int32_t m_limitx = 0, m_limity = 0;
    int32_t m_ofsx = 0, m_ofsy = 0;
    float m_rot = 0.0f;
    float m_mul = 1.0f;
};

// ---- the selection store ----

// The combine modes a shape is recorded with. One byte in events.
enum TBoolMode : uint8_t { BM_EQL = 0, BM_ADD = 1, BM_SUB = 2, BM_XOR = 3, BM_AND = 4 };

struct TSelect {
    std::unique_ptr<TChannel> image; // one byte a paper pixel; none until prepared
    std::unique_ptr<TTC> preview;
    std::unique_ptr<TAnts> ants;
    bool disabled = true; // the slot holds no selection
};

inline constexpr int32_t SELECT_SLOT_COUNT = 32;
inline constexpr int32_t SELECT_PREVIEW_SIZE = 48;

class TSelectMng {
public:
    // Slot 0 prepared (an empty image of the paper size, disabled, a
    // preview); every other slot has an outline and nothing else.
    TSelectMng(int32_t width, int32_t height);
    TSelectMng(const TSelectMng&) = delete;
    TSelectMng& operator=(const TSelectMng&) = delete;

    // Every slot holding an image takes the new size (keeping what overlaps,
    // the rest empty), then the active slot is prepared anew (empty,
    // disabled).
    void Resize(int32_t width, int32_t height);
    // The slot's preview fitted into 48 x 48 keeping the shape, filled with
    // opaque white.
    void ResizeSelectPreview(int32_t slot, int32_t w, int32_t h);
    void ClearSelect() {}

    // Shapes: each is drawn with 255 into an empty image that then replaces
    // the slot's whole image; the outline is rebuilt, the preview turns
    // black and the slot is enabled. The mode is recorded with the events
    // but every shape replaces the selection. False for a slot without image.
    bool EventSelectCircle(int32_t slot, float x, float y, float r, TBoolMode mode);
    bool EventSelectLine(int32_t slot, float x0, float y0, float x1, float y1, float width, TBoolMode mode);
    // The corners may come in any order.
    bool EventSelectRect(int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1, TBoolMode mode);
    bool EventSelectPoly(int32_t slot, const sPos* points, int32_t count, TBoolMode mode);
    // The whole slot selected.
    bool EventSelectAll(int32_t slot);
    // The slot emptied and disabled.
    bool EventSelectDisabled(int32_t slot);
    // The slot's image, preview and state are copied into a new slot above
    // the highest in use; the slot is then disabled and becomes active.
    // Nothing when all 32 slots are in use.
    bool EventSelectStock(int32_t slot);
    // 0 <= slot <= m_maxSelect becomes active.
    bool EventSelectActive(int32_t slot);
    void EventSelectMove() {}

    const TSelect& Select() const { return m_select[m_activeSelect]; }
    TChannel* SelectImage() const { return m_select[m_activeSelect].image.get(); }
    TAnts* SelectAnts() const { return m_select[m_activeSelect].ants.get(); }
    // nullptr / true for a slot outside 0..31.
    TTC* SelectPreview(int32_t slot) const;
    bool SelectDisabled(int32_t slot) const;
    // The active slot's byte at (x, y) is not 0; false outside.
    bool SelectOn(int32_t x, int32_t y) const;
    uint32_t GetUsedMemory() const { return 0; }

    int32_t m_width = 0, m_height = 0;
    uint32_t m_maxSelect = 0;
    uint32_t m_activeSelect = 0;
    std::array<TSelect, SELECT_SLOT_COUNT> m_select;

private:
    // An empty image of the paper size, a new outline, disabled, a preview.
    void prepareSlot(int32_t slot);
    TSelect* slotWithImage(int32_t slot);
    // The drawn image replaces the slot's; outline, black preview, enabled.
    void takeShape(TSelect& s, std::unique_ptr<TChannel> image);
    std::unique_ptr<TChannel> shapeCanvas(const TSelect& s) const;
};

// ---- growing and shrinking ----

// Grows the level-0 image of mask by width into dst: the bounding box E of
// its non-zero bytes grown by width on every side, each pixel the maximum
// over the octagon. dst keeps at least the mask image's size, widens where
// the grown box needs it, and the grown box is moved inside dst where it
// would stick out, pos (the paper origin inside dst) moving with it so the
// selection stays in place on the paper. False without image, for width < 1,
// for an empty mask, or when memory runs out. kind is recorded by the
// events and does not change the result.
bool expandMaskImage(TChannel& dst, const CMaskData* mask, int32_t width, int32_t kind, TPoint& pos);
// Shrinks it: dst of the mask image's size, 0 outside E, inside E the
// minimum over the octagon with everything outside E counting as 0;
// pos := the mask's viewPos.
bool contractMaskImage(TChannel& dst, const CMaskData* mask, int32_t width, int32_t kind, TPoint& pos);

// The octagon filter on a plain channel, with 0 outside src. Growing, dst
// becomes (w + 2r) x (h + 2r) and pixel (i, j) the maximum over the octagon
// around src point (i - r, j - r); shrinking, dst becomes w x h and each
// pixel the minimum around the same point. False for r < 1, an empty src or
// when memory runs out. r = 1 is the 3 x 3 square.
bool filterOctagon(const TChannel& src, TChannel& dst, int32_t r, bool grow);
