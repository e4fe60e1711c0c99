// The chord rasteriser of the newest engine works out edge pixels and
// fall-off pixels four or eight at a time, lines in batches, distances by root
// rather than table, and hands each row to a span put. These tests hold it
// against the plain form, one sub-row and one pixel at a time with a put per
// pixel and the distance table, on random dabs; and the span puts of the
// plain inner puts against the per-pixel slots on the same dabs.
#include <gtest/gtest.h>

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "image/strokePut.h"
#include "paint/Stroke.h"
#include "pen5TestSupport.h"

namespace {

inline int32_t roundSmall(double v) {
    return _mm_cvtsd_si32(_mm_set_sd(v));
}

// The plain chord dab: every alpha it puts, -1 where it puts none.
struct PlainChord {
    const CPenRender5& r;
    int32_t w, h;
    std::vector<int32_t> alpha;

    int32_t out(int32_t a, double p) const { return roundSmall(double(a) * p); }
    int32_t alphaAt(float d) const {
        const float f = d > 0.0f ? std::min(d, 1.0f) : 0.0f;
        return r.mapObj().table()[roundSmall(double(r.mapObj().maxIndex()) * double(f))];
    }
    float distance(float u, float v) const {
        const ADistanceTable& t = penDistanceTable();
        const int32_t i = std::min(roundSmall(u), DISTANCE_TABLE_SIZE - 1);
        const int32_t j = std::min(roundSmall(v), DISTANCE_TABLE_SIZE - 1);
        return t[size_t(j)][size_t(i)];
    }

    void run(bool columns, float shear, const sFSize& s) {
        alpha.assign(size_t(w) * size_t(h), -1);
        const SPenRenderParam5& rp = r.renderParam();
        const bool antiOff = r.penAttr().antiOff != 0;
        const double p = std::min(double(rp.pres), 1.0);
        const float sA = columns ? s.y : s.x, sL = columns ? s.x : s.y;
        const float cA = (columns ? rp.pos.y : rp.pos.x) + 0.5f;
        const float cL = (columns ? rp.pos.x : rp.pos.y) + 0.5f;
        const float kA = 512.0f / sA, kL = 512.0f / sL;
        const int32_t lenA = columns ? h : w, lenL = columns ? w : h;
        const float margin = std::fabs(shear * sL);
        const int64_t a0 = std::max<int64_t>(0, int64_t(std::floor(double(cA - sA - margin))));
        const int64_t a1 = std::min<int64_t>(lenA, int64_t(std::ceil(double(cA + sA + margin))));
        const int64_t l0 = std::max<int64_t>(0, int64_t(std::floor(double(cL - sL))));
        const int64_t l1 = std::min<int64_t>(lenL, int64_t(std::ceil(double(cL + sL))));
        const float kSixth = 1.0f / 6.0f;
        const float lastA = float(lenA - 1) - kSixth;
        const float sL2 = sL * sL;
        const float vyCap = std::trunc(sL) + (sL - std::trunc(sL)) / 2.0f;
        auto plot = [&](int32_t along, int32_t line, int32_t a) {
            if (a == 0) return;
            const int32_t x = columns ? line : along, y = columns ? along : line;
            int32_t& slot = alpha[size_t(y) * size_t(w) + size_t(x)];
            EXPECT_EQ(slot, -1) << "pixel put twice at " << x << "," << y;
            slot = a;
        };
        for (int32_t line = int32_t(l0); line < int32_t(l1); ++line) {
            const float centre = cA - (cL - float(line)) * shear;
            float L[6], R[6], dy[6];
            int32_t active = 0, minX = int32_t(a1), maxX = int32_t(a0);
            for (int32_t k = 0; k < 6; ++k) {
                const float d = float(line) + (1.0f + 2.0f * float(k)) / 12.0f - cL;
                if (!(d * d < sL2)) continue;
                const float hh = std::sqrt(sL2 - d * d) * sA / sL;
                const float lk = std::max(float(a0), centre - hh);
                const float rk = std::min(float(a1) - kSixth, centre + hh);
                if (!(lk <= lastA && rk >= 0.0f)) continue;
                L[active] = lk;
                R[active] = rk;
                dy[active] = d;
                ++active;
                minX = std::min(minX, int32_t(lk));
                maxX = std::max(maxX, int32_t(rk));
            }
            if (active == 0) continue;
            auto edge = [&](int32_t x) -> int32_t {
                const float fx = float(x), fx1 = fx + 1.0f;
                int32_t count = 0;
                float dxMax = -sA, dxMin = sA, dyMax = -sL, dyMin = sL;
                for (int32_t k = 0; k < active; ++k) {
                    if (!(L[k] <= fx1 && R[k] >= fx)) continue;
                    const float a = std::max(fx, L[k]);
                    const float b = std::min(fx1, R[k]);
                    const float six = 6.0f * (b - a);
                    const int32_t t = int32_t(six);
                    count += t + (float(t) < six ? 1 : 0);
                    dxMax = std::max(dxMax, b - centre);
                    dxMin = std::min(dxMin, a - centre);
                    dyMax = std::max(dyMax, dy[k]);
                    dyMin = std::min(dyMin, dy[k]);
                }
                if (count == 36) return -1;
                if (count <= 0) return 0;
                const float d = std::min(1.0f, distance(std::fabs(dxMax + dxMin) / 2.0f * kA,
                                                        std::fabs(dyMax + dyMin) / 2.0f * kL));
                const int32_t a = antiOff ? 255 : std::max(1, (alphaAt(d) * count + 35) / 36);
                return out(a, p);
            };
            for (; minX <= maxX; ++minX) {
                const int32_t a = edge(minX);
                if (a < 0) break;
                plot(minX, line, a);
            }
            if (minX > maxX) continue;
            for (; maxX >= minX; --maxX) {
                const int32_t a = edge(maxX);
                if (a < 0) break;
                plot(maxX, line, a);
            }
            if (minX > maxX) continue;
            const float vy = std::min(std::fabs(float(line) + 0.5f - cL), vyCap) * kL;
            auto inner = [&](int32_t x) -> int32_t {
                if (antiOff) return -1;
                const int32_t a = alphaAt(distance(std::fabs(float(x) + 0.5f - centre) * kA, vy));
                return a == 255 ? -1 : a;
            };
            for (; minX <= maxX; ++minX) {
                const int32_t a = inner(minX);
                if (a < 0) break;
                plot(minX, line, out(a, p));
            }
            if (minX > maxX) continue;
            for (; maxX > minX; --maxX) {
                const int32_t a = inner(maxX);
                if (a < 0) break;
                plot(maxX, line, out(a, p));
            }
            for (int32_t x = maxX; x >= minX; --x) plot(x, line, out(255, p));
        }
    }
};

struct RandomDab {
    pen5test::DabCase nib;
    SGradeMapParam map;
    float x, y, p;
};

RandomDab randomDab(std::mt19937& rng, int32_t w, int32_t h, float minRadius) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    RandomDab d;
    d.nib.radius = minRadius + 60.0f * unit(rng) * unit(rng);
    d.nib.flatRate = unit(rng) < 0.3f ? 1000 : 50 + int32_t(unit(rng) * 950.0f);
    d.nib.degree = int32_t(unit(rng) * 3600.0f);
    d.nib.antiOff = unit(rng) < 0.15f;
    static const uint8_t kinds[] = {GMAP_LINEAR, GMAP_CIRCLE, GMAP_CIRCLE, GMAP_LINEAR};
    d.map = SGradeMapParam{kinds[rng() % 4], int32_t(rng() % 400), int32_t(rng() % 200)};
    // Some dabs hang over the edges.
    d.x = -20.0f + unit(rng) * float(w + 40);
    d.y = -20.0f + unit(rng) * float(h + 40);
    d.p = unit(rng) < 0.2f ? 1.0f : 0.05f + 0.95f * unit(rng);
    return d;
}

// The renderer's lane forms, from the widest the processor has down.
enum class Lanes { Masked, Wide, Narrow };

// Puts the renderer's choice of lane forms back at the end of a test.
struct WideLanesScope {
    bool wide, masks;
    explicit WideLanesScope(Lanes l)
        : wide(setPen5WideLanes(l != Lanes::Narrow)), masks(setPen5MaskLanes(l == Lanes::Masked)) {}
    ~WideLanesScope() {
        setPen5WideLanes(wide);
        setPen5MaskLanes(masks);
    }
};

// Every lane form: the AVX-512 ones (masks, 512-bit registers) where the
// processor has them (the default), the eight-lane ones on AVX2 alone, and
// the four-lane ones.
class Pen5ChordLanes : public ::testing::TestWithParam<Lanes> {};
INSTANTIATE_TEST_SUITE_P(Widths, Pen5ChordLanes, ::testing::Values(Lanes::Masked, Lanes::Wide, Lanes::Narrow),
                         [](const ::testing::TestParamInfo<Lanes>& info) {
                             return info.param == Lanes::Masked ? std::string("Masked")
                                    : info.param == Lanes::Wide ? std::string("Wide")
                                                                : std::string("Narrow");
                         });

// Paints dab d with r (on the four-channel target when four) and holds
// every alpha it puts against the plain chord's; true when it put any.
bool expectPlainChord(CPenRender5& r, const RandomDab& d, bool four, int32_t w, int32_t h, int32_t i) {
    pen5test::setNib(r, d.nib, d.map);
    const pen5test::Coverage got = pen5test::coverage(r, four, w, h, d.x, d.y, d.p, d.nib.radius);
    const SEllipseFrame5 f = r.ellipseFrame(d.nib.radius);
    PlainChord plain{r, w, h, {}};
    // The renderer's box of the dab (the sheared frame's extents) decides
    // whether it is drawn at all.
    const float sh = std::fabs(f.shear);
    const float hx = f.columns ? f.s.x : sh * f.s.y + f.s.x, hy = f.columns ? sh * f.s.x + f.s.y : f.s.y;
    TChannel probe(w, h);
    if (r.setupRenderParam(probe, SPenPoint5{d.x, d.y, d.p}, 0, hx, hy))
        plain.run(f.columns, f.shear, f.s);
    else
        plain.alpha.assign(size_t(w) * size_t(h), -1);
    EXPECT_EQ(got.repeated, 0) << "dab " << i;
    EXPECT_EQ(got.alpha, plain.alpha) << "dab " << i << " r " << d.nib.radius << " flat " << d.nib.flatRate
                                      << " deg " << d.nib.degree << " at " << d.x << "," << d.y;
    return got.puts > 0;
}

TEST_P(Pen5ChordLanes, MatchesThePlainChordOnRandomDabs) {
    const WideLanesScope lanes(GetParam());
    constexpr int32_t w = 97, h = 83;
    std::mt19937 rng(20261214);
    TStroke stroke(0);
    CPenRender5 r(&stroke, false);
    int32_t drawn = 0;
    for (int32_t i = 0; i < 400 && !::testing::Test::HasFailure(); ++i) {
        const RandomDab d = randomDab(rng, w, h, 2.0f);
        drawn += expectPlainChord(r, d, (i & 1) != 0, w, h, i) ? 1 : 0;
    }
    // Most dabs land on the target: the comparison is not an empty one.
    EXPECT_GT(drawn, 250);
}

// The fall-off tables that the fast forms derive from a nib's fall-off are
// kept for the last few; dabs whose fall-off comes back after others, in
// turns of two and of three renderers on one thread, still match the plain
// chord.
TEST_P(Pen5ChordLanes, FallOffFollowsTheNibWhenNibsTakeTurns) {
    const WideLanesScope lanes(GetParam());
    constexpr int32_t w = 60, h = 50;
    std::mt19937 rng(4242);
    TStroke stroke(0);
    CPenRender5 r0(&stroke, false), r1(&stroke, false), r2(&stroke, false);
    CPenRender5* renderers[] = {&r0, &r1, &r2};
    const SGradeMapParam maps[] = {{GMAP_CIRCLE, 200, 100}, {GMAP_LINEAR, 0, 0}, {GMAP_CIRCLE, 0, 150}};
    for (const int32_t turns : {2, 3}) {
        for (int32_t i = 0; i < 60 && !::testing::Test::HasFailure(); ++i) {
            RandomDab d = randomDab(rng, w, h, 2.0f);
            d.nib.antiOff = false;
            d.map = maps[i % turns];
            expectPlainChord(*renderers[i % turns], d, (i & 2) != 0, w, h, i);
        }
    }
}

// A slot that is not the plain one, so that each pixel goes through the
// installed inner put on its own.
void perPixelEx4(sBGRA* dst, int32_t, int32_t, uint32_t col, uint32_t a) {
    currentPutContext().slots.innerPut32(dst, col, a);
}
void perPixelEx1(uint8_t* dst, int32_t, int32_t, uint32_t col, uint32_t a) {
    currentPutContext().slots.innerPut8(dst, col, a);
}

// The dabs of the fast targets (the plain slots with the inlined inner
// puts and their spans) give the bytes of the same inner puts per pixel,
// on a backdrop of random pixels with opaque, clear and partial alphas.
TEST_P(Pen5ChordLanes, SpanPutsMatchThePerPixelPuts) {
    const WideLanesScope lanes(GetParam());
    constexpr int32_t w = 90, h = 70;
    std::mt19937 rng(77);
    TStroke stroke(0);
    CPenRender5 r(&stroke, false);
    const fptrPixelPut4core inners[] = {putPixelAlphaOver, pixelPutAlpha, eraseAlphaPut};
    for (int32_t i = 0; i < 120; ++i) {
        const RandomDab d = randomDab(rng, w, h, 0.3f);
        pen5test::setNib(r, d.nib, d.map);
        std::vector<uint32_t> back(size_t(w) * size_t(h));
        std::vector<uint8_t> backCh(back.size());
        for (size_t k = 0; k < back.size(); ++k) {
            uint32_t v = rng();
            const uint32_t pick = rng() % 4;
            if (pick == 0) v |= 0xFF000000u;
            if (pick == 1) v &= 0x00FFFFFFu;
            back[k] = v;
            backCh[k] = uint8_t(rng());
        }
        const uint32_t col = rng();
        const fptrPixelPut4core inner = inners[i % 3];
        auto paint = [&](bool perPixel, TMTC& img, TChannel& ch) {
            SPutContext ctx;
            CPutContextScope use(ctx);
            ctx.slots.innerPut32 = inner;
            if (perPixel) {
                ctx.slots.SetPixelEx4 = perPixelEx4;
                ctx.slots.SetPixelEx1 = perPixelEx1;
            }
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x) {
                    img.pixelAt(x, y)->all = back[size_t(y) * size_t(w) + size_t(x)];
                    *ch.seek(x, y) = backCh[size_t(y) * size_t(w) + size_t(x)];
                }
            r.render4chPen(img, SPenPoint5{d.x, d.y, d.p}, col, d.nib.radius);
            r.render1chPen(ch, SPenPoint5{d.x, d.y, d.p}, col & 255u, d.nib.radius);
        };
        TMTC fast(w, h), slow(w, h);
        TChannel fastCh(w, h), slowCh(w, h);
        paint(false, fast, fastCh);
        paint(true, slow, slowCh);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                ASSERT_EQ(fast.pixelAt(x, y)->all, slow.pixelAt(x, y)->all)
                    << "dab " << i << " at " << x << "," << y;
                ASSERT_EQ(*fastCh.seek(x, y), *slowCh.seek(x, y)) << "dab " << i << " at " << x << "," << y;
            }
    }
}

} // namespace
