// The view's resamplers against a naive second computation: every view
// pixel's source position worked out on its own from the view formula, the
// inside tests and weights taken literally, one channel at a time. Golden
// hashes pin the bytes the naive form gave once.
#include "view/viewResample.h"

#include <gtest/gtest.h>

#include <string>

#include "image/Numeric.h"
#include "image/pixelThreads.h"
#include "view/viewCache.h"
#include "viewTestSupport.h"

namespace {

// A level image with every kind of pixel: opaque colours, half and fully
// transparent ones, sharp edges.
void paintLevel(TMTC& img) {
    const int32_t w = img.m_dwWidth, h = img.m_dwHeight;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // The zero test comes last and wins where both patterns meet. The colours below wrap
            // at 256 at different rates in x and y, so a source position that is off by one pixel
            // tends to show up as a wrong colour.
            uint32_t a = 255;
            if ((x / 7 + y / 5) % 4 == 1) a = 128;
            if ((x / 11 + y / 3) % 6 == 2) a = 0;
            const uint32_t b = (x * 37 + y * 11) & 255, g = (x * 5 + y * 29) & 255, r = (x * y + 3 * x) & 255;
            img.pixelAt(x, y)->all = (a << 24) | (r << 16) | (g << 8) | b;
        }
}

// A view whose level in use is the given level image.
TViewGeom makeView(int32_t scale, float degree, bool flip, const sSize& level) {
    // The document is scaled up by the level's index, so that the level in use has exactly the
    // size of the given image. At scale 9000 the index is 2, and a 97 x 61 level stands for a 388
    // x 244 document.
    const int32_t i = imageIndexOfScale(scale);
    return makeTestView(scale, degree, flip, sSize{level.x << i, level.y << i});
}

// Takes the pixels row by row and the bytes of each from the lowest up. The constants and this
// order are part of the golden values: changing either invalidates all the hashes in kCases.
uint64_t hashImage(const TMTC& img, const sSize& size) {
    uint64_t h = 1469598103934665603ull;
    for (int32_t y = 0; y < size.y; ++y)
        for (int32_t x = 0; x < size.x; ++x) {
            const uint32_t v = img.getColor(x, y);
            for (int s = 0; s < 32; s += 8) h = (h ^ ((v >> s) & 255u)) * 1099511628211ull;
        }
    return h;
}

// ---- the naive form ----

uint32_t channel(uint32_t p, int c) {
    // Channel 0 is blue, 1 green, 2 red and 3 alpha, as paintLevel packs them.
    return (p >> (8 * c)) & 255u;
}

// Colour over d at the pixel's own alpha, alpha byte of d kept.
uint32_t naiveOver(uint32_t d, uint32_t p) {
    // The two weights add up to 255, so alpha 255 gives p's colour and alpha 0 leaves d. Alpha 128
    // with 200 over 100 gives (127 * 100 + 128 * 200) / 255, about 150.
    const uint32_t a = p >> 24;
    uint32_t out = d & 0xFF000000u;
    for (int c = 0; c < 3; ++c) out |= div255((255 - a) * channel(d, c) + a * channel(p, c)) << (8 * c);
    return out;
}

// Computes one view pixel at a time, with positions in 1/4096 of a level pixel. simple, reduce and
// enlarge each stand for one resampler and share pos() for the geometry. The view and the level
// are held by reference and must outlive this object. The colours are the defaults of SViewColors,
// which the jobs under test also use.
struct SNaive {
    const TViewGeom& g;
    const TMTC& src;
    bool checker;
    SViewColors colors{};

    int64_t W() const { return src.m_dwWidth; }
    int64_t H() const { return src.m_dwHeight; }
    // The width of a view pixel in level units, truncated: 2048 at 200 %, and 5461 at 75 %, where
    // the exact value is 5461.33.
    int64_t step() const { return Trunc(4096.0 / double(g.GetZoomLevel(g.GetImageIndex()))); }
    // Turns the offset from the viewport's middle into level units and adds the centre; a mirrored
    // view negates dx before the rotation. simple and reduce pass half a step as h to sample the
    // middle of the view pixel, while enlarge passes 0 because it needs the corner where the
    // footprint starts.
    void pos(int32_t x, int32_t y, int64_t h, int64_t& X, int64_t& Y) const {
        const int64_t dx = g.FViewFlipHorizontal ? g.FViewportSize.x / 2 - x : x - g.FViewportSize.x / 2;
        const int64_t dy = y - g.FViewportSize.y / 2;
        X = dx * g.FShiftCos - dy * g.FShiftSin + g.FViewCenter.x + h;
        Y = dx * g.FShiftSin + dy * g.FShiftCos + g.FViewCenter.y + h;
    }
    // Squares are 8 level pixels wide. Callers test the bounds first, since a negative coordinate
    // could give a negative index.
    uint32_t square(int64_t px, int64_t py) const { return colors.checker[(px / 8 + py / 8) % 2]; }
    // A pixel of the level for the smoothing paths.
    uint32_t fetch(int64_t px, int64_t py) const {
        // Outside pixels count as plain background, without checkerboard, so the smoothing paths
        // blend the picture's border into it.
        if (px < 0 || py < 0 || px >= W() || py >= H()) return colors.background;
        const uint32_t p = src.getColor(int32_t(px), int32_t(py));
        return checker ? naiveOver(square(px, py), p) : p;
    }
    // Rounds down, where plain division would round towards zero: -1 belongs to pixel -1, not to
    // pixel 0, and -4096 is still pixel -1.
    static int64_t pixelOf(int64_t v) { return v >= 0 ? v / 4096 : -((-v + 4095) / 4096); }

    uint32_t simple(int32_t x, int32_t y) const {
        int64_t X, Y;
        pos(x, y, step() / 2, X, Y);
        // Tested before dividing, because -1 / 4096 is 0 and would repeat the border pixel outside
        // the picture.
        if (X < 0 || Y < 0 || X >= W() * 4096 || Y >= H() * 4096) return colors.background;
        const uint32_t p = src.getColor(int32_t(X / 4096), int32_t(Y / 4096));
        return checker ? naiveOver(square(X / 4096, Y / 4096), p) : p;
    }
    // Alpha is weighted like the colours. The sum times mul, shifted down, has to undo the total
    // of the weights: reduce has a total of 256 and needs just the shift by 8, while enlarge has q
    // * q and needs a multiplier.
    uint32_t weighted(const uint32_t p[4], const int64_t w[4], int64_t mul, int shift) const {
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c) {
            int64_t s = 0;
            for (int k = 0; k < 4; ++k) s += int64_t(channel(p[k], c)) * w[k];
            out |= uint32_t(((s * mul) >> shift) & 255) << (8 * c);
        }
        return out;
    }
    uint32_t reduce(int32_t x, int32_t y) const {
        int64_t X, Y;
        pos(x, y, step() / 2, X, Y);
        // Lets through the positions where at least one of the neighbours lies in the level. At X
        // = -2047 the right neighbour is pixel 0 with a weight of 1/16; at -2048 it would have
        // none, so that is background already.
        if (X < -2047 || Y < -2047 || X >= W() * 4096 + 2048 || Y >= H() * 4096 + 2048)
            return colors.background;
        // The share of the left column in sixteenths, 0 to 16; the inner sum keeps the remainder
        // from going negative. In the middle of pixel 10 the remainder is 0, so fx is 16 and pixel
        // 10 takes all. On the border between 10 and 11 it is 2048, and both get 8.
        const int64_t fx = (4096 - ((X + 2048) % 4096 + 4096) % 4096) / 256;
        const int64_t fy = (4096 - ((Y + 2048) % 4096 + 4096) % 4096) / 256;
        const int64_t l = pixelOf(X - 2048), r = pixelOf(X + 2048), t = pixelOf(Y - 2048),
                      b = pixelOf(Y + 2048);
        const uint32_t p[4] = {fetch(l, t), fetch(r, t), fetch(l, b), fetch(r, b)};
        const int64_t w[4] = {fx * fy, (16 - fx) * fy, fx * (16 - fy), (16 - fx) * (16 - fy)};
        return weighted(p, w, 1, 8);
    }
    uint32_t enlarge(int32_t x, int32_t y) const {
        int64_t X, Y;
        pos(x, y, 0, X, Y);
        const int64_t st = step();
        // Shrinks the step to at most 8 units, which keeps the weights small. A step of 2048 gives
        // k = 8 and q = 8; at 150 % the step is 2730, giving k = 9 and q = 5.
        int k = 1;
        while ((st >> k) >= 9) ++k;
        const int64_t q = st >> k;
        // Rounded up, or a flat colour would come out one level darker. For q = 5 it is 2622, and
        // 255 * 25 * 2622 >> 16 is 255; with 2621 it would be 254. As q is at most 8, the excess
        // is too small to push a channel past 255.
        const int64_t mul = (65536 + q * q - 1) / (q * q);
        // whole means the footprint lies inside the level, part that it touches it at all. Both
        // are needed because a footprint over the border still mixes in the background.
        const bool whole = X >= 0 && X < W() * 4096 - st && Y >= 0 && Y < H() * 4096 - st;
        const bool part = X >= 1 - st && X < W() * 4096 && Y >= 1 - st && Y < H() * 4096;
        if (!part) return colors.background;
        // The last unit covered is X + st - 1. The step is below 4096 when enlarging, so a
        // footprint meets at most two pixels per axis.
        const int64_t x0 = pixelOf(X), x1 = pixelOf(X + st - 1), y0 = pixelOf(Y), y1 = pixelOf(Y + st - 1);
        if (whole && x0 == x1 && y0 == y1) return fetch(x0, y0);
        // The part of the footprint left of the pixel border, in units of 1 << k. At 200 % with X
        // = 3072, the border at 4096 is 1024 away, so wx is 4 of 8 and both columns count half.
        // With no border inside, the first pixel takes the full q.
        const int64_t wx = x0 != x1 ? (x1 * 4096 - X) / (int64_t(1) << k) : q;
        const int64_t wy = y0 != y1 ? (y1 * 4096 - Y) / (int64_t(1) << k) : q;
        const uint32_t p[4] = {fetch(x0, y0), fetch(x1, y0), fetch(x0, y1), fetch(x1, y1)};
        const int64_t w[4] = {wx * wy, (q - wx) * wy, wx * (q - wy), (q - wx) * (q - wy)};
        return weighted(p, w, mul, 16);
    }
};

// expect is both checked against the resampler chosen and used to pick the naive function. The
// 100% and 25% rows share a hash because makeView gives them the same level at one view pixel per
// level pixel.
struct SCase {
    const char* name;
    int32_t scale;
    float degree;
    bool flip, checker;
    eViewResampler expect;
    uint64_t golden;
};

// Reviewed once: each hash is of bytes that equal the naive form's.
const SCase kCases[] = {
    {"100%", 36000, 0, false, false, eViewResampler::Simple, 0x9adf52cfb4b3b2f6ull},
    {"200%", 72000, 0, false, false, eViewResampler::Simple, 0x65bafd5dae88c6eaull},
    {"200% 30deg", 72000, 30, false, false, eViewResampler::Enlarge, 0xb386860db6ab9ccdull},
    {"800% 30deg", 288000, 30, false, false, eViewResampler::Enlarge, 0xee92ad3d5e64c0e3ull},
    {"800% 30deg checker", 288000, 30, false, true, eViewResampler::Enlarge, 0xad133287ce347d46ull},
    {"800% 30deg mirrored", 288000, 30, true, false, eViewResampler::Enlarge, 0xa9ffcdf93044035eull},
    {"150% 10deg", 54000, 10, false, true, eViewResampler::Enlarge, 0xc41d229cafc26d94ull},
    {"25%", 9000, 0, false, false, eViewResampler::Simple, 0x9adf52cfb4b3b2f6ull},
    {"25% checker", 9000, 0, false, true, eViewResampler::Simple, 0xb9aa8511f0bc276full},
    {"33%", 12000, 0, false, false, eViewResampler::Reduce, 0x915fb41ab738af49ull},
    {"33% 30deg checker", 12000, 30, false, true, eViewResampler::Reduce, 0x4fd26f0e5f0f69caull},
    {"75% 200deg mirrored", 27000, 200, true, false, eViewResampler::Reduce, 0x4ebcb07ead194b8cull},
    {"3.125% 45deg", 1125, 45, false, true, eViewResampler::Reduce, 0x9d1b7cd022ca6e45ull},
};

} // namespace

TEST(ViewResample, EveryPathEqualsTheNaiveFormAndItsReviewedHash) {
    TMTC level(97, 61);
    paintLevel(level);
    for (const SCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const TViewGeom g = makeView(c.scale, c.degree, c.flip, level.FPSZ());
        ASSERT_EQ(chooseViewResampler(g, true, true), c.expect);
        TMTC dst(g.FViewportSize);
        // A filler colour, so that a pixel the resampler fails to write shows up as a difference.
        dst.PixelFill(0x12345678u);
        const SViewResampleJob job{g, level, dst, c.checker};
        ASSERT_TRUE(StretchZoomRot(job, sBox{0, 0, 160, 120}, true, true));
        const SNaive naive{g, level, c.checker};
        int32_t bad = 0;
        for (int32_t y = 0; y < 120; ++y)
            for (int32_t x = 0; x < 160; ++x) {
                uint32_t want = 0;
                switch (c.expect) {
                case eViewResampler::Simple:
                    want = naive.simple(x, y);
                    break;
                case eViewResampler::Enlarge:
                    want = naive.enlarge(x, y);
                    break;
                case eViewResampler::Reduce:
                    want = naive.reduce(x, y);
                    break;
                }
                // bad counts all the differences, but no more than the first five are printed.
                if (dst.getColor(x, y) != want && bad++ < 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << dst.getColor(x, y)
                                  << " want " << want;
            }
        EXPECT_EQ(bad, 0);
        // The hash also catches a change that alters the resampler and the naive form alike.
        EXPECT_EQ(hashImage(dst, g.FViewportSize), c.golden);
    }
}

TEST(ViewResample, AtFullSizeEveryDocumentPixelIsShownUnchanged) {
    // A viewport larger than the document: the whole level 0 appears, each
    // pixel once, alpha included, and the rest is the background.
    TMTC level(97, 61);
    paintLevel(level);
    const TViewGeom g = makeView(36000, 0, false, level.FPSZ());
    TMTC dst(g.FViewportSize);
    // The checkerboard is left off here; blending over it would replace the level's alpha.
    ASSERT_TRUE(StretchZoomRot(SViewResampleJob{g, level, dst}, sBox{0, 0, 160, 120}, true, true));
    const sPos o = g.PaperPos2ViewPosInt(sPos{0, 0}, 0);
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 160; ++x) {
            const int32_t px = x - o.x, py = y - o.y;
            const bool in = px >= 0 && py >= 0 && px < 97 && py < 61;
            ASSERT_EQ(dst.getColor(x, y), in ? level.getColor(px, py) : 0x00CCCCCCu) << x << ", " << y;
        }
}

TEST(ViewResample, AFlatPictureShowsItsOwnColourAtEveryEnlargingZoom) {
    // The footprint's weights, whatever their sum, give back a colour that
    // covers it all: no zoom shows the canvas a level darker.
    TMTC level(64, 48);
    level.PixelFill(0xFFD5E840u);
    for (int32_t scale : {40000, 48000, 54000, 60000, 72000, 90000, 108000, 144000, 180000, 288000})
        for (float degree : {0.0f, 10.0f, 30.0f}) {
            const TViewGeom g = makeView(scale, degree, false, level.FPSZ());
            // Some of these zooms use nearest-pixel when unturned, 200 % for one, and have no
            // weights to test.
            if (chooseViewResampler(g, true, true) != eViewResampler::Enlarge) continue;
            TMTC dst(g.FViewportSize);
            ASSERT_TRUE(StretchZoomRot(SViewResampleJob{g, level, dst}, sBox{0, 0, 160, 120}, true, true));
            // A point well inside the picture, away from its edges.
            const sPos c = g.PaperPos2ViewPosInt(sPos{32, 24}, 0);
            // A 9 x 9 patch around the document's middle, where no footprint reaches the
            // background. The comparison leaves the alpha byte out.
            for (int32_t y = c.y - 4; y <= c.y + 4; ++y)
                for (int32_t x = c.x - 4; x <= c.x + 4; ++x)
                    ASSERT_EQ(dst.getColor(x, y) & 0xFFFFFFu, 0xD5E840u)
                        << scale << " " << degree << " " << x << ", " << y;
        }
}

TEST(ViewResample, TwiceAsLargeShowsCrispBlocksAndTheCheckerboardFollowsTheDocument) {
    TMTC level(40, 30);
    level.PixelFill(0x00000000u); // fully transparent
    level.pixelAt(5, 6)->all = 0xFF102030u;
    const TViewGeom g = makeView(72000, 0, false, level.FPSZ());
    TMTC dst(g.FViewportSize);
    ASSERT_TRUE(StretchZoomRot(SViewResampleJob{g, level, dst, true}, sBox{0, 0, 160, 120}, true, true));
    const sPos o = g.PaperPos2ViewPosInt(sPos{0, 0}, 0);
    for (int32_t y = 0; y < 60; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            const int32_t px = x / 2, py = y / 2;
            // A square of 8 document pixels is 16 view pixels wide here. The opaque pixel loses
            // its alpha byte because blending keeps that of the square beneath, which is 0.
            const uint32_t want =
                px == 5 && py == 6 ? 0x00102030u : (((px / 8) + (py / 8)) % 2 ? 0x00E0E0E0u : 0x00C8C8C8u);
            ASSERT_EQ(dst.getColor(o.x + x, o.y + y), want) << x << ", " << y;
        }
}

TEST(ViewResample, AScrolledCacheEqualsAFreshResample) {
    TMTC level(97, 61);
    paintLevel(level);
    struct Shift {
        int32_t dx, dy;
    };
    // Besides small moves on one or both axes, 200 exceeds the viewport's width, so nothing can be
    // reused, and a zero move must leave the picture as it was.
    for (bool flip : {false, true})
        for (const Shift s : {Shift{7, 0}, Shift{-13, 5}, Shift{0, -9}, Shift{200, 3}, Shift{0, 0}}) {
            SCOPED_TRACE(testing::Message() << s.dx << ", " << s.dy << (flip ? " mirrored" : ""));
            TViewGeom g = makeView(27000, 30, flip, level.FPSZ());
            TViewCache cache;
            ASSERT_TRUE(cache.ensureSize(g.FViewportSize));
            const sBox all{0, 0, 160, 120};
            ASSERT_TRUE(cache.resample(SViewResampleJob{g, level, cache.paperView()}, all, true, true));
            // The centre moves before the strips are filled, so they are resampled for the new
            // view and have to join the moved pixels without a seam, even turned by 30 degrees.
            g.shiftCenter(s.dx, s.dy);
            sBox strips[2];
            const int32_t n = cache.scroll(g.FViewportSize, s.dx, s.dy, strips);
            for (int32_t k = 0; k < n; ++k)
                cache.resample(SViewResampleJob{g, level, cache.paperView()}, strips[k], true, true);
            TMTC fresh(g.FViewportSize);
            ASSERT_TRUE(StretchZoomRot(SViewResampleJob{g, level, fresh}, all, true, true));
            for (int32_t y = 0; y < 120; ++y)
                for (int32_t x = 0; x < 160; ++x)
                    ASSERT_EQ(cache.paperView().getColor(x, y), fresh.getColor(x, y)) << x << ", " << y;
        }
}

TEST(ViewResample, NothingIsDrawnFromAnEmptyLevelOrIntoAnEmptyBox) {
    TMTC level(97, 61);
    paintLevel(level);
    const TViewGeom g = makeView(36000, 0, false, level.FPSZ());
    TMTC dst(g.FViewportSize);
    TMTC empty;
    EXPECT_FALSE(StretchZoomRot(SViewResampleJob{g, empty, dst}, sBox{0, 0, 160, 120}, true, true));
    // This box has a size but starts at 170, beyond the viewport's 160 columns, so nothing of it
    // remains to draw.
    EXPECT_FALSE(StretchZoomRot(SViewResampleJob{g, level, dst}, sBox{170, 0, 10, 10}, true, true));
    EXPECT_FALSE(StretchZoomRot(SViewResampleJob{g, level, dst}, sBox{0, 0, 0, 10}, true, true));
}

// A view large enough to be shared out over the pool resamples on eight
// threads to the naive form's bytes, as on one: turned nearest-pixel (a
// drag), enlarged and reduced, mirrored and over the checkerboard.
TEST(ViewResample, ALargeViewGivesTheNaiveBytesOnOneAndEightThreads) {
    TMTC level(301, 203);
    paintLevel(level);
    struct SLarge {
        const char* name;
        int32_t scale;
        float degree;
        // smooth goes to the resampler as its first flag. Off, it selects nearest-pixel even for a
        // turned view, which with smoothing would be enlarged or reduced.
        bool flip, checker, smooth;
        eViewResampler path;
    };
    const SLarge cases[] = {
        {"100% 30deg checker, nearest", 36000, 30, false, true, false, eViewResampler::Simple},
        {"150% 200deg mirrored, nearest", 54000, 200, true, false, false, eViewResampler::Simple},
        {"200% 30deg checker", 72000, 30, false, true, true, eViewResampler::Enlarge},
        {"75% 10deg checker", 27000, 10, false, true, true, eViewResampler::Reduce},
    };
    const sSize viewport{480, 320};
    for (const SLarge& c : cases)
        for (int32_t threads : {1, 8}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            // Stays in scope for the rest of the loop body, so the resampling below runs under
            // this thread count.
            CPixelThreadsScope use(threads);
            const int32_t i = imageIndexOfScale(c.scale);
            // The same scaling as in makeView, written out because this view needs its own, larger
            // viewport.
            const TViewGeom g = makeTestView(c.scale, c.degree, c.flip,
                                             sSize{level.m_dwWidth << i, level.m_dwHeight << i}, viewport);
            ASSERT_EQ(chooseViewResampler(g, c.smooth, true), c.path);
            TMTC dst(viewport);
            dst.PixelFill(0x12345678u);
            const SViewResampleJob job{g, level, dst, c.checker};
            ASSERT_TRUE(StretchZoomRot(job, sBox{0, 0, viewport.x, viewport.y}, c.smooth, true));
            const SNaive naive{g, level, c.checker};
            int32_t bad = 0;
            for (int32_t y = 0; y < viewport.y; ++y)
                for (int32_t x = 0; x < viewport.x; ++x) {
                    const uint32_t want = c.path == eViewResampler::Simple    ? naive.simple(x, y)
                                          : c.path == eViewResampler::Enlarge ? naive.enlarge(x, y)
                                                                              : naive.reduce(x, y);
                    if (dst.getColor(x, y) != want && bad++ < 5)
                        ADD_FAILURE() << "(" << x << ", " << y << ") " << std::hex << dst.getColor(x, y)
                                      << " want " << want;
                }
            EXPECT_EQ(bad, 0);
        }
}
