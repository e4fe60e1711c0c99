// The resampler of the rotating and scaling filters, and the box samplers
// over a resampler that trim a box to the image and correct for the part
// that was cut.
#pragma once

#include <cstdint>

#include "filters/FilterUtil4.h"
#include "image/scaleImage.h"

enum eEdgeType : int32_t { NoOutside = 0, UndefOutside = 1, RepeatOutside = 2, WrapOutside = 3 };

// Reads the unfiltered layer (the flow image) through the selection: each
// source pixel is the flow pixel put over the layer mode's neutral colour
// at its effect weight, and anything outside the layer image is that
// neutral colour. Writes go to the layer's tiles.
class CScaleImageFilter : public CScaleImage {
public:
    // The edge type and the outside-mask switch are kept for the routines
    // that set them; sampling does not depend on them.
    CScaleImageFilter(const sFlt4Params& params, eEdgeType edgeType, bool useOutMask);

    const uint8_t* seekSrc(int32_t x, int32_t y) override;
    uint8_t* seekDst(int32_t x, int32_t y) override;

    // The area average over a 16.16 box, parts beyond the layer counting as
    // the neutral colour; the point forms take the pixel-sized box around p.
    void GetColorAA(sBGRA& out, const sRect& box);
    void GetColorAA(sBGRA& out, const sFXPos& p);
    // The same with the alpha-weighted accumulation.
    void GetColorAA2(sBGRA& out, const sRect& box);
    void GetColorAA2(sBGRA& out, const sFXPos& p);

    sFlt4Params Param;
    sBGRA SrcCol{.all = 0};
    bool FUseOutMask = false;
    eEdgeType FEdgeType = NoOutside;
    sBGRA FUndefCol{.all = 0};
    fptrPixelPut4core fnPut = nullptr;

private:
    template <bool Premul> void average(sBGRA& out, const sRect& box);
};

// How a sampler corrects a colour for the share of its box that was cut:
// colour, the colour standing for the cut part, the kept share.
using fptrCoverFix = void (*)(sBGRA& color, sBGRA other, float t);
// scaleAlphaByRatio in that shape (other is not read).
void scaleAlphaCover(sBGRA& color, sBGRA other, float t);

// The box clamped into bounds; nothing left gives undef; a cut box is
// corrected by cover with undef. All coordinates 16.16.
void sampleBoxClipped(sBGRA& out, sBGRA undef, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                      const sRect& box);
void samplePointClipped(sBGRA& out, sBGRA undef, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                        const sFXPos& p);
// At least half a pixel of the box always stays inside bounds; a cut box is
// corrected by cover with its own colour.
void sampleBoxInside(sBGRA& out, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                     const sRect& box);
void samplePointInside(sBGRA& out, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                       const sFXPos& p);
void sampleBoxInside2(sBGRA& out, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                      const sRect& box);
void samplePointInside2(sBGRA& out, CScaleImage& scaler, fptrCoverFix cover, const sRect& bounds,
                        const sFXPos& p);
