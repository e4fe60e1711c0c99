// Every transform renderer on one frame turned 30 degrees with perspective:
// the main ones against a plain per-pixel computation written apart from
// the renderers (read through getColor, no tile caching, no shared helper),
// and all of them against golden hashes, the same at one and at four pixel
// threads.
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "document/mask2.h"
#include "image/layerModes.h"
#include "image/pixelThreads.h"
#include "image/scaleImage.h"
#include "transform/selectTransform.h"

namespace {

// White with alpha 0. Pixels are compared and hashed as whole 32-bit values, so the fill and the
// expected value must agree in the colour bytes even where nothing is visible.
constexpr uint32_t kClear = 0x00FFFFFFu;
constexpr sSize kPaper{64, 64};

uint32_t bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return b | g << 8 | r << 16 | a << 24;
}

// FNV-1a: xor the byte in, then multiply modulo 2^64. The running hash comes in as h and goes out
// again, so rows can be chained into one value; a change in byte order or row order changes the
// result.
uint64_t fnv(const uint8_t* p, size_t n, uint64_t h) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
// Hashes row by row from the start of each row and takes width * 4 bytes, so any padding between
// rows stays out of the result.
uint64_t hashImage(const TMTC& img) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        h = fnv(reinterpret_cast<const uint8_t*>(img.pixelAt(0, y)), size_t(img.m_dwWidth) * 4, h);
    return h;
}
uint64_t hashChannel(const TChannel& ch) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < ch.m_dwHeight; ++y) h = fnv(ch.seek(0, y), size_t(ch.m_dwWidth), h);
    return h;
}

// The scene: a layer whose paper origin lies at image (4, 3), seeded
// pixels of every alpha over paper (6, 6) .. (40, 36); a selection of
// seeded bytes over paper (12, 10) .. (34, 30).
struct SScene {
    // Owns the layer once it is inserted; the raw pointer below stays usable only while the
    // manager holds that layer.
    CLayerMngr layers;
    int32_t li = -1;
    CLayerData* layer = nullptr;
    CMaskData mask{0, 64, 64};

    SScene() {
        auto l = std::make_unique<CLayerData>(0, false);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the enclosing
        // function with no value, which a constructor does not allow. The same holds for
        // transformer(), which returns a pointer.
        EXPECT_TRUE(l->createLayer(72, 72, LM_STD, ltRaster));
        // Image coordinates are paper coordinates plus (4, 3). The loops below fill image x 10..43
        // and y 9..38, which is paper x 6..39 and y 6..35. The tests add or subtract this offset
        // whenever they cross between the two.
        l->viewPos = {4, 3};
        // The output sequence of mt19937 is fixed by the C++ standard, while that of the
        // distributions is not, so the raw values are cut up by hand. The mask loop goes on with
        // the same generator: one more or one fewer draw here would change the mask bytes and the
        // golden hashes.
        std::mt19937 rng(94);
        for (int32_t y = 9; y < 39; ++y)
            for (int32_t x = 10; x < 44; ++x) {
                const uint32_t r = rng();
                // A top byte divisible by 6 gives alpha 0; otherwise the lowest bit is set, so
                // alpha cannot become 0 by chance. 12 gives 0, 13 stays 13, 14 becomes 15. The
                // next line then overrides about a quarter of the pixels with 255, those chosen as
                // transparent included.
                uint32_t a = (r >> 24) % 6 == 0 ? 0 : (r >> 24) | 1;
                if ((r & 3) == 0) a = 255;
                l->imageTC->setPixel(x, y,
                                     a == 0 ? kClear : bgra(r & 0xFF, (r >> 8) & 0xFF, (r >> 16) & 0xFF, a));
            }
        // Done after the last pixel is written, as the reduced images are read by the level 1
        // tests and must show the finished layer.
        l->updateMipmapCaches();
        // The move leaves l empty, so the layer is fetched back from the manager by its index.
        li = layers.insertLayer(0, std::move(l));
        layer = layers.getLayer(li);
        for (int32_t y = 10; y < 30; ++y)
            for (int32_t x = 12; x < 34; ++x) {
                const uint32_t r = rng();
                // About a quarter of the bytes are fully selected; the others take the top byte of
                // the draw, which may also be 0.
                mask.maskTC->setPixel(x, y, uint8_t((r & 3) == 0 ? 255 : r >> 24));
            }
        mask.updateMipmap();
    }

    // A transformer of target and kind over the used area (layer) or the
    // selection, turned 30 degrees with its top-right corner pulled in.
    std::unique_ptr<TSelectTransform> transformer(eTransformTarget target, eMappingMethod kind,
                                                  std::unique_ptr<CMaskData>& maskCopy) {
        // The selection's copy is handed over as a raw pointer and stays owned by the caller's
        // unique_ptr. Callers declare that pointer before the transformer, so it is destroyed
        // after it.
        auto t = std::make_unique<TSelectTransform>(&layers, li, nullptr);
        sRect first{6, 6, 40, 36};
        if (target != transTargetLayer) {
            maskCopy = std::make_unique<CMaskData>(mask);
            EXPECT_TRUE(t->setSrcMask(maskCopy.get()));
            first = {12, 10, 34, 30};
        }
        // Must come before the corners are turned, since the centre and the four first points are
        // read back from the transformer below.
        EXPECT_TRUE(t->setFirstParam(first, target, kind, kPaper, 0));
        const sFPos ctr = t->FFirstPoints[mtCenter];
        const double a = 30.0 * M_PI / 180.0;
        for (size_t i = 0; i < 4; ++i) {
            // A rotation about the centre with y pointing down, so a positive angle turns
            // clockwise on screen. For the layer's rectangle with centre (23, 21), the top-left
            // corner (6, 6) has offset (-17, -15) and lands near (15.8, -0.5). The turned frame
            // therefore reaches above the paper, and its bounds can start at a negative
            // coordinate.
            const double x = t->FFirstPoints[i].x - ctr.x, y = t->FFirstPoints[i].y - ctr.y;
            t->FViewPoints[i] = {float(ctr.x + x * std::cos(a) - y * std::sin(a)),
                                 float(ctr.y + x * std::sin(a) + y * std::cos(a))};
        }
        // Moving one corner alone breaks the parallelogram. Without this the mapping would be a
        // plain rotation with the same pixel footprint everywhere, and the changing scales across
        // the frame would go untested.
        t->FViewPoints[1].x -= 5.0f;
        t->FViewPoints[1].y += 3.0f;
        t->SnapViewPoints();
        return t;
    }
};

// ---- the plain computations ----

uint8_t plainLerp(uint32_t a, uint32_t b, uint32_t w) {
    // Multiplying by 32897 and shifting by 23 divides by 255, rounding down, for sums up to 255 *
    // 255; the product still fits in 32 bits. w must lie in 0..255, or 255 - w wraps. For a = 10,
    // b = 20, w = 128 the sum is 3830 and the result 15.
    return uint8_t(((a * (255 - w) + b * w) * 32897) >> 23);
}

// The anisotropic sample of one record over ripmaps read by sample(u, v,
// px, py) into four bytes (one for a mask), written out case by case.
template <class Sample>
uint32_t plainAnisotropic(const TSelectTransform& t, const TTransformInfo& r, Sample sample) {
    const int32_t cu = t.FXRipmapCount, cv = t.FYRipmapCount;
    // Levels outside the ripmaps are clamped to the first or last one. The blend tests below use
    // the unclamped level, so a clamped negative level is read from map 0 alone.
    const int32_t u = std::min(std::max<int32_t>(r.tiURipmapLevel, 0), cu - 1);
    const int32_t v = std::min(std::max<int32_t>(r.tiVRipmapLevel, 0), cv - 1);
    // Positions are in 1/64 pixel of paper space. The ripmaps start at the top-left corner of the
    // first rectangle, so that corner is taken off. The subtraction is done in 64 bits to keep
    // extreme positions from overflowing.
    const int64_t dx = int64_t(r.tiTransformCenter.x) - int64_t(t.FFirstPoints[0].x) * 64;
    const int64_t dy = int64_t(r.tiTransformCenter.y) - int64_t(t.FFirstPoints[0].y) * 64;
    // Each level halves one axis independently, so x and y are shifted by their own level: 640 (10
    // pixels) at u level 1 becomes 320, which is 5 pixels in the half-width map.
    auto at = [&](int32_t uu, int32_t vv) { return sample(uu, vv, int32_t(dx >> uu), int32_t(dy >> vv)); };
    // Two neighbouring maps are mixed only if the next level exists and the weight is above 64; at
    // 64 or less the finer map is used alone. With 4 levels, level 2 may mix with level 3, but
    // level 3 has no partner.
    const bool bu = r.tiURipmapLevel >= 0 && r.tiURipmapLevel < cu - 1 && r.tiURipmapInterpolate > 64;
    const bool bv = r.tiVRipmapLevel >= 0 && r.tiVRipmapLevel < cv - 1 && r.tiVRipmapInterpolate > 64;
    // Works on the four bytes separately. For a mask the upper three bytes are 0 in both inputs
    // and stay 0, so the caller can cut the result down to one byte.
    auto mix = [](uint32_t a, uint32_t b, uint32_t w) {
        uint32_t o = 0;
        for (int32_t k = 0; k < 32; k += 8)
            o |= uint32_t(plainLerp((a >> k) & 0xFF, (b >> k) & 0xFF, w)) << k;
        return o;
    };
    const uint32_t wu = r.tiURipmapInterpolate, wv = r.tiVRipmapInterpolate;
    // First along u in both v levels, then along v. Each lerp rounds down, so the opposite order
    // could differ by one in some bytes.
    if (bu && bv) return mix(mix(at(u, v), at(u + 1, v), wu), mix(at(u, v + 1), at(u + 1, v + 1), wu), wv);
    if (bu) return mix(at(u, v), at(u + 1, v), wu);
    if (bv) return mix(at(u, v), at(u, v + 1), wv);
    return at(u, v);
}

// The clipped footprint of a destination pixel from four grid corners;
// false when it has no value.
bool plainFootprint(const sFPos* c[4], const sFRect& src, float ox, float oy, sRect& box64, float& frac,
                    bool& partial) {
    bool in = false;
    for (int32_t i = 0; i < 4; ++i) {
        // A NaN corner has to be turned away explicitly: its comparisons are false, so it would
        // merely count as outside while another corner could still let the pixel through.
        if (std::isnan(c[i]->x) || std::isnan(c[i]->y)) return false;
        in = in || (c[i]->x >= src.x0 && c[i]->x < src.x1 && c[i]->y >= src.y0 && c[i]->y < src.y1);
    }
    // One corner inside the half-open source is enough. A footprint that surrounds the source with
    // no corner in it counts as having no value.
    if (!in) return false;
    float x0 = c[0]->x, x1 = c[0]->x, y0 = c[0]->y, y1 = c[0]->y;
    for (int32_t i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i]->x);
        x1 = std::max(x1, c[i]->x);
        y0 = std::min(y0, c[i]->y);
        y1 = std::max(y1, c[i]->y);
    }
    // Area of the bounding box before clipping, kept to tell how much of the footprint lies on the
    // source. For x 5.5..7.5, y 10..12 and a source starting at x = 6, whole is 4, part is 3 and
    // frac is 0.75.
    const float whole = (x1 - x0) * (y1 - y0);
    x0 = std::max(x0, src.x0);
    y0 = std::max(y0, src.y0);
    x1 = std::min(x1, src.x1);
    y1 = std::min(y1, src.y1);
    // Also ends the case where the corners share one x or one y, in which whole would be 0 and the
    // division below meaningless.
    if (!(x1 > x0 && y1 > y0)) return false;
    const float part = (x1 - x0) * (y1 - y0);
    partial = part < whole;
    frac = part / whole;
    // In 1/64 pixel relative to (ox, oy), the source's origin. With an origin of (6, 6), the
    // example above gives x 0..96 and y 256..384.
    box64 = {int32_t(std::floor((x0 - ox) * 64)), int32_t(std::floor((y0 - oy) * 64)),
             int32_t(std::floor((x1 - ox) * 64)), int32_t(std::floor((y1 - oy) * 64))};
    return true;
}

// Rounds to the nearest value, halves upwards: 3 * 0.5 = 1.5 gives 2. As v and frac are not
// negative here, the second branch is reached only for 0 and gives 0.
uint8_t scaled(uint8_t v, float frac) {
    const float p = float(v) * frac;
    return uint8_t(p > 0 ? int32_t(p + 0.5f) : int32_t(p - 0.5f));
}

} // namespace

TEST(TransformGolden, EventImageMatchesThePlainComputation) {
    SScene s;
    const CLayerData& L = *s.layer;
    for (eMappingMethod kind : {mmIntegration, mmAnisotropic}) {
        std::unique_ptr<CMaskData> none;
        auto t = s.transformer(transTargetLayer, kind, none);
        sRect b;
        t->calcTransformRect(b);
        // The destination is exactly the size of the transformed bounds, and their origin is
        // passed to the renderer, so destination pixel (x, y) stands for paper (x + b.x0, y +
        // b.y0).
        TMTC dst(b.x1 - b.x0, b.y1 - b.y0);
        dst.PixelFill(kClear);
        t->CopyTransformImage(dst, L, sBox{0, 0, dst.m_dwWidth, dst.m_dwHeight}, b.x0, b.y0, 0);
        // The renderer leaves its positions and ripmaps behind; the plain
        // computation reads them (they have tests of their own).
        sRect used;
        ASSERT_TRUE(L.findRect(&used));
        // A flat copy of the used area whose pixel (0, 0) is the area's corner. The footprint
        // boxes are measured from that same corner.
        TMTC src(used.x1 - used.x0, used.y1 - used.y0);
        for (int32_t y = 0; y < src.m_dwHeight; ++y)
            for (int32_t x = 0; x < src.m_dwWidth; ++x)
                src.pixelAt(x, y)->all = L.imageTC->getColor(x + used.x0, y + used.y0);
        // findRect answers in image coordinates while the grid positions are on paper, so the
        // layer's offset (4, 3) is taken off.
        const sFRect srcF{float(used.x0 - 4), float(used.y0 - 3), float(used.x1 - 4), float(used.y1 - 3)};
        int32_t drawn = 0;
        for (int32_t y = 0; y < dst.m_dwHeight; ++y)
            for (int32_t x = 0; x < dst.m_dwWidth; ++x) {
                const int32_t px = x + b.x0, py = y + b.y0;
                uint32_t want = kClear;
                if (kind == mmIntegration) {
                    // The footprint of one pixel is spanned by its own grid point and those to the
                    // right, below and diagonal, so the grid must reach one column and one row
                    // beyond the image.
                    const sFPos* c[4] = {t->calcPosAt(px, py), t->calcPosAt(px + 1, py),
                                         t->calcPosAt(px, py + 1), t->calcPosAt(px + 1, py + 1)};
                    ASSERT_TRUE(c[0] && c[1] && c[2] && c[3]);
                    sRect box;
                    float frac;
                    bool partial;
                    sBGRA v{};
                    // The order matters: box, frac and partial are set only when plainFootprint
                    // returns true.
                    if (plainFootprint(c, srcF, srcF.x0, srcF.y0, box, frac, partial) &&
                        averageBoxTC(v, src, box)) {
                        // Partial coverage lowers alpha alone; the averaged colour stays as it is.
                        if (partial) v.A = scaled(v.A, frac);
                        want = v.all;
                    }
                } else {
                    const TTransformInfo* r = t->transformInfoAt(px, py);
                    ASSERT_NE(r, nullptr);
                    const int64_t cx = int64_t(r->tiTransformCenter.x) + 4 * 64;
                    const int64_t cy = int64_t(r->tiTransformCenter.y) + 3 * 64;
                    // The marker for no source is compared with the raw value, since cx already
                    // has the offset added. The bounds are half-open and in 1/64 pixel.
                    if (r->tiTransformCenter.x != kNoSource && cx >= used.x0 * 64 && cx < used.x1 * 64 &&
                        cy >= used.y0 * 64 && cy < used.y1 * 64)
                        want = plainAnisotropic(*t, *r, [&](int32_t u, int32_t v, int32_t qx, int32_t qy) {
                            sBGRA o{};
                            sampleCubicTC(o, *t->ripmap(u, v), qx, qy);
                            return o.all;
                        });
                }
                drawn += want != kClear;
                ASSERT_EQ(dst.getColor(x, y), want) << "kind " << kind << " at " << x << "," << y;
            }
        // Guards against an empty pass: if nothing were drawn on either side, the comparisons
        // would still hold. The turned frame covers about 890 pixels.
        EXPECT_GT(drawn, 500) << "the frame covers most of the image";
    }
}

TEST(TransformGolden, EventMaskMatchesThePlainComputation) {
    SScene s;
    for (eMappingMethod kind : {mmIntegration, mmAnisotropic}) {
        std::unique_ptr<CMaskData> copy;
        auto t = s.transformer(transTargetSelection, kind, copy);
        sRect b;
        t->calcTransformRect(b);
        TChannel ch(b.x1 - b.x0, b.y1 - b.y0);
        ch.PixelFill(0);
        t->CopyTransformMask(ch, nullptr, b.x0, b.y0, 0);
        // The selection of the first rectangle, read plainly.
        const sRect first{12, 10, 34, 30};
        TChannel src(22, 20);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 22; ++x)
                *src.seek(x, y) = uint8_t(s.mask.maskTC->getColor(x + 12, y + 10));
        // The mask lies directly in paper coordinates, so unlike the layer it needs no offset.
        const sFRect srcF{12, 10, 34, 30};
        if (kind == mmAnisotropic) {
            // The renderer clears this flag; the records it made stay.
            ASSERT_EQ(t->transformInfoRect(), b);
        }
        for (int32_t y = 0; y < ch.m_dwHeight; ++y)
            for (int32_t x = 0; x < ch.m_dwWidth; ++x) {
                const int32_t px = x + b.x0, py = y + b.y0;
                uint8_t want = 0;
                if (kind == mmIntegration) {
                    const sFPos* c[4] = {t->calcPosAt(px, py), t->calcPosAt(px + 1, py),
                                         t->calcPosAt(px, py + 1), t->calcPosAt(px + 1, py + 1)};
                    sRect box;
                    float frac;
                    bool partial;
                    uint8_t v = 0;
                    // The box is measured from (12, 10), the paper position of pixel (0, 0) in
                    // src.
                    if (plainFootprint(c, srcF, 12, 10, box, frac, partial) && averageBoxCH(v, src, box))
                        want = partial ? scaled(v, frac) : v;
                } else {
                    const TTransformInfo* r = t->transformInfoAt(px, py);
                    const int64_t cx = r->tiTransformCenter.x, cy = r->tiTransformCenter.y;
                    if (cx != kNoSource && cx >= first.x0 * 64 && cx < first.x1 * 64 && cy >= first.y0 * 64 &&
                        cy < first.y1 * 64)
                        want = uint8_t(
                            plainAnisotropic(*t, *r, [&](int32_t u, int32_t v, int32_t qx, int32_t qy) {
                                uint8_t o = 0;
                                sampleCubicCH(o, *t->ripmapMask(u, v), qx, qy);
                                // Widened to fill only the lowest byte, the form in which
                                // plainAnisotropic mixes masks.
                                return uint32_t(o);
                            }));
                }
                ASSERT_EQ(ch.getColor(x, y), want) << "kind " << kind << " at " << x << "," << y;
            }
    }
}

TEST(TransformGolden, CompositionMatchesThePlainComputation) {
    SScene s;
    const CLayerData& L = *s.layer;
    sRect used;
    ASSERT_TRUE(L.findRect(&used));
    for (int32_t level : {0, 1}) {
        std::unique_ptr<CMaskData> none;
        auto t = s.transformer(transTargetLayer, mmNearestNeighbor, none);
        TMTC dst(64 >> level, 64 >> level);
        dst.PixelFill(0xFF202020u);
        t->BltTransformImage(dst, L, sBox{0, 0, dst.m_dwWidth, dst.m_dwHeight}, level, 200);
        // Opacity 200 times 255, divided by 255, gives back 200. The same division below combines
        // it with the pixel's alpha: at alpha 128 the weight is 25600 / 255, rounded down to 100.
        const uint32_t k = (255u * 200u * 32897u) >> 23;
        for (int32_t y = 0; y < dst.m_dwHeight; ++y)
            for (int32_t x = 0; x < dst.m_dwWidth; ++x) {
                sBGRA want{.all = 0xFF202020u};
                const TTransformInfo* r = t->transformInfoAt(x, y);
                // Above level 0 the preview reads the layer's mipmap of the level.
                const CBlockVMTC& img = *L.FImages[size_t(level)];
                // Rounds the right and bottom edges up when they are halved. A bottom edge of 39
                // gives 20 at level 1, so reduced row 19, which holds image row 38, still counts.
                const int32_t s1 = (1 << level) - 1;
                if (r && r->tiTransformCenter.x != kNoSource) {
                    // The record stays in full-size paper units even for the reduced preview.
                    // Shifting by 6 drops the 1/64 fraction and by level scales it down: 1300
                    // gives pixel 20 at level 0 and 10 at level 1. The origin then moves it into
                    // the layer's reduced image.
                    const int32_t sx = (r->tiTransformCenter.x >> (6 + level)) + L.GetMipmapOriginX(level);
                    const int32_t sy = (r->tiTransformCenter.y >> (6 + level)) + L.GetMipmapOriginY(level);
                    if (sx >= used.x0 >> level && sx < (used.x1 + s1) >> level && sy >= used.y0 >> level &&
                        sy < (used.y1 + s1) >> level) {
                        const sBGRA c{.all = img.getColor(sx, sy)};
                        if (c.A) getLayerParam(LM_STD)->fnBlt.pixel(&want, c.all, (k * 32897u * c.A) >> 23);
                    }
                }
                ASSERT_EQ(dst.getColor(x, y), want.all)
                    << "nearest level " << level << " at " << x << "," << y;
            }
    }
    {
        std::unique_ptr<CMaskData> none;
        auto t = s.transformer(transTargetLayer, mmAnisotropic, none);
        TMTC dst(64, 64);
        // Starts from all zero bytes rather than white, so this part also covers blending onto a
        // destination without alpha.
        dst.PixelFill(0x00000000u);
        t->MixTransformImage(dst, L, sBox{0, 0, 64, 64}, 0, kLayerBindVersionCurrent, 255);
        for (int32_t y = 0; y < 64; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                sBGRA want{.all = 0};
                const TTransformInfo* r = t->transformInfoAt(x, y);
                if (r && r->tiTransformCenter.x != kNoSource) {
                    const int64_t cx = int64_t(r->tiTransformCenter.x) + 4 * 64;
                    const int64_t cy = int64_t(r->tiTransformCenter.y) + 3 * 64;
                    if (cx >= used.x0 * 64 && cx < used.x1 * 64 && cy >= used.y0 * 64 && cy < used.y1 * 64) {
                        const sBGRA c{.all = plainAnisotropic(
                                          *t, *r, [&](int32_t u, int32_t v, int32_t qx, int32_t qy) {
                                              sBGRA o{};
                                              // Bilinear here, whereas the event images above are
                                              // sampled with the cubic filter.
                                              sampleBilinearTC(o, *t->ripmap(u, v), qx, qy);
                                              return o.all;
                                          })};
                        // At opacity 255 the weight comes out as the pixel's own alpha.
                        if (c.A) blendPixelNormal(&want, c.all, (255u * 32897u * c.A) >> 23);
                    }
                }
                ASSERT_EQ(dst.getColor(x, y), want.all) << "anisotropic at " << x << "," << y;
            }
    }
}

TEST(TransformGolden, MaskedEventMatchesThePlainComputation) {
    // The second generation's anisotropic form: the layer less its
    // selection everywhere, the transformed selection blended over it.
    SScene s;
    const CLayerData& L = *s.layer;
    std::unique_ptr<CMaskData> copy;
    auto t = s.transformer(transTargetBoth, mmAnisotropic, copy);
    TMTC dst(64, 64);
    dst.PixelFill(kClear);
    t->CopyTransformImageWithMask(dst, L, sBox{0, 0, 64, 64}, 0, 0, 0);
    sRect bounds;
    t->calcTransformRect(bounds);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            // The destination starts at paper (0, 0). The highest coordinates read are 67 and 66,
            // inside the 72 by 72 layer.
            sBGRA c{.all = L.imageTC->getColor(x + 4, y + 3)};
            // Takes the selected share out of alpha, rounding down: alpha 200 under mask byte 55
            // leaves 40000 / 255 = 156, and mask 255 leaves 0. The colour bytes stay even at alpha
            // 0 and are part of the comparison.
            c.A = uint8_t((c.A * (255u - s.mask.maskTC->getColor(x, y)) * 32897u) >> 23);
            const TTransformInfo* r = t->transformInfoAt(x, y);
            if (x >= bounds.x0 && x < bounds.x1 && y >= bounds.y0 && y < bounds.y1 && r &&
                r->tiTransformCenter.x != kNoSource) {
                const int64_t cx = r->tiTransformCenter.x, cy = r->tiTransformCenter.y;
                if (cx >= 12 * 64 && cx < 34 * 64 && cy >= 10 * 64 && cy < 30 * 64) {
                    const sBGRA tr{
                        .all = plainAnisotropic(*t, *r, [&](int32_t u, int32_t v, int32_t qx, int32_t qy) {
                            sBGRA o{};
                            sampleCubicTC(o, *t->ripmap(u, v), qx, qy);
                            return o.all;
                        })};
                    // The mask is not applied again: the sample's own alpha serves as the blend
                    // weight.
                    blendPixelNormal(&c, tr.all, tr.A);
                }
            }
            ASSERT_EQ(dst.getColor(x, y), c.all) << x << "," << y;
        }
}

TEST(TransformGolden, EveryRendererGivesItsReviewedBytesOnAnyThreadCount) {
    struct SCase {
        const char* name;
        uint64_t golden;
        std::function<uint64_t(SScene&)> run;
    };
    auto eventImage = [](eMappingMethod kind) {
        // Captured by value because the returned function runs long after the outer lambda's
        // parameter is gone.
        return [kind](SScene& s) {
            std::unique_ptr<CMaskData> none;
            auto t = s.transformer(transTargetLayer, kind, none);
            sRect b;
            t->calcTransformRect(b);
            TMTC dst(b.x1 - b.x0, b.y1 - b.y0);
            dst.PixelFill(kClear);
            t->CopyTransformImage(dst, *s.layer, sBox{0, 0, dst.m_dwWidth, dst.m_dwHeight}, b.x0, b.y0, 0);
            return hashImage(dst);
        };
    };
    auto eventMask = [](eMappingMethod kind) {
        return [kind](SScene& s) {
            std::unique_ptr<CMaskData> copy;
            auto t = s.transformer(transTargetSelection, kind, copy);
            sRect b;
            t->calcTransformRect(b);
            TChannel ch(b.x1 - b.x0, b.y1 - b.y0);
            ch.PixelFill(0);
            t->CopyTransformMask(ch, nullptr, b.x0, b.y0, 0);
            return hashChannel(ch);
        };
    };
    auto antsMask = [](int32_t level) {
        return [level](SScene& s) {
            std::unique_ptr<CMaskData> copy;
            auto t = s.transformer(transTargetSelection, mmAnisotropic, copy);
            TChannel ch(64 >> level, 64 >> level);
            t->CopyTransformMask(ch, nullptr, level);
            return hashChannel(ch);
        };
    };
    auto masked = [](eMappingMethod kind, uint32_t gen) {
        return [kind, gen](SScene& s) {
            std::unique_ptr<CMaskData> copy;
            auto t = s.transformer(transTargetBoth, kind, copy);
            // Set before rendering, as it picks the generation under test. Generations 1 and 2
            // share one golden hash for the anisotropic kind, so they must give identical bytes.
            t->FTransformProcVersion = gen;
            // 70 pixels from paper -3 reach three pixels beyond the 64-pixel paper on each side,
            // so the area outside it is hashed too.
            TMTC dst(70, 70);
            dst.PixelFill(kClear);
            t->CopyTransformImageWithMask(dst, *s.layer, sBox{0, 0, 70, 70}, -3, -3, 0);
            return hashImage(dst);
        };
    };
    auto compose = [](eTransformTarget target, eMappingMethod kind, int32_t level) {
        return [target, kind, level](SScene& s) {
            std::unique_ptr<CMaskData> copy;
            auto t = s.transformer(target, kind, copy);
            TMTC dst(64 >> level, 64 >> level);
            dst.PixelFill(0xFF405060u);
            t->BltTransformImage(dst, *s.layer, sBox{0, 0, dst.m_dwWidth, dst.m_dwHeight}, level, 230);
            uint64_t h = hashImage(dst);
            dst.PixelFill(0);
            // Drawn into a box set in from the edges of a cleared image, so a pixel written
            // outside the box would change the hash.
            t->CopyTransformImage(dst, *s.layer, sBox{3, 2, dst.m_dwWidth - 5, dst.m_dwHeight - 7}, level,
                                  255);
            // The factor keeps the two passes distinct: with a bare xor, two equal images would
            // cancel to 0 and swapped ones would go unnoticed.
            return h ^ (hashImage(dst) * 31);
        };
    };
    const SCase cases[] = {
        {"event image, integration", 0xc8053ad6b53affd0ull, eventImage(mmIntegration)},
        {"event image, anisotropic", 0x4c2c7a34e9e6c693ull, eventImage(mmAnisotropic)},
        {"event mask, integration", 0xc10d39a3f7f14ed4ull, eventMask(mmIntegration)},
        {"event mask, anisotropic", 0x7fbef86a7632775cull, eventMask(mmAnisotropic)},
        {"ants, level 0", 0x7d5df15e71aa112aull, antsMask(0)},
        {"ants, level 2", 0x39d7b6530e10035bull, antsMask(2)},
        {"masked, generation 2, integration", 0xe99b74e0fe9775dbull, masked(mmIntegration, 2)},
        {"masked, generation 2, anisotropic", 0x206fe25c23471e50ull, masked(mmAnisotropic, 2)},
        {"masked, generation 1, anisotropic", 0x206fe25c23471e50ull, masked(mmAnisotropic, 1)},
        {"masked, generation 0", 0xa32b44d11a7e480aull, masked(mmIntegration, 0)},
        {"layer, nearest, level 0", 0xa9ed17d69a6a7624ull, compose(transTargetLayer, mmNearestNeighbor, 0)},
        {"layer, nearest, level 1", 0xe310998af6ceb35ull, compose(transTargetLayer, mmNearestNeighbor, 1)},
        {"layer, integration", 0xf2df5c404a14d343ull, compose(transTargetLayer, mmIntegration, 0)},
        {"layer, anisotropic", 0x16d0d99f5dd365efull, compose(transTargetLayer, mmAnisotropic, 0)},
        {"layer with selection, nearest, level 0", 0x84e441c276de976eull,
         compose(transTargetBoth, mmNearestNeighbor, 0)},
        {"layer with selection, nearest, level 1", 0x6c1a2bc33eec8272ull,
         compose(transTargetBoth, mmNearestNeighbor, 1)},
        {"layer with selection, integration", 0xae20f20ece39d78bull,
         compose(transTargetBoth, mmIntegration, 0)},
        {"layer with selection, anisotropic", 0xade7af9542eab414ull,
         compose(transTargetBoth, mmAnisotropic, 0)},
    };
    // One scene serves all the cases; each run builds its own transformer and destination from it.
    SScene scene;
    for (const SCase& c : cases) {
        uint64_t one, four;
        {
            // The thread count is tied to the block, so the braces keep the one-thread and
            // four-thread runs apart.
            CPixelThreadsScope threads(1);
            one = c.run(scene);
        }
        {
            CPixelThreadsScope threads(4);
            four = c.run(scene);
        }
        EXPECT_EQ(one, four) << c.name;
        // Only the one-thread hash is compared with the golden value; the check above ties the
        // other run to it. On a mismatch the new hash is printed in hex, and EXPECT lets the
        // remaining cases run.
        EXPECT_EQ(one, c.golden) << c.name << std::hex << " 0x" << one;
    }
}
