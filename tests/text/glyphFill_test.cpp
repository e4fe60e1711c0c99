// Glyph masks: their geometry, the supersampling step, and the coverage of
// real glyphs checked against a naive count over the same segments: every
// subsample of every closed span marked one by one in a full grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <utility>
#include <vector>

#include <immintrin.h>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include "text/fontDraw.h"
#include "text/glyphFill.h"

namespace {

// ---- the naive reference ----

struct NaiveCrossing {
    int x, dir;
};

int roundClamp(float v, int hi) {
    const double r = std::nearbyint(double(v));
    return int(std::clamp(r, 0.0, double(hi)));
}

// The crossings of one segment, by the rules of the scan, with plain
// doubles for the error terms.
void naiveSegment(const SApproximateCurve& seg, int W, int H, std::vector<std::vector<NaiveCrossing>>& rows) {
    sFPos a = seg.startPoint, b = seg.endPoint;
    if (b.x < a.x) std::swap(a, b);
    const int dir = seg.endPoint.y < seg.startPoint.y ? 1 : (seg.endPoint.y > seg.startPoint.y ? -1 : 0);
    const int x0 = roundClamp(a.x, W - 1), y0 = roundClamp(a.y, H - 1);
    const int x1 = roundClamp(b.x, W - 1), y1 = roundClamp(b.y, H - 1);
    const double adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
    if (ady > adx) {
        std::vector<int> visit;
        if (y1 > y0)
            for (int r = y0; r < y1; ++r) visit.push_back(r);
        else
            for (int r = y0 - 1; r >= y1; --r) visit.push_back(r);
        int x = x0;
        double e = 0;
        for (int r : visit) {
            rows[size_t(r)].push_back({x, dir});
            e += adx;
            if (std::abs(e) >= ady / 2.0) {
                e = std::abs(e) - ady;
                x = std::min(x + 1, W - 1);
            }
        }
        return;
    }
    if (x0 == x1) {
        rows[size_t(y0)].push_back({x0, 1});
        rows[size_t(y0)].push_back({x0, -1});
        return;
    }
    if (y0 == y1) return;
    int y = y0;
    double e = 0;
    for (int x = x0; x < x1; ++x) {
        e += ady;
        if (std::abs(e) >= adx / 2.0) {
            if (y0 > y1) {
                e = std::abs(e) - adx;
                y = std::max(y - 1, 0);
                rows[size_t(y)].push_back({x, dir});
            } else {
                rows[size_t(y)].push_back({x, dir});
                e = std::abs(e) - adx;
                y = std::min(y + 1, H - 1);
            }
        }
    }
}

std::vector<uint8_t> naiveMask(const std::vector<SApproximateCurve>& segs, int s, int w, int h) {
    const int W = w * s, H = h * s;
    std::vector<std::vector<NaiveCrossing>> rows(static_cast<size_t>(H));
    for (const auto& seg : segs) naiveSegment(seg, W, H, rows);
    // Subsample rows count upwards from the bottom of the mask.
    std::vector<int> hits(size_t(W) * size_t(H), 0);
    for (int r = 0; r < H; ++r) {
        auto& c = rows[size_t(r)];
        if (c.size() < 2) continue;
        std::stable_sort(c.begin(), c.end(),
                         [](const NaiveCrossing& p, const NaiveCrossing& q) { return p.x < q.x; });
        int sum = 0, open = 0;
        for (const auto& k : c) {
            if (sum == 0) {
                open = k.x;
                sum = k.dir;
                continue;
            }
            sum += k.dir;
            if (sum == 0)
                for (int x = open; x <= k.x; ++x) ++hits[size_t(r) * size_t(W) + size_t(x)];
        }
    }
    std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px) {
            long n = 0;
            for (int sy = 0; sy < s; ++sy)
                for (int sx = 0; sx < s; ++sx)
                    n += hits[size_t(py * s + sy) * size_t(W) + size_t(px * s + sx)];
            out[size_t(h - 1 - py) * size_t(w) + size_t(px)] = uint8_t(std::min(255L, n * 255 / (s * s)));
        }
    return out;
}

// A small linear congruential generator: the soups are the same on every
// run and every machine.
struct Lcg {
    uint32_t seed;
    uint32_t operator()() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }
};

std::vector<uint8_t> bytesOf(const TChannel& m) {
    std::vector<uint8_t> v;
    for (int32_t y = 0; y < m.m_dwHeight; ++y)
        for (int32_t x = 0; x < m.m_dwWidth; ++x) v.push_back(m.getColor(x, y));
    return v;
}

uint64_t fnv(const std::vector<uint8_t>& v, uint64_t h = 1469598103934665603ull) {
    for (uint8_t b : v) h = (h ^ b) * 1099511628211ull;
    return h;
}

// A character of the face at the size, measured as typing measures it.
TEditTextData glyphChar(char16_t code, const char* face, int32_t points, bool vert = false,
                        uint8_t style = 0) {
    TEditTextData c;
    c.FCharacter = code;
    c.FFontData.faceName = face;
    c.FFontData.charSet = CHARSET_DEFAULT;
    c.FFontData.size = points;
    c.FFontData.style = style;
    getFontTextMetrics(c.FFontData, code, vert, c.FFontData.FTextInfo);
    getCharGlyphMetrics(c.FFontData, code, vert, c.FFontData.FGlyphInfo);
    return c;
}

// The square [0, side] x [0, side] of the supersampled space, wound
// upwards or downwards.
std::vector<SApproximateCurve> square(float side, bool up) {
    const sFPos p[4] = {{0, 0}, {side, 0}, {side, side}, {0, side}};
    std::vector<SApproximateCurve> v;
    for (int i = 0; i < 4; ++i) {
        const sFPos a = p[i], b = p[(i + 1) % 4];
        v.push_back(up ? SApproximateCurve{a, b} : SApproximateCurve{b, a});
    }
    return v;
}

TEST(GlyphMask, SizeIsTheBlackBoxPlusTwoOrThreeRoundedToEven) {
    const struct {
        uint32_t bx, by;
        sSize mask;
    } cases[] = {{10, 15, {12, 18}}, {0, 0, {2, 2}}, {1, 2, {4, 4}}, {9, 8, {12, 10}}};
    for (const auto& c : cases) {
        GLYPHMETRICS gm;
        gm.gmBlackBoxX = c.bx;
        gm.gmBlackBoxY = c.by;
        EXPECT_EQ(glyphMaskSize(gm), c.mask) << c.bx << " x " << c.by;
    }
}

TEST(GlyphMask, EightSubsamplesUpTo200PointsAndFourAbove) {
    EXPECT_EQ(glyphSupersample(12), 8);
    EXPECT_EQ(glyphSupersample(200), 8);
    EXPECT_EQ(glyphSupersample(201), 4);
    EXPECT_EQ(glyphSupersample(999), 4);
    // The stored outline lies in the mask's space at that many subsamples.
    for (const int32_t pt : {200, 201}) {
        TFontList list;
        list.add(glyphChar(u'H', "DejaVu Sans", pt));
        ASSERT_TRUE(renderGlyphRange(list, 0, 0, false));
        const TEditTextData& c = *list.getTextData(0);
        float maxX = 0;
        for (const auto& s : c.outLine) maxX = std::max({maxX, s.startPoint.x, s.endPoint.x});
        const float w = float(c.FMask->m_dwWidth);
        if (pt == 200)
            EXPECT_GT(maxX, w * 4);
        else
            EXPECT_LE(maxX, w * 4 - 1);
    }
}

TEST(GlyphMask, FullCoverageReachesExactly255) {
    for (const int32_t s : {8, 4}) {
        SCOPED_TRACE(s);
        TChannel m;
        ASSERT_TRUE(m.Resize(4, 4));
        // Two squares over each other wound alike, one the other way round
        // beside them: the coverage is held to 255 either way.
        for (const bool up : {true, false}) {
            m.PixelFill(0);
            auto segs = square(float(4 * s - 1), up);
            const auto twice = square(float(4 * s - 1), up);
            segs.insert(segs.end(), twice.begin(), twice.end());
            ASSERT_TRUE(fillGlyphSegments(segs, s, m));
            EXPECT_EQ(m.getColor(1, 1), 255);
            EXPECT_EQ(m.getColor(2, 2), 255);
            EXPECT_EQ(bytesOf(m), naiveMask(segs, s, 4, 4));
        }
    }
}

// ---- the flattening, the plain way ----

// The curve split in halves until each half's midpoint lies within a
// subsample of its chord, every point computed afresh, the points held in
// the mask's space. The stored outlines are these segments, so they must
// stay exactly these.
struct NaiveFlattener {
    float maxX, maxY;
    std::vector<SApproximateCurve> out;

    static sFPos at(const TCubicBezierCurve& c, float t) {
        const float u = 1.0f - t;
        const float a = u * u * u, b = 3.0f * u * u * t, d = 3.0f * u * t * t, e = t * t * t;
        return {a * c.startPoint.x + b * c.controlPointS.x + d * c.controlPointE.x + e * c.endPoint.x,
                a * c.startPoint.y + b * c.controlPointS.y + d * c.controlPointE.y + e * c.endPoint.y};
    }
    sFPos held(sFPos p) const {
        p.x = p.x > 0.0f ? std::min(p.x, maxX) : 0.0f;
        p.y = p.y > 0.0f ? std::min(p.y, maxY) : 0.0f;
        return p;
    }
    void piece(const TCubicBezierCurve& c, float t0, float t1, int depth) {
        const sFPos a = at(c, t0), z = at(c, t1), q = at(c, (t0 + t1) / 2.0f);
        const float mx = (a.x + z.x) / 2.0f - q.x, my = (a.y + z.y) / 2.0f - q.y;
        if (mx * mx + my * my < 1.0f || depth >= 24) {
            out.push_back({held(a), held(z)});
            return;
        }
        const float tm = (t0 + t1) / 2.0f;
        piece(c, t0, tm, depth + 1);
        piece(c, tm, t1, depth + 1);
    }
    void curve(const TCubicBezierCurve& c) {
        const bool sameX = c.startPoint.x == c.endPoint.x && c.controlPointS.x == c.startPoint.x &&
                           c.controlPointE.x == c.startPoint.x;
        const bool sameY = c.startPoint.y == c.endPoint.y && c.controlPointS.y == c.startPoint.y &&
                           c.controlPointE.y == c.startPoint.y;
        if (sameX || sameY) {
            out.push_back({held(c.startPoint), held(c.endPoint)});
            return;
        }
        piece(c, 0.0f, 0.5f, 0);
        piece(c, 0.5f, 1.0f, 0);
    }
};

TEST(GlyphMask, FlattenedOutlinesAreThePlainHalvings) {
    const struct {
        char16_t code;
        const char* face;
        int32_t points;
    } glyphs[] = {{u'g', "DejaVu Sans", 12},
                  {u'@', "DejaVu Sans", 72},
                  {u'Q', "DejaVu Serif", 200},
                  {u'&', "DejaVu Sans", 999},
                  {u'漢', "IPAMincho", 48}};
    for (const auto& g : glyphs) {
        SCOPED_TRACE(testing::Message() << int(g.code) << " " << g.points);
        TFontData f;
        f.faceName = g.face;
        f.size = g.points;
        CFontGlyph glyph(f, false);
        TOutLine outline;
        ASSERT_TRUE(glyph.makeOutLine(g.code, outline));
        const int32_t s = glyphSupersample(g.points);
        const sSize size = glyphMaskSize(glyph.metrics);
        outline.extendPoints(s);
        std::vector<SApproximateCurve> got;
        flattenOutline(outline, s, size.x, size.y, got);
        NaiveFlattener naive{float(size.x * s - 1), float(size.y * s - 1), {}};
        for (const TBezierHeader& contour : outline.contours)
            for (const TCubicBezierCurve& c : contour.curves) naive.curve(c);
        ASSERT_GT(got.size(), 20u);
        EXPECT_EQ(got, naive.out);
    }
}

// Curves whose points lie outside the mask, on its edges and on -0: every
// point must be held into the mask the plain way, bit for bit.
TEST(GlyphMask, CurvesOutsideTheMaskFlattenAsThePlainHalvings) {
    Lcg next{777};
    const float special[] = {0.0f, -0.0f, 31.0f, 47.0f, -3.0f, 60.0f, 15.5f, 1e-30f};
    const auto coord = [&](float hi) -> float {
        switch (next() % 4) {
        case 0:
            return special[next() % std::size(special)];
        case 1:
            return float(next() % 100000u) / 100000.0f * hi * 3.0f - hi; // around the mask
        default:
            return float(next() % 100000u) / 100000.0f * hi;
        }
    };
    const int32_t s = 8, w = 4, h = 6;
    TOutLine outline;
    for (int k = 0; k < 30; ++k) {
        TBezierHeader contour;
        for (int i = 0; i < 6; ++i) {
            TCubicBezierCurve c;
            c.startPoint = {coord(32), coord(48)};
            c.controlPointS = {coord(32), coord(48)};
            c.controlPointE = {coord(32), coord(48)};
            c.endPoint = {coord(32), coord(48)};
            contour.curves.push_back(c);
        }
        outline.contours.push_back(contour);
    }
    std::vector<SApproximateCurve> got;
    flattenOutline(outline, s, w, h, got);
    NaiveFlattener naive{float(w * s - 1), float(h * s - 1), {}};
    for (const TBezierHeader& contour : outline.contours)
        for (const TCubicBezierCurve& c : contour.curves) naive.curve(c);
    ASSERT_EQ(got.size(), naive.out.size());
    // Compared bit for bit: a NaN held as 0 and -0 kept apart from +0.
    for (size_t i = 0; i < got.size(); ++i) {
        const float g[4] = {got[i].startPoint.x, got[i].startPoint.y, got[i].endPoint.x, got[i].endPoint.y};
        const float n[4] = {naive.out[i].startPoint.x, naive.out[i].startPoint.y, naive.out[i].endPoint.x,
                            naive.out[i].endPoint.y};
        for (int j = 0; j < 4; ++j) {
            uint32_t gb, nb;
            std::memcpy(&gb, &g[j], 4);
            std::memcpy(&nb, &n[j], 4);
            ASSERT_EQ(gb, nb) << "segment " << i << " coordinate " << j;
        }
    }
}

// Random segment soups, one mask after another at either subsample count
// and several sizes: closed polygons (nonzero winding), loose segments that
// leave spans open, points, level and steep runs, ends on exact halves and
// outside the grid, many crossings on one x. Each must give the naive
// count's bytes, whatever was rendered before it. Tall masks let the scan's
// runs of rows span several mask rows; several seeds vary the soups.
class SegmentSoups : public testing::TestWithParam<uint32_t> {};

TEST_P(SegmentSoups, MatchTheNaiveCount) {
    Lcg next{GetParam()};
    const auto coord = [&](int hi) -> float {
        switch (next() % 6) {
        case 0:
            return float(int(next() % uint32_t(hi + 1))); // on the grid
        case 1:
            return float(int(next() % uint32_t(hi + 1))) + 0.5f; // a half
        case 2:
            return float(int(next() % 5)) * float(hi) / 4.0f; // shared x values
        case 3:
            return float(int(next() % uint32_t(hi + 9))) - 4.0f; // past either side
        default:
            return float(next() % 100000u) / 100000.0f * float(hi); // anywhere
        }
    };
    const struct {
        int s, w, h;
    } sizes[] = {{8, 4, 4},   {4, 6, 5},  {8, 13, 7}, {4, 2, 11},
                 {8, 20, 20}, {4, 31, 3}, {8, 9, 41}, {4, 17, 70}};
    for (int round = 0; round < 240; ++round) {
        const auto& z = sizes[size_t(round) % std::size(sizes)];
        const int W = z.w * z.s, H = z.h * z.s;
        std::vector<SApproximateCurve> segs;
        const int shapes = 1 + int(next() % 4);
        for (int p = 0; p < shapes; ++p) {
            const int corners = 1 + int(next() % 7);
            std::vector<sFPos> pts;
            for (int i = 0; i < corners; ++i) pts.push_back({coord(W - 1), coord(H - 1)});
            const bool closed = next() % 4 != 0;
            for (int i = 0; i + 1 < corners || (closed && i < corners); ++i)
                segs.push_back({pts[size_t(i)], pts[size_t(i + 1) % pts.size()]});
        }
        // Now and then a fan of long segments crossing each other on every
        // row, which keeps reordering the crossings.
        if (round % 16 == 5)
            for (int i = 0; i < 60; ++i) segs.push_back({{coord(W - 1), 0.0f}, {coord(W - 1), float(H - 1)}});
        // Points and pure levels and verticals.
        for (int i = int(next() % 3); i > 0; --i) {
            const sFPos a{coord(W - 1), coord(H - 1)};
            const int kind = int(next() % 3);
            segs.push_back({a, kind == 0   ? a
                               : kind == 1 ? sFPos{coord(W - 1), a.y}
                                           : sFPos{a.x, coord(H - 1)}});
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << segs.size() << " segments");
        TChannel m;
        ASSERT_TRUE(m.Resize(z.w, z.h));
        m.PixelFill(0);
        ASSERT_TRUE(fillGlyphSegments(segs, z.s, m));
        ASSERT_EQ(bytesOf(m), naiveMask(segs, z.s, z.w, z.h));
    }
}

INSTANTIATE_TEST_SUITE_P(GlyphMask, SegmentSoups, testing::Values(12345u, 2718u, 31415u, 4242u));

// Edges as long as the scan takes, in the tallest mask the renderer
// accepts, a taller one given to the fill directly, and a very wide one:
// the largest row counts and remainders an edge's walk meets, and steps of
// hundreds of subsamples a row.
TEST(GlyphMask, LongEdgesAtTheLimitsMatchTheNaiveCount) {
    const struct { int s, w, h; } masks[] = {{4, 16, 32767}, {4, 2, 40000}, {8, 2048, 8}};
    Lcg next{99u};
    for (const auto& z : masks) {
        const int W = z.w * z.s, H = z.h * z.s;
        const auto at = [&](int hi) { return float(next() % 100000u) / 100000.0f * float(hi); };
        std::vector<SApproximateCurve> segs;
        // Shapes reaching from near the bottom to near the top (or from
        // side to side), their corners anywhere on the grid.
        for (int shape = 0; shape < 6; ++shape) {
            const sFPos pts[] = {{at(W - 1), at(H / 16)},
                                 {at(W - 1), float(H - 1) - at(H / 16)},
                                 {float(W - 1) - at(W / 16), at(H - 1)},
                                 {at(W / 16), at(H - 1)}};
            for (size_t i = 0; i < std::size(pts); ++i)
                segs.push_back({pts[i], pts[(i + 1) % std::size(pts)]});
        }
        SCOPED_TRACE(testing::Message() << z.w << " x " << z.h << " at " << z.s);
        TChannel m;
        ASSERT_TRUE(m.Resize(z.w, z.h));
        m.PixelFill(0);
        ASSERT_TRUE(fillGlyphSegments(segs, z.s, m));
        ASSERT_EQ(bytesOf(m), naiveMask(segs, z.s, z.w, z.h));
    }
}

// A soup of one to five shapes of up to six corners in a W x H box of
// subsamples, most of them closed. Corners fall about the 64-subsample words'
// edges, on a few shared values, on halves or anywhere, so that rows often
// hold two crossings on one subsample, windings of two, points and spans left
// open. next draws the numbers.
template <class Next> std::vector<SApproximateCurve> edgeSoup(Next& next, int W, int H) {
    const auto coord = [&](int hi, bool x) -> float {
        switch (next() % 5) {
        case 0: // about a word's edge
            if (x && hi >= 63) return float(64 * int(next() % uint32_t(hi / 64 + 1)) + int(next() % 3) - 1);
            [[fallthrough]];
        case 1:
            return float(int(next() % 4)) * float(hi) / 3.0f; // shared values
        case 2:
            return float(int(next() % uint32_t(hi + 1))) + 0.5f; // a half
        default:
            return float(next() % 100000u) / 100000.0f * float(hi);
        }
    };
    std::vector<SApproximateCurve> segs;
    for (int shape = 1 + int(next() % 5); shape > 0; --shape) {
        const int corners = 1 + int(next() % 6);
        std::vector<sFPos> pts;
        for (int i = 0; i < corners; ++i) pts.push_back({coord(W - 1, true), coord(H - 1, false)});
        const bool closed = next() % 5 != 0;
        for (int i = 0; i + 1 < corners || (closed && i < corners); ++i)
            segs.push_back({pts[size_t(i)], pts[size_t(i + 1) % pts.size()]});
    }
    return segs;
}

// Masks up to 18 pixels wide at eight subsamples are filled from bits per
// row, wider ones from the ordered table; both must give the naive count.
// Soups on either side of that width, their corners drawn to the words' edges
// and to few shared x values, so that rows often hold two crossings on one
// subsample, windings of two, points and spans left open.
TEST(GlyphMask, SoupsEitherSideOfTheSmallWidthMatchTheNaiveCount) {
    Lcg next{777u};
    const struct {
        int w, h;
    } sizes[] = {{1, 3},   {7, 5},  {8, 6},  {9, 4},  {16, 7}, {17, 9},
                 {18, 11}, {19, 4}, {24, 3}, {33, 5}, {40, 8}};
    for (int round = 0; round < 400; ++round) {
        const auto& z = sizes[size_t(round) % std::size(sizes)];
        const int W = z.w * 8, H = z.h * 8;
        const std::vector<SApproximateCurve> segs = edgeSoup(next, W, H);
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << z.w << " x " << z.h);
        TChannel m;
        ASSERT_TRUE(m.Resize(z.w, z.h));
        m.PixelFill(0);
        ASSERT_TRUE(fillGlyphSegments(segs, 8, m));
        ASSERT_EQ(bytesOf(m), naiveMask(segs, 8, z.w, z.h));
    }
}

// The naive count cannot take a NaN: the two scans are held to each other
// instead. Segments inside a narrow mask, some ends NaN, are filled once in
// that mask (bits per row) and once in a wide one of the same height (the
// ordered table); the narrow mask's columns must come out the same and the
// rest of the wide one empty.
TEST(GlyphMask, BothScansAgreeOnStoredOutlinesWithNaNs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Lcg next{4711u};
    for (int round = 0; round < 60; ++round) {
        const int w = 1 + round % 18, h = 2 + round % 7, wide = w + 40;
        const auto at = [&](int hi) {
            return next() % 6 == 0 ? nan : float(next() % 10000u) / 10000.0f * float(hi);
        };
        std::vector<SApproximateCurve> segs;
        for (int i = 0; i < 12; ++i)
            segs.push_back({{at(w * 8 - 1), at(h * 8 - 1)}, {at(w * 8 - 1), at(h * 8 - 1)}});
        SCOPED_TRACE(testing::Message() << "round " << round);
        TChannel narrow, full;
        ASSERT_TRUE(narrow.Resize(w, h));
        ASSERT_TRUE(full.Resize(wide, h));
        narrow.PixelFill(0);
        full.PixelFill(0);
        ASSERT_TRUE(fillGlyphSegments(segs, 8, narrow));
        ASSERT_TRUE(fillGlyphSegments(segs, 8, full));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < wide; ++x)
                ASSERT_EQ(full.getColor(x, y), x < w ? narrow.getColor(x, y) : 0) << x << ", " << y;
    }
}

// An outline whose crossings would not fit in memory is refused before any
// of the mask is written, by either scan.
TEST(GlyphMask, OutlinesWithTooManyCrossingsAreRefused) {
    for (const int w : {4, 40}) {
        const int h = 1024;
        std::vector<SApproximateCurve> segs(4200, SApproximateCurve{{1.0f, 0.0f}, {1.0f, float(h * 8 - 1)}});
        TChannel m;
        ASSERT_TRUE(m.Resize(w, h));
        m.PixelFill(9);
        EXPECT_FALSE(fillGlyphSegments(segs, 8, m)) << w;
        EXPECT_EQ(m.getColor(1, h / 2), 9) << w;
    }
}

TEST(GlyphMask, RealGlyphsMatchTheNaiveCountAndTheirGoldenHash) {
    const struct {
        char16_t code;
        const char* face;
        int32_t points;
        bool vert;
    } glyphs[] = {
        {u'A', "DejaVu Sans", 12, false},  {u'g', "DejaVu Sans", 36, false},
        {u'@', "DejaVu Sans", 72, false},  {u'&', "DejaVu Serif", 20, false},
        {u'O', "DejaVu Sans", 201, false}, {u'あ', "IPAGothic", 24, false},
        {u'漢', "IPAMincho", 48, false},   {u'字', "IPAGothic", 30, true},
        {u'ー', "IPAGothic", 30, true},
    };
    uint64_t all = 1469598103934665603ull;
    for (const auto& g : glyphs) {
        SCOPED_TRACE(testing::Message() << int(g.code) << " " << g.face << " " << g.points);
        TFontList list;
        list.FVert = g.vert;
        list.add(glyphChar(g.code, g.face, g.points, g.vert));
        ASSERT_TRUE(renderGlyphRange(list, 0, 0, false));
        const TEditTextData& c = *list.getTextData(0);
        ASSERT_TRUE(c.FMask && c.FMask->isEnable());
        const int32_t s = glyphSupersample(g.points);
        const auto got = bytesOf(*c.FMask);
        EXPECT_EQ(got, naiveMask(c.outLine, s, c.FMask->m_dwWidth, c.FMask->m_dwHeight));
        EXPECT_GT(*std::max_element(got.begin(), got.end()), 200);
        all = fnv(got, all);
    }
    // Reviewed once against the naive count above, on the fonts the build
    // installs.
    EXPECT_EQ(all, 13738849641643435489ull);
}

// The platform stack's own rendering of a glyph of a face without bold or
// italic: FreeType at the pixel size, sheared by the italic matrix while
// loading and emboldened in the slot. Gives the ink (the sum of coverage)
// and the ink's mean column in the upper and the lower half of the glyph.
struct Ink {
    double sum = 0, topX = 0, bottomX = 0;
};

Ink freeTypeInk(const char* family, char16_t ch, int32_t points, uint8_t style) {
    Ink ink;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    FcPattern* m = FcFontMatch(nullptr, pat, &res);
    FcChar8* file = nullptr;
    EXPECT_TRUE(m && FcPatternGetString(m, FC_FILE, 0, &file) == FcResultMatch);
    FT_Library lib;
    FT_Init_FreeType(&lib);
    FT_Face face;
    if (file && FT_New_Face(lib, reinterpret_cast<const char*>(file), 0, &face) == 0) {
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(fontEmPixels(points)));
        FT_Matrix shear{0x10000, FT_Fixed(std::nearbyint(0.2 * 65536)), 0, 0x10000};
        if (style & FONT_ITALIC) FT_Set_Transform(face, &shear, nullptr);
        FT_Load_Char(face, ch, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP);
        if (style & FONT_BOLD) FT_GlyphSlot_Embolden(face->glyph);
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
        const FT_Bitmap& b = face->glyph->bitmap;
        double top = 0, bottom = 0;
        for (unsigned y = 0; y < b.rows; ++y)
            for (unsigned x = 0; x < b.width; ++x) {
                const double v = b.buffer[y * unsigned(b.pitch) + x];
                ink.sum += v;
                (y < b.rows / 2 ? top : bottom) += v;
                (y < b.rows / 2 ? ink.topX : ink.bottomX) += v * x;
            }
        ink.topX /= top;
        ink.bottomX /= bottom;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    if (m) FcPatternDestroy(m);
    FcPatternDestroy(pat);
    return ink;
}

Ink maskInk(const TChannel& mask) {
    Ink ink;
    double top = 0, bottom = 0;
    for (int32_t y = 0; y < mask.m_dwHeight; ++y)
        for (int32_t x = 0; x < mask.m_dwWidth; ++x) {
            const double v = mask.getColor(x, y);
            ink.sum += v;
            (y < mask.m_dwHeight / 2 ? top : bottom) += v;
            (y < mask.m_dwHeight / 2 ? ink.topX : ink.bottomX) += v * x;
        }
    ink.topX /= top;
    ink.bottomX /= bottom;
    return ink;
}

TEST(GlyphMask, SyntheticBoldAndItalicInkAsTheirStackDoesAndKeepTheirGoldenHash) {
    // The IPA faces have no bold or italic face of their own.
    const struct {
        char16_t code;
        const char* face;
        int32_t points;
        uint8_t style;
    } glyphs[] = {
        {u'あ', "IPAGothic", 48, 0},           {u'あ', "IPAGothic", 48, FONT_BOLD},
        {u'あ', "IPAGothic", 48, FONT_ITALIC}, {u'漢', "IPAMincho", 36, FONT_BOLD | FONT_ITALIC},
        {u'字', "IPAPGothic", 24, FONT_BOLD},
    };
    uint64_t all = 1469598103934665603ull;
    std::vector<Ink> inks;
    for (const auto& g : glyphs) {
        SCOPED_TRACE(testing::Message() << int(g.code) << " " << g.face << " " << int(g.style));
        TFontList list;
        list.add(glyphChar(g.code, g.face, g.points, false, g.style));
        ASSERT_TRUE(renderGlyphRange(list, 0, 0, false));
        const TEditTextData& c = *list.getTextData(0);
        ASSERT_TRUE(c.FMask && c.FMask->isEnable());
        const auto got = bytesOf(*c.FMask);
        EXPECT_EQ(got,
                  naiveMask(c.outLine, glyphSupersample(g.points), c.FMask->m_dwWidth, c.FMask->m_dwHeight));
        // Our own scan of our own outline against FreeType's rasteriser of
        // its own emboldened, sheared glyph: the same ink within the
        // difference of the two antialiasing methods.
        const Ink ours = maskInk(*c.FMask), theirs = freeTypeInk(g.face, g.code, g.points, g.style);
        EXPECT_NEAR(ours.sum / theirs.sum, 1.0, 0.03);
        EXPECT_NEAR((ours.topX - ours.bottomX) - (theirs.topX - theirs.bottomX), 0.0, 0.75);
        inks.push_back(ours);
        all = fnv(got, all);
    }
    // Bold is visibly bolder and advances further; italic leans right with
    // the same ink.
    EXPECT_GT(inks[1].sum, inks[0].sum * 1.25);
    EXPECT_NEAR(inks[2].sum / inks[0].sum, 1.0, 0.02);
    EXPECT_GT((inks[2].topX - inks[2].bottomX) - (inks[0].topX - inks[0].bottomX), 3.0);
    const TEditTextData plain = glyphChar(u'あ', "IPAGothic", 48),
                        bold = glyphChar(u'あ', "IPAGothic", 48, false, 1);
    EXPECT_EQ(bold.FFontData.FGlyphInfo.gmCellIncX,
              plain.FFontData.FGlyphInfo.gmCellIncX + int16_t(std::nearbyint(fontEmPixels(48) / 24.0)));
    EXPECT_EQ(bold.FFontData.FTextInfo.tmWeight, 700);
    // Reviewed once against the naive count and FreeType's own ink above,
    // on the fonts the build installs.
    EXPECT_EQ(all, 7196360557414455326ull);
}

TEST(GlyphMask, AFamilyWithABoldFaceIsNotEmboldenedAgain) {
    // DejaVu Sans has its own bold: its outline is that face's, as the stack
    // draws it without synthesis.
    TFontList list;
    list.add(glyphChar(u'H', "DejaVu Sans", 40, false, FONT_BOLD));
    ASSERT_TRUE(renderGlyphRange(list, 0, 0, false));
    const Ink ours = maskInk(*list.getTextData(0)->FMask);
    const Ink bold = freeTypeInk("DejaVu Sans:bold", u'H', 40, 0);
    EXPECT_NEAR(ours.sum / bold.sum, 1.0, 0.03);
    const Ink plain = freeTypeInk("DejaVu Sans", u'H', 40, 0);
    EXPECT_GT(ours.sum, plain.sum * 1.2);
}

TEST(GlyphMask, StoredOutlinesRenderTheSameBytesWithoutTheFont) {
    TFontList list;
    for (const char16_t ch : std::u16string(u"Ag\r\nあ"))
        list.add(glyphChar(ch, ch == u'あ' ? "IPAGothic" : "DejaVu Sans", 40));
    ASSERT_TRUE(renderGlyphRange(list, 0, list.Count() - 1, false));
    std::vector<std::vector<uint8_t>> fresh;
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TEditTextData& c = *list.getTextData(i);
        fresh.push_back(c.FMask ? bytesOf(*c.FMask) : std::vector<uint8_t>{});
    }
    // No face of that name: only the stored outlines can give the masks.
    for (int32_t i = 0; i < list.Count(); ++i) list.getTextData(i)->FFontData.faceName = "No Such Face 12345";
    ASSERT_TRUE(renderGlyphs(list, false));
    for (int32_t i = 0; i < list.Count(); ++i) {
        const TEditTextData& c = *list.getTextData(i);
        ASSERT_NE(c.FMask, nullptr);
        if (c.FCharacter == u'\r' || c.FCharacter == u'\n') {
            EXPECT_FALSE(c.FMask->isEnable()) << i;
            continue;
        }
        EXPECT_EQ(bytesOf(*c.FMask), fresh[size_t(i)]) << i;
    }
}

TEST(GlyphMask, HostileStoredOutlinesAreHeldOrRefused) {
    TFontList list;
    TEditTextData c;
    c.FCharacter = u'x';
    c.FFontData.size = 12;
    c.FFontData.FGlyphInfo.gmBlackBoxX = 6;
    c.FFontData.FGlyphInfo.gmBlackBoxY = 6;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // A NaN at either end of either coordinate, on steep and level runs.
    c.outLine = {{{nan, 3}, {40, inf}}, {{-1e30f, 1e30f}, {5, -7}}, {{2, 2}, {2, 2}},
                 {{30, 1}, {nan, 60}},  {{30, 60}, {nan, 1}},       {{30, 1}, {nan, 2}},
                 {{30, 40}, {nan, 3}},  {{nan, 1}, {30, 60}},       {{9, nan}, {40, 7}}};
    list.add(c);
    // Points outside the mask are held inside it: a mask, no crash.
    ASSERT_TRUE(renderGlyphs(list, false));
    EXPECT_EQ(list.getTextData(0)->FMask->m_dwWidth, 8);
    // A box no font gives is refused before anything is made.
    list.getTextData(0)->FFontData.FGlyphInfo.gmBlackBoxX = 0xFFFFFFFFu;
    list.getTextData(0)->FFontData.FGlyphInfo.gmBlackBoxY = 0xFFFFFFFFu;
    EXPECT_FALSE(renderGlyphs(list, false));
}

TEST(GlyphMask, LineBreaksAreNeverRendered) {
    TFontList list;
    list.add(glyphChar(u'\r', "DejaVu Sans", 12));
    list.add(glyphChar(u'\n', "DejaVu Sans", 12));
    ASSERT_TRUE(renderGlyphRange(list, 0, 1, false));
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(list.getTextData(i)->outLine.empty());
        EXPECT_FALSE(list.getTextData(i)->FMask->isEnable());
    }
}

} // namespace

namespace {

// Glyphs up to three hundred and twenty pixels wide are filled eight subsample
// rows at a time where the processor can, one row at a time or from the
// ordered table elsewhere: every way must give the naive count's bytes.
// Soups in masks either side of the widths where the ways change and of
// whole words of subsamples, their corners on few
// shared values, halves and words' edges so that rows often hold two
// crossings on one subsample, points, windings of two and spans left open,
// which drop single rows out of the eight; also real glyphs at small sizes.
TEST(GlyphMask, EightRowsAtOnceAndOneAtATimeGiveTheNaiveCount) {
    Lcg next{8086u};
    std::vector<std::vector<SApproximateCurve>> soups;
    std::vector<sSize> sizes;
    for (int round = 0; round < 660; ++round) {
        static constexpr int kWidths[] = {1,   2,   3,   5,   7,   8,   9,   12,  16,  17,  18,
                                          19,  24,  25,  32,  33,  40,  48,  64,  65,  96,  119,
                                          120, 121, 127, 128, 129, 200, 256, 257, 319, 320, 321};
        const int w = kWidths[size_t(round) % std::size(kWidths)], h = 1 + int(next() % 9);
        const int W = w * 8, H = h * 8;
        soups.push_back(edgeSoup(next, W, H));
        sizes.push_back({w, h});
    }
    // Small sizes, and large ones whose rows leave words without a
    // crossing either side and between their strokes, up to 200 points.
    const struct {
        char16_t code;
        int size;
        const char* face;
    } glyphs[] = {{u'A', 12, "DejaVu Sans"}, {u'g', 14, "DejaVu Sans"},  {u'@', 10, "DejaVu Sans"},
                  {u'W', 11, "DejaVu Sans"}, {u'@', 72, "DejaVu Sans"},  {u'Q', 60, "DejaVu Serif"},
                  {u'字', 72, "IPAGothic"},  {u'@', 150, "DejaVu Sans"}, {u'W', 200, "DejaVu Sans"},
                  {u'漢', 200, "IPAMincho"}};
    for (const auto& g : glyphs) {
        TFontList list;
        list.add(glyphChar(g.code, g.face, g.size));
        ASSERT_TRUE(renderGlyphRange(list, 0, 0, false));
        const TEditTextData& c = *list.getTextData(0);
        soups.push_back(c.outLine);
        sizes.push_back({c.FMask->m_dwWidth, c.FMask->m_dwHeight});
    }
    for (const bool lanes : {true, false}) {
        const bool before = setGlyphFillRowLanes(lanes);
        for (size_t i = 0; i < soups.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "soup " << i << (lanes ? ", eight rows" : ", one row"));
            TChannel m;
            ASSERT_TRUE(m.Resize(sizes[i].x, sizes[i].y));
            m.PixelFill(0);
            ASSERT_TRUE(fillGlyphSegments(soups[i], 8, m));
            EXPECT_EQ(bytesOf(m), naiveMask(soups[i], 8, sizes[i].x, sizes[i].y));
        }
        setGlyphFillRowLanes(before);
    }
}

} // namespace

namespace {

// Stored outlines may hold anything: NaNs, infinities, points far outside
// the mask, segments of no length. Eight rows at once sets up its edges
// eight segments at a time; every segment count (so every tail of a last
// group) and every such value must give the bytes, and the answer, of the
// edges set up one at a time, which glyphs up to 18 pixels wide also have,
// or of the ordered table, which wider ones have. Up to 18 pixels the masks
// start filled, as pixels without a count keep what they held there; wider
// ones start zeroed, as the table is given them.
TEST(GlyphMask, HostileSegmentsGiveTheSameBytesEightRowsAtOnce) {
    Lcg next{4242u};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    static constexpr int kWidths[] = {1, 5, 8, 9, 16, 17, 18, 19, 64, 65, 121, 200, 320};
    for (int round = 0; round < 700; ++round) {
        const int w = kWidths[size_t(round) % std::size(kWidths)], h = 1 + int(next() % 7);
        const float W = float(w * 8), H = float(h * 8);
        const auto coord = [&](float hi) -> float {
            switch (next() % 9) {
            case 0:
                return nan;
            case 1:
                return next() % 2 ? inf : -inf;
            case 2:
                return next() % 2 ? 1e30f : -1e30f;
            case 3:
                return -float(next() % 50); // left of or below the mask
            case 4:
                return hi + float(next() % 50); // beyond it
            default:
                return float(next() % 100000u) / 100000.0f * hi;
            }
        };
        std::vector<SApproximateCurve> segs;
        for (int n = 1 + int(next() % 20); n > 0; --n) {
            SApproximateCurve c{{coord(W), coord(H)}, {coord(W), coord(H)}};
            if (next() % 6 == 0) c.endPoint = c.startPoint; // no length
            segs.push_back(c);
        }
        SCOPED_TRACE(testing::Message() << "round " << round << ", " << segs.size() << " segments");
        std::vector<uint8_t> got[2];
        bool ok[2];
        for (const bool lanes : {true, false}) {
            const bool before = setGlyphFillRowLanes(lanes);
            TChannel m;
            ASSERT_TRUE(m.Resize(w, h));
            m.PixelFill(w <= 18 ? 0x5A : 0);
            ok[lanes] = fillGlyphSegments(segs, 8, m);
            got[lanes] = bytesOf(m);
            setGlyphFillRowLanes(before);
        }
        EXPECT_EQ(ok[true], ok[false]);
        EXPECT_EQ(got[true], got[false]);
    }
}

} // namespace

namespace {

// Glyphs the row lanes do not take go to the ordered table, which runs with
// wider instructions where the processor has them: both ways must give the
// naive count's bytes (the AVX2 rows kept off, or they would take the
// narrower masks). Soups at both subsample counts in masks either side of
// whole words of pixels (where the marks of touched pixels change word) and
// tall enough for runs of rows to wrap the ring of mask rows, the lanes off so
// that narrower masks reach the table too; and real glyphs from 100 to 999
// points, either side of the change to four subsamples above 200.
TEST(GlyphMask, TheOrderedTableGivesTheNaiveCountWithAndWithoutWideInstructions) {
    Lcg next{1999u};
    struct Case {
        int s;
        sSize size;
        std::vector<SApproximateCurve> segs;
    };
    std::vector<Case> cases;
    for (int round = 0; round < 160; ++round) {
        static constexpr int kWidths[] = {19, 31, 63, 64, 65, 127, 128, 129, 200, 257};
        const int s = round % 3 == 0 ? 4 : 8;
        const int w = kWidths[size_t(round) % std::size(kWidths)], h = 1 + int(next() % 40);
        cases.push_back({s, {w, h}, edgeSoup(next, w * s, h * s)});
    }
    const struct {
        char16_t code;
        const char* face;
        int32_t points;
    } glyphs[] = {{u'g', "DejaVu Sans", 100},
                  {u'@', "DejaVu Sans", 200},
                  {u'Q', "DejaVu Serif", 201},
                  {u'あ', "IPAGothic", 480},
                  {u'A', "DejaVu Sans", 999}};
    for (const auto& g : glyphs) {
        TFontList list;
        list.add(glyphChar(g.code, g.face, g.points));
        ASSERT_TRUE(renderGlyphRange(list, 0, 0, false)) << g.points;
        const TEditTextData& c = *list.getTextData(0);
        cases.push_back({glyphSupersample(g.points), {c.FMask->m_dwWidth, c.FMask->m_dwHeight}, c.outLine});
    }
    const bool lanesBefore = setGlyphFillRowLanes(false);
    const bool wideLanesBefore = setGlyphFillWideLanes(false);
    for (const bool wide : {true, false}) {
        const bool before = setGlyphFillWideScan(wide);
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(testing::Message() << "case " << i << ", " << c.size.x << " x " << c.size.y << " at "
                                            << c.s << (wide ? ", wide" : ", plain"));
            TChannel m;
            ASSERT_TRUE(m.Resize(c.size.x, c.size.y));
            m.PixelFill(0);
            ASSERT_TRUE(fillGlyphSegments(c.segs, c.s, m));
            EXPECT_EQ(bytesOf(m), naiveMask(c.segs, c.s, c.size.x, c.size.y));
        }
        setGlyphFillWideScan(before);
    }
    setGlyphFillWideLanes(wideLanesBefore);
    setGlyphFillRowLanes(lanesBefore);
}

} // namespace

// ---- the plain scan, frozen ----

// The plain scan as it stood when the faster paths were first held to it,
// copied here and left as it is: the fill's own plain path may change for
// speed, and every path, that one included, must keep giving these bytes.
// (The scan then used carry-less products for its prefix parities where the
// processor had them; they give the same bits as the shifts kept here.)
namespace frozen {

constexpr uint64_t kMaxCrossings = uint64_t(1) << 25;

// One segment on the subsample grid, as the scan walks it upwards row by
// row. Its ends are rounded into the grid and ordered by x (the start first
// when the x values are equal); it crosses each row from its lowest to
// last once, at x, or, as a single point, its row twice (up, then down).
//
// The crossings are those of a stepping line walk from the left end with
// doubled error terms (an exact half steps): along the longer axis, the
// shorter one steps whenever the error reaches half a unit. The error stays
// within half a unit either side, so the number of steps after n moves has
// a closed form:
// - rows the longer axis (|dy| > |dx|): crossing i (from the left end) sits
//   at x0 + floor((2 i |dx| + |dy|) / (2 |dy|));
// - columns the longer axis: the j-th row step (from 1) happens on move
//   ceil((2 j - 1) |dx| / (2 |dy|)), the crossing at x0 plus that less one,
//   so there are exactly |dy| of them.
// Both are x = base + floor(num / den) with num moving by a fixed amount
// per row, kept here as x and a remainder in [0, den).
struct TEdge {
    int32_t x;
    uint32_t idx; // the segment's place: crossings at one x keep that order
    uint32_t rem, den, dr;
    int32_t dq;
    int32_t last;      // the last row crossed
    int32_t dir;       // +1 running upwards, -1 downwards, 0 a point
    int32_t until = 0; // the last row of its run of segments in one direction, once in the table
};

// A segment as the small-glyph scan walks it: from its left end, row by
// row up or down, x = x0 + floor(num / den) with num moving by a fixed
// amount per row (kept as x and a remainder), as for the ordered table.
struct TSmallEdge {
    int32_t x, from, step, n; // the first row, +1 or -1, the rows crossed
    uint32_t rem, dr, den;
    int32_t dq, dir; // dir 0: a point, on row from
    uint32_t idx;    // the segment's place: crossings at one x keep that order
    // The eight-row scans' walks only: the words of 64 subsamples its
    // crossings fall in (they lie between its rounded ends), the first in
    // the low half, the last in the high.
    int32_t words = 0;
};

struct TScanScratch {
    std::vector<TEdge> edges;
    std::vector<int32_t> lowest;
    std::vector<uint32_t> succ;
    std::vector<uint32_t> byRow;
    std::vector<TEdge> active;
    std::vector<uint8_t> roles;
    std::vector<int32_t> bias;
    std::vector<TEdge> saved;
    std::vector<int32_t> run;
    std::vector<int64_t> acc;
    std::vector<uint64_t> marks;
    bool clean = true;
    std::vector<uint64_t> ups, downs;
    std::vector<uint8_t> tangled;
    std::vector<int32_t> crossings;
    std::vector<uint64_t> touched;
    std::vector<TSmallEdge> small;
    std::vector<std::pair<uint64_t, int32_t>> ordered;
};

constexpr uint32_t kNoEdge = UINT32_MAX;

// A segment's ends rounded into the grid, the left one first.
struct TEnds {
    int32_t x0, y0, x1, y1;
};

inline TEnds roundEnds(const SApproximateCurve& seg, int32_t W, int32_t H) {
    static_assert(sizeof(SApproximateCurve) == 4 * sizeof(float));
    // All four coordinates rounded at once: held in the grid first (a NaN
    // to 0), then rounded half to even by the conversion, as Round does.
    const __m128 hi = _mm_setr_ps(float(W - 1), float(H - 1), float(W - 1), float(H - 1));
    const __m128 v = _mm_loadu_ps(&seg.startPoint.x);
    alignas(16) int32_t q[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(q),
                    _mm_cvtps_epi32(_mm_max_ps(_mm_min_ps(hi, v), _mm_setzero_ps())));
    const bool swap = seg.endPoint.x < seg.startPoint.x;
    int32_t x0 = q[0], y0 = q[1], x1 = q[2], y1 = q[3];
    if (swap) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    // A NaN x (a stored outline) orders as neither end but is held to 0:
    // the ends are put in order again, or the walk would step out of the
    // grid.
    if (x1 < x0) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    return {x0, y0, x1, y1};
}

// Sets e from seg and its lowest row in lo; false when the segment crosses
// no row. rows is the number of rows between its ends either way.
bool makeEdge(const SApproximateCurve& seg, int32_t W, int32_t H, TEdge& e, int32_t& lo, uint32_t& rows) {
    const auto [x0, y0, x1, y1] = roundEnds(seg, W, H);
    const uint64_t adx = uint64_t(x1 - x0), ady = uint64_t(std::abs(y1 - y0)); // x1 >= x0
    rows = uint32_t(ady);
    if (ady <= adx && x0 == x1) {
        // A point: it opens and closes a span on its own subsample.
        e = {x0, 0, 0, 1, 0, 0, y0, 0, 0};
        lo = y0;
        return true;
    }
    if (ady == 0) return false;
    // A segment whose direction cannot be told (a NaN end in a stored
    // outline) neither opens nor closes a span: it adds nothing.
    if (!(seg.endPoint.y < seg.startPoint.y) && !(seg.endPoint.y > seg.startPoint.y)) return false;
    e.dir = seg.endPoint.y < seg.startPoint.y ? 1 : -1;
    const uint64_t den = 2 * ady, inc = 2 * adx;
    int32_t base;
    uint64_t num;
    if (ady > adx) {
        base = x0;
        num = ady;
    } else {
        // ceil(n / d) as floor((n + d - 1) / d).
        base = x0 - 1;
        num = adx + den - 1;
    }
    e.den = uint32_t(den);
    if (y1 > y0) {
        // Rising to the right: the left end's row first.
        lo = y0;
        e.last = y1 - 1;
        e.dq = inc < den ? 0 : int32_t(uint32_t(inc) / uint32_t(den));
        e.dr = uint32_t(inc) - uint32_t(e.dq) * uint32_t(den);
    } else {
        // Falling to the right: the lowest row is the last one stepped to.
        lo = y1;
        e.last = y0 - 1;
        num += (ady - 1) * inc;
        // num - inc = num + (den * back - inc) - den * back
        const uint64_t back = inc == 0     ? 0
                              : inc <= den ? 1
                                           : (uint32_t(inc) + uint32_t(den) - 1) / uint32_t(den);
        e.dq = -int32_t(back);
        e.dr = uint32_t(den * back - inc);
    }
    // The divisions are the costly part of setting up a short segment:
    // one that starts within a step, the common case, needs none.
    if (num < den) {
        e.x = base;
        e.rem = uint32_t(num);
    } else if (num <= UINT32_MAX) {
        e.x = base + int32_t(uint32_t(num) / uint32_t(den));
        e.rem = uint32_t(num) % uint32_t(den);
    } else {
        e.x = base + int32_t(num / den);
        e.rem = uint32_t(num % den);
    }
    return true;
}

uint64_t keyOf(const TEdge& e) {
    return uint64_t(uint32_t(e.x)) << 32 | e.idx;
}

// Orders the edges by x, then by segment. The list is nearly in order from
// the row before: an insertion sort, unless it finds the list far out of
// order (a hostile outline), which a full sort handles in bounded time.
[[gnu::noinline]] void sortActiveFrom(TEdge* b, TEdge* i, TEdge* e) {
    const size_t n = size_t(e - b);
    size_t moves = 0;
    for (; i < e; ++i) {
        if (keyOf(*(i - 1)) <= keyOf(*i)) continue;
        const TEdge v = *i;
        const uint64_t kv = keyOf(v);
        TEdge* j = i;
        do {
            *j = *(j - 1);
            --j;
        } while (j > b && keyOf(*(j - 1)) > kv);
        *j = v;
        moves += size_t(i - j);
        if (moves > 8 * n + 64) {
            std::sort(b, e, [](const TEdge& p, const TEdge& q) { return keyOf(p) < keyOf(q); });
            return;
        }
    }
}

// Mostly the list is in order already: that is checked here, in line.
inline void sortActive(TEdge* b, TEdge* e) {
    for (TEdge* i = b + 1; i < e; ++i)
        if (keyOf(*(i - 1)) > keyOf(*i)) {
            sortActiveFrom(b, i, e);
            return;
        }
}

// Counts per mask pixel, from the steps of each subsample row: every span
// from xa to xb is a step up at xa and down after xb. A step at subsample X
// adds s - X mod s to its pixel and s to every pixel after. Both go into one
// 64-bit sum per pixel, the first in the low half and the number of steps
// in the high half (a step down borrows from it, which the flush undoes), so
// a step is a single addition; the flush then runs once per mask row. The
// counts wrap as unsigned sums; only the totals matter. A step past the last
// subsample lands in a spare pixel.
//
// Which crossings open or close a span depends only on the order of the
// edges and their directions, so it is worked out again only when the order
// changes or an edge comes or goes. In between, the scan takes runs of rows:
// each edge steps through the run on its own (moving on to the next segment
// of its outline where that runs on in the same direction), the order is
// checked on every row of it, and each edge that opens or closes spans adds
// its steps for the rows still in order, summed while they stay in one
// pixel. A run that finds the order broken is cut there and the edges put
// back to that row.
enum : uint8_t { kOpens = 1, kCloses = 2 };
// The most rows a run takes, and the places kept per edge for one: each of
// its rows and where the edge is after them, rounded up to whole vectors.
// A run's rows from the second on are bits of one 64-bit word.
constexpr int32_t kLongest = 56;
constexpr int32_t kRun = 64;
// Mask rows whose sums are kept at once: as many as a run can span at 2^K
// subsamples a pixel, rounded up to a power of two. No more than that, so
// that the sums a scan touches stay in the first-level cache when a glyph
// is wide.
template <int K> constexpr int32_t kRing = K == 3 ? 8 : 16;
template <int K> constexpr bool runFitsRing = (kLongest - 1 + (1 << K) - 1) / (1 << K) + 1 <= kRing<K>;
static_assert(runFitsRing<3> && runFitsRing<2>);

// The steps each active edge (in order) adds on every row until the order
// changes: the spans run from where the winding leaves zero to where it
// comes back, each end's subsample inside. A point opens and closes a span
// on its own subsample. A span left open at the row's end counts nothing.
void findRoles(const TEdge* b, const TEdge* e, uint8_t* roles, int32_t* bias) {
    for (const TEdge* i = b; i < e; ++i) bias[i - b] = i > b && (i - 1)->idx > i->idx ? 1 : 0;
    int32_t sum = 0;
    uint8_t* lastOpen = nullptr;
    for (const TEdge* i = b; i < e; ++i, ++roles) {
        const int32_t dir = i->dir;
        uint8_t role = 0;
        if (dir != 0) [[likely]] {
            if (sum == 0) {
                role = kOpens;
                lastOpen = roles;
            } else if (sum + dir == 0) {
                role = kCloses;
            }
            sum += dir;
        } else if (sum == 0 || sum == -1) {
            // Alone, a span of its own; inside a span wound the other way,
            // it ends that span and starts another on the same subsample.
            role = kOpens | kCloses;
            lastOpen = roles;
        }
        *roles = role;
    }
    if (sum != 0) *lastOpen &= uint8_t(~kOpens);
}

// An edge's places on n rows from its own, into row (rounded up to whole
// vectors: row has room for that). Row k lies at
// x + k dq + floor((rem + k dr) / den): the rows are independent of each
// other, so they are worked out four at a time rather than each waiting for
// the carry of the one before. With den at most 2^18 (an edge spanning no
// more rows than a mask the renderer accepts) the numerators stay below
// 2^24, as a run is at most kRun rows and rem, dr < den, and the products of
// the even den below 2^25, so the floats hold them all exactly; the
// quotient from the reciprocal is off by at most one, and put right by
// comparing products.
inline void walkRows(const TEdge& g, int32_t* row, int32_t n) {
    if (n < 16 || g.den > (1u << 18)) {
        // A few rows (the short segments of a small glyph): one at a time
        // costs less than setting up the vectors. An edge longer than any
        // the renderer accepts, from a direct caller, takes this way too.
        int32_t x = g.x;
        uint32_t rem = g.rem;
        for (int32_t k = 0; k < n; ++k) {
            row[k] = x;
            const uint32_t v = rem + g.dr;
            const bool carry = v >= g.den;
            x += g.dq + int32_t(carry);
            rem = carry ? v - g.den : v;
        }
        return;
    }
    const float den = float(g.den);
    const __m128 denV = _mm_set1_ps(den), inv = _mm_set1_ps(1.0f / den);
    const int32_t dr = int32_t(g.dr), dq = g.dq;
    __m128i num =
        _mm_setr_epi32(int32_t(g.rem), int32_t(g.rem) + dr, int32_t(g.rem) + 2 * dr, int32_t(g.rem) + 3 * dr);
    __m128i base = _mm_setr_epi32(g.x, g.x + dq, g.x + 2 * dq, g.x + 3 * dq);
    const __m128i numStep = _mm_set1_epi32(4 * dr), baseStep = _mm_set1_epi32(4 * dq);
    for (int32_t k = 0; k < n; k += 4) {
        const __m128 f = _mm_cvtepi32_ps(num);
        const __m128i q = _mm_cvttps_epi32(_mm_mul_ps(f, inv));
        const __m128 prod = _mm_mul_ps(_mm_cvtepi32_ps(q), denV);
        // -1 where q is one too many, +1 where one too few.
        const __m128i over = _mm_castps_si128(_mm_cmpgt_ps(prod, f));
        const __m128i under = _mm_castps_si128(_mm_cmple_ps(_mm_add_ps(prod, denV), f));
        const __m128i x = _mm_sub_epi32(_mm_add_epi32(_mm_add_epi32(base, q), over), under);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + k), x);
        num = _mm_add_epi32(num, numStep);
        base = _mm_add_epi32(base, baseStep);
    }
}

template <int K> void scanRows(TScanScratch& sc, TChannel& mask) {
    constexpr uint32_t full = 1u << K, low = full - 1;
    const int32_t w = mask.m_dwWidth, h = mask.m_dwHeight;
    // A run of rows spans a few mask rows: each has its sums in a ring
    // until the scan has passed it.
    const size_t stride = size_t(w) + 1, words = size_t(w) / 64 + 1;
    // The flush leaves every sum and mark it reads at zero, and a scan
    // flushes every row it counts: they are cleared afresh only when a scan
    // did not finish.
    if (!sc.clean) {
        sc.acc.assign(sc.acc.size(), 0);
        sc.marks.assign(sc.marks.size(), 0);
    }
    sc.clean = false;
    if (sc.acc.size() < stride * kRing<K>) sc.acc.resize(stride * kRing<K>, 0);
    if (sc.marks.size() < words * kRing<K>) sc.marks.resize(words * kRing<K>, 0);
    int32_t lo[kRing<K>], hi[kRing<K>];
    std::fill_n(lo, kRing<K>, INT32_MAX);
    std::fill_n(hi, kRing<K>, -1);
    // A step up at X adds step[X mod s] to its pixel's sum.
    int64_t step[full];
    int64_t stepDown[full];
    for (uint32_t j = 0; j < full; ++j) {
        step[j] = (int64_t(1) << 32) + int64_t(full - j);
        stepDown[j] = -step[j];
    }
    const auto value = [](uint32_t c) { return uint8_t(std::min<uint32_t>(255, (c * 255) >> (2 * K))); };
    // Count rows run upwards, mask rows downwards. Pixels without a count
    // stay as zeroed. The pixels of a mask row that have steps lie from
    // lo to hi.
    const auto flush = [&](int32_t py) {
        const int32_t slot = py & (kRing<K> - 1);
        if (hi[slot] < 0) return;
        int64_t* const acc = sc.acc.data() + size_t(slot) * stride;
        uint64_t* const mk = sc.marks.data() + size_t(slot) * words;
        uint8_t* m = mask.seek(0, h - 1 - py);
        uint32_t inside = 0;
        // Only the pixels with steps need a sum of their own; the runs
        // between them keep the count they start with.
        int32_t from = lo[slot]; // the first pixel not written yet
        for (int32_t word = lo[slot] >> 6; word <= hi[slot] >> 6; ++word) {
            uint64_t bits = mk[word];
            mk[word] = 0;
            while (bits) {
                const int32_t x = word * 64 + std::countr_zero(bits);
                bits &= bits - 1;
                if (inside != 0 && x > from) {
                    std::memset(m + from, value(inside), size_t(std::min(x, w) - from));
                }
                const int64_t a = acc[x];
                acc[x] = 0;
                if (x >= w) {
                    // The spare pixel ends the run before it.
                    from = w;
                    continue;
                }
                const int32_t c = int32_t(uint32_t(uint64_t(a)));
                m[x] = value(uint32_t(c) + inside);
                inside += uint32_t(uint64_t(a - c) >> 32) << K;
                from = x + 1;
            }
        }
        lo[slot] = INT32_MAX;
        hi[slot] = -1;
    };

    // Room for every edge at once, so that adding one never reallocates.
    sc.active.resize(sc.edges.size());
    TEdge* const b = sc.active.data();
    // What each active edge needs on a run of rows, grown as the table
    // does: a hostile outline may have far more edges than are ever active.
    int32_t* biasOf = nullptr;
    TEdge* saved = nullptr;
    int32_t* xs = nullptr;
    uint8_t* roles = nullptr;
    const auto room = [&](size_t n) {
        if (sc.roles.size() < n || !roles) {
            const size_t m = std::max({n, sc.roles.size(), size_t(64)});
            sc.roles.resize(m);
            sc.bias.resize(m);
            sc.saved.resize(m);
            sc.run.resize(m * kRun);
        }
        roles = sc.roles.data();
        biasOf = sc.bias.data();
        saved = sc.saved.data();
        xs = sc.run.data();
    };
    room(0);
    int32_t spare[kRun];
    TEdge* e = b; // the end of the active edges
    const TEdge* edges = sc.edges.data();
    const uint32_t* succ = sc.succ.data();
    const uint32_t* byRow = sc.byRow.data();
    const int32_t* lowest = sc.lowest.data();
    const size_t nEntering = sc.byRow.size();
    size_t next = 0;
    int32_t r = sc.lowest[byRow[0]];
    int32_t py = r >> K;          // the lowest mask row not yet written
    int32_t firstEnd = INT32_MAX; // the first row an active edge's run ends on
    bool changed = true;          // the order or the set of edges
    int32_t runCap = kLongest;    // the most rows a run may take
    // Steps g through count rows from r, keeping its place on each and
    // after them in row; within its run it moves on to the next segment.
    const auto stepEdge = [&](TEdge& g, int32_t from, int32_t count, int32_t* row) {
        // The row it hands on after, if within its run.
        int32_t handAt = g.last != g.until ? g.last - from : -1;
        int32_t t = 0;
        while (handAt >= 0 && handAt < count) {
            walkRows(g, row + t, handAt - t + 1);
            g = edges[succ[g.idx]];
            t = handAt + 1;
            handAt = g.last != g.until ? g.last - from : -1;
        }
        // Its places to the end of the run and the one after it.
        const int32_t n = count - t;
        walkRows(g, row + t, n + 1);
        const int32_t x = row[count];
        g.rem = uint32_t(g.rem + uint32_t(n) * g.dr - uint32_t(x - g.x - n * g.dq) * g.den);
        g.x = x;
    };
    for (;;) {
        if (e == b) {
            if (next == nEntering) break;
            r = std::max(r, sc.lowest[byRow[next]]); // past rows nothing crosses
        }
        for (; py < (r >> K); ++py) flush(py);
        if (next < nEntering && lowest[byRow[next]] <= r) {
            changed = true;
            for (; next < nEntering && lowest[byRow[next]] <= r; ++next) {
                *e = edges[byRow[next]];
                firstEnd = std::min(firstEnd, e->until);
                ++e;
            }
            if (sc.roles.size() < size_t(e - b)) room(2 * size_t(e - b));
        }
        if (changed) {
            sortActive(b, e);
            findRoles(b, e, roles, biasOf);
            changed = false;
        }
        // A run of rows with the same edges, up to the next that enters
        // or the first whose run of segments ends.
        const uint32_t n = uint32_t(e - b);
        const int32_t nextEnter = next < nEntering ? sc.lowest[byRow[next]] : INT32_MAX;
        const int32_t len = std::min({runCap, nextEnter - r, firstEnd + 1 - r});
        for (uint32_t i = 0; i < n; ++i) saved[i] = b[i];
        for (uint32_t i = 0; i < n; ++i) stepEdge(b[i], r, len, xs + i * kRun);
        // Rows on which an edge lies left of the one before it, or on it
        // with an earlier segment, from the second on. Which of two edges
        // has the earlier segment holds through their runs: a run is a
        // stretch of consecutive segments, and no segment is in two.
        uint64_t bad = 0;
        for (uint32_t i = 1; i < n; ++i) {
            const int32_t* p = xs + (i - 1) * kRun;
            const int32_t* q = xs + i * kRun;
            const __m128i bias = _mm_set1_epi32(biasOf[i]);
            for (int32_t t = 0; t <= len; t += 4) {
                const __m128i before =
                    _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + t)), bias);
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + t));
                bad |= uint64_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(before, x)))) << t;
            }
        }
        bad &= (uint64_t(2) << len) - 2u;
        int32_t rows = len;
        // Runs lengthen while the order holds and shorten when it breaks,
        // so that edges crossing on every row (a hostile outline) cost
        // little more than stepping row by row.
        runCap = std::min(kLongest, runCap * 2);
        if (bad) {
            changed = true;
            rows = std::countr_zero(bad);
            if (rows < len) {
                runCap = rows;
                // The order breaks inside the run: the edges go back to
                // where they are on that row.
                for (uint32_t i = 0; i < n; ++i) b[i] = saved[i];
                for (uint32_t i = 0; i < n; ++i) stepEdge(b[i], r, rows, spare);
            }
        }
        // Each edge's steps, summed while they stay in one pixel.
        const auto put = [&](int32_t row, uint32_t px, int64_t sum) {
            const int32_t slot = row >> K & (kRing<K> - 1);
            sc.acc[size_t(slot) * stride + px] += sum;
            sc.marks[size_t(slot) * words + (px >> 6)] |= uint64_t(1) << (px & 63);
            lo[slot] = std::min(lo[slot], int32_t(px));
            hi[slot] = std::max(hi[slot], int32_t(px));
        };
        const auto add = [&](const int32_t* row, uint32_t off, const int64_t* tbl) {
            uint32_t X = uint32_t(row[0]) + off;
            uint32_t px = X >> K;
            int32_t from = r;
            int64_t sum = tbl[X & low];
            for (int32_t t = 1; t < rows; ++t) {
                X = uint32_t(row[t]) + off;
                if ((X >> K) != px || ((r + t) & int32_t(low)) == 0) {
                    put(from, px, sum);
                    px = X >> K;
                    from = r + t;
                    sum = 0;
                }
                sum += tbl[X & low];
            }
            put(from, px, sum);
        };
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t role = roles[i];
            if (role & kOpens) add(xs + i * kRun, 0, step);
            if (role & kCloses) add(xs + i * kRun, 1, stepDown);
        }
        r += rows;
        if (rows == len && r - 1 == firstEnd) {
            const int32_t ended = r - 1;
            // An edge whose run of segments ends here hands its place to
            // the next segment, which starts on the next row and runs the
            // other way; the last of all leaves the table.
            TEdge* out = b;
            firstEnd = INT32_MAX;
            for (TEdge* i = b; i < e; ++i) {
                if (i->until == ended) {
                    const uint32_t nx = succ[i->idx];
                    if (nx == kNoEdge) continue;
                    *i = edges[nx];
                }
                firstEnd = std::min(firstEnd, i->until);
                *out++ = *i;
            }
            e = out;
            changed = true;
        }
    }
    for (; py <= (r - 1) >> K; ++py) flush(py);
    sc.clean = true;
}

// ---- small glyphs ----
//
// A glyph a few pixels wide has only a handful of crossings on each
// subsample row, and the ordered table above spends more on keeping order
// than on them. Here each row's crossings are bits instead, one word per 64
// subsamples, set straight from each edge's walk. Where a row's crossings
// sit on distinct subsamples and its winding never goes beyond one either
// way (every span opens on one direction and closes on the other), the
// spans are exactly the runs between alternate bits, which prefix parities
// find without any order; the counts are then the bits per pixel. Any
// other row (two crossings on one subsample, a point, a span left open,
// windings of two or more) is worked out from its crossings in order, as
// the rules have it.
// Its cost grows with the glyph's area, the table's with its edges: beyond
// about 18 pixels (a 12-point glyph) the table's runs of rows cost less.
constexpr int32_t kSmallWidth = 18;                          // the widest such glyph, in pixels
constexpr int32_t kSmallWords = (kSmallWidth * 8 + 63) / 64; // its subsample words
constexpr int32_t kSmallRows = 8192;                         // and the tallest, in subsample rows

// Bit i of the result is the parity of bits 0..i of v.
inline uint64_t prefixParity(uint64_t v) {
    v ^= v << 1;
    v ^= v << 2;
    v ^= v << 4;
    v ^= v << 8;
    v ^= v << 16;
    v ^= v << 32;
    return v;
}

// The number of set bits in each byte of v, in that byte.
inline uint64_t bytePopcounts(uint64_t v) {
    v = v - (v >> 1 & 0x5555555555555555ull);
    v = (v & 0x3333333333333333ull) + (v >> 2 & 0x3333333333333333ull);
    return (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
}

// The walk of seg, or false when it crosses no row; rows as for makeEdge.
bool makeSmallEdge(const SApproximateCurve& seg, int32_t W, int32_t H, TSmallEdge& e, uint32_t& rows) {
    const auto [x0, y0, x1, y1] = roundEnds(seg, W, H);
    const uint32_t adx = uint32_t(x1 - x0), ady = uint32_t(std::abs(y1 - y0));
    rows = ady;
    if (ady <= adx && adx == 0) {
        e = {x0, y0, 1, 1, 0, 0, 1, 0, 0, 0};
        return true;
    }
    if (ady == 0) return false;
    if (!(seg.endPoint.y < seg.startPoint.y) && !(seg.endPoint.y > seg.startPoint.y)) return false;
    e.dir = seg.endPoint.y < seg.startPoint.y ? 1 : -1;
    // Rising, the left end's row first; falling, the row below it.
    e.from = y1 > y0 ? y0 : y0 - 1;
    e.step = y1 > y0 ? 1 : -1;
    e.n = int32_t(ady);
    e.den = 2 * ady;
    const uint32_t inc = 2 * adx;
    if (ady > adx) {
        // Crossing i at x0 + floor((2 i |dx| + |dy|) / (2 |dy|)).
        e.x = x0;
        e.rem = ady;
        e.dq = 0;
        e.dr = inc;
    } else {
        // Row step j (from 1) on move ceil((2 j - 1) |dx| / (2 |dy|)), the
        // crossing one before it.
        const uint32_t num = adx + e.den - 1;
        e.x = x0 - 1 + int32_t(num / e.den);
        e.rem = num % e.den;
        e.dq = int32_t(inc / e.den);
        e.dr = inc % e.den;
    }
    return true;
}

void addOrderedSpans(std::vector<std::pair<uint64_t, int32_t>>& cr, uint32_t* extra);

// The crossings of row r in order, by the rules: sorted by x, the earlier
// segment first on one x, a point's rising crossing before its falling
// one; every subsample of each closed span adds one to its pixel in extra.
[[gnu::noinline]] void tangledRow(std::span<const TSmallEdge> edges, TScanScratch& sc, int32_t r,
                                  uint32_t* extra) {
    // Keyed by x, then segment, then which of a point's two; with the
    // direction.
    std::vector<std::pair<uint64_t, int32_t>>& cr = sc.ordered;
    cr.clear();
    for (const TSmallEdge& e : edges) {
        const int32_t k = (r - e.from) * e.step;
        if (k < 0 || k >= e.n) continue;
        // The numerator stays far below 2^32 (k below 2^13, rem and dr below
        // den, at most 2^14): a 32-bit division does.
        const int64_t x = int64_t(e.x) + int64_t(k) * e.dq + int64_t((e.rem + uint32_t(k) * e.dr) / e.den);
        const uint64_t key = (uint64_t(x) << 32 | e.idx) << 1;
        if (e.dir == 0) {
            cr.push_back({key, 1});
            cr.push_back({key | 1, -1});
        } else {
            cr.push_back({key, e.dir});
        }
    }
    addOrderedSpans(cr, extra);
}

// The spans of one row's crossings cr (keyed as tangledRow keys them), by
// the rules: every subsample of each closed span adds one to its pixel in
// extra.
void addOrderedSpans(std::vector<std::pair<uint64_t, int32_t>>& cr, uint32_t* extra) {
    std::sort(cr.begin(), cr.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int32_t sum = 0, open = 0;
    for (const auto& [key, dir] : cr) {
        const int32_t x = int32_t(key >> 33);
        if (sum == 0) {
            open = x;
            sum = dir;
            continue;
        }
        sum += dir;
        if (sum == 0)
            for (int32_t v = open; v <= x; ++v) ++extra[v >> 3];
    }
}

// The cover of one subsample row of NW words from its rising and falling
// crossings, its subsamples per pixel added to counts (and to added), and
// false when the row is not one the bits can tell.
// Spans run from each odd crossing (counting from one) to the next, both
// ends inside: the inside bits are a prefix parity. A span is sound when it
// opens on one direction and closes on the other. Adding a span's opening
// bit to its run of inside bits carries out at its close: carrying the
// rising opens marks the closes of the spans that opened rising, which must
// be exactly the falling closes. A crossing on the subsample of another
// leaves one bit for two: the row must have as many bits as it has
// crossings, none of them both ways.
template <int32_t NW, uint64_t (*Parity)(uint64_t)>
inline bool coverRow(const uint64_t* u, const uint64_t* d, int32_t crossings, uint64_t* counts,
                     uint64_t* added) {
    uint64_t inside = 0, carry = 0, wrong = 0;
    int32_t bits = 0;
    for (int32_t k = 0; k < NW; ++k) {
        bits += std::popcount(u[k]) + std::popcount(d[k]);
        wrong |= u[k] & d[k];
        const uint64_t c = u[k] | d[k];
        const uint64_t p = Parity(c) ^ inside;
        inside = uint64_t(int64_t(p) >> 63);
        const uint64_t closes = c & ~p;
        // p + (u & p) + carry, with the carry out of it.
        const uint64_t lifted = p + (u[k] & p);
        const uint64_t sum = lifted + carry;
        carry = uint64_t(lifted < p) | uint64_t(sum < lifted);
        wrong |= (sum ^ d[k]) & closes;
        added[k] = bytePopcounts(p | c);
        counts[k] += added[k];
    }
    return (inside | wrong) == 0 && bits == crossings;
}

// Gives the small-glyph rows room for H subsample rows NW words wide; what
// grows is zero, as the rows are between glyphs.
inline void growSmallRows(TScanScratch& sc, int32_t H, int32_t NW) {
    const size_t cells = size_t(H) * size_t(NW);
    if (sc.ups.size() < cells) {
        sc.ups.resize(cells, 0);
        sc.downs.resize(cells, 0);
    }
    if (sc.tangled.size() < size_t(H)) sc.tangled.resize(size_t(H), 0);
    if (sc.crossings.size() < size_t(H) + 1) sc.crossings.resize(size_t(H) + 1, 0);
    if (sc.touched.size() < size_t(H / 8)) sc.touched.resize(size_t(H / 8), 0);
}

// Fills a glyph at eight subsamples NW words wide from its walks in
// sc.small.
template <int32_t NW, uint64_t (*Parity)(uint64_t)> void scanSmallWith(TScanScratch& sc, TChannel& mask) {
    const int32_t w = mask.m_dwWidth, h = mask.m_dwHeight;
    const int32_t H = h * 8;
    growSmallRows(sc, H, NW);
    uint64_t* const ups = sc.ups.data();
    uint64_t* const downs = sc.downs.data();
    uint8_t* const tangled = sc.tangled.data();
    // Each row's number of crossings, kept as its change from the row below.
    int32_t* const change = sc.crossings.data();
    int32_t rLo = INT32_MAX, rHi = -1;
    for (const TSmallEdge& e : sc.small) {
        const int32_t lo = e.step > 0 ? e.from : e.from - e.n + 1;
        const int32_t hi = lo + e.n - 1;
        rLo = std::min(rLo, lo);
        rHi = std::max(rHi, hi);
        if (e.dir == 0) {
            tangled[lo] = 1;
            continue;
        }
        ++change[lo];
        --change[hi + 1];
        uint64_t* row = (e.dir > 0 ? ups : downs) + ptrdiff_t(e.from) * NW;
        const ptrdiff_t step = ptrdiff_t(e.step) * NW;
        int32_t x = e.x;
        uint32_t rem = e.rem;
        for (int32_t i = 0; i < e.n; ++i) {
            row[uint32_t(x) >> 6] |= uint64_t(1) << (x & 63);
            row += step;
            const uint32_t v = rem + e.dr;
            const bool carry = v >= e.den;
            x += e.dq + int32_t(carry);
            rem = carry ? v - e.den : v;
        }
    }
    if (rHi < 0) return;
    uint32_t extra[NW * 8];
    int32_t crossings = 0;
    // min(255, count * 255 / 64), the count at most 64 without a tangled row.
    static constexpr auto kValue = [] {
        std::array<uint8_t, 65> v{};
        for (uint32_t c = 0; c <= 64; ++c) v[c] = uint8_t(std::min<uint32_t>(255, (c * 255) >> 6));
        return v;
    }();
    for (int32_t py = rLo >> 3; py <= rHi >> 3; ++py) {
        uint64_t counts[NW] = {};
        bool anyExtra = false;
        for (int32_t r = py * 8; r < py * 8 + 8 && r < H; ++r) {
            uint64_t* const u = ups + size_t(r) * size_t(NW);
            uint64_t* const d = downs + size_t(r) * size_t(NW);
            uint64_t added[NW];
            crossings += change[r];
            change[r] = 0;
            if (!coverRow<NW, Parity>(u, d, crossings, counts, added) || tangled[r]) [[unlikely]] {
                for (int32_t k = 0; k < NW; ++k) counts[k] -= added[k];
                if (!anyExtra) std::fill_n(extra, NW * 8, 0u);
                anyExtra = true;
                tangledRow(sc.small, sc, r, extra);
            }
            tangled[r] = 0;
            for (int32_t k = 0; k < NW; ++k) u[k] = d[k] = 0;
        }
        uint8_t* const m = mask.seek(0, h - 1 - py);
        if (!anyExtra) [[likely]] {
            // Pixels without a count keep what they hold.
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t c = uint32_t(counts[x >> 3] >> ((x & 7) * 8) & 0xFF);
                m[x] = uint8_t(kValue[c] | (c == 0 ? m[x] : 0));
            }
        } else {
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t c = uint32_t(counts[x >> 3] >> ((x & 7) * 8) & 0xFF) + extra[x];
                if (c != 0) m[x] = uint8_t(std::min<uint32_t>(255, (c * 255) >> 6));
            }
        }
    }
    change[rHi + 1] = 0;
}

template <uint64_t (*Parity)(uint64_t)> inline void scanSmallBy(TScanScratch& sc, TChannel& mask) {
    switch ((mask.m_dwWidth * 8 + 63) / 64) {
    case 1:
        return scanSmallWith<1, Parity>(sc, mask);
    case 2:
        return scanSmallWith<2, Parity>(sc, mask);
    default:
        static_assert(kSmallWords == 3);
        return scanSmallWith<3, Parity>(sc, mask);
    }
}

// The ordered table's edges from the segments, and its scan.
bool fillTable(std::span<const SApproximateCurve> segs, int32_t k, int32_t W, int32_t H, TScanScratch& sc,
               TChannel& mask) {
    sc.edges.clear();
    sc.lowest.clear();
    // A segment crosses at most one row more than it spans; a stored outline
    // whose crossings would not fit in memory is refused before the scan.
    uint64_t expected = 0;
    for (const SApproximateCurve& seg : segs) {
        TEdge e;
        int32_t lo;
        uint32_t rows;
        const bool crosses = makeEdge(seg, W, H, e, lo, rows);
        expected += uint64_t(rows) + 2;
        if (!crosses) continue;
        e.idx = uint32_t(sc.edges.size());
        sc.edges.push_back(e);
        sc.lowest.push_back(lo);
    }
    if (expected > kMaxCrossings) return false;
    if (sc.edges.empty()) return true;

    // An outline's consecutive segments mostly run on from each other: where
    // one starts on the row after the other's last, it takes the other's
    // place in the table when that ends, instead of leaving and entering
    // again. The table is kept in the same order either way.
    const size_t nEdges = sc.edges.size();
    sc.succ.assign(nEdges, kNoEdge);
    uint32_t* succ = sc.succ.data();
    const int32_t* lowest = sc.lowest.data();
    const TEdge* edges = sc.edges.data();
    // Whether an edge takes another's place, so does not enter by its row.
    // Marked in its lowest row, which no entering edge then uses.
    constexpr int32_t kChained = -1;
    for (size_t i = 1; i < nEdges; ++i) {
        const size_t a = i - 1;
        if (lowest[i] == edges[a].last + 1 && succ[a] == kNoEdge && lowest[i] != kChained) {
            succ[a] = uint32_t(i);
            sc.lowest[i] = kChained;
        } else if (lowest[a] == edges[i].last + 1 && succ[i] == kNoEdge && lowest[a] != kChained) {
            succ[i] = uint32_t(a);
            sc.lowest[a] = kChained;
        }
    }

    // Where each edge's run of segments in one direction ends. A run goes
    // up the list (i hands on to i + 1) or down it, never both ways.
    TEdge* const all = sc.edges.data();
    for (size_t i = nEdges; i-- > 0;) {
        const uint32_t nx = succ[i];
        all[i].until =
            nx != kNoEdge && nx == i + 1 && all[nx].dir == all[i].dir ? all[nx].until : all[i].last;
    }
    for (size_t i = 0; i < nEdges; ++i) {
        const uint32_t nx = succ[i];
        if (nx != kNoEdge && size_t(nx) + 1 == i && all[nx].dir == all[i].dir) all[i].until = all[nx].until;
    }

    // The entering edges by their lowest row, each row's in segment order.
    // Chained edges leave few of them: sorting those costs less than a
    // table over every row.
    sc.byRow.clear();
    for (size_t i = 0; i < nEdges; ++i)
        if (lowest[i] != kChained) sc.byRow.push_back(uint32_t(i));
    std::sort(sc.byRow.begin(), sc.byRow.end(), [lowest](uint32_t a, uint32_t b) {
        return lowest[a] < lowest[b] || (lowest[a] == lowest[b] && a < b);
    });

    if (k == 3)
        scanRows<3>(sc, mask);
    else
        scanRows<2>(sc, mask);
    return true;
}
// fillGlyphSegments on the plain path.
bool fill(const std::vector<SApproximateCurve>& segs, int32_t s, TChannel& mask) {
    const int32_t w = mask.m_dwWidth, h = mask.m_dwHeight;
    if (w <= 0 || h <= 0 || segs.empty()) return true;
    const int32_t k = s == 8 ? 3 : 2;
    const int32_t W = w * s, H = h * s;
    TScanScratch sc;
    if (k == 3 && w <= kSmallWidth && H <= kSmallRows) {
        uint64_t expected = 0;
        for (const SApproximateCurve& seg : segs) {
            TSmallEdge e;
            uint32_t rows;
            const bool crosses = makeSmallEdge(seg, W, H, e, rows);
            expected += uint64_t(rows) + 2;
            if (!crosses) continue;
            e.idx = uint32_t(sc.small.size());
            sc.small.push_back(e);
        }
        if (expected > kMaxCrossings) return false;
        scanSmallBy<prefixParity>(sc, mask);
        return true;
    }
    return fillTable(segs, k, W, H, sc, mask);
}

} // namespace frozen

namespace {

// The instruction sets a fill may use, held for a scope: the AVX-512 rows,
// the AVX2 rows and the AVX2 table, or none of them (the plain scan), with
// carry-less products or (PlainShifts) without. A processor without a set
// falls back to the next one down, which must give the same bytes anyway.
enum class Path { Avx512, Avx2Rows, Avx2Table, Plain, PlainShifts };

struct HeldPath {
    bool lanes, wideLanes, wideScan, carryless;
    explicit HeldPath(Path p)
        : lanes(setGlyphFillRowLanes(p == Path::Avx512)),
          wideLanes(setGlyphFillWideLanes(p == Path::Avx512 || p == Path::Avx2Rows)),
          wideScan(setGlyphFillWideScan(p != Path::Plain && p != Path::PlainShifts)),
          carryless(setGlyphFillCarrylessParity(p != Path::PlainShifts)) {}
    ~HeldPath() {
        setGlyphFillRowLanes(lanes);
        setGlyphFillWideLanes(wideLanes);
        setGlyphFillWideScan(wideScan);
        setGlyphFillCarrylessParity(carryless);
    }
    HeldPath(const HeldPath&) = delete;
    HeldPath& operator=(const HeldPath&) = delete;
};

const char* nameOf(Path p) {
    switch (p) {
    case Path::Avx512:
        return "AVX-512 rows";
    case Path::Avx2Rows:
        return "AVX2 rows";
    case Path::Avx2Table:
        return "AVX2 table";
    case Path::Plain:
        return "plain";
    default:
        return "plain, parities by shifts";
    }
}

struct Filled {
    bool ok;
    std::vector<uint8_t> bytes;
};

Filled fillOn(Path p, const std::vector<SApproximateCurve>& segs, int s, sSize size, uint8_t before) {
    const HeldPath held(p);
    TChannel m;
    if (!m.Resize(size.x, size.y)) return {false, {}};
    m.PixelFill(before);
    const bool ok = fillGlyphSegments(segs, s, m);
    return {ok, bytesOf(m)};
}

// Every path against the frozen plain scan on the same segments: the
// answer and every byte.
void expectEveryPathAsPlain(const std::vector<SApproximateCurve>& segs, int s, sSize size,
                            uint8_t before = 0) {
    Filled plain{false, {}};
    {
        TChannel m;
        if (m.Resize(size.x, size.y)) {
            m.PixelFill(before);
            plain = {frozen::fill(segs, s, m), bytesOf(m)};
        }
    }
    for (const Path p : {Path::Avx512, Path::Avx2Rows, Path::Avx2Table, Path::Plain, Path::PlainShifts}) {
        SCOPED_TRACE(nameOf(p));
        const Filled got = fillOn(p, segs, s, size, before);
        EXPECT_EQ(got.ok, plain.ok);
        EXPECT_EQ(got.bytes, plain.bytes);
    }
}

std::vector<SApproximateCurve> shifted(std::vector<SApproximateCurve> segs, float dx, float dy) {
    for (SApproximateCurve& c : segs) {
        c.startPoint.x += dx;
        c.endPoint.x += dx;
        c.startPoint.y += dy;
        c.endPoint.y += dy;
    }
    return segs;
}

// Real glyphs, from ones of many contours to plain strokes, at sizes from a
// few pixels to 200 points (where eight subsamples end), each placed at
// sub-pixel and sub-subsample offsets (some pushing it partly off the
// mask), give on every path the plain scan's bytes.
TEST(GlyphMask, EveryPathGivesThePlainBytesOnRealGlyphs) {
    const struct {
        char16_t code;
        const char* face;
    } glyphs[] = {{u'@', "DejaVu Sans"},  {u'g', "DejaVu Sans"},  {u'%', "DejaVu Sans"},
                  {u'B', "DejaVu Serif"}, {u'8', "DejaVu Serif"}, {u'W', "DejaVu Sans"},
                  {u'i', "DejaVu Sans"},  {u'漢', "IPAMincho"},   {u'鬱', "IPAGothic"},
                  {u'あ', "IPAGothic"}};
    static constexpr int kPoints[] = {5, 8, 11, 12, 14, 18, 24, 36, 48, 60, 64, 72, 96, 150, 200};
    static constexpr float kOffsets[][2] = {
        {0, 0}, {0.5f, 0.5f}, {3.25f, -2.75f}, {-4.5f, 7.125f}, {11.0f, 0.375f}};
    int tried = 0;
    for (const auto& g : glyphs)
        for (const int points : kPoints) {
            TFontList list;
            list.add(glyphChar(g.code, g.face, points));
            if (!renderGlyphRange(list, 0, 0, false)) continue;
            const TEditTextData& c = *list.getTextData(0);
            if (!c.FMask || c.outLine.empty()) continue;
            const sSize size{c.FMask->m_dwWidth, c.FMask->m_dwHeight};
            for (const auto& o : kOffsets) {
                SCOPED_TRACE(testing::Message()
                             << "U+" << std::hex << int(g.code) << std::dec << " at " << points << " pt, "
                             << size.x << " x " << size.y << ", offset " << o[0] << ", " << o[1]);
                expectEveryPathAsPlain(shifted(c.outLine, o[0], o[1]), glyphSupersample(points), size);
                ++tried;
            }
        }
    // The fonts are part of the test environment: a missing one must not
    // pass unnoticed.
    EXPECT_GE(tried, int(std::size(glyphs) * std::size(kPoints) * std::size(kOffsets)) * 9 / 10);
}

// Outlines no font gives but a stored drawing may hold: none at all, shapes
// of no area (a stroke traced there and back, single points, flat lines), a
// glyph wholly or partly off the mask either side, many small contours
// (overlapping and nested, wound either way), and too many crossings to
// fill. Every path gives the plain one's answer and bytes, on masks
// either side of the widths where the paths change.
TEST(GlyphMask, EveryPathGivesThePlainBytesOnDegenerateOutlines) {
    Lcg next{60606u};
    const auto at = [&](float hi) { return float(next() % 100000u) / 100000.0f * hi; };
    static constexpr int kWidths[] = {1, 3, 8, 9, 17, 18, 19, 24, 25, 40, 63, 64, 65, 100, 320, 321};
    for (const int w : kWidths)
        for (const int h : {1, 6, 31}) {
            const float W = float(w * 8), H = float(h * 8);
            std::vector<std::pair<const char*, std::vector<SApproximateCurve>>> cases;
            cases.push_back({"empty", {}});
            {
                std::vector<SApproximateCurve> v;
                for (int i = 0; i < 12; ++i) {
                    const sFPos a{at(W), at(H)}, b{at(W), at(H)};
                    v.push_back({a, b});
                    v.push_back({b, a});
                }
                cases.push_back({"there and back", v});
            }
            {
                std::vector<SApproximateCurve> v;
                for (int i = 0; i < 12; ++i) {
                    const sFPos a{at(W), at(H)};
                    v.push_back({a, a});
                }
                for (int i = 0; i < 6; ++i) {
                    const float y = at(H);
                    v.push_back({{at(W), y}, {at(W), y}});
                }
                cases.push_back({"points and flat lines", v});
            }
            {
                std::vector<SApproximateCurve> v;
                for (int i = 0; i < 80; ++i) {
                    const float x = at(W), y = at(H), side = 1.0f + at(24.0f);
                    for (const SApproximateCurve& c : shifted(square(side, next() % 2 == 0), x, y))
                        v.push_back(c);
                }
                cases.push_back({"many small squares", v});
                cases.push_back({"off the mask right", shifted(v, W + 5.0f, 0)});
                cases.push_back({"off the mask below", shifted(v, 0, -H - 5.0f)});
                cases.push_back({"partly off left and above", shifted(v, -W / 2, H / 2)});
            }
            cases.push_back({"a soup", edgeSoup(next, w * 8, h * 8)});
            for (const auto& [name, segs] : cases) {
                SCOPED_TRACE(testing::Message() << name << ", " << w << " x " << h);
                expectEveryPathAsPlain(segs, 8, {w, h});
            }
        }
    for (const int w : {4, 40, 64}) {
        SCOPED_TRACE(testing::Message() << "too many crossings, " << w << " wide");
        const int h = 1024;
        const std::vector<SApproximateCurve> segs(4200,
                                                  SApproximateCurve{{1.0f, 0.0f}, {1.0f, float(h * 8 - 1)}});
        expectEveryPathAsPlain(segs, 8, {w, h}, 9);
        EXPECT_FALSE(fillOn(Path::Avx2Rows, segs, 8, {w, h}, 9).ok);
    }
}

} // namespace
