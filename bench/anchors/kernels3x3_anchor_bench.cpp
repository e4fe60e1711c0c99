// The fixed 3 x 3 kernels (blur, blur more, the older blur, sharpen, sharpen
// more, find edges) over a whole 4096 x 4096 layer beside libvips' conv with the same
// integer mask and scale on the same pixels, opaque, with every pixel half
// transparent and with seeded alphas (which no row shares, so each pixel is
// weighed by its alpha), on one and on eight threads. Ours weighs each
// neighbour by its alpha as well, which conv does not. Both write into
// memory already touched. The counters give both rates (megapixels per
// second) and anchor time / ours.
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "filters/filterSimd.h"
#include "filters/fltColorFilters.h"
#include "image/pixelThreads.h"
#include "image/vtc.h"
#include "support/anchorPair.h"

namespace {

constexpr int32_t kSide = 4096;

struct BenchWindow : IFltDrawWindow {
    TPaper* P = nullptr;
    TPaper* paper() const override { return P; }
    void StartMergeThread(const sRect&, bool) override {}
    void setModified(bool) override {}
    void UpdatePaperView() override {}
    void Repaint() override {}
};

struct SKernel {
    const char* name;
    fptrFilter4 routine;
    int weights[9];
};

constexpr SKernel kKernels[] = {
    {"BlurMore", fltBlurMore4, {1, 2, 1, 2, 2, 2, 1, 2, 1}},
    {"Blur", fltBlur4, {0, 1, 0, 1, 4, 1, 0, 1, 0}},
    {"BlurOld", fltBlurOld4, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {"Sharpen", fltSharpen4, {0, -1, 0, -1, 8, -1, 0, -1, 0}},
    {"SharpenMore", fltSharpenMore4, {-1, -1, -1, -1, 12, -1, -1, -1, -1}},
    // Weighted differences to the eight neighbours; the anchor convolves
    // with the same weights, the same taps.
    {"FindEdges", fltFindEdges4, {2, 3, 2, 3, 0, 3, 2, 3, 2}},
};

// The alpha of every pixel: one for all, or seeded where alpha is 0.
struct SAlpha {
    const char* name;
    uint32_t alpha;
};

constexpr SAlpha kAlphas[] = {{"opaque", 0xFFu}, {"half_transparent", 0x80u}, {"mixed_alpha", 0u}};

void runKernel(benchmark::State& state, const SKernel& k, const SAlpha& alpha, int threads,
               EFilterSimd form) {
    if (VIPS_INIT("bench_anchors")) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_cache_set_max(0);
    auto P = std::make_unique<TPaper>(nullptr, 7);
    if (!P->LayerCreate("bench", P->getActiveFlow(), kSide, kSide)) {
        state.SkipWithError("no document");
        return;
    }
    CBlockVMTC& img = *P->getLayerData(0)->imageTC;
    std::vector<uint32_t> raw(size_t(kSide) * kSide);
    std::mt19937 rng(11);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const uint32_t v = rng();
            const uint32_t c = alpha.alpha ? (v & 0x00FFFFFFu) | alpha.alpha << 24 : v;
            img.setPixel(x, y, c);
            raw[size_t(y) * kSide + x] = c;
        }
    P->RefreshFlow(*P->getActiveFlow(), 0, false);
    BenchWindow win;
    win.P = P.get();
    CFlt4Core core(&win, P->getActiveFlow(), 0, k.routine);
    if (!core.CheckParams()) {
        state.SkipWithError("driver not bound");
        return;
    }
    CPixelThreadsScope ourThreads(threads);
    const CFilterSimdLimit limit(form);
    vips_concurrency_set(threads);
    VipsImage* in =
        vips_image_new_from_memory(raw.data(), raw.size() * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    VipsImage* mask = vips_image_new_matrix(3, 3);
    int sum = 0;
    for (int i = 0; i < 9; ++i) *VIPS_MATRIX(mask, i % 3, i / 3) = k.weights[i], sum += k.weights[i];
    vips_image_set_double(mask, "scale", double(sum));
    const auto ours = [&] {
        if (!core.Filter(nullptr, 0)) state.SkipWithError("filter failed");
    };
    // Ours writes into the layer's tiles, touched before the first round;
    // conv writes into one buffer of its own, touched by the warm-up round,
    // so that neither side pays the page faults of fresh memory.
    std::vector<uint32_t> result(raw.size());
    VipsImage* target =
        vips_image_new_from_memory(result.data(), result.size() * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    const auto anchor = [&] {
        VipsImage* out = nullptr;
        if (vips_conv(in, &out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr) ||
            vips_image_write(out, target)) {
            state.SkipWithError("libvips failed");
        }
        if (out) g_object_unref(out);
    };
    ours();
    anchor();
    benchpx::Pair t;
    for (auto _ : state) t.run(ours, anchor);
    g_object_unref(target);
    g_object_unref(mask);
    g_object_unref(in);
    vips_concurrency_set(1);
    t.report(state, double(kSide) * kSide / 1e6);
}

// The best vector form on one and on eight threads; the lower forms, which
// processors without the wider vectors take, on one.
[[maybe_unused]] const bool registered = [] {
    struct SForm {
        EFilterSimd form;
        const char* suffix;
    };
    static constexpr SForm kForms[] = {
        {EFilterSimd::Avx512, ""}, {EFilterSimd::Avx2, "/form:avx2"}, {EFilterSimd::Plain, "/form:plain"}};
    for (const SKernel& k : kKernels)
        for (const SAlpha& a : kAlphas)
            for (const int threads : {1, 8})
                for (const SForm& f : kForms) {
                    if (threads != 1 && f.form != EFilterSimd::Avx512) continue;
                    benchmark::RegisterBenchmark(
                        ("Anchor/Kernel3x3_" + std::string(k.name) + "_4096x4096/" + a.name +
                         "/vs_libvips_conv/threads:" + std::to_string(threads) + f.suffix)
                            .c_str(),
                        [&k, &a, threads, form = f.form](benchmark::State& s) {
                            runKernel(s, k, a, threads, form);
                        })
                        ->Unit(benchmark::kMillisecond)
                        ->UseRealTime();
                }
    return true;
}();

} // namespace
