// Our pixel paths beside the libraries held up as the best at the same work,
// on the same pixels in one run: pixman (blends), libmypaint (round dabs),
// libvips (area-average resampling) and a plain row copy (BMP decode, and the
// memory-bandwidth floor of an opaque blend).
//
// Every iteration times our operation and the anchor's once each, each from
// the same starting pixels (restored outside the timed part), and the
// counters report both rates and ours / anchor. scripts/bench folds the
// ratio of every case into one table at the end. The whole-image blends and
// the sparse layer on one thread count the thread's processor time, so that
// other jobs on the machine stretch neither side.
#include <benchmark/benchmark.h>

#include <glib.h>
#include <malloc.h>
#include <omp.h>
#include <pixman.h>
#include <vips/vips.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <mypaint-fixed-tiled-surface.h>
#include <mypaint-surface.h>
#include <mypaint-tiled-surface.h>
}

#include "anchors/vipsWarmOutput.h"
#include "image/channel.h"
#include "image/halving.h"
#include "image/layerModes.h"
#include "image/paintKernels.h"
#include "image/pixelThreads.h"
#include "image/scaleImage.h"
#include "image/strokePut.h"
#include "image/vtcComposite.h"
#include "paint/roundDab.h"
#include "platform/vorsa/vorsa.h"
#include "support/anchorPair.h"
#include "support/benchPixels.h"

namespace {

using benchpx::painted;
using benchpx::Pair;

// Straight alpha to pixman's premultiplied form.
uint32_t premultiplied(uint32_t c) {
    const uint32_t a = c >> 24;
    auto ch = [&](int s) { return ((((c >> s) & 255u) * a + 127u) / 255u) << s; };
    return (a << 24) | ch(16) | ch(8) | ch(0);
}

pixman_image_t* wrap(uint32_t* bits, int w, int h, int strideBytes) {
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, bits, strideBytes);
}

// ---- whole-image blends: ours row by row, pixman in one call ----

constexpr int32_t kSide = 2048;

enum class BlendCase { NormalOpaque, Add };

// Our blend of a whole kSide x kSide image, a row at a time as the
// compositor calls it.
void blendImage(TLayerMode mode, benchpx::TAlignedPixels& dst, const benchpx::TAlignedPixels& src) {
    for (int32_t y = 0; y < kSide; ++y) {
        const size_t o = size_t(y) * kSide;
        layerBlendRow(mode, reinterpret_cast<sBGRA*>(dst.data() + o),
                      reinterpret_cast<const sBGRA*>(src.data() + o), kSide, 255);
    }
}

void runBlend(benchmark::State& state, BlendCase which) {
    CPixelThreadsScope ourThreads(1);
    std::mt19937 rng(2024);
    const size_t n = size_t(kSide) * kSide;
    benchpx::TAlignedPixels src(n), srcPm(n), dst0(n), dst(n), dstPm(n);
    for (size_t i = 0; i < n; ++i) {
        src[i] = which == BlendCase::NormalOpaque ? rng() | 0xFF000000u : painted(rng);
        srcPm[i] = premultiplied(src[i]);
        dst0[i] = rng() | 0xFF000000u;
    }
    pixman_image_t* ps = wrap(srcPm.data(), kSide, kSide, kSide * 4);
    pixman_image_t* pd = wrap(dstPm.data(), kSide, kSide, kSide * 4);
    const TLayerMode mode = which == BlendCase::NormalOpaque ? LM_STD : LM_ADD;
    const pixman_op_t op = which == BlendCase::NormalOpaque ? PIXMAN_OP_OVER : PIXMAN_OP_ADD;
    Pair t;
    t.threadTime = true;
    for (auto _ : state) {
        std::memcpy(dst.data(), dst0.data(), n * 4);
        std::memcpy(dstPm.data(), dst0.data(), n * 4);
        t.run([&] { blendImage(mode, dst, src); },
              [&] { pixman_image_composite32(op, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, kSide, kSide); });
        benchmark::DoNotOptimize(dst.data());
        benchmark::DoNotOptimize(dstPm.data());
    }
    pixman_image_unref(ps);
    pixman_image_unref(pd);
    t.report(state, double(n) / 1e6);
}

// The opaque blend against the memory-bandwidth floor: a row copy of the
// same source into the same destination.
void runNormalVsBandwidth(benchmark::State& state) {
    std::mt19937 rng(2024);
    const size_t n = size_t(kSide) * kSide;
    benchpx::TAlignedPixels src(n), dst0(n), dst(n), copy(n);
    for (size_t i = 0; i < n; ++i) {
        src[i] = rng() | 0xFF000000u;
        dst0[i] = rng() | 0xFF000000u;
    }
    Pair t;
    for (auto _ : state) {
        std::memcpy(dst.data(), dst0.data(), n * 4);
        std::memcpy(copy.data(), dst0.data(), n * 4);
        t.run([&] { blendImage(LM_STD, dst, src); },
              [&] {
                  for (int32_t y = 0; y < kSide; ++y) {
                      const size_t o = size_t(y) * kSide;
                      std::memcpy(copy.data() + o, src.data() + o, size_t(kSide) * 4);
                  }
              });
        benchmark::DoNotOptimize(dst.data());
        benchmark::DoNotOptimize(copy.data());
    }
    t.report(state, double(n) / 1e6);
}

// ---- a sparse layer onto the merged image ----
//
// A quarter of the tiles of a 2048 x 2048 layer are painted; ours is one
// bltToEx over the whole layer, pixman is called once per painted tile.
void runSparseLayer(benchmark::State& state, int threads) {
    CPixelThreadsScope ourThreads(threads);
    CBlockVMTC layer(kSide, kSide);
    std::mt19937 rng(99);
    struct Tile {
        std::vector<uint32_t> pm;
        sBox box;
        pixman_image_t* img = nullptr;
    };
    std::vector<Tile> tiles;
    for (int32_t i = 0; i < layer.getBlockCount(); ++i) {
        SBlockPack& p = layer.getBlockBase()[i];
        const sPos b = layer.blockPos(p);
        if ((b.x + b.y * 3) % 4 != 0) continue;
        layer.commitBlock(&p);
        auto* px = reinterpret_cast<uint32_t*>(p.vAddr);
        Tile t;
        t.box = layer.blockBox(p);
        t.pm.resize(layer.unitBytes / 4);
        for (uint32_t k = 0; k < layer.unitBytes / 4; ++k) {
            px[k] = painted(rng);
            t.pm[k] = premultiplied(px[k]);
        }
        tiles.push_back(std::move(t));
    }
    for (Tile& t : tiles) t.img = wrap(t.pm.data(), layer.BLOCK_UNIT, layer.BLOCK_UNIT, layer.BLOCK_UNIT * 4);
    TMTC dst(kSide, kSide), start(kSide, kSide);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) start.pixelAt(x, y)->all = rng() | 0xFF000000u;
    std::vector<uint32_t> dstPm(size_t(kSide) * kSide);
    pixman_image_t* pd = wrap(dstPm.data(), kSide, kSide, kSide * 4);
    const SPixelOp& op = getLayerParam(LM_STD)->fnBlt;
    Pair t;
    t.threadTime = threads == 1;
    for (auto _ : state) {
        std::memcpy(dst.pixelAt(0, 0), start.pixelAt(0, 0), size_t(kSide) * kSide * 4);
        std::memcpy(dstPm.data(), start.pixelAt(0, 0), size_t(kSide) * kSide * 4);
        t.run(
            [&] {
                bltToEx(layer, dst, sPos{0, 0}, sBox{0, 0, kSide, kSide}, 255, op);
            },
            [&] {
                for (const Tile& tile : tiles)
                    pixman_image_composite32(PIXMAN_OP_OVER, tile.img, nullptr, pd, 0, 0, 0, 0, tile.box.x,
                                             tile.box.y, tile.box.w, tile.box.h);
            });
        benchmark::DoNotOptimize(dstPm.data());
    }
    for (Tile& tile : tiles) pixman_image_unref(tile.img);
    pixman_image_unref(pd);
    t.report(state, double(tiles.size()) * layer.BLOCK_UNIT * layer.BLOCK_UNIT / 1e6);
}

// ---- round dabs ----
//
// Soft round dabs of one colour at half opacity, the centre wandering over a
// 1024 x 1024 image; covered megapixels (pi r^2 a dab) per second. libmypaint
// renders its queued dabs at end_atomic, on as many OpenMP threads as asked;
// ours share the rows of each large dab among as many pixel threads.
void runDabs(benchmark::State& state, float radius, int threads) {
    constexpr int kDabs = 64;
    constexpr int kImage = 1024;
    TMTC img(kImage, kImage);
    img.PixelFill(0xFF808080u);
    SPutContext ctx;
    CPutContextScope use(ctx);
    setupStrokePutFunctions(nullptr);
    setAirMap(nullptr, ABMAP_ROUNDTOP, true);
    MyPaintFixedTiledSurface* mp = mypaint_fixed_tiled_surface_new(kImage, kImage);
    MyPaintSurface* surface = mypaint_fixed_tiled_surface_interface(mp);
    // The fixed surface's tiles are plain memory, so its tiles may be
    // rendered in parallel; libmypaint does so only when told.
    reinterpret_cast<MyPaintTiledSurface*>(surface)->threadsafe_tile_requests = threads > 1;
    omp_set_num_threads(threads);
    // Our large dabs share their rows among the pixel threads.
    CPixelThreadsScope ourThreads(threads);
    auto at = [](int i, float& x, float& y) {
        x = 512.0f + float(i % 17) * 3.7f - 30.0f;
        y = 512.0f + float(i % 13) * 2.9f - 20.0f;
    };
    Pair t;
    for (auto _ : state) {
        t.run(
            [&] {
                for (int i = 0; i < kDabs; ++i) {
                    float x, y;
                    at(i, x, y);
                    drawAirDab(img, 0x00336699u, x, y, radius, 0.5f);
                }
            },
            [&] {
                mypaint_surface_begin_atomic(surface);
                for (int i = 0; i < kDabs; ++i) {
                    float x, y;
                    at(i, x, y);
                    mypaint_surface_draw_dab(surface, x, y, radius, 0.6f, 0.4f, 0.2f, 0.5f, 0.5f, 1.0f, 1.0f,
                                             0.0f, 0.0f, 0.0f);
                }
                MyPaintRectangle roi;
                mypaint_surface_end_atomic(surface, &roi);
            });
        benchmark::ClobberMemory();
    }
    mypaint_surface_unref(surface);
    omp_set_num_threads(1);
    t.report(state, kDabs * double(M_PI) * radius * radius / 1e6);
}

// ---- area-average resampling ----
//
// Ours into its kept destination, libvips into a kept buffer: neither side
// is handed fresh pages. Halving is like-for-like (vips_shrink's box
// average is our area average at 2x). libvips has no area kernel for other
// factors; its linear kernel is the nearest (reduce scales the triangle to
// the factor when shrinking, a bilinear sample when enlarging), so those
// ratios compare similar, not identical, work.

void runResample(benchmark::State& state, sSize from, sSize to, int threads) {
    TMTC s(from), d(to);
    std::mt19937 rng(7);
    std::vector<uint32_t> raw(size_t(from.x) * from.y);
    for (int32_t y = 0; y < from.y; ++y)
        for (int32_t x = 0; x < from.x; ++x) {
            const uint32_t c = rng() | 0xFF000000u;
            s.pixelAt(x, y)->all = c;
            raw[size_t(y) * from.x + x] = c;
        }
    CScaleImageTMTC scaler(&s, &d);
    CPixelThreadsScope ourThreads(threads);
    vips_concurrency_set(threads);
    VipsImage* in =
        vips_image_new_from_memory(raw.data(), raw.size() * 4, from.x, from.y, 4, VIPS_FORMAT_UCHAR);
    const double factor = double(to.x) / double(from.x);
    const auto build = [&] {
        VipsImage* out = nullptr;
        const int err = std::abs(factor - 0.5) < 1e-9
                            ? vips_shrink(in, &out, 2.0, 2.0, nullptr)
                            : vips_resize(in, &out, factor, "kernel", VIPS_KERNEL_LINEAR, nullptr);
        return err ? nullptr : out;
    };
    benchpx::CVipsWarmOutput warm;
    bool anchorOk = false;
    if (VipsImage* out = build()) {
        anchorOk = out->Xsize == to.x && out->Ysize == to.y && benchpx::sameAsWriteToMemory(out, warm);
        g_object_unref(out);
    }
    const auto ours = [&] { benchmark::DoNotOptimize(scaler.scale(boxFromSize(from), boxFromSize(to))); };
    const auto anchor = [&] {
        VipsImage* out = build();
        anchorOk = anchorOk && out && warm.write(out);
        if (out) g_object_unref(out);
    };
    ours();
    Pair t;
    int64_t oursFaults = 0, anchorFaults = 0;
    for (auto _ : state)
        t.run([&] { benchpx::countFaults(oursFaults, ours); },
              [&] { benchpx::countFaults(anchorFaults, anchor); });
    g_object_unref(in);
    vips_concurrency_set(1);
    if (!anchorOk) {
        state.SkipWithError("libvips did not write the whole output");
        return;
    }
    t.report(state, double(to.x) * to.y / 1e6);
    state.counters["ours_faults"] = double(oursFaults) / double(state.iterations());
    state.counters["anchor_faults"] = double(anchorFaults) / double(state.iterations());
}

// ---- 32-bit BMP decode beside a plain row copy into fresh memory ----

void runBmp(benchmark::State& state) {
    constexpr int32_t w = kSide, h = kSide;
    std::vector<uint8_t> file(54 + size_t(w) * h * 4);
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    file[26] = 1;
    file[28] = 32;
    std::mt19937 rng(5);
    for (size_t i = 54; i < file.size(); i += 4) put32(i, painted(rng));
    Pair t;
    for (auto _ : state) {
        t.run(
            [&] {
                BITMAPINFOHEADER* header = nullptr;
                uint8_t* bits = nullptr;
                benchmark::DoNotOptimize(bmpGetImageMem(file.data(), file.size(), &header, &bits));
                vdllFree(header);
                vdllFree(bits);
            },
            [&] {
                auto* out = static_cast<uint8_t*>(std::malloc(size_t(w) * h * 4));
                for (int32_t y = 0; y < h; ++y)
                    std::memcpy(out + size_t(y) * w * 4, file.data() + 54 + size_t(h - 1 - y) * w * 4,
                                size_t(w) * 4);
                benchmark::DoNotOptimize(out);
                std::free(out);
            });
    }
    t.report(state, double(w) * h / 1e6);
}

// ---- our own threads against our one thread ----
//
// The anchor here is the same call on one thread; the ratio is the speed-up.

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// The counter "work" is the processor time of all threads on the threaded
// side over that of the one thread: near 1 means the threads do no more work
// between them than one does alone, so a speed-up short of the thread count
// comes from cores the machine did not give us, not from the pool.
// reset, when given, puts the starting pixels back before each side, untimed:
// it is the benchmark's own copying, not work the operation does.
void runScaling(benchmark::State& state, int threads, const std::function<void()>& op, double units,
                const std::function<void()>& reset = {}) {
    Pair t;
    double cpuOurs = 0, cpuOne = 0;
    for (auto _ : state) {
        const auto ours = [&] {
            CPixelThreadsScope use(threads);
            const double c0 = processCpuSeconds();
            op();
            cpuOurs += processCpuSeconds() - c0;
        };
        const auto one = [&] {
            CPixelThreadsScope use(1);
            const double c0 = processCpuSeconds();
            op();
            cpuOne += processCpuSeconds() - c0;
        };
        if (reset)
            t.run(ours, one, reset);
        else
            t.run(ours, one);
        benchmark::ClobberMemory();
    }
    t.report(state, units);
    state.counters["work"] = cpuOurs / cpuOne;
}

void regScaling(const std::string& name, std::function<void(benchmark::State&, int)> fn);

// Painted pixels in every tile of below and in every other tile of layer.
void paintTiledPair(CBlockVMTC& layer, CBlockVMTC& below, uint32_t seed) {
    std::mt19937 rng(seed);
    for (CBlockVMTC* img : {&layer, &below}) {
        for (int32_t i = 0; i < img->getBlockCount(); ++i) {
            SBlockPack& p = img->getBlockBase()[i];
            if (img == &layer && i % 2 == 1) continue;
            img->commitBlock(&p);
            auto* px = reinterpret_cast<uint32_t*>(p.vAddr);
            for (uint32_t k = 0; k < img->unitBytes / 4; ++k) px[k] = painted(rng);
        }
    }
}

void registerScaling() {
    constexpr int32_t side = 4096;
    // The memory-bandwidth ceiling: a row copy of a whole 4096 x 4096 image
    // (reads a row, writes a row, as a blend of an opaque source does) in
    // bands of rows. An operation that moves as many bytes a pixel cannot
    // run faster on N threads than this copy does on N: its speed-up is at
    // most the copy's rate on N over its own rate on one, and where its
    // rate on N is near the copy's, it is memory bound.
    regScaling("Scaling/RowCopy4096", [](benchmark::State& state, int threads) {
        TMTC src(side, side), dst(side, side);
        src.PixelFill(0xFF336699u);
        dst.PixelFill(0xFF808080u);
        runScaling(
            state, threads,
            [&] {
                parallelPieces(side, 16, [&](int32_t first, int32_t end) {
                    for (int32_t y = first; y < end; ++y)
                        std::memcpy(dst.pixelAt(0, y), src.pixelAt(0, y), size_t(side) * 4);
                });
            },
            double(side) * side / 1e6);
    });
    // A whole painted layer composited onto the merged image.
    regScaling("Scaling/LayerBltTo4096_Std", [](benchmark::State& state, int threads) {
        static CBlockVMTC* layer = [] {
            auto* l = new CBlockVMTC(side, side);
            std::mt19937 rng(2024);
            for (int32_t i = 0; i < l->getBlockCount(); ++i) {
                SBlockPack& p = l->getBlockBase()[i];
                l->commitBlock(&p);
                auto* px = reinterpret_cast<uint32_t*>(p.vAddr);
                for (uint32_t k = 0; k < l->unitBytes / 4; ++k) px[k] = painted(rng);
            }
            return l;
        }();
        TMTC dst(side, side);
        dst.PixelFill(0xFF808080u);
        SLayerBlendAttr attr;
        attr.FOpacity = 200;
        runScaling(
            state, threads,
            [&] {
                layerBltTo(*layer, dst, attr, sPos{0, 0}, sBox{0, 0, side, side}, false);
            },
            double(side) * side / 1e6);
    });
    // The same layer onto a tiled image (a layer below, or the merged
    // image of a tiled document), half its tiles with memory.
    regScaling("Scaling/LayerBlt4096_Std_tiled", [](benchmark::State& state, int threads) {
        CBlockVMTC layer(side, side), below(side, side);
        paintTiledPair(layer, below, 2025);
        SLayerBlendAttr attr;
        attr.FOpacity = 200;
        runScaling(
            state, threads,
            [&] {
                layerBlt(below, layer, attr, sPos{0, 0}, sBox{0, 0, side, side});
            },
            double(side) * side / 1e6);
    });
    // Two layers merged into one with the merge kernels (the mix of a layer
    // merge down), half the upper layer's tiles with memory.
    regScaling("Scaling/MixWith4096_Std_tiled", [](benchmark::State& state, int threads) {
        CBlockVMTC layer(side, side), below(side, side);
        paintTiledPair(layer, below, 2026);
        runScaling(
            state, threads,
            [&] {
                mixWith(below, layer, sPos{0, 0}, sBox{0, 0, side, side}, 255, 200,
                        getLayerMergeKernel(LM_STD));
            },
            double(side) * side / 1e6);
    });
    // The softened inflation of a fill's area (the seed fill's last step).
    regScaling("Scaling/InflateAA4096", [](benchmark::State& state, int threads) {
        TChannel start(side, side);
        std::mt19937 rng(2027);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                *start.seek(x, y) = (x / 300 + y / 200) % 2 && rng() % 5 ? 9 : 0;
        TChannel ch(side, side);
        runScaling(
            state, threads, [&] { ch.makeInflateAA(255); }, double(side) * side / 1e6,
            [&] { start.Blt(ch, 0, 0); });
    });
    regScaling("Scaling/AreaAverage_2x_down", [](benchmark::State& state, int threads) {
        TMTC s(2048, 2048), d(1024, 1024);
        std::mt19937 rng(7);
        for (int32_t y = 0; y < 2048; ++y)
            for (int32_t x = 0; x < 2048; ++x) s.pixelAt(x, y)->all = rng();
        CScaleImageTMTC scaler(&s, &d);
        runScaling(
            state, threads,
            [&] {
                scaler.scale(sBox{0, 0, 2048, 2048}, sBox{0, 0, 1024, 1024});
            },
            1024.0 * 1024 / 1e6);
    });
    regScaling("Scaling/HalveXY4096", [](benchmark::State& state, int threads) {
        CBlockVMTC src(side, side), dst(side, side);
        std::mt19937 rng(3);
        for (int32_t i = 0; i < src.getBlockCount(); ++i) {
            SBlockPack& p = src.getBlockBase()[i];
            src.commitBlock(&p);
            auto* px = reinterpret_cast<uint32_t*>(p.vAddr);
            for (uint32_t k = 0; k < src.unitBytes / 4; ++k) px[k] = painted(rng);
        }
        // Once before timing: the first call commits the destination's
        // tiles, which would land on whichever side ran first.
        halveBlockVMTCXY(dst, src, sRect{0, 0, side, side});
        runScaling(
            state, threads,
            [&] {
                halveBlockVMTCXY(dst, src, sRect{0, 0, side, side});
            },
            double(side) * side / 1e6);
    });
}

void reg(const std::string& name, std::function<void(benchmark::State&)> fn, double minTime = 0.3) {
    benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& s) { fn(s); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(minTime);
}

// Each at 2, 4, 6 and 8 threads: where the speed-up stops growing shows whether
// the pool or the memory is the limit.
void regScaling(const std::string& name, std::function<void(benchmark::State&, int)> fn) {
    // A second at least: a one-thread side of a few hundred milliseconds
    // would otherwise give a ratio from one or two iterations.
    for (int threads : {2, 4, 6, 8})
        reg(
            name + "/" + std::to_string(threads) + "_vs_1_threads",
            [fn, threads](auto& s) { fn(s, threads); }, 1.0);
}

[[maybe_unused]] const bool registered = [] {
    // Both sides of many cases take tens of megabytes and give them back
    // every iteration; kept in the heap, the memory is warm for both,
    // instead of the allocator's thresholds (or the case that happened to
    // run first) deciding which side pays for fresh pages. Set before any
    // case of this executable runs.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    if (VIPS_INIT("bench_anchors")) return false;
    vips_cache_set_max(0);
    reg("Anchor/NormalOpaque/vs_pixman_OVER", [](auto& s) { runBlend(s, BlendCase::NormalOpaque); });
    reg("Anchor/NormalOpaque/vs_row_copy", runNormalVsBandwidth);
    reg("Anchor/Add/vs_pixman_ADD", [](auto& s) { runBlend(s, BlendCase::Add); });
    for (int threads : {1, 8}) {
        const std::string th = "/threads:" + std::to_string(threads);
        reg("Anchor/SparseLayerBltToEx/vs_pixman_per_tile" + th,
            [threads](auto& s) { runSparseLayer(s, threads); });
        reg("Anchor/AreaAverage_2x_down/vs_libvips" + th, [threads](auto& s) {
            runResample(s, {2048, 2048}, {1024, 1024}, threads);
        });
        reg("Anchor/AreaAverage_1.5x_down/vs_libvips" + th, [threads](auto& s) {
            runResample(s, {2048, 2048}, {1365, 1365}, threads);
        });
        reg("Anchor/AreaAverage_1.5x_up/vs_libvips" + th, [threads](auto& s) {
            runResample(s, {1024, 1024}, {1536, 1536}, threads);
        });
    }
    reg("Anchor/Bmp32Decode/vs_row_copy", runBmp);
    registerScaling();
    // Last: libmypaint's OpenMP threads keep spinning a while after their
    // work and would take the cores from whatever ran next.
    for (int threads : {1, 8}) {
        for (int r : {20, 50, 200})
            reg("Anchor/RoundDab_r" + std::to_string(r) + "/vs_libmypaint/threads:" + std::to_string(threads),
                [r, threads](auto& s) { runDabs(s, float(r), threads); });
    }
    return true;
}();

} // namespace
