// Records the layer events take: the layer-properties dialog's values and
// the clipboard layer header the paste operations read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/Layer.h"
#include "image/exUtils.h"

class CLayerMngr;

// What the layer-properties dialog fills; eventLayerProperty applies the
// fields named by its change mask (the LOV_ bits).
struct TLayerOptionValue {
    int16_t X = 0; // wanted view position
    int16_t Y = 0;
    bool Crop = false; // cut the layer image down to the paper
    std::string Name;
    TLayerMode LayerMode = LM_STD;
    uint8_t Opaque = 255;
    TLayerSheetColorInfo SheetColor;
    bool Dither = false;
    uint8_t DitherDensity = 0;
    eLayerType LayerType = ltRaster; // read by the dialog, never applied
};

// The change-mask bits of eventLayerProperty.
enum : uint32_t {
    LOV_NAME = 1,
    LOV_MODE = 2,
    LOV_OPACITY = 4,
    LOV_DITHER = 8,
    LOV_SHEET_COLOR = 16,
    LOV_POSITION = 32,
    LOV_CROP = 64,
};

// The fields of a clipboard layer header the pastes use.
struct SQlyHeader {
    uint32_t flags = 0;
    // Bit 6 of flags: the layer keeps at least its view position plus the
    // paper in each direction, instead of growing by the view position.
    static constexpr uint32_t kKeepExtent = 0x40;
    sSize imageSize{0, 0};
    TPoint viewPos{0, 0};
    uint8_t layerMode = LM_STD;
    uint8_t opacity = 255;
    bool visible = true;
    bool lockTransparent = false;
    uint8_t layerType = 0; // 1: text
    // The background of the copied layer's image (by default a new layer's).
    uint32_t bgColor = 0x00FFFFFFu;
};

// The header's attributes applied to a pasted layer: blend mode (clamped to
// the known modes), opacity, view position (then clamped into the image),
// the image's background, visibility, transparency lock, and the name when
// it is not empty.
void applyClipLayerAttr(CLayerData& layer, const SQlyHeader& hdr, const std::string& name);

// A copy of the layer (attributes, view, pixels) under the same index and a
// new identifier; nullptr when it cannot be made.
std::unique_ptr<CLayerData> duplicateLayer(const CLayerData& src);
// Copies of layers first .. last appended to out in list order, the copied
// set markers paired among themselves; false (out unchanged) when a copy
// cannot be made or a set in the run is cut off.
bool duplicateLayerRun(const CLayerMngr& layers, int32_t first, int32_t last,
                       std::vector<std::unique_ptr<CLayerData>>& out);
