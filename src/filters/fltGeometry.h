// Filters that move pixels: polar coordinates, flips, rotation, scaling,
// wave, twirl and the floor's perspective planes. Each is a filter routine
// (fptrFilter4) over the block of the filter driver (FilterUtil4.h): the
// source is the flow image (the layer before the filter), the destination
// the layer, every pixel put at its selection weight.
#pragma once

#include <cstdint>

#include "filters/FilterUtil4.h"

// ---- polar coordinates (sFltObj2) ----
//
// data0.b0 mode (0 rectangular to polar, 1 back); data0.b1 the transparency
// lock the command ran under. A lock that differs from the layer's fails
// with the layer unchanged.
bool fltPolarCoordinates4(sFlt4Params* params, const void* record, int32_t size);
// The older sampling kind that drawings of older builds replay.
bool fltPolarCoordinatesOld4(sFlt4Params* params, const void* record, int32_t size);
bool polarFromRect(sFlt4Params* params, const void* record, int32_t size);
bool rectFromPolar(sFlt4Params* params, const void* record, int32_t size);
bool polarFromRectOld(sFlt4Params* params, const void* record, int32_t size);
bool rectFromPolarOld(sFlt4Params* params, const void* record, int32_t size);

// ---- flips, rotation and scaling (replayed from recordings only) ----

// No record (size 0).
bool fltFlipHorizontal4(sFlt4Params* params, const void* record, int32_t size);
bool fltFlipVertical4(sFlt4Params* params, const void* record, int32_t size);
bool fltRotateHalfTurn4(sFlt4Params* params, const void* record, int32_t size);
// sFltObj2: bytes 0-3 the angle in degrees (single precision), byte 4 the
// transparency lock recorded, byte 5 generation (0 first, else current).
// The two differ in the current generation's sampling kernel.
bool fltRotate4(sFlt4Params* params, const void* record, int32_t size);
bool fltRotate4AA2(sFlt4Params* params, const void* record, int32_t size);
// sFltObj4: data0 width, data1 height (negative mirrors), byte 8 the
// transparency lock recorded, byte 9 generation.
bool fltScale4(sFlt4Params* params, const void* record, int32_t size);
bool fltScale4AA2(sFlt4Params* params, const void* record, int32_t size);

// ---- wave and twirl (sFltObj2) ----

// bytes 0, 1 column and row wave counts; 2, 3 their strengths in pixels;
// data1 phase in radians (single precision). generation 0 (older events),
// 1, or 2 (the dialog's).
bool fltWave4(sFlt4Params* params, const void* record, int32_t size, int32_t generation);
bool fltWave4Gen0(sFlt4Params* params, const void* record, int32_t size);
bool fltWave4Gen1(sFlt4Params* params, const void* record, int32_t size);
bool fltWave4Gen2(sFlt4Params* params, const void* record, int32_t size);
// data0.s0 angle in degrees; data0.b2 sampling (0 older, else saturating).
bool fltTwirl4(sFlt4Params* params, const void* record, int32_t size);

// ---- floor (SFltFloor, size kFltFloorSize) ----

// Record versions 1 and 2.
bool fltFloor4(sFlt4Params* params, const void* record, int32_t size);
// Version 3 and later.
bool fltFloor4v3(sFlt4Params* params, const void* record, int32_t size);
