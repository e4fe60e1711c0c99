// Glyph masks: their geometry, the supersampling step, and the coverage of
// real glyphs checked against a naive count over the same segments: every
// subsample of every closed span marked one by one in a full grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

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
TEditTextData glyphChar(char16_t code, const char* face, int32_t points, bool vert = false) {
    TEditTextData c;
    c.FCharacter = code;
    c.FFontData.faceName = face;
    c.FFontData.charSet = CHARSET_DEFAULT;
    c.FFontData.size = points;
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

namespace {

// The instruction sets a fill may use, held for a scope: the AVX-512 rows,
// the AVX2 rows and the AVX2 table, or none of them (the plain scan, the
// reference). A processor without a set falls back to the next one down,
// which must give the same bytes anyway.
enum class Path { Avx512, Avx2Rows, Avx2Table, Plain };

struct HeldPath {
    bool lanes, wideLanes, wideScan;
    explicit HeldPath(Path p)
        : lanes(setGlyphFillRowLanes(p == Path::Avx512)),
          wideLanes(setGlyphFillWideLanes(p == Path::Avx512 || p == Path::Avx2Rows)),
          wideScan(setGlyphFillWideScan(p != Path::Plain)) {}
    ~HeldPath() {
        setGlyphFillRowLanes(lanes);
        setGlyphFillWideLanes(wideLanes);
        setGlyphFillWideScan(wideScan);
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
    default:
        return "plain";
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

// Every path against the plain one on the same segments: the answer and
// every byte.
void expectEveryPathAsPlain(const std::vector<SApproximateCurve>& segs, int s, sSize size,
                            uint8_t before = 0) {
    const Filled plain = fillOn(Path::Plain, segs, s, size, before);
    for (const Path p : {Path::Avx512, Path::Avx2Rows, Path::Avx2Table}) {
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
