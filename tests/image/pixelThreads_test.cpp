// Data-parallel pixel work: the pieces cover every item once on any thread
// count, nested and concurrent calls work, and the threaded composites and
// resampling give the bytes of one thread. Named *Thread* so that they also
// run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "image/channel.h"
#include "image/halving.h"
#include "image/layerModes.h"
#include "image/paintKernels.h"
#include "image/pixelThreads.h"
#include "image/scaleImage.h"
#include "image/vtcComposite.h"

namespace {

// Compares threaded pixel work with the same work done on one thread. A comparison test wraps the
// work in a lambda that sets the thread count through CPixelThreadsScope, builds a fresh target,
// runs the operation and flattens the result into a vector. The vector of run(1) is the reference
// for the runs on these thread counts. Random input comes from fixed seeds, so a mismatch can be
// repeated. The first tests look at parallelPieces itself: how it cuts a range, what nested and
// simultaneous calls do, and how the scope puts the count back.
const int32_t kThreadCounts[] = {2, 3, 8};

// Counts how often an item is handed out: a 0 at the end is a gap between pieces, a 2 is an
// overlap. The tables include no items at all, fewer items than threads, and a minimum piece
// larger than the whole range.
TEST(PixelThreads, PiecesCoverEveryItemOnceOnAnyThreadCount) {
    for (int32_t threads : {1, 2, 3, 8, 33}) {
        CPixelThreadsScope use(threads);
        for (int32_t count : {0, 1, 7, 100, 1000}) {
            for (int32_t minPiece : {0, 1, 16, 5000}) {
                // Atomics can be neither copied nor moved, so the vector is built at its final
                // size; its counters start at 0.
                std::vector<std::atomic<int32_t>> seen(static_cast<size_t>(count));
                parallelPieces(count, minPiece, [&](int32_t first, int32_t end) {
                    // An empty piece is not allowed, so for a count of 0 the body must not be
                    // called. A fatal assertion in here leaves the lambda, not the test.
                    ASSERT_LT(first, end);
                    // A minimum of 0 counts as 1. With 100 items and a minimum of 16, a piece of
                    // fewer than 16 items has to end at 100. With a minimum of 5000 a piece is
                    // short whatever its size, so a single piece must take the whole range.
                    if (end - first < std::max(minPiece, 1)) {
                        EXPECT_EQ(end, count) << "a short piece but the last";
                    }
                    // Pieces may run at the same time, and two overlapping ones would hit the same
                    // counter. The atomic increment makes such an overlap show as a 2 instead of
                    // being lost in a race.
                    for (int32_t i = first; i < end; ++i) seen[size_t(i)].fetch_add(1);
                });
                for (int32_t i = 0; i < count; ++i)
                    ASSERT_EQ(seen[size_t(i)].load(), 1)
                        << threads << " threads, count " << count << " item " << i;
            }
        }
    }
}

// An outer call cuts 64 items into pieces, and the body of a piece calls parallelPieces again over
// 100 items. The inner call has to do its whole range on the thread that made it.
TEST(PixelThreads, NestedWorkStaysOnItsPiecesThread) {
    CPixelThreadsScope use(4);
    std::atomic<int32_t> total{0}, foreign{0};
    parallelPieces(64, 1, [&](int32_t first, int32_t end) {
        // Taken inside the outer piece, because that thread, not the one running the test, is
        // where the inner pieces must stay.
        const std::thread::id me = std::this_thread::get_id();
        parallelPieces(100, 1, [&](int32_t a, int32_t b) {
            if (std::this_thread::get_id() != me) foreign.fetch_add(1);
            // The inner lengths add up to 100 for one outer piece, and the outer lengths add up to
            // 64, so the total is 64 * 100 = 6400 however the two ranges are cut.
            total.fetch_add((b - a) * (end - first));
        });
    });
    EXPECT_EQ(total.load(), 6400);
    EXPECT_EQ(foreign.load(), 0);
}

// Six threads call parallelPieces at the same time, 20 rounds each, and add to a sum of their own.
// An item lost, done twice or run with another caller's body would change one of the sums.
TEST(PixelThreads, ConcurrentCallersEachFinishTheirOwnWork) {
    CPixelThreadsScope use(4);
    std::vector<std::thread> callers;
    std::vector<std::atomic<int64_t>> sums(6);
    for (size_t c = 0; c < sums.size(); ++c) {
        // The index c is captured by value because the loop goes on while the thread runs; the
        // sums are shared by reference and must outlive the threads.
        callers.emplace_back([&, c] {
            for (int round = 0; round < 20; ++round) {
                parallelPieces(1000, 10, [&](int32_t first, int32_t end) {
                    for (int32_t i = first; i < end; ++i) sums[c].fetch_add(i);
                });
            }
        });
    }
    // Joining first makes the sums final before they are read, and a std::thread destroyed while
    // still joinable would end the program.
    for (std::thread& t : callers) t.join();
    // The items 0 to 999 add up to 499500, and 20 rounds of that give 9990000.
    for (const auto& s : sums) EXPECT_EQ(s.load(), 20 * 999 * 1000 / 2);
}

TEST(PixelThreads, ScopeRestoresTheCount) {
    // The count before the scope is read, not assumed, since the test does not set it itself.
    const int32_t before = pixelThreadCount();
    {
        CPixelThreadsScope use(5);
        EXPECT_EQ(pixelThreadCount(), 5);
    }
    EXPECT_EQ(pixelThreadCount(), before);
}

// Takes three draws a pixel, so the content depends on the seed and the size alone. The second
// mask is applied after the first and wins over it: a quarter of the pixels come out opaque, 3/16
// fully transparent and the rest with random alpha.
void fillPainted(TMTC& img, uint32_t seed) {
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < img.m_dwHeight; ++y) {
        for (int32_t x = 0; x < img.m_dwWidth; ++x) {
            uint32_t v = uint32_t(rng());
            if (rng() % 4 == 0) v &= 0x00FFFFFFu;
            if (rng() % 4 == 0) v |= 0xFF000000u;
            img.pixelAt(x, y)->all = v;
        }
    }
}

// Lists the pixels row by row, so pixel (x, y) is entry y * width + x and two images of one size
// can be compared as vectors.
std::vector<uint32_t> pixelsOf(const TMTC& img) {
    std::vector<uint32_t> v;
    for (int32_t y = 0; y < img.m_dwHeight; ++y)
        for (int32_t x = 0; x < img.m_dwWidth; ++x) v.push_back(img.pixelAt(x, y)->all);
    return v;
}

// Runs both sets of the resampler, scale and scale2, on the same painted source, with the
// destination image made anew for each run.
TEST(PixelThreads, ResamplingGivesTheBytesOfOneThread) {
    TMTC src(600, 400);
    fillPainted(src, 5);
    struct Case {
        sSize dst;
        sBox dstBox;
    };
    // Halving, enlarging by 1.5, and a box that reduces across (600 to 411) while it enlarges down
    // (400 to 470). The last box leaves a border of the 500 x 500 target uncovered.
    const Case cases[] = {
        {{300, 200}, {0, 0, 300, 200}}, {{900, 600}, {0, 0, 900, 600}}, {{500, 500}, {7, 3, 411, 470}}};
    for (const Case& c : cases) {
        for (bool weighted : {false, true}) {
            auto run = [&](int32_t threads) {
                CPixelThreadsScope use(threads);
                TMTC dst(c.dst);
                // The fill gives the pixels outside the destination box a known value; they are
                // compared too, so a write past the box by some thread would show.
                dst.PixelFill(0x01020304u);
                CScaleImageTMTC s(&src, &dst);
                // The lambda returns a vector, and the ASSERT macros need a function returning
                // void, so the checks inside it are EXPECT.
                EXPECT_TRUE(weighted ? s.scale2(boxFromSize(src.FPSZ()), c.dstBox)
                                     : s.scale(boxFromSize(src.FPSZ()), c.dstBox));
                return pixelsOf(dst);
            };
            const std::vector<uint32_t> one = run(1);
            for (int32_t threads : kThreadCounts)
                EXPECT_TRUE(run(threads) == one) << threads << " threads to " << c.dst.x << "x" << c.dst.y;
        }
    }
}

// A tiled image with committed tiles of random pixels and uncommitted ones
// with visible and invisible backgrounds.
void fillMixedTiles(CBlockVMTC& img, uint32_t seed) {
    // The draws follow tile order, so a seed and an image size fix which tiles get memory and what
    // they hold.
    std::mt19937 rng(seed);
    for (int32_t i = 0; i < img.getBlockCount(); ++i) {
        SBlockPack& p = img.getBlockBase()[i];
        switch (rng() % 3) {
        case 0: {
            // The tile gets its memory here, so vAddr may be read only after this call.
            img.commitBlock(&p);
            auto* px = reinterpret_cast<uint32_t*>(p.vAddr);
            for (uint32_t k = 0; k < img.unitBytes / 4; ++k) px[k] = uint32_t(rng());
            break;
        }
        case 1:
            // Setting the top bit gives an alpha of at least 128, so the background is visible.
            p.bgCol.all = uint32_t(rng()) | 0x80000000u;
            break;
        default:
            // The alpha is 0 but the colour bits stay random, so backgrounds that are equally
            // invisible still differ in value.
            p.bgCol.all = uint32_t(rng()) & 0x00FFFFFFu;
        }
    }
}

// A layer with committed tiles of painted pixels, uncommitted ones with
// visible and invisible backgrounds, composited at an offset that cuts it.
TEST(PixelThreads, CompositesGiveTheBytesOfOneThread) {
    CBlockVMTC layer(700, 650);
    fillMixedTiles(layer, 11);
    TMTC start(640, 600);
    fillPainted(start, 3);
    const sPos at{-13, 21};
    // The box is larger than the 640 x 600 target in both directions, so part of it cannot land
    // there whatever the offset.
    const sBox box{5, 3, 690, 640};
    // A failure message prints the kind as its number, counted from 0: kind 3 is
    // LayerBltToDissolved.
    enum Kind {
        BltToEx,
        BlendToEx,
        LayerBltTo,
        LayerBltToDissolved,
        CopyTo,
        BltTo,
        MixTo,
        MixToEx,
        OldBltTo
    };
    for (Kind kind :
         {BltToEx, BlendToEx, LayerBltTo, LayerBltToDissolved, CopyTo, BltTo, MixTo, MixToEx, OldBltTo}) {
        for (TLayerMode mode : {LM_STD, LM_HUE}) {
            auto run = [&](int32_t threads) {
                CPixelThreadsScope use(threads);
                TMTC dst(start.FPSZ());
                // The composites work on the pixels already there, so a run must begin with the
                // same start image again.
                for (int32_t y = 0; y < dst.m_dwHeight; ++y)
                    for (int32_t x = 0; x < dst.m_dwWidth; ++x)
                        dst.pixelAt(x, y)->all = start.pixelAt(x, y)->all;
                const SLayerParam* row = getLayerParam(mode);
                SLayerBlendAttr attr;
                attr.FLayerMode = mode;
                attr.FOpacity = 201;
                switch (kind) {
                case BltToEx:
                    bltToEx(layer, dst, at, box, 201, row->fnBlt);
                    break;
                case BlendToEx:
                    blendToEx(layer, dst, at, box, 201, row->fnPutA);
                    break;
                // Differs from LayerBltTo in the attributes alone, so it sets them and falls
                // through to the same call. The random table is built with the same arguments in
                // every run; otherwise two runs would dissolve different pixels.
                case LayerBltToDissolved:
                    attr.ditherEnable = true;
                    attr.dither = 120;
                    initRand(attr.dizRand, 77, 0, 255);
                    [[fallthrough]];
                case LayerBltTo:
                    EXPECT_TRUE(layerBltTo(layer, dst, attr, at, box, false));
                    break;
                case CopyTo:
                    CopyToEx(layer, dst, at, box);
                    break;
                case BltTo:
                    EXPECT_TRUE(bltTo(layer, dst, at, box, 201, mode == LM_STD));
                    break;
                case MixTo:
                    EXPECT_TRUE(mixTo(layer, dst, at, box, 230, 201, getLayerMergeKernel(mode)));
                    break;
                case MixToEx:
                    EXPECT_TRUE(mixToEx(layer, dst, at, box, 230, 201,
                                        makeOldLayerMixParam(*getLayerParam(LM_MUL), *row, false)));
                    break;
                case OldBltTo:
                    // The old composite is run with LM_MUL in place of LM_STD, and with LM_HUE as
                    // it is.
                    attr.FLayerMode = mode == LM_STD ? LM_MUL : mode;
                    EXPECT_TRUE(layerOldBltTo(layer, dst, attr, at, box));
                    break;
                }
                return pixelsOf(dst);
            };
            const std::vector<uint32_t> one = run(1);
            for (int32_t threads : kThreadCounts)
                EXPECT_TRUE(run(threads) == one)
                    << "kind " << kind << " mode " << int(mode) << " on " << threads;
        }
    }
}

// Composites of one tiled image onto another: the pixels, which tiles hold
// memory and the backgrounds of the others all come out as on one thread,
// at an offset that cuts the tiles and at one that lines up with them, onto
// a destination with tiles of every kind and onto one whose tiles all hold
// memory (where the threads start on the rows at once).
TEST(PixelThreads, TiledCompositesGiveTheTilesOfOneThread) {
    CBlockVMTC layer(700, 650), mixed(640, 600);
    fillMixedTiles(layer, 31);
    fillMixedTiles(mixed, 37);
    CBlockVMTC whole(mixed);
    for (int32_t i = 0; i < whole.getBlockCount(); ++i)
        ASSERT_TRUE(whole.commitBlock(&whole.getBlockBase()[i]));
    // BltRefused: no tile memory to be had, so the walk stops at the first
    // destination tile without memory, after putting the pieces before it.
    // MixRefused: the same for a mix, which then reports failure. Onto whole
    // tiles neither needs memory and both succeed.
    enum Kind { LayerBlt, BltWithEx, BlendWithEx, BltRefused, MixWith, MixWithEx, OldBltTo, MixRefused };
    struct Place {
        sPos at;
        sBox box;
    };
    const Place places[] = {{{-13, 21}, {5, 3, 690, 640}}, {{32, 64}, {0, 0, 700, 650}}};
    for (Kind kind :
         {LayerBlt, BltWithEx, BlendWithEx, BltRefused, MixWith, MixWithEx, OldBltTo, MixRefused}) {
        for (TLayerMode mode : {LM_STD, LM_HUE}) {
            // The first entry spells out the pair type, and the braced ones after it take that
            // type. The pairs hold references, so no image is copied, and the address test against
            // whole further down works.
            for (const auto& item : {std::pair<const Place&, const CBlockVMTC&>(places[0], mixed),
                                     {places[1], mixed},
                                     {places[0], whole},
                                     {places[1], whole}}) {
                const Place& pl = item.first;
                const CBlockVMTC& start = item.second;
                auto run = [&](int32_t threads) {
                    CPixelThreadsScope use(threads);
                    // The copy is made before a refusing allocator is installed below, so the
                    // tiles of the start image can still get their memory.
                    CBlockVMTC dst(start);
                    const SLayerParam* row = getLayerParam(mode);
                    SLayerBlendAttr attr;
                    attr.FLayerMode = mode;
                    attr.FOpacity = 201;
                    switch (kind) {
                    case LayerBlt:
                        EXPECT_TRUE(layerBlt(dst, layer, attr, pl.at, pl.box));
                        break;
                    case BltWithEx:
                        EXPECT_TRUE(bltWithEx(dst, layer, pl.at, pl.box, 201, row->fnBlt));
                        break;
                    case BlendWithEx:
                        EXPECT_TRUE(blendWithEx(dst, layer, pl.at, pl.box, 201, row->fnPutA));
                        break;
                    // The refusing allocator is set for this one call. The check is an EXPECT, so
                    // even when it fails the next line puts the previous allocator back for the
                    // runs that follow.
                    case BltRefused: {
                        const TBlockAllocFunc prev =
                            setBlockAllocFunc([](size_t) -> void* { return nullptr; });
                        EXPECT_EQ(bltWithEx(dst, layer, pl.at, pl.box, 201, row->fnBlt), &start == &whole);
                        setBlockAllocFunc(prev);
                        break;
                    }
                    case MixWith:
                        EXPECT_TRUE(mixWith(dst, layer, pl.at, pl.box, 230, 201, getLayerMergeKernel(mode)));
                        break;
                    case MixWithEx:
                        EXPECT_TRUE(mixWithEx(dst, layer, pl.at, pl.box, 230, 201,
                                              makeOldLayerMixParam(*getLayerParam(LM_MUL), *row, false)));
                        break;
                    case OldBltTo:
                        attr.FLayerMode = mode == LM_STD ? LM_MUL : mode;
                        EXPECT_TRUE(oldBltTo(layer, dst, attr, pl.at, pl.box));
                        break;
                    // As for BltRefused, success is expected just for the target whose tiles were
                    // all committed beforehand.
                    case MixRefused: {
                        const TBlockAllocFunc prev =
                            setBlockAllocFunc([](size_t) -> void* { return nullptr; });
                        EXPECT_EQ(mixWith(dst, layer, pl.at, pl.box, 230, 201, getLayerMergeKernel(mode)),
                                  &start == &whole);
                        setBlockAllocFunc(prev);
                        break;
                    }
                    }
                    std::vector<uint32_t> v;
                    for (int32_t y = 0; y < dst.imageSize.y; ++y)
                        for (int32_t x = 0; x < dst.imageSize.x; ++x) v.push_back(dst.getColor(x, y));
                    // After the pixels come two entries a tile: whether it holds memory, and its
                    // background. For a tile with memory the background is entered as 0, so
                    // whatever is left in bgCol there does not count as a difference.
                    for (int32_t i = 0; i < dst.getBlockCount(); ++i) {
                        const SBlockPack& p = dst.getBlockBase()[i];
                        v.push_back(p.commit ? 1u : 0u);
                        v.push_back(p.commit ? 0u : p.bgCol.all);
                    }
                    return v;
                };
                const std::vector<uint32_t> one = run(1);
                for (int32_t threads : kThreadCounts)
                    EXPECT_TRUE(run(threads) == one)
                        << "kind " << kind << " mode " << int(mode) << " at " << pl.at.x << "," << pl.at.y
                        << (&start == &whole ? " onto whole tiles" : "") << " on " << threads;
            }
        }
    }
}

// The inflations of a channel (every set byte to one value, then edges
// widened, then softened) over sparse spots and a few large areas.
TEST(PixelThreads, ChannelInflationGivesTheBytesOfOneThread) {
    TChannel start(530, 410);
    std::mt19937 rng(19);
    start.PixelFill(0);
    // One pixel in seven is set anywhere. In 90 x 70 blocks whose column and row numbers add up to
    // a multiple of 3, eight in nine of the others are set as well. The values run from 1 to 255,
    // so a chosen pixel is really set.
    for (int32_t y = 0; y < start.m_dwHeight; ++y)
        for (int32_t x = 0; x < start.m_dwWidth; ++x)
            if (rng() % 7 == 0 || ((x / 90 + y / 70) % 3 == 0 && rng() % 9 != 0))
                *start.seek(x, y) = uint8_t(1 + rng() % 255);
    enum Kind { Plain, Edged, Softened };
    for (Kind kind : {Plain, Edged, Softened}) {
        auto run = [&](int32_t threads) {
            CPixelThreadsScope use(threads);
            // The inflations change the channel in place, so a run works on its own copy.
            TChannel ch(start);
            if (kind == Plain)
                ch.makeInflateNA(200);
            else if (kind == Edged)
                ch.makeInflate(200, 42);
            else
                ch.makeInflateAA(200);
            // Takes the width of a row from its first pixel on, so bytes that may lie between rows
            // stay out of the comparison.
            std::vector<uint8_t> v;
            for (int32_t y = 0; y < ch.m_dwHeight; ++y)
                v.insert(v.end(), ch.seek(0, y), ch.seek(0, y) + ch.m_dwWidth);
            return v;
        };
        const std::vector<uint8_t> one = run(1);
        for (int32_t threads : kThreadCounts) EXPECT_TRUE(run(threads) == one) << kind << " on " << threads;
    }
}

// Whole-image halving of a layer and a mask in x, y and both, over a part
// that cuts tiles.
TEST(PixelThreads, HalvingGivesTheBytesOfOneThread) {
    CBlockVMTC layer(600, 450);
    CBlockVCH mask(600, 450);
    std::mt19937 rng(23);
    for (int32_t i = 0; i < layer.getBlockCount(); ++i) {
        SBlockPack& p = layer.getBlockBase()[i];
        if (rng() % 3 == 0) {
            p.bgCol.all = uint32_t(rng());
            continue;
        }
        layer.commitBlock(&p);
        auto* px = reinterpret_cast<uint32_t*>(p.vAddr);
        for (uint32_t k = 0; k < layer.unitBytes / 4; ++k) px[k] = uint32_t(rng());
    }
    for (int32_t i = 0; i < mask.getBlockCount(); ++i) {
        SBlockPack& p = mask.getBlockBase()[i];
        // A tile skipped here keeps the state the new mask gave it; unlike the layer's tiles it
        // gets no random background.
        if (rng() % 3 == 0) continue;
        mask.commitBlock(&p);
        for (uint32_t k = 0; k < mask.unitBytes; ++k) p.vAddr[k] = uint8_t(rng());
    }
    // The corners are (3, 5) and (590, 440): an odd start in both directions, and an end short of
    // the 600 x 450 image.
    const sRect part{3, 5, 590, 440};
    for (int which = 0; which < 3; ++which) {
        // The halving in direction `which` of src, read back whole.
        auto run = [&](auto& dst, const auto& src, auto halveX, auto halveY, auto halveXY, int32_t threads) {
            CPixelThreadsScope use(threads);
            EXPECT_TRUE(which == 0   ? halveX(dst, src, part)
                        : which == 1 ? halveY(dst, src, part)
                                     : halveXY(dst, src, part));
            std::vector<uint32_t> v;
            // Reads the whole target, not just the halved part, so a pixel written in the wrong
            // place shows too.
            for (int32_t y = 0; y < 450; ++y)
                for (int32_t x = 0; x < 600; ++x) v.push_back(dst.getColor(x, y));
            return v;
        };
        auto runLayer = [&](int32_t threads) {
            CBlockVMTC dst(600, 450);
            dst.PixelFill(0x11223344u);
            return run(dst, layer, halveBlockVMTCX, halveBlockVMTCY, halveBlockVMTCXY, threads);
        };
        auto runMask = [&](int32_t threads) {
            CBlockVCH dst(600, 450);
            return run(dst, mask, halveBlockVCHX, halveBlockVCHY, halveBlockVCHXY, threads);
        };
        const std::vector<uint32_t> oneLayer = runLayer(1), oneMask = runMask(1);
        for (int32_t threads : kThreadCounts) {
            EXPECT_TRUE(runLayer(threads) == oneLayer) << "layer, direction " << which << ", " << threads;
            EXPECT_TRUE(runMask(threads) == oneMask) << "mask, direction " << which << ", " << threads;
        }
    }
}

} // namespace
