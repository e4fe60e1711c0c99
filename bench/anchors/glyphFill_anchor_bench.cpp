// Glyph fill beside FreeType's smooth rasteriser on the same outlines: a
// set of Latin and Japanese glyphs is outlined once at each size and placed
// in its mask, outside the timing, in each side's own coordinates (ours in
// subsamples, FreeType's in 26.6). Timed, per glyph:
// - ours: clearing the mask, flattening the cubic outline into segments and
//   the crossing scan into the mask (what rendering a typed character does
//   after the outline is fetched and scaled);
// - FreeType: clearing an 8-bit bitmap of the mask's size and
//   FT_Outline_Render of the same cubic outline into it (which flattens and
//   fills).
// Rates are glyphs a second; the ratio is FreeType's time over ours, by the
// wall clock and (ratio_cpu) by the thread's processor time, which a machine
// busy with other jobs stretches less. BM_GlyphFillParts times our two
// stages apart: flattening, and the scan of the flattened segments.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

#include "anchors/threadClock.h"
#include "support/anchorPair.h"
#include "text/fontDraw.h"
#include "text/glyphFill.h"

namespace {

struct SGlyph {
    TOutLine outline; // placed in its mask, in subsamples
    sSize mask{0, 0};
    int32_t s = 8;
    // The same contours for FreeType, in 26.6.
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
};

std::vector<SGlyph> glyphsAt(int32_t points) {
    std::vector<SGlyph> out;
    const struct {
        char16_t code;
        const char* face;
    } set[] = {{u'A', "DejaVu Sans"}, {u'g', "DejaVu Sans"}, {u'Q', "DejaVu Serif"}, {u'&', "DejaVu Sans"},
               {u'@', "DejaVu Sans"}, {u'あ', "IPAGothic"},  {u'漢', "IPAMincho"},   {u'字', "IPAGothic"}};
    for (const auto& g : set) {
        TFontData f;
        f.faceName = g.face;
        f.size = points;
        CFontGlyph glyph(f, false);
        SGlyph r;
        if (!glyph.makeOutLine(g.code, r.outline)) continue;
        const GLYPHMETRICS& gm = glyph.metrics;
        r.outline.addOffset(float(gm.gmptGlyphOriginX - 1),
                            float(int64_t(gm.gmBlackBoxY) - gm.gmptGlyphOriginY + 1));
        r.mask = glyphMaskSize(gm);
        r.s = glyphSupersample(points);
        for (const TBezierHeader& c : r.outline.contours) {
            if (c.curves.empty()) continue;
            auto put = [&](const sFPos& p, char tag) {
                r.points.push_back({FT_Pos(p.x * 64.0f), FT_Pos(p.y * 64.0f)});
                r.tags.push_back(tag);
            };
            put(c.curves.front().startPoint, FT_CURVE_TAG_ON);
            for (size_t i = 0; i < c.curves.size(); ++i) {
                const TCubicBezierCurve& b = c.curves[i];
                const bool last = i + 1 == c.curves.size();
                if (!b.isLine()) {
                    put(b.controlPointS, FT_CURVE_TAG_CUBIC);
                    put(b.controlPointE, FT_CURVE_TAG_CUBIC);
                }
                if (!last) put(b.endPoint, FT_CURVE_TAG_ON);
            }
            r.ends.push_back(short(r.points.size() - 1));
        }
        r.outline.extendPoints(r.s);
        out.push_back(std::move(r));
    }
    return out;
}

// Our fill held to one instruction set for one benchmark: path 2 the
// AVX-512 row lanes (where the processor has them), 1 AVX2 as on a
// processor without AVX-512, 0 the plain scan below that, -1 the plain scan
// without carry-less products either.
struct SPath {
    bool lanes, wideLanes, wideScan, carryless;
    explicit SPath(int64_t path)
        : lanes(setGlyphFillRowLanes(path >= 2)), wideLanes(setGlyphFillWideLanes(path >= 1)),
          wideScan(setGlyphFillWideScan(path >= 1)), carryless(setGlyphFillCarrylessParity(path >= 0)) {}
    ~SPath() {
        setGlyphFillRowLanes(lanes);
        setGlyphFillWideLanes(wideLanes);
        setGlyphFillWideScan(wideScan);
        setGlyphFillCarrylessParity(carryless);
    }
    SPath(const SPath&) = delete;
    SPath& operator=(const SPath&) = delete;
};

void BM_GlyphFill(benchmark::State& state) {
    const int32_t points = int32_t(state.range(0));
    const SPath path(state.range(1));
    const std::vector<SGlyph> glyphs = glyphsAt(points);
    if (glyphs.empty()) {
        state.SkipWithError("no glyphs: fonts missing");
        return;
    }
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        state.SkipWithError("FreeType did not start");
        return;
    }
    std::vector<TChannel> masks(glyphs.size());
    std::vector<std::vector<uint8_t>> bitmaps(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        masks[i].Resize(glyphs[i].mask);
        bitmaps[i].resize(size_t(glyphs[i].mask.x) * size_t(glyphs[i].mask.y));
    }
    // Each side timed by both clocks, in turns first.
    benchpx::Pair pair, cpu;
    cpu.threadTime = true;
    const auto both = [&](auto&& fn, bool ours) {
        const auto w0 = std::chrono::steady_clock::now();
        const auto c0 = ThreadCpuClock::now();
        fn();
        const double c = std::chrono::duration<double>(ThreadCpuClock::now() - c0).count();
        const double w = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        (ours ? pair.ours : pair.anchor) += w;
        (ours ? cpu.ours : cpu.anchor) += c;
    };
    bool oursFirst = true;
    std::vector<SApproximateCurve> segs;
    for (auto _ : state) {
        const auto run = [&](auto&& oursFn, auto&& anchorFn) {
            if (oursFirst) both(oursFn, true);
            both(anchorFn, false);
            if (!oursFirst) both(oursFn, true);
            oursFirst = !oursFirst;
        };
        run(
            [&] {
                for (size_t i = 0; i < glyphs.size(); ++i) {
                    const SGlyph& g = glyphs[i];
                    masks[i].PixelFill(0);
                    segs.clear();
                    flattenOutline(g.outline, g.s, g.mask.x, g.mask.y, segs);
                    fillGlyphSegments(segs, g.s, masks[i]);
                }
                benchmark::DoNotOptimize(masks.data());
            },
            [&] {
                for (size_t i = 0; i < glyphs.size(); ++i) {
                    const SGlyph& g = glyphs[i];
                    FT_Outline o{};
                    o.n_contours = short(g.ends.size());
                    o.n_points = short(g.points.size());
                    o.points = const_cast<FT_Vector*>(g.points.data());
                    o.tags = const_cast<char*>(g.tags.data());
                    o.contours = const_cast<short*>(g.ends.data());
                    o.flags = FT_OUTLINE_NONE;
                    std::fill(bitmaps[i].begin(), bitmaps[i].end(), uint8_t(0));
                    FT_Bitmap bm{};
                    bm.rows = unsigned(g.mask.y);
                    bm.width = unsigned(g.mask.x);
                    bm.pitch = g.mask.x;
                    bm.buffer = bitmaps[i].data();
                    bm.num_grays = 256;
                    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
                    FT_Raster_Params params{};
                    params.target = &bm;
                    params.source = &o;
                    params.flags = FT_RASTER_FLAG_AA;
                    FT_Outline_Render(lib, &o, &params);
                }
                benchmark::DoNotOptimize(bitmaps.data());
            });
    }
    pair.report(state, double(glyphs.size()));
    state.counters["ratio_cpu"] = cpu.anchor / cpu.ours;
    FT_Done_FreeType(lib);
}

BENCHMARK(BM_GlyphFill)
    ->ArgNames({"pt", "path"})
    ->ArgsProduct({{12, 72, 200, 999}, {2, 1, 0, -1}})
    ->Unit(benchmark::kMicrosecond);

// Our stages apart, per glyph: flattening alone (part 0), the scan of the
// flattened segments into the mask alone (part 1), and both with the
// clearing of the mask, as BM_GlyphFill times them but without FreeType
// run in between (part 2).
void BM_GlyphFillParts(benchmark::State& state) {
    const int32_t points = int32_t(state.range(0));
    const int64_t part = state.range(1);
    const SPath path(state.range(2));
    const std::vector<SGlyph> glyphs = glyphsAt(points);
    if (glyphs.empty()) {
        state.SkipWithError("no glyphs: fonts missing");
        return;
    }
    std::vector<TChannel> masks(glyphs.size());
    std::vector<std::vector<SApproximateCurve>> flat(glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        masks[i].Resize(glyphs[i].mask);
        masks[i].PixelFill(0);
        flattenOutline(glyphs[i].outline, glyphs[i].s, glyphs[i].mask.x, glyphs[i].mask.y, flat[i]);
    }
    // The work a glyph gives the scan: its segments, and the subsample rows
    // they cross (about the edge steps the scan takes).
    double nSegs = 0, nRows = 0;
    for (size_t i = 0; i < glyphs.size(); ++i)
        for (const SApproximateCurve& c : flat[i]) {
            nSegs += 1;
            nRows += std::abs(std::nearbyint(c.endPoint.y) - std::nearbyint(c.startPoint.y));
        }
    state.counters["segments"] = nSegs / double(glyphs.size());
    state.counters["edge_rows"] = nRows / double(glyphs.size());
    std::vector<SApproximateCurve> segs;
    for (auto _ : state) {
        for (size_t i = 0; i < glyphs.size(); ++i) {
            const SGlyph& g = glyphs[i];
            if (part == 2) {
                masks[i].PixelFill(0);
                segs.clear();
                flattenOutline(g.outline, g.s, g.mask.x, g.mask.y, segs);
                fillGlyphSegments(segs, g.s, masks[i]);
            } else if (part == 1) {
                // What the mask holds does not change the scan's work: it
                // is not cleared between rounds.
                fillGlyphSegments(flat[i], g.s, masks[i]);
            } else {
                segs.clear();
                flattenOutline(g.outline, g.s, g.mask.x, g.mask.y, segs);
            }
        }
        benchmark::DoNotOptimize(masks.data());
        benchmark::DoNotOptimize(segs.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(glyphs.size()));
}

BENCHMARK(BM_GlyphFillParts)
    ->ArgNames({"pt", "part", "path"})
    ->ArgsProduct({{12, 72, 200, 999}, {0, 1, 2}, {2, 1, 0}})
    ->Unit(benchmark::kMicrosecond);

} // namespace
