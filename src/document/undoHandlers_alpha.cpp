// The alpha bytes an alpha entry keeps, put back tile by tile.
//
// A tile that keeps no memory (one background for all its pixels, also for
// the part of an edge tile beyond the image) took a change of alpha over
// all its pixels, beyond the image too. Writing the kept bytes back pixel by
// pixel would give it memory holding the changed background beyond the
// image and the old alpha inside: readers that sample past the image's edge
// would then see what the undone change left there, and a replay, which
// never made the change, does not. A piece whose kept bytes are all one
// value is therefore put back as the change came, over the whole piece at
// once, and such a tile keeps no memory.
#include <algorithm>

#include "document/undoHandlers.h"
#include "image/byteBuf.h"
#include "image/vtc.h"

namespace {

bool allEqual(const SByteBuf& buf, const sBox& piece, const sPos& pos, uint8_t& value) {
    value = *byteBufAddr(buf, piece.x - pos.x, piece.y - pos.y);
    for (int32_t y = piece.y; y < piece.y + piece.h; ++y) {
        const uint8_t* s = byteBufAddr(buf, piece.x - pos.x, y - pos.y);
        for (int32_t x = 0; x < piece.w; ++x)
            if (s[x] != value) return false;
    }
    return true;
}

} // namespace

bool putAlphaBackByTiles(const SByteBuf& buf, CBlockVMTC& img, const sPos& pos) {
    if (!byteBufIsValid(buf) || !img.isEnable() || img.BLOCK_UNIT <= 0) return false;
    sBox b{pos.x, pos.y, buf.w, buf.h};
    if (!img.clipping(b)) return false;
    const int32_t unit = img.BLOCK_UNIT;
    for (int32_t ty = b.y - b.y % unit; ty < b.y + b.h; ty += unit) {
        for (int32_t tx = b.x - b.x % unit; tx < b.x + b.w; tx += unit) {
            const int32_t x0 = std::max(tx, b.x), y0 = std::max(ty, b.y);
            const sBox piece{x0, y0, std::min(tx + unit, b.x + b.w) - x0,
                             std::min(ty + unit, b.y + b.h) - y0};
            uint8_t a = 0;
            if (allEqual(buf, piece, pos, a)) {
                img.setAlpha(piece, a);
                continue;
            }
            for (int32_t y = piece.y; y < piece.y + piece.h; ++y) {
                const uint8_t* s = byteBufAddr(buf, piece.x - pos.x, y - pos.y);
                for (int32_t x = piece.x; x < piece.x + piece.w; ++x)
                    img.setPixel(x, y, (img.PixelGet(x, y) & 0x00FFFFFFu) | (uint32_t(s[x - piece.x]) << 24));
            }
        }
    }
    img.shrinkMemory(false);
    return true;
}
