// The halving behind the transform's ripmap grids (a 4096 x 4096 layer
// reduced by two across, down, and both) beside libvips' shrink of the same
// pixels by the same factors (its box average, the same two-pixel average as
// ours, which weights the colours by alpha), on the same number of threads.
// Both sides write into memory they touched before: ours a reduced tiled
// image kept from one iteration to the next (cleared between, untimed, as a
// new one would be), libvips a kept buffer. The counters give megapixels of
// source a second, anchor time / ours, and the page faults of each side an
// iteration.
#include <benchmark/benchmark.h>

#include <vips/vips.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "anchors/vipsWarmOutput.h"
#include "image/halving.h"
#include "image/pixelThreads.h"
#include "support/anchorPair.h"

namespace {

using benchpx::Pair;

constexpr int32_t kSide = 4096;

struct SSource {
    std::unique_ptr<CBlockVMTC> img;
    std::vector<uint32_t> raw; // the same pixels, rows top-down, for libvips
};

const SSource& source() {
    static const SSource s = [] {
        SSource out;
        out.img = std::make_unique<CBlockVMTC>(kSide, kSide);
        out.raw.resize(size_t(kSide) * kSide);
        std::mt19937 rng(93);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                const uint32_t c =
                    (uint32_t(x / 7) * 0x010203u + uint32_t(y / 5) * 0x030201u + (rng() & 0x0F0F0Fu)) &
                    0x00FFFFFFu;
                const uint32_t a = ((x / 64 + y / 64) & 3) == 0 ? 0u : 255u;
                out.raw[size_t(y) * kSide + size_t(x)] = c | a << 24;
                out.img->setPixel(x, y, c | a << 24);
            }
        return out;
    }();
    return s;
}

enum class EAxis { X, Y, XY };

void runHalving(benchmark::State& state, EAxis axis, int threads) {
    if (VIPS_INIT("bench_anchors")) {
        state.SkipWithError("libvips did not start");
        return;
    }
    vips_cache_set_max(0);
    const SSource& src = source();
    CPixelThreadsScope ourThreads(threads);
    vips_concurrency_set(threads);
    VipsImage* in =
        vips_image_new_from_memory(src.raw.data(), src.raw.size() * 4, kSide, kSide, 4, VIPS_FORMAT_UCHAR);
    const int32_t w = axis == EAxis::Y ? kSide : kSide / 2, h = axis == EAxis::X ? kSide : kSide / 2;
    const sRect all{0, 0, kSide, kSide};
    bool ok = true;
    CBlockVMTC dst(w, h);
    const auto reset = [&] { dst.ClearAll(); };
    const auto ours = [&] {
        switch (axis) {
        case EAxis::X:
            ok = halveBlockVMTCX(dst, *src.img, all);
            break;
        case EAxis::Y:
            ok = halveBlockVMTCY(dst, *src.img, all);
            break;
        case EAxis::XY:
            ok = halveBlockVMTCXY(dst, *src.img, all);
            break;
        }
    };
    benchpx::CVipsWarmOutput warm;
    const auto build = [&] {
        VipsImage* out = nullptr;
        return vips_shrink(in, &out, axis == EAxis::Y ? 1.0 : 2.0, axis == EAxis::X ? 1.0 : 2.0, nullptr)
                   ? nullptr
                   : out;
    };
    bool anchorOk = true;
    const auto anchor = [&] {
        VipsImage* out = build();
        anchorOk = anchorOk && out && warm.write(out);
        if (out) g_object_unref(out);
    };
    // Once untimed: our first call commits the destination's tiles, and the
    // anchor's kept buffer is checked against libvips' own output to memory.
    reset();
    ours();
    if (VipsImage* out = build()) {
        anchorOk = out->Xsize == w && out->Ysize == h && benchpx::sameAsWriteToMemory(out, warm);
        g_object_unref(out);
    } else {
        anchorOk = false;
    }
    Pair t;
    int64_t oursFaults = 0, anchorFaults = 0;
    for (auto _ : state) {
        t.run([&] { benchpx::countFaults(oursFaults, ours); },
              [&] { benchpx::countFaults(anchorFaults, anchor); }, reset);
        if (!ok) {
            state.SkipWithError("the halving failed");
            break;
        }
    }
    g_object_unref(in);
    vips_concurrency_set(1);
    if (!anchorOk) {
        state.SkipWithError("libvips did not write the whole output");
        return;
    }
    t.report(state, double(kSide) * kSide / 1e6);
    state.counters["ours_faults"] = double(oursFaults) / double(state.iterations());
    state.counters["anchor_faults"] = double(anchorFaults) / double(state.iterations());
}

[[maybe_unused]] const bool registered = [] {
    const struct {
        const char* name;
        EAxis axis;
    } kinds[] = {{"X", EAxis::X}, {"Y", EAxis::Y}, {"XY", EAxis::XY}};
    for (int threads : {1, 8})
        for (const auto& k : kinds) {
            const std::string name = std::string("Anchor/RipmapHalve") + k.name +
                                     "_4096x4096/vs_libvips_shrink/threads:" + std::to_string(threads);
            const EAxis axis = k.axis;
            benchmark::RegisterBenchmark(
                name.c_str(), [axis, threads](benchmark::State& s) { runHalving(s, axis, threads); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    return true;
}();

} // namespace
