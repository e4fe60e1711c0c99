// The routines that have fast forms (the small fixed kernels, the Gaussian
// at small sigma, the channel tables) held to the bytes they gave before
// those forms existed: a picture with transparent holes, hard edges and
// several colours, with and without a graded selection, locked and
// unlocked, at one and at eight threads and in every vector form. Every
// result is first checked pixel by pixel against a naive computation
// written here; the hash of all of them together must stay the one that
// computation was reviewed against.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filters/blurFilters.h"
#include "filters/filterSimd.h"
#include "filters/fltColorFilters.h"
#include "fltTestSupport.h"
#include "image/pixelOps.h"
#include "image/pixelThreads.h"
#include "image/strokePut.h"

namespace {

constexpr int32_t kW = 101, kH = 75;

using Image = std::vector<uint32_t>;

sBGRA at(const Image& img, int32_t x, int32_t y) {
    return sBGRA{.all = img[size_t(std::clamp(y, 0, kH - 1)) * kW + size_t(std::clamp(x, 0, kW - 1))]};
}

// Flat colour fields meeting at hard edges, a band of seeded noise, a
// transparent hole, single transparent and nearly transparent pixels.
void paint(FltDocument& doc) {
    CBlockVMTC& img = *doc.layer().imageTC;
    uint32_t seed = 77u;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint32_t c = x < 33 ? 0xFFD02010u : x < 60 ? (y < 40 ? 0xFF10E040u : 0xC02040F0u) : 0xFFFFFFFFu;
            if (y >= 50 && y < 62) c = seed; // noise, any alpha
            if (x >= 40 && x < 52 && y >= 20 && y < 31) c = 0x00000000u;
            if (x >= 70 && x < 75 && y >= 5 && y < 9) c = 0x00FF00FFu; // hidden colour
            if ((x * 13 + y * 7) % 29 == 0) c &= 0x00FFFFFFu;
            if ((x * 5 + y * 11) % 31 == 0) c = (c & 0x00FFFFFFu) | 0x01000000u;
            img.setPixel(x, y, c);
        }
    doc.P->RefreshFlow(*doc.flow(), 0, false);
}

struct SPictureSetup {
    bool graded, locked;
};

// The picture bound to a document; the graded selection leaves a border out
// and runs its weights through 0..255.
struct Picture {
    FltDocument doc{kW, kH};
    bool graded;
    explicit Picture(const SPictureSetup& s) : graded(s.graded) {
        paint(doc);
        if (s.graded) {
            doc.select({6, 4, 88, 66}, 255);
            CMaskData* mask = doc.P->getActiveMaskData();
            for (int32_t y = 4; y < 70; ++y)
                for (int32_t x = 6; x < 94; ++x) mask->maskTC->setPixel(x, y, uint8_t((x * 9 + y * 5) & 255));
        }
        doc.layer().setMaskProtected(s.locked);
    }
    uint32_t weight(int32_t x, int32_t y) const {
        return graded ? uint32_t(std::max(doc.P->getActiveMaskData()->getMaskValue(x, y), 0)) : 255u;
    }
};

// ---- the naive computations ----

using PutFn = void (*)(sBGRA*, uint32_t, uint32_t);

// Each pixel of the selection gets colour(x, y), put by the layer's put.
Image naivePut(const Image& src, const Picture& pic, bool locked,
               const std::function<bool(int32_t, int32_t, uint32_t&)>& colour) {
    const PutFn put = locked ? pixelPutAlpha : putPixelMixAlpha;
    Image out = src;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const uint32_t m = pic.weight(x, y);
            uint32_t c;
            if (m && colour(x, y, c)) put(reinterpret_cast<sBGRA*>(&out[size_t(y) * kW + x]), c, m);
        }
    return out;
}

// The alpha-weighted normalised kernel of side n, edges repeated; where the
// alpha-weighted sum is 0 the pixel's own colour.
uint32_t alphaKernel(const Image& img, int32_t x, int32_t y, const std::vector<int32_t>& w) {
    const int32_t n = int32_t(std::lround(std::sqrt(double(w.size())))), r = n / 2;
    int64_t s[3] = {0, 0, 0}, sa = 0, sw = 0;
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
            const int64_t k = w[size_t(j * n + i)];
            const sBGRA c = at(img, x + i - r, y + j - r);
            s[0] += c.B * c.A * k, s[1] += c.G * c.A * k, s[2] += c.R * c.A * k;
            sa += c.A * k, sw += k;
        }
    if (sa == 0 || sw == 0) return at(img, x, y).all;
    const auto cl = [](int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); };
    return sBGRA{.B = cl(s[0] / sa), .G = cl(s[1] / sa), .R = cl(s[2] / sa), .A = cl(sa / sw)}.all;
}

// The separable Gaussian, gathered: horizontal results over the whole image
// (taps outside it count nothing), then vertical ones from those; a pixel
// whose taps hold no alpha is left alone.
Image naiveGauss(const Image& src, const Picture& pic, bool locked, float sigma) {
    const int32_t r = int32_t(std::trunc(sigma * 3.0 + 0.5));
    std::vector<uint64_t> k;
    for (int32_t i = -r; i <= r; ++i)
        k.push_back(
            uint64_t(std::trunc(double(float(std::exp(-double(i * i) / (2.0 * sigma * sigma)))) * 2048)));
    const auto pass = [&](const Image& in, int32_t x, int32_t y, int32_t dx, int32_t dy, uint32_t& out) {
        uint64_t b = 0, g = 0, rr = 0, a = 0, w = 0;
        for (int32_t i = -r; i <= r; ++i) {
            const int32_t sx = x + i * dx, sy = y + i * dy;
            if (sx < 0 || sy < 0 || sx >= kW || sy >= kH) continue;
            const sBGRA c{.all = in[size_t(sy) * kW + sx]};
            const uint64_t q = c.A * k[size_t(i + r)];
            b += c.B * q, g += c.G * q, rr += c.R * q, a += q, w += k[size_t(i + r)];
        }
        if (a == 0) return false;
        out = sBGRA{.B = uint8_t(b / a), .G = uint8_t(g / a), .R = uint8_t(rr / a), .A = uint8_t(a / w)}.all;
        return true;
    };
    Image mid(src.size(), 0);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            uint32_t c;
            if (pass(src, x, y, 1, 0, c)) mid[size_t(y) * kW + x] = c;
        }
    return naivePut(src, pic, locked,
                    [&](int32_t x, int32_t y, uint32_t& c) { return pass(mid, x, y, 0, 1, c); });
}

// ---- the cases ----

struct GoldenCase {
    std::string name;
    fptrFilter4 routine;
    std::vector<uint8_t> record;
    std::function<Image(const Image&, const Picture&, bool)> naive;
    uint64_t golden;
};

std::vector<uint8_t> bytesOf(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

GoldenCase kernelCase(const char* name, fptrFilter4 routine, std::vector<int32_t> w, uint64_t golden,
                      std::vector<uint8_t> record = {}) {
    return {name, routine, std::move(record),
            [w](const Image& src, const Picture& pic, bool locked) {
                return naivePut(src, pic, locked, [&](int32_t x, int32_t y, uint32_t& c) {
                    c = alphaKernel(src, x, y, w);
                    return true;
                });
            },
            golden};
}

std::vector<GoldenCase> goldenCases() {
    std::vector<GoldenCase> v;
    v.push_back(kernelCase("blur old", fltBlurOld4, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 0x8c370f53eb8a1cd2ull));
    v.push_back(kernelCase("blur", fltBlur4, {0, 1, 0, 1, 4, 1, 0, 1, 0}, 0xd4b2008ae679d64bull));
    v.push_back(kernelCase("blur more", fltBlurMore4, {1, 2, 1, 2, 2, 2, 1, 2, 1}, 0x2d15f055c0b12ea0ull));
    v.push_back(
        kernelCase("blur more old", fltBlurMoreOld4, std::vector<int32_t>(25, 1), 0x17a1b92de1d96886ull));
    v.push_back(kernelCase("sharpen", fltSharpen4, {0, -1, 0, -1, 8, -1, 0, -1, 0}, 0xae37d8bfaa4720c0ull));
    v.push_back(kernelCase("sharpen more", fltSharpenMore4, {-1, -1, -1, -1, 12, -1, -1, -1, -1},
                           0x436f4f5785ab9a76ull));
    const float amount = 0.55f;
    const int32_t k = sharpenCustomWeight(amount);
    uint8_t rec2[kFltObj2Size] = {};
    std::memcpy(rec2, &amount, 4);
    v.push_back(kernelCase("custom sharpen", fltSharpenCustom4, {0, -k, 0, -k, 999, -k, 0, -k, 0},
                           0x55d5e4146db7deafull, bytesOf(rec2, sizeof rec2)));
    v.push_back({"find edges",
                 fltFindEdges4,
                 {},
                 [](const Image& src, const Picture& pic, bool) {
                     // Weighted absolute differences to the eight
                     // neighbours (edges repeated), alpha kept, put with
                     // the colour-only put whatever the lock.
                     static constexpr int32_t wt[3][3] = {{2, 3, 2}, {3, 0, 3}, {2, 3, 2}};
                     Image out = src;
                     for (int32_t y = 0; y < kH; ++y)
                         for (int32_t x = 0; x < kW; ++x) {
                             const uint32_t m = pic.weight(x, y);
                             if (!m) continue;
                             const sBGRA c = at(src, x, y);
                             int32_t sb = 0, sg = 0, sr = 0;
                             for (int32_t j = -1; j <= 1; ++j)
                                 for (int32_t i = -1; i <= 1; ++i) {
                                     const sBGRA n = at(src, x + i, y + j);
                                     sb += wt[j + 1][i + 1] * std::abs(c.B - n.B);
                                     sg += wt[j + 1][i + 1] * std::abs(c.G - n.G);
                                     sr += wt[j + 1][i + 1] * std::abs(c.R - n.R);
                                 }
                             const auto e = [](int32_t v) { return uint8_t(std::max(255 - v / 5, 0)); };
                             pixelPutAlpha(reinterpret_cast<sBGRA*>(&out[size_t(y) * kW + x]),
                                           sBGRA{.B = e(sb), .G = e(sg), .R = e(sr), .A = c.A}.all, m);
                         }
                     return out;
                 },
                 0x23d3e9fdedbe007dull});
    for (const float sigma : {1.0f, 0.6f}) {
        uint8_t g[kFltObj2Size] = {};
        std::memcpy(g, &sigma, 4);
        v.push_back({"gauss " + std::to_string(sigma), fltGaussianBlur4, bytesOf(g, sizeof g),
                     [sigma](const Image& src, const Picture& pic, bool locked) {
                         return naiveGauss(src, pic, locked, sigma);
                     },
                     sigma == 1.0f ? 0x419c539310c780eaull : 0x37145664f2e4f239ull});
    }
    const uint8_t levels[kFltObj6Size] = {12, 0,  20, 0, 80,  120, 100, 100, 240, 255, 230, 250,
                                          0,  10, 0,  0, 255, 245, 255, 255, 0,   0,   0,   0};
    v.push_back({"levels", fltLevels4, bytesOf(levels, sizeof levels),
                 [levels](const Image& src, const Picture& pic, bool) {
                     sBGRA t[256];
                     buildLevelsTable(t, levels);
                     Image out = src;
                     for (size_t i = 0; i < out.size(); ++i) {
                         const int32_t x = int32_t(i % kW), y = int32_t(i / kW);
                         const uint32_t m = pic.weight(x, y);
                         sBGRA* d = reinterpret_cast<sBGRA*>(&out[i]);
                         const sBGRA c{.B = t[d->B].B, .G = t[d->G].G, .R = t[d->R].R, .A = d->A};
                         if (m) pixelPutAlpha(d, c.all, m);
                     }
                     return out;
                 },
                 0xc75f8fa1f5596371ull});
    return v;
}

uint64_t fnv(uint64_t h, const Image& img) {
    for (const uint32_t p : img)
        for (int i = 0; i < 4; ++i) h = (h ^ ((p >> (8 * i)) & 0xFF)) * 0x100000001b3ull;
    return h;
}

TEST(FltFastPathsGolden, everyFormAndThreadCountGivesTheReviewedBytes) {
    ScopedUiServices ui;
    const SPictureSetup setups[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const GoldenCase& c : goldenCases()) {
        SCOPED_TRACE(c.name);
        uint64_t first = 0;
        for (const EFilterSimd form : {EFilterSimd::Plain, EFilterSimd::Avx2, EFilterSimd::Avx512})
            for (const int32_t threads : {1, 8}) {
                const CFilterSimdLimit limit(form);
                const CPixelThreadsScope scope(threads);
                uint64_t h = 0xcbf29ce484222325ull;
                for (const SPictureSetup& s : setups) {
                    Picture pic(s);
                    const Image before = pixelsOf(*pic.doc.layer().imageTC);
                    CFlt4Core core(&pic.doc.win, pic.doc.flow(), 0, c.routine);
                    ASSERT_TRUE(core.CheckParams());
                    ASSERT_TRUE(
                        core.Filter(c.record.empty() ? nullptr : c.record.data(), int32_t(c.record.size())));
                    const Image got = pixelsOf(*pic.doc.layer().imageTC);
                    if (first == 0) {
                        const Image want = c.naive(before, pic, s.locked);
                        for (size_t i = 0; i < got.size(); ++i)
                            ASSERT_EQ(got[i], want[i])
                                << std::hex << "at " << std::dec << i % kW << "," << i / kW << " graded "
                                << s.graded << " locked " << s.locked;
                    }
                    h = fnv(h, got);
                }
                if (first == 0) first = h;
                EXPECT_EQ(h, first) << "form " << int(form) << ", " << threads << " threads";
                EXPECT_EQ(h, c.golden) << std::hex << "0x" << h;
            }
    }
}

// Asked for a part that starts and ends inside tiles, the routines that
// read only the unfiltered copy give there what they give over the whole
// layer, and leave the rest alone.
TEST(FltFastPathsGolden, aPartOfTheLayerGetsTheWholeRunsBytesThere) {
    ScopedUiServices ui;
    const sRect part{13, 7, 78, 50};
    for (const GoldenCase& c : goldenCases()) {
        if (c.routine == fltGaussianBlur4) continue; // its sums stop at the part's reach
        SCOPED_TRACE(c.name);
        for (const EFilterSimd form : {EFilterSimd::Plain, EFilterSimd::Avx2})
            for (const int32_t threads : {1, 8})
                for (const bool locked : {false, true}) {
                    const CFilterSimdLimit limit(form);
                    const CPixelThreadsScope scope(threads);
                    const void* rec = c.record.empty() ? nullptr : c.record.data();
                    Picture whole({false, locked}), cut({false, locked});
                    const Image before = pixelsOf(*cut.doc.layer().imageTC);
                    CFlt4Core a(&whole.doc.win, whole.doc.flow(), 0, c.routine);
                    CFlt4Core b(&cut.doc.win, cut.doc.flow(), 0, c.routine);
                    ASSERT_TRUE(a.Filter(rec, int32_t(c.record.size())));
                    ASSERT_TRUE(b.Filter(rec, int32_t(c.record.size()), &part));
                    const Image all = pixelsOf(*whole.doc.layer().imageTC),
                                got = pixelsOf(*cut.doc.layer().imageTC);
                    for (int32_t y = 0; y < kH; ++y)
                        for (int32_t x = 0; x < kW; ++x) {
                            const bool inside = x >= part.x0 && x < part.x1 && y >= part.y0 && y < part.y1;
                            const size_t i = size_t(y) * kW + x;
                            ASSERT_EQ(got[i], inside ? all[i] : before[i])
                                << x << "," << y << " form " << int(form) << " threads " << threads;
                        }
                }
    }
}

// Runs the alpha-weighted kernel k (square, edges repeated) over the whole
// w x h layer of doc and holds every pixel to the naive kernel, put by the
// layer's put under doc's selection; the layer's pixels after.
Image kernelAgainstNaive(FltDocument& doc, int32_t w, int32_t h, const std::vector<int32_t>& k, bool locked) {
    CBlockVMTC& img = *doc.layer().imageTC;
    CFlt4Core core(&doc.win, doc.flow(), 0, restoreFromFlow);
    sFlt4Params p;
    if (!makeFlt4Params(p, core)) {
        ADD_FAILURE() << "no filter parameters";
        return {};
    }
    p.layerPrt = locked;
    const int32_t n = int32_t(std::lround(std::sqrt(double(k.size())))), r = n / 2;
    const Image before = pixelsOf(img);
    EXPECT_TRUE(applyKernelAlpha(&p, k.data(), sBox{-r, -r, n, n}, 0));
    const Image got = pixelsOf(img);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            sBGRA want{.all = before[size_t(y) * w + x]};
            const uint32_t m = p.fnEffectMask(p.maskData, &p.layerPos, x, y);
            if (m) {
                int64_t sc[3] = {0, 0, 0}, sa = 0, sw = 0;
                for (int32_t j = 0; j < n; ++j)
                    for (int32_t i = 0; i < n; ++i) {
                        const int64_t kk = k[size_t(j * n + i)];
                        const sBGRA c{.all = before[size_t(std::clamp(y + j - r, 0, h - 1)) * w +
                                                    size_t(std::clamp(x + i - r, 0, w - 1))]};
                        sc[0] += c.B * c.A * kk, sc[1] += c.G * c.A * kk, sc[2] += c.R * c.A * kk;
                        sa += c.A * kk, sw += kk;
                    }
                uint32_t col = before[size_t(y) * w + x];
                if (sa != 0 && sw != 0) {
                    const auto cl = [](int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); };
                    col =
                        sBGRA{.B = cl(sc[0] / sa), .G = cl(sc[1] / sa), .R = cl(sc[2] / sa), .A = cl(sa / sw)}
                            .all;
                }
                (locked ? pixelPutAlpha : putPixelMixAlpha)(&want, col, m);
            }
            if (got[size_t(y) * w + x] != want.all) {
                ADD_FAILURE() << std::hex << "at " << std::dec << x << "," << y << ": 0x" << std::hex
                              << got[size_t(y) * w + x] << " for 0x" << want.all;
                return got;
            }
        }
    return got;
}

// Seeded kernels of 3 x 3 and 5 x 5 with weights of either sign, up to
// sums near what 32 bits hold and past it, over seeded colours and alphas
// (0, 1, 255 and between): every vector form, at one and at four threads,
// under no selection and under a graded one, must give the naive kernel.
// The vector quotients are estimates made exact; this meets them with
// quotients at and past the clamp, negative ones and divisors of every
// size.
TEST(FltFastPathsGolden, seededKernelsMatchTheNaiveKernelInEveryForm) {
    ScopedUiServices ui;
    constexpr int32_t w = 45, h = 37;
    uint32_t seed = 99u;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int32_t round = 0; round < 24; ++round) {
        const int32_t n = round % 3 == 2 ? 5 : 3;
        const int32_t limit = round % 4 == 0 ? 2000 : round % 4 == 1 ? 300 : round % 4 == 2 ? 20 : 3;
        std::vector<int32_t> k(size_t(n * n));
        for (int32_t& v : k) v = int32_t(next() % uint32_t(2 * limit + 1)) - limit;
        // The pixel itself always weighs, so the kernel's box holds it.
        if (k[k.size() / 2] == 0) k[k.size() / 2] = limit;
        const bool graded = round % 2 == 1, locked = round % 5 == 3;
        std::vector<uint32_t> first;
        for (const EFilterSimd form : {EFilterSimd::Plain, EFilterSimd::Avx2})
            for (const int32_t threads : {1, 4}) {
                SCOPED_TRACE(::testing::Message()
                             << "round " << round << " form " << int(form) << " threads " << threads);
                const CFilterSimdLimit lim(form);
                const CPixelThreadsScope scope(threads);
                FltDocument doc(w, h);
                CBlockVMTC& img = *doc.layer().imageTC;
                uint32_t pixSeed = 7u + uint32_t(round);
                for (int32_t y = 0; y < h; ++y)
                    for (int32_t x = 0; x < w; ++x) {
                        pixSeed = pixSeed * 1664525u + 1013904223u;
                        const uint32_t a = pixSeed % 5 == 0   ? 0u
                                           : pixSeed % 5 == 1 ? 1u
                                           : pixSeed % 5 == 2 ? 255u
                                                              : (pixSeed >> 24);
                        img.setPixel(x, y, (a << 24) | ((pixSeed * 2654435761u) & 0x00FFFFFFu));
                    }
                doc.P->RefreshFlow(*doc.flow(), 0, false);
                if (graded) {
                    doc.select({3, 2, 39, 33}, 255);
                    CMaskData* mask = doc.P->getActiveMaskData();
                    for (int32_t y = 2; y < 35; ++y)
                        for (int32_t x = 3; x < 42; ++x)
                            mask->maskTC->setPixel(x, y, uint8_t(x * 11 + y * 3));
                }
                const Image got = kernelAgainstNaive(doc, w, h, k, locked);
                if (first.empty())
                    first = got;
                else
                    EXPECT_EQ(got, first);
            }
    }
}

// Rows whose pixels share one alpha are summed without the alpha, in 16
// bits. Bands of rows of one alpha (opaque, between, 1, 0) from one to nine
// rows high, bands of mixed alphas, opaque rows with one other alpha at
// either end, a last tile column 13 pixels wide (part of a vector step):
// the fixed kernels, the custom sharpen and seeded ones of small weights of
// either sign (whose sums fit 16 bits, or not) in every vector form, at one
// and at four threads, locked and under a graded selection, give the naive
// kernel.
TEST(FltFastPathsGolden, rowsOfOneAlphaMatchTheNaiveKernelInEveryForm) {
    ScopedUiServices ui;
    constexpr int32_t w = 8 * 32 + 13, h = 61;
    const int32_t sharpen = sharpenCustomWeight(0.55f);
    std::vector<std::vector<int32_t>> kernels = {
        std::vector<int32_t>(9, 1),           {0, 1, 0, 1, 4, 1, 0, 1, 0},
        {1, 2, 1, 2, 2, 2, 1, 2, 1},          {0, -1, 0, -1, 8, -1, 0, -1, 0},
        {-1, -1, -1, -1, 12, -1, -1, -1, -1}, {0, -sharpen, 0, -sharpen, 999, -sharpen, 0, -sharpen, 0},
        std::vector<int32_t>(25, 1),          {0, 0, 0, 0, 1, 0, 0, 0, 0},
    };
    uint32_t seed = 5u;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int32_t round = 0; round < 12; ++round) {
        const int32_t n = round % 3 == 2 ? 5 : 3, limit = round % 4 == 3 ? 60 : round % 2 == 0 ? 2 : 9;
        std::vector<int32_t> k(size_t(n * n));
        for (int32_t& v : k) v = int32_t(next() % uint32_t(2 * limit + 1)) - limit;
        if (k[k.size() / 2] == 0) k[k.size() / 2] = limit;
        kernels.push_back(std::move(k));
    }
    // The alpha of each band; -1 mixed, -2 opaque but the first pixel,
    // -3 opaque but the last.
    static constexpr int32_t kBands[][2] = {{255, 4}, {128, 3}, {-1, 2},  {0, 5},   {255, 1},
                                            {1, 3},   {-2, 2},  {255, 9}, {0, 1},   {77, 2},
                                            {-3, 3},  {255, 6}, {-1, 1},  {200, 19}};
    for (size_t kernel = 0; kernel < kernels.size(); ++kernel)
        for (const bool graded : {false, true}) {
            const bool locked = kernel % 3 == 1;
            std::vector<uint32_t> first;
            for (const EFilterSimd form : {EFilterSimd::Plain, EFilterSimd::Avx2, EFilterSimd::Avx512})
                for (const int32_t threads : {1, 4}) {
                    SCOPED_TRACE(::testing::Message() << "kernel " << kernel << " graded " << graded
                                                      << " form " << int(form) << " threads " << threads);
                    const CFilterSimdLimit lim(form);
                    const CPixelThreadsScope scope(threads);
                    FltDocument doc(w, h);
                    CBlockVMTC& img = *doc.layer().imageTC;
                    uint32_t pixSeed = 3u + uint32_t(kernel);
                    for (int32_t y = 0, band = 0, left = kBands[0][1]; y < h; ++y, --left) {
                        if (left == 0) band = (band + 1) % int32_t(std::size(kBands)), left = kBands[band][1];
                        const int32_t a = kBands[band][0];
                        for (int32_t x = 0; x < w; ++x) {
                            pixSeed = pixSeed * 1664525u + 1013904223u;
                            const uint32_t alpha = a >= 0                       ? uint32_t(a)
                                                   : a == -1                    ? pixSeed >> 24
                                                   : x == (a == -2 ? 0 : w - 1) ? 254u
                                                                                : 255u;
                            img.setPixel(x, y, (alpha << 24) | ((pixSeed * 2654435761u) & 0x00FFFFFFu));
                        }
                    }
                    doc.P->RefreshFlow(*doc.flow(), 0, false);
                    if (graded) {
                        doc.select({5, 3, w - 9, h - 4}, 255);
                        CMaskData* mask = doc.P->getActiveMaskData();
                        for (int32_t y = 3; y < h - 1; ++y)
                            for (int32_t x = 5; x < w - 4; ++x)
                                mask->maskTC->setPixel(x, y, uint8_t(x * 7 + y * 13));
                    }
                    const Image got = kernelAgainstNaive(doc, w, h, kernels[kernel], locked);
                    if (first.empty())
                        first = got;
                    else
                        EXPECT_EQ(got, first);
                }
        }
}

} // namespace
