// The selected-area mover: the moving layer drawn from its own pixels and
// the source mask, one level of the pyramid at a time.
#include "transform/selectMove.h"

#include <algorithm>
#include <new>
#include <vector>

#include "document/Layer.h"
#include "document/mask2.h"
#include "image/layerModes.h"
#include "image/vch.h"
#include "image/vtc.h"

namespace {

// v / s with the magnitude rounded up, the sign kept.
int32_t divAway(int32_t v, int32_t s) {
    return v >= 0 ? (v + s - 1) / s : -((-v + s - 1) / s);
}
int32_t divFloor(int32_t v, int32_t s) {
    return v >= 0 ? v / s : -((-v + s - 1) / s);
}
int32_t divCeil(int32_t v, int32_t s) {
    return -divFloor(-v, s);
}

uint32_t mulDiv255(uint32_t a, uint32_t b) {
    return (a * b * 32897u) >> 23;
}

// Reads of one level of the layer and the mask in paper pixels of that
// level.
struct SLevelView {
    const CBlockVMTC* img = nullptr;
    TPoint origin{0, 0};
    const CBlockVCH* mask = nullptr;
    TPoint maskPos{0, 0};

    bool inLayer(int32_t x, int32_t y) const {
        const int32_t lx = x + origin.x, ly = y + origin.y;
        return img && lx >= 0 && ly >= 0 && lx < img->imageSize.x && ly < img->imageSize.y;
    }
    uint32_t colour(int32_t x, int32_t y) const {
        return inLayer(x, y) ? img->getColor(x + origin.x, y + origin.y) : 0x00FFFFFFu;
    }
    uint32_t maskAt(int32_t x, int32_t y) const {
        const int32_t mx = x + maskPos.x, my = y + maskPos.y;
        if (!mask || mx < 0 || my < 0 || mx >= mask->imageSize.x || my >= mask->imageSize.y) return 0;
        return mask->getColor(mx, my);
    }
};

bool inRect(const sRect& r, int32_t x, int32_t y) {
    return x >= r.x0 && y >= r.y0 && x < r.x1 && y < r.y1;
}

// What a row of the moving layer at one level is drawn from.
struct SMoveRows {
    SLevelView v;
    sRect src{0, 0, 0, 0};   // the selected rectangle at the start
    sRect moved{0, 0, 0, 0}; // the same, moved
    TPoint d{0, 0};          // the offset
    bool copySrc = false;
};

// Paper pixels px0 .. px1 - 1 of row py of the level into out[0 ..]: the
// layer with the selected pixels cut out of their place (unless copied) and
// laid again at the offset. Pixels off the layer image are left alone.
void moveRow(const SMoveRows& m, int32_t py, int32_t px0, int32_t px1, sBGRA* out) {
    const SLevelView& v = m.v;
    for (int32_t px = px0; px < px1; ++px) {
        if (!v.inLayer(px, py)) continue;
        sBGRA& o = out[px - px0];
        o.all = v.colour(px, py);
        if (!m.copySrc && inRect(m.src, px, py)) {
            const uint32_t a = v.maskAt(px, py);
            o.A = uint8_t(mulDiv255(o.A, 255 - a));
        }
        if (inRect(m.moved, px, py)) {
            const int32_t qx = px - m.d.x, qy = py - m.d.y;
            if (!v.inLayer(qx, qy)) continue;
            sBGRA c;
            c.all = v.colour(qx, qy);
            const uint32_t a = uint32_t(c.A) * v.maskAt(qx, qy) / 255;
            if (a != 0) blendPixelNormal(&o, c.all, a);
        }
    }
}

// The rows of the moving layer at a level; false when the level has no
// layer image (or the mover no mask).
bool rowsOf(const TSelectMove& mv, const CLayerData& layer, int32_t level, SMoveRows& m) {
    if (!mv.FSrcMask || level < 0 || level > 4) return false;
    const int32_t s = 1 << level;
    m.v.img = layer.getMipmapImage(level);
    m.v.origin = {layer.GetMipmapOriginX(level), layer.GetMipmapOriginY(level)};
    m.v.mask = mv.FSrcMask->getMipmapMask(level);
    m.v.maskPos = {divAway(mv.FSrcMaskPos.x, s), divAway(mv.FSrcMaskPos.y, s)};
    if (!m.v.img) return false;
    m.src = mv.sourceRect(level);
    m.d = mv.levelOffset(level);
    m.moved = {m.src.x0 + m.d.x, m.src.y0 + m.d.y, m.src.x1 + m.d.x, m.src.y1 + m.d.y};
    m.copySrc = mv.FCopySrc;
    return true;
}

} // namespace

bool TSelectMove::setParam(const CMaskData* mask, const sSize& paperSize, bool copySrc) {
    sRect r;
    if (!maskHasImage(mask) || !mask->getMaskEnbRect(r) || r.x1 <= r.x0 || r.y1 <= r.y0) return false;
    if (paperSize.x <= 0 || paperSize.y <= 0) return false;
    FSrcMask = mask;
    FSrcMaskPos = mask->viewPos;
    FFirstRect = r;
    FPaperSize = paperSize;
    FCopySrc = copySrc;
    return true;
}

void TSelectMove::moveOffset(int32_t dx, int32_t dy) {
    FMoveOffsetX = dx;
    FMoveOffsetY = dy;
}

void TSelectMove::addOffset(int32_t dx, int32_t dy) {
    FSumOffsetX += dx;
    FSumOffsetY += dy;
    FMoveOffsetX = 0;
    FMoveOffsetY = 0;
}

TPoint TSelectMove::levelOffset(int32_t level) const {
    const int32_t s = 1 << level;
    return {divAway(FSumOffsetX + FMoveOffsetX, s), divAway(FSumOffsetY + FMoveOffsetY, s)};
}

sRect TSelectMove::sourceRect(int32_t level) const {
    const int32_t s = 1 << level;
    return {divFloor(FFirstRect.x0, s), divFloor(FFirstRect.y0, s), divCeil(FFirstRect.x1, s),
            divCeil(FFirstRect.y1, s)};
}

void TSelectMove::CopyMoveImage(TMTC& t, const CLayerData& layer, int32_t level, int32_t ox, int32_t oy,
                                const sBox& given) {
    if (!t.isEnable()) return;
    sBox box = given;
    if (!clipBoxToSize(box, sSize{t.m_dwWidth, t.m_dwHeight})) return;
    SMoveRows m;
    if (!rowsOf(*this, layer, level, m)) return;
    for (int32_t y = box.y; y < box.y + box.h; ++y)
        moveRow(m, y + oy, box.x + ox, box.x + box.w + ox, t.pixelAt(box.x, y));
}

void TSelectMove::CopyMoveImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level) {
    CopyMoveImage(dst, layer, level, 0, 0, box);
}

void TSelectMove::blendMoveImage(TMTC& dst, const CLayerData& layer, const sBox& given, int32_t level,
                                 bool mix) {
    if (!dst.isEnable() || !FSrcMask || level < 0 || level > 4) return;
    const int32_t s = 1 << level;
    sBox box = given;
    if (!clipBoxToSize(box, sSize{dst.m_dwWidth, dst.m_dwHeight})) return;
    if (!clipBoxToSize(box, sSize{divCeil(FPaperSize.x, s), divCeil(FPaperSize.y, s)})) return;
    const SLayerParam* param = getLayerParam(layer.Mode());
    if (!param) return;
    const fptrPixelPut4core F = mix ? param->fnMix.pixel : param->fnBlt.pixel;
    if (!F) return;
    SMoveRows m;
    const bool drawn = rowsOf(*this, layer, level, m);
    // One row of the moving layer at a time: the move costs no image of its
    // own however large the paper, and pieces of a band composed side by
    // side each have their own row.
    std::vector<sBGRA> row(size_t(box.w));
    const uint32_t O = layer.Opacity();
    for (int32_t y = box.y; y < box.y + box.h; ++y) {
        std::fill(row.begin(), row.end(), sBGRA{.all = 0x00FFFFFFu});
        if (drawn) moveRow(m, y, box.x, box.x + box.w, row.data());
        sBGRA* d = dst.pixelAt(box.x, y);
        for (int32_t i = 0; i < box.w; ++i) F(&d[i], row[size_t(i)].all, mulDiv255(row[size_t(i)].A, O));
    }
}

void TSelectMove::BltMoveImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level) {
    blendMoveImage(dst, layer, box, level, false);
}

void TSelectMove::MixMoveImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level) {
    blendMoveImage(dst, layer, box, level, true);
}

uint32_t TSelectMove::GetColor(const CLayerData& layer, int32_t x, int32_t y, int32_t level) {
    if (!FSrcMask || level < 0 || level > 4) return 0x00FFFFFFu;
    const int32_t s = 1 << level;
    SLevelView v;
    v.img = layer.getMipmapImage(level);
    v.origin = {layer.GetMipmapOriginX(level), layer.GetMipmapOriginY(level)};
    v.mask = FSrcMask->getMipmapMask(level);
    v.maskPos = {divAway(FSrcMaskPos.x, s), divAway(FSrcMaskPos.y, s)};
    sBGRA c;
    c.all = v.colour(x, y);
    const sRect src = sourceRect(level);
    if (!FCopySrc && inRect(src, x, y)) c.A = uint8_t(mulDiv255(c.A, 255 - v.maskAt(x, y)));
    const TPoint d = levelOffset(level);
    if (inRect(sRect{src.x0 + d.x, src.y0 + d.y, src.x1 + d.x, src.y1 + d.y}, x, y)) {
        sBGRA m;
        m.all = v.colour(x - d.x, y - d.y);
        const uint32_t a = mulDiv255(m.A, v.maskAt(x - d.x, y - d.y));
        if (a != 0) blendPixelNormal(&c, m.all, a);
    }
    return c.all;
}
