// A plain 32-bit image whose rows of one value cost memory only where
// something is written into them.
//
// The document's working copy of a layer is as large as the paper and
// mostly holds the layer's empty background. Its memory is mapped so that a
// stretch of rows reset to one value reads that value from a small pattern
// kept once for the process (copy on write): a page gets memory of its own
// the first time a pixel in it is written, and a reset gives those pages
// back. Readers and writers see an ordinary top-down TMTC with an even row
// stride; every plain-image routine works on it unchanged.
//
// Threads: like any image. The pattern store is shared by every image and
// guarded by its own lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/TrueCnvs.h"

class TFillMappedTC : public TMTC {
public:
    TFillMappedTC() = default;
    TFillMappedTC(const TFillMappedTC&) = delete;
    TFillMappedTC& operator=(const TFillMappedTC&) = delete;
    ~TFillMappedTC() override;

    using TMTC::Resize;
    // Same size: true, nothing changes. Otherwise a w x h image whose every
    // pixel is 0 and which holds no memory yet. False (0 x 0, not enabled)
    // when the size is too large or no address space is left.
    bool Resize(int32_t w, int32_t h) override;
    void freeMembers() override;

    // Every pixel of rows y0 .. y1 - 1 (clipped) := v, exactly as a fill
    // would; the pages that lie wholly inside those rows give their memory
    // back. False when no row is left after clipping.
    bool resetRows(int32_t y0, int32_t y1, uint32_t v);
    bool resetAll(uint32_t v) { return resetRows(0, m_dwHeight, v); }
    // The box 0, 0, w, h (clipped) := v as resetRows does; the pixels of
    // those rows right of w keep what they held. Only pages written since
    // their last reset are read for it, so an untouched image stays so.
    bool resetLeftPart(int32_t w, int32_t h, uint32_t v);

    // Every pixel := v, and every page of the image its own at once, in
    // large pages where the system has them (a first touch of a small page
    // costs far more than writing it). For an image that a long run writes
    // nearly everywhere and keeps (a render's working copy, with
    // keepOwnPages). False, with the pixels filled all the same, when the
    // pages cannot be taken at once.
    bool holdAll(uint32_t v);
    // Whether every page is still the image's own since holdAll.
    bool allHeld() const { return m_allHeld; }

    // Bytes of pixel memory this image holds of its own (pages written since
    // their last reset, or kept through it), as the system counts them.
    int64_t heldBytes() const;

    // Whether a reset fills the pages this image holds of its own instead of
    // giving them back. Giving back saves memory; where the same pages are
    // written again soon (one layer after another played into the same
    // working copy), filling them costs far less than taking them anew.
    bool keepOwnPages = false;

private:
    // Whether each page of the mapping holds memory of its own; empty when
    // the system does not say.
    std::vector<bool> privatePages() const;

    uint8_t* m_map = nullptr;
    size_t m_mapBytes = 0;
    // What the pages a row lies in read as while not written since their
    // last reset: a page the reset of a range mapped afresh lies wholly in
    // that range.
    std::vector<uint32_t> m_rowValue;
    bool m_allHeld = false;
};

// Bytes of the pages over [p, p + bytes) that hold memory of this process's
// own (written since mapped or given back).
int64_t privatePageBytes(const void* p, size_t bytes);

// The memory of a plain image's or channel's pixels, given back to the
// system and read as 0 from then on: exactly a fill with 0, but pages that
// lie wholly inside the pixels cost nothing until written again. The
// buffer must hold unpadded rows (no gaps).
void zeroPixelMemory(uint8_t* p, size_t bytes);

// Makes every page wholly inside [p, p + bytes) memory of this process's
// own at once, the bytes unchanged: the first writes into them then cost no
// page fault each. Any thread may call it while others read and write the
// bytes. False when the system cannot (the pages then come at first touch,
// as before).
bool populatePixelMemory(uint8_t* p, size_t bytes);
