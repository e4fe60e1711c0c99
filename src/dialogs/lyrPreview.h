// The picture of the layer and mask property dialogs: a thumbnail of the
// held image with the document's rectangle drawn over it, so the user sees
// which part of a large layer the document shows.
#pragma once

#include <QImage>

#include <cstdint>

#include "image/exUtils.h"

class CBlockVMTC;
class CBlockVCH;

// The colours of the picture (ARGB, as QImage keeps them).
struct TPreviewColors {
    uint32_t face = 0xFFF0F0F0u;   // around the thumbnail
    uint32_t line = 0xFF000000u;   // the line round the thumbnail
    uint32_t shadow = 0xFFA0A0A0u; // the bevel outside it, top and left
    uint32_t light = 0xFFFFFFFFu;  // the bevel, bottom and right
    uint32_t docRect = 0xFFFF0000u;
};

// Where a w x h image lands in a square of side s: the long side becomes s,
// the short one in proportion (at least 1), centred on the short axis.
struct TPreviewFit {
    int32_t x = 0, y = 0, w = 0, h = 0;
    double scale = 0;
};
TPreviewFit fitPreview(int32_t w, int32_t h, int32_t side);

// An edge of the document rectangle in thumbnail pixels: v x scale, half up.
int32_t previewEdge(int32_t v, double scale);

// A size x size picture (2-pixel margin). A layer's thumbnail lies over a
// checkerboard of 4-pixel cells; a mask's is its grey level. The document
// rectangle Bounds(pos, doc) is in held-image pixels; for a mask it is kept
// inside the thumbnail. Without an image only the document's outline shows.
QImage layerPreview(const CBlockVMTC& image, const TPoint& pos, const sSize& doc, int32_t size,
                    const TPreviewColors& colors);
QImage maskPreview(const CBlockVCH* mask, const TPoint& pos, const sSize& doc, int32_t size,
                   const TPreviewColors& colors);
