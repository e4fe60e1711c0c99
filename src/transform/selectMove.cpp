// The selected-area mover: the moving layer drawn from its own pixels and
// the source mask, one level of the pyramid at a time.
#include "transform/selectMove.h"

#include <algorithm>
#include <new>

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
    // Each level's work image has that level's size: a quarter, a
    // sixteenth ... of the paper above level 0.
    try {
        for (int32_t L = 0; L < 5; ++L) {
            const int32_t s = 1 << L;
            auto img = std::make_unique<TMTC>(divCeil(paperSize.x, s), divCeil(paperSize.y, s));
            if (!img->isEnable()) throw std::bad_alloc();
            FBltTC[size_t(L)] = std::move(img);
        }
    } catch (const std::bad_alloc&) {
        for (auto& img : FBltTC) img.reset();
        FSrcMask = nullptr;
        return false;
    }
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
    if (!t.isEnable() || !FSrcMask || level < 0 || level > 4) return;
    sBox box = given;
    if (!clipBoxToSize(box, sSize{t.m_dwWidth, t.m_dwHeight})) return;
    const int32_t s = 1 << level;
    SLevelView v;
    v.img = layer.getMipmapImage(level);
    v.origin = {layer.GetMipmapOriginX(level), layer.GetMipmapOriginY(level)};
    v.mask = FSrcMask->getMipmapMask(level);
    v.maskPos = {divAway(FSrcMaskPos.x, s), divAway(FSrcMaskPos.y, s)};
    if (!v.img) return;
    const sRect src = sourceRect(level);
    const TPoint d = levelOffset(level);
    const sRect moved{src.x0 + d.x, src.y0 + d.y, src.x1 + d.x, src.y1 + d.y};
    for (int32_t y = box.y; y < box.y + box.h; ++y) {
        sBGRA* row = t.pixelAt(0, y);
        const int32_t py = y + oy;
        for (int32_t x = box.x; x < box.x + box.w; ++x) {
            const int32_t px = x + ox;
            if (!v.inLayer(px, py)) continue;
            sBGRA& out = row[x];
            out.all = v.colour(px, py);
            if (!FCopySrc && inRect(src, px, py)) {
                const uint32_t m = v.maskAt(px, py);
                out.A = uint8_t(mulDiv255(out.A, 255 - m));
            }
            if (inRect(moved, px, py)) {
                const int32_t qx = px - d.x, qy = py - d.y;
                if (!v.inLayer(qx, qy)) continue;
                sBGRA c;
                c.all = v.colour(qx, qy);
                const uint32_t a = uint32_t(c.A) * v.maskAt(qx, qy) / 255;
                if (a != 0) blendPixelNormal(&out, c.all, a);
            }
        }
    }
}

void TSelectMove::CopyMoveImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level) {
    CopyMoveImage(dst, layer, level, 0, 0, box);
}

void TSelectMove::blendMoveImage(TMTC& dst, const CLayerData& layer, const sBox& given, int32_t level,
                                 bool mix) {
    if (!dst.isEnable() || level < 0 || level > 4 || !FBltTC[size_t(level)]) return;
    TMTC& work = *FBltTC[size_t(level)];
    sBox box = given;
    if (!clipBoxToSize(box, sSize{dst.m_dwWidth, dst.m_dwHeight})) return;
    if (!clipBoxToSize(box, sSize{work.m_dwWidth, work.m_dwHeight})) return;
    const SLayerParam* row = getLayerParam(layer.Mode());
    if (!row) return;
    const fptrPixelPut4core F = mix ? row->fnMix.pixel : row->fnBlt.pixel;
    if (!F) return;
    for (int32_t y = box.y; y < box.y + box.h; ++y) {
        sBGRA* w = work.pixelAt(0, y);
        for (int32_t x = box.x; x < box.x + box.w; ++x) w[x].all = 0x00FFFFFFu;
    }
    CopyMoveImage(work, layer, level, 0, 0, box);
    const uint32_t O = layer.Opacity();
    for (int32_t y = box.y; y < box.y + box.h; ++y) {
        sBGRA* d = dst.pixelAt(0, y);
        const sBGRA* w = work.pixelAt(0, y);
        for (int32_t x = box.x; x < box.x + box.w; ++x) F(&d[x], w[x].all, mulDiv255(w[x].A, O));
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
