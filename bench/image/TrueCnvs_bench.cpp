// Blits between plain images with a layer mode's compositing kernel as the
// put, as the merge does when it composes layer sets and clipping groups:
// bltToEx with the normal mode's fnBlt onto an opaque image and with the
// multiply mode's fnMix onto an image with its own alpha, and the
// fixed-opacity blits with a paint kernel and the pass-through mix. Source
// pixels carry every alpha, a quarter of them opaque and a quarter
// transparent, as painted layers do. Reported in megapixels per second on
// one thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "image/TrueCnvs.h"
#include "image/layerModes.h"
#include "support/benchPixels.h"

namespace {

constexpr int32_t kSide = 2048;

using benchpx::painted;

// Built once and shared by every benchmark: the images are large.
const TMTC& source() {
    static const TMTC* img = [] {
        auto* s = new TMTC(kSide, kSide);
        std::mt19937 rng(2024);
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) s->pixelAt(x, y)->all = painted(rng);
        return s;
    }();
    return *img;
}

void fillTarget(TMTC& dst, bool opaque) {
    std::mt19937 rng(7);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            dst.pixelAt(x, y)->all = opaque ? rng() | 0xFF000000u : painted(rng);
}

enum class Blit { BltToEx, BltPartEx2, BlendToEx };

void run(benchmark::State& state, Blit blit, const SPixelOp& put, bool opaqueTarget) {
    const TMTC& src = source();
    TMTC dst(kSide, kSide);
    fillTarget(dst, opaqueTarget);
    const sBox box{0, 0, kSide, kSide};
    for (auto _ : state) {
        switch (blit) {
        case Blit::BltToEx:
            src.bltToEx(dst, sPos{0, 0}, box, 200, put);
            break;
        case Blit::BltPartEx2:
            src.bltPartEx2(dst, sPos{0, 0}, box, 200, put);
            break;
        case Blit::BlendToEx:
            src.blendToEx(dst, sPos{0, 0}, box, 200, put);
            break;
        }
        benchmark::ClobberMemory();
    }
    state.counters["Mpx/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kSide * kSide / 1e6, benchmark::Counter::kIsRate);
}

void reg(const char* name, Blit blit, TLayerMode mode, SPixelOp SLayerParam::*kernel, bool opaque) {
    benchmark::RegisterBenchmark(name, [=](benchmark::State& state) {
        run(state, blit, getLayerParam(mode)->*kernel, opaque);
    })->Unit(benchmark::kMillisecond);
}

[[maybe_unused]] const bool registered = [] {
    reg("TMTC_BltToEx2048/StdBlt", Blit::BltToEx, LM_STD, &SLayerParam::fnBlt, true);
    reg("TMTC_BltToEx2048/MulMix", Blit::BltToEx, LM_MUL, &SLayerParam::fnMix, false);
    reg("TMTC_BltToEx2048/OverlayBlt", Blit::BltToEx, LM_OVLY, &SLayerParam::fnBlt, true);
    reg("TMTC_BltPartEx2_2048/MulPutA", Blit::BltPartEx2, LM_MUL, &SLayerParam::fnPutA, true);
    reg("TMTC_BlendToEx2048/PassThroughMix", Blit::BlendToEx, LM_PASSTHROUGH, &SLayerParam::fnMix, false);
    return true;
}();

} // namespace
