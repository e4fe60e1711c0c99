// The free transform's event render of a 4096 x 4096 layer turned 30
// degrees with perspective, for each sampling kind that draws an event,
// beside libvips on the same pixels and threads with the kernel nearest to
// ours: area integration (a footprint of about two pixels a side at this
// turn) beside libvips' bilinear, the anisotropic kind (cubic samples of
// the ripmaps) beside its bicubic. The anchor is libvips' affine of the
// same turn (no perspective: an affine cannot) over an output of our
// destination's size, and its mapim through the very source positions our
// records give. Both sides write into memory they touched before (ours the
// destination image, libvips a kept buffer). Our side includes the
// positions and, for the anisotropic kind, the ripmaps; the counters give
// megapixels of destination a second, anchor time / ours, and the page
// faults of each side an iteration. The affine cases also run our side held
// to AVX2 and to the plain forms (isa:avx2, isa:plain).
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "anchors/vipsWarmOutput.h"
#include "document/Layer.h"
#include "document/LayerMngr.h"
#include "image/pixelThreads.h"
#include "support/anchorPair.h"
#include "transform/selectTransform.h"
#include "transform/transformSampling.h"

namespace {

using benchpx::Pair;

constexpr int32_t kSide = 4096;

struct SSource {
    CLayerMngr layers;
    int32_t li = -1;
    std::vector<uint32_t> raw; // the same pixels, rows top-down, for libvips
};

SSource& source() {
    static SSource s;
    if (s.li < 0) {
        auto l = std::make_unique<CLayerData>(0, false);
        l->createLayer(kSide, kSide, LM_STD, ltRaster);
        s.raw.resize(size_t(kSide) * kSide);
        std::mt19937 rng(94);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const uint32_t c =
                    (uint32_t(x / 7) * 0x010203u + uint32_t(y / 5) * 0x030201u + (rng() & 0x0F0F0Fu)) &
                    0x00FFFFFFu;
                const uint32_t a = ((x / 64 + y / 64) & 3) == 0 ? 128u : 255u;
                s.raw[size_t(y) * kSide + size_t(x)] = c | a << 24;
                l->imageTC->setPixel(x, y, c | a << 24);
            }
        l->updateMipmapCaches();
        s.li = s.layers.insertLayer(0, std::move(l));
    }
    return s;
}

std::unique_ptr<TSelectTransform> makeFrame(SSource& s, eMappingMethod kind) {
    auto t = std::make_unique<TSelectTransform>(&s.layers, s.li, nullptr);
    if (!t->setFirstParam(sRect{0, 0, kSide, kSide}, transTargetLayer, kind, {kSide, kSide}, 0))
        return nullptr;
    const double a = 30 * 3.14159265358979323846 / 180, cs = std::cos(a), sn = std::sin(a);
    const double c = kSide / 2.0, half = kSide / 2.0;
    const double pts[4][2] = {{-half * 0.7, -half}, {half * 0.7, -half}, {half, half}, {-half, half}};
    for (size_t i = 0; i < 4; ++i)
        t->FViewPoints[i] = {float(c + pts[i][0] * cs - pts[i][1] * sn),
                             float(c + pts[i][0] * sn + pts[i][1] * cs)};
    t->SnapViewPoints();
    return t;
}

// Holds the transform's row computations to an instruction set for a case,
// and puts the limit back.
struct SLimitScope {
    explicit SLimitScope(xform::eSimdLevel level) : prev(xform::setTransformSimdLimit(level)) {}
    ~SLimitScope() { xform::setTransformSimdLimit(prev); }
    xform::eSimdLevel prev;
};

void runEvent(benchmark::State& state, eMappingMethod kind, const char* kernel, bool mapim, int threads,
              xform::eSimdLevel isa) {
    if (VIPS_INIT("bench_anchors")) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_cache_set_max(0);
    SSource& src = source();
    CPixelThreadsScope ourThreads(threads);
    const SLimitScope limit(isa);
    vips_concurrency_set(threads);
    auto t = makeFrame(src, kind);
    if (!t) {
        state.SkipWithError("the transform could not start");
        return;
    }
    sRect b;
    t->calcTransformRect(b);
    const int32_t w = b.x1 - b.x0, h = b.y1 - b.y0;
    TMTC dst(w, h);
    const CLayerData& layer = *src.layers.getLayer(src.li);

    VipsImage* in =
        vips_image_new_from_memory(src.raw.data(), src.raw.size() * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    VipsInterpolate* interp = vips_interpolate_new(kernel);
    VipsImage* index = nullptr;
    std::vector<float> map;
    if (mapim) {
        // The source position of every destination pixel centre, from the
        // records of the same frame (pixel coordinates of the source).
        int32_t mu = 0, mv = 0;
        t->calcBoundsTransformInfo(mu, mv);
        map.assign(size_t(w) * size_t(h) * 2, -1.0e6f);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const TTransformInfo* r = t->transformInfoAt(x + b.x0, y + b.y0);
                if (!r || r->tiTransformCenter.x == kNoSource) continue;
                float* m = &map[(size_t(y) * size_t(w) + size_t(x)) * 2];
                m[0] = float(r->tiTransformCenter.x) / 64.0f - 0.5f;
                m[1] = float(r->tiTransformCenter.y) / 64.0f - 0.5f;
            }
        index = vips_image_new_from_memory(map.data(), map.size() * 4, w, h, 2, VIPS_FORMAT_FLOAT);
    }
    const double a = 30 * 3.14159265358979323846 / 180, ca = std::cos(a), sa = std::sin(a);
    // The affine's output: our destination's size about the turned centre.
    const double cx = (ca - sa) * kSide / 2, cy = (sa + ca) * kSide / 2;
    VipsArrayInt* area =
        vips_array_int_newv(4, int(std::lround(cx - w / 2.0)), int(std::lround(cy - h / 2.0)), w, h);
    benchpx::CVipsWarmOutput warm;
    // The document hands over a prepared destination: its fill is not timed.
    const auto reset = [&] { dst.PixelFill(0x00FFFFFFu); };
    const auto ours = [&] {
        t->FAllPosCalculated = false;
        t->CopyTransformImage(dst, layer, sBox{0, 0, w, h}, b.x0, b.y0, 0);
    };
    const auto build = [&] {
        VipsImage* out = nullptr;
        const int failed =
            mapim ? vips_mapim(in, &out, index, "interpolate", interp, nullptr)
                  : vips_affine(in, &out, ca, -sa, sa, ca, "interpolate", interp, "oarea", area, nullptr);
        return failed ? nullptr : out;
    };
    bool anchorOk = true;
    const auto anchor = [&] {
        VipsImage* out = build();
        anchorOk = anchorOk && out && out->Xsize == w && out->Ysize == h && warm.write(out);
        if (out) g_object_unref(out);
    };
    reset();
    ours();
    if (VipsImage* out = build()) {
        anchorOk = benchpx::sameAsWriteToMemory(out, warm);
        g_object_unref(out);
    }
    Pair p;
    int64_t oursFaults = 0, anchorFaults = 0;
    for (auto _ : state)
        p.run([&] { benchpx::countFaults(oursFaults, ours); },
              [&] { benchpx::countFaults(anchorFaults, anchor); }, reset);
    if (index) g_object_unref(index);
    vips_area_unref(VIPS_AREA(area));
    g_object_unref(interp);
    g_object_unref(in);
    vips_concurrency_set(1);
    if (!anchorOk) {
        state.SkipWithError("libvips did not write the whole output");
        return;
    }
    p.report(state, double(w) * double(h) / 1e6);
    state.counters["ours_faults"] = double(oursFaults) / double(state.iterations());
    state.counters["anchor_faults"] = double(anchorFaults) / double(state.iterations());
}

[[maybe_unused]] const bool registered = [] {
    // Each kind beside the libvips kernel nearest to it.
    const struct {
        const char* name;
        eMappingMethod kind;
        const char* kernel;
    } kinds[] = {{"Integration", mmIntegration, "bilinear"}, {"Anisotropic", mmAnisotropic, "bicubic"}};
    // The widest instruction set the processor has; the affine cases also
    // held to AVX2 and to the plain forms, as processors without AVX-512
    // run them.
    const struct {
        const char* suffix;
        xform::eSimdLevel level;
    } isas[] = {{"", xform::eSimdLevel::Best},
                {"/isa:avx2", xform::eSimdLevel::Avx2},
                {"/isa:plain", xform::eSimdLevel::Plain}};
    for (int threads : {1, 8})
        for (const auto& k : kinds)
            for (bool mapim : {false, true})
                for (const auto& isa : isas) {
                    if (mapim && isa.level != xform::eSimdLevel::Best) continue;
                    const std::string name = std::string("Anchor/TransformEvent") + k.name +
                                             "_4096x4096_rot30_perspective/vs_libvips_" +
                                             (mapim ? "mapim_" : "affine_") + k.kernel +
                                             "/threads:" + std::to_string(threads) + isa.suffix;
                    const eMappingMethod kind = k.kind;
                    const char* kernel = k.kernel;
                    const xform::eSimdLevel level = isa.level;
                    benchmark::RegisterBenchmark(name.c_str(),
                                                 [kind, kernel, mapim, threads, level](benchmark::State& s) {
                                                     runEvent(s, kind, kernel, mapim, threads, level);
                                                 })
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime()
                        ->Iterations(5);
                }
    return true;
}();

} // namespace
