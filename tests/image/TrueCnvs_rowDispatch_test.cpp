// The TMTC blits that take an op run a layer mode's compositing and paint
// kernels a row at a time through the op's row function. Whatever the row,
// the bytes must be those of calling the kernel once a pixel: every mode's
// fnBlt, fnMix and fnPutA goes through every such blit and is held to a
// naive per-pixel walk, and blits within one image to the blit's own
// per-pixel path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/Numeric.h"
#include "image/TrueCnvs.h"
#include "image/TrueCnvs_testImages.h"
#include "image/layerModes.h"

using namespace tctest;

namespace {

// Wide enough for whole vector blocks and a ragged tail in each row.
constexpr int32_t DW = 71, DH = 13, SW = 67, SH = 9;

struct Kernel {
    std::string name;
    SPixelOp fn;
};

// Every mode's three kernels, and the plain puts that stand for some of them.
const std::vector<Kernel>& kernels() {
    static const std::vector<Kernel> all = [] {
        std::vector<Kernel> k;
        for (int32_t m = 0; m < LM_MAX_NUM; ++m) {
            const SLayerParam* row = getLayerParam(uint32_t(m));
            if (!row) continue;
            const std::string mode = std::string("mode ") + std::to_string(m);
            k.push_back({mode + " fnBlt", row->fnBlt});
            k.push_back({mode + " fnMix", row->fnMix});
            k.push_back({mode + " fnPutA", row->fnPutA});
        }
        k.push_back({"pixelPutAlpha", opPixelPutAlpha});
        k.push_back({"pixelPutColorAlphaSIMD", opPixelPutColorAlpha});
        return k;
    }();
    return all;
}

enum class Blit { BltToEx, BltPartEx2, BltPartEx2Xywh, BltPartEx2NC, BlendToEx };

struct BlitCase {
    const char* name;
    Blit blit;
    bool scaled; // the put gets div255(source alpha * opacity), else the opacity as it is
};

const BlitCase kBlits[] = {
    {"bltToEx", Blit::BltToEx, true},
    {"bltPartEx2", Blit::BltPartEx2, false},
    {"bltPartEx2 (x, y, w, h)", Blit::BltPartEx2Xywh, false},
    {"bltPartEx2NC", Blit::BltPartEx2NC, false},
    {"blendToEx", Blit::BlendToEx, false},
};

bool runBlit(Blit blit, const TMTC& src, TMTC& dst, const sPos& pos, const sBox& box, uint32_t opacity,
             const SPixelOp& put) {
    switch (blit) {
    case Blit::BltToEx:
        return src.bltToEx(dst, pos, box, opacity, put);
    case Blit::BltPartEx2:
        return src.bltPartEx2(dst, pos, box, opacity, put);
    case Blit::BltPartEx2Xywh:
        return src.bltPartEx2(dst, box.x, box.y, box.w, box.h, pos.x, pos.y, opacity, put);
    case Blit::BltPartEx2NC:
        src.bltPartEx2NC(dst, pos, box, opacity, put);
        return true;
    case Blit::BlendToEx:
        return src.blendToEx(dst, pos, box, opacity, put);
    }
    return false;
}

// Placements of the source box: inside, across every edge, and a single
// pixel. The unclipped blit only gets those that fit.
struct Placement {
    const char* name;
    sPos pos;
    sBox box;
    bool fits;
};

const Placement kPlacements[] = {
    {"whole source inside", {2, 3}, {0, 0, SW, SH}, true},
    {"part of the source", {0, 0}, {5, 2, 40, 6}, true},
    {"one pixel", {70, 12}, {66, 8, 1, 1}, true},
    {"across left and top", {-9, -3}, {0, 0, SW, SH}, false},
    {"across right and bottom", {30, 8}, {0, 0, SW, SH}, false},
    {"box past the source", {1, 1}, {-4, -2, SW + 9, SH + 5}, false},
};

const uint32_t kOpacities[] = {0, 1, 77, 128, 200, 254, 255, 256, 300};

// Random pixels whose first rows also carry every alpha 0..255.
Pix sourcePix() {
    Pix p = randomPix(SW, SH, 4101);
    for (int32_t i = 0; i < 256; ++i) {
        uint32_t& c = p.at(i % SW, i / SW);
        c = withByte(c, 3, uint32_t(i));
    }
    return p;
}

struct TMTCRowDispatch : ::testing::Test {
    TMTC src, dst;
    Pix srcPix = sourcePix();
    Pix dstPix = randomPix(DW, DH, 4102);
    void SetUp() override { load(src, srcPix); }

    // The kernel once a pixel over the clipped copy, at the opacity the blit
    // hands it.
    Pix expect(const Placement& pl, uint32_t opacity, bool scaled, const SPixelOp& put, bool& any) const {
        Pix want = dstPix;
        any =
            refCopyWalk(DW, DH, SW, SH, pl.pos, pl.box, [&](int32_t dx, int32_t dy, int32_t sx, int32_t sy) {
                const uint32_t s = srcPix.at(sx, sy);
                const uint32_t a = scaled ? div255(byteOf(s, 3) * opacity) : opacity;
                want.at(dx, dy) = applyPut(put, want.at(dx, dy), s, a);
            });
        return want;
    }
};

TEST_F(TMTCRowDispatch, LayerKernelsGiveThePerPixelBytesInEveryBlit) {
    for (const BlitCase& bc : kBlits) {
        for (const Kernel& put : kernels()) {
            for (const uint32_t opacity : kOpacities) {
                for (const Placement& pl : kPlacements) {
                    if (bc.blit == Blit::BltPartEx2NC && !pl.fits) continue;
                    SCOPED_TRACE(std::string(bc.name) + ", " + put.name + ", opacity " +
                                 std::to_string(opacity) + ", " + pl.name);
                    bool any = false;
                    Pix want = expect(pl, opacity, bc.scaled, put.fn, any);
                    // Only bltToEx runs its put at opacity 0.
                    if (opacity == 0 && bc.blit != Blit::BltToEx) {
                        want = dstPix;
                        any = bc.blit == Blit::BltPartEx2NC;
                    }
                    load(dst, dstPix);
                    EXPECT_EQ(runBlit(bc.blit, src, dst, pl.pos, pl.box, opacity, put.fn), any);
                    ASSERT_EQ(firstDiff(snapshot(dst), want), "");
                }
            }
        }
    }
}

// The kernel behind a bare pointer, whose row is the plain loop, so the blit
// keeps its own per-pixel path, row order and all.
thread_local fptrPixelPut4core tKernel = nullptr;
void throughPointer(sBGRA* d, uint32_t c, uint32_t a) {
    tKernel(d, c, a);
}

// Within one image, rows of the source and target overlap and the row
// functions may not stand in; the blit must still give the bytes of its
// per-pixel path, which reads pixels it has already written.
TEST_F(TMTCRowDispatch, BlitWithinOneImageKeepsThePerPixelBytes) {
    const sPos shifts[] = {{1, 0}, {-1, 0}, {5, 1}, {-3, -1}, {0, 2}, {0, 0}};
    ASSERT_EQ(SPixelOp{throughPointer}.row, &pixelLoopRow);
    const sBox box{4, 2, 50, 5};
    TMTC got, want;
    for (const BlitCase& bc : kBlits) {
        for (const Kernel& put : kernels()) {
            for (const uint32_t opacity : {77u, 255u}) {
                for (const sPos& d : shifts) {
                    SCOPED_TRACE(std::string(bc.name) + ", " + put.name + ", opacity " +
                                 std::to_string(opacity) + ", shift " + std::to_string(d.x) + " " +
                                 std::to_string(d.y));
                    const sPos pos{box.x + d.x, box.y + d.y};
                    load(got, srcPix);
                    load(want, srcPix);
                    tKernel = put.fn.pixel;
                    runBlit(bc.blit, want, want, pos, box, opacity, throughPointer);
                    runBlit(bc.blit, got, got, pos, box, opacity, put.fn);
                    ASSERT_EQ(firstDiff(snapshot(got), snapshot(want)), "");
                }
            }
        }
    }
}

// The row functions the table's ops carry: without these the tests above
// would pass on the per-pixel path alone.
TEST(LayerRowDispatch, TableOpsCarryTheirRowTwins) {
    for (int32_t m = 0; m < LM_MAX_NUM; ++m) {
        SCOPED_TRACE("mode " + std::to_string(m));
        const SLayerParam* row = getLayerParam(uint32_t(m));
        ASSERT_NE(row, nullptr);
        EXPECT_NE(row->fnBlt.row, &pixelLoopRow);
        EXPECT_NE(row->fnMix.row, &pixelLoopRow);
    }
    // The pass-through mix takes the opacity unscaled, so only the fixed
    // blits run its row; the row of every other kernel serves the scaled ones.
    EXPECT_NE(getLayerParam(LM_PASSTHROUGH)->fnMix.row, getLayerParam(LM_STD)->fnMix.row);
    for (const TLayerMode m : {LM_MUL, LM_ADD, LM_SUB, LM_STD, LM_OVLY, LM_DIF, LM_DARK, LM_LIGHT, LM_BURN,
                               LM_DODGE, LM_SUBNEG, LM_LINEARLIGHT, LM_VIVIDLIGHT, LM_PINLIGHT}) {
        SCOPED_TRACE("mode " + std::to_string(int(m)));
        EXPECT_NE(getLayerParam(m)->fnPutA.row, &pixelLoopRow);
    }
    EXPECT_NE(opPixelPutColorAlpha.row, &pixelLoopRow);
    EXPECT_NE(opPixelPutAlpha.row, &pixelLoopRow);
    EXPECT_TRUE(opStorePixel32.copies);
    // Bare puts that are no layer kernel loop over themselves.
    for (fptrPixelPut4core put : {storePixel32, putMulTable, scramblePut}) {
        const SPixelOp op{put};
        EXPECT_EQ(op.row, &pixelLoopRow);
        EXPECT_FALSE(op.copies);
    }
}

} // namespace
