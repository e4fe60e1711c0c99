// The view of one tile of a tiled image: an image of the tile's pixel kind
// (TMTC for layers, TChannel for masks) over the tile memory, with the tiled
// image's shared row table. Committing or decommitting a tile only swaps its
// buffer; the view never owns buffer or table.
#pragma once

#include <cstdint>

#include "image/blocks.h"

template <class Image> class TTileView : public Image {
public:
    TTileView(psBlockPack pack, paInt tbl) : blockPack(pack) {
        this->m_dwWidth = pack->size.x;
        this->m_dwHeight = pack->size.y;
        this->m_pBuffer = pack->vAddr;
        this->m_pTable = tbl;
    }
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
    int64_t getImageDataBytes() const override { return blockPack->vLength; }
    int32_t getSkipLineSize() const override { return blockPack->size.x; }

    void commit(uint8_t* ptr) { this->m_pBuffer = ptr; }
    uint8_t* decommit() {
        uint8_t* p = this->m_pBuffer;
        this->m_pBuffer = nullptr;
        return p;
    }

    psBlockPack blockPack;
};
