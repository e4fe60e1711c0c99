// The selection's outline at screen resolution ("marching ants"): one byte a
// viewport pixel, 1 where the outline passes. It is sampled from the mask of
// the displayed pyramid level through the view's zoom, rotation and mirror,
// so it stays one pixel wide at every zoom. Plain arithmetic, no window: the
// document window keeps one and draws it into its composed view image.
#pragma once

#include <cstdint>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "tools/viewGeom.h"

// The two dash colours: white, black.
inline constexpr uint32_t kAntsColors[2] = {0x00FFFFFF, 0x00000000};

class TAntsOutline {
public:
    // Sized with the viewport, all 0.
    void resize(const sSize& viewport);
    void clear();
    const sSize& size() const { return m_size; }
    uint8_t at(int32_t x, int32_t y) const { return m_ants[size_t(y) * size_t(m_size.x) + size_t(x)]; }
    bool any() const;

    // Recomputes box (clipped to the viewport) from mask, the mask of the
    // view's level in that level's paper pixels (rows as the channel keeps
    // them; levelSize is the level image's size). A pixel is on the outline
    // when its sample lies inside the selection (byte 128 or more) and not
    // all four of its neighbours' samples do.
    void update(const TViewGeom& view, const TChannel& mask, const sSize& levelSize, const sBox& box);
    // The view scrolled by (dx, dy) view pixels: the outline moves with it.
    // Answers the strips (up to two) that came into view and must be
    // recomputed; a shift of a whole viewport or more answers the whole
    // viewport.
    int32_t shift(int32_t dx, int32_t dy, sBox strips[2]);
    // Every outline pixel of box in dst becomes dash colour
    // ((x + y + offset) and 4) / 4: diagonal dashes 4 pixels long.
    void draw(TMTC& dst, const sBox& box, int32_t offset) const;

private:
    std::vector<uint8_t> m_ants;
    sSize m_size{0, 0};
};
