// Randomised differential tests of the tiled images against a flat model.
//
// The model is a plain image (TMTC or TChannel) the size of the whole tile
// grid, so it also holds what an edge tile keeps beyond the image edge, plus
// one committed flag a tile. The rules it follows are the visible contract
// of the tiled images, worked pixel by pixel over whole tiles:
// - a write over an uncommitted tile that covers the tile's part of the image
//   changes the whole tile (its background) and commits nothing;
// - any other write commits the tile, which keeps its old value everywhere
//   it is not written;
// - shrinking drops a committed tile whose whole unit holds one value (or,
//   when asked, no visible pixel: it becomes transparent white).
// After every step every pixel of the grid, every committed flag and the
// byte count must agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "image/layerModes.h"
#include "image/vch.h"
#include "image/vtc.h"

namespace {

// The grid rounds the size up to whole tiles of edge u, so 100 x 70 with u = 32 gives 4 x 3 tiles,
// or 128 x 96 pixels. The code below divides by u and takes remainders by values built from w and
// h, so all three must be positive.
struct Geometry {
    int32_t w, h, u;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print the test parameter, so
// it has to stay in the namespace of Geometry.
void PrintTo(const Geometry& g, std::ostream* os) {
    *os << g.w << " x " << g.h << " in tiles of " << g.u;
}

// Boxes may be empty or reach past the image, so clipping is exercised as well. The draws stand in
// braced lists, which evaluate left to right, so one generator state always gives the same box.
sBox randomBox(std::mt19937& rng, const Geometry& g) {
    // Tile counts rounded up, so that the whole-tile case can also start on a cut edge tile.
    const int32_t across = (g.w + g.u - 1) / g.u, down = (g.h + g.u - 1) / g.u;
    switch (rng() % 5) {
    case 0: // whole tiles, the common case of fills over large areas
        return {int32_t(rng() % uint32_t(across)) * g.u, int32_t(rng() % uint32_t(down)) * g.u,
                g.u * int32_t(1 + rng() % 3), g.u * int32_t(1 + rng() % 2)};
    // Starts at -3 to 0 and ends at least 5 pixels past the far edges, so it covers the whole
    // image whatever is drawn.
    case 1: // everything and more
        return {-int32_t(rng() % 4), -int32_t(rng() % 4), g.w + 8, g.h + 8};
    // Three draws in five land here. The start runs from -10 to 9 past the far edge and the size
    // from 0 to 69, which includes empty boxes and boxes wholly off the image.
    default:
        return {int32_t(rng() % uint32_t(g.w + 20)) - 10, int32_t(rng() % uint32_t(g.h + 20)) - 10,
                int32_t(rng() % 70), int32_t(rng() % 70)};
    }
}

// Few distinct values, so that tiles often become uniform again.
uint32_t randomColour(std::mt19937& rng) {
    // Half of the entries have zero alpha but differ in colour, so a tile can be invisible without
    // being uniform, which the two shrink modes treat differently.
    const uint32_t palette[] = {0x00FFFFFFu, 0xFF000000u, 0x80336699u, 0x00000000u, 0xFFFFFFFFu, 0x00336699u};
    return rng() % 7 == 0 ? uint32_t(rng()) : palette[rng() % 6];
}

// Flat holds the expected pixels and committed the expected state of each tile, both indexed row
// by row. An uncommitted tile holds one value over its whole unit in flat; the methods must keep
// that true, since shrinking and the rectangle checks rely on it.
template <class Flat> struct TileModel {
    Geometry g;
    int32_t across, down;
    Flat flat;
    std::vector<char> committed;

    // The initialisers run in declaration order, and flat and committed need across and down
    // first. For 45 x 77 in tiles of 8 this gives 6 x 10 tiles and a flat image of 48 x 80.
    explicit TileModel(const Geometry& geo)
        : g(geo), across((geo.w + geo.u - 1) / geo.u), down((geo.h + geo.u - 1) / geo.u),
          flat(across * geo.u, down * geo.u), committed(size_t(across) * size_t(down), 0) {}

    int32_t tiles() const { return across * down; }
    // With 4 tiles across and u = 32, tile 5 is column 1, row 1, so its box is {32, 32, 32, 32}.
    // It is never cut at the image edge.
    sBox unitBox(int32_t t) const { return {(t % across) * g.u, (t / across) * g.u, g.u, g.u}; }
    // The part of the tile inside the image: for 100 x 70 in tiles of 32, tile 11 gives {96, 64,
    // 4, 6}. It is never empty, because the counts are rounded up and so every tile starts inside
    // the image.
    sBox imagePart(int32_t t) const {
        sBox b = unitBox(t);
        intersectBoxRect(b, {0, 0, g.w, g.h});
        return b;
    }
    // Needs coordinates that are not negative, since integer division rounds towards zero and
    // would put -1 into tile 0.
    int32_t tileOf(int32_t x, int32_t y) const { return (x / g.u) + (y / g.u) * across; }
    // The flags are only ever 0 or 1, so their sum is the count.
    int32_t committedCount() const {
        int32_t n = 0;
        for (char c : committed) n += c;
        return n;
    }

    // op(flat, box) over box clipped to the image, tile by tile.
    template <class Op> void area(const sBox& box, Op&& op) {
        sBox b = box;
        // A box that misses the image must leave every flag alone, so nothing is committed.
        if (!intersectBoxRect(b, {0, 0, g.w, g.h})) return;
        for (int32_t t = 0; t < tiles(); ++t) {
            const sBox part = imagePart(t);
            sBox piece = part;
            if (!intersectBox(piece, b)) continue;
            // Coverage is measured against the part inside the image, but the write then goes to
            // the whole unit. In a 100 x 70 image, a box holding {96, 64, 4, 6} changes all 32 x
            // 32 pixels of uncommitted tile 11. Had the tile been committed, only those 4 x 6
            // pixels would change and the rest would keep their old value.
            if (!committed[t] && piece == part) {
                op(flat, unitBox(t));
            } else {
                committed[t] = 1;
                op(flat, piece);
            }
        }
    }
};

// ======================================================================
// 32-bit layer image against a TMTC

struct VmtcModel : TileModel<TMTC> {
    // Transparent white is the background that a new tile of the 32-bit image starts with.
    explicit VmtcModel(const Geometry& geo) : TileModel(geo) { flat.PixelFill(0x00FFFFFFu); }

    // Returns 1 if the tile was given back and 0 if it stays as it was. The whole unit is
    // examined, so a differing pixel beyond the image edge is enough to keep an edge tile
    // committed.
    int32_t shrinkTile(int32_t t, bool transparent) {
        if (!committed[t]) return 0;
        const sBox ub = unitBox(t);
        const uint32_t first = flat.getColor(ub.x, ub.y);
        bool same = true, invisible = true;
        for (int32_t y = ub.y; y < ub.y + ub.h; ++y)
            for (int32_t x = ub.x; x < ub.x + ub.w; ++x) {
                same = same && flat.getColor(x, y) == first;
                invisible = invisible && (flat.getColor(x, y) >> 24) == 0;
            }
        // One tile holding both 0x00000000 and 0x00336699 is not uniform, yet with transparent set
        // it is dropped and becomes 0x00FFFFFF. With transparent off it stays committed. A tile
        // whose first pixel is visible can only go by being uniform, so it takes the other branch.
        if (transparent && (first >> 24) == 0) {
            if (!invisible) return 0;
            flat.fillBoxC(ub, 0x00FFFFFFu);
        } else if (!same) {
            return 0;
        }
        // The flat image needs no change for a uniform tile, as its pixels already hold the value
        // that becomes the background.
        committed[t] = 0;
        return 1;
    }
    int32_t shrink(bool transparent) {
        int32_t n = 0;
        for (int32_t t = 0; t < tiles(); ++t) n += shrinkTile(t, transparent);
        return n;
    }
    // The rectangle only selects tiles: touching one image pixel of a tile is enough to have its
    // whole unit examined. A rectangle that misses the image changes nothing.
    void shrink(const sRect& r, bool transparent) {
        sRect c = r;
        if (!clipRectToSize(c, {g.w, g.h})) return;
        for (int32_t t = 0; t < tiles(); ++t) {
            sBox part = imagePart(t);
            if (intersectBoxRect(part, c)) shrinkTile(t, transparent);
        }
    }
    // The flips move the whole picture out and back in, committing every
    // tile, and then return the uniform ones.
    void flip(int kind, const sBox& box) {
        // A box that misses the image moves no pixels, but the steps after it still run, so
        // uniform tiles that were committed are returned even then.
        sBox b = box;
        if (intersectBoxRect(b, {0, 0, g.w, g.h})) {
            if (kind == 0)
                flat.flipLR(b);
            else if (kind == 1)
                flat.flipTB(b);
            else
                flat.rot180(b);
        }
        // Marking every tile lets the shrink decide each one afresh. A tile that was plain
        // background and received mixed pixels stays committed, while one that became uniform is
        // released.
        for (char& c : committed) c = 1;
        shrink(false);
    }
};

// Compares the whole grid, including pixels beyond the image edge. A failing ASSERT leaves only
// this function, so the caller has to test for a fatal failure itself.
void expectVmtcMatches(const CBlockVMTC& img, const VmtcModel& m, int step) {
    for (int32_t y = 0; y < m.flat.m_dwHeight; ++y)
        for (int32_t x = 0; x < m.flat.m_dwWidth; ++x)
            ASSERT_EQ(img.getColor(x, y), m.flat.getColor(x, y))
                << "step " << step << " at " << x << "," << y;
    for (int32_t t = 0; t < m.tiles(); ++t)
        ASSERT_EQ(img.getBlockBase()[t].commit, m.committed[t] != 0) << "step " << step << " tile " << t;
    ASSERT_EQ(img.getCommitBlockCount(), m.committedCount()) << "step " << step;
    ASSERT_EQ(img.getImageDataBytes(), uint64_t(m.committedCount()) * img.unitBytes) << "step " << step;
}

// The three content searches against the model.
void expectVmtcRects(const CBlockVMTC& img, const VmtcModel& m, int step) {
    bool anyBlock = false, anyVisible = false, anyPixel = false;
    sRect blk{}, vis{}, px{};
    // The first rectangle replaces the initial zero one instead of being joined with it, so the
    // origin is not drawn into the result.
    auto add = [](bool& any, sRect& r, const sRect& s) {
        if (any)
            unionRect(r, s);
        else
            r = s;
        any = true;
    };
    for (int32_t t = 0; t < m.tiles(); ++t) {
        const sBox ub = m.unitBox(t);
        const sRect ur = boxToRect(ub);
        bool visible = false;
        for (int32_t y = ub.y; y < ub.y + ub.h && !visible; ++y)
            for (int32_t x = ub.x; x < ub.x + ub.w && !visible; ++x)
                visible = (m.flat.getColor(x, y) >> 24) != 0;
        if (m.committed[t] || visible) add(anyBlock, blk, ur);
        if (visible) add(anyVisible, vis, ur);
    }
    for (int32_t y = 0; y < m.g.h; ++y)
        for (int32_t x = 0; x < m.g.w; ++x)
            if ((m.flat.getColor(x, y) >> 24) != 0) add(anyPixel, px, {x, y, x + 1, y + 1});
    sRect r{};
    ASSERT_EQ(img.findBlockRect(r), anyBlock) << "step " << step;
    if (anyBlock) {
        ASSERT_EQ(r, blk) << "step " << step;
    }
    ASSERT_EQ(img.findVisibleRect(r), anyVisible) << "step " << step;
    if (anyVisible) {
        ASSERT_EQ(r, vis) << "step " << step;
    }
    ASSERT_EQ(img.findRect(r), anyPixel) << "step " << step;
    if (anyPixel) {
        ASSERT_EQ(r, px) << "step " << step;
    }
}

// Each step applies one random operation with the same arguments to the image and to the model,
// then compares them. Steps build on each other, so tiles pass through many mixtures of committed
// and background state.
void runVmtc(const Geometry& g, uint32_t seed, int steps) {
    std::mt19937 rng(seed);
    CBlockVMTC img(g.w, g.h, g.u);
    ASSERT_TRUE(img.isEnable());
    VmtcModel m(g);
    for (int step = 0; step < steps; ++step) {
        const sBox box = randomBox(rng, g);
        const uint32_t c = randomColour(rng);
        switch (rng() % 16) {
        case 0:
        case 1:
            img.fillImage(box, c);
            m.area(box, [&](TMTC& f, const sBox& b) { f.maskImage(b, 0x00FFFFFFu, c); });
            break;
        case 2:
        case 3: {
            // Zero in half of the draws, 255 in a quarter and any byte in the rest, so that tiles
            // often become wholly invisible or opaque.
            const uint8_t a = uint8_t(rng() % 2 ? 0 : rng() % 2 ? 255 : rng());
            img.setAlpha(box, a);
            m.area(box, [&](TMTC& f, const sBox& b) { f.setAlphaPart(b, a); });
            break;
        }
        case 4: {
            // Half of the masks flip only the alpha bits, which turns opaque pixels invisible and
            // back without touching their colour.
            const uint32_t mask = rng() % 2 ? 0xFF000000u : uint32_t(rng());
            img.effectXor(box, mask);
            m.area(box, [&](TMTC& f, const sBox& b) { f.effectXor(b, mask); });
            break;
        }
        case 5: {
            const uint32_t mask = uint32_t(rng());
            img.maskImage(box, mask, c);
            m.area(box, [&](TMTC& f, const sBox& b) { f.maskImage(b, mask, c); });
            break;
        }
        case 6: {
            const uint32_t lm = rng() % LM_MAX_NUM;
            img.clearImage(box, lm);
            const uint32_t bg = getLayerModeBgColor(lm).all;
            m.area(box, [&](TMTC& f, const sBox& b) { f.maskImage(b, 0x00FFFFFFu, bg); });
            break;
        }
        case 7:
        case 8: {
            // A single pixel commits its tile even when it already has that colour, so the flag is
            // set without comparing values.
            const int n = int(1 + rng() % 12);
            for (int k = 0; k < n; ++k) {
                const int32_t x = int32_t(rng() % uint32_t(g.w)), y = int32_t(rng() % uint32_t(g.h));
                const uint32_t col = randomColour(rng);
                img.setPixel(x, y, col);
                m.committed[m.tileOf(x, y)] = 1;
                m.flat.pixelAt(x, y)->all = col;
            }
            break;
        }
        case 9:
        case 10: {
            const bool transparent = rng() % 2;
            // The number of tiles released must agree too, not only the state left behind.
            ASSERT_EQ(img.shrinkMemory(transparent), m.shrink(transparent)) << "step " << step;
            break;
        }
        case 11: {
            const bool transparent = rng() % 2;
            const sRect r = boxToRect(box);
            img.shrinkMemory(&r, transparent);
            m.shrink(r, transparent);
            break;
        }
        case 12:
        case 13: {
            const int kind = int(rng() % 3);
            // Success is expected for every box, also for an empty one or one off the image.
            ASSERT_TRUE(kind == 0 ? img.flipLR(box) : kind == 1 ? img.flipTB(box) : img.rot180(box));
            m.flip(kind, box);
            break;
        }
        case 14:
            // The model leaves its flags alone here, so both calls must keep committed tiles
            // committed, and must fill the whole grid, including what lies beyond the image edge.
            if (rng() % 2) {
                img.PixelFill(c);
                m.flat.PixelFill(c);
            } else {
                img.ClearAll();
                m.flat.PixelFill(0x00FFFFFFu);
            }
            break;
        default:
            ASSERT_EQ(img.FilterXor(0x01010101u), true);
            // The box is the whole image, so every uncommitted tile counts as covered and takes
            // the change in its background without being committed.
            m.area(boxFromSize({g.w, g.h}), [](TMTC& f, const sBox& b) { f.effectXor(b, 0x01010101u); });
            break;
        }
        expectVmtcMatches(img, m, step);
        // Runs at step 0 and every twentieth step after it, which is 75 times in 1500 steps.
        if (step % 20 == 0) expectVmtcRects(img, m, step);
        // The ASSERTs in the helpers return only from the helpers. Without this test the loop
        // would go on from a state that already disagrees and bury the first failing step.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

// ======================================================================
// 8-bit mask image against a TChannel

struct VchModel : TileModel<TChannel> {
    explicit VchModel(const Geometry& geo) : TileModel(geo) { flat.PixelFill(0); }

    // There is no transparent mode here: a tile goes only if its whole unit holds one value, which
    // then stays as its background.
    int32_t shrink() {
        int32_t n = 0;
        for (int32_t t = 0; t < tiles(); ++t) {
            if (!committed[t]) continue;
            const sBox ub = unitBox(t);
            const uint8_t first = flat.getColor(ub.x, ub.y);
            bool same = true;
            for (int32_t y = ub.y; y < ub.y + ub.h; ++y)
                for (int32_t x = ub.x; x < ub.x + ub.w; ++x) same = same && flat.getColor(x, y) == first;
            if (!same) continue;
            committed[t] = 0;
            ++n;
        }
        return n;
    }

    // Every pair of source and destination tiles meets in at most one piece.
    void copyArea(const CBlockVCH& src, const sPos& dpos, const sBox& box, fptrMixPixel1 fn) {
        // The clip trims position and box together, so p - b remains the shift from source to
        // destination. What fn writes may depend on the byte already there, so each pixel must be
        // combined exactly once; the source tiles do not overlap, which ensures that.
        sPos p = dpos;
        sBox b = box;
        if (!clipBltRect({g.w, g.h}, src.FPSZ(), p, b)) return;
        const sBox dstArea{p.x, p.y, b.w, b.h};
        for (int32_t t = 0; t < tiles(); ++t) {
            sBox dpart = imagePart(t);
            if (!intersectBox(dpart, dstArea)) continue;
            for (int32_t s = 0; s < src.getBlockCount(); ++s) {
                const SBlockPack& sp = src.getBlockBase()[s];
                // The source tile's box moved into destination coordinates. With p.x = 5 and b.x =
                // 3, a source tile at x = 16 lands at 18, and the lookup in apply goes back by 18
                // - 5 + 3 = 16.
                sBox piece{src.blockBox(sp).x + p.x - b.x, src.blockBox(sp).y + p.y - b.y, src.blockBox(sp).w,
                           src.blockBox(sp).h};
                if (!intersectBox(piece, dpart)) continue;
                const uint8_t sbg = uint8_t(sp.bgCol.all);
                auto apply = [&](const sBox& where, bool fromSource) {
                    for (int32_t y = where.y; y < where.y + where.h; ++y)
                        for (int32_t x = where.x; x < where.x + where.w; ++x)
                            fn(flat.seek(x, y),
                               fromSource ? uint8_t(src.getColor(x - p.x + b.x, y - p.y + b.y)) : sbg);
                };
                // A committed source tile always commits the destination tile, even if it covers
                // it completely or holds one value.
                if (sp.commit) {
                    committed[t] = 1;
                    apply(piece, true);
                } else if (committed[t]) {
                    // The destination already has its own pixels, so the source background is
                    // combined with the piece alone.
                    apply(piece, false);
                } else if (piece == imagePart(t)) {
                    // One source background over the tile's whole part of the image keeps it
                    // uniform, so the combine runs over the full unit and nothing is committed. No
                    // other source tile can reach this destination tile, as the covered part
                    // leaves no room for one.
                    apply(unitBox(t), false);
                } else {
                    // Committed even if fn would leave the bytes as they were, since the rule
                    // looks at coverage and not at the result.
                    committed[t] = 1;
                    apply(piece, false);
                }
            }
        }
    }
};

void expectVchMatches(const CBlockVCH& img, const VchModel& m, int step) {
    for (int32_t y = 0; y < m.flat.m_dwHeight; ++y)
        for (int32_t x = 0; x < m.flat.m_dwWidth; ++x)
            ASSERT_EQ(img.getColor(x, y), m.flat.getColor(x, y))
                << "step " << step << " at " << x << "," << y;
    for (int32_t t = 0; t < m.tiles(); ++t)
        ASSERT_EQ(img.getBlockBase()[t].commit, m.committed[t] != 0) << "step " << step << " tile " << t;
    ASSERT_EQ(img.getImageDataBytes(), uint64_t(m.committedCount()) * img.unitBytes) << "step " << step;
}

void expectVchRects(const CBlockVCH& img, const VchModel& m, int step) {
    bool anyBlock = false, anyPixel = false;
    sRect blk{}, px{};
    for (int32_t t = 0; t < m.tiles(); ++t) {
        const sBox ub = m.unitBox(t);
        // An uncommitted tile holds a single value, so its first pixel speaks for all of it. A
        // committed tile counts even if it is all zero.
        if (!m.committed[t] && m.flat.getColor(ub.x, ub.y) == 0) continue;
        if (anyBlock)
            unionRect(blk, boxToRect(ub));
        else
            blk = boxToRect(ub);
        anyBlock = true;
    }
    for (int32_t y = 0; y < m.g.h; ++y)
        for (int32_t x = 0; x < m.g.w; ++x) {
            if (m.flat.getColor(x, y) == 0) continue;
            const sRect p{x, y, x + 1, y + 1};
            if (anyPixel)
                unionRect(px, p);
            else
                px = p;
            anyPixel = true;
        }
    sRect r{};
    ASSERT_EQ(img.findBlockRect(r), anyBlock) << "step " << step;
    if (anyBlock) {
        ASSERT_EQ(r, blk) << "step " << step;
    }
    ASSERT_EQ(img.findRect(r), anyPixel) << "step " << step;
    if (anyPixel) {
        ASSERT_EQ(r, px) << "step " << step;
    }
}

// Same scheme as runVmtc, with a second tiled image and a plain channel as sources for the copies.
void runVch(const Geometry& g, uint32_t seed, int steps) {
    std::mt19937 rng(seed);
    CBlockVCH img(g.w, g.h, g.u);
    ASSERT_TRUE(img.isEnable());
    VchModel m(g);

    // A fixed source for the combines: committed tiles, and uncommitted ones
    // with several backgrounds.
    CBlockVCH src(g.w + 13, g.h - 5 > 0 ? g.h - 5 : 1, g.u);
    // Backgrounds repeat every 3 tiles and commits every 4, so the two combine freely: tiles 1, 5
    // and 9 are committed over 255, 77 and 0. The background is set before the pixels, because a
    // tile being committed takes its old value from it.
    for (int32_t i = 0; i < src.getBlockCount(); ++i) {
        SBlockPack& p = src.getBlockBase()[i];
        p.bgCol.all = (i % 3 == 0) ? 0u : (i % 3 == 1) ? 255u : 77u;
        if (i % 4 == 1)
            for (int k = 0; k < 30; ++k)
                src.setPixel(src.blockBox(p).x + int32_t(rng() % uint32_t(src.blockBox(p).w)),
                             src.blockBox(p).y + int32_t(rng() % uint32_t(src.blockBox(p).h)),
                             uint8_t(rng()));
    }
    TChannel plain(40, 30);
    // About two thirds of the bytes are forced to 0.
    for (int32_t y = 0; y < 30; ++y)
        for (int32_t x = 0; x < 40; ++x) *plain.seek(x, y) = uint8_t(rng() % 3 ? 0 : rng());

    const fptrMixPixel1 puts[] = {&storeByte, &maxByte, &mulByte};
    for (int step = 0; step < steps; ++step) {
        const sBox box = randomBox(rng, g);
        // One third any byte, one third 255 and one third 0, so that tiles often become uniform
        // again.
        const uint8_t v = uint8_t(rng() % 3 == 0 ? rng() : (rng() % 2 ? 255 : 0));
        switch (rng() % 10) {
        case 0:
        case 1:
            img.fillArea(box, v);
            m.area(box, [&](TChannel& f, const sBox& b) { f.fillBox(b, v); });
            break;
        case 2:
            img.effectXor(box, v);
            m.area(box, [&](TChannel& f, const sBox& b) { f.effectXor(b, v); });
            break;
        case 3:
        case 4: {
            const int n = int(1 + rng() % 12);
            for (int k = 0; k < n; ++k) {
                const int32_t x = int32_t(rng() % uint32_t(g.w)), y = int32_t(rng() % uint32_t(g.h));
                const uint8_t b = uint8_t(rng() % 2 ? v : rng());
                img.setPixel(x, y, b);
                m.committed[m.tileOf(x, y)] = 1;
                *m.flat.seek(x, y) = b;
            }
            break;
        }
        case 5:
            ASSERT_EQ(img.shrinkMemory(), m.shrink()) << "step " << step;
            break;
        case 6: {
            const sRect r = boxToRect(box);
            img.fillOutside(r, v);
            // Clamping makes a strip vanish when the rectangle reaches that edge. A rectangle
            // wholly to the right of the image gives x0 = g.w, so the left strip becomes the
            // entire image.
            const int32_t x0 = clampInt(r.x0, 0, g.w), x1 = clampInt(r.x1, 0, g.w);
            const int32_t y0 = clampInt(r.y0, 0, g.h), y1 = clampInt(r.y1, 0, g.h);
            auto fill = [&](const sBox& b) {
                m.area(b, [&](TChannel& f, const sBox& p) { f.fillBox(p, v); });
            };
            // The strips overlap in the corners, and both their extent and order decide the flags.
            // In a 150 x 130 image with tiles of 64, x0 = 64 and y0 = 10, the top strip covers
            // only 10 rows of tile 0 and commits it. The left strip then covers that tile fully,
            // but it stays committed.
            if (y0 > 0) fill({0, 0, g.w, y0});
            if (g.h > y1) fill({0, y1, g.w, g.h - y1});
            if (x0 > 0) fill({0, 0, x0, g.h});
            if (g.w > x1) fill({x1, 0, g.w - x1, g.h});
            break;
        }
        case 7:
        case 8: {
            const fptrMixPixel1 fn = puts[rng() % 3];
            // Offsets run from about minus half the image size to half of it, so the copy is often
            // cut at any of the four edges.
            const sPos at{int32_t(rng() % uint32_t(g.w)) - g.w / 2, int32_t(rng() % uint32_t(g.h)) - g.h / 2};
            const sBox from = rng() % 2 ? boxFromSize(src.FPSZ()) : randomBox(rng, g);
            img.copyArea(src, at, from, fn);
            m.copyArea(src, at, from, fn);
            break;
        }
        default: {
            const sPos at{int32_t(rng() % uint32_t(g.w + 20)) - 20, int32_t(rng() % uint32_t(g.h + 20)) - 20};
            img.copy(plain, at.x, at.y);
            // Every tile the copy reaches is committed, also a wholly covered one.
            sBox dst{at.x, at.y, 40, 30};
            if (intersectBoxRect(dst, {0, 0, g.w, g.h}))
                for (int32_t t = 0; t < m.tiles(); ++t) {
                    // The flags are set by hand because area() would leave a wholly covered tile
                    // uncommitted.
                    sBox part = m.imagePart(t);
                    if (intersectBox(part, dst)) m.committed[t] = 1;
                }
            // The model's channel is the whole grid: clip to the image first.
            sPos pos = at;
            sBox part{0, 0, 40, 30};
            // With 29 x 40 in tiles of 4 the flat channel is 32 wide. Without the clip, columns 29
            // to 31 would be overwritten, while the image keeps its old values there.
            if (clipBltRect({g.w, g.h}, plain.FPSZ(), pos, part)) plain.BltPart(m.flat, pos, part);
            break;
        }
        }
        expectVchMatches(img, m, step);
        if (step % 20 == 0) expectVchRects(img, m, step);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

} // namespace

class CBlockVMTCRandom : public ::testing::TestWithParam<Geometry> {};

// The seed depends only on the geometry, for instance 100732 for 100 x 70 in tiles of 32, so a
// failure comes back at the same step on every run.
TEST_P(CBlockVMTCRandom, AgreesWithAFlatImageAfterEveryStep) {
    const Geometry g = GetParam();
    runVmtc(g, uint32_t(g.w * 1000 + g.h * 10 + g.u), 1500);
}

// 64 x 64 fits its tiles exactly. The others have cut edge tiles, down to a last tile of 1 x 1
// pixel for 37 x 21 in tiles of 4.
INSTANTIATE_TEST_SUITE_P(Geometries, CBlockVMTCRandom,
                         ::testing::Values(Geometry{100, 70, 32}, Geometry{64, 64, 32}, Geometry{45, 77, 8},
                                           Geometry{37, 21, 4}, Geometry{130, 33, 16}));

class CBlockVCHRandom : public ::testing::TestWithParam<Geometry> {};

TEST_P(CBlockVCHRandom, AgreesWithAFlatChannelAfterEveryStep) {
    const Geometry g = GetParam();
    runVch(g, uint32_t(g.w * 1000 + g.h * 10 + g.u), 1500);
}

// 128 x 64 fits exactly and 29 x 40 is cut in width only, with a last column 1 pixel wide. The
// other two are cut both ways.
INSTANTIATE_TEST_SUITE_P(Geometries, CBlockVCHRandom,
                         ::testing::Values(Geometry{150, 130, 64}, Geometry{128, 64, 64},
                                           Geometry{75, 50, 16}, Geometry{29, 40, 4}));
