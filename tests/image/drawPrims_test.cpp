// The rasterisers against naive per-pixel computations written here from the
// rules they follow (sample grids, span shares, line walks), and the filled
// shapes against their exact areas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "image/drawPrims.h"
#include "image/strokePut.h"

namespace {

// ---------------------------------------------------------------------------
// Images and recording puts

// Channels are not copied by value; tests size them and fill them here.
void fillChannel(TChannel& ch, bool pattern = false) {
    // The pattern wraps modulo 256 and gives a varied background, so a test can tell an untouched
    // pixel from one overwritten with 0.
    for (int32_t y = 0; y < ch.m_dwHeight; ++y)
        for (int32_t x = 0; x < ch.m_dwWidth; ++x)
            *ch.seek(x, y) = pattern ? static_cast<uint8_t>(x * 37 + y * 11) : 0;
}

std::vector<uint8_t> bytesOf(const TChannel& ch) {
    // Reads through getColor from the top row down, so two channels compare by their pixels and
    // not by how their memory is laid out.
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < ch.m_dwHeight; ++y)
        for (int32_t x = 0; x < ch.m_dwWidth; ++x) v.push_back(ch.getColor(x, y));
    return v;
}

void fillTC(TMTC& img, bool pattern) {
    // The multiplied value is shifted down to 24 bits and 0x80 is set above it, so the pattern
    // varies the colour while alpha is 0x80 throughout. An operation that disturbs the destination
    // alpha then stands out.
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x)
            img.pixelAt(x, y)->all = pattern ? 0x80000000u | uint32_t(x * 2654435761u + y * 40503u) >> 8 : 0;
}

std::vector<uint32_t> pixelsOf(const TMTC& img) {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) v.push_back(img.getColor(x, y));
    return v;
}

int64_t sumOf(const TChannel& ch) {
    // Divided by 255, this sum is the covered area in pixels, which is how the polygon and line
    // tests use it.
    int64_t s = 0;
    for (uint8_t b : bytesOf(ch)) s += b;
    return s;
}

struct Call {
    // One recorded put. The defaulted comparison lets whole logs be compared, so the order of the
    // puts matters as well as their content.
    int32_t x, y;
    uint32_t col, a;
    bool operator==(const Call&) const = default;
};

std::string show(const std::vector<Call>& v) {
    std::string s;
    for (const Call& c : v)
        s += "(" + std::to_string(c.x) + "," + std::to_string(c.y) + " c" + std::to_string(c.col) + " a" +
             std::to_string(c.a) + ") ";
    return s;
}

// Every put below appends to this log; addresses are checked against the
// image they were given for.
std::vector<Call> g_calls;
// Entry i belongs to g_calls[i] only while recordEx1 or recordEx4 does the logging; the other
// recorders add no address. Both logs have to be cleared together.
std::vector<const void*> g_addrs;

// Logs the put without touching the pixel, so the destination keeps its fill and the log is the
// sole result.
void recordEx1(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    g_calls.push_back({x, y, col, a0});
    g_addrs.push_back(dst);
}
void recordEx4(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0) {
    g_calls.push_back({x, y, col, a0});
    g_addrs.push_back(dst);
}
void recordChannelDab(TChannel& ch, int32_t x, int32_t y, uint32_t value, uint32_t alpha) {
    // The default put ignores positions outside the channel and would hide a missing clip. This
    // recorder reports such a call.
    EXPECT_TRUE(isInsideSize(x, y, ch.m_dwWidth, ch.m_dwHeight)) << x << "," << y;
    g_calls.push_back({x, y, value, alpha});
}
void recordTCDab(TMTC& img, int32_t x, int32_t y, uint32_t colour, uint32_t alpha) {
    EXPECT_TRUE(isInsideSize(x, y, img.m_dwWidth, img.m_dwHeight)) << x << "," << y;
    g_calls.push_back({x, y, colour, alpha});
}

// The pixel's colour is the last one put; its alpha byte counts the puts, so
// a test sees a pixel written twice.
const sBGRA* g_base = nullptr;
// Set by bindPut4 together with g_base; recordPut4 divides by it, so it must be the width of an
// image that has pixels.
int32_t g_stride = 0;
void recordPut4(sBGRA* dst, uint32_t col, uint32_t a) {
    // The put receives only an address, so the position is worked back from its distance to pixel
    // (0, 0). With a stride of 20, offset 65 is x = 5, y = 3. This relies on rows stored top down
    // without gaps.
    const int64_t off = dst - g_base;
    g_calls.push_back({int32_t(off % g_stride), int32_t(off / g_stride), col, a});
    const uint8_t n = dst->A;
    dst->all = col & 0x00FFFFFFu;
    dst->A = static_cast<uint8_t>(n + 1);
}
// Must be called for each new image before drawing with recordPut4. It keeps a bare pointer into
// the image, so an image that has gone out of scope or been resized needs a new call.
void bindPut4(const TMTC& img) {
    g_base = img.pixelAt(0, 0);
    g_stride = img.m_dwWidth;
}

// Each test draws through a fresh put context of its own, so the dab puts
// start at their defaults and nothing is left behind.
class DrawPrims : public ::testing::Test {
protected:
    // Declared before the scope that refers to it. Members are built in this order and destroyed
    // in reverse, so the context outlives its use.
    SPutContext ctx;
    CPutContextScope use{ctx};

    void SetUp() override {
        // The logs are globals shared by the tests in this file. Tests that loop over cases clear
        // them again between cases.
        g_calls.clear();
        g_addrs.clear();
    }
};

// ---------------------------------------------------------------------------
// Dab-put slots

using DabPutSlots = DrawPrims;

TEST_F(DabPutSlots, DefaultsRaiseBytesAndBlendPixelsInsideOnly) {
    EXPECT_EQ(getChannelDabPut(), &defaultChannelDabPut);
    EXPECT_EQ(getTCDabPut(), &defaultTCDabPut);
    TChannel ch(4, 3);
    fillChannel(ch);
    *ch.seek(1, 1) = 100;
    defaultChannelDabPut(ch, 1, 1, 200, 128); // 200 * 128 / 255 = 100: not above
    EXPECT_EQ(ch.getColor(1, 1), 100);
    // 255 * 101 / 255 is exactly 101, one above the byte there, so this is the smallest put that
    // still raises it.
    defaultChannelDabPut(ch, 1, 1, 255, 101);
    EXPECT_EQ(ch.getColor(1, 1), 101);
    defaultChannelDabPut(ch, 1, 1, 255, 7); // never lowers
    EXPECT_EQ(ch.getColor(1, 1), 101);
    const std::vector<uint8_t> before = bytesOf(ch);
    // One position just past each of the four edges. A put that computed the address without
    // checking would change a neighbouring row or memory beyond the channel.
    for (auto [x, y] : {std::pair{-1, 0}, {4, 0}, {0, -1}, {0, 3}}) defaultChannelDabPut(ch, x, y, 255, 255);
    EXPECT_EQ(bytesOf(ch), before);

    TMTC img(3, 2);
    fillTC(img, false);
    defaultTCDabPut(img, 2, 1, 0xFF204060u, 255);
    EXPECT_EQ(img.getColor(2, 1), 0x00204060u); // colour taken, destination alpha kept
    defaultTCDabPut(img, 3, 1, 0xFFFFFFFFu, 255);
    defaultTCDabPut(img, -1, 0, 0xFFFFFFFFu, 255);
    EXPECT_EQ(img.getColor(0, 0), 0u);
}

TEST_F(DabPutSlots, SetAndResetPerThread) {
    ctx.channelDabPut = recordChannelDab;
    ctx.tcDabPut = recordTCDab;
    EXPECT_EQ(getChannelDabPut(), &recordChannelDab);
    EXPECT_EQ(getTCDabPut(), &recordTCDab);
    fptrChannelDabPut otherChannel = nullptr;
    fptrTCDabPut otherTC = nullptr;
    // The new thread opens no context scope of its own, so it must see the defaults although this
    // thread has both slots set.
    std::thread t([&] {
        otherChannel = getChannelDabPut();
        otherTC = getTCDabPut();
    });
    t.join();
    EXPECT_EQ(otherChannel, &defaultChannelDabPut);
    EXPECT_EQ(otherTC, &defaultTCDabPut);
    // A null slot stands for the default put, and the getters return a callable function in that
    // state too.
    ctx.channelDabPut = nullptr;
    ctx.tcDabPut = nullptr;
    EXPECT_EQ(getChannelDabPut(), &defaultChannelDabPut);
    EXPECT_EQ(getTCDabPut(), &defaultTCDabPut);
}

// ---------------------------------------------------------------------------
// Round dabs: the reference samples every pixel of the dab's range on the
// K x K grid, then sorts it by its corners (or, unsorted, by its samples).

struct RefDabPixel {
    int32_t x, y;
    // All four corners lie inside the disc. Only set when the corner test is used; a convex disc
    // then holds all k * k samples as well.
    bool covered;
    int32_t count;
    // Squared distance from the dab's centre to the pixel's first sample, in grid units. The fade
    // is computed from this one point for the whole pixel.
    int64_t d2;
};

std::vector<RefDabPixel> refDab(float cx, float cy, float r, int32_t k, bool cornerTest) {
    std::vector<RefDabPixel> out;
    // Written as a negated comparison so that a NaN radius is refused along with zero and negative
    // ones.
    if (!(r > 0.0f)) return out;
    // Centre and radius are truncated onto the grid before any sample is tested, which fixes the
    // exact pixel set. With k = 5, a radius of 6.3 becomes 31 and a centre of 11.5 becomes 57.
    const int64_t R = static_cast<int64_t>(k * double(r));
    const int64_t Cx = static_cast<int64_t>(k * double(cx)), Cy = static_cast<int64_t>(k * double(cy));
    const int64_t X0 = static_cast<int64_t>(double(cx) - r), X1 = static_cast<int64_t>(double(cx) + r);
    const int64_t Y0 = static_cast<int64_t>(double(cy) - r), Y1 = static_cast<int64_t>(double(cy) + r);
    // Pixels come out row by row, left to right. The tests compare call logs in order, so the
    // rasterisers must keep to this order too.
    for (int64_t y = Y0; y <= Y1; ++y) {
        for (int64_t x = X0; x <= X1; ++x) {
            auto dist2 = [&](int64_t i, int64_t j) {
                const int64_t X = k * x + i - Cx, Y = k * y + j - Cy;
                return X * X + Y * Y;
            };
            // The comparison is strict: a sample exactly on the radius is outside. A radius that
            // truncates to 0 therefore holds no sample at all.
            auto in = [&](int64_t i, int64_t j) { return dist2(i, j) < R * R; };
            int32_t count = 0;
            for (int32_t j = 0; j < k; ++j)
                for (int32_t i = 0; i < k; ++i) count += in(i, j);
            bool covered = false;
            if (cornerTest) {
                // The far corners are at k, not k - 1, so they are the first samples of the
                // neighbouring pixels and adjacent pixels share them.
                const int32_t corners = in(0, 0) + in(k, 0) + in(0, k) + in(k, k);
                // A pixel with no corner inside is dropped even if the disc's rim bulges over some
                // of its samples.
                if (corners == 0) continue;
                covered = corners == 4;
            } else if (count == 0) {
                // Without the corner test a pixel is dropped only if none of its samples is
                // inside, so dabs too small to reach a corner can still be drawn.
                continue;
            }
            out.push_back({int32_t(x), int32_t(y), covered, count, dist2(0, 0)});
        }
    }
    return out;
}

struct DabCase {
    // The 8-bit dabs of the RoundDab8 tests ignore fade, and the Level1Dab8 tests ignore
    // antialias; the 32-bit dabs use both.
    float cx, cy, r, opacity;
    bool antialias, fade;
};

// 24 x 20 images: centred, through each edge, beyond each edge, sub-pixel,
// small (sampled), at the corner threshold, larger than the image.
const DabCase kDabCases[] = {
    {11.5f, 9.25f, 6.3f, 1.0f, true, false},  {11.5f, 9.25f, 6.3f, 0.6f, true, true},
    {11.5f, 9.25f, 6.3f, 0.8f, false, true},  {-2.3f, 8.0f, 5.5f, 1.0f, true, true},
    {25.7f, 8.0f, 5.5f, 1.0f, true, false},   {12.0f, -1.9f, 7.0f, 0.5f, true, true},
    {12.0f, 21.4f, 7.0f, 1.0f, false, false}, {-9.0f, 8.0f, 5.0f, 1.0f, true, false},
    {34.0f, 8.0f, 5.0f, 1.0f, true, false},   {12.0f, -8.5f, 5.0f, 1.0f, true, false},
    {12.0f, 28.0f, 5.0f, 1.0f, true, false},  {5.5f, 5.5f, 2.5f, 1.0f, true, false},
    {5.5f, 5.5f, 2.5f, 1.0f, false, true},    {6.2f, 4.7f, 3.0f, 0.9f, true, true},
    {6.2f, 4.7f, 3.01f, 0.9f, true, true},    {6.2f, 4.7f, 0.3f, 1.0f, true, false},
    {6.2f, 4.7f, 0.3f, 1.0f, false, false},   {6.2f, 4.7f, 0.1f, 1.0f, true, false},
    {-0.5f, -0.5f, 4.2f, 1.0f, true, true},   {10.0f, 10.0f, 40.0f, 0.7f, true, true},
    {10.0f, 10.0f, 0.0f, 1.0f, true, false},  {10.0f, 10.0f, -3.0f, 1.0f, true, false},
    {23.9f, 19.9f, 3.7f, 1.0f, true, true},   {10.0f, 10.0f, 6.0f, 1.7f, true, false},
};

std::string dabName(const DabCase& c) {
    return "dab(" + std::to_string(c.cx) + "," + std::to_string(c.cy) + " r" + std::to_string(c.r) + " o" +
           std::to_string(c.opacity) + (c.antialias ? " aa" : "") + (c.fade ? " fade" : "") + ")";
}

bool onImage(const CDibCore& img, int32_t x, int32_t y) {
    return isInsideSize(x, y, img.m_dwWidth, img.m_dwHeight);
}

int32_t truncOpacity(double scale, float opacity) {
    // Clamps first and then truncates: opacity 0.5 on a scale of 255 gives 127, and 1.7 gives 255.
    return static_cast<int32_t>(scale * std::clamp(opacity, 0.0f, 1.0f));
}

// Normal-mode alphas of the 8-bit dab.
std::vector<Call> refDab8Normal(const TChannel& ch, const DabCase& c, uint8_t value) {
    const int32_t full = truncOpacity(255.0, c.opacity);
    std::vector<Call> out;
    // The 8-bit dab samples 5 x 5 points a pixel and sorts by corners only above radius 3. The
    // table's 3.0 and 3.01 fall on either side of that switch.
    for (const RefDabPixel& p : refDab(c.cx, c.cy, c.r, 5, c.r > 3.0f)) {
        if (!onImage(ch, p.x, p.y)) continue;
        // A rim pixel takes its share of the 25 samples: 10 samples at full alpha 255 give 102.
        // Without antialiasing each pixel that is kept gets the full alpha.
        const int32_t a = (p.covered || !c.antialias) ? full : p.count * full / 25;
        out.push_back({p.x, p.y, value, uint32_t(a)});
    }
    return out;
}

using RoundDab8 = DrawPrims;

TEST_F(RoundDab8, NormalModeCallsTheStrokePutWithTheSampledAlphas) {
    for (const DabCase& c : kDabCases) {
        SCOPED_TRACE(dabName(c));
        TChannel ch(24, 20);
        fillChannel(ch);
        g_calls.clear();
        g_addrs.clear();
        // The flag before the put is the max mode; it is off here, so the pixels go through the
        // given put.
        DrawCircle8(ch, c.cx, c.cy, c.r, 200, c.opacity, c.antialias, false, recordEx1);
        const std::vector<Call> want = refDab8Normal(ch, c, 200);
        EXPECT_EQ(g_calls, want) << "got " << show(g_calls) << "\nwant " << show(want);
        // The put is handed an address and coordinates separately, and both must name the same
        // pixel.
        for (size_t i = 0; i < g_calls.size(); ++i)
            EXPECT_EQ(g_addrs[i], ch.seek(g_calls[i].x, g_calls[i].y));
    }
}

TEST_F(RoundDab8, ExFormWritesTheSameThroughTheChannelSlot) {
    ctx.channelDabPut = recordChannelDab;
    for (const DabCase& c : kDabCases) {
        SCOPED_TRACE(dabName(c));
        TChannel ch(24, 20);
        fillChannel(ch);
        g_calls.clear();
        // This form takes no put argument. It reads the slot from the context installed by the
        // fixture.
        exDrawCircle8(ch, c.cx, c.cy, c.r, 200, c.opacity, c.antialias, false);
        EXPECT_EQ(g_calls, refDab8Normal(ch, c, 200));
    }
}

TEST_F(RoundDab8, MaxModeRaisesToTheCoveredShareOfTheDabLevel) {
    for (bool ex : {false, true}) {
        for (const DabCase& c : kDabCases) {
            SCOPED_TRACE(dabName(c) + (ex ? " ex" : ""));
            const uint8_t value = 180;
            TChannel ch(24, 20);
            fillChannel(ch, true);
            TChannel want(ch);
            // In max mode the opacity scales the value itself and not an alpha: 180 at opacity 0.5
            // gives a ceiling of 90, and a rim pixel aims for its share of that ceiling.
            const int32_t reduced = truncOpacity(value, c.opacity);
            for (const RefDabPixel& p : refDab(c.cx, c.cy, c.r, 5, c.r > 3.0f)) {
                if (!onImage(want, p.x, p.y)) continue;
                const int32_t t = (p.covered || !c.antialias) ? reduced : p.count * reduced / 25;
                uint8_t* b = want.seek(p.x, p.y);
                *b = static_cast<uint8_t>(std::max<int32_t>(*b, t));
            }
            if (ex)
                exDrawCircle8(ch, c.cx, c.cy, c.r, value, c.opacity, c.antialias, true);
            else
                DrawCircle8(ch, c.cx, c.cy, c.r, value, c.opacity, c.antialias, true, recordEx1);
            EXPECT_EQ(bytesOf(ch), bytesOf(want));
            EXPECT_TRUE(g_calls.empty()); // max mode never uses the stroke put
            // A second identical dab changes nothing.
            const std::vector<uint8_t> once = bytesOf(ch);
            // The repeat goes through the ex form whichever form drew first, so it also shows that
            // the two aim at the same levels.
            exDrawCircle8(ch, c.cx, c.cy, c.r, value, c.opacity, c.antialias, true);
            EXPECT_EQ(bytesOf(ch), once);
        }
    }
}

TEST_F(RoundDab8, MaxModeHandsTheTargetToTheSlotAsAlpha) {
    ctx.channelDabPut = recordChannelDab;
    TChannel ch(24, 20);
    fillChannel(ch);
    // Value 255 at opacity 0.5 gives a ceiling of 127. The slot receives colour 255 with the
    // target as alpha, because 255 * a / 255 returns a unchanged, and a target of 0 is not sent.
    exDrawCircle8(ch, 11.0f, 9.0f, 5.0f, 255, 0.5f, true, true);
    ASSERT_FALSE(g_calls.empty());
    for (const Call& c : g_calls) {
        EXPECT_EQ(c.col, 255u);
        EXPECT_GT(c.a, 0u);
        EXPECT_LE(c.a, 127u);
    }
}

TEST_F(RoundDab8, CentreAtFullAlphaAndRimAtItsSampleShare) {
    TChannel ch(24, 20);
    fillChannel(ch);
    DrawCircle8(ch, 5.5f, 5.5f, 10.0f, 99, 1.0f, true, false, recordEx1);
    auto alphaAt = [](int32_t x, int32_t y) -> int64_t {
        for (const Call& c : g_calls)
            if (c.x == x && c.y == y) return c.a;
        // Alphas are 0 or more, so -1 tells a pixel that was not drawn from one drawn with alpha
        // 0.
        return -1;
    };
    EXPECT_EQ(alphaAt(5, 5), 255);
    // Pixel (15, 5) lies across the rim: count its 25 samples directly.
    int32_t count = 0;
    // On the 5 x 5 grid the centre is 27 and the radius 50. Sample columns 0 and 1 lie 48 and 49
    // to the right and are inside in all five rows; column 2 lies exactly at 50 and is outside.
    // That makes 10 samples and an alpha of 102.
    for (int32_t j = 0; j < 5; ++j)
        for (int32_t i = 0; i < 5; ++i) {
            const int32_t dx = 5 * 15 + i - 27, dy = 5 * 5 + j - 27;
            count += dx * dx + dy * dy < 50 * 50;
        }
    ASSERT_EQ(count, 10);
    EXPECT_EQ(alphaAt(15, 5), count * 255 / 25);
    for (const Call& c : g_calls) EXPECT_EQ(c.col, 99u);
}

TEST_F(RoundDab8, SmallDabWithoutAntialiasDrawsOnlySampledPixels) {
    // Range 5 .. 7 both ways; the corner pixels hold no sample of the dab,
    // so the dab is a plus, not the 3 x 3 square of its range.
    TChannel ch(24, 20);
    fillChannel(ch);
    // On the grid the centre is 32 and the radius 4. Corner pixel (5, 5) ends at sample 29, whose
    // squared distance is 9 + 9 = 18, not below 16. Pixel (6, 5) has a sample straight above the
    // centre at 9, which is inside.
    DrawCircle8(ch, 6.5f, 6.5f, 0.9f, 255, 1.0f, false, false, recordEx1);
    const std::vector<Call> want = {
        {6, 5, 255, 255}, {5, 6, 255, 255}, {6, 6, 255, 255}, {7, 6, 255, 255}, {6, 7, 255, 255}};
    EXPECT_EQ(g_calls, want) << show(g_calls);
}

TEST_F(RoundDab8, NothingWithoutARadiusOrPixels) {
    TChannel ch(24, 20);
    fillChannel(ch);
    const std::vector<uint8_t> before = bytesOf(ch);
    ctx.channelDabPut = recordChannelDab;
    // 0.19 is positive but 5 * 0.19 truncates to a grid radius of 0, so it must draw as little as
    // 0 itself does.
    for (float r : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.19f}) {
        DrawCircle8(ch, 5.0f, 5.0f, r, 255, 1.0f, true, false, recordEx1);
        exDrawCircle8(ch, 5.0f, 5.0f, r, 255, 1.0f, true, true);
        qs11_DrawCircle(ch, 5.0f, 5.0f, r, 255, 1.0f, false, true);
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    DrawCircle8(ch, nan, 5.0f, 3.0f, 255, 1.0f, true, false, recordEx1);
    // These values don't fit any integer type, so they have to be refused before the conversion to
    // grid units.
    DrawCircle8(ch, 1e30f, -1e30f, 1e30f, 255, 1.0f, true, false, recordEx1);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(bytesOf(ch), before);
    // A channel without pixels has no valid address at all; each of these dabs would cover its
    // origin if it had one.
    TChannel empty;
    DrawCircle8(empty, 0.0f, 0.0f, 5.0f, 255, 1.0f, true, false, recordEx1);
    exDrawCircle8(empty, 0.0f, 0.0f, 5.0f, 255, 1.0f, true, true);
    qs11_DrawCircle(empty, 0.0f, 0.0f, 5.0f, 255, 1.0f, false, false);
    drawPattern(empty, 0.0f, 0.0f, 10.0f, 10.0f, 2.0f, 2.0f, 1.0f);
    EXPECT_TRUE(g_calls.empty());
}

using Level1Dab8 = DrawPrims;

TEST_F(Level1Dab8, MatchesTheSampledReference) {
    for (bool maxMode : {false, true}) {
        for (const DabCase& c : kDabCases) {
            SCOPED_TRACE(dabName(c) + (maxMode ? " max" : ""));
            const uint8_t value = 230;
            TChannel ch(24, 20);
            fillChannel(ch, true);
            TChannel want(ch);
            // This dab scales the value by the opacity first and then applies fade and coverage to
            // the result.
            const int32_t v = truncOpacity(value, c.opacity);
            // For a radius of 0.1 this is 0, but refDab then returns no pixels, so the division by
            // R * R below is not reached.
            const int64_t R = static_cast<int64_t>(5.0 * c.r);
            for (const RefDabPixel& p : refDab(c.cx, c.cy, c.r, 5, c.r > 3.0f)) {
                if (!onImage(want, p.x, p.y)) continue;
                // The fade falls with the squared distance, from 255 at the centre to 0 at the
                // rim. Half way out, a quarter of 255 is taken off, leaving 192.
                const int32_t f = c.fade ? int32_t(std::max<int64_t>(0, 255 - p.d2 * 255 / (R * R))) : 255;
                int32_t a;
                // The shift divides by 256 while the factor peaks at 255, so a faded dab stays
                // just below its value: 230 * 255 >> 8 is 229. For rim pixels the shift comes
                // before the division by 25, and the order decides the truncation.
                if (p.covered)
                    a = c.fade ? (v * f) >> 8 : v;
                else
                    a = c.fade ? ((v * p.count * f) >> 8) / 25 : v * p.count / 25;
                uint8_t* b = want.seek(p.x, p.y);
                // Three ways to write: max mode only raises, a covered pixel is stored outright
                // even if that lowers it, and a rim pixel is blended by the level 1 put with its
                // share as alpha.
                if (maxMode)
                    *b = static_cast<uint8_t>(std::max<int32_t>(*b, a));
                else if (p.covered)
                    *b = static_cast<uint8_t>(a);
                else
                    want.qs11_PixelPut(p.x, p.y, value, static_cast<uint8_t>(a));
            }
            qs11_DrawCircle(ch, c.cx, c.cy, c.r, value, c.opacity, maxMode, c.fade);
            EXPECT_EQ(bytesOf(ch), bytesOf(want));
        }
    }
}

TEST_F(Level1Dab8, FadeFallsFromTheCentre) {
    TChannel ch(40, 40);
    fillChannel(ch);
    qs11_DrawCircle(ch, 20.0f, 20.0f, 15.0f, 255, 1.0f, true, true);
    // The first sample of pixel (20, 20) is exactly the centre, so the factor is 255 and the
    // result 255 * 255 >> 8 = 254, not 255.
    EXPECT_GE(ch.getColor(20, 20), 250);
    EXPECT_LT(ch.getColor(30, 20), ch.getColor(25, 20));
    EXPECT_LT(ch.getColor(25, 20), ch.getColor(20, 20));
}

// ---------------------------------------------------------------------------
// 32-bit dabs

int32_t refAlpha32(const RefDabPixel& p, const DabCase& c) {
    const int32_t full = truncOpacity(255.0, c.opacity);
    // Below radius 3 the fade flag is ignored and the dab is drawn flat.
    const bool fade = c.fade && c.r >= 3.0f;
    const int64_t R = static_cast<int64_t>(4.0 * c.r);
    const int32_t f = fade ? int32_t(std::max<int64_t>(0, 255 - p.d2 * 255 / (R * R))) : 255;
    if (p.covered) return fade ? (full * f) >> 8 : full;
    // Without antialiasing a rim pixel gets the full alpha with no fade, even when the covered
    // pixels inside it are faded.
    if (!c.antialias) return full;
    // The shift by 12 joins the division by 16 samples with the one by 256 for the fade. With 255,
    // 8 samples and a factor of 192 the result is 95.
    return fade ? (full * p.count * f) >> 12 : full * p.count / 16;
}

std::vector<Call> refDab32Calls(const TMTC& img, const DabCase& c, uint32_t colour) {
    std::vector<Call> out;
    // Unlike the 8-bit dab, this one uses a 4 x 4 grid and the corner test at each radius, so a
    // dab that reaches no pixel corner is not drawn at all.
    for (const RefDabPixel& p : refDab(c.cx, c.cy, c.r, 4, true))
        if (onImage(img, p.x, p.y)) out.push_back({p.x, p.y, colour, uint32_t(refAlpha32(p, c))});
    return out;
}

using RoundDab32 = DrawPrims;

TEST_F(RoundDab32, StrokeAndSlotFormsCallWithTheSampledAlphas) {
    ctx.tcDabPut = recordTCDab;
    const uint32_t colour = 0xC0336699u;
    for (const DabCase& c : kDabCases) {
        SCOPED_TRACE(dabName(c));
        TMTC img(24, 20);
        fillTC(img, false);
        const std::vector<Call> want = refDab32Calls(img, c, colour);
        g_calls.clear();
        g_addrs.clear();
        DrawCircle(img, c.cx, c.cy, c.r, colour, c.opacity, c.antialias, c.fade, recordEx4);
        EXPECT_EQ(g_calls, want) << "got " << show(g_calls) << "\nwant " << show(want);
        for (size_t i = 0; i < g_calls.size(); ++i)
            EXPECT_EQ(g_addrs[i], img.pixelAt(g_calls[i].x, g_calls[i].y));
        g_calls.clear();
        // The slot form must make the same calls as the form with an explicit put, in the same
        // order.
        exDrawCircle(img, c.cx, c.cy, c.r, colour, c.opacity, c.antialias, c.fade);
        EXPECT_EQ(g_calls, want);
    }
}

TEST_F(RoundDab32, Level1FormPutsThroughTheLevel1Put) {
    const uint32_t colour = 0xFF20E040u;
    for (const DabCase& c : kDabCases) {
        SCOPED_TRACE(dabName(c));
        TMTC img(24, 20), want(24, 20);
        fillTC(img, true);
        fillTC(want, true);
        // This form has no put to record through, so the reference alphas are applied with the
        // level 1 put and the finished pictures are compared.
        for (const Call& k : refDab32Calls(want, c, colour)) want.qs11_PixelPut(k.x, k.y, colour, k.a);
        qs11_DrawCircle(img, c.cx, c.cy, c.r, colour, c.opacity, c.antialias, c.fade);
        EXPECT_EQ(pixelsOf(img), pixelsOf(want));
    }
}

TEST_F(RoundDab32, AntialiasedCoverageMatchesTheDiscArea) {
    for (float r : {4.0f, 9.5f, 17.25f}) {
        TMTC img(48, 48);
        fillTC(img, false);
        bindPut4(img);
        DrawCircle(img, 24.3f, 23.8f, r, 0xFFFFFFFFu, 1.0f, true, false, recordEx4);
        double sum = 0.0;
        // An alpha divided by 255 is the covered part of one pixel, so the sum is an area in
        // pixels.
        for (const Call& c : g_calls) sum += c.a / 255.0;
        // Sampling at each 4 x 4 grid's first corner shifts nothing on
        // average; the area agrees to the grid's resolution.
        const double area = 3.14159265358979 * r * r;
        // At radius 4 the area is about 50.3, so the tolerance is about 3 pixels; the fixed part
        // matters most for small discs, which are mainly rim.
        EXPECT_NEAR(sum, area, 0.02 * area + 2.0) << "r " << r;
        g_calls.clear();
    }
}

// ---------------------------------------------------------------------------
// Spans: the reference counts the 64 positions one by one.

int32_t refShare(int64_t s, int64_t C, int64_t H) {
    int32_t n = 0;
    // Everything is in 64ths of a pixel: s is the pixel's first position, C the centre and H the
    // half width. The comparison is strict, so a position exactly on the edge is not counted.
    for (int64_t k = 0; k < 64; ++k) n += std::llabs(s + k - C) < H;
    return n;
}

struct SpanCase {
    float a, b; // exDraw: centre, half width; qs61: left, right
    int32_t line;
    float opacity;
};

const SpanCase kCentredSpans[] = {
    {10.3f, 3.2f, 4, 1.0f},  {10.0f, 0.4f, 0, 0.7f},  {-1.2f, 3.0f, 7, 1.0f},  {26.5f, 4.1f, 11, 1.0f},
    {-9.0f, 2.0f, 3, 1.0f},  {40.0f, 2.0f, 3, 1.0f},  {12.0f, 30.0f, 5, 0.5f}, {5.0f, 2.0f, -1, 1.0f},
    {5.0f, 2.0f, 40, 1.0f},  {5.0f, 0.0f, 2, 1.0f},   {5.0f, -2.0f, 2, 1.0f},  {0.01f, 0.5f, 1, 1.0f},
    {23.99f, 0.3f, 1, 1.0f}, {7.77f, 1.13f, 9, 1.3f},
};

using AntiSpan = DrawPrims;

TEST_F(AntiSpan, ExFormsRaiseEachPixelToItsShare) {
    for (bool vertical : {false, true}) {
        for (const SpanCase& c : kCentredSpans) {
            SCOPED_TRACE(std::to_string(c.a) + " hw " + std::to_string(c.b) + " line " +
                         std::to_string(c.line) + (vertical ? " Y" : " X"));
            // Square, so each case runs the same way along rows and columns.
            TChannel ch(24, 24);
            fillChannel(ch, true);
            TChannel want(ch);
            const int32_t full = truncOpacity(255.0, c.opacity);
            // Centre and half width are truncated to 64ths. For centre 10.0 and half width 0.4
            // they are 640 and 25, so pixel 9 holds positions 616 to 639, 24 of them, and pixel 10
            // holds 640 to 664, 25 of them.
            const int64_t H = static_cast<int64_t>(64.0 * c.b), C = static_cast<int64_t>(64.0 * c.a);
            for (int64_t p = int64_t(double(c.a) - c.b); p <= int64_t(double(c.a) + c.b); ++p) {
                const int32_t x = vertical ? c.line : int32_t(p), y = vertical ? int32_t(p) : c.line;
                if (!onImage(want, x, y)) continue;
                // Multiplies before dividing, so only one truncation takes place: a full level of
                // 178 with 25 of 64 positions gives 69.
                const int32_t a = full * refShare(64 * p, C, H) / 64;
                uint8_t* b = want.seek(x, y);
                *b = static_cast<uint8_t>(std::max<int32_t>(*b, a));
            }
            // Both forms take the y value before the x value, so the centre and the line change
            // places between them.
            if (vertical)
                exDrawAntiYLine(ch, c.opacity, c.b, c.a, c.line);
            else
                exDrawAntiXLine(ch, c.opacity, c.b, c.line, c.a);
            EXPECT_EQ(bytesOf(ch), bytesOf(want));
            // Only pixels inside reach the slot.
            ctx.channelDabPut = recordChannelDab;
            TChannel blank(24, 24);
            // The second drawing is made only for the bounds check inside the recorder; its log is
            // not compared.
            fillChannel(blank);
            if (vertical)
                exDrawAntiYLine(blank, c.opacity, c.b, c.a, c.line);
            else
                exDrawAntiXLine(blank, c.opacity, c.b, c.line, c.a);
            // Without this reset the next case would draw into the recorder, and its channel would
            // stay unchanged.
            ctx.channelDabPut = nullptr;
        }
    }
}

const SpanCase kRanges[] = {
    {3.0f, 6.0f, 4, 1.0f},    {2.3f, 9.8f, 0, 0.8f},   {-3.5f, 2.2f, 7, 1.0f}, {20.1f, 30.0f, 23, 1.0f},
    {-9.0f, -4.0f, 3, 1.0f},  {30.0f, 35.0f, 3, 1.0f}, {5.0f, 5.0f, 2, 1.0f},  {6.0f, 5.0f, 2, 1.0f},
    {-40.0f, 60.0f, 9, 0.4f}, {4.4f, 4.6f, 1, 1.0f},   {1.0f, 3.0f, -1, 1.0f}, {1.0f, 3.0f, 24, 1.0f},
};

TEST_F(AntiSpan, Level1FormsStoreTheShareOnlyWhereTheSpanReaches) {
    for (bool vertical : {false, true}) {
        for (bool maxMode : {false, true}) {
            for (const SpanCase& c : kRanges) {
                SCOPED_TRACE(std::to_string(c.a) + ".." + std::to_string(c.b) + " line " +
                             std::to_string(c.line) + (vertical ? " Y" : " X") + (maxMode ? " max" : ""));
                TChannel ch(24, 24);
                fillChannel(ch, true);
                TChannel want(ch);
                const uint8_t value = 210;
                const int32_t full = truncOpacity(value, c.opacity);
                const double lo = c.a, hi = c.b;
                // These forms are given the two ends, so centre and half width are derived here.
                // For 3 to 6 the centre is 288 and the half width 96. Reversed ends give a
                // negative half width, which no position can satisfy.
                const int64_t H = static_cast<int64_t>((hi - lo) / 2 * 64),
                              C = static_cast<int64_t>((hi + lo) / 2 * 64);
                // Looks one pixel past each end so that the reference doesn't depend on how the
                // ends are rounded; pixels without a share are skipped below.
                for (int64_t p = int64_t(lo - 1.0); p <= int64_t(hi + 1.0); ++p) {
                    const int32_t x = vertical ? c.line : int32_t(p), y = vertical ? int32_t(p) : c.line;
                    const int32_t share = refShare(64 * p, C, H);
                    // A share of 0 means the span does not reach the pixel. Storing it would write
                    // 0 over the background when max mode is off.
                    if (!onImage(want, x, y) || share == 0) continue;
                    const int32_t a = full * share / 64;
                    uint8_t* b = want.seek(x, y);
                    // Outside max mode the level replaces the old byte even when it is lower, so a
                    // partly covered end pixel can become darker.
                    if (!maxMode || *b < a) *b = static_cast<uint8_t>(a);
                }
                // The right or lower end is passed before the left or upper one.
                if (vertical)
                    qs61DrawAntiYLine(ch, c.line, value, maxMode, c.opacity, c.b, c.a);
                else
                    qs61DrawAntiXLine(ch, c.line, value, maxMode, c.opacity, c.b, c.a);
                EXPECT_EQ(bytesOf(ch), bytesOf(want));
            }
        }
    }
}

TEST_F(AntiSpan, Level1SpanKeepsTheNeighboursBeyondItsEnds) {
    TChannel ch(12, 3);
    fillChannel(ch);
    for (int32_t x = 0; x < 12; ++x) *ch.seek(x, 1) = 77;
    // The span runs from 3 to 6, with 6 given first.
    qs61DrawAntiXLine(ch, 1, 200, false, 1.0f, 6.0f, 3.0f);
    EXPECT_EQ(ch.getColor(2, 1), 77);
    // Pixel 6 starts at position 384, exactly 96 from the centre at 288, so it has no share and
    // keeps its old value.
    EXPECT_EQ(ch.getColor(6, 1), 77);
    EXPECT_EQ(ch.getColor(3, 1), 200 * 63 / 64); // the first position sits exactly on the edge
    EXPECT_EQ(ch.getColor(4, 1), 200);
    EXPECT_EQ(ch.getColor(5, 1), 200);
}

// ---------------------------------------------------------------------------
// Polygons: exact coverage from clipping the polygon by each pixel square.

struct PointD {
    double x, y;
};

double shoelace(const std::vector<PointD>& p) {
    // The absolute value makes the result independent of the direction in which the corners are
    // listed. An empty list gives 0, which is what a polygon clipped away completely turns into.
    double s = 0.0;
    for (size_t i = 0; i < p.size(); ++i) {
        const PointD& a = p[i];
        const PointD& b = p[(i + 1) % p.size()];
        s += a.x * b.y - b.x * a.y;
    }
    return std::fabs(s) / 2.0;
}

// The polygon cut to the rectangle, one side at a time.
std::vector<PointD> clipToRect(std::vector<PointD> poly, double x0, double y0, double x1, double y1) {
    // Walks the closed outline once for one side of the rectangle, keeping the corners inside and
    // adding the crossing point wherever an edge changes sides. A concave shape may come back with
    // pieces joined along the cutting line; such joins enclose no area, so the area stays right.
    auto cut = [&](auto insideFn, auto crossFn) {
        std::vector<PointD> out;
        for (size_t i = 0; i < poly.size(); ++i) {
            const PointD a = poly[i], b = poly[(i + 1) % poly.size()];
            const bool ia = insideFn(a), ib = insideFn(b);
            if (ia) out.push_back(a);
            if (ia != ib) out.push_back(crossFn(a, b));
        }
        poly = out;
    };
    auto atX = [](double x) {
        // Evaluated only for an edge with one end on each side of the line, so the two x values
        // differ and the division is defined.
        return [x](PointD a, PointD b) { return PointD{x, a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x)}; };
    };
    auto atY = [](double y) {
        return [y](PointD a, PointD b) { return PointD{a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), y}; };
    };
    // Each cut works on the result of the one before, so all four together leave the part inside
    // the rectangle.
    cut([&](PointD p) { return p.x >= x0; }, atX(x0));
    cut([&](PointD p) { return p.x <= x1; }, atX(x1));
    cut([&](PointD p) { return p.y >= y0; }, atY(y0));
    cut([&](PointD p) { return p.y <= y1; }, atY(y1));
    return poly;
}

std::vector<PointD> toD(const std::vector<sPos>& p) {
    std::vector<PointD> d;
    for (const sPos& q : p) d.push_back({double(q.x), double(q.y)});
    return d;
}

struct PolyCase {
    const char* name;
    std::vector<sPos> points; // open; DrawPolygon closes them
};

const std::vector<PolyCase>& polyCases() {
    static const std::vector<PolyCase> cases = {
        {"triangle", {{10, 10}, {90, 20}, {40, 80}}},
        {"triangle reversed", {{40, 80}, {90, 20}, {10, 10}}},
        {"flat triangle", {{5, 40}, {95, 47}, {20, 52}}},
        {"steep triangle", {{50, 2}, {57, 97}, {44, 60}}},
        {"rectangle", {{12, 15}, {70, 15}, {70, 61}, {12, 61}}},
        {"diamond", {{50, 5}, {95, 50}, {50, 95}, {5, 50}}},
        {"concave L", {{10, 10}, {60, 10}, {60, 30}, {30, 30}, {30, 80}, {10, 80}}},
        {"through left", {{-30, 20}, {40, 10}, {35, 70}}},
        {"through right", {{70, 20}, {140, 35}, {60, 90}}},
        {"through top", {{20, -40}, {80, 30}, {10, 50}}},
        {"through bottom", {{30, 60}, {90, 150}, {5, 130}}},
        {"over every edge", {{-20, -20}, {130, -10}, {120, 125}, {-15, 110}}},
    };
    return cases;
}

using Polygon = DrawPrims;

TEST_F(Polygon, CoverageMatchesTheExactAreaInsideTheImage) {
    for (const PolyCase& c : polyCases()) {
        SCOPED_TRACE(c.name);
        TChannel ch(100, 100);
        fillChannel(ch);
        DrawPolygon(ch, c.points.data(), int32_t(c.points.size()));
        // The reference is cut to the image because the shapes running over an edge contribute
        // only their visible part.
        const double area = shoelace(clipToRect(toD(c.points), 0, 0, 100, 100));
        const double got = sumOf(ch) / 255.0;
        EXPECT_NEAR(got, area, 0.02 * area);
        // Per pixel: full inside, empty outside, and near its exact cover
        // along the edges. At a sharp corner both passes hand the corner
        // pixel to each other and it may stay empty, so the cover check
        // leaves the pixels next to a vertex out.
        auto nearVertex = [&](int32_t x, int32_t y) {
            // Leaves out a pixel when a corner of the polygon lies in the 3 x 3 block around it.
            for (const sPos& q : c.points)
                if (q.x >= x - 1 && q.x <= x + 2 && q.y >= y - 1 && q.y <= y + 2) return true;
            return false;
        };
        int32_t bad = 0;
        for (int32_t y = 0; y < 100; ++y) {
            for (int32_t x = 0; x < 100; ++x) {
                const double cover = shoelace(clipToRect(toD(c.points), x, y, x + 1, y + 1));
                // The area covered in the 3 x 3 block around the pixel. Near 0 the shape is not
                // even close, so the pixel must be empty; near 9 the pixel and its neighbours are
                // inside, so it must be almost full.
                const double near = shoelace(clipToRect(toD(c.points), x - 1, y - 1, x + 2, y + 2));
                const int32_t v = ch.getColor(x, y);
                const bool wrong = (near < 1e-9 && v != 0) || (near > 9.0 - 1e-9 && v < 250) ||
                                   (!nearVertex(x, y) && std::fabs(v / 255.0 - cover) > 0.5);
                // Counts each wrong pixel but prints only the first five, so that a broken fill
                // doesn't flood the output.
                if (wrong && ++bad <= 5)
                    ADD_FAILURE() << x << "," << y << ": " << v << " for a cover of " << cover
                                  << " (3 x 3: " << near << ")";
            }
        }
        EXPECT_EQ(bad, 0);
    }
}

TEST_F(Polygon, CoverageOfTriangleWithinTwoPercent) {
    TChannel ch(64, 64);
    fillChannel(ch);
    const sPos tri[3] = {{4, 6}, {58, 19}, {21, 55}};
    DrawPolygon(ch, tri, 3);
    // Half the cross product of the two edges leaving (4, 6): (221 - 2646) / 2 gives an area of
    // 1212.5 pixels.
    const double area = std::fabs((19.0 - 6) * (21 - 4) - (55.0 - 6) * (58 - 4)) / 2.0;
    EXPECT_NEAR(sumOf(ch) / 255.0, area, 0.02 * area);
}

TEST_F(Polygon, PolyRectTakesAClosedListAndDropsRepeatedPoints) {
    const sPos closed[] = {{10, 10}, {10, 10}, {90, 20}, {90, 20}, {90, 20}, {40, 80}, {10, 10}};
    const sPos open[] = {{10, 10}, {90, 20}, {40, 80}};
    TChannel a(100, 100), b(100, 100);
    fillChannel(a);
    fillChannel(b);
    // DrawPolyRect expects the first point again at the end, while DrawPolygon closes the list
    // itself. Repeated points form edges of length zero, which must not change the fill.
    DrawPolyRect(a, closed, 7);
    DrawPolygon(b, open, 3);
    // Keeps the comparison from passing merely because both channels are empty.
    EXPECT_GT(sumOf(a), 0);
    EXPECT_EQ(bytesOf(a), bytesOf(b));
}

TEST_F(Polygon, RaisesOnlyAndLeavesShapesOutsideAlone) {
    TChannel ch(50, 40);
    fillChannel(ch, true);
    const std::vector<uint8_t> before = bytesOf(ch);
    // One triangle beyond each side: left, right, top and bottom. Clipping must not smear any of
    // them onto the border pixels.
    const std::vector<std::vector<sPos>> outside = {
        {{-30, 5}, {-2, 10}, {-10, 30}},
        {{52, 5}, {80, 10}, {60, 30}},
        {{5, -30}, {30, -2}, {10, -10}},
        {{5, 41}, {30, 60}, {10, 45}},
    };
    for (const auto& p : outside) DrawPolygon(ch, p.data(), int32_t(p.size()));
    EXPECT_EQ(bytesOf(ch), before);
    const sPos tri[3] = {{5, 5}, {45, 8}, {20, 35}};
    DrawPolygon(ch, tri, 3);
    const std::vector<uint8_t> after = bytesOf(ch);
    // On the patterned background, a fill that stored its coverage instead of taking the larger
    // value would lower some pixels along the edges.
    for (size_t i = 0; i < after.size(); ++i) EXPECT_GE(after[i], before[i]);
}

TEST_F(Polygon, DegenerateInputsDrawNothing) {
    TChannel ch(30, 30);
    fillChannel(ch);
    const sPos p[] = {{5, 5}, {5, 5}, {5, 5}, {20, 20}, {12, 4}};
    DrawPolygon(ch, p, 0);
    DrawPolygon(ch, p, 1);
    DrawPolygon(ch, p, 2);
    DrawPolygon(ch, p, 3); // the same point three times
    DrawPolygon(ch, nullptr, 3);
    DrawPolygon(ch, p, -4);
    DrawPolyRect(ch, p, 3);
    // A closed list of three entries with only two different points, so it encloses nothing.
    const sPos twoPoints[] = {{3, 3}, {25, 20}, {3, 3}};
    DrawPolyRect(ch, twoPoints, 3);
    EXPECT_EQ(sumOf(ch), 0);
    // Collinear corners enclose nothing; whatever the soft edges leave is
    // at most a faint line along them.
    const sPos line[] = {{2, 2}, {14, 14}, {26, 26}};
    DrawPolygon(ch, line, 3);
    // Allows two full pixels in each of 26 rows, 13260 in total.
    EXPECT_LE(sumOf(ch), 255 * 2 * 26);
    TChannel empty;
    const sPos tri[3] = {{0, 0}, {10, 0}, {0, 10}};
    // Shapes lying over the origin of an image without pixels; the calls only have to return.
    DrawPolygon(empty, tri, 3);
    DrawNLine(empty, 3.0f, 0.0f, 0.0f, 10.0f, 10.0f);
}

TEST_F(Polygon, ExtremeCoordinatesStayInBounds) {
    TChannel ch(40, 30);
    fillChannel(ch);
    // The first edge is 2147483647 long in x, the largest 32-bit value, so products of coordinate
    // differences need a wider type.
    const sPos huge[] = {
        {INT32_MIN / 2, -5}, {INT32_MAX / 2, 3}, {INT32_MAX / 2, 200000000}, {-7, INT32_MAX / 2}};
    DrawPolygon(ch, huge, 4);
    const double area = shoelace(clipToRect(toD(std::vector<sPos>(huge, huge + 4)), 0, 0, 40, 30));
    // The tolerance is wider than in the other area tests, because these edges are extremely long
    // for their slope to be followed exactly.
    EXPECT_NEAR(sumOf(ch) / 255.0, area, 0.05 * area);
}

using ThickLine = DrawPrims;

TEST_F(ThickLine, FillsTheQuadrilateralAroundTheLine) {
    struct Case {
        float width, x0, y0, x1, y1;
    };
    const Case cases[] = {
        {4.0f, 10.0f, 20.0f, 50.0f, 20.0f},
        {6.0f, 8.0f, 6.0f, 8.0f, 50.0f},
        {5.0f, 10.0f, 10.0f, 50.0f, 45.0f},
        {3.0f, -10.0f, 30.0f, 70.0f, 5.0f},
    };
    for (const Case& c : cases) {
        TChannel ch(60, 60);
        fillChannel(ch);
        DrawNLine(ch, c.width, c.x0, c.y0, c.x1, c.y1);
        // The normal has half the width as its length, and the corners are truncated to whole
        // pixels. A line of width 4 from (10, 20) to (50, 20) gives rows 18 to 22 and an area of
        // 40 * 4 = 160.
        const double dx = c.x1 - c.x0, dy = c.y1 - c.y0, len = std::hypot(dx, dy), h = c.width / 2.0;
        const double nx = -dy / len * h, ny = dx / len * h;
        std::vector<sPos> quad = {{int32_t(c.x0 + nx), int32_t(c.y0 + ny)},
                                  {int32_t(c.x1 + nx), int32_t(c.y1 + ny)},
                                  {int32_t(c.x1 - nx), int32_t(c.y1 - ny)},
                                  {int32_t(c.x0 - nx), int32_t(c.y0 - ny)}};
        const double area = shoelace(clipToRect(toD(quad), 0, 0, 60, 60));
        EXPECT_NEAR(sumOf(ch) / 255.0, area, 0.03 * area) << c.x0 << "," << c.y0 << " w " << c.width;
    }
}

TEST_F(ThickLine, ZeroLengthOrWidthDrawsNothing) {
    TChannel ch(30, 30);
    fillChannel(ch);
    // Without a length there is no direction to build the normal from, so this must end before the
    // division by the length.
    DrawNLine(ch, 5.0f, 10.0f, 10.0f, 10.0f, 10.0f);
    DrawNLine(ch, 0.0f, 2.0f, 3.0f, 25.0f, 3.0f);
    DrawNLine(ch, 5.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f, 10.0f, 10.0f);
    EXPECT_EQ(sumOf(ch), 0);
}

// ---------------------------------------------------------------------------
// Pattern lattice

using Pattern = DrawPrims;

TEST_F(Pattern, DrawsTheLatticeOfDabs) {
    TChannel ch(40, 30), want(40, 30);
    fillChannel(ch);
    fillChannel(want);
    drawPattern(ch, 3.5f, 2.5f, 100.0f, 100.0f, 7.25f, 6.0f, 2.2f);
    // The limits are clamped to the channel: 40 and 30.
    int32_t dabs = 0;
    // Rows start at 2.5 and end at 26.5, five of them, and columns run from 3.5 to 39.75, six of
    // them, which gives the 30 dabs. A dab whose centre lies on the limit is still drawn.
    for (float y = 2.5f; y <= 30.0f; y += 6.0f)
        for (float x = 3.5f; x <= 40.0f; x += 7.25f, ++dabs)
            exDrawCircle8(want, x, y, 2.2f, 255, 1.0f, true, false);
    EXPECT_EQ(dabs, 30);
    EXPECT_EQ(bytesOf(ch), bytesOf(want));
}

TEST_F(Pattern, LimitsAreClampedFromBelowToo) {
    TChannel ch(40, 30), want(40, 30);
    fillChannel(ch);
    fillChannel(want);
    // Limits of -5 and 0 are both raised to 2, so centres at 1, 1.5 and 2 remain on each axis,
    // nine dabs in all.
    drawPattern(ch, 1.0f, 1.0f, -5.0f, 0.0f, 0.5f, 0.5f, 1.0f);
    for (float y = 1.0f; y <= 2.0f; y += 0.5f)
        for (float x = 1.0f; x <= 2.0f; x += 0.5f) exDrawCircle8(want, x, y, 1.0f, 255, 1.0f, true, false);
    EXPECT_EQ(bytesOf(ch), bytesOf(want));
}

TEST_F(Pattern, StepsThatDoNotAdvanceEndAtOnce) {
    TChannel ch(20, 20);
    fillChannel(ch);
    // A step of zero, a negative step and a NaN step each stop the call before its first dab, even
    // if the other step is fine.
    drawPattern(ch, 2.0f, 2.0f, 18.0f, 18.0f, 0.0f, 3.0f, 1.0f);
    drawPattern(ch, 2.0f, 2.0f, 18.0f, 18.0f, 3.0f, -1.0f, 1.0f);
    drawPattern(ch, 2.0f, 2.0f, 18.0f, 18.0f, std::numeric_limits<float>::quiet_NaN(), 3.0f, 1.0f);
    EXPECT_EQ(sumOf(ch), 0);
    // The step is positive, but 2.0f + 1e-30f is still 2.0f, so a loop that only compared with the
    // limit would not end.
    drawPattern(ch, 2.0f, 2.0f, 18.0f, 18.0f, 1e-30f, 1e-30f, 1.0f); // one dab, not an endless loop
    EXPECT_GT(sumOf(ch), 0);
}

// ---------------------------------------------------------------------------
// Integer lines

struct LineCase {
    // Each end has its own alpha, and the line runs from one to the other.
    int32_t x0, y0, a0, x1, y1, a1;
};

const LineCase kLines[] = {
    {0, 0, 255, 3, 1, 255},       {2, 3, 10, 17, 9, 250},      {17, 9, 250, 2, 3, 10},
    {5, 1, 0, 6, 14, 200},        {-6, 4, 0, 10, 8, 160},      {3, -9, 255, 9, 12, 0},
    {14, 2, 100, 30, 11, 100},    {4, 10, 50, 9, 25, 90},      {-20, -20, 9, 40, 40, 200},
    {-5, 3, 255, -1, 12, 255},    {22, 0, 255, 40, 5, 255},    {7, 7, 33, 7, 7, 44},
    {-3, -3, 33, -3, -3, 44},     {0, 0, 0, 19, 15, 255},      {19, 0, 255, 0, 15, 0},
    {-5000, 2, 0, 5000, 13, 255}, {3, -7000, 0, 9, 7000, 255}, {0, 15, 255, 19, 15, 255},
};

std::vector<Call> refLine(const TMTC& img, const LineCase& c, uint32_t colour) {
    std::vector<Call> out;
    const int32_t dx = c.x1 - c.x0, dy = c.y1 - c.y0, da = c.a1 - c.a0;
    const int32_t n = std::max(std::abs(dx), std::abs(dy));
    // A line of no length is a single pixel with the first end's alpha; this case also keeps the
    // division by n below away from zero.
    if (n == 0) {
        if (onImage(img, c.x0, c.y0)) out.push_back({c.x0, c.y0, colour, uint32_t(c.a0)});
        return out;
    }
    for (int32_t i = 0; i <= n; ++i) {
        // The offsets truncate towards the starting end, so direction matters. From (0, 0) to (3,
        // 1) only the last pixel is on row 1; drawn the other way, only the last pixel, (0, 0), is
        // on row 0.
        const int32_t x = c.x0 + dx * i / n, y = c.y0 + dy * i / n;
        // Clipping only drops pixels. Position and alpha still come from the whole line, so a cut
        // line shows the same pixels as an uncut one.
        if (onImage(img, x, y)) out.push_back({x, y, colour, uint32_t(c.a0 + da * i / n)});
    }
    return out;
}

using Line32 = DrawPrims;

TEST_F(Line32, WalksTheDividedStepsAndClipsPerPixel) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " -> " + std::to_string(c.x1) + "," +
                     std::to_string(c.y1));
        TMTC img(20, 16);
        fillTC(img, false);
        // A new image is created for each case, so the recorder has to be pointed at it again.
        bindPut4(img);
        g_calls.clear();
        drawLine(img, c.x0, c.y0, c.a0, c.x1, c.y1, c.a1, 0x123456u, recordPut4);
        const std::vector<Call> want = refLine(img, c, 0x123456u);
        EXPECT_EQ(g_calls, want) << "got " << show(g_calls) << "\nwant " << show(want);
    }
}

TEST_F(Line32, ShallowLineStepsDownAtTheEnd) {
    TMTC img(8, 4);
    fillTC(img, false);
    bindPut4(img);
    drawLine(img, 0, 0, 255, 3, 1, 255, 7u, recordPut4);
    EXPECT_EQ(g_calls, (std::vector<Call>{{0, 0, 7, 255}, {1, 0, 7, 255}, {2, 0, 7, 255}, {3, 1, 7, 255}}));
}

TEST_F(Line32, HugeLinesOnlyWalkTheImage) {
    TMTC img(20, 16);
    fillTC(img, false);
    bindPut4(img);
    // The line has 4294967295 steps, more than 32 bits with a sign can hold. Only the 20 steps on
    // the image may be walked, or the test would run for a very long time.
    drawLine(img, INT32_MIN, 5, 0, INT32_MAX, 5, 0, 1u, recordPut4);
    ASSERT_EQ(g_calls.size(), 20u);
    for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(g_calls[x], (Call{x, 5, 1, 0}));
    g_calls.clear();
    drawLine(img, INT32_MIN, INT32_MIN, 0, INT32_MAX, INT32_MAX, 0, 1u, recordPut4);
    // The diagonal through the origin: x == y wherever it lands.
    ASSERT_FALSE(g_calls.empty());
    for (const Call& k : g_calls) EXPECT_EQ(k.x, k.y);
}

struct ClipCase {
    sFPos p, q;
    // Beyond a corner the slope decides the side. From (-10, -2) the segment meets x = 0 at y =
    // 3.7, on the image, so it lands on the left. From (-3, -12) it is still at y = -8.5 there, so
    // it lands on the top.
    char side; // where p lands: 'L', 'R', 'T', 'B'
};

// 40 x 30: border lines x = 0, x = 39, y = 0, y = 29.
const ClipCase kClipCases[] = {
    {{-10.0f, 12.0f}, {20.0f, 15.0f}, 'L'},        {{55.0f, 12.0f}, {20.0f, 15.0f}, 'R'},
    {{12.0f, -8.0f}, {20.0f, 15.0f}, 'T'},         {{12.0f, 44.0f}, {20.0f, 15.0f}, 'B'},
    {{-10.0f, -2.0f}, {20.0f, 15.0f}, 'L'},        {{-3.0f, -12.0f}, {20.0f, 15.0f}, 'T'},
    {{50.0f, -2.0f}, {20.0f, 15.0f}, 'R'},         {{42.0f, -12.0f}, {20.0f, 15.0f}, 'T'},
    {{60.0f, 33.0f}, {20.0f, 15.0f}, 'R'},         {{42.0f, 45.0f}, {20.0f, 15.0f}, 'B'},
    {{-12.0f, 32.0f}, {20.0f, 15.0f}, 'L'},        {{-2.0f, 50.0f}, {20.0f, 15.0f}, 'B'},
    {{-6.0f, -30.0f}, {-6.0f + 30.0f, 0.5f}, 'T'},
};

using ClipLine = DrawPrims;

TEST_F(ClipLine, MovesOutsideEndsOntoTheBorderAlongTheSegment) {
    TMTC img(40, 30);
    for (const ClipCase& c : kClipCases) {
        SCOPED_TRACE(std::to_string(c.p.x) + "," + std::to_string(c.p.y));
        // clippingLine moves the ends in place, so it works on copies and the table keeps the
        // original segment for the checks below.
        sFPos p = c.p, q = c.q;
        clippingLine(img, p, q);
        EXPECT_EQ(q, c.q); // inside: unchanged
        switch (c.side) {
        case 'L':
            EXPECT_NEAR(p.x, 0.0f, 1e-3f);
            break;
        case 'R':
            EXPECT_NEAR(p.x, 39.0f, 1e-3f);
            break;
        case 'T':
            EXPECT_NEAR(p.y, 0.0f, 1e-3f);
            break;
        case 'B':
            EXPECT_NEAR(p.y, 29.0f, 1e-3f);
            break;
        }
        EXPECT_GE(p.x, -1e-3f);
        EXPECT_LE(p.x, 39.0f + 1e-3f);
        EXPECT_GE(p.y, -1e-3f);
        EXPECT_LE(p.y, 29.0f + 1e-3f);
        // Still on the line through the original ends.
        const double cross =
            (double(c.q.x) - c.p.x) * (double(p.y) - c.p.y) - (double(c.q.y) - c.p.y) * (double(p.x) - c.p.x);
        // The cross product divided by the segment's length is the distance of the moved end from
        // the original line.
        EXPECT_NEAR(cross / std::hypot(double(c.q.x) - c.p.x, double(c.q.y) - c.p.y), 0.0, 1e-2);
    }
}

TEST_F(ClipLine, BothEndsOutsideAndVerticalBeyondACorner) {
    TMTC img(40, 30);
    sFPos p{-10.0f, 5.0f}, q{60.0f, 25.0f};
    clippingLine(img, p, q);
    // Each end is clipped against its own side when neither lies on the image.
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(q.x, 39.0f, 1e-3f);
    // This segment misses the image altogether, so there is no right point for the end to land on.
    // The test only asks that it comes to rest on one of the two border lines of that corner.
    sFPos a{-5.0f, -5.0f}, b{-5.0f, 20.0f};
    clippingLine(img, a, b); // vertical, beyond the top-left corner: onto a border line
    EXPECT_TRUE(std::fabs(a.x) < 1e-3f || std::fabs(a.y) < 1e-3f);
}

TEST_F(ClipLine, ClippedDrawingStaysNearTheSegmentAndSkipsMisses) {
    TMTC img(40, 30);
    fillTC(img, false);
    bindPut4(img);
    drawLine(img, sFPos{-20.0f, -5.0f}, sFPos{70.0f, 40.0f}, 255, 255, 9u, recordPut4, true);
    ASSERT_FALSE(g_calls.empty());
    for (const Call& k : g_calls) {
        // Distance of the pixel from the line y = -5 + (x + 20) / 2.
        const double d = std::fabs((k.x + 20.0) * 45.0 / 90.0 - 5.0 - k.y) / std::hypot(1.0, 0.5);
        EXPECT_LE(d, 1.5) << k.x << "," << k.y;
    }
    // The unclipped float form is the integer line between the truncated ends.
    g_calls.clear();
    // The ends truncate towards zero, so (2.9, 3.9) becomes (2, 3) and -0.5 becomes row 0 rather
    // than row -1.
    drawLine(img, sFPos{2.9f, 3.9f}, sFPos{17.2f, -0.5f}, 10, 200, 9u, recordPut4, false);
    EXPECT_EQ(g_calls, refLine(img, {2, 3, 10, 17, 0, 200}, 9u));
    // Segments that pass the image by: nothing, not a dot on a border line.
    g_calls.clear();
    drawLine(img, sFPos{-10.0f, 5.0f}, sFPos{-5.0f, 20.0f}, 255, 255, 9u, recordPut4, true);
    // The rectangle around this segment overlaps the image, but the line is still at y = -4.6 at
    // the right border, so a test of the ranges alone would not reject it.
    drawLine(img, sFPos{30.0f, -10.0f}, sFPos{60.0f, 8.0f}, 255, 255, 9u, recordPut4, true);
    drawLine(img, sFPos{-3.0f, 40.0f}, sFPos{50.0f, 33.0f}, 255, 255, 9u, recordPut4, true);
    drawLine(img, sFPos{std::numeric_limits<float>::quiet_NaN(), 1.0f}, sFPos{5.0f, 5.0f}, 255, 255, 9u,
             recordPut4, true);
    EXPECT_TRUE(g_calls.empty()) << show(g_calls);
}

// ---------------------------------------------------------------------------
// Anti-aliased lines: the reference walks every step of the error term.

std::vector<Call> refAALine(const TMTC& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour,
                            int32_t alpha) {
    std::vector<Call> out;
    auto plot = [&](int64_t x, int64_t y, int64_t a) {
        // Positions are kept in 64 bits; the two equalities reject a value that changed when
        // narrowed, which could otherwise seem to be on the image.
        if (onImage(img, int32_t(x), int32_t(y)) && x == int32_t(x) && y == int32_t(y))
            out.push_back({int32_t(x), int32_t(y), colour, uint32_t(a)});
    };
    // Lines along an axis have no second pixel to share with, so each pixel gets the whole alpha.
    // A single point also ends here, which keeps D below above zero.
    if (x0 == x1) {
        for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); ++y) plot(x0, y, alpha);
        return out;
    }
    if (y0 == y1) {
        for (int32_t x = std::min(x0, x1); x <= std::max(x0, x1); ++x) plot(x, y0, alpha);
        return out;
    }
    // Ties go to x here, whereas the older pen's lines give them to y.
    const bool xMajor = std::abs(x1 - x0) >= std::abs(y1 - y0);
    // The walk runs towards the larger major coordinate, so both directions of a line give the
    // same calls in the same order.
    if ((xMajor ? x0 : y0) > (xMajor ? x1 : y1)) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    const int64_t D = xMajor ? x1 - x0 : y1 - y0, dm = xMajor ? std::abs(y1 - y0) : std::abs(x1 - x0);
    const int64_t sgn = (xMajor ? y1 > y0 : x1 > x0) ? 1 : -1;
    plot(x0, y0, alpha);
    int64_t minor = xMajor ? y0 : x0, e = 0;
    for (int64_t M = (xMajor ? x0 : y0) + 1; M < (xMajor ? x1 : y1); ++M) {
        // The error term stays in 0 to D - 1. The minor difference is at most D, so one
        // subtraction a step is enough.
        e += dm;
        if (e >= D) {
            minor += sgn;
            e -= D;
        }
        // The second pixel gets the truncated share and the first one the remainder, so the two
        // add up to the line's alpha exactly. For (0, 0) to (10, 5) at alpha 200, the first step
        // has e = 5 and D = 10 and splits into 100 and 100.
        const int64_t share = int64_t(alpha) * e / D;
        if (xMajor) {
            plot(M, minor, alpha - share);
            plot(M, minor + sgn, share);
        } else {
            plot(minor, M, alpha - share);
            plot(minor + sgn, M, share);
        }
    }
    // Both end pixels lie outside the loop and get the full alpha in a single put.
    plot(x1, y1, alpha);
    return out;
}

using AALine = DrawPrims;

TEST_F(AALine, ColumnAlphasAddUpToTheLineAlpha) {
    TMTC img(16, 8);
    fillTC(img, false);
    bindPut4(img);
    drawAALine(img, 0, 0, 10, 5, 0xFF0000u, 200, recordPut4);
    std::vector<int32_t> perColumn(11, 0), writes(11, 0);
    for (const Call& k : g_calls) {
        perColumn[k.x] += int32_t(k.a);
        ++writes[k.x];
    }
    EXPECT_EQ(writes[0], 1);
    EXPECT_EQ(writes[10], 1);
    EXPECT_EQ(g_calls.front(), (Call{0, 0, 0xFF0000u, 200}));
    EXPECT_EQ(g_calls.back(), (Call{10, 5, 0xFF0000u, 200}));
    for (int32_t x = 0; x <= 10; ++x) EXPECT_EQ(perColumn[x], 200) << "column " << x;
    // Two puts are made even where the line meets a whole pixel: in column 2 the second one has
    // alpha 0. A caller's put therefore has to cope with an alpha of 0.
    for (int32_t x = 1; x <= 9; ++x) EXPECT_EQ(writes[x], 2) << "column " << x;
    // Half-way steps split evenly.
    EXPECT_EQ(g_calls[1], (Call{1, 0, 0xFF0000u, 100}));
    EXPECT_EQ(g_calls[2], (Call{1, 1, 0xFF0000u, 100}));
}

TEST_F(AALine, MatchesTheFullWalkClippedPerPixel) {
    struct Case {
        int32_t x0, y0, x1, y1;
    };
    const Case cases[] = {
        {0, 0, 10, 5},          {10, 5, 0, 0},         {2, 14, 13, 1},   {3, 1, 6, 13},   {6, 13, 3, 1},
        {-7, 2, 12, 9},         {5, -9, 11, 14},       {4, 3, 30, 7},    {2, 6, 9, 25},   {-5, -5, 25, 25},
        {-30, 3, -2, 9},        {22, 0, 40, 14},       {0, -20, 19, -2}, {3, 17, 16, 40}, {0, 15, 19, 14},
        {7, 3, 7, 12},          {7, 12, 7, 3},         {-1, 3, -1, 12},  {2, 9, 14, 9},   {30, 4, -9, 4},
        {5, 5, 5, 5},           {-2, -2, -2, -2},      {0, 0, 19, 15},   {19, 15, 0, 0},  {4, 9, 12, 1},
        {-99999, 3, 99999, 12}, {6, -99999, 9, 99999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " -> " + std::to_string(c.x1) + "," +
                     std::to_string(c.y1));
        TMTC img(20, 16);
        fillTC(img, false);
        bindPut4(img);
        g_calls.clear();
        drawAALine(img, c.x0, c.y0, c.x1, c.y1, 0xABCDEFu, 251, recordPut4);
        const std::vector<Call> want = refAALine(img, c.x0, c.y0, c.x1, c.y1, 0xABCDEFu, 251);
        EXPECT_EQ(g_calls, want) << "got " << show(g_calls) << "\nwant " << show(want);
    }
}

TEST_F(AALine, ExtremeEndsFinishAndStayInside) {
    TMTC img(20, 16);
    fillTC(img, false);
    bindPut4(img);
    drawAALine(img, INT32_MIN, INT32_MIN + 7, INT32_MAX, INT32_MAX - 3, 1u, 255, recordPut4);
    // The largest alpha times an error term of up to 4294967294 just fits in 64 bits with a sign.
    drawAALine(img, INT32_MAX, 4, INT32_MIN, 9, 1u, INT32_MAX, recordPut4);
    drawAALine(img, 3, INT32_MIN, 3, INT32_MAX, 1u, 255, recordPut4);
    // The puts write through their address, so a position outside the image would damage other
    // memory and not only the log.
    EXPECT_FALSE(g_calls.empty());
    TMTC empty;
    drawAALine(empty, 0, 0, 5, 5, 1u, 255, recordPut4);
    drawLine(empty, 0, 0, 255, 5, 5, 255, 1u, recordPut4);
}

// ---------------------------------------------------------------------------
// The older pen's lines

// The walk as described: from the smaller major coordinate, the minor
// position advancing in 16.16 by (minor difference) / (major difference + 1).
void refPenLine(TMTC& img, float fx0, float fy0, float o0, float fx1, float fy1, float o1, uint32_t colour,
                bool antialias) {
    double x0 = fx0, y0 = fy0, x1 = fx1, y1 = fy1;
    // The comparison is strict, so a line at 45 degrees walks along y.
    const bool xMajor = std::fabs(x1 - x0) > std::fabs(y1 - y0);
    double M0 = xMajor ? x0 : y0, m0 = xMajor ? y0 : x0, M1 = xMajor ? x1 : y1, m1 = xMajor ? y1 : x1;
    double op0 = o0, op1 = o1;
    if (M1 < M0) {
        std::swap(M0, M1);
        std::swap(m0, m1);
        // Each opacity belongs to an end, so it has to move with it.
        std::swap(op0, op1);
    }
    const double D = M1 - M0;
    // Dividing by D + 1 means the walk doesn't quite arrive at the far minor coordinate. From (1,
    // 1) to (18, 7) the step is 6 / 18, and the last column, 18, is at 6.67, so it is drawn on row
    // 6 and not 7.
    const int64_t step = D == 0.0 ? 0 : int64_t((m1 - m0) / (D + 1.0) * 65536.0);
    int64_t pos = int64_t(m0 * 65536.0);
    int64_t k = 0;
    for (int64_t M = int64_t(M0); M <= int64_t(M1); ++M, ++k, pos += step) {
        const double op = op0 + (op1 - op0) / (D + 1.0) * double(k);
        // Rounds down rather than towards zero, so a position of -0.75 belongs to row -1.
        // Truncation would put it on row 0, on the image.
        const int64_t minor = int64_t(std::floor(double(pos) / 65536.0));
        // The upper 8 bits of the fraction. For negative positions the shift rounds down as well,
        // so the fraction matches the floored pixel above.
        const int32_t f = int32_t((pos >> 8) & 255);
        // Opacities above 1 or below 0 are not refused; the resulting alpha is held to 0 to 255.
        auto clampA = [](double v) { return uint32_t(std::clamp<int64_t>(int64_t(v), 0, 255)); };
        auto set = [&](int64_t mi, uint32_t a) {
            const int64_t x = xMajor ? M : mi, y = xMajor ? mi : M;
            // The guard only keeps the narrowing to 32 bits exact; it does not clip to the image.
            if (x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX)
                img.setColor(int32_t(x), int32_t(y), colour, a);
        };
        if (antialias) {
            set(minor, clampA((255 - f) * op));
            set(minor + 1, clampA(f * op));
        } else {
            set(minor, clampA(op * 255.0));
        }
    }
}

using PenLine = DrawPrims;

TEST_F(PenLine, MatchesTheSixteenSixteenWalk) {
    struct Case {
        float x0, y0, o0, x1, y1, o1;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 1.0f, 18.0f, 7.0f, 1.0f},      {18.5f, 7.25f, 0.2f, 1.5f, 1.75f, 0.9f},
        {3.3f, 0.2f, 1.0f, 6.6f, 14.9f, 0.1f},      {0.0f, 0.0f, 1.0f, 9.0f, 9.0f, 1.0f},
        {-8.0f, 3.0f, 1.0f, 30.0f, 11.0f, 0.5f},    {5.0f, -6.0f, 0.7f, 12.0f, 25.0f, 0.7f},
        {4.0f, 4.0f, 1.0f, 4.0f, 4.0f, 1.0f},       {2.0f, 9.5f, 1.0f, 17.0f, 9.5f, 1.0f},
        {-1.5f, -0.75f, 1.0f, 10.0f, 3.0f, 1.0f},   {19.9f, 15.9f, 1.0f, -3.0f, -1.0f, 0.0f},
        {-500.0f, 2.0f, 1.0f, 500.0f, 13.0f, 1.0f}, {3.0f, 7.0f, 1.3f, 15.0f, 2.0f, -0.2f},
    };
    for (bool antialias : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.x0) + "," + std::to_string(c.y0) + " -> " + std::to_string(c.x1) +
                         "," + std::to_string(c.y1) + (antialias ? " aa" : ""));
            TMTC img(20, 16), want(20, 16);
            fillTC(img, true);
            fillTC(want, true);
            DrawALine(img, c.x0, c.y0, c.o0, c.x1, c.y1, c.o1, 0xFF1188EEu, antialias);
            refPenLine(want, c.x0, c.y0, c.o0, c.x1, c.y1, c.o1, 0xFF1188EEu, antialias);
            EXPECT_EQ(pixelsOf(img), pixelsOf(want));
            // DrawLine takes no opacities and has to equal DrawALine with 1 at both ends, so it is
            // compared only in those cases.
            if (c.o0 == 1.0f && c.o1 == 1.0f) {
                TMTC plain(20, 16);
                fillTC(plain, true);
                DrawLine(plain, c.x0, c.y0, c.x1, c.y1, 0xFF1188EEu, antialias);
                EXPECT_EQ(pixelsOf(plain), pixelsOf(want));
            }
        }
    }
}

TEST_F(PenLine, AntialiasedWeightsSplitEachStep) {
    // Onto black with white at opacity 1: the two pixels of a step take
    // 255 - f and f, which add up to 255 (up to the blend's rounding).
    TMTC img(24, 12);
    // On black, a white put leaves roughly its alpha in each colour channel, so reading G gives
    // back the weight.
    img.PixelFill(0xFF000000u);
    DrawLine(img, 1.0f, 2.0f, 20.0f, 8.0f, 0xFFFFFFFFu, true);
    for (int32_t x = 1; x <= 20; ++x) {
        int32_t sum = 0;
        for (int32_t y = 0; y < 12; ++y) sum += img.pixelAt(x, y)->G;
        EXPECT_NEAR(sum, 255, 2) << "column " << x;
    }
    // Ties between the axes walk along y: one step a row.
    TMTC diag(12, 12);
    diag.PixelFill(0xFF000000u);
    DrawLine(diag, 0.0f, 0.0f, 9.0f, 9.0f, 0xFFFFFFFFu, false);
    // With the step at 9 / 10, rows 0 and 1 both land in column 0. Counting by rows is therefore
    // what shows the walk runs along y; a walk along x would put two pixels in row 0.
    for (int32_t y = 0; y <= 9; ++y) {
        int32_t lit = 0;
        for (int32_t x = 0; x < 12; ++x) lit += diag.pixelAt(x, y)->G == 255;
        EXPECT_EQ(lit, 1) << "row " << y;
    }
}

TEST_F(PenLine, NonFiniteOrHugeEndsDrawNothing) {
    TMTC img(20, 16);
    fillTC(img, true);
    const std::vector<uint32_t> before = pixelsOf(img);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // NaN, infinity and 1e30 have no 16.16 value, so such a line must be dropped whole and not
    // drawn in part.
    DrawLine(img, nan, 0.0f, 5.0f, 5.0f, 0xFFFFFFFFu, true);
    DrawALine(img, 0.0f, inf, 1.0f, 5.0f, 5.0f, 1.0f, 0xFFFFFFFFu, false);
    DrawLine(img, -1e30f, 3.0f, 1e30f, 4.0f, 0xFFFFFFFFu, true);
    EXPECT_EQ(pixelsOf(img), before);
}

// ---------------------------------------------------------------------------
// Inscribed circles

struct CircleRef {
    // The box's last column and row are included, so a box of width 10 spans 11 columns around its
    // centre.
    int64_t cx, cy, r2, colFirst, colLast, top, bottom;
    bool in(int64_t x, int64_t y) const {
        // The circle is also cut by the box. This matters for oblong boxes, where it is larger
        // than the shorter side.
        return x >= colFirst && x <= colLast && y >= top && y <= bottom &&
               (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r2;
    }
};

CircleRef circleRef(const sBox& b) {
    // The squared radius is the product of the half sides, which is r * r for a square. The box
    // {1, 4, 16, 6} has half sides 8 and 3, so the radius is the root of 24, about 4.9, around (9,
    // 7), and rows 4 to 10 cut it off. A box of size 0 leaves one pixel.
    const int64_t rx = b.w >> 1, ry = b.h >> 1;
    return {b.x + rx, b.y + ry, rx * ry, b.x, int64_t(b.x) + b.w, b.y, int64_t(b.y) + b.h};
}

using InscribedCircle = DrawPrims;

TEST_F(InscribedCircle, FillAndOutlineAgainstTheInsideTest) {
    const sBox boxes[] = {{4, 3, 10, 10},  {2, 2, 9, 9},    {1, 4, 16, 6},    {6, 1, 5, 14},
                          {8, 8, 1, 1},    {8, 8, 0, 0},    {-5, 3, 12, 12},  {14, 2, 12, 11},
                          {3, -6, 13, 13}, {5, 12, 11, 11}, {-4, -4, 40, 30}, {40, 5, 8, 8},
                          {1, 1, 2, 3},    {0, 0, 19, 15}};
    for (const sBox& b : boxes) {
        SCOPED_TRACE(std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" +
                     std::to_string(b.h));
        const CircleRef ref = circleRef(b);
        for (bool fill : {true, false}) {
            TMTC img(20, 16);
            fillTC(img, false);
            drawCircle(img, b, 0xFF00FF00u, fill);
            for (int32_t y = 0; y < 16; ++y) {
                for (int32_t x = 0; x < 20; ++x) {
                    bool want = ref.in(x, y);
                    // An outline pixel is inside and has at least one of its four direct
                    // neighbours outside. The box's sides count as an edge here, but the image's
                    // border does not: a circle running off the image stays open there.
                    if (!fill && want)
                        want =
                            !ref.in(x - 1, y) || !ref.in(x + 1, y) || !ref.in(x, y - 1) || !ref.in(x, y + 1);
                    EXPECT_EQ(img.getColor(x, y), want ? 0xFF00FF00u : 0u)
                        << x << "," << y << (fill ? " fill" : "");
                }
            }
        }
    }
}

TEST_F(InscribedCircle, NegativeSizesAndHugeBoxes) {
    TMTC img(20, 16);
    fillTC(img, false);
    drawCircle(img, sBox{5, 5, -4, 6}, 1u, true);
    drawCircle(img, sBox{5, 5, 6, -4}, 1u, false);
    EXPECT_EQ(pixelsOf(img), std::vector<uint32_t>(20 * 16, 0u));
    // Position plus size passes the 32-bit limit in these boxes, so the centre and the far sides
    // need wider arithmetic. An overflow could bring the circle back onto the image.
    drawCircle(img, sBox{INT32_MAX - 10, INT32_MAX - 10, INT32_MAX, INT32_MAX}, 1u, true);
    drawCircle(img, sBox{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, 1u, false);
    drawCircle(img, sBox{INT32_MIN, 3, INT32_MAX, 9}, 1u, false);
    drawCircle(img, sBox{-1000000, -1000000, 2000000, 2000000}, 1u, false); // the image lies inside
    EXPECT_EQ(pixelsOf(img), std::vector<uint32_t>(20 * 16, 0u));
    // The image lies wholly within this circle, so the fill reaches each pixel although the
    // outline above reached none.
    drawCircle(img, sBox{-1000000, -1000000, 2000000, 2000000}, 1u, true);
    EXPECT_EQ(pixelsOf(img), std::vector<uint32_t>(20 * 16, 1u));
}

// ---------------------------------------------------------------------------
// Box outlines

using BoxFrame = DrawPrims;

TEST_F(BoxFrame, EveryEdgePixelOnceInItsColour) {
    const sBox boxes[] = {{3, 2, 1, 1},   {3, 2, 6, 1},  {3, 2, 1, 5},   {3, 2, 2, 2},  {3, 2, 6, 4},
                          {0, 0, 20, 16}, {-3, 4, 8, 5}, {15, -2, 9, 7}, {2, 12, 6, 9}, {-5, -5, 40, 30},
                          {25, 3, 4, 4},  {3, 2, 0, 5},  {3, 2, 5, -1}};
    const uint32_t c1 = 0x111111u, c2 = 0x222222u;
    for (const sBox& b : boxes) {
        SCOPED_TRACE(std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.w) + "x" +
                     std::to_string(b.h));
        TMTC img(20, 16);
        fillTC(img, false);
        bindPut4(img);
        frameBox(img, b, c1, c2, 77, recordPut4);
        for (const Call& k : g_calls) EXPECT_EQ(k.a, 77u);
        // The box covers w columns and h rows, so its last column is x + w - 1. The inscribed
        // circles count one further.
        const int32_t r = b.x + b.w - 1, bt = b.y + b.h - 1;
        for (int32_t y = 0; y < 16; ++y) {
            for (int32_t x = 0; x < 20; ++x) {
                uint32_t want = 0;
                const bool inBox = b.w > 0 && b.h > 0 && x >= b.x && x <= r && y >= b.y && y <= bt;
                if (inBox && (x == b.x || x == r || y == b.y || y == bt)) {
                    // The first colour takes the left column and the top row except its last
                    // pixel; the second takes the right column and the bottom row except its first
                    // pixel. So the top right corner is the second colour and the bottom left the
                    // first. A box one pixel high or wide is all first colour.
                    const bool first = b.h == 1 || b.w == 1 || (y == b.y && x < r) || (x == b.x && y > b.y);
                    // recordPut4 adds 1 to alpha at each put on the cleared image, so an alpha of
                    // 1 proves that the pixel was written once. A corner drawn by two sides would
                    // show 2.
                    want = 0x01000000u | (first ? c1 : c2);
                }
                EXPECT_EQ(img.getColor(x, y), want) << x << "," << y;
            }
        }
    }
}

TEST_F(BoxFrame, BoxHelpersBlendTheirColours) {
    TMTC img(10, 8);
    img.PixelFill(0x80000000u);
    // Frames the whole image. The expected values keep the alpha of 0x80 although the colours have
    // 0xFF, because the blend leaves the destination alpha alone.
    drawEdge(img, 0xFFFF0000u, 0xFF0000FFu, 255);
    EXPECT_EQ(img.getColor(0, 0), 0x80FF0000u);
    EXPECT_EQ(img.getColor(0, 7), 0x80FF0000u);
    EXPECT_EQ(img.getColor(9, 0), 0x800000FFu);
    EXPECT_EQ(img.getColor(9, 7), 0x800000FFu);
    EXPECT_EQ(img.getColor(5, 7), 0x800000FFu);
    EXPECT_EQ(img.getColor(4, 4), 0x80000000u);

    // The fill colour comes before the frame colour. The box starts at (2, 2) with size 5 x 4, so
    // its frame ends at column 6 and row 5.
    drawTextBox(img, sBox{2, 2, 5, 4}, 0xFF00FF00u, 0xFFFFFFFFu, 255);
    EXPECT_EQ(img.getColor(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(img.getColor(6, 5), 0xFFFFFFFFu);
    EXPECT_EQ(img.getColor(4, 3), 0xFF00FF00u);
    EXPECT_EQ(img.getColor(7, 3), 0x80000000u);

    TMTC a(10, 8), b(10, 8);
    a.PixelFill(0xFF000000u);
    b.PixelFill(0xFF000000u);
    drawBox(a, 1, 1, 6, 5, 0x00402010u, 128);
    // With one colour, drawBox must match frameBox with the alpha-blending put. Half alpha on a
    // black background makes a pixel blended twice come out brighter, so a double write would
    // show.
    frameBox(b, sBox{1, 1, 6, 5}, 0x00402010u, 128, pixelPutAlpha);
    EXPECT_EQ(pixelsOf(a), pixelsOf(b));
    // With two colours the first is the top and left side and the second the bottom and right, as
    // in frameBox.
    drawBox(a, sBox{0, 0, 3, 3}, 0x00FFFFFFu, 0x00808080u, 255);
    EXPECT_EQ(a.getColor(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(a.getColor(2, 2), 0xFF808080u);
}

} // namespace
