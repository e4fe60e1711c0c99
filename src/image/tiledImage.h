// The tiled image of one pixel kind, written once for the layer image
// (CBlockVMTC: BGRA pixels over TMTC views) and the mask image (CBlockVCH:
// bytes over TChannel views): the row table of the views, pixel access,
// views made on use, the area walk that changes backgrounds of whole
// uncommitted tiles, returning uniform tiles to memory, content searches,
// row runs and the exact copies to and from plain images.
//
// Reads (getColor, PixelGet, the searches, the views of a const image) never
// change the image, so the merge thread may read while nothing writes (see
// blocks.h).
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

#include "image/blocks.h"
#include "image/dynArray.h"
#include "image/tileView.h"

// What the tiled image needs to know of a pixel kind.
template <class Px> struct STilePixel;

template <> struct STilePixel<sBGRA> {
    using Arg = uint32_t; // what setPixel and the xor take
    static uint32_t value(const sBGRA& p) { return p.all; }
    static void store(sBGRA& p, uint32_t v) { p.all = v; }
    // Shown in a search for content: any alpha.
    static bool visible(const sBGRA& p) { return p.A != 0; }
    static bool bgVisible(sBGRA bg) { return bg.A != 0; }
    // Word-sized compares: a run of pixels is equal when their words are,
    // and invisible when the or of their words has no visible bit.
    using Word = uint32_t;
    static constexpr Word kVisibleBits = 0xFF000000u;
};

template <> struct STilePixel<uint8_t> {
    using Arg = uint8_t;
    static uint32_t value(uint8_t p) { return p; }
    static void store(uint8_t& p, uint8_t v) { p = v; }
    static bool visible(uint8_t p) { return p != 0; }
    static bool bgVisible(sBGRA bg) { return bg.all != 0; }
    using Word = uint8_t;
    static constexpr Word kVisibleBits = 0xFFu;
};

// Px: the pixel; Plain: the plain image a tile is seen as; DefaultUnit: the
// tile edge of a level-0 image; FirstBg: the background of every new tile.
template <class Px, class Plain, int32_t DefaultUnit, uint32_t FirstBg>
class TTiledImage : public CBlockImage {
public:
    using Pixel = Px;
    using View = TTileView<Plain>;
    using Traits = STilePixel<Px>;

    // DefaultUnit x DefaultUnit tiles, every one uncommitted with background
    // FirstBg. Check isEnable().
    TTiledImage(int32_t w, int32_t h) : TTiledImage(w, h, DefaultUnit) {}
    // Square tiles of u pixels (a power of two), for mipmap levels.
    TTiledImage(int32_t w, int32_t h, int32_t u) : CBlockImage(w, h, sizeof(Px), u, FirstBg) {
        if (BLOCK_UNIT <= 0 || !dynAlloc(ytblArray, int32_t(sizeof(int32_t)), BLOCK_UNIT)) {
            freeGrid();
            return;
        }
        auto* t = static_cast<int32_t*>(ytblArray.ptr);
        for (int32_t y = 0; y < BLOCK_UNIT; ++y) t[y] = y * BLOCK_UNIT * int32_t(sizeof(Px));
        buildGrid();
    }
    // Same size and tile size as src (so mipmap levels copy as well as level
    // 0), with its tiles.
    explicit TTiledImage(const TTiledImage& src)
        : TTiledImage(src.imageSize.x, src.imageSize.y, src.BLOCK_UNIT) {
        if (isEnable()) simpleCopy(src);
    }
    ~TTiledImage() override {
        freeGrid();
        dynFree(ytblArray);
    }

    // The grid and the row table exist.
    bool isEnable() const override { return enable && ytblArray.ptr != nullptr; }

    // ---- views and tile memory ----

    // The view of a tile of this image (committed, for its pixels to mean
    // anything); a const image hands out read-only views.
    TTileViewRef<View> viewOf(SBlockPack& pack) { return {pack, table()}; }
    TTileViewRef<const View> viewOf(const SBlockPack& pack) const { return {pack, table()}; }
    // Pixel (x, y) in the memory of pack, which must be committed and hold it.
    Px* tilePixel(const SBlockPack& pack, int32_t x, int32_t y) const {
        return reinterpret_cast<Px*>(pack.vAddr) +
               (((y & BLOCK_UNIT_MASK) << BLOCK_SHIFT) + (x & BLOCK_UNIT_MASK));
    }

    // ---- pixel access ----

    // 0 outside the grid; the pixel, or the background of an uncommitted tile.
    uint32_t getColor(int32_t x, int32_t y) const {
        const SBlockPack* p = blockOfPixel(x, y);
        if (!p) return 0;
        return p->commit ? Traits::value(*tilePixel(*p, x, y)) : p->bgCol.all;
    }
    // getColor of the point clamped into the image (0 without a grid).
    uint32_t PixelGet(int32_t x, int32_t y) const {
        if (imageSize.x <= 0 || imageSize.y <= 0) return 0;
        sPos p{x, y};
        clampPosToSize(p, imageSize);
        return getColor(p.x, p.y);
    }
    // Commits the tile; nothing outside the grid or when the commit fails.
    void setPixel(int32_t x, int32_t y, typename Traits::Arg col) {
        SBlockPack* p = packAt(int32_t(uint32_t(x) >> BLOCK_SHIFT), int32_t(uint32_t(y) >> BLOCK_SHIFT));
        if (p && (p->commit || commitBlock(p))) Traits::store(*tilePixel(*p, x, y), col);
    }
    // The pixel's address, committing its tile; none outside the grid or
    // when the commit failed.
    Px* seekPixelNC(int32_t x, int32_t y) { return reinterpret_cast<Px*>(seekBlockPixel(x, y, true)); }
    // seekPixelNC of the point clamped into the image.
    Px* seekPixel(int32_t x, int32_t y) {
        if (imageSize.x <= 0 || imageSize.y <= 0) return nullptr;
        sPos p{x, y};
        clampPosToSize(p, imageSize);
        return seekPixelNC(p.x, p.y);
    }

    // ---- whole-area operations ----

    // pixel := pixel xor mask over box clipped to the image; a piece that
    // covers an uncommitted tile wholly changes only the background.
    bool effectXor(const sBox& box, typename Traits::Arg mask) {
        return applyArea(
            box, [=](sBGRA& bg) { bg.all ^= mask; }, [=](View& v, const sBox& b) { v.effectXor(b, mask); });
    }
    bool FilterXor(typename Traits::Arg mask) { return effectXor(boxFromSize(imageSize), mask); }

    // ---- content ----

    // Union of the whole unit rectangles of the tiles that are committed or
    // have a visible background; not clipped to the image.
    bool findBlockRect(sRect& r) const {
        return unitRectUnion(r, [](const SBlockPack& p) { return p.commit || Traits::bgVisible(p.bgCol); });
    }
    // Exact bounding rectangle of the visible pixels.
    bool findRect(sRect& r) const {
        sRect s;
        if (!isEnable() || !findBlockRect(s) || !clipRectToSize(s, imageSize)) return false;
        return visibleBounds(s, r);
    }

    // Row offsets of every tile view: entry y = y * unit * pixel bytes.
    SDynArray ytblArray{0, nullptr, 0};

protected:
    paInt table() const { return static_cast<paInt>(ytblArray.ptr); }

    // Over box clipped to the image: onBg(background) for a piece covering
    // an uncommitted tile wholly, else the tile is committed (filled with
    // its background first) and onView(view, piece in the tile); a tile that
    // cannot be had is left as it was. Returns whether the clipped area was
    // non-empty.
    template <class OnBg, class OnView> bool applyArea(const sBox& box, OnBg&& onBg, OnView&& onView) {
        if (!isEnable()) return false;
        return walkArea(box, [&](const sBox& piece) {
            SBlockPack* pack = packAt(piece.x >> BLOCK_SHIFT, piece.y >> BLOCK_SHIFT);
            if (!pack) return;
            if (!pack->commit && blkpkCheckAll(*pack, piece)) {
                onBg(pack->bgCol);
                return;
            }
            if (!commitBlock(pack)) return;
            onView(*viewOf(*pack),
                   sBox{piece.x & BLOCK_UNIT_MASK, piece.y & BLOCK_UNIT_MASK, piece.w, piece.h});
        });
    }

    // Decommits pack when its whole memory (also the part of an edge tile
    // beyond the image, which still holds the background it was committed
    // with) is one value, which becomes the background; with
    // shrinkTransparent (layers) also when every pixel is invisible, the
    // background then being $00FFFFFF.
    bool shrinkBlock(SBlockPack& pack, bool shrinkTransparent) {
        if (!pack.commit) return false;
        const Px* px = reinterpret_cast<const Px*>(pack.vAddr);
        const size_t n = size_t(BLOCK_UNIT) * size_t(BLOCK_UNIT);
        uint32_t bg;
        if (shrinkTransparent && !Traits::visible(px[0])) {
            // Colours of pixels nobody can see are not worth the memory.
            if (!allInvisible(px, n)) return false;
            bg = 0x00FFFFFFu;
        } else {
            if (!allEqual(px, n)) return false;
            bg = Traits::value(px[0]);
        }
        pack.bgCol.all = bg;
        decommitBlock(&pack);
        return true;
    }
    int32_t shrinkAll(bool shrinkTransparent) {
        int32_t count = 0;
        forEachReadyPack([&](SBlockPack& p) { count += shrinkBlock(p, shrinkTransparent) ? 1 : 0; });
        return count;
    }

    // All pixels of a tile equal to the first / all invisible. Worked in
    // runs so the common early mismatch costs little and the rest vectorises.
    static bool allEqual(const Px* p, size_t n) {
        using W = typename Traits::Word;
        const W* w = reinterpret_cast<const W*>(p);
        const W first = w[0];
        constexpr size_t kRun = 256 / sizeof(W);
        for (size_t i = 0; i < n; i += kRun) {
            const size_t e = std::min(n, i + kRun);
            W diff = 0;
            for (size_t k = i; k < e; ++k) diff |= W(w[k] ^ first);
            if (diff != 0) return false;
        }
        return true;
    }
    static bool allInvisible(const Px* p, size_t n) {
        using W = typename Traits::Word;
        const W* w = reinterpret_cast<const W*>(p);
        constexpr size_t kRun = 256 / sizeof(W);
        for (size_t i = 0; i < n; i += kRun) {
            const size_t e = std::min(n, i + kRun);
            W any = 0;
            for (size_t k = i; k < e; ++k) any |= w[k];
            if ((any & Traits::kVisibleBits) != 0) return false;
        }
        return true;
    }

    // Union of the unit rectangles of the tiles that counts() picks.
    template <class Counts> bool unitRectUnion(sRect& r, Counts&& counts) const {
        bool found = false;
        sRect acc{};
        if (getBlockCount() == 0) return false;
        auto add = [&](int32_t col0, int32_t col1, int32_t row) {
            const int32_t y = row * BLOCK_UNIT;
            const sRect t{col0 * BLOCK_UNIT, y, col1 * BLOCK_UNIT, y + BLOCK_UNIT};
            if (found)
                unionRect(acc, t);
            else
                acc = t;
            found = true;
        };
        // Every tile of a row without records of its own reads as the blank
        // record: the row counts whole or not at all.
        const bool blankCounts = counts(blankPack());
        for (int32_t row = 0; row < repSize.y; ++row) {
            if (!rowReady(row)) {
                if (blankCounts) add(0, repSize.x, row);
                continue;
            }
            const SBlockPack* p = packRow(row);
            for (int32_t col = 0; col < repSize.x; ++col)
                if (counts(p[col])) add(col, col + 1, row);
        }
        if (found) r = acc;
        return found;
    }

    // Bounding rectangle of the visible pixels inside search (inside the
    // image). Tile by tile: an uncommitted tile answers for its whole piece
    // at once, and a piece inside what is already found cannot widen it.
    bool visibleBounds(const sRect& search, sRect& r) const {
        bool found = false;
        sRect acc{};
        cutPieces(rectToBox(search), [&](const sBox& piece) {
            const sRect pr = boxToRect(piece);
            if (found && acc.x0 <= pr.x0 && acc.y0 <= pr.y0 && pr.x1 <= acc.x1 && pr.y1 <= acc.y1) return;
            const SBlockPack* p = blockOfPixel(piece.x, piece.y);
            if (!p) return;
            sRect hit;
            if (!p->commit) {
                if (!Traits::bgVisible(p->bgCol)) return;
                hit = pr;
            } else {
                hit = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
                for (int32_t y = piece.y; y < piece.y + piece.h; ++y) {
                    const Px* row = tilePixel(*p, piece.x, y);
                    int32_t l = 0;
                    while (l < piece.w && !Traits::visible(row[l])) ++l;
                    if (l == piece.w) continue;
                    int32_t rr = piece.w - 1;
                    while (!Traits::visible(row[rr])) --rr;
                    hit.x0 = std::min(hit.x0, piece.x + l);
                    hit.x1 = std::max(hit.x1, piece.x + rr + 1);
                    hit.y0 = std::min(hit.y0, y);
                    hit.y1 = y + 1;
                }
                if (hit.x0 == INT32_MAX) return;
            }
            if (found)
                unionRect(acc, hit);
            else
                acc = hit;
            found = true;
        });
        if (found) r = acc;
        return found;
    }

    // Row y from x rightwards, at most len pixels and not past the image
    // edge, a tile run at a time: fn(pixels of the run, offset in the row,
    // count), the tiles committed first; a run whose tile cannot be had is
    // skipped. Returns the pixels handed to fn (0 unless (x, y) lies in the
    // image).
    template <class Fn> int32_t rowRuns(int32_t x, int32_t y, int32_t len, Fn&& fn) {
        if (len <= 0 || !isInsideSize(x, y, imageSize.x, imageSize.y)) return 0;
        const int32_t count = std::min(len, imageSize.x - x);
        int32_t moved = 0;
        for (int32_t done = 0; done < count;) {
            const int32_t px = x + done;
            const int32_t n = std::min(count - done, BLOCK_UNIT - (px & BLOCK_UNIT_MASK));
            if (uint8_t* d = seekBlockPixel(px, y, true)) {
                fn(reinterpret_cast<Px*>(d), done, n);
                moved += n;
            }
            done += n;
        }
        return moved;
    }

    // Exact copy of box of this image to dpos in dst, backgrounds included;
    // with skipClear, uncommitted tiles whose background is 0 are left out
    // (dst was cleared before). Whether anything of box met dst.
    bool storeTo(Plain& dst, const sPos& dpos, const sBox& box, bool skipClear) const {
        return walkAreaTo(dst.FPSZ(), dpos, box, [&](const sPos& dp, const sBox& piece) {
            const SBlockPack* p = blockOfPixel(piece.x, piece.y);
            if (!p || (skipClear && !p->commit && p->bgCol.all == 0)) return;
            for (int32_t i = 0; i < piece.h; ++i) {
                Px* d = reinterpret_cast<Px*>(dst.seek(dp.x, dp.y + i));
                if (p->commit) {
                    std::memcpy(d, tilePixel(*p, piece.x, piece.y + i), size_t(piece.w) * sizeof(Px));
                } else {
                    Px bg;
                    Traits::store(bg, typename Traits::Arg(p->bgCol.all));
                    std::fill_n(d, piece.w, bg);
                }
            }
        });
    }
    // Exact copy of box of src to dpos here; pieces whose tile cannot be
    // committed are skipped. Whether anything of box met this image.
    bool storeFrom(const Plain& src, const sPos& dpos, const sBox& box) {
        return walkAreaFrom(src.FPSZ(), dpos, box, [&](const sPos& dp, const sBox& piece) {
            SBlockPack* p = seekBlock(dp.x, dp.y, true);
            if (!p || !p->commit) return;
            for (int32_t i = 0; i < piece.h; ++i)
                std::memcpy(tilePixel(*p, dp.x, dp.y + i), src.seek(piece.x, piece.y + i),
                            size_t(piece.w) * sizeof(Px));
        });
    }
};
