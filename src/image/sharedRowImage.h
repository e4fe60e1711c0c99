// The 32-bit image of the merged-image pyramid, which costs memory only in
// the rows where something was merged.
//
// A merged level is as large as the paper, yet mostly one value: clear where
// nothing was merged, the canvas colour where nothing is painted. Rows that
// hold one value throughout share one row of memory holding it (a few such
// rows exist, one per value in use); a row gets memory of its own only when
// pixels that differ from its shared value are stored into it, and goes
// back to sharing when a whole row of one value is stored. The pixel memory
// is reserved at once but the system provides a page only when it is first
// written, so rows never stored into cost nothing.
//
// Readers see a plain TTC: every pixel is reached through the row table, as
// the plain-image routines reach pixels. Writers must store through
// storeArea or fill the whole image (PixelFill): any other write into a row
// that shares memory would change every row sharing it. The rows are not
// evenly spaced, so getSkipLineSize answers 0 and a caller that steps from
// row to row by the stride must use the row table instead.
//
// Threads: like any image, written by one thread while nobody reads it (the
// merge thread stores under the window's merged-images lock, which readers
// on the user-interface thread take as well).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/dibSection.h"

class TSharedRowTC : public TTC {
public:
    // An empty image whose pixels, once sized, all read clear.
    explicit TSharedRowTC(uint32_t clear);
    ~TSharedRowTC() override;

    using TTC::Resize;
    // Same size: true, nothing changes. Otherwise a w x h image (sides below
    // 1 become 1) whose every pixel is the clear value. False (0 x 0, not
    // enabled) when the size is too large or memory is short.
    bool Resize(int32_t w, int32_t h) override;
    void freeMembers() override;
    int32_t getSkipLineSize() const override { return 0; }
    // Every row shares one row of v; the rows' own memory goes back.
    bool fillShared(uint32_t v) override;

    // Box of src to dpos here (both clipped), row by row: a row whose stored
    // pixels all equal its shared value stays shared, a whole row of one
    // value shares that value's row, any other row gets memory of its own
    // (its old pixels copied) before the pixels go in. False when nothing
    // of box met this image.
    bool storeArea(const TMTC& src, const sPos& dpos, const sBox& box);

    // A plain image over rows y .. y + h - 1 (clipped to this image) when
    // every one of them has memory of its own, so a caller can compose into
    // the level in place instead of into a band it stores afterwards. Its
    // row 0 is row y here; it owns nothing and is valid until a row of it
    // changes kind. False, view untouched, when a row of them shares memory
    // or none is left after clipping.
    class TRowsView : public TMTC {
    public:
        TRowsView() = default;
        TRowsView(const TRowsView&) = delete;
        TRowsView& operator=(const TRowsView&) = delete;
        ~TRowsView() override { TRowsView::freeMembers(); }
        // Forgets buffer and table: both are the shared-row image's.
        void freeMembers() override;
        using TMTC::Resize;
        bool Resize(int32_t, int32_t) override { return false; }
        // Own rows lie one after another, a stride apart.
        int32_t getSkipLineSize() const override { return m_stride; }

    private:
        friend class TSharedRowTC;
        int32_t m_stride = 0;
    };
    bool ownRowsView(int32_t y, int32_t h, TRowsView& view) const;
    // Gives every row of y .. y + h - 1 (clipped) that shares memory its
    // own, holding the value it read, so that a caller can compose into the
    // rows in place.
    void makeRowsOwn(int32_t y, int32_t h);
    // After pixels were written into own rows y .. y + h - 1 in place: a
    // row whose pixels are all one value shares that value's row again, as
    // storeArea of a whole row would do.
    void reshareUniformRows(int32_t y, int32_t h);

    // Rows with memory of their own.
    int32_t ownRowCount() const { return m_ownRows; }
    // Bytes of pixel memory in use: the own rows and the shared rows that
    // some row uses.
    int64_t heldBytes() const;
    // Pixels from the start of one row's memory to the next: the width,
    // rounded up so that every row starts on a 64-byte boundary, where the
    // row kernels' vector loads never split across cache lines.
    int32_t rowStride() const { return m_stride; }

private:
    static constexpr int32_t kSharedRows = 4;
    static constexpr int8_t kOwnRow = -1;

    static constexpr int32_t kRowAlignPixels = 16;
    size_t rowBytes() const { return size_t(m_stride) * 4; }
    uint8_t* sharedRow(int32_t k) const { return m_map + size_t(k) * rowBytes(); }
    uint8_t* ownRow(int32_t y) const { return m_map + size_t(kSharedRows + y) * rowBytes(); }
    uint32_t sharedValue(int32_t k) const;
    // A shared row holding v (filled anew when none is in use for it); -1
    // when every shared row is in use for other values.
    int32_t sharedRowFor(uint32_t v);
    void shareRow(int32_t y, int32_t k);
    // Row y gets memory of its own holding its shared value, except in
    // pixels x0 .. x1 - 1, which the caller writes next.
    void makeOwn(int32_t y, int32_t x0, int32_t x1);
    // Gives the pages that lie wholly inside own row y back to the system.
    void releaseOwn(int32_t y);

    uint32_t m_clear;
    uint8_t* m_map = nullptr; // shared rows, then one row a pixel row
    size_t m_mapBytes = 0;
    std::vector<int8_t> m_rowKind; // the shared row a row uses, or kOwnRow
    std::array<int32_t, kSharedRows> m_sharedUsers{};
    int32_t m_ownRows = 0;
    int32_t m_stride = 0;
};
