// The transform events' own samplers on a layer of several tiles (empty
// tiles, a tile that holds only a background, every alpha), over frames a
// user makes: a turn, a reduction, perspective frames at several
// perspective ratios and an enlargement. Each render is checked once pixel
// by pixel against a plain computation that reads the ripmaps and the
// source through getColor alone, and every render, with the records it
// drew from, against reviewed hashes at one and at eight pixel threads.
#include <cmath>
#include <cstdint>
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

// Transparent white. The scene stores it for each pixel of alpha 0, the renders fill their
// destination with it and the tests start the wanted value from it, so a pixel the transform
// leaves alone compares equal.
constexpr uint32_t kClear = 0x00FFFFFFu;
constexpr sSize kPaper{300, 260};
// Added to a paper position to get a layer position: layer columns 9 .. 233 are paper columns 4 ..
// 228.
constexpr int32_t kViewX = 5, kViewY = 4; // the paper origin in the layer image

uint32_t bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) {
    return b | g << 8 | r << 16 | a << 24;
}

// h is the running hash, so calls chain: the result of one is the start of the next. Bytes go in
// one at a time, so their order counts, but how the data is cut into calls does not.
uint64_t fnv(const void* data, size_t n, uint64_t h) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}
constexpr uint64_t kFnvStart = 1469598103934665603ull;

// Goes row by row through pixelAt, so only the pixels of each row are hashed, however the rows are
// stored. The width and height themselves are not folded in.
uint64_t hashImage(const TMTC& img) {
    uint64_t h = kFnvStart;
    for (int32_t y = 0; y < img.m_dwHeight; ++y) h = fnv(img.pixelAt(0, y), size_t(img.m_dwWidth) * 4, h);
    return h;
}

// The rectangle goes in first, so a shifted extent changes the hash even when the records stay the
// same. Records are hashed as raw bytes: a new member or another member order in TTransformInfo
// changes the golden values that include them.
uint64_t hashRecords(const TSelectTransform& t) {
    const sRect r = t.transformInfoRect();
    uint64_t h = fnv(&r, sizeof r, kFnvStart);
    for (int32_t y = r.y0; y < r.y1; ++y)
        for (int32_t x = r.x0; x < r.x1; ++x) h = fnv(t.transformInfoAt(x, y), sizeof(TTransformInfo), h);
    return h;
}

// A layer of 8 x 7 tiles whose painted part (paper 4 .. 228, 3 .. 187)
// leaves two tiles without memory inside it and holds one tile that has only
// a background; a selection of seeded bytes over paper (30, 20) .. (170, 150).
struct SScene {
    CLayerMngr layers;
    int32_t li = -1;
    CLayerData* layer = nullptr;
    CMaskData mask{0, kPaper.x, kPaper.y};

    SScene() {
        auto l = std::make_unique<CLayerData>(0, false);
        EXPECT_TRUE(l->createLayer(250, 220, LM_STD, ltRaster));
        l->viewPos = {kViewX, kViewY};
        // One generator feeds the layer and then the mask. Adding or dropping a draw in the first
        // loop shifts every later value, the selection included, and with them the golden hashes.
        std::mt19937 rng(132);
        for (int32_t y = 7; y < 191; ++y)
            for (int32_t x = 9; x < 233; ++x) {
                const bool hole = x >= 96 && x < 128 && y >= 64 && y < 128;
                const bool bgTile = x >= 160 && x < 192 && y >= 96 && y < 128;
                // Drawn before the skip below, so the noise of a painted pixel does not depend on
                // where the holes are.
                const uint32_t r = rng();
                if (hole || bgTile) continue;
                // A top byte of 5 gives alpha 0 and one of 6 gives 7: setting the low bit keeps
                // the others above 0. The next line then makes about a quarter of all pixels
                // opaque, including some that got 0 here.
                uint32_t a = (r >> 24) % 5 == 0 ? 0 : (r >> 24) | 1;
                if ((r & 3) == 0) a = 255;
                // Soft shapes with noise on top, so that neighbouring taps
                // differ by small and by large steps.
                const uint32_t b = (uint32_t(x * 3) + (r & 0x1F)) & 0xFF;
                const uint32_t g = (uint32_t(y * 2) + ((r >> 5) & 0x3F)) & 0xFF;
                const uint32_t rr = (uint32_t(x + y) + ((r >> 11) & 0xFF)) & 0xFF;
                l->imageTC->setPixel(x, y, a == 0 ? kClear : bgra(b, g, rr, a));
            }
        // A whole tile written in one piece keeps no memory: only its
        // background changes.
        l->imageTC->maskImage(sBox{160, 96, 32, 32}, 0xFFFFFFFFu, 0xB0336699u);
        l->updateMipmapCaches();
        // The move leaves l empty and gives the layer to the manager, so the pointer is looked up
        // again by index and is only borrowed.
        li = layers.insertLayer(0, std::move(l));
        layer = layers.getLayer(li);
        for (int32_t y = 20; y < 150; ++y)
            for (int32_t x = 30; x < 170; ++x) {
                const uint32_t r = rng();
                // About a quarter of the bytes are 255 and an eighth are set to 0; the rest take
                // the top byte. Full, empty and partly selected pixels thus lie side by side.
                mask.maskTC->setPixel(x, y, uint8_t((r & 3) == 0 ? 255 : (r & 7) == 1 ? 0 : r >> 24));
            }
        mask.updateMipmap();
    }
};

// A frame: the first rectangle scaled and turned about its centre, then
// each corner moved by its own offset, at a perspective ratio.
struct SFrame {
    // The golden table finds a frame by this text, so renaming one means renaming its rows there.
    const char* name;
    double angle, scale;
    // Paper pixels, added after the scaling and the turn, in the order of FFirstPoints.
    sFPos pull[4];
    uint32_t ratio;
};

// The perspective frames at ratios 100, 0 and 35 share their corners, so only the ratio tells
// their renders apart.
const SFrame kFrames[] = {
    {"turned 30", 30, 1.0, {}, 100},
    {"reduced to 0.53", 0, 0.53, {{3.25f, 1.5f}, {}, {}, {}}, 100},
    {"perspective", 30, 1.0, {{30, 12}, {-55, 28}, {}, {6, -4}}, 100},
    {"perspective, ratio 0", 30, 1.0, {{30, 12}, {-55, 28}, {}, {6, -4}}, 0},
    {"perspective, ratio 35", 30, 1.0, {{30, 12}, {-55, 28}, {}, {6, -4}}, 35},
    {"perspective, ratio 75", -20, 0.8, {{40, 0}, {-40, 0}, {}, {}}, 75},
    {"enlarged 1.6, turned -12", -12, 1.6, {}, 100},
};

// maskCopy is filled only when the target uses the selection. The transform gets a plain pointer
// to it, so the caller has to keep the copy for as long as the transform.
std::unique_ptr<TSelectTransform> transformer(SScene& s, const SFrame& f, eTransformTarget target,
                                              eMappingMethod kind, std::unique_ptr<CMaskData>& maskCopy) {
    auto t = std::make_unique<TSelectTransform>(&s.layers, s.li, nullptr);
    sRect first{4, 3, 228, 187};
    if (target != transTargetLayer) {
        // Working on a copy keeps s.mask as it was built; the masked test reads it for its own
        // answer, and later frames copy it again.
        maskCopy = std::make_unique<CMaskData>(s.mask);
        EXPECT_TRUE(t->setSrcMask(maskCopy.get()));
        first = {30, 20, 170, 150};
    }
    // The mask is set before this call because, with a target that uses it, the first rectangle
    // can follow the selection rather than the rectangle passed in.
    EXPECT_TRUE(t->setFirstParam(first, target, kind, kPaper, 0));
    const sFPos ctr = t->FFirstPoints[mtCenter];
    const double a = f.angle * M_PI / 180.0, cs = std::cos(a), sn = std::sin(a);
    // For the layer's rectangle the centre is (116, 95), so its top left corner (4, 3) is the
    // offset (-112, -92). Turned by 30 degrees that becomes about (-51.0, -135.7), which puts the
    // corner near (65.0, -40.7) before its pull is added.
    for (size_t i = 0; i < 4; ++i) {
        const double x = (t->FFirstPoints[i].x - ctr.x) * f.scale,
                     y = (t->FFirstPoints[i].y - ctr.y) * f.scale;
        t->FViewPoints[i] = {float(ctr.x + x * cs - y * sn) + f.pull[i].x,
                             float(ctr.y + x * sn + y * cs) + f.pull[i].y};
    }
    t->setPerspectiveRatio(f.ratio);
    t->SnapViewPoints();
    return t;
}

// ---- the plain computations ----

// One cubic sample of img at (px, py) in 1/64 pixel, tap by tap through
// getColor: the alpha-weighted colour over the sixteen taps, each channel
// held within the range of the taps (which reaches 0 when a tap lies off
// the image); 0 when the taps hold no alpha.
uint32_t plainCubic(const CBlockVMTC& img, int32_t px, int32_t py) {
    // The first of four taps, rounded down also for negative positions: p = 0 gives floor(-0.5) -
    // 1 = -2, so the taps are -2 .. 1. Double keeps p - 32 from overflowing near the lowest int32.
    const auto start = [](int32_t p) { return int32_t(std::floor((double(p) - 32.0) / 64.0)) - 1; };
    // Takes the phase of the magnitude, so -10 gives 10, not the 54 that masking the negative
    // number would give. The 64-bit step keeps the lowest int32 defined.
    const auto phase = [](int32_t p) { return uint32_t(std::llabs(int64_t(p)) & 63); };
    const auto& wx = bicubicWeightTable[phase(px)];
    const auto& wy = bicubicWeightTable[phase(py)];
    const int32_t x0 = start(px), y0 = start(py);
    int32_t lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
    float A = 0, C[3] = {0, 0, 0};
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t x = x0 + i, y = y0 + j;
            // A tap off the image has no alpha, so it adds nothing to the sums. It still pulls
            // every lower bound to 0; the upper bounds need no change, since 0 cannot raise them.
            if (x < 0 || y < 0 || x >= img.imageSize.x || y >= img.imageSize.y) {
                for (int32_t& v : lo) v = 0;
                continue;
            }
            const uint32_t p = img.getColor(x, y);
            for (int32_t k = 0; k < 4; ++k) {
                lo[k] = std::min<int32_t>(lo[k], int32_t((p >> (8 * k)) & 0xFF));
                hi[k] = std::max<int32_t>(hi[k], int32_t((p >> (8 * k)) & 0xFF));
            }
            const float wa = wy[size_t(j)] * wx[size_t(i)] * float(p >> 24);
            // The bytes are compared exactly, and float rounding depends on the order of products
            // and sums, so regrouping this or swapping the loops can change a result by one.
            A += wa;
            for (int32_t k = 0; k < 3; ++k) C[k] += wa * float((p >> (8 * k)) & 0xFF);
        }
    // The outer weights are negative, so A can fall below 0 even though no tap has negative alpha.
    // Written this way, the test also turns away NaN.
    if (!(A > 0)) return 0;
    const auto fit = [&](float v, int32_t k) {
        // With alpha 0, 255, 255, 255 across a row at phase 0 and the same in each row, the
        // weights sum to 1.125 and A is about 287, which is held to 255. The 64-bit value leaves
        // room for a colour divided by a very small A.
        return uint32_t(std::clamp<int64_t>(int64_t(v + 0.5f), lo[k], hi[k])) << (8 * k);
    };
    return fit(C[0] / A, 0) | fit(C[1] / A, 1) | fit(C[2] / A, 2) | fit(A, 3);
}

// w is the share of b out of 255. Multiplying by 32897 and shifting by 23 divides by 255 and
// rounds down: a = 2, b = 254, w = 127 gives 32514 / 255 = 127. Each channel is blended alone,
// without regard to alpha.
uint32_t plainLerp(uint32_t a, uint32_t b, uint32_t w) {
    uint32_t o = 0;
    for (int32_t k = 0; k < 32; k += 8)
        o |= ((((a >> k) & 0xFF) * (255 - w) + ((b >> k) & 0xFF) * w) * 32897u >> 23) << k;
    return o;
}

// The anisotropic value of one record: the cubic sample of its ripmap,
// blended with the next coarser level of an axis whose weight is above 64.
uint32_t plainAnisotropic(const TSelectTransform& t, const TTransformInfo& r) {
    const int32_t cu = t.FXRipmapCount, cv = t.FYRipmapCount;
    const int32_t u = std::clamp<int32_t>(r.tiURipmapLevel, 0, cu - 1);
    const int32_t v = std::clamp<int32_t>(r.tiVRipmapLevel, 0, cv - 1);
    // Ripmap pixel 0 lies at the whole pixel at or before the first corner. With that corner at x
    // = 4, a centre of 640 (pixel 10) gives 384, and level 1 halves it to 192, which is pixel 3 of
    // the reduced image.
    const int64_t dx = int64_t(r.tiTransformCenter.x) - int64_t(std::floor(t.FFirstPoints[0].x)) * 64;
    const int64_t dy = int64_t(r.tiTransformCenter.y) - int64_t(std::floor(t.FFirstPoints[0].y)) * 64;
    const auto at = [&](int32_t uu, int32_t vv) {
        // Left of or above the first rectangle the position is far outside
        // every ripmap.
        const int32_t qx = dx < 0 ? int32_t(uint32_t(dx) >> uu) : int32_t(dx >> uu);
        // The unsigned shift drops the sign: -64 at level 1 becomes 2147483616, far past the last
        // row, so the sample is 0. At level 0 nothing is shifted and -64 stays -64.
        const int32_t qy = dy < 0 ? int32_t(uint32_t(dy) >> vv) : int32_t(dy >> vv);
        return plainCubic(*t.ripmap(uu, vv), qx, qy);
    };
    // Tested on the level as recorded, not the clamped one, so a level out of range reads the
    // nearest ripmap without blending and u + 1 always exists when used. A weight of 64 takes the
    // finer level alone; 65 already mixes in 65/255 of the coarser one.
    const bool bu = r.tiURipmapLevel >= 0 && r.tiURipmapLevel < cu - 1 && r.tiURipmapInterpolate > 64;
    const bool bv = r.tiVRipmapLevel >= 0 && r.tiVRipmapLevel < cv - 1 && r.tiVRipmapInterpolate > 64;
    const uint32_t wu = r.tiURipmapInterpolate, wv = r.tiVRipmapInterpolate;
    // Along u first within each v level, then along v. Each blend rounds down, so another order
    // could give other bytes.
    if (bu && bv)
        return plainLerp(plainLerp(at(u, v), at(u + 1, v), wu), plainLerp(at(u, v + 1), at(u + 1, v + 1), wu),
                         wv);
    if (bu) return plainLerp(at(u, v), at(u + 1, v), wu);
    if (bv) return plainLerp(at(u, v), at(u, v + 1), wv);
    return at(u, v);
}

// The clipped footprint of a destination pixel from four grid corners;
// false when it has no value.
bool plainFootprint(const sFPos* c[4], const sFRect& src, sRect& box64, float& frac, bool& partial) {
    bool in = false;
    for (int32_t i = 0; i < 4; ++i) {
        if (std::isnan(c[i]->x) || std::isnan(c[i]->y)) return false;
        in = in || (c[i]->x >= src.x0 && c[i]->x < src.x1 && c[i]->y >= src.y0 && c[i]->y < src.y1);
    }
    // One corner inside is required: a footprint that covers the source with all its corners
    // outside has no value. The right and bottom edges count as outside.
    if (!in) return false;
    float x0 = c[0]->x, x1 = c[0]->x, y0 = c[0]->y, y1 = c[0]->y;
    for (int32_t i = 1; i < 4; ++i) {
        x0 = std::min(x0, c[i]->x);
        x1 = std::max(x1, c[i]->x);
        y0 = std::min(y0, c[i]->y);
        y1 = std::max(y1, c[i]->y);
    }
    // Taken before clipping, so that frac is the share of the footprint that lies on the source.
    // With src.x0 = 4, a box over x 3 .. 5 and y 10 .. 11 has area 2, keeps 1, and gives frac 0.5.
    const float whole = (x1 - x0) * (y1 - y0);
    const float ox = src.x0, oy = src.y0;
    x0 = std::max(x0, src.x0);
    y0 = std::max(y0, src.y0);
    x1 = std::min(x1, src.x1);
    y1 = std::min(y1, src.y1);
    if (!(x1 > x0 && y1 > y0)) return false;
    const float part = (x1 - x0) * (y1 - y0);
    partial = part < whole;
    frac = part / whole;
    // Counted in 1/64 pixel from the source's own corner and rounded down: x0 = 10.3 with src.x0 =
    // 4 gives 6.3 * 64 = 403.2, so 403.
    box64 = {int32_t(std::floor((x0 - ox) * 64)), int32_t(std::floor((y0 - oy) * 64)),
             int32_t(std::floor((x1 - ox) * 64)), int32_t(std::floor((y1 - oy) * 64))};
    return true;
}

// Rounds to nearest with halves away from zero: 3 * 0.5 = 1.5 gives 2.
uint8_t scaled(uint8_t v, float frac) {
    const float p = float(v) * frac;
    return uint8_t(p > 0 ? int32_t(p + 0.5f) : int32_t(p - 0.5f));
}

// ---- the renders ----

struct SRender {
    // Declared before t so that it is destroyed after it; t holds a plain pointer to this mask.
    std::unique_ptr<CMaskData> maskCopy;
    std::unique_ptr<TSelectTransform> t;
    sRect bounds{};
    TMTC dst{1, 1};
};

// The event image of the whole layer into a destination of the bounds.
void renderImage(SScene& s, const SFrame& f, eMappingMethod kind, SRender& out) {
    out.t = transformer(s, f, transTargetLayer, kind, out.maskCopy);
    out.t->calcTransformRect(out.bounds);
    const sRect& b = out.bounds;
    // A fatal assertion leaves only this function, which must return void for it; the calling test
    // carries on with what out holds.
    ASSERT_TRUE(out.dst.Resize(b.x1 - b.x0, b.y1 - b.y0));
    out.dst.PixelFill(kClear);
    out.t->CopyTransformImage(out.dst, *s.layer, sBox{0, 0, out.dst.m_dwWidth, out.dst.m_dwHeight}, b.x0,
                              b.y0, 0);
}

// The layer with its selection moved, anisotropic, over the paper (moved by
// (-3, -3)).
void renderMasked(SScene& s, const SFrame& f, SRender& out) {
    out.t = transformer(s, f, transTargetBoth, mmAnisotropic, out.maskCopy);
    // Three pixels more than the paper on each side, 306 x 266, so the render is also checked
    // beyond the paper's edges.
    ASSERT_TRUE(out.dst.Resize(kPaper.x + 6, kPaper.y + 6));
    out.dst.PixelFill(kClear);
    out.t->CopyTransformImageWithMask(out.dst, *s.layer, sBox{0, 0, out.dst.m_dwWidth, out.dst.m_dwHeight},
                                      -3, -3, 0);
}

} // namespace

TEST(TransformSamplerGolden, EventImageMatchesThePlainComputation) {
    SScene s;
    sRect used;
    ASSERT_TRUE(s.layer->findRect(&used));
    // The used area as a plain image, for the area averages.
    TMTC src(used.x1 - used.x0, used.y1 - used.y0);
    for (int32_t y = 0; y < src.m_dwHeight; ++y)
        for (int32_t x = 0; x < src.m_dwWidth; ++x)
            src.pixelAt(x, y)->all = s.layer->imageTC->getColor(x + used.x0, y + used.y0);
    // The used area in paper coordinates, the space calcPosAt answers in, while src starts at the
    // area's own corner. plainFootprint subtracts this origin to pass from one to the other.
    const sFRect srcF{float(used.x0 - kViewX), float(used.y0 - kViewY), float(used.x1 - kViewX),
                      float(used.y1 - kViewY)};
    for (const SFrame& f : kFrames)
        for (eMappingMethod kind : {mmAnisotropic, mmIntegration}) {
            SRender r;
            renderImage(s, f, kind, r);
            const TSelectTransform& t = *r.t;
            int32_t drawn = 0, blended = 0;
            for (int32_t y = 0; y < r.dst.m_dwHeight; ++y)
                for (int32_t x = 0; x < r.dst.m_dwWidth; ++x) {
                    const int32_t px = x + r.bounds.x0, py = y + r.bounds.y0;
                    uint32_t want = kClear;
                    if (kind == mmIntegration) {
                        // The corners of pixel (px, py) in source positions, shared with its
                        // neighbours. The last column and row ask for one position past the
                        // bounds, so the grid has to reach that far.
                        const sFPos* c[4] = {t.calcPosAt(px, py), t.calcPosAt(px + 1, py),
                                             t.calcPosAt(px, py + 1), t.calcPosAt(px + 1, py + 1)};
                        ASSERT_TRUE(c[0] && c[1] && c[2] && c[3]);
                        sRect box;
                        float frac;
                        bool partial;
                        sBGRA v{};
                        // The order matters: box is set only once the footprint has a value. A
                        // false from either call leaves the pixel at kClear.
                        if (plainFootprint(c, srcF, box, frac, partial) && averageBoxTC(v, src, box)) {
                            // A pixel partly off the source fades in alpha alone: alpha 200 with
                            // frac 0.5 gives 100, and the colour stays.
                            if (partial) v.A = scaled(v.A, frac);
                            want = v.all;
                        }
                    } else {
                        const TTransformInfo* rec = t.transformInfoAt(px, py);
                        ASSERT_NE(rec, nullptr);
                        // From paper to layer, in 1/64 pixel: a centre at paper x 10.5 is 672,
                        // plus 320 gives 992, layer x 15.5. The sum is made before kNoSource is
                        // ruled out, hence 64 bits.
                        const int64_t cx = int64_t(rec->tiTransformCenter.x) + kViewX * 64;
                        const int64_t cy = int64_t(rec->tiTransformCenter.y) + kViewY * 64;
                        if (rec->tiTransformCenter.x != kNoSource && cx >= used.x0 * 64 &&
                            cx < used.x1 * 64 && cy >= used.y0 * 64 && cy < used.y1 * 64) {
                            // Taps without alpha give 0 here, not kClear, so such a pixel must be
                            // written as 0 and counts as drawn.
                            want = plainAnisotropic(t, *rec);
                            blended += rec->tiURipmapInterpolate > 64 || rec->tiVRipmapInterpolate > 64;
                        }
                    }
                    drawn += want != kClear;
                    ASSERT_EQ(r.dst.getColor(x, y), want)
                        << f.name << ", kind " << kind << " at " << x << "," << y;
                }
            // Without this floor the comparison could pass on a render that drew almost nothing;
            // the blended count below does the same for the mixing of levels.
            EXPECT_GT(drawn, 8000) << f.name << ", kind " << kind;
            if (kind == mmAnisotropic && f.scale != 1.0) {
                EXPECT_GT(blended, 500) << f.name;
            }
        }
}

TEST(TransformSamplerGolden, MaskedEventMatchesThePlainComputation) {
    SScene s;
    for (const SFrame& f : kFrames) {
        SRender r;
        renderMasked(s, f, r);
        const TSelectTransform& t = *r.t;
        sRect bounds;
        t.calcTransformRect(bounds);
        int32_t moved = 0;
        for (int32_t y = 0; y < r.dst.m_dwHeight; ++y)
            for (int32_t x = 0; x < r.dst.m_dwWidth; ++x) {
                const int32_t px = x - 3, py = y - 3;
                // 250 and 220 are the size SScene gives its layer and must change with it.
                const bool inLayer =
                    px + kViewX >= 0 && py + kViewY >= 0 && px + kViewX < 250 && py + kViewY < 220;
                const bool mid = px >= bounds.x0 && px < bounds.x1 && py >= bounds.y0 && py < bounds.y1;
                if (!inLayer && !mid) {
                    ASSERT_EQ(r.dst.getColor(x, y), kClear) << f.name << " at " << x << "," << y;
                    continue;
                }
                sBGRA c{.all = kClear};
                if (inLayer) {
                    c.all = s.layer->imageTC->getColor(px + kViewX, py + kViewY);
                    // The layer reaches left of and above the paper, where there is no selection;
                    // 0 there keeps the layer's pixel whole.
                    const uint32_t m = px >= 0 && py >= 0 && px < kPaper.x && py < kPaper.y
                                           ? s.mask.maskTC->getColor(px, py)
                                           : 0;
                    // What the selection lifts out is taken from alpha only: alpha 200 under a
                    // selection of 51 keeps 200 * 204 / 255 = 160. A fully selected pixel keeps
                    // its colour at alpha 0, so it is not kClear.
                    c.A = uint8_t((c.A * (255u - m) * 32897u) >> 23);
                }
                const TTransformInfo* rec = mid ? t.transformInfoAt(px, py) : nullptr;
                if (rec && rec->tiTransformCenter.x != kNoSource) {
                    const int64_t cx = rec->tiTransformCenter.x, cy = rec->tiTransformCenter.y;
                    // The bounds of the selection in 1/64 paper pixel. No view offset is added
                    // here, unlike in the layer test, because the records and this rectangle are
                    // both in paper coordinates.
                    if (cx >= 30 * 64 && cx < 170 * 64 && cy >= 20 * 64 && cy < 150 * 64) {
                        const sBGRA tr{.all = plainAnisotropic(t, *rec)};
                        // The moved copy goes over the layer already faded above, so where the new
                        // place overlaps the old one both steps show.
                        blendPixelNormal(&c, tr.all, tr.A);
                        moved += tr.A != 0;
                    }
                }
                ASSERT_EQ(r.dst.getColor(x, y), c.all) << f.name << " at " << x << "," << y;
            }
        EXPECT_GT(moved, 3000) << f.name;
    }
}

TEST(TransformSamplerGolden, RendersGiveTheirReviewedBytesAtOneAndEightThreads) {
    // The frame text has to match a name in kFrames, and the second text picks the renderer and
    // mapping.
    struct SCase {
        const char* frame;
        const char* what;
        uint64_t golden;
    };
    // Each hash folds the records the render drew from into its pixels.
    const SCase cases[] = {
        {"turned 30", "image, anisotropic", 0x945769523a62fa23ull},
        {"turned 30", "image, integration", 0xa3b5eba57f006993ull},
        {"turned 30", "masked, anisotropic", 0xe0611aab748a697aull},
        {"reduced to 0.53", "image, anisotropic", 0x8711852332c5e742ull},
        {"reduced to 0.53", "image, integration", 0xd9d8a69d87ab136eull},
        {"reduced to 0.53", "masked, anisotropic", 0xb315757e4c5e102cull},
        {"perspective", "image, anisotropic", 0xf6aca7283543bc3ull},
        {"perspective", "image, integration", 0xa0639cec296550e1ull},
        {"perspective", "masked, anisotropic", 0xffd2e5cdc70cbe16ull},
        {"perspective, ratio 0", "image, anisotropic", 0xdc42abd3a4f1eec7ull},
        {"perspective, ratio 0", "image, integration", 0xc5c5d2fc6dcafe4ull},
        {"perspective, ratio 0", "masked, anisotropic", 0x94d3bf0413f3a4daull},
        {"perspective, ratio 35", "image, anisotropic", 0x809405daf93ec4cfull},
        {"perspective, ratio 35", "image, integration", 0xf43d0881d5a6c60dull},
        {"perspective, ratio 35", "masked, anisotropic", 0x8c8851752a233e4aull},
        {"perspective, ratio 75", "image, anisotropic", 0x20891332a05e41f5ull},
        {"perspective, ratio 75", "image, integration", 0x40df05aab8f135full},
        {"perspective, ratio 75", "masked, anisotropic", 0x8c7d08069c0f8a55ull},
        {"enlarged 1.6, turned -12", "image, anisotropic", 0x6e6aa7ae8c1f25acull},
        {"enlarged 1.6, turned -12", "image, integration", 0x916e3645dd9af36dull},
        {"enlarged 1.6, turned -12", "masked, anisotropic", 0x626c03a5694bab5eull},
    };
    // One scene serves every case and both thread counts, so a render that altered it would spoil
    // the hashes after it.
    SScene s;
    for (const SCase& c : cases) {
        const SFrame* f = nullptr;
        for (const SFrame& k : kFrames)
            if (std::string(k.name) == c.frame) f = &k;
        ASSERT_NE(f, nullptr) << c.frame;
        const std::string what = c.what;
        uint64_t hashes[2] = {};
        for (int32_t n : {1, 8}) {
            // Has to be in place before the transform is made and live until the hashes are taken,
            // so that all the work runs at this thread count.
            CPixelThreadsScope threads(n);
            SRender r;
            if (what == "masked, anisotropic")
                renderMasked(s, *f, r);
            else
                renderImage(s, *f, what == "image, anisotropic" ? mmAnisotropic : mmIntegration, r);
            // The integration check works from grid positions rather than records, so its hash
            // covers the pixels alone.
            const uint64_t records = what == "image, integration" ? 0 : hashRecords(*r.t);
            hashes[n == 1 ? 0 : 1] = hashImage(r.dst) ^ (records * 31);
        }
        // Kept apart from the golden check: a failure here means the thread count changes the
        // result, while a failure of the next line alone means both counts changed alike. That
        // line prints the new hash in the table's hex form.
        EXPECT_EQ(hashes[0], hashes[1]) << c.frame << ", " << c.what;
        EXPECT_EQ(hashes[0], c.golden) << c.frame << ", " << c.what << std::hex << " 0x" << hashes[0];
    }
}
