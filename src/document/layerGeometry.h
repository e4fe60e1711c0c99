// The replacement layers of the one-layer geometry commands: a layer turned
// by a quarter turn or by any angle about the paper's centre, scaled to a
// size, or refitted to the tiles that hold its pixels.
//
// Each builds a new raster layer of the paper W x H beside the old one and
// leaves the old one as it was, so the caller can still keep it for undo;
// nullptr when the new one cannot be made (out of memory, an angle that is
// no number, a size below one pixel). The new layer has the old one's
// index, blend mode and attributes, a new uniqueID, viewSize W x H, its
// mipmaps and a preview sized for the layer list.
#pragma once

#include <cstdint>
#include <memory>

#include "document/Layer.h"
#include "image/scaleImage.h"
#include "image/vtcRotate.h"

// The area resampler between two tiled layer images; sizes come from the
// images. Source tiles are read without being committed, destination tiles
// are committed as they are written.
class CScaleLayerImage : public CScaleImage {
public:
    CScaleLayerImage(const CBlockVMTC* src, CBlockVMTC* dst);

    const uint8_t* seekSrc(int32_t x, int32_t y) override;
    uint8_t* seekDst(int32_t x, int32_t y) override;

    const CBlockVMTC* srcImg = nullptr;
    CBlockVMTC* dstImg = nullptr;

protected:
    bool scaleDirect(bool premul) override;
};

// A quarter turn (clockwise when cw) about the paper's centre, the new
// image large enough for the turned one and the paper.
std::unique_ptr<CLayerData> makeRotate90Layer(const sSize& paper, const CLayerData& layer, bool cw);

// A turn by angle degrees about the paper's centre, sampled bilinearly by
// the kernel (plain: the first method, alphaWeighted: the second).
std::unique_ptr<CLayerData> makeRotateLayer(const sSize& paper, const CLayerData& layer, float angle,
                                            eRotateKernel kernel);

// The layer's image scaled to w x h by area averaging (alphaWeighted: the
// second method, colours weighted by alpha), its view position scaled with
// it.
std::unique_ptr<CLayerData> makeZoomedLayer(const sSize& paper, const CLayerData& layer, int32_t w, int32_t h,
                                            bool alphaWeighted);

// The layer cut down (or grown) to the whole tiles that hold a visible
// pixel, united with the paper; uniform tiles of the layer are given back
// first. nullptr, with same set, when the layer already has that many tiles
// across and down; nullptr with same clear when the new one cannot be made.
std::unique_ptr<CLayerData> makeRefitLayer(const sSize& paper, CLayerData& layer, bool& same);

// layer replaced by its refitted form when it has a different tile count.
// True when it was replaced; false when it was kept (fitting already, or
// when the refitted one could not be made: the layer is still whole).
bool refitLayer(const sSize& paper, std::unique_ptr<CLayerData>& layer);
