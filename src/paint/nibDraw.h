// The nib preview: a nib drawn into a 32-bit image, for the brush panes and
// the brush editor to show. Standard nibs are ellipses filled flat (a heavy
// core of the minimum radius inside a light rim) or with their fall-off
// profile; image nibs are their image turned and zoomed.
#pragma once

#include <cstdint>
#include <vector>

#include "image/TrueCnvs.h"
#include "image/exUtils.h"
#include "image/pixelOps.h"
#include "paint/modedef2.h"

class CPenShapeObj;

// The nib description the nib preview draws. The image bytes (0 = full
// ink, rows from the top) are owned by whoever filled the record: the
// record from shapeImageParamFromPenShape owns a copy (freeShapeImageParam
// frees it), that of TPaintParam::GetShapeImageParam points into the
// parameter set.
struct TShapeImageParam {
    float Radius, MinRadius, Aspect, Rotation;
    TPaintAirMap AirMap;
    float Flat, Add;
    bool UseShapeImage;
    const uint8_t* ShapeImage;
    sSize ShapeImageSize;
    float ShapeImageScale;
    bool Digitize;
    std::vector<uint8_t> ownedImage; // the copy of shapeImageParamFromPenShape
};

// Radius, minimum radius and aspect 1, rotation 0, pamLinear, flat and add
// 0, no image, scale 1, digitize off.
void initShapeImageParam(TShapeImageParam& r);
// The nib's geometry, fall-off and, for an image nib, an owned copy of its
// image inverted to the preview's sense. False without a nib.
bool shapeImageParamFromPenShape(const CPenShapeObj* nib, TShapeImageParam& r);
// Frees the image copy: no image, size 0 x 0, scale 1.
void freeShapeImageParam(TShapeImageParam& r);

// Clears image to transparent black and draws the nib centred at (width / 2
// - 0.5, height / 2 - 0.5), turned by its rotation, at scale. Without
// Digitize the colour is blended by coverage, with it replaced where the
// coverage reaches one half (an image nib: wherever it has any ink). A
// standard nib is an ellipse of radii Radius x scale and that x Aspect:
// with gradient filled with colour shaped by its air map, flat and add,
// else colour inside MinRadius of the radii and fillValue out to the rim.
// An image nib is drawn, unless digitized, over a fillValue halo ellipse
// around the zoomed image, then its pixels in colour. False for an empty
// image, a scale or radius of 0, or an image nib without bytes.
bool drawNibShape(TMTC& image, const TShapeImageParam& r, TColor32 colour, float scale, bool gradient,
                  TColor32 fillValue);
