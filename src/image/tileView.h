// The view of one tile of a tiled image: an image of the tile's pixel kind
// (TMTC for layers, TChannel for masks) over the tile memory, with the tiled
// image's shared row table, so per-tile pixel work reuses the plain-image
// routines. A view is made when a caller asks for one and lives as long as
// the caller's expression or variable: the tiles themselves keep none. It
// never owns buffer or table, and it sees the memory the tile had when it
// was made, so a caller takes a new view after committing.
#pragma once

#include <cstdint>

#include "image/blocks.h"

template <class Image> class TTileView : public Image {
public:
    TTileView(const SBlockPack& pack, paInt tbl) : unitPixels(uint32_t(pack.unit()) * uint32_t(pack.unit())) {
        this->m_dwWidth = pack.unit();
        this->m_dwHeight = pack.unit();
        // Writes through the view of a const image are ruled out by the
        // reference types that hand it out (TTileViewRef).
        this->m_pBuffer = pack.vAddr;
        this->m_pTable = tbl;
    }
    TTileView(const TTileView&) = delete;
    TTileView& operator=(const TTileView&) = delete;
    // Runs before the base destructors, which would free both.
    ~TTileView() override { TTileView::freeMembers(); }

    // Forgets buffer and table without freeing them: both belong to the image.
    void freeMembers() override {
        this->m_dwWidth = 0;
        this->m_dwHeight = 0;
        this->m_pBuffer = nullptr;
        this->m_pTable = nullptr;
    }
    using Image::Resize;
    // A view keeps the tile's size.
    bool Resize(int32_t, int32_t) override { return false; }
    int64_t getImageDataBytes() const override { return int64_t(unitPixels) * this->getPixelBytes(); }
    int32_t getSkipLineSize() const override { return this->m_dwWidth; }

private:
    uint32_t unitPixels;
};

// What viewOf hands out: the view itself, reached like a pointer so that
// `*img.viewOf(pack)` and `img.viewOf(pack)->...` read as before. The view
// lives as long as this object; a caller that keeps it names a variable.
// View is a TTileView, or a const one for the read-only views of a const
// image.
template <class View> class TTileViewRef {
public:
    TTileViewRef(const SBlockPack& pack, paInt tbl) : view(pack, tbl) {}
    TTileViewRef(const TTileViewRef&) = delete;
    TTileViewRef& operator=(const TTileViewRef&) = delete;

    View& operator*() { return view; }
    View* operator->() { return &view; }

private:
    View view;
};
