// A box of one image seen at other coordinates.
//
// The document's renderers of a pending move or transform address their
// destination in the level's own coordinates, while a merge composes a band
// of rows (or a single picked pixel) in a scratch image whose row 0 is the
// band's first row. The view lets such a renderer write the band in place:
// it is an image as large as the box's far corner, whose pixels inside the
// box are those of the scratch image where the box was put. Pixels outside
// the box must not be touched; every renderer clips its work to the box it
// is given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "image/TrueCnvs.h"

class TPlacedView : public TMTC {
public:
    // The pixels of src whose top-left corner is pos, seen as box. Nothing
    // is shown (the view is not enabled) when src holds no pixels or the
    // box does not lie inside src at pos, or has no pixels.
    TPlacedView(const TMTC& src, const sPos& pos, const sBox& box) {
        if (!src.isEnable() || box.w <= 0 || box.h <= 0 || box.x < 0 || box.y < 0 || pos.x < 0 || pos.y < 0 ||
            int64_t(pos.x) + box.w > src.m_dwWidth || int64_t(pos.y) + box.h > src.m_dwHeight ||
            int64_t(box.x) + box.w > INT32_MAX || int64_t(box.y) + box.h > INT32_MAX)
            return;
        m_dwWidth = box.x + box.w;
        m_dwHeight = box.y + box.h;
        // Row y here is row y - box.y + pos.y there, pixel x is x - box.x +
        // pos.x: both shifts go into the base addresses, so the view costs
        // no table of its own and reads as fast as the image it shows.
        m_pBuffer = src.m_pBuffer + (ptrdiff_t(pos.x) - box.x) * 4;
        m_pTable = src.m_pTable + (ptrdiff_t(pos.y) - box.y);
        m_skip = src.getSkipLineSize();
    }
    TPlacedView(const TPlacedView&) = delete;
    TPlacedView& operator=(const TPlacedView&) = delete;
    ~TPlacedView() override { TPlacedView::freeMembers(); }

    // Forgets buffer and table: both belong to the image shown.
    void freeMembers() override {
        m_dwWidth = 0;
        m_dwHeight = 0;
        m_pBuffer = nullptr;
        m_pTable = nullptr;
    }
    using TMTC::Resize;
    bool Resize(int32_t, int32_t) override { return false; }
    int32_t getSkipLineSize() const override { return m_skip; }

private:
    int32_t m_skip = 0;
};
