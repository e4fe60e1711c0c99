// The blur filters on a 4096 x 4096 layer beside libvips on the same
// pixels: the Gaussian against a separable convolution with our own integer
// kernel, the median against rank, the motion blur of distance 100 against
// a convolution with a line mask of that length. Each case runs opaque and
// with every pixel half transparent, on one and on eight threads; the
// counters give both rates, ours / anchor, and the process's peak memory.
// Both sides write into memory they wrote before: ours into the layer's
// tiles, libvips into one output buffer made and touched once. A fresh
// 64 MB buffer every call would charge libvips some 16,000 page faults
// that no real caller of it pays twice.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <vips/vips.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "document/FlowImage.h"
#include "document/Layer.h"
#include "document/Paper.h"
#include "filters/blurFilters.h"
#include "filters/filterSimd.h"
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

double peakMB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// A layer of random colours (alpha 255 or 128) bound to the filter driver,
// and the same pixels as a flat buffer for libvips.
struct BlurBench {
    std::unique_ptr<TPaper> P;
    BenchWindow win;
    std::unique_ptr<CFlt4Core> core;
    sFlt4Params params;
    std::vector<uint32_t> raw;
    std::vector<uint32_t> outBuf; // libvips' output, written through every call
    VipsImage* in = nullptr;

    bool make(bool halfTransparent) {
        P = std::make_unique<TPaper>(nullptr, 7);
        if (!P->LayerCreate("bench", P->getActiveFlow(), kSide, kSide)) return false;
        CBlockVMTC& img = *P->getLayerData(0)->imageTC;
        raw.resize(size_t(kSide) * kSide);
        std::mt19937 rng(3);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const uint32_t c = (rng() & 0x00FFFFFFu) | (halfTransparent ? 0x80000000u : 0xFF000000u);
                img.setPixel(x, y, c);
                raw[size_t(y) * kSide + x] = c;
            }
        P->RefreshFlow(*P->getActiveFlow(), 0, false);
        win.P = P.get();
        core = std::make_unique<CFlt4Core>(&win, P->getActiveFlow(), 0, restoreFromFlow);
        if (!core->CheckParams() || !makeFlt4Params(params, *core)) return false;
        outBuf.assign(raw.size(), 0u);
        in = vips_image_new_from_memory(raw.data(), raw.size() * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
        return in != nullptr;
    }
    // out computed into outBuf; false when libvips failed. An image over
    // foreign memory is written once, so each call wraps the buffer anew.
    bool drain(VipsImage* out) {
        if (!out) return false;
        bool ok = out->Xsize == kSide && out->Ysize == kSide && out->Bands == 4 &&
                  out->BandFmt == VIPS_FORMAT_UCHAR;
        if (ok) {
            VipsImage* to = vips_image_new_from_memory(outBuf.data(), outBuf.size() * 4, kSide, kSide, 4,
                                                       VIPS_FORMAT_UCHAR);
            ok = to && vips_image_write(out, to) == 0;
            if (to) g_object_unref(to);
        }
        g_object_unref(out);
        return ok;
    }
    ~BlurBench() {
        if (in) g_object_unref(in);
    }
};

using Ours = std::function<bool(sFlt4Params*)>;
using Anchor = std::function<int(VipsImage*, VipsImage**)>;

void runCase(benchmark::State& state, bool halfTransparent, int threads, const Ours& ours,
             const Anchor& anchor) {
    BlurBench b;
    if (!b.make(halfTransparent)) {
        state.SkipWithError("no document");
        return;
    }
    CPixelThreadsScope scope(threads);
    vips_concurrency_set(threads);
    benchpx::Pair t;
    // The processor time of the whole process beside the wall time: on a
    // machine busy with other jobs the wall time of either side stretches
    // by however long its threads waited for a processor, this does not.
    double oursCpu = 0, anchorCpu = 0;
    const auto cpu = [] {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
    };
    // Once untimed, so that both sides' output memory is warm.
    {
        VipsImage* out = nullptr;
        if (!ours(&b.params) || anchor(b.in, &out) || !b.drain(out)) {
            state.SkipWithError("first run failed");
            return;
        }
    }
    for (auto _ : state)
        t.run(
            [&] {
                const double c0 = cpu();
                if (!ours(&b.params)) state.SkipWithError("filter failed");
                oursCpu += cpu() - c0;
            },
            [&] {
                const double c0 = cpu();
                VipsImage* out = nullptr;
                if (anchor(b.in, &out) || !b.drain(out)) state.SkipWithError("libvips failed");
                anchorCpu += cpu() - c0;
            });
    vips_concurrency_set(1);
    t.report(state, double(kSide) * kSide / 1e6);
    state.counters["oursCpuMs"] = 1e3 * oursCpu / double(state.iterations());
    state.counters["cpuRatio"] = oursCpu > 0 ? anchorCpu / oursCpu : 0.0;
    state.counters["peakMB"] = peakMB();
}

void reg(const std::string& name, const Ours& ours, const Anchor& anchor) {
    for (const bool half : {false, true})
        for (const int threads : {1, 8}) {
            const std::string full =
                name + (half ? "/half_transparent" : "/opaque") + "/" + std::to_string(threads) + "_threads";
            benchmark::RegisterBenchmark(
                full.c_str(), [=](benchmark::State& s) { runCase(s, half, threads, ours, anchor); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime()
                ->MinTime(2.0);
        }
}

// libvips' side of the Gaussian: our kernel, the same 2r + 1 integer
// weights scaled by their sum, across and then down.
Anchor convsepWith(const std::vector<int32_t>& k) {
    return [k](VipsImage* in, VipsImage** out) {
        VipsImage* mask = vips_image_new_matrix(int(k.size()), 1);
        double sum = 0;
        for (size_t i = 0; i < k.size(); ++i) *VIPS_MATRIX(mask, int(i), 0) = k[i], sum += k[i];
        vips_image_set_double(mask, "scale", sum);
        const int err = vips_convsep(in, out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr);
        g_object_unref(mask);
        return err;
    };
}

[[maybe_unused]] const bool registered = [] {
    if (VIPS_INIT("bench_anchors")) return false;
    for (const float sigma : {1.0f, 3.0f, 10.0f}) {
        sFltObj2 rec{};
        std::memcpy(&rec.data0, &sigma, 4);
        const std::vector<int32_t> k = makeGaussKernel2048(gaussRadius(sigma, kSide), sigma);
        reg(
            "GaussianBlur/sigma" + std::to_string(int(sigma)),
            [rec](sFlt4Params* p) { return fltGaussianBlur4(p, &rec, kFltObj2Size); }, convsepWith(k));
    }
    // The narrower forms at sigma 1, for processors without AVX-512 or
    // without AVX2.
    for (const EFilterSimd form : {EFilterSimd::Avx2, EFilterSimd::Plain}) {
        sFltObj2 rec{};
        const float sigma = 1.0f;
        std::memcpy(&rec.data0, &sigma, 4);
        const std::vector<int32_t> k = makeGaussKernel2048(gaussRadius(sigma, kSide), sigma);
        reg(
            std::string("GaussianBlur/sigma1_") + (form == EFilterSimd::Avx2 ? "avx2" : "plain"),
            [rec, form](sFlt4Params* p) {
                const CFilterSimdLimit limit(form);
                return fltGaussianBlur4(p, &rec, kFltObj2Size);
            },
            convsepWith(k));
    }
    for (const int radius : {1, 8, 50, 100}) {
        sFltObj2 rec{};
        rec.data0.b0 = uint8_t(radius);
        const int side = 2 * radius + 1;
        reg(
            "Median/radius" + std::to_string(radius),
            [rec](sFlt4Params* p) { return fltMedian4(p, &rec, kFltObj2Size); },
            [side](VipsImage* in, VipsImage** out) { return vips_median(in, out, side, nullptr); });
    }
    // Method 1 by default; method 0 (area samples) is the older, slower
    // form that replays still ask for.
    for (const uint8_t method : {uint8_t(1), uint8_t(0)}) {
        sFltObj2 motion{};
        motion.data0.b0 = 100, motion.data0.b1 = method;
        reg(
            method == 1 ? "MotionBlur/distance100" : "MotionBlur/method0/distance100",
            [motion](sFlt4Params* p) { return fltMotionBlur4(p, &motion, kFltObj2Size); },
            [](VipsImage* in, VipsImage** out) {
                VipsImage* mask = vips_image_new_matrix(100, 1);
                for (int i = 0; i < 100; ++i) *VIPS_MATRIX(mask, i, 0) = 1.0;
                vips_image_set_double(mask, "scale", 100.0);
                const int err = vips_conv(in, out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr);
                g_object_unref(mask);
                return err;
            });
    }
    return true;
}();

} // namespace
