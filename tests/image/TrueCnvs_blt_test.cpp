// TMTC copies into the image, blits out of it and the exchange with 8-bit
// channels, each against a per-pixel walk of the clipped copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/TrueCnvs_testImages.h"

using namespace tctest;

namespace {

// Destination 6 x 8 and source 7 x 5, the sizes the clip cases are made for.
constexpr int32_t DW = 6, DH = 8, SW = 7, SH = 5;

// dstPix and srcPix are the plain models of dst and src. The expected results are computed from
// the models, so a test that edits srcPix must load src again.
struct TMTCBlt : ::testing::Test {
    TMTC dst, src;
    Pix dstPix, srcPix;
    void SetUp() override {
        dstPix = randomPix(DW, DH, 21);
        srcPix = randomPix(SW, SH, 22);
        load(dst, dstPix);
        load(src, srcPix);
    }
    // Needed before each further call, because a blit leaves its result in dst while the
    // expectation starts from dstPix.
    void resetDst() { load(dst, dstPix); }
    // The expected destination after applying fn(dst pixel, src pixel) over
    // the clipped copy; any tells whether a pixel was touched.
    template <class Fn> Pix expect(const sPos& pos, const sBox& box, bool& any, Fn fn) const {
        // pos is a place in the destination and box an area of the source. With pos (2, 3) and box
        // (1, 0, 4, 5), source pixel (1, 0) lands on (2, 3). Pixels outside the clipped copy keep
        // their value from dstPix.
        Pix want = dstPix;
        any = refCopyWalk(DW, DH, SW, SH, pos, box, [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
            want.at(dx, dy) = fn(want.at(dx, dy), srcPix.at(sx, sy));
        });
        return want;
    }
};

// The source replaces the whole pixel, alpha included, whatever was there.
uint32_t copyOf(uint32_t, uint32_t s) {
    return s;
}

} // namespace

// ======================================================================
// Copies into the image

TEST_F(TMTCBlt, CopyAreaCopiesTheClippedBox) {
    for (const ClipCase& c : clipCases()) {
        SCOPED_TRACE(c.name);
        bool any;
        const Pix want = expect(c.pos, c.box, any, copyOf);
        resetDst();
        // The return value tells whether clipping left anything to copy, so a box that falls
        // wholly outside gives false.
        EXPECT_EQ(dst.copyArea(src, c.pos, c.box), any);
        EXPECT_EQ(firstDiff(snapshot(dst), want), "");
        // The whole-source form is the box (0, 0, SW, SH).
        bool anyWhole;
        const Pix wantWhole = expect(c.pos, {0, 0, SW, SH}, anyWhole, copyOf);
        resetDst();
        EXPECT_EQ(dst.copyArea(c.pos.x, c.pos.y, src), anyWhole);
        EXPECT_EQ(firstDiff(snapshot(dst), wantWhole), "");
    }
}

TEST_F(TMTCBlt, CopyAreaWithinOneImageMovesPixels) {
    // Source and destination overlap under these shifts, so a copy that runs in the wrong
    // direction would read pixels it has already written. The diagonal shifts also push part of
    // the box over the edge.
    const sPos shifts[] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}, {2, 3}, {-2, -3}, {3, -2}, {0, 0}};
    for (const sPos& s : shifts) {
        SCOPED_TRACE(std::to_string(s.x) + "," + std::to_string(s.y));
        resetDst();
        const sBox box{1, 1, 4, 6};
        const sPos pos{box.x + s.x, box.y + s.y};
        Pix want = dstPix;
        refCopyWalk(DW, DH, DW, DH, pos, box, [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
            // Reads from dstPix and not from want, so that pixels already moved do not feed later
            // ones.
            want.at(dx, dy) = dstPix.at(sx, sy);
        });
        EXPECT_TRUE(dst.copyArea(dst, pos, box));
        EXPECT_EQ(firstDiff(snapshot(dst), want), "");
    }
}

TEST_F(TMTCBlt, CopyAreaNCCopiesWithoutClipping) {
    bool any;
    Pix want = expect({2, 3}, {1, 0, 4, 5}, any, copyOf);
    // The caller must know that the box fits. This one touches the limits: it fills destination
    // columns 2 to 5 and rows 3 to 7 of 6 by 8, and uses all five source rows.
    dst.copyAreaNC(src, {2, 3}, {1, 0, 4, 5});
    EXPECT_EQ(firstDiff(snapshot(dst), want), "");

    // The short form copies to the box's own place.
    resetDst();
    want = expect({1, 2}, {1, 2, 5, 3}, any, copyOf);
    dst.copyAreaNC(src, {1, 2, 5, 3});
    EXPECT_EQ(firstDiff(snapshot(dst), want), "");
}

TEST_F(TMTCBlt, CopyAreaFromAChannelGivesOpaqueGreyOrNothing) {
    TChannel ch;
    Bytes bytes = randomBytes(SW, SH, 23);
    // Plants the values on both sides of the zero rule, and the largest one, in the first row,
    // where the literal checks at the end look for them.
    bytes.at(0, 0) = 0;
    bytes.at(1, 0) = 1;
    bytes.at(2, 0) = 255;
    load(ch, bytes);
    for (const ClipCase& c : clipCases()) {
        SCOPED_TRACE(c.name);
        Pix want = dstPix;
        const bool any =
            refCopyWalk(DW, DH, SW, SH, c.pos, c.box, [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
                const uint32_t v = bytes.at(sx, sy);
                // Byte 0 clears the pixel entirely, alpha included, instead of giving opaque
                // black. Any other byte gives an opaque grey, so 1 becomes 0xFF010101. The old
                // destination has no influence.
                want.at(dx, dy) = v == 0 ? 0u : (0xFF000000u | v << 16 | v << 8 | v);
            });
        resetDst();
        EXPECT_EQ(dst.copyArea(ch, c.pos, c.box), any);
        EXPECT_EQ(firstDiff(snapshot(dst), want), "");
    }
    resetDst();
    ASSERT_TRUE(dst.copyArea(ch, {0, 0}, {0, 0, 3, 1}));
    EXPECT_EQ(dst.getColor(0, 0), 0u);
    EXPECT_EQ(dst.getColor(1, 0), 0xFF010101u);
    EXPECT_EQ(dst.getColor(2, 0), 0xFFFFFFFFu);
}

TEST_F(TMTCBlt, CopyAreaFromAChannelThroughAPutUsesTheByteAsAlpha) {
    TChannel ch;
    const Bytes bytes = randomBytes(SW, SH, 24);
    load(ch, bytes);
    for (const NamedPut& put : puts()) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(put.name) + " " + c.name);
            Pix want = dstPix;
            const bool any = refCopyWalk(
                DW, DH, SW, SH, c.pos, c.box, [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
                    // The colour stays fixed and the channel's byte is the put's parameter. A byte
                    // of 0 is handed to the put as well, so its result for 0 counts.
                    want.at(dx, dy) = applyPut(put.fn, want.at(dx, dy), 0xB0123456u, bytes.at(sx, sy));
                });
            resetDst();
            EXPECT_EQ(dst.copyArea(ch, c.pos, c.box, 0xB0123456u, put.fn.pixel), any);
            EXPECT_EQ(firstDiff(snapshot(dst), want), "");
        }
    }
}

TEST(TMTCBltKey, KeyMatchesOnColourAlone) {
    TMTC src(4, 1), dst(4, 1);
    // The first two pixels share the key's colour and differ in alpha, the third misses it by one
    // in the lowest byte, and the last is unrelated.
    src.pixelAt(0, 0)->all = 0x00FF00FFu;
    src.pixelAt(1, 0)->all = 0x80FF00FFu;
    src.pixelAt(2, 0)->all = 0xFFFF00FEu;
    src.pixelAt(3, 0)->all = 0x12345678u;
    dst.fillAll(0x11223344u);
    ASSERT_TRUE(dst.bltWithKey(src, 0, 0, 0x00FF00FFu, 255));
    EXPECT_EQ(dst.getColor(0, 0), 0x11223344u);
    EXPECT_EQ(dst.getColor(1, 0), 0x11223344u);
    // Alpha 255 brings the source colour in full, but the destination keeps its own alpha of 0x11.
    EXPECT_EQ(dst.getColor(2, 0), 0x11FF00FEu);
    EXPECT_EQ(dst.getColor(3, 0), 0x11345678u);
}

TEST_F(TMTCBlt, BltWithKeyBlendsEveryOtherPixel) {
    // Make some source pixels match the key in colour.
    const uint32_t key = srcPix.at(3, 2) | 0xFF000000u;
    srcPix.at(0, 0) = (key & 0x00FFFFFFu) | 0x10000000u;
    // The model was changed, so the image has to follow it, or expect would compute from other
    // pixels than the blit reads.
    load(src, srcPix);
    for (uint32_t alpha : {0u, 90u, 255u}) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(c.name) + " alpha " + std::to_string(alpha));
            bool any;
            const Pix want = expect(c.pos, {0, 0, SW, SH}, any, [&](uint32_t d, uint32_t s) {
                return ((s ^ key) & 0x00FFFFFFu) == 0 ? d : applyPut(pixelPutAlpha, d, s, alpha);
            });
            resetDst();
            // Alpha 0 still returns whether the clipped box had pixels, unlike bltEx, which
            // returns false for it.
            EXPECT_EQ(dst.bltWithKey(src, c.pos, key, alpha), any);
            EXPECT_EQ(firstDiff(snapshot(dst), want), "");
        }
    }
}

TEST_F(TMTCBlt, ClipByAlphaChannelScalesAlphas) {
    TChannel ch;
    const Bytes bytes = randomBytes(SW, SH, 25);
    load(ch, bytes);
    for (bool invert : {false, true}) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(c.name) + (invert ? " inverted" : ""));
            Pix want = dstPix;
            const bool any = refCopyWalk(
                DW, DH, SW, SH, c.pos, c.box, [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
                    const uint32_t m = bytes.at(sx, sy), d = want.at(dx, dy);
                    // Both forms round down. Alpha 200 under mask 128 gives 100, and inverted
                    // gives 99, so the two need not add up to the old alpha.
                    const uint32_t a = invert ? (255 - m) * byteOf(d, 3) / 255 : byteOf(d, 3) * m / 255;
                    want.at(dx, dy) = withByte(d, 3, a);
                });
            resetDst();
            EXPECT_EQ(dst.clipByAlphaChannel(ch, c.pos, c.box, invert), any);
            EXPECT_EQ(firstDiff(snapshot(dst), want), "");
        }
    }
}

// ======================================================================
// Blits out of the image

TEST_F(TMTCBlt, BltExCopiesBlendsOrDoesNothing) {
    // 0 and 255 are the special cases, 1 and 254 their nearest neighbours on the blending path.
    for (uint32_t alpha : {0u, 1u, 100u, 254u, 255u}) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(c.name) + " alpha " + std::to_string(alpha));
            bool any;
            const Pix want = expect(c.pos, c.box, any, [&](uint32_t d, uint32_t s) {
                // At 255 the pixel is copied whole, so the source's alpha arrives too. At 254 it
                // goes through pixelPutAlpha like any other opacity.
                if (alpha == 255) return s; // alpha included
                return applyPut(pixelPutAlpha, d, s, alpha);
            });
            resetDst();
            // With alpha 0 the call returns false even if the box overlaps the destination, and
            // dst must still equal dstPix.
            EXPECT_EQ(src.bltEx(dst, c.pos, c.box, alpha), any && alpha != 0);
            EXPECT_EQ(firstDiff(snapshot(dst), alpha == 0 ? dstPix : want), "");

            const Pix wantWhole = expect(c.pos, {0, 0, SW, SH}, any, [&](uint32_t d, uint32_t s) {
                return alpha == 255 ? s : applyPut(pixelPutAlpha, d, s, alpha);
            });
            resetDst();
            src.bltEx(dst, c.pos.x, c.pos.y, alpha);
            EXPECT_EQ(firstDiff(snapshot(dst), alpha == 0 ? dstPix : wantWhole), "");
        }
    }
}

TEST_F(TMTCBlt, BltPartEx2PutsEachPixelWithTheParameter) {
    for (const NamedPut& put : puts()) {
        for (uint32_t param : {1u, 128u, 255u}) {
            for (const ClipCase& c : clipCases()) {
                SCOPED_TRACE(std::string(put.name) + " " + c.name + " param " + std::to_string(param));
                bool any;
                const Pix want = expect(
                    c.pos, c.box, any, [&](uint32_t d, uint32_t s) { return applyPut(put.fn, d, s, param); });
                resetDst();
                EXPECT_EQ(src.bltPartEx2(dst, c.pos, c.box, param, put.fn), any);
                EXPECT_EQ(firstDiff(snapshot(dst), want), "");
                resetDst();
                // The form with single numbers takes the source box first and the destination
                // place after it, the reverse of the form above.
                EXPECT_EQ(
                    src.bltPartEx2(dst, c.box.x, c.box.y, c.box.w, c.box.h, c.pos.x, c.pos.y, param, put.fn),
                    any);
                EXPECT_EQ(firstDiff(snapshot(dst), want), "");
            }
            // Unclipped, for a box known to fit.
            bool any;
            // The box reaches the last source row but stays inside both images: source columns 2
            // to 5 and rows 1 to 4, destination columns 1 to 4 and rows 2 to 5.
            const Pix want = expect({1, 2}, {2, 1, 4, 4}, any,
                                    [&](uint32_t d, uint32_t s) { return applyPut(put.fn, d, s, param); });
            resetDst();
            src.bltPartEx2NC(dst, {1, 2}, {2, 1, 4, 4}, param, put.fn);
            EXPECT_EQ(firstDiff(snapshot(dst), want), "");
        }
        // Parameter 0 never reaches the put, whatever the put would do with it.
        resetDst();
        // The list of puts may hold ones that write even for parameter 0, so the early return is
        // checked for each put, in the clipped and the unclipped form.
        EXPECT_FALSE(src.bltPartEx2(dst, {0, 0}, {0, 0, SW, SH}, 0, put.fn));
        src.bltPartEx2NC(dst, {0, 0}, {0, 0, 4, 4}, 0, put.fn);
        EXPECT_EQ(snapshot(dst), dstPix);
    }
}

// The inline paths stand in for the routines; over every parameter and
// every source alpha they must give the routines' bytes.
TEST(TMTCBltPaths, InlinePutsGiveTheBytesOfTheirRoutines) {
    TMTC src(256, 4), dst(256, 4);
    Pix s = randomPix(256, 4, 31), d = randomPix(256, 4, 32);
    // The column number becomes the source alpha, so one blit covers all 256 alphas, each with
    // four random colours.
    for (int32_t x = 0; x < 256; ++x)
        for (int32_t y = 0; y < 4; ++y) s.at(x, y) = withByte(s.at(x, y), 3, x);
    load(src, s);
    for (const SPixelOp& put :
         {opPixelPutAlpha, getLayerParam(LM_STD)->fnBlt, opPixelPutColorAlpha, opStorePixel32}) {
        // Runs a little beyond 255, to 259, so the inline paths must agree with the routines for
        // parameters that do not fit a byte too.
        for (uint32_t param = 0; param < 260; ++param) {
            // Reloaded for each parameter, as the unclipped blit overwrites every pixel of dst.
            load(dst, d);
            src.bltPartEx2NC(dst, {0, 0}, {0, 0, 256, 4}, param, put);
            const Pix got = snapshot(dst);
            for (int32_t y = 0; y < 4; ++y)
                for (int32_t x = 0; x < 256; ++x) {
                    // Parameter 0 does not reach the put, so the expected pixel is the old one and
                    // not what the routine would return.
                    const uint32_t want =
                        param == 0 ? d.at(x, y) : applyPut(put, d.at(x, y), s.at(x, y), param);
                    ASSERT_EQ(hex(got.at(x, y)), hex(want)) << "param " << param << " x " << x;
                }
        }
    }
}

TEST_F(TMTCBlt, BltToExScalesTheOpacityBySourceAlpha) {
    for (const NamedPut& put : puts()) {
        for (uint32_t opacity : {0u, 128u, 255u}) {
            for (const ClipCase& c : clipCases()) {
                SCOPED_TRACE(std::string(put.name) + " " + c.name + " opacity " + std::to_string(opacity));
                bool any;
                const Pix want = expect(c.pos, c.box, any, [&](uint32_t d, uint32_t s) {
                    // The product is divided by 255 and rounded down: source alpha 100 at opacity
                    // 128 gives 50. A result of 0 still goes to the put.
                    return applyPut(put.fn, d, s, byteOf(s, 3) * opacity / 255);
                });
                resetDst();
                // An opacity of 0 is not turned away here. The return value depends on the
                // clipping alone, and the put runs with 0.
                EXPECT_EQ(src.bltToEx(dst, c.pos, c.box, opacity, put.fn), any);
                EXPECT_EQ(firstDiff(snapshot(dst), want), "");
            }
        }
    }
}

TEST_F(TMTCBlt, BlendToExPutsEachPixelWithTheParameter) {
    for (const NamedPut& put : puts()) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(put.name) + " " + c.name);
            bool any;
            const Pix want =
                expect(c.pos, c.box, any, [&](uint32_t d, uint32_t s) { return applyPut(put.fn, d, s, 77); });
            resetDst();
            EXPECT_EQ(src.blendToEx(dst, c.pos, c.box, 77, put.fn), any);
            EXPECT_EQ(firstDiff(snapshot(dst), want), "");
        }
        resetDst();
        // A parameter of 0 makes the call return false and leave dst alone, though the box lies
        // well inside it.
        EXPECT_FALSE(src.blendToEx(dst, {0, 0}, {0, 0, SW, SH}, 0, put.fn));
        EXPECT_EQ(snapshot(dst), dstPix);
    }
}

namespace {

// A row kernel that writes, into each destination pixel, the source pixel
// xor-ed with the parameter and the pixel's place in the row.
void xorRowKernel(sBGRA* d, const sBGRA* s, int32_t count, uint32_t param) {
    // The place goes into the top byte, which the test's parameter 0x00ABCDEF leaves alone. A row
    // that starts at the wrong pixel therefore shows up in the alphas.
    for (int32_t i = 0; i < count; ++i) d[i].all = s[i].all ^ param ^ (uint32_t(i) << 24);
}

} // namespace

TEST_F(TMTCBlt, BltPartExRunsTheRowKernelOverEachClippedRow) {
    for (const ClipCase& c : clipCases()) {
        SCOPED_TRACE(c.name);
        // The row starts where the clipped box starts, so a pixel's place in
        // the row is its distance from the clipped left edge.
        sPos p = c.pos;
        sBox b = c.box;
        // clipBltRect changes the position and the box it is given, so it works on copies. The
        // originals are still needed for expect and for the call under test.
        const bool clips = clipBltRect({DW, DH}, {SW, SH}, p, b);
        bool any;
        // The function returns the old pixel, so want is simply dstPix. The call is made for any,
        // which is compared below with the answer of clipBltRect.
        const Pix want = expect(c.pos, c.box, any, [](uint32_t d, uint32_t) { return d; });
        Pix wantRows = want;
        if (clips) {
            for (int32_t j = 0; j < b.h; ++j)
                for (int32_t i = 0; i < b.w; ++i)
                    wantRows.at(p.x + i, p.y + j) =
                        srcPix.at(b.x + i, b.y + j) ^ 0x00ABCDEFu ^ (uint32_t(i) << 24);
        }
        EXPECT_EQ(clips, any);
        resetDst();
        EXPECT_EQ(src.bltPartEx(dst, c.box.x, c.box.y, c.box.w, c.box.h, c.pos.x, c.pos.y, 0x00ABCDEFu,
                                xorRowKernel),
                  any);
        EXPECT_EQ(firstDiff(snapshot(dst), wantRows), "");
    }
    resetDst();
    // With parameter 0 the kernel would still write the source pixels, so an unchanged dst proves
    // that it was not run.
    EXPECT_FALSE(src.bltPartEx(dst, 0, 0, SW, SH, 0, 0, 0, xorRowKernel));
    EXPECT_EQ(snapshot(dst), dstPix);
}

TEST_F(TMTCBlt, MulAddSubBlitsUseTheirTablePuts) {
    // part and whole are the two forms of one blit, held as member pointers so that the loop can
    // call them on src. The opacity comes before the box in one and after the coordinates in the
    // other.
    struct Case {
        const char* name;
        bool (TMTC::*part)(TMTC&, const sPos&, uint32_t, const sBox&) const;
        bool (TMTC::*whole)(TMTC&, int32_t, int32_t, uint32_t) const;
        fptrPixelPut4core put;
    };
    const Case cases[] = {
        {"Mul", &TMTC::BltMulPart, &TMTC::BltMul, putMulTable},
        {"Add", &TMTC::BltAddPart, &TMTC::BltAdd, putAddTable},
        {"Sub", &TMTC::BltSubPart, &TMTC::BltSub, putSubTable},
    };
    for (const Case& k : cases) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(k.name) + " " + c.name);
            bool any;
            Pix want =
                expect(c.pos, c.box, any, [&](uint32_t d, uint32_t s) { return applyPut(k.put, d, s, 150); });
            resetDst();
            EXPECT_EQ((src.*k.part)(dst, c.pos, 150, c.box), any);
            EXPECT_EQ(firstDiff(snapshot(dst), want), "");
            // The whole form has to behave like the box (0, 0, SW, SH), clipped in the same way.
            want = expect(c.pos, {0, 0, SW, SH}, any,
                          [&](uint32_t d, uint32_t s) { return applyPut(k.put, d, s, 150); });
            resetDst();
            EXPECT_EQ((src.*k.whole)(dst, c.pos.x, c.pos.y, 150), any);
            EXPECT_EQ(firstDiff(snapshot(dst), want), "");
        }
    }
}

TEST_F(TMTCBlt, Qs11BltCopiesOrStepsThroughTheSignedTable) {
    // 255 and 300 both take the copying path, so values above 255 are part of the rule. 254 is the
    // last to go through the table.
    for (uint32_t alpha : {0u, 1u, 128u, 254u, 255u, 300u}) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(c.name) + " alpha " + std::to_string(alpha));
            bool any;
            const auto rule = [&](uint32_t d, uint32_t s) {
                // A copy brings the source's alpha along. Below 255 pixelPutSignedTable works on a
                // local pixel that starts as the old destination.
                if (alpha >= 255) return s;
                sBGRA p;
                p.all = d;
                pixelPutSignedTable(&p, s, alpha);
                return p.all;
            };
            Pix want = expect(c.pos, c.box, any, rule);
            resetDst();
            // Alpha 0 returns false and leaves dst as it was, so the table's result for 0 is not
            // used as the expectation.
            EXPECT_EQ(src.qs11_BltPart(dst, c.pos, alpha, c.box), any && alpha != 0);
            EXPECT_EQ(firstDiff(snapshot(dst), alpha == 0 ? dstPix : want), "");
            want = expect(c.pos, {0, 0, SW, SH}, any, rule);
            resetDst();
            EXPECT_EQ(src.qs11_Blt(dst, c.pos.x, c.pos.y, alpha), any && alpha != 0);
            EXPECT_EQ(firstDiff(snapshot(dst), alpha == 0 ? dstPix : want), "");
        }
    }
}

// ======================================================================
// Into 8-bit channels

TEST_F(TMTCBlt, BltToChannelUnitesTheCoverages) {
    TChannel ch;
    const Bytes before = randomBytes(DW, DH, 26);
    for (TChannelType t : {ctBlue, ctGreen, ctRed, ctAlpha}) {
        for (const ClipCase& c : clipCases()) {
            SCOPED_TRACE(std::string(c.name) + " byte " + std::to_string(int(t)));
            Bytes want = before;
            const bool any = refCopyWalk(
                DW, DH, SW, SH, c.pos, c.box, [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
                    // The channel type's number doubles as the index of the byte taken from the
                    // source pixel.
                    const uint32_t cv = want.at(dx, dy), v = byteOf(srcPix.at(sx, sy), int(t));
                    // The union of two coverages: 128 with 128 gives 256 - 64 = 192. A source byte
                    // of 0 keeps the old value, 255 fills it, and the sum stays within a byte.
                    want.at(dx, dy) = static_cast<uint8_t>(cv + v - cv * v / 255);
                });
            load(ch, before);
            EXPECT_EQ(src.bltToChannel(ch, c.pos, t, c.box), any);
            EXPECT_EQ(snapshot(ch), want);
        }
    }
}

TEST_F(TMTCBlt, LuminanceIntoAChannel) {
    TChannel ch;
    const Bytes before = randomBytes(DW, DH, 27);
    // The three weights add up to 65536, so after the shift white gives exactly 255. Pure red
    // gives 76, as the fraction is dropped. The source's alpha plays no part.
    const auto luma = [](uint32_t p) {
        return static_cast<uint8_t>((19595u * byteOf(p, 2) + 38469u * byteOf(p, 1) + 7472u * byteOf(p, 0)) >>
                                    16);
    };
    for (const ClipCase& c : clipCases()) {
        SCOPED_TRACE(c.name);
        Bytes want = before;
        const bool any =
            refCopyWalk(DW, DH, SW, SH, c.pos, c.box, [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
                // The luminance replaces the channel's byte, where bltToChannel unites it with the
                // old one.
                want.at(dx, dy) = luma(srcPix.at(sx, sy));
            });
        load(ch, before);
        EXPECT_EQ(src.tcToChannelLuminance(ch, c.pos, c.box), any);
        EXPECT_EQ(snapshot(ch), want);
    }
    Bytes want = before;
    // The full form places the source at the origin and is clipped as well: the seventh source
    // column is lost on a channel six wide, and rows 5 to 7 keep their old bytes.
    refCopyWalk(DW, DH, SW, SH, {0, 0}, {0, 0, SW, SH}, [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
        want.at(dx, dy) = luma(srcPix.at(sx, sy));
    });
    load(ch, before);
    EXPECT_TRUE(src.tcToChannelLuminanceAll(ch));
    EXPECT_EQ(snapshot(ch), want);
}

TEST(TMTCBltEmpty, ImagesWithoutPixelsTakeNoPart) {
    // An image built without a size has no pixels. It stands in below as source and as
    // destination, and each call has to return false.
    TMTC empty, img(4, 4);
    TChannel ch(4, 4);
    img.fillAll(5);
    EXPECT_FALSE(img.copyArea(empty, {0, 0}, {0, 0, 4, 4}));
    EXPECT_FALSE(empty.copyArea(img, {0, 0}, {0, 0, 4, 4}));
    EXPECT_FALSE(empty.bltEx(img, 0, 0, 255));
    EXPECT_FALSE(img.bltPartEx2(empty, {0, 0}, {0, 0, 4, 4}, 255, storePixel32));
    EXPECT_FALSE(empty.bltToChannel(ch, {0, 0}, ctAlpha, {0, 0, 4, 4}));
    EXPECT_FALSE(empty.copyArea(ch, {0, 0}, {0, 0, 4, 4}));
    EXPECT_FALSE(img.mixWith(empty, {0, 0}, {0, 0, 4, 4}, 255, 255, storePixel32));
    // img was the destination of several of these calls, so it must still hold the fill value in
    // every pixel.
    EXPECT_EQ(snapshot(img), Pix(4, 4, 5));
}
