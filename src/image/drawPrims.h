// Rasterisers that draw into the plain images: round dabs with sub-pixel
// coverage (older brush engines, the pattern generator, selection circles),
// anti-aliased spans, polygons and thick lines on 8-bit channels, and thin
// lines, anti-aliased lines, inscribed circles and box outlines on 32-bit
// images (rulers, guides, interface drawing).
//
// Every primitive clips per pixel: nothing is ever written, read or handed to
// a put routine outside the image, and a disabled image is left alone. Float
// coordinates are truncated towards zero, never rounded, because recorded
// drawings replay through these routines and must land on the same pixels.
//
// Each primitive writes through a put rule its caller chooses: a plain level-1
// put, a stroke put passed in, a fptrPixelPut4core passed in, or one of the
// two dab puts below.
#pragma once

#include <cstdint>

#include "image/TrueCnvs.h"
#include "image/channel.h"
#include "image/exUtils.h"
#include "image/pixelOps.h"

// ---- coordinate-aware stroke puts ----
//
// The stroke puts take the pixel's address together with its position in the
// image, so that screen tones, gradations and selection masks can depend on
// where the pixel lies. col is the value (8-bit) or colour (32-bit), a0 the
// opacity 0..255.
using fptrSetPixelEx1 = void (*)(uint8_t* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);
using fptrSetPixelEx4 = void (*)(sBGRA* dst, int32_t x, int32_t y, uint32_t col, uint32_t a0);

// ---- the dab puts ----
//
// exDrawCircle8, the max-mode pixels of DrawCircle8, exDrawAntiXLine and
// exDrawAntiYLine write through the channel dab put; exDrawCircle through the
// 32-bit one. Both come from the put context installed on the calling thread
// (strokePut.h), where a stroke's set-up puts its own; a put receives only
// coordinates inside the image, and must itself ignore any outside ones (it
// is public). Each primitive reads its put once, when it starts.
using fptrChannelDabPut = void (*)(TChannel& image, int32_t x, int32_t y, uint32_t value, uint32_t alpha);
using fptrTCDabPut = void (*)(TMTC& image, int32_t x, int32_t y, uint32_t colour, uint32_t alpha);

// The default channel dab put: the byte at (x, y) is raised to value * alpha
// / 255 (rounded down) when below it; nothing outside.
void defaultChannelDabPut(TChannel& image, int32_t x, int32_t y, uint32_t value, uint32_t alpha);
// The default 32-bit dab put: pixelPutAlpha at (x, y); nothing outside.
void defaultTCDabPut(TMTC& image, int32_t x, int32_t y, uint32_t colour, uint32_t alpha);

// The installed put context's dab puts (the defaults where it holds none).
fptrChannelDabPut getChannelDabPut();
fptrTCDabPut getTCDabPut();

// ---- 8-bit round dabs ----
//
// A dab samples each pixel of trunc(cx - r) .. trunc(cx + r) by
// trunc(cy - r) .. trunc(cy + r) on a 5 x 5 grid: sample (i, j) of pixel
// (x, y) is inside when (5x + i - trunc(5cx))^2 + (5y + j - trunc(5cy))^2 <
// trunc(5r)^2. Above a radius of 3 the four pixel corners decide first whether
// a pixel is wholly outside, wholly covered or on the rim, and only rim pixels
// are sampled; at 3 and below every pixel is sampled, so that a dab smaller
// than a pixel still shows. Nothing is drawn for r <= 0. Opacities are clamped
// to 0..1.
//
// In max mode a pixel is only ever raised: to trunc(value * opacity) where the
// dab covers it, to that times the covered share of 25 on the rim. The raise
// goes through the channel dab put as (value 255, alpha target), so a put
// that modulates the alpha (mask, tone) modulates the coverage.

// Normal mode: value is put through strokePut with alpha trunc(255 * opacity),
// times the covered share with antialias on the rim. Without antialias a rim
// pixel takes the full alpha. Max mode: see above.
void DrawCircle8(TChannel& ch, float cx, float cy, float r, uint8_t value, float opacity, bool antialias,
                 bool maxMode, fptrSetPixelEx1 strokePut);
// The same with the normal-mode pixels, too, through the channel dab put.
void exDrawCircle8(TChannel& ch, float cx, float cy, float r, uint8_t value, float opacity, bool antialias,
                   bool maxMode);
// The level-1 dab, always anti-aliased: v := trunc(value * opacity); with fade
// every pixel is weighted by f = max(0, 255 - d^2 * 255 div trunc(5r)^2), d
// the distance of its first sample from the centre. A covered pixel := v
// (v * f shr 8 with fade); a rim pixel takes value through the level-1 put at
// alpha v * count div 25 ((v * count * f shr 8) div 25 with fade). Max mode
// raises pixels to those amounts instead.
void qs11_DrawCircle(TChannel& ch, float cx, float cy, float r, uint8_t value, float opacity, bool maxMode,
                     bool fade);
// A lattice of anti-aliased dabs of value 255 through exDrawCircle8: rows
// from startY while y <= limitY, columns from startX while x <= limitX,
// stepping by stepY and stepX, the limits first clamped to 2 .. width and
// 2 .. height. A step that does not advance draws nothing.
void drawPattern(TChannel& ch, float startX, float startY, float limitX, float limitY, float stepX,
                 float stepY, float r);

// ---- anti-aliased spans ----
//
// A span covers the pixel positions within half its width of its centre,
// measured in 64ths of a pixel: pixel x holds the positions 64x .. 64x + 63,
// and takes the opacity times the share of them that lie inside.

// Row y, centred on cx, half width halfWidth, alpha trunc(255 * opacity);
// every pixel below its share is raised through the channel dab put.
void exDrawAntiXLine(TChannel& ch, float opacity, float halfWidth, int32_t y, float cx);
// The same on column x, centred on cy.
void exDrawAntiYLine(TChannel& ch, float opacity, float halfWidth, float cy, int32_t x);
// Row y from left to right at trunc(value * opacity): each pixel the span
// touches := its share (a pixel the span does not reach is left alone); in
// max mode a pixel already at or above its share is left too.
void qs61DrawAntiXLine(TChannel& ch, int32_t y, uint8_t value, bool maxMode, float opacity, float right,
                       float left);
// The same on column x, from top to bottom.
void qs61DrawAntiYLine(TChannel& ch, int32_t x, uint8_t value, bool maxMode, float opacity, float bottom,
                       float top);

// ---- polygons and thick lines (coverage 255, raised only) ----

// Fills the closed polygon of n points (the last equal to the first) with
// soft edges: one pass of horizontal spans over the rows and one of vertical
// spans over the columns, each leaving the edges that run along its own
// direction to the other pass. Repeated consecutive points are dropped; with
// fewer than three corners left nothing is drawn.
void DrawPolyRect(TChannel& ch, const sPos* points, int32_t n);
// Closes the n points (repeats the first after them) and fills them with
// DrawPolyRect. The caller's array is not written to.
void DrawPolygon(TChannel& ch, const sPos* points, int32_t n);
// A line width pixels wide from (x0, y0) to (x1, y1), as the filled
// quadrilateral around it (its corners truncated to whole pixels).
void DrawNLine(TChannel& ch, float width, float x0, float y0, float x1, float y1);

// ---- 32-bit lines ----

// Pixel i of n = max(|dx|, |dy|) lies at (x0 + dx * i div n, y0 + dy * i div n)
// and takes put(pixel, colour, a0 + (a1 - a0) * i div n); a zero-length line
// is the single pixel (x0, y0) at a0.
void drawLine(TMTC& img, int32_t x0, int32_t y0, int32_t a0, int32_t x1, int32_t y1, int32_t a1,
              uint32_t colour, fptrPixelPut4core put);
// The same between truncated float end points. With clip the end points are
// truncated, then moved onto the image border with clippingLine first; a
// segment that does not come near the image draws nothing.
void drawLine(TMTC& img, sFPos p0, sFPos p1, int32_t a0, int32_t a1, uint32_t colour, fptrPixelPut4core put,
              bool clip);
// Moves each end point outside 0 <= x <= width, 0 <= y <= height along the
// segment onto the border line the segment crosses first coming from it:
// x = 0, x = width - 1, y = 0 or y = height - 1.
void clippingLine(const CDibCore& img, sFPos& p0, sFPos& p1);
// A one-pixel anti-aliased line between integer points: the end points at
// full alpha, every step between them split between two neighbouring pixels
// across the line in proportion to the error term. Horizontal and vertical
// lines are plain runs at full alpha.
void drawAALine(TMTC& img, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour, int32_t alpha,
                fptrPixelPut4core put);
// The older pen's line between float end points through setColor: the minor
// position walks in 16.16 steps of (minor difference) / (major difference + 1);
// with antialias each step is split between two pixels by its fraction.
// Ties between the axes walk along y.
void DrawLine(TMTC& img, float x0, float y0, float x1, float y1, uint32_t colour, bool antialias);
// The same with the opacity moving from opacity0 to opacity1 along the line.
void DrawALine(TMTC& img, float x0, float y0, float opacity0, float x1, float y1, float opacity1,
               uint32_t colour, bool antialias);

// ---- 32-bit circles and outlines ----

// The circle inscribed in box: centre (x + w shr 1, y + h shr 1), a pixel
// inside when its squared distance is <= (w shr 1) * (h shr 1), columns x ..
// x + w and rows y .. y + h. fill stores colour in every inside pixel;
// otherwise the closed, one pixel wide outline (the inside pixels with a
// neighbour outside) is stored.
void drawCircle(TMTC& img, const sBox& box, uint32_t colour, bool fill);
// The outline of box through drawLine at a constant alpha: top and left edges
// in colour1, right and bottom in colour2, every pixel once. A box one pixel
// high or wide is a single line in colour1.
void frameBox(TMTC& img, const sBox& box, uint32_t colour1, uint32_t colour2, uint32_t alpha,
              fptrPixelPut4core put);
void frameBox(TMTC& img, const sBox& box, uint32_t colour, uint32_t alpha, fptrPixelPut4core put);
// frameBox through pixelPutAlpha.
void drawBox(TMTC& img, const sBox& box, uint32_t colour, uint32_t alpha);
void drawBox(TMTC& img, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour, uint32_t alpha);
void drawBox(TMTC& img, const sBox& box, uint32_t colour, uint32_t colour2, uint32_t alpha);
// A two-colour border round the whole image.
void drawEdge(TMTC& img, uint32_t colour1, uint32_t colour2, uint32_t alpha);
// box filled with fill (all four bytes), then outlined in frame.
void drawTextBox(TMTC& img, const sBox& box, uint32_t fill, uint32_t frame, uint32_t alpha);

// ---- 32-bit round dabs ----
//
// As the 8-bit dabs on a 4 x 4 grid (trunc(4r)^2), always with the corner
// test. alpha full = trunc(255 * opacity); a covered pixel takes full, a rim
// pixel full * count div 16 with antialias, else full. With fade (only from a
// radius of 3) f = max(0, 255 - d^2 * 255 div trunc(4r)^2) of the pixel's
// first sample weights them: covered full * f shr 8, rim (full * count * f)
// shr 12 with antialias.

// Through the level-1 put (TMTC::qs11_PixelPut).
void qs11_DrawCircle(TMTC& img, float cx, float cy, float r, uint32_t colour, float opacity, bool antialias,
                     bool fade);
// Through strokePut.
void DrawCircle(TMTC& img, float cx, float cy, float r, uint32_t colour, float opacity, bool antialias,
                bool fade, fptrSetPixelEx4 strokePut);
// Through the 32-bit dab put.
void exDrawCircle(TMTC& img, float cx, float cy, float r, uint32_t colour, float opacity, bool antialias,
                  bool fade);
