// The round blur dab with a centre or radius far outside the target: a
// recorded stroke can hold any float, and the dab must neither overflow nor
// paint in the wrong place, nor take for ever on a hostile sample size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "image/vtc.h"
#include "paint/roundDab.h"
#include "paintTestSupport.h"

using namespace painttest;

namespace {

constexpr uint32_t kColour = 0xFF336699u;
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void fillUniform(CBlockVMTC& src, uint32_t colour) {
    for (int32_t y = 0; y < src.FPSZ().y; ++y)
        for (int32_t x = 0; x < src.FPSZ().x; ++x) src.setPixel(x, y, colour);
}

// The dab's puts on a w x h target from the rule, distances in double: a
// pixel whose centre lies within r takes alpha 255 - d * 255 div r, d and r
// in 16.16. The radius is held at 1e9 pixels as the dab holds it.
std::vector<Call> naiveDab(int32_t w, int32_t h, double x, double y, double r) {
    std::vector<Call> out;
    if (r > 1.0e9) r = 1.0e9;
    const int64_t r16 = std::llrint(r * 65536.0);
    for (int32_t py = 0; py < h; ++py)
        for (int32_t px = 0; px < w; ++px) {
            const double d = std::hypot(px + 0.5 - x, py + 0.5 - y);
            if (!(d < r)) continue;
            const int64_t d16 = std::llrint(d * 65536.0);
            out.push_back({px, py, kColour, uint32_t(255 - d16 * 255 / r16)});
        }
    return out;
}

struct FarCase {
    const char* name;
    int32_t w, h;
    float x, y, r;
};

// Every pixel centre lies clear of the circle's edge.
const FarCase kFarCases[] = {
    // The squared 16.16 distance of the far pixels is beyond 64 bits.
    {"centre far left, radius reaching in", 16384, 1, -32000.0f, 0.5f, 50000.0f},
    // A radius of 32768 pixels no longer fits a 32-bit 16.16 value.
    {"radius beyond 16 bits", 8, 8, 4.0f, 4.0f, 40000.0f},
    // A wrapped centre would mirror the dab onto pixels near x = 0; only
    // x >= 2 lie within 39998.5 of 40000.5.
    {"centre beyond 16 bits", 4, 1, 40000.5f, 0.5f, 39998.5f},
    // Distances between 46341 and 65536 pixels: the edge falls between
    // pixels 2 and 3.
    {"edge 50000 pixels away", 6, 1, -49997.25f, 0.5f, 50000.0f},
    // Centre and radius at the coordinate limit: every pixel, at the very
    // end of the fall-off.
    {"centre and radius at the limit", 4, 4, 1.0e9f, 1.0f, 1.0e9f},
    // An infinite radius is held at the limit and covers everything fully.
    {"infinite radius", 4, 4, 2.0f, 2.0f, kInf},
};

} // namespace

TEST(BlurCircle, FarCentresAndLargeRadiiMatchTheNaiveDab) {
    CBlockVMTC src(4, 4);
    ASSERT_TRUE(src.isEnable());
    fillUniform(src, kColour);
    for (const FarCase& c : kFarCases) {
        for (bool weighted : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (weighted ? " weighted" : " plain"));
            TMTC target(c.w, c.h);
            ASSERT_TRUE(target.isEnable());
            ScopedRecorder s;
            s.ctx.tcDabPut = recordTCDab;
            const bool drawn = weighted ? blurCircleAlpha(target, src, 1, c.x, c.y, c.r, 1.0f)
                                        : blurCircle(target, src, 1, c.x, c.y, c.r, 1.0f);
            EXPECT_TRUE(drawn);
            const std::vector<Call> want = naiveDab(c.w, c.h, c.x, c.y, c.r);
            ASSERT_EQ(s.rec.calls.size(), want.size()) << show(s.rec.calls);
            for (size_t i = 0; i < want.size(); ++i) {
                EXPECT_EQ(s.rec.calls[i].x, want[i].x);
                EXPECT_EQ(s.rec.calls[i].y, want[i].y);
                EXPECT_EQ(s.rec.calls[i].col, want[i].col);
                // 16.16 rounding of the distance may tip the last step.
                EXPECT_NEAR(double(s.rec.calls[i].a), double(want[i].a), 1.0)
                    << want[i].x << "," << want[i].y;
            }
        }
    }
}

TEST(BlurCircle, CentresBeyondTheLimitOrNotANumberPaintNothing) {
    CBlockVMTC src(4, 4);
    fillUniform(src, kColour);
    TMTC target(4, 4);
    struct Case {
        float x, y, r;
    };
    for (const Case& c : {Case{kNaN, 2.0f, 3.0f}, Case{2.0f, kNaN, 3.0f}, Case{1.0e30f, 2.0f, kInf},
                          Case{2.0f, -kInf, kInf}, Case{2.0f, 2.0f, kNaN}, Case{2.0f, 2.0f, -3.0f}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " r " + std::to_string(c.r));
        ScopedRecorder s;
        s.ctx.tcDabPut = recordTCDab;
        EXPECT_FALSE(blurCircle(target, src, 1, c.x, c.y, c.r, 1.0f));
        EXPECT_FALSE(blurCircleAlpha(target, src, 1, c.x, c.y, c.r, 1.0f));
        EXPECT_TRUE(s.rec.calls.empty());
    }
}

// The widest pen at full effect samples 500 pixels either side; a hostile
// sample size is held there instead of running (2k + 1)^2 samples a pixel.
TEST(BlurCircle, SampleSizeIsHeldAtTheWidestPen) {
    CBlockVMTC src(8, 8);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            src.setPixel(x, y, 0xFF000000u | uint32_t(x * 31 + y * 7) * 0x010203u);
    TMTC target(1, 1);
    for (bool weighted : {true, false}) {
        std::vector<Call> calls[3];
        const int32_t ks[3] = {500, 501, std::numeric_limits<int32_t>::max()};
        for (int i = 0; i < 3; ++i) {
            ScopedRecorder s;
            s.ctx.tcDabPut = recordTCDab;
            EXPECT_TRUE(weighted ? blurCircleAlpha(target, src, ks[i], 0.5f, 0.5f, 1.0f, 1.0f)
                                 : blurCircle(target, src, ks[i], 0.5f, 0.5f, 1.0f, 1.0f));
            calls[i] = s.rec.calls;
        }
        ASSERT_EQ(calls[0].size(), 1u);
        EXPECT_EQ(calls[1], calls[0]);
        EXPECT_EQ(calls[2], calls[0]);
    }
}
