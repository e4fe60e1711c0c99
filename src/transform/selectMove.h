// The move of a layer's selected pixels with the move tool.
//
// While the user drags, the layer is drawn with the selected pixels cut out
// of their old place (unless they are copied) and drawn again at the drag's
// offset; the same routine renders the moved layer for real when the move
// is applied. Each release of a drag adds its offset to the sums, so one
// move may be made of several drags.
#pragma once

#include <cstdint>

#include "document/PaperServices.h"
#include "image/TrueCnvs.h"
#include "image/exUtils.h"

class CLayerData;
class CMaskData;

class TSelectMove final : public IPaperMovePreview {
public:
    TSelectMove() = default;

    // The source mask (not owned; its images must outlive the mover), the
    // paper size and whether the pixels are copied. False, with the mover
    // unusable, when the mask has no selected pixel or the paper is empty.
    bool setParam(const CMaskData* mask, const sSize& paperSize, bool copySrc);
    // The offset of the drag in progress, from its start.
    void moveOffset(int32_t dx, int32_t dy);
    // A drag ended: its offset joins the sums.
    void addOffset(int32_t dx, int32_t dy);

    // The moving layer at level L into t, whose pixel (x, y) is paper pixel
    // (x + ox, y + oy) of that level; box is in t's pixels. Outside the
    // layer image t is left alone.
    void CopyMoveImage(TMTC& t, const CLayerData& layer, int32_t level, int32_t ox, int32_t oy,
                       const sBox& box);

    // The document's compositing: dst pixel (x, y) is paper pixel (x, y) of
    // the level.
    void CopyMoveImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level) override;
    void BltMoveImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level) override;
    void MixMoveImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level) override;
    uint32_t GetColor(const CLayerData& layer, int32_t x, int32_t y, int32_t level) override;

    // The total offset at a level: the sums and the drag's offset divided
    // by 2^level, the magnitude rounded up whatever the sign, so that moves
    // left and up are previewed as far as moves right and down.
    TPoint levelOffset(int32_t level) const;
    // The selected rectangle at the start, at a level (outward).
    sRect sourceRect(int32_t level) const;

    int32_t FMoveOffsetX = 0, FMoveOffsetY = 0;
    int32_t FSumOffsetX = 0, FSumOffsetY = 0;
    bool FCopySrc = false;
    sRect FFirstRect{0, 0, 0, 0};
    sSize FPaperSize{0, 0};
    TPoint FSrcMaskPos{0, 0};
    const CMaskData* FSrcMask = nullptr;

private:
    void blendMoveImage(TMTC& dst, const CLayerData& layer, const sBox& box, int32_t level, bool mix);
};
