// The legacy line of dabs: how it walks (axis, step counts, half steps, dab
// intervals, progress), and the pixels of every draw mode on a 64 x 64
// image, held by golden hashes that were checked against the naive walk
// written out below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "image/drawPrims.h"
#include "paint/Stroke.h"
#include "paintTestSupport.h"

using namespace painttest;

namespace {

// A layer whose blur dab follows the first paint level's rule (whole pixels
// of the quarter-pixel circle, fall-off by the squared distance, box means of
// its own pixels) and records where it was asked to blur.
class FakeLayer : public IStrokeLayer {
public:
    TLayerMode mode = LM_STD;
    // Blur samples come from this separate image and not from the one being drawn on, so
    // overlapping dabs never blur their own output. When null, calls are still recorded but no
    // pixel changes, which is all the walk tests need.
    const TMTC* pixels = nullptr;
    mutable std::vector<std::tuple<int32_t, float, float, float>> blurs;

    TLayerMode strokeLayerMode() const override { return mode; }
    void blurCircleDab(TMTC& image, int32_t k, float x, float y, float r) const override {
        blurs.emplace_back(k, x, y, r);
        if (!pixels) return;
        // A sample size of 0 is raised to 1, so the smallest box is 3 x 3 and n is 9.
        const int32_t kk = k == 0 ? 1 : k;
        const int32_t n = (2 * kk + 1) * (2 * kk + 1);
        const int32_t cx = int32_t(4.0f * x), cy = int32_t(4.0f * y), R = int32_t(4.0f * r);
        for (int32_t py = int32_t(y - r); py <= int32_t(y + r + 1.0f); ++py)
            for (int32_t px = int32_t(x - r); px <= int32_t(x + r + 1.0f); ++px) {
                // dx and dy run from the centre to the pixel's top left corner in quarter pixels,
                // and adding 4 reaches the opposite corner. A pixel counts only when all four
                // corners lie strictly inside the circle. A radius that truncates to 0 rejects
                // every pixel here, before the division by R2 below.
                const int32_t dx = 4 * px - cx, dy = 4 * py - cy;
                const int32_t R2 = R * R;
                if (dx * dx + dy * dy >= R2 || (dx + 4) * (dx + 4) + dy * dy >= R2 ||
                    dx * dx + (dy + 4) * (dy + 4) >= R2 || (dx + 4) * (dx + 4) + (dy + 4) * (dy + 4) >= R2)
                    continue;
                // Opacity is taken at the top left corner. With r = 9, R2 is 1296; a corner 18
                // quarter pixels away gives 324 * 255 / 1296 = 63, hence 192.
                const int32_t o = std::max(0, 255 - (dx * dx + dy * dy) * 255 / R2);
                int32_t sb = 0, sg = 0, sr = 0;
                for (int32_t j = -kk; j <= kk; ++j)
                    for (int32_t i = -kk; i <= kk; ++i) {
                        const sBGRA c{.all = pixels->PixelGet(px + i, py + j)};
                        sb += c.B;
                        sg += c.G;
                        sr += c.R;
                    }
                const uint32_t col = uint32_t(sr / n) << 16 | uint32_t(sg / n) << 8 | uint32_t(sb / n);
                image.qs11_PixelPut(px, py, col, uint32_t(o));
            }
    }
};

// ---------------------------------------------------------------------------
// The walk

TEST(DrawLine, WalksTheMajorAxisOneStepPerPixel) {
    TMTC img(16, 16);
    TChannel ch(16, 16);
    FakeLayer layer;
    TStroke s(0);
    s.SetDrawMode(DM_AIRBRUSH); // puts nothing here
    // The longer axis spans 5, and both end points are stepped on, so the count is 5 + 1 = 6.
    s.DrawLine(img, ch, 0, 0, 1, 5, 5, 1, layer);
    EXPECT_EQ(s.m_penCount, 6);
    s.m_penCount = 0;
    s.DrawLine(img, ch, 0, 0, 1, 6, 5, 1, layer);
    EXPECT_EQ(s.m_penCount, 7);
    s.m_penCount = 0;
    s.DrawLine(img, ch, 3, 3, 1, 3, 3, 1, layer); // a point still puts one step
    EXPECT_EQ(s.m_penCount, 1);
}

// The first line takes 11 steps, counted 0 to 10, and dabs fall on counts 0, 3, 6 and 9, hence x =
// 2, 5, 8, 11 plus the half pixel. The sample size is trunc(9 * 50 / 100) = 4. The second line
// counts on from 11, so its dabs fall on 12 and 15, one and four steps in, at 9.5 and 6.5.
TEST(DrawLine, DabsSitAtPixelCentresAlongTheWalkAtTheModesInterval) {
    TMTC img(32, 32);
    TChannel ch(32, 32);
    FakeLayer layer;
    TStroke s(0);
    s.SetDrawMode(DM_BLUR);
    s.SetPenWidth(9.0f); // interval trunc(9 / 4) + 1 = 3
    s.SetPenEffect(50.0f);
    s.DrawLine(img, ch, 2, 3, 1, 12, 3, 1, layer);
    using B = std::tuple<int32_t, float, float, float>;
    EXPECT_EQ(
        layer.blurs,
        (std::vector<B>{
            {4, 2.5f, 3.5f, 9.0f}, {4, 5.5f, 3.5f, 9.0f}, {4, 8.5f, 3.5f, 9.0f}, {4, 11.5f, 3.5f, 9.0f}}));
    EXPECT_EQ(s.m_penCount, 11);
    // The count goes on across segments; a tie of the axes walks along y,
    // here upwards.
    layer.blurs.clear();
    s.DrawLine(img, ch, 10, 10, 1, 6, 6, 1, layer);
    EXPECT_EQ(layer.blurs, (std::vector<B>{{4, 9.5f, 9.5f, 9.0f}, {4, 6.5f, 6.5f, 9.0f}}));
    EXPECT_EQ(s.m_penCount, 16);
}

TEST(DrawLine, ThinPensAndErasersWalkHalfSteps) {
    TMTC img(16, 16);
    TChannel ch(16, 16);
    FakeLayer layer;
    struct Case {
        TDrawMode dm;
        float width, min;
        int32_t steps;
    };
    // The line has 6 whole steps, doubled when thin. A pen needs only one end below 2: width 4 at
    // 25 percent is 1 wide at zero pressure, while at 50 percent it is exactly 2 and stays whole.
    // The eraser is judged by its full width against 3, so a minimum of 10 percent changes
    // nothing, and water colour never halves its steps.
    for (const Case& c :
         {Case{DM_PEN, 1.5f, 100.0f, 12}, Case{DM_PEN, 4.0f, 25.0f, 12}, Case{DM_PEN, 4.0f, 50.0f, 6},
          Case{DM_ERASE, 2.5f, 100.0f, 12}, Case{DM_ERASE, 3.0f, 10.0f, 6}, Case{DM_WC, 1.0f, 0.0f, 6}}) {
        TStroke s(0);
        s.SetDrawMode(c.dm);
        s.SetPenWidth(c.width);
        s.SetPenMin(c.min);
        s.SetPenIfSize(true);
        s.DrawLine(img, ch, 1, 1, 0.0f, 6, 1, 1.0f, layer);
        EXPECT_EQ(s.m_penCount, c.steps) << int(c.dm) << " width " << c.width << " min " << c.min;
    }
}

TEST(DrawLine, ProgressAddsTheStepLengthTimesFourTimesThePressure) {
    TMTC img(8, 8);
    TChannel ch(8, 8);
    FakeLayer layer;
    TStroke s(0);
    s.SetDrawMode(DM_DARKEN);
    s.DrawLine(img, ch, 0, 0, 0.5f, 3, 4, 0.5f, layer); // length 5 in 5 steps
    // Each step is 1 long and adds 1 * 4 * 0.5 = 2, five times over.
    EXPECT_FLOAT_EQ(s.m_penProgress, 10.0f);
    // The pressure that counts is the one after the step.
    s.setPenProgress(0.0f);
    s.DrawLine(img, ch, 0, 0, 0.0f, 0, 2, 1.0f, layer); // 3 steps, pressures after: 0.5, 1, 1.5
    EXPECT_FLOAT_EQ(s.m_penProgress, 2.0f / 3.0f * 4.0f * 3.0f);
}

// A finite but huge length and a NaN coordinate must both be turned away before the first step,
// which the unchanged count shows.
TEST(DrawLine, HostileSegmentsDrawNothingAndDoNotHang) {
    TMTC img(8, 8);
    TChannel ch(8, 8);
    FakeLayer layer;
    TStroke s(0);
    s.SetDrawMode(DM_PEN);
    s.DrawLine(img, ch, 0, 0, 1, 1e30f, 0, 1, layer);
    s.DrawLine(img, ch, std::nanf(""), 0, 1, 3, 3, 1, layer);
    EXPECT_EQ(s.m_penCount, 0);
}

// ---------------------------------------------------------------------------
// Pixels of every draw mode

struct Pen {
    // The naive walk's own copy of the stroke's state; count, progress and wc are changed as it
    // draws and carry over from segment to segment.
    TDrawMode mode;
    float width, min, effect, env, speed;
    bool ifSize, ifTrans, ifEdge;
    uint32_t colour;
    int32_t count;
    float progress;
    SWaterColorWork wc;
};

// The values are listed by position, so their order must follow the fields of Pen.
Pen penOf(const TStroke& s) {
    return {s.m_drawMode, s.m_penWidth,    s.m_penMin,     s.m_penEffect, s.m_penEnv,
            s.m_penSpeed, s.m_penIfSize,   s.m_penIfTrans, s.m_penIfEdge, s.m_drawColor,
            s.m_penCount, s.m_penProgress, s.m_wcWork};
}

// Width runs linearly from the minimum share at zero pressure to the full width at 1: width 5 with
// a minimum of 40 is 2 at rest and 2.6 at pressure 0.2.
float naiveWidth(const Pen& pen, float p) {
    if (pen.mode == DM_BLUR2 || !pen.ifSize) return pen.width;
    const float m = pen.width * pen.min / 100.0f;
    return m + (pen.width - m) * p;
}

uint32_t toByte(float v) {
    return uint32_t(std::clamp(v, 0.0f, 255.0f));
}

// The water-colour dab written out from its rule.
void naiveWaterColour(Pen& pen, TMTC& img, float x, float y, float p) {
    // This mode ignores the minimum width: its radius goes from a third of the width at zero
    // pressure to all of it at 1.
    const float r = pen.ifSize ? pen.width * (1.0f + 2.0f * p) / 3.0f : pen.width;
    const float a = pen.ifTrans ? 0.35f * p : 0.35f;
    // The drawing colour's weight follows the progress made: speed 20 and width 5 give 200, so
    // progress 100 means t = 0.5 and a weight of 127. A zero divisor counts as fully arrived and
    // avoids dividing by it.
    const float div = pen.speed * pen.width * 2.0f;
    const float t = div == 0.0f ? 1.0f : std::clamp(pen.progress / div, 0.0f, 1.0f);
    // The mix restarts from blendCol[0] at every dab; only penCol carries colour from one dab to
    // the next.
    pen.wc.blendCol[1] = pen.wc.blendCol[0];
    pixelPutSignedTable(&pen.wc.blendCol[1], pen.colour, uint32_t(t * 255.0f));
    // The four samples lie one pixel beyond the radius, and they are read before this dab is
    // drawn.
    const float d = r + 1.0f;
    const sBGRA s0{.all = img.PixelGet(int32_t(x + d), int32_t(y))};
    const sBGRA s1{.all = img.PixelGet(int32_t(x - d), int32_t(y))};
    const sBGRA s2{.all = img.PixelGet(int32_t(x), int32_t(y + d))};
    const sBGRA s3{.all = img.PixelGet(int32_t(x), int32_t(y - d))};
    const float avg[3] = {float((s0.R + s1.R + s2.R + s3.R) / 4), float((s0.G + s1.G + s2.G + s3.G) / 4),
                          float((s0.B + s1.B + s2.B + s3.B) / 4)};
    float* run[3] = {&pen.wc.penCol.r, &pen.wc.penCol.g, &pen.wc.penCol.b};
    for (int32_t c = 0; c < 3; ++c) {
        // The running colour moves towards the average by at most this much per channel and dab, 4
        // levels for env 40, and lands exactly on it once within reach, so it cannot swing past.
        const float limit = pen.env / 10.0f;
        if (std::fabs(avg[c] - *run[c]) <= limit)
            *run[c] = avg[c];
        else if (avg[c] > *run[c])
            *run[c] += limit;
        else
            *run[c] -= limit;
    }
    const uint32_t running =
        toByte(pen.wc.penCol.r) << 16 | toByte(pen.wc.penCol.g) << 8 | toByte(pen.wc.penCol.b);
    pixelPutSignedTable(&pen.wc.blendCol[1], running, uint32_t(pen.env * 255.0f / 100.0f));
    qs11_DrawCircle(img, x, y, r, pen.wc.blendCol[1].all, a, true, pen.ifEdge);
}

// The line as a list of dab places first, each then drawn by its mode.
void naiveLine(Pen& pen, TMTC& img, TChannel& ch, float x0, float y0, float p0, float x1, float y1, float p1,
               const FakeLayer& layer) {
    const float ax = std::fabs(x1 - x0), ay = std::fabs(y1 - y0);
    // Strictly greater, so equal spans walk along y.
    const bool alongX = ax > ay;
    const float dist = alongX ? ax : ay;
    const int32_t whole = int32_t(dist) + 1;
    // A line without length still takes one step; its direction is arbitrary and the slopes are
    // set to zero instead of dividing by zero.
    float dMajor = (alongX ? x1 - x0 : y1 - y0) < 0.0f ? -1.0f : 1.0f;
    float dMinor = dist == 0.0f ? 0.0f : (alongX ? y1 - y0 : x1 - x0) / dist;
    float dP = dist == 0.0f ? 0.0f : (p1 - p0) / dist;
    int32_t steps = whole;
    const bool thin = pen.mode == DM_PEN     ? naiveWidth(pen, p0) < 2.0f || naiveWidth(pen, p1) < 2.0f
                      : pen.mode == DM_ERASE ? pen.width < 3.0f
                                             : false;
    // Halving the deltas and doubling the steps covers the same stretch twice as finely. The
    // interval below is still counted in steps, so dabs also sit twice as close.
    if (thin) {
        dMajor /= 2.0f;
        dMinor /= 2.0f;
        dP /= 2.0f;
        steps *= 2;
    }
    // Adding 1 keeps the interval from being zero in the modulo below. Where pressure sizes the
    // dab, the narrower end decides: an eraser going from 7.7 to 5.06 wide gets min(1, 1) + 1 = 2.
    int32_t interval = 1;
    if (pen.mode == DM_PEN)
        interval = std::min(int32_t(naiveWidth(pen, p0) / 8.0f), int32_t(naiveWidth(pen, p1) / 8.0f)) + 1;
    else if (pen.mode == DM_WC)
        interval = int32_t(pen.width / 12.0f) + 1;
    else if (pen.mode == DM_BLUR || pen.mode == DM_BLUR2)
        interval = int32_t(pen.width / 4.0f) + 1;
    else if (pen.mode == DM_ERASE)
        interval = std::min(int32_t(naiveWidth(pen, p0) / 4.0f), int32_t(naiveWidth(pen, p1) / 4.0f)) + 1;
    // Divided by the whole steps even when the walk takes half steps, so a thin line gathers about
    // twice the progress.
    const float perStep = std::sqrt(ax * ax + ay * ay) / float(whole) * 4.0f;
    const uint32_t bg = getLayerModeBgColor(layer.mode).all;

    float major = alongX ? x0 : y0, minor = alongX ? y0 : x0, p = p0;
    for (int32_t i = 0; i < steps; ++i) {
        if (pen.count % interval == 0) {
            // The clamped value is written back into the running pressure, so it also affects
            // later steps and the progress. Steps without a dab leave p unclamped.
            p = std::clamp(p, 0.0f, 1.0f);
            const float x = (alongX ? major : minor) + 0.5f, y = (alongX ? minor : major) + 0.5f;
            if (pen.mode == DM_PEN) {
                const float a = pen.ifTrans ? p : 1.0f, r = naiveWidth(pen, p);
                // Radii from 1 up to 8 get both the circle and an antialiased run across the
                // walking direction; below 1 only the run is drawn, from 8 on only the circle.
                if (r >= 1.0f) qs11_DrawCircle(ch, x, y, r, 255, a, true, false);
                if (r < 8.0f && alongX) qs61DrawAntiYLine(ch, int32_t(x), 255, true, a, y + r, y - r);
                if (r < 8.0f && !alongX) qs61DrawAntiXLine(ch, int32_t(y), 255, true, a, x + r, x - r);
            } else if (pen.mode == DM_WC) {
                naiveWaterColour(pen, img, x, y, p);
            } else if (pen.mode == DM_BLUR) {
                layer.blurCircleDab(img, int32_t(pen.width * pen.effect / 100.0f), x, y, pen.width);
            } else if (pen.mode == DM_ERASE) {
                // Pressure may change the eraser's opacity and dab interval, but the circle keeps
                // the full width.
                qs11_DrawCircle(img, x, y, pen.width, bg, pen.ifTrans ? p : 1.0f, true, pen.ifEdge);
            } else if (pen.mode == DM_BLUR2) {
                // Goes to the coverage channel, not the image, with pressure setting the value:
                // 0.5 gives 16.
                qs11_DrawCircle(ch, x, y, pen.width, uint8_t(32.0f * p), 1.0f, true, true);
            }
        }
        // Positions are summed step by step, not computed from i, because the results are compared
        // exactly and another order of rounding could differ.
        major += dMajor;
        minor += dMinor;
        p += dP;
        ++pen.count;
        pen.progress += perStep * p;
    }
}

struct Segment {
    // The width belongs to the segment and is set on the pen before drawing it, while the dab
    // count runs on through the whole list.
    float x0, y0, p0, x1, y1, p1, width;
};
const Segment kSegments[] = {
    {5.3f, 7.8f, 0.2f, 50.6f, 40.1f, 0.9f, 5.0f},  // along x, rightwards
    {50.6f, 40.1f, 0.9f, 44.0f, 3.3f, 0.5f, 5.0f}, // along y, upwards
    {44.0f, 3.3f, 0.5f, 9.7f, 30.2f, 0.1f, 11.0f}, // along x, leftwards, wide
    {3.0f, 60.0f, 1.0f, 60.0f, 55.0f, 0.6f, 1.2f}, // thin
    {60.0f, 55.0f, 0.6f, 58.0f, 20.5f, 1.0f, 2.6f},
};

// Image and coverage after the segments, drawn by the stroke or by the naive
// walk, with the counters the walk left.
struct Drawn {
    uint64_t hash;
    std::vector<uint32_t> pixels; // colour, with the coverage xor-ed into the top byte
    int32_t count;
    float progress;
};

Drawn drawMode(TDrawMode dm, bool naive) {
    // Burn and dodge build their curve into the installed context as they
    // begin; this one ends with the drawing.
    SPutContext ctx;
    CPutContextScope use(ctx);
    TMTC img(64, 64), source(64, 64);
    TChannel ch(64, 64);
    fillPattern(img, 21);
    fillPattern(source, 99);
    fillChannel(ch, 0);
    FakeLayer layer;
    // The layer mode also picks the background colour that the eraser paints with.
    layer.pixels = &source;
    layer.mode = LM_MUL;
    TStroke s(0);
    s.SetDrawMode(dm);
    s.SetDrawColor(0x00336699u);
    s.SetPenMin(40.0f);
    s.SetPenEffect(30.0f);
    s.SetPenEnv(40.0f);
    s.SetPenSpeed(20.0f);
    s.SetPenIfSize(true);
    s.SetPenIfTrans(true);
    s.SetPenIfEdge(true);
    s.SetPenWidth(kSegments[0].width);
    s.initBeginStroke(img, sBGRA{}, kSegments[0].x0, kSegments[0].y0, kSegments[0].p0);
    // Copied only after the stroke has begun, so the naive walk starts from the same water colour
    // state as the stroke.
    Pen pen = penOf(s);
    for (const Segment& g : kSegments) {
        s.SetPenWidth(g.width);
        pen.width = g.width;
        if (naive)
            naiveLine(pen, img, ch, g.x0, g.y0, g.p0, g.x1, g.y1, g.p1, layer);
        else
            s.DrawLine(img, ch, g.x0, g.y0, g.p0, g.x1, g.y1, g.p1, layer);
    }
    // The image hash seeds the channel hash, so one number covers both surfaces.
    Drawn d{hashChannel(ch, hashImage(img)),
            {},
            naive ? pen.count : s.m_penCount,
            naive ? pen.progress : s.m_penProgress};
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            d.pixels.push_back(img.getColor(x, y) ^ (uint32_t(ch.getColor(x, y)) << 24));
    return d;
}

struct GoldenCase {
    TDrawMode dm;
    uint64_t hash;
};
// Reviewed once: each equals the hash of the naive walk above (checked below
// on every run as well), and the modes the document draws itself leave the
// start image untouched.
const GoldenCase kGolden[] = {
    {DM_PEN, 0xbef00ace65868715ull},     {DM_WC, 0xca1165f95a5a3b31ull},
    {DM_BLUR, 0x2accd851d23d6771ull},    {DM_ERASE, 0xad821db7aa38a479ull},
    {DM_BLUR2, 0x7b33beb95596e9e5ull},   {DM_AIRBRUSH, 0xe98c84ef637f22d8ull},
    {DM_RUBPEN, 0xe98c84ef637f22d8ull},  {DM_DARKEN, 0xe98c84ef637f22d8ull},
    {DM_LIGHTEN, 0xe98c84ef637f22d8ull},
};

// The comparison with the naive walk tests the stepping and the dab choices. Both sides call the
// same circle and line primitives, so a change inside those can leave them equal and show up only
// in the golden hash.
TEST(DrawLine, GoldenPixelsOfEveryDrawMode) {
    TMTC blank(64, 64);
    TChannel none(64, 64);
    fillPattern(blank, 21);
    fillChannel(none, 0);
    const uint64_t untouched = hashChannel(none, hashImage(blank));
    for (const GoldenCase& c : kGolden) {
        const Drawn got = drawMode(c.dm, false), want = drawMode(c.dm, true);
        EXPECT_EQ(got.pixels, want.pixels) << "draw mode " << int(c.dm);
        EXPECT_EQ(got.count, want.count) << "draw mode " << int(c.dm);
        EXPECT_EQ(got.progress, want.progress) << "draw mode " << int(c.dm);
        EXPECT_EQ(got.hash, c.hash) << "draw mode " << int(c.dm) << ": 0x" << std::hex << got.hash;
        // Relies on the enum order: the modes up to DM_BLUR2 draw in this walk and the later ones
        // listed do not.
        const bool drawsHere = c.dm <= DM_BLUR2;
        EXPECT_EQ(got.hash != untouched, drawsHere) << "draw mode " << int(c.dm);
    }
}

} // namespace
